/*
 * Adapts the Epson driver to a printer that takes condensed text through the print-mode byte and
 * prints no stored logo. The constructor changes the inherited command table and tag list once;
 * the builders then return bytes for the component to send, and LerInfo queries the printer over
 * the port.
 */
#include "posprinter/models/escsunmi.h"

#include "platform/strutils.h"
#include "posprinter/models/comandobytes.h"
#include "posprinter/posprinter.h"

namespace pdv {

TVIRiEscSunmi::TVIRiEscSunmi(TVIRiPosPrinter* aPosPrinter) : TVIRiEscPosEpson(aPosPrinter) {
    Nome = "EscSunmi";
    Cmd.Beep = Bytes({0x1B, 0x1D, 0x07, 0x31, 0x02, 0x05});
    Cmd.FonteA = Bytes({0x1B, 0x4D, 0x00});
    // Built from Cmd.FonteA, so that one must be set first; a reset then ends with font A
    // selected.
    Cmd.Zera = Bytes({0x1B, 0x40}) + Cmd.FonteA;
    // Cleared because ComandoFonte expresses condensed text in the ESC ! byte.
    Cmd.LigaCondensado.clear();
    Cmd.DesligaCondensado.clear();
    TagsNaoSuportadas.insert(TagsNaoSuportadas.end(),
                             {"</logo>", "<logo_kc1>", "<logo_kc2>", "<logo_fatorx>", "<logo_fatory>"});
}

std::string TVIRiEscSunmi::ComandoFonte(TVIRiPosTipoFonte tipoFonte, bool ligar) {
    using F = TVIRiPosTipoFonte;
    if (tipoFonte == F::ftNormal || tipoFonte == F::ftInvertido)
        return TVIRiEscPosEpson::ComandoFonte(tipoFonte, ligar);
    // ESC ! replaces the whole print mode, so the byte is built from the full state and not from
    // the changed font alone: bold (08) with condensed turned on (01) gives 09.
    return ComandoModoImpressao(NovoEstadoFonte(tipoFonte, ligar), true, true);
}

std::string TVIRiEscSunmi::ComandoPaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) {
    const std::string tabela = TVIRiEscPosEpson::ComandoPaginaCodigo(aPagCodigo);
    return tabela.empty() ? tabela : Bytes({0x1C, 0x2E}) + tabela;
}

std::string TVIRiEscSunmi::ComandoQrCode(const std::string& aCodigo) {
    const TVIRiConfigQRCode& q = PosPrinter->ConfigQRCode;
    // Model, module size and error level come before the data is stored, and the print command
    // comes last because it prints what is stored. The length counts the three bytes 31 50 30 too:
    // 100 characters give 103, sent as 67 00.
    return Bytes({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x00, 0x00}) +
           Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43}) + Byte(q.LarguraModulo()) +
           Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45}) + Byte('0' + q.ErrorLevel()) + Bytes({0x1D, 0x28, 0x6B}) +
           IntToLEStr(aCodigo.size() + 3, 2) + Bytes({0x31, 0x50, 0x30}) + aCodigo +
           Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

std::string TVIRiEscSunmi::ComandoImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                                          std::int32_t aHeight) {
    return ComandoImprimirImagemColumnStr(*PosPrinter, rasterStr, aWidth, aHeight, false);
}

std::string TVIRiEscSunmi::LerInfo() {
    Info.clear();
    const std::string firmware = LerInfoAte00(0x41);
    if (firmware.empty())
        return {};
    AdicionarInfo("Firmware", firmware);
    const std::string fabricante = LerInfoAte00(0x42);
    AdicionarInfo("Fabricante", fabricante);
    const bool sunmi = LowerCase(fabricante).find("sunmi") != std::string::npos;
    const std::string modelo = LerInfoAte00(0x43);
    AdicionarInfo("Modelo", modelo);
    // The cutter is inferred from the maker and model names, compared in lower case;
    // LerInfoCapacidades later looks for the "Guilhotina" entry.
    const bool guilhotina = sunmi && LowerCase(modelo).find("nt") != std::string::npos;
    AdicionarInfo("Serial", LerInfoAte00(0x44));
    AdicionarInfoBool("Guilhotina", guilhotina);
    return InfoText();
}

}  // namespace pdv
