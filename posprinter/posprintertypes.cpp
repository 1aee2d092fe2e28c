/*
 * Turns status and model enumerators into their names, as views of string literals that stay valid
 * after the call.
 */
#include "posprinter/posprintertypes.h"

namespace pdv {

std::string_view TipoStatusToStr(TVIRiPosTipoStatus s) {
    // The enumerator's value is the index, so this order must follow the enum's.
    static constexpr std::string_view names[] = {
        "stErro",       "stApenasEscrita",  "stPoucoPapel",  "stSemPapel",    "stGavetaAberta",
        "stImprimindo", "stOffLine",        "stTampaAberta", "stErroLeitura", "stSlip",
        "stMICR",       "stAguardandoSlip", "stTOF",         "stBOF"};
    const auto i = static_cast<std::size_t>(s);
    // A value past the table gives an empty view; a negative one wraps to a huge index and does
    // too.
    return i < std::size(names) ? names[i] : std::string_view();
}

std::string_view ModeloToStr(TVIRiPosPrinterModelo m) {
    static constexpr std::string_view names[] = {
        "ppTexto",     "ppEscPosEpson", "ppEscBematech", "ppEscDaruma",   "ppEscVox",    "ppEscDiebold", "ppEscEpsonP2",
        "ppCustomPos", "ppEscPosStar",  "ppEscZJiang",   "ppEscGPrinter", "ppEscDatecs", "ppEscSunmi",   "ppExterno"};
    const auto i = static_cast<std::size_t>(m);
    return i < std::size(names) ? names[i] : std::string_view();
}

}  // namespace pdv
