/*
 * Builds the byte strings that drive printers speaking the Bematech command set, and reads back
 * their status and identification. The constructor fills the Cmd table with the fixed sequences,
 * while the Comando methods return those that depend on the settings held by PosPrinter. LerStatus
 * and LerInfo exchange bytes with the printer through TxRx and pick the answers apart bit by bit.
 * The Elgin class inherits all of it and replaces only its name, the QR code, the drawer command
 * and the status reading.
 */
#include "posprinter/models/escbematech.h"

#include <algorithm>

#include "posprinter/models/comandobytes.h"
#include "posprinter/models/escposepson.h"
#include "posprinter/posprinter.h"

namespace pdv {

TVIRiEscBematech::TVIRiEscBematech(TVIRiPosPrinter* aPosPrinter) : TVIRiPosPrinterClass(aPosPrinter) {
    Nome = "EscBematech";
    // Assigned, not appended: whatever list the base constructor left is replaced.
    TagsNaoSuportadas = {"<msi>", "<code128c>", "<mp>"};
    Cmd.Zera = Bytes({0x1B, 0x40});
    Cmd.PuloDeLinha = Bytes({0x0A});
    Cmd.EspacoEntreLinhasPadrao = Bytes({0x1B, 0x32});
    Cmd.DefineEspacoEntreLinhas = Bytes({0x1B, 0x33});
    Cmd.LigaNegrito = Bytes({0x1B, 0x45});
    Cmd.DesligaNegrito = Bytes({0x1B, 0x46});
    Cmd.LigaExpandido = Bytes({0x1B, 0x57, 0x01});
    Cmd.DesligaExpandido = Bytes({0x1B, 0x57, 0x00});
    Cmd.LigaAlturaDupla = Bytes({0x1B, 0x64, 0x01});
    Cmd.DesligaAlturaDupla = Bytes({0x1B, 0x64, 0x00});
    Cmd.LigaSublinhado = Bytes({0x1B, 0x2D, 0x01});
    Cmd.DesligaSublinhado = Bytes({0x1B, 0x2D, 0x00});
    Cmd.LigaInvertido.clear();
    Cmd.DesligaInvertido.clear();
    Cmd.LigaItalico = Bytes({0x1B, 0x34});
    Cmd.DesligaItalico = Bytes({0x1B, 0x35});
    Cmd.LigaCondensado = Bytes({0x1B, 0x0F});
    Cmd.DesligaCondensado = Bytes({0x1B, 0x48});
    Cmd.AlinhadoEsquerda = Bytes({0x1B, 0x61, 0x00});
    Cmd.AlinhadoCentro = Bytes({0x1B, 0x61, 0x01});
    Cmd.AlinhadoDireita = Bytes({0x1B, 0x61, 0x02});
    Cmd.CorteTotal = Bytes({0x1B, 0x77});
    Cmd.CorteParcial = Bytes({0x1B, 0x6D});
    // Joins two commands set above, so it must stay below them: placed earlier, it would copy them
    // before they hold their bytes, and the normal font would not turn condensed and italic off.
    Cmd.FonteNormal = Bytes({0x1B, 0x21, 0x00}) + Cmd.DesligaCondensado + Cmd.DesligaItalico;
    Cmd.FonteA = Cmd.DesligaCondensado;
    Cmd.FonteB = Cmd.LigaCondensado;
    // 0x04 0x00 is the count, low byte first, of the four parameter bytes after it; it has to
    // change if one is added or removed.
    Cmd.Beep = Bytes({0x1B, 0x28, 0x41, 0x04, 0x00, 0x01, 0x02, 0x01, 0x00});
}

std::string TVIRiEscBematech::ComandoCodBarras(const std::string& aTag, const std::string& aCodigo) {
    const TVIRiECFConfigBarras& cb = PosPrinter->ConfigBarras;
    return ComandoCodBarrasEscPosNo128ABC(aTag, aCodigo, cb.MostrarCodigo, cb.Altura, cb.LarguraLinha);
}

std::string TVIRiEscBematech::ComandoQrCode(const std::string& aCodigo) {
    const TVIRiConfigQRCode& q = PosPrinter->ConfigQRCode;
    // The length goes low byte first, right before the data: 300 bytes give 0x2C 0x01. The module
    // width is sent doubled, so a setting of 4 goes out as 8.
    return Bytes({0x1D, 0x6B, 0x51}) + Byte(q.ErrorLevel()) + Byte(q.LarguraModulo() * 2) + Bytes({0x00, 0x01}) +
           IntToLEStr(aCodigo.size(), 2) + aCodigo;
}

std::string TVIRiEscBematech::ComandoPaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) {
    // The family's own table numbers (ESC t): 2 is 850, 3 is 437, 4 is 860.
    // It has no 1252 nor 852; its UTF-8 mode takes characters of several
    // bytes the receipts' layout does not count, so it is not offered
    // either: those settings print without accents.
    using P = TVIRiPosPaginaCodigo;
    switch (aPagCodigo) {
        case P::pc437:
            return Bytes({0x1B, 0x74, 0x03});
        case P::pc850:
            return Bytes({0x1B, 0x74, 0x02});
        case P::pc860:
            return Bytes({0x1B, 0x74, 0x04});
        default:
            return {};
    }
}

std::uint8_t TVIRiEscBematech::TempoPulsoGaveta() const {
    const TVIRiConfigGaveta& g = PosPrinter->ConfigGaveta;
    return std::max(g.TempoON, g.TempoOFF);
}

std::string TVIRiEscBematech::ComandoGaveta(int numGaveta) {
    return Bytes({0x1B, static_cast<unsigned char>(numGaveta <= 1 ? 0x76 : 0x80)}) + Byte(TempoPulsoGaveta());
}

std::string TVIRiEscBematech::ComandoInicializa() {
    return Bytes({0x1D, 0xF9, 0x20, 0x00}) + TVIRiPosPrinterClass::ComandoInicializa();
}

void TVIRiEscBematech::LerStatus(TVIRiPosPrinterStatus& status) {
    using S = TVIRiPosTipoStatus;
    try {
        const std::string r = PosPrinter->TxRx(Bytes({0x1D, 0xF8, 0x31}), 5, 0, false);
        if (r.size() < 2)
            throw EPosPrinterException("Leitura Status, retorno inválido");
        AplicarRegrasStatus(static_cast<unsigned char>(r[0]),
                            {{2, true, S::stImprimindo}, {3, true, S::stOffLine}, {4, true, S::stImprimindo}}, status);
        // Bits 4 and 7 count when clear, the others when set: 0x90 adds nothing, while 0x00 adds
        // stGavetaAberta and stTampaAberta.
        AplicarRegrasStatus(static_cast<unsigned char>(r[1]),
                            {{1, true, S::stPoucoPapel},
                             {2, true, S::stSemPapel},
                             {4, false, S::stGavetaAberta},
                             {5, true, S::stSemPapel},
                             {6, true, S::stErro},
                             {7, false, S::stTampaAberta}},
                            status);
    } catch (const std::exception& e) {
        FalhaNaLeitura(status, e);
    }
}

std::string TVIRiEscBematech::LerInfo() {
    Info.clear();
    AdicionarInfo("Modelo", PosPrinter->TxRx(Bytes({0x1D, 0xF9, 0x27, 0x00}), 10, 0, false));
    AdicionarInfo("Serial", PosPrinter->TxRx(Bytes({0x1D, 0xF9, 0x27, 0x01}), 0, 0, false));
    AdicionarInfo("Firmware", PosPrinter->TxRx(Bytes({0x1D, 0xF9, 0x27, 0x03}), 3, 0, false));
    const std::string st = PosPrinter->TxRx(Bytes({0x1D, 0xF8, 0x31}), 5, 0, false);
    // The cutter is told by bit 2 of the third byte, inverted: 0x04 reports none. A shorter reply
    // leaves the entry out.
    if (st.size() >= 3)
        AdicionarInfoBool("Guilhotina", !BitLigado(static_cast<unsigned char>(st[2]), 2));
    return InfoText();
}

std::string TVIRiEscBematech::ComandoImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                                             std::int32_t aHeight) {
    return ComandoImprimirImagemColumnStr(*PosPrinter, rasterStr, aWidth, aHeight, true);
}

std::string TVIRiEscBematech::ComandoLogo() {
    const TVIRiConfigLogo& l = PosPrinter->ConfigLogo;
    int n = 0;
    if (l.KeyCode2 != 0) {
        // Two codes are the characters of a two-digit number: 48 and 53 ('0' and '5') give 5, and
        // anything but digits gives 1.
        n = ChaveNumerica(l.KeyCode1, l.KeyCode2, 1);
    } else {
        n = KeyCodeToByte(l.KeyCode1);
    }
    // Only whether a factor exceeds 1 counts, not by how much: width adds 1 and height adds 2, so
    // factors 3 and 1 give 1, while 2 and 2 give 3.
    int m = 0;
    if (l.FatorX > 1)
        m += 1;
    if (l.FatorY > 1)
        m += 2;
    return Bytes({0x1C, 0x70}) + Byte(n) + Byte(m);
}

void TVIRiEscBematech::VerificarKeyCodes() {
    const TVIRiConfigLogo& l = PosPrinter->ConfigLogo;
    if (l.KeyCode1 != 1 || l.KeyCode2 != 0)
        throw EPosPrinterException("Bematech apenas aceitas KeyCode1=1, KeyCode2=0");
}

std::string TVIRiEscBematech::ComandoGravarLogoRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                                         std::int32_t aHeight) {
    VerificarKeyCodes();
    return ComandoGravarLogoColumnStr(rasterStr, aWidth, aHeight, PosPrinter->ConfigLogo.KeyCode1);
}

std::string TVIRiEscBematech::ComandoApagarLogo() {
    VerificarKeyCodes();
    // Erasing is storing over the same slot: a picture of one zero byte, 1 by 1, takes the logo's
    // place.
    return ComandoGravarLogoColumnStr(std::string(1, '\0'), 1, 1, PosPrinter->ConfigLogo.KeyCode1);
}

// ---------------------------------------------------------------- Elgin

TVIRiEscElgin::TVIRiEscElgin(TVIRiPosPrinter* aPosPrinter) : TVIRiEscBematech(aPosPrinter) { Nome = "EscElgin"; }

std::string TVIRiEscElgin::ComandoQrCode(const std::string& aCodigo) {
    const TVIRiConfigQRCode& q = PosPrinter->ConfigQRCode;
    // No length is sent: the closing NUL ends the data, so aCodigo must hold none. Level 1 with
    // "ABC" goes out as "MA,ABC" and the NUL. The sum runs left to right with a std::string on the
    // left of each step; grouping the level letter with "A," would add a number to a pointer
    // instead.
    return Bytes({0x1D, 0x6F, 0x00}) + Byte(q.LarguraModulo()) + '\0' + Byte(q.Tipo()) + Bytes({0x1D, 0x6B, 0x0B}) +
           LetraNivelQrCode(q.ErrorLevel()) + "A," + aCodigo + '\0';
}

std::string TVIRiEscElgin::ComandoGaveta(int /*numGaveta*/) {
    return Bytes({0x1B, 0x76, 0x6E}) + Byte(TempoPulsoGaveta());
}

void TVIRiEscElgin::LerStatus(TVIRiPosPrinterStatus& status) {
    using S = TVIRiPosTipoStatus;
    try {
        const std::string r = PosPrinter->TxRx(Bytes({0x05}), 1, 0, false);
        // No answer leaves status as it came, where the Bematech reading treats a short reply as
        // an error.
        if (r.empty())
            return;
        // Bits 0 and 3 count when clear, the others when set: 0x09 adds nothing and 0x19 only
        // stPoucoPapel. The drawer bit reads the opposite way from the Bematech one.
        AplicarRegrasStatus(static_cast<unsigned char>(r[0]),
                            {{0, false, S::stOffLine},
                             {1, true, S::stSemPapel},
                             {2, true, S::stGavetaAberta},
                             {3, false, S::stTampaAberta},
                             {4, true, S::stPoucoPapel}},
                            status);
    } catch (const std::exception& e) {
        FalhaNaLeitura(status, e);
    }
}

}  // namespace pdv
