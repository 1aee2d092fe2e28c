/*
 * Adapts the Epson command set to Diebold printers, with their own italic, QR and logo commands
 * and Code 128 data without a code-set prefix. The constructor first lets the Epson class fill the
 * command table and then changes the entries that differ.
 */
#include "posprinter/models/escdiebold.h"

#include "posprinter/models/comandobytes.h"
#include "posprinter/posprinter.h"

namespace pdv {

TVIRiEscDiebold::TVIRiEscDiebold(TVIRiPosPrinter* aPosPrinter) : TVIRiEscPosEpson(aPosPrinter) {
    Nome = "EscDiebold";
    Cmd.DesligaExpandido = Bytes({0x1B, 0x21, 0x00});
    Cmd.LigaItalico = Bytes({0x1B, 0x34});
    Cmd.DesligaItalico = Bytes({0x1B, 0x35});
    TagsNaoSuportadas.push_back("<code128c>");
    // The Epson constructor lists the italic tags as unsupported. They are taken out because this
    // model has the italic commands set above.
    RemoverTagNaoSuportada("<i>");
    RemoverTagNaoSuportada("</i>");
}

std::string TVIRiEscDiebold::ComandoCodBarras(const std::string& aTag, const std::string& aCodigo) {
    const TVIRiECFConfigBarras& cb = PosPrinter->ConfigBarras;
    return ComandoCodBarrasEscPosNo128ABC(aTag, aCodigo, cb.MostrarCodigo, cb.Altura, cb.LarguraLinha);
}

std::string TVIRiEscDiebold::ComandoQrCode(const std::string& aCodigo) {
    const TVIRiConfigQRCode& q = PosPrinter->ConfigQRCode;
    // Only left or not left can be expressed, so right alignment is sent as '1', just like centre.
    const char alinhado = PosPrinter->Alinhamento == TVIRiPosTipoAlinhamento::alEsquerda ? '0' : '1';
    // The data length also counts the three bytes 0x31 0x50 0x30 in front of the text: 20
    // characters are announced as 23. The print command closes the sequence because it needs the
    // stored data.
    return Bytes({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x42}) + alinhado +
           Bytes({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43}) + Byte(q.LarguraModulo()) +
           Bytes({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45}) + Byte('0' + q.ErrorLevel()) + Bytes({0x1B, 0x28, 0x6B}) +
           IntToLEStr(aCodigo.size() + 3, 2) + Bytes({0x31, 0x50, 0x30}) + aCodigo +
           Bytes({0x1B, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

std::string TVIRiEscDiebold::LerInfo() {
    // No query is sent; the maker's name is a fixed text.
    Info.clear();
    AdicionarInfo("Fabricante", "Diebold");
    return InfoText();
}

std::string TVIRiEscDiebold::ComandoLogo() {
    const TVIRiConfigLogo& l = PosPrinter->ConfigLogo;
    // The logo is chosen by a number from the two key codes, and a number above 9 is lowered to 9.
    int k = ChaveNumerica(l.KeyCode1, l.KeyCode2, 0);
    if (k > 9)
        k = 9;
    return Bytes({0x1D, 0x30, 0x39}) + Byte(k);
}

}  // namespace pdv
