/*
 * Builds the byte strings in which this model departs from the Epson command set, and reads its
 * status and identification. Builders only return bytes, which the component sends later;
 * LerStatus and LerInfo exchange bytes with the printer themselves, so they need a port that can
 * be read. What is not overridden here comes from TVIRiEscPosEpson.
 */
#include "posprinter/models/escposstar.h"

#include "posprinter/models/comandobytes.h"
#include "posprinter/posprinter.h"

namespace pdv {

TVIRiEscPosStar::TVIRiEscPosStar(TVIRiPosPrinter* aPosPrinter) : TVIRiEscPosEpson(aPosPrinter) {
    Nome = "EscPosStar";
    Cmd.Beep = Bytes({0x1B, 0x1D, 0x07, 0x01, 0x02, 0x05});
}

std::string TVIRiEscPosStar::ComandoQrCode(const std::string& aCodigo) {
    return TVIRiEscPosEpson::ComandoQrCode(aCodigo);
}

std::string TVIRiEscPosStar::ComandoPaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) {
    // FS . leaves the Kanji mode before the code table is chosen.
    const std::string tabela = TVIRiEscPosEpson::ComandoPaginaCodigo(aPagCodigo);
    // An empty table has to stay empty: FS . in front of nothing would still be sent for a page
    // that selects no table.
    return tabela.empty() ? tabela : Bytes({0x1C, 0x2E}) + tabela;
}

std::string TVIRiEscPosStar::ComandoGaveta(int /*numGaveta*/) {
    // numGaveta is ignored, so whichever drawer is asked for gets the same pulse.
    const TVIRiConfigGaveta& g = PosPrinter->ConfigGaveta;
    // The quotient goes out as one byte: a TempoOFF of 200 is sent as 6, and one below 31 as 0.
    return Bytes({0x10, 0x14, 0x01}) + Byte(g.SinalInvertido ? 1 : 0) + Byte(g.TempoOFF / 31);
}

std::string TVIRiEscPosStar::ComandoImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                                            std::int32_t aHeight) {
    return ComandoImprimirImagemColumnStr(*PosPrinter, rasterStr, aWidth, aHeight, false);
}

void TVIRiEscPosStar::LerStatus(TVIRiPosPrinterStatus& status) {
    using S = TVIRiPosTipoStatus;
    // Activation is inside the try as well, so a port that does not open goes to FalhaNaLeitura
    // instead of leaving as an exception.
    try {
        if (!PosPrinter->Ativo)
            PosPrinter->Ativar();
        // The 1 is a count of bytes here, since the last argument is false; the timeout of 0
        // selects the device's own.
        std::string r = PosPrinter->TxRx(Bytes({0x1D, 0x72, 0x01}), 1, 0, false);
        if (!r.empty()) {
            // Either bit of a pair is enough: 0x03 reports little paper, 0x0C no paper.
            AplicarRegrasStatus(static_cast<unsigned char>(r[0]),
                                {{0, true, S::stPoucoPapel},
                                 {1, true, S::stPoucoPapel},
                                 {2, true, S::stSemPapel},
                                 {3, true, S::stSemPapel}},
                                status);
        }
        r = PosPrinter->TxRx(Bytes({0x1D, 0x72, 0x02}), 1, 0, false);
        if (!r.empty())
            AplicarRegrasStatus(static_cast<unsigned char>(r[0]), {{0, true, S::stGavetaAberta}}, status);
    } catch (const std::exception& e) {
        FalhaNaLeitura(status, e);
    }
}

std::string TVIRiEscPosStar::LerInfo() {
    Info.clear();
    // The firmware query doubles as a probe: without an answer the other queries are not sent, and
    // their timeouts are not waited out.
    const std::string firmware = LerInfoAte00(0x41);
    if (firmware.empty())
        return {};
    AdicionarInfo("Firmware", firmware);
    AdicionarInfo("Fabricante", LerInfoAte00(0x42));
    AdicionarInfo("Modelo", LerInfoAte00(0x43));
    AdicionarInfo("Serial", LerInfoAte00(0x44));
    AdicionarInfoTipo(LerTipoImpressora(), false);
    return InfoText();
}

}  // namespace pdv
