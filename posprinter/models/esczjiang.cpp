/*
 * Replaces the QR command of the Epson set, gives both cuts the same bytes and removes page mode;
 * the logo-key check is a free function that takes any driver.
 */
#include "posprinter/models/esczjiang.h"

#include <algorithm>

#include "posprinter/models/comandobytes.h"
#include "posprinter/models/esccustompos.h"
#include "posprinter/posprinter.h"

namespace pdv {

TVIRiEscZJiang::TVIRiEscZJiang(TVIRiPosPrinter* aPosPrinter) : TVIRiEscPosEpson(aPosPrinter) {
    Nome = "EscZJiang";
    Cmd.Beep = Bytes({0x1B, 0x42, 0x01, 0x03});
    // A request for a full cut thus still cuts, with the partial cut's bytes.
    Cmd.CorteTotal = Cmd.CorteParcial;
    Cmd.LigaModoPagina.clear();
    Cmd.DesligaModoPagina.clear();
    Cmd.ImprimePagina.clear();
    TagsNaoSuportadas.insert(TagsNaoSuportadas.end(), std::begin(kTagsModoPagina), std::end(kTagsModoPagina));
}

void VerificarKeyCodesLegado(const TVIRiPosPrinterClass& driver) {
    const TVIRiConfigLogo& l = driver.PosPrinter->ConfigLogo;
    if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
        throw EPosPrinterException(driver.Nome + " apenas aceitas KeyCode1=1, KeyCode2=0");
}

void TVIRiEscZJiang::VerificarKeyCodes() { VerificarKeyCodesLegado(*this); }

std::string TVIRiEscZJiang::ComandoQrCode(const std::string& aCodigo) {
    const TVIRiConfigQRCode& q = PosPrinter->ConfigQRCode;
    // Module widths above 8 are sent as 8. The length is two bytes, low byte first: 300 characters
    // give 2C 01.
    return Bytes({0x1B, 0x5A, 0x00}) + LetraNivelQrCode(q.ErrorLevel()) + Byte(std::min(q.LarguraModulo(), 8)) +
           IntToLEStr(aCodigo.size(), 2) + aCodigo;
}

}  // namespace pdv
