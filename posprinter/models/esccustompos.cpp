/*
 * Adapts the Epson command set to CUSTOM printers by changing only what differs. The Epson
 * constructor runs first, and this one then empties or replaces entries of Cmd and adjusts the
 * list of unsupported tags. Font styles, QR codes and pictures get their own byte sequences, and
 * storing or erasing a logo is refused with an exception. LerInfo finds the model by a chain of
 * queries in which each reply chooses the next step.
 */
#include "posprinter/models/esccustompos.h"

#include "posprinter/models/comandobytes.h"
#include "posprinter/posprinter.h"

namespace pdv {

// The size is fixed at ten: an entry taken out without lowering it would leave a null pointer in
// the range the constructor inserts.
const char* const kTagsModoPagina[10] = {"<mp>",          "</mp>",           "</mp_imprimir>", "<mp_direcao>",
                                         "<mp_esquerda>", "<mp_topo>",       "<mp_largura>",   "<mp_altura>",
                                         "<mp_espaco>",   "</mp_configurar>"};

TVIRiEscCustomPos::TVIRiEscCustomPos(TVIRiPosPrinter* aPosPrinter) : TVIRiEscPosEpson(aPosPrinter) {
    Nome = "EscCustomPos";
    Cmd.Beep.clear();
    Cmd.CorteTotal = Bytes({0x1B, 0x69});
    Cmd.CorteParcial = Bytes({0x1B, 0x6D});
    Cmd.LigaItalico.clear();
    Cmd.DesligaItalico.clear();
    Cmd.LigaCondensado.clear();
    Cmd.DesligaCondensado.clear();
    Cmd.LigaModoPagina.clear();
    Cmd.DesligaModoPagina.clear();
    Cmd.ImprimePagina.clear();
    TagsNaoSuportadas.push_back("</beep>");
    TagsNaoSuportadas.insert(TagsNaoSuportadas.end(), std::begin(kTagsModoPagina), std::end(kTagsModoPagina));
    RemoverTagNaoSuportada("<i>");
    RemoverTagNaoSuportada("</i>");
}

std::string TVIRiEscCustomPos::ComandoFonte(TVIRiPosTipoFonte tipoFonte, bool ligar) {
    using F = TVIRiPosTipoFonte;
    if (tipoFonte == F::ftNormal || tipoFonte == F::ftInvertido || tipoFonte == F::ftFonteB)
        return TVIRiEscPosEpson::ComandoFonte(tipoFonte, ligar);
    // The remaining styles go out as one mode command, built from the state NovoEstadoFonte gives
    // after this change, not as a switch for a single style.
    return ComandoModoImpressao(NovoEstadoFonte(tipoFonte, ligar), true, false);
}

std::string TVIRiEscCustomPos::ComandoQrCode(const std::string& aCodigo) {
    const TVIRiConfigQRCode& q = PosPrinter->ConfigQRCode;
    // The order matters: settings first, then the data is stored (0x50), and last printed (0x51),
    // which draws what was stored. The stored length counts the three bytes 0x31 0x50 0x31 too, so
    // 300 characters send 303, as 0x2F 0x01. A module width below 2 is raised to 2.
    return Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x41}) + Byte(q.Tipo() == 2 ? 0 : 1) +
           Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42}) + Byte(q.LarguraModulo() > 1 ? q.LarguraModulo() : 2) +
           Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45}) + Byte(q.ErrorLevel()) + Bytes({0x1D, 0x28, 0x6B}) +
           IntToLEStr(aCodigo.size() + 3, 2) + Bytes({0x31, 0x50, 0x31}) + aCodigo +
           Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x31});
}

void TVIRiEscCustomPos::VerificarKeyCodes() {
    const TVIRiConfigLogo& l = PosPrinter->ConfigLogo;
    if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
        throw EPosPrinterException("Custom apenas aceitas KeyCode1=1, KeyCode2=0");
}

std::string TVIRiEscCustomPos::ComandoImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                                              std::int32_t aHeight) {
    return ComandoImprimirImagemColumnStr(*PosPrinter, rasterStr, aWidth, aHeight, true);
}

std::string TVIRiEscCustomPos::ComandoGravarLogoRasterStr(const std::string&, std::int32_t, std::int32_t) {
    throw EPosPrinterException("Comando GravarLogoRasterStr ainda não suportado na CustomPos");
}

std::string TVIRiEscCustomPos::ComandoApagarLogo() {
    throw EPosPrinterException("Comando ApagarLogo ainda não suportado na CustomPos");
}

std::string TVIRiEscCustomPos::LerInfo() {
    Info.clear();
    AdicionarInfo("Fabricante", "CUSTOM");
    AdicionarInfo("Firmware", PosPrinter->TxRx(Bytes({0x1D, 0x49, 0x03}), 4, 0, false));
    std::string r = PosPrinter->TxRx(Bytes({0x1D, 0x49, 0x01}), 1, 0, false);
    std::string modelo;
    // Model names by the identification bytes the printers answer.
    struct Nome {
        std::string_view resposta;
        const char* modelo;
    };
    // Compares r by reference, so it sees the latest reply. The names' bytes come from C literals,
    // which end at the first NUL: a reply holding 0x00 could not be listed this way.
    auto procurar = [&](std::initializer_list<Nome> nomes) {
        for (const Nome& n : nomes) {
            if (r == n.resposta)
                modelo = n.modelo;
        }
    };
    // The first reply only tells the family; r is then overwritten by a finer query, so an
    // unlisted model is shown by the bytes of its last answer.
    if (r == "\x8E" || r == "\xFF") {
        r = PosPrinter->TxRx(Bytes({0x1D, 0x49, 0xFF}), 2, 0, false);
        procurar({{"\x02\x0A", "K3"}, {"\x02\x29", "Q3X"}, {"\x02\x4F", "Q3X ETH"}});
    } else if (r == "_" || r == "e") {
        r = PosPrinter->TxRx(Bytes({0x1D, 0x49, 0x05}), 1, 0, false);
        procurar({{"\xBC", "KUBE II"}, {"\xA6", "KUBE II ETH"}});
    }
    if (modelo.empty())
        modelo = TranslateUnprintable(r);
    AdicionarInfo("Modelo", modelo);
    const std::string g = PosPrinter->TxRx(Bytes({0x1D, 0x49, 0x02}), 1, 0, false);
    // Bit 1 set means there is a cutter: 0x02 reports one and 0x01 does not. An empty reply adds
    // no entry.
    if (!g.empty())
        AdicionarInfoBool("Guilhotina", (static_cast<unsigned char>(g[0]) & 0x02) != 0);
    return InfoText();
}

}  // namespace pdv
