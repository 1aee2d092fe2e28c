/*
 * Adapts the Epson command set to Datecs printers by replacing the beep, the QR command, the
 * identification query and the logo key check. What is not replaced here runs as in the Epson
 * class.
 */
#include "posprinter/models/escdatecs.h"

#include <algorithm>

#include "platform/strutils.h"
#include "posprinter/models/comandobytes.h"
#include "posprinter/models/esczjiang.h"
#include "posprinter/posprinter.h"

namespace pdv {

TVIRiEscDatecs::TVIRiEscDatecs(TVIRiPosPrinter* aPosPrinter) : TVIRiEscPosEpson(aPosPrinter) {
    Nome = "EscDatecs";
    Cmd.Beep = Bytes({0x07});
}

void TVIRiEscDatecs::VerificarKeyCodes() { VerificarKeyCodesLegado(*this); }

std::string TVIRiEscDatecs::ComandoQrCode(const std::string& aCodigo) {
    const TVIRiConfigQRCode& q = PosPrinter->ConfigQRCode;
    // The width is capped at 14 and the level is sent one higher than configured, so level 0 goes
    // out as 1.
    return Bytes({0x1D, 0x53, 0x00, 0x1D, 0x51, 0x06}) + Byte(std::min(q.LarguraModulo(), 14)) +
           Byte(q.ErrorLevel() + 1) + IntToLEStr(aCodigo.size(), 2) + aCodigo;
}

std::string TVIRiEscDatecs::LerInfo() {
    Info.clear();
    AdicionarInfo("Fabricante", "Datecs");
    const std::string r = PosPrinter->TxRx(Bytes({0x1B, 0x5A}), 0, 0, false);
    // The reply holds 22 characters of model followed by 3 of firmware. The size test keeps substr
    // from throwing on a shorter reply.
    AdicionarInfo("Firmware", r.size() > 22 ? Trim(r.substr(22, 3)) : std::string());
    AdicionarInfo("Modelo", Trim(r.substr(0, 22)));
    std::string serial;
    // The serial number is optional: a failure here must not lose the entries already read.
    try {
        serial = Trim(PosPrinter->TxRx(Bytes({0x1B, 0x4E}), 0, 0, false));
    } catch (const std::exception&) {
        serial.clear();
    }
    AdicionarInfo("Serial", serial);
    AdicionarInfoBool("Guilhotina", false);
    return InfoText();
}

}  // namespace pdv
