/*
 * Builds the ESC/POS sequences for text styles, barcodes, QR codes, page mode, cheques, images and
 * logos, and reads status and identification. Most methods only turn the settings held by
 * PosPrinter into bytes, while LerStatus, LerInfo and LeituraCheque exchange data through TxRx.
 * KeyCode2 splits the image and logo methods: zero selects the older column commands, any other
 * value the key-coded graphics commands. Derived models start from the command table filled here
 * and change entries, and the free functions let models outside this class share the barcode, code
 * table and image formats.
 */
#include "posprinter/models/escposepson.h"

#include "platform/strutils.h"
#include "platform/validador.h"
#include "posprinter/models/comandobytes.h"
#include "posprinter/posprinter.h"
#include "posprinter/viriimage.h"

namespace pdv {

namespace {

// GS ( L with a two-byte length, or GS 8 L with four when it does not fit.
std::string ComandoGraficoL(const std::string& data) {
    // The size includes the function bytes in front of the image, not just the image: 65535 bytes
    // still take the short form, 65536 the long one.
    if (data.size() <= 0xFFFF)
        return Bytes({0x1D, 0x28, 0x4C}) + IntToLEStr(static_cast<std::uint32_t>(data.size())) + data;
    return Bytes({0x1D, 0x38, 0x4C}) + IntToLEStr(data.size(), 4) + data;
}

}  // namespace

TVIRiEscPosEpson::TVIRiEscPosEpson(TVIRiPosPrinter* aPosPrinter) : TVIRiPosPrinterClass(aPosPrinter) {
    Nome = "EscPosEpson";
    TagsNaoSuportadas = {"<msi>", "<i>", "</i>"};
    Cmd.Beep = Bytes({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32});
    Cmd.AlinhadoCentro = Bytes({0x1B, 0x61, 0x01});
    Cmd.AlinhadoDireita = Bytes({0x1B, 0x61, 0x02});
    Cmd.AlinhadoEsquerda = Bytes({0x1B, 0x61, 0x00});
    Cmd.CorteParcial = Bytes({0x1D, 0x56, 0x01});
    Cmd.DesligaAlturaDupla = Bytes({0x1D, 0x21, 0x00});
    Cmd.DesligaInvertido = Bytes({0x1D, 0x42, 0x00});
    Cmd.DesligaModoPagina = Bytes({0x1B, 0x53});
    Cmd.EspacoEntreLinhasPadrao = Bytes({0x1B, 0x32});
    Cmd.ImprimePagina = Bytes({0x1B, 0x0C});
    // GS ! sets the whole character size: the low digit is the height and the high digit the
    // width. Double height sent this way therefore drops double width, which is why ComandoFonte
    // combines styles through ESC ! instead.
    Cmd.LigaAlturaDupla = Bytes({0x1D, 0x21, 0x01});
    Cmd.LigaInvertido = Bytes({0x1D, 0x42, 0x01});
    Cmd.FonteNormal = Bytes({0x1B, 0x21, 0x00});
    Cmd.LigaCondensado = Bytes({0x0F});
    Cmd.CorteTotal = Bytes({0x1D, 0x56, 0x00});
    Cmd.DefineEspacoEntreLinhas = Bytes({0x1B, 0x33});
    Cmd.LigaExpandido = Bytes({0x1D, 0x21, 0x10});
    Cmd.DesligaCondensado = Bytes({0x12});
    Cmd.DesligaExpandido = Bytes({0x1D, 0x21, 0x00});
    // Italic stays empty, so appending it adds nothing; derived models that have italic fill both
    // entries.
    Cmd.DesligaItalico.clear();
    Cmd.DesligaNegrito = Bytes({0x1B, 0x45, 0x00});
    Cmd.DesligaSublinhado = Bytes({0x1B, 0x2D, 0x00});
    Cmd.FonteA = Bytes({0x1B, 0x4D, 0x00});
    Cmd.FonteB = Bytes({0x1B, 0x4D, 0x01});
    Cmd.LigaItalico.clear();
    Cmd.LigaModoPagina = Bytes({0x1B, 0x4C});
    Cmd.LigaNegrito = Bytes({0x1B, 0x45, 0x01});
    Cmd.LigaSublinhado = Bytes({0x1B, 0x2D, 0x01});
    Cmd.PuloDeLinha = Bytes({0x0A});
    Cmd.PuloDePagina = Bytes({0x0C});
    Cmd.Zera = Bytes({0x1B, 0x40});
}

TVIRiPosFonteStatus TVIRiEscPosEpson::NovoEstadoFonte(TVIRiPosTipoFonte tipoFonte, bool ligar) const {
    // Works on a copy: the printer's own FonteStatus is not changed here.
    TVIRiPosFonteStatus novo = PosPrinter->FonteStatus;
    if (ligar) {
        novo.Include(tipoFonte);
    } else {
        novo.Exclude(tipoFonte);
    }
    return novo;
}

std::string TVIRiEscPosEpson::ComandoModoImpressao(TVIRiPosFonteStatus fontes, bool comItalico,
                                                   bool fonteBCondensada) const {
    std::string r = Bytes({0x1B, 0x21}) + Byte(ModoImpressaoEscPos(fontes, comItalico, fonteBCondensada));
    // Inverted print has no bit in the mode byte, so its own command follows.
    if (fontes.Has(TVIRiPosTipoFonte::ftInvertido))
        r += Cmd.LigaInvertido;
    return r;
}

std::string TVIRiEscPosEpson::LerInfoAte00(unsigned char n) {
    // The reply is read up to its closing zero byte.
    return PosPrinter->TxRx(Bytes({0x1D, 0x49, n}), 0, 0, true);
}

std::string TVIRiEscPosEpson::ComandoFonte(TVIRiPosTipoFonte tipoFonte, bool ligar) {
    using F = TVIRiPosTipoFonte;
    // ESC ! sets all its styles at once, so the command is built from the full set after the
    // change and not from the one style. With bold on, switching on double width gives 0x08 + 0x20
    // and sends 1B 21 28; sending 0x20 alone would end the bold.
    const TVIRiPosFonteStatus novo = NovoEstadoFonte(tipoFonte, ligar);
    switch (tipoFonte) {
        case F::ftCondensado:
        case F::ftExpandido:
        case F::ftNegrito:
        case F::ftSublinhado:
        case F::ftAlturaDupla: {
            std::string r = ComandoModoImpressao(novo, false, false);
            // Italic is kept out of the mode byte here and sent as a separate command.
            if (novo.Has(F::ftItalico))
                r += Cmd.LigaItalico;
            return r;
        }
        default:
            // Styles outside the mode byte, such as inverted, italic and the font choice, use
            // their single on and off commands.
            return TVIRiPosPrinterClass::ComandoFonte(tipoFonte, ligar);
    }
}

std::uint8_t ModoImpressaoEscPos(TVIRiPosFonteStatus fontes, bool comItalico, bool fonteBCondensada) {
    using F = TVIRiPosTipoFonte;
    struct Bit {
        F fonte;
        std::uint8_t valor;
    };
    static constexpr Bit kBits[] = {{F::ftCondensado, 0x01},
                                    {F::ftNegrito, 0x08},
                                    {F::ftAlturaDupla, 0x10},
                                    {F::ftExpandido, 0x20},
                                    {F::ftSublinhado, 0x80}};
    // Each active style adds its own bit: bold with underline gives 0x08 + 0x80 = 0x88.
    std::uint8_t n = 0;
    for (const Bit& b : kBits) {
        if (fontes.Has(b.fonte))
            n |= b.valor;
    }
    // Bit 0x40 is used only when the caller asks for it, as not every model takes italic in the
    // mode byte.
    if (comItalico && fontes.Has(F::ftItalico))
        n |= 0x40;
    // Font B uses the same bit as condensed, so having both active changes nothing further.
    if (fonteBCondensada && fontes.Has(F::ftFonteB))
        n |= 0x01;
    return n;
}

std::string ComandoCodBarrasEscPosEpson(const std::string& aTag, const std::string& aCodigo, bool aMostrarCodigo,
                                        std::int32_t aAltura, std::int32_t aLarguraLinha) {
    struct Sistema {
        std::string_view tag;
        int m;
        std::string_view prefixo;  // Code 128 code set
    };
    static constexpr Sistema kSistemas[] = {
        {"<upca>", 0x41, ""},      {"<upce>", 0x42, ""},       {"<ean13>", 0x43, ""},      {"<ean8>", 0x44, ""},
        {"<code39>", 0x45, ""},    {"<inter>", 0x46, ""},      {"<codabar>", 0x47, ""},    {"<code93>", 0x48, ""},
        {"<code128>", 0x49, "{B"}, {"<code128b>", 0x49, "{B"}, {"<code128a>", 0x49, "{A"}, {"<code128c>", 0x49, "{C"},
        {"<msi>", 0x52, ""},
    };
    // The table is in lower case and is compared exactly.
    const std::string tag = LowerCase(aTag);
    const Sistema* sistema = nullptr;
    for (const Sistema& s : kSistemas) {
        if (s.tag == tag)
            sistema = &s;
    }
    // An unknown tag gives the code back unchanged, without a barcode command.
    if (sistema == nullptr)
        return aCodigo;
    const int m = sistema->m;
    const std::string prefixo(sistema->prefixo);
    std::string data = aCodigo;
    if (tag == "<code128c>") {
        // Digit pairs packed into one byte each, a leading 0 for an odd count.
        std::string digitos = OnlyNumber(aCodigo);
        // "12345" becomes "012345" and is packed as the three bytes 1, 23 and 45. The even count
        // also keeps digitos[i + 1] within the text.
        if (digitos.size() % 2 != 0)
            digitos.insert(digitos.begin(), '0');
        data.clear();
        for (std::size_t i = 0; i < digitos.size(); i += 2)
            data.push_back(Byte((digitos[i] - '0') * 10 + digitos[i + 1] - '0'));
    }
    // Code 128 data must begin with a code set. A caller's text that already starts with '{' keeps
    // its own; otherwise "ABC" becomes "{BABC". Packed pairs reach 99 at most, below '{' (123), so
    // they are never taken for a prefix.
    if (m == 0x49 && (data.empty() || data.front() != '{'))
        data = prefixo + data;
    // Zero means not configured and gives 2; other widths are held within 1 to 4.
    const int w = aLarguraLinha == 0 ? 2 : (aLarguraLinha > 4 ? 4 : (aLarguraLinha < 1 ? 1 : aLarguraLinha));
    // Zero gives 50, and the rest is held within 1 to 255 so that it fits in one byte.
    const int h = aAltura == 0 ? 50 : (aAltura > 255 ? 255 : (aAltura < 1 ? 1 : aAltura));
    const int t = aMostrarCodigo ? 2 : 0;
    // Width, height and text position go first because they apply to the barcode that follows. The
    // count before the data includes the code-set prefix.
    return Bytes({0x1D, 0x77}) + Byte(w) + Bytes({0x1D, 0x68}) + Byte(h) + Bytes({0x1D, 0x48}) + Byte(t) +
           Bytes({0x1D, 0x6B}) + Byte(m) + Byte(static_cast<int>(data.size() % 256)) + data;
}

std::string ComandoCodBarrasEscPosNo128ABC(const std::string& aTag, const std::string& aCodigo, bool aMostrarCodigo,
                                           std::int32_t aAltura, std::int32_t aLarguraLinha) {
    const std::string tag = LowerCase(aTag);
    // The three explicit code sets are treated as plain Code 128, so the digits of "<code128c>"
    // are not packed into pairs.
    const bool is128 = tag == "<code128>" || tag == "<code128a>" || tag == "<code128b>" || tag == "<code128c>";
    std::string r =
        ComandoCodBarrasEscPosEpson(is128 ? "<code128>" : tag, aCodigo, aMostrarCodigo, aAltura, aLarguraLinha);
    // The shared builder has put "{B" in front of the data, which this format does without. The
    // two bytes are removed and the count just before them is rewritten: for "ABC", 05 {BABC
    // becomes 03 ABC.
    if (is128) {
        const std::size_t p = r.find('{');
        if (p != std::string::npos && p > 0) {
            r.erase(p, 2);
            r[p - 1] = Byte(static_cast<int>(aCodigo.size() % 256));
        }
    }
    return r;
}

std::string TVIRiEscPosEpson::ComandoCodBarras(const std::string& aTag, const std::string& aCodigo) {
    const TVIRiECFConfigBarras& cb = PosPrinter->ConfigBarras;
    return ComandoCodBarrasEscPosEpson(aTag, aCodigo, cb.MostrarCodigo, cb.Altura, cb.LarguraLinha);
}

std::string TVIRiEscPosEpson::ComandoQrCode(const std::string& aCodigo) {
    const TVIRiConfigQRCode& q = PosPrinter->ConfigQRCode;
    // Model, module size and error level are set before the text is stored, and the print function
    // comes last because it prints the stored symbol. The stored length counts three function
    // bytes as well: 100 characters are announced as 103, sent as 67 00.
    return Bytes({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41}) + Byte('0' + q.Tipo()) + '\0' +
           Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43}) + Byte(q.LarguraModulo()) +
           Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45}) + Byte('0' + q.ErrorLevel()) + Bytes({0x1D, 0x28, 0x6B}) +
           IntToLEStr(static_cast<std::uint32_t>(aCodigo.size() + 3)) + Bytes({0x31, 0x50, 0x30}) + aCodigo +
           Bytes({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

std::string TVIRiEscPosEpson::ComandoPaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) {
    return ComandoTabelaCaracteres(aPagCodigo);
}

std::string ComandoTabelaCaracteres(TVIRiPosPaginaCodigo aPagCodigo) {
    // By ordinal: pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252.
    static constexpr int kTabela[] = {-1, 0x00, 0x02, 0x12, 0x03, -1, 0x10};
    const auto i = static_cast<std::size_t>(aPagCodigo);
    // A value beyond the table is treated like the entries marked -1.
    const int n = i < std::size(kTabela) ? kTabela[i] : -1;
    // Code pages without a table number, such as pcNone and pcUTF8, send nothing and leave the
    // printer's current table in force.
    if (n < 0)
        return {};
    return Bytes({0x1B, 0x74}) + Byte(n);
}

std::string TVIRiEscPosEpson::ComandoGaveta(int numGaveta) {
    const TVIRiConfigGaveta& g = PosPrinter->ConfigGaveta;
    // Just two drawer outputs exist: any number above 1 means the second, everything else the
    // first.
    return Bytes({0x1B, 0x70}) + Byte(numGaveta > 1 ? 1 : 0) + Byte(g.TempoON) + Byte(g.TempoOFF);
}

std::string TVIRiEscPosEpson::ComandoConfiguraModoPagina() {
    const TVIRiConfigModoPagina& mp = PosPrinter->ConfigModoPagina;
    // By ordinal: left to right, top to bottom, right to left, bottom to top.
    static constexpr int kDirecao[] = {0x00, 0x03, 0x02, 0x01};
    // The mask keeps the index inside the four entries whatever value the setting holds.
    const int d = kDirecao[static_cast<std::size_t>(mp.Direcao) & 3];
    // After direction and line spacing, ESC W sets the print area as left, top, width and height,
    // two bytes each with the low byte first: a width of 576 is sent as 40 02.
    return Bytes({0x1B, 0x54}) + Byte(d) + ComandoEspacoEntreLinhas(mp.EspacoEntreLinhas) + Bytes({0x1B, 0x57}) +
           IntToLEStr(static_cast<std::uint32_t>(mp.Esquerda)) + IntToLEStr(static_cast<std::uint32_t>(mp.Topo)) +
           IntToLEStr(static_cast<std::uint32_t>(mp.Largura)) + IntToLEStr(static_cast<std::uint32_t>(mp.Altura));
}

std::string TVIRiEscPosEpson::ComandoPosicionaModoPagina(TPoint aPoint) {
    // ESC $ sets the horizontal position and GS $ the vertical one, both absolute.
    return Bytes({0x1B, 0x24}) + IntToLEStr(static_cast<std::uint32_t>(aPoint.X)) + Bytes({0x1D, 0x24}) +
           IntToLEStr(static_cast<std::uint32_t>(aPoint.Y));
}

std::string TVIRiEscPosEpson::ComandoEsperaCheque(std::uint8_t segundosEspera) {
    // The wait is sent in tenths of a second in a single byte, so 5 seconds become 50 and 25
    // seconds, sent as 250, is the longest that fits.
    return Bytes({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00}) + Byte(segundosEspera * 10) + Bytes({0x1B, 0x4A, 0x00});
}

std::string TVIRiEscPosEpson::ComandoCarregaCheque(bool lerCMC7, std::uint8_t segundosEspera) {
    // When the magnetic line is to be read, its command already contains the wait for the cheque,
    // with zero seconds, and segundosEspera is not used.
    return (lerCMC7 ? ComandoLerCMC7(0) : ComandoEsperaCheque(segundosEspera)) +
           Bytes({0x1D, 0x28, 0x47, 0x02, 0x00, 0x30, 0x04}) + Bytes({0x1D, 0x28, 0x47, 0x02, 0x00, 0x54, 0x01});
}

std::string TVIRiEscPosEpson::ComandoLerCMC7(std::uint8_t segundosEspera) {
    // The wait comes first because the cheque has to be in place before it is read. The text is
    // fetched afterwards by LeituraCheque.
    return ComandoEsperaCheque(segundosEspera) +
           Bytes({0x1C, 0x28, 0x66, 0x08, 0x00, 0x00, 0xFF, 0x01, 0x01, 0x02, 0x01, 0x03, 0x00}) +
           Bytes({0x1C, 0x61, 0x30, 0x01});
}

std::string TVIRiEscPosEpson::ComandoEjetarCheque() {
    // The page-mode and form-feed bytes come from the command table, so a model that changes them
    // there also changes this sequence.
    return Bytes({0x10, 0x05, 0x03, 0x18}) + Cmd.DesligaModoPagina + Bytes({0x1C, 0x61, 0x32}) + Cmd.PuloDePagina;
}

std::string TVIRiEscPosEpson::LeituraCheque() {
    // Waits at least 2 seconds whatever the device is set to: 500 ms becomes 2000, while 5000
    // stays.
    const int timeOut = std::max(PosPrinter->Device.TimeOutMilissegundos(), 2000);
    std::string ret = PosPrinter->TxRx(Bytes({0x1C, 0x62}), 0, timeOut, true);
    std::size_t p = 0;  // 1-based start of the data
    // The start of the reply tells its form. After "_" or "7*" comes a status byte and then the
    // text; a reply starting with "=" is the text itself. Any other start leaves p at 0 and the
    // result empty.
    if (StartsWith(ret, "_")) {
        p = 2;
    } else if (StartsWith(ret, "7*")) {
        p = 3;
    } else if (StartsWith(ret, "=")) {
        p = 1;
    }
    std::string result;
    // The size test makes sure that ret[p - 1], the status byte, exists. If nothing follows it,
    // substr(p) is still valid and gives an empty text.
    if (p != 0 && ret.size() >= p) {
        if (p == 1) {
            result = Trim(ret);
        } else if (!BitLigado(static_cast<unsigned char>(ret[p - 1]), 5)) {
            // Reached only when bit 5 of the status byte is clear; otherwise the result stays
            // empty.
            result = Trim(ret.substr(p));
        }
    }
    if (!result.empty()) {
        result = ReplaceAll(result, " ", "");
        // Whatever precedes the first "=" is dropped and the "=" itself is kept: "12 =34 5"
        // becomes "12=345" and then "=345". Without any "=" the text stays whole.
        const std::size_t eq = result.find('=');
        if (eq != std::string::npos)
            result.erase(0, eq);
    }
    return result;
}

void TVIRiEscPosEpson::LerStatus(TVIRiPosPrinterStatus& status) {
    using S = TVIRiPosTipoStatus;
    using Regras = std::initializer_list<RegraStatus>;
    auto consultar = [&](std::string_view cmd, Regras regras) {
        const std::string r = PosPrinter->TxRx(std::string(cmd), 1, 0, false);
        if (r.empty())
            return;  // no answer adds nothing
        AplicarRegrasStatus(static_cast<unsigned char>(r[0]), regras, status);
    };
    try {
        // Asking for the status activates an inactive printer. It happens inside the try, so a
        // failed activation is handled like a failed query.
        if (!PosPrinter->Ativo)
            PosPrinter->Ativar();
        consultar("\x10\x04\x01", Regras{{2, false, S::stGavetaAberta},
                                         {3, true, S::stOffLine},
                                         {5, true, S::stErro},
                                         {6, true, S::stImprimindo}});
        consultar("\x10\x04\x02", Regras{{2, true, S::stTampaAberta},
                                         {3, true, S::stImprimindo},
                                         {5, true, S::stSemPapel},
                                         {6, true, S::stErro}});
        // Paper is checked by hand because each status needs two bits set together, which the
        // single-bit rules cannot express. 0x1E has bits 2 and 3 and means low paper; 0x72 has
        // bits 5 and 6 and means no paper.
        const std::string papel = PosPrinter->TxRx("\x10\x04\x04", 1, 0, false);
        if (!papel.empty()) {
            const auto b = static_cast<unsigned char>(papel[0]);
            if (BitLigado(b, 2) && BitLigado(b, 3))
                status.Include(S::stPoucoPapel);
            if (BitLigado(b, 5) && BitLigado(b, 6))
                status.Include(S::stSemPapel);
        }
        // The cheque queries go out only when the printer is known to handle cheques, so that
        // others are not asked something they may not answer.
        if (PosPrinter->GetTemCheque() == 1) {
            consultar(
                "\x10\x04\x05",
                Regras{
                    {2, false, S::stSlip}, {3, true, S::stAguardandoSlip}, {5, false, S::stTOF}, {6, false, S::stBOF}});
            consultar(
                std::string_view("\x10\x04\x08\x01", 4),
                Regras{
                    {2, false, S::stMICR}, {3, true, S::stAguardandoSlip}, {5, false, S::stTOF}, {6, false, S::stBOF}});
        }
    } catch (const std::exception& e) {
        // One try covers all the queries, so the first failure skips those after it.
        FalhaNaLeitura(status, e);
    }
}

std::string TVIRiEscPosEpson::LerInfo() {
    // Emptied first, so that a repeated call does not leave entries from the previous one.
    Info.clear();
    AdicionarInfo("Fabricante", LerInfoAte00(0x42));
    AdicionarInfo("Firmware", LerInfoAte00(0x41));
    AdicionarInfo("Modelo", LerInfoAte00(0x43));
    std::string serial;
    // A failure here is swallowed because the serial number gets a second attempt below.
    try {
        serial = LerInfoAte00(0x44);
    } catch (const std::exception&) {
    }
    // Asks again without waiting for a closing zero byte, for printers that do not end this reply
    // with one.
    if (serial.empty())
        serial = PosPrinter->TxRx("\x1D\x49\x44", 0, 0, false);
    if (!serial.empty())
        AdicionarInfo("Serial", serial);
    AdicionarInfoTipo(LerTipoImpressora(), true);
    return InfoText();
}

std::string TVIRiEscPosEpson::LerTipoImpressora() {
    // Only device exceptions become an empty type; other exceptions still reach the caller.
    try {
        return PosPrinter->TxRx("\x1D\x49\x32", 1, 0, false);
    } catch (const EVIRiDeviceException&) {
        // No byte within the time-out (or the port gave up): a printer that
        // does not report its type; its identification still stands.
        return {};
    }
}

void TVIRiEscPosEpson::AdicionarInfoTipo(const std::string& tipo, bool comAutenticacao) {
    // Without a type byte no entry is added, so an absent entry means unknown and not "no".
    if (tipo.empty())
        return;
    // The byte is a set of flags: 0x02 reports just the cutter, 0x4A the cutter, cheque with MICR,
    // and authentication.
    const auto b = static_cast<unsigned char>(tipo[0]);
    AdicionarInfoBool("Guilhotina", BitLigado(b, 1));
    AdicionarInfoBool("Cheque", BitLigado(b, 3));
    // Cheque and MICR both come from bit 3, so the two entries always agree.
    AdicionarInfoBool(" MICR", BitLigado(b, 3));
    if (comAutenticacao)
        AdicionarInfoBool("Autenticacao", BitLigado(b, 6));
}

std::string TVIRiEscPosEpson::ComandoImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                                             std::int32_t aHeight) {
    // Without a second key code the image goes out in column bands, the older format.
    if (PosPrinter->ConfigLogo.KeyCode2 == 0) {
        return ComandoImprimirImagemColumnStr(*PosPrinter, rasterStr, aWidth, aHeight, true);
    }
    const std::string data = Bytes({0x30, 0x70, 0x30, 0x01, 0x01, 0x31}) +
                             IntToLEStr(static_cast<std::uint32_t>(aWidth)) +
                             IntToLEStr(static_cast<std::uint32_t>(aHeight)) + rasterStr;
    // The first command only stores the image in the printer's buffer; the second one prints it.
    return ComandoGraficoL(data) + Bytes({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
}

void TVIRiEscPosEpson::VerificarKeyCodes() {
    // Both codes must be printable characters: '1' (49) passes and the plain number 1 does not.
    // The logo methods run this check only when KeyCode2 is not zero, since the older commands use
    // a plain logo number.
    const TVIRiConfigLogo& l = PosPrinter->ConfigLogo;
    if (l.KeyCode1 < 32 || l.KeyCode1 > 126)
        throw EPosPrinterException("KeyCode1 deve estar entre 32 a 126");
    if (l.KeyCode2 < 32 || l.KeyCode2 > 126)
        throw EPosPrinterException("KeyCode2 deve estar entre 32 a 126");
}

std::string TVIRiEscPosEpson::ComandoLogo() {
    const TVIRiConfigLogo& l = PosPrinter->ConfigLogo;
    if (l.KeyCode2 != 0) {
        VerificarKeyCodes();
        return Bytes({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45}) + Byte(l.KeyCode1) + Byte(l.KeyCode2) +
               Byte(l.FatorX) + Byte(l.FatorY);
    }
    // The older command can only double: bit 0 doubles the width and bit 1 the height, so both
    // give 3 and a factor of 4 still prints at double size.
    int s = 0;
    if (l.FatorX > 1)
        s |= 1;
    if (l.FatorY > 1)
        s |= 2;
    return Bytes({0x1C, 0x70}) + Byte(KeyCodeToByte(l.KeyCode1)) + Byte(s);
}

std::string TVIRiEscPosEpson::ComandoGravarLogoRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                                         std::int32_t aHeight) {
    const TVIRiConfigLogo& l = PosPrinter->ConfigLogo;
    // The older format takes a logo number instead of a key pair, so the key check is skipped on
    // this path.
    if (l.KeyCode2 == 0)
        return ComandoGravarLogoColumnStr(rasterStr, aWidth, aHeight, KeyCodeToByte(l.KeyCode1));
    VerificarKeyCodes();
    const std::string data = Bytes({0x30, 0x43, 0x30}) + Byte(l.KeyCode1) + Byte(l.KeyCode2) + '\x01' +
                             IntToLEStr(static_cast<std::uint32_t>(aWidth)) +
                             IntToLEStr(static_cast<std::uint32_t>(aHeight)) + '\x31' + rasterStr + '\x01';
    return ComandoGraficoL(data);
}

std::string TVIRiEscPosEpson::ComandoApagarLogo() {
    const TVIRiConfigLogo& l = PosPrinter->ConfigLogo;
    // The older format has no erase command in use here, so the logo is overwritten with a blank
    // one of 1 by 1.
    if (l.KeyCode2 == 0)
        return ComandoGravarLogoColumnStr(std::string(1, '\0'), 1, 1, KeyCodeToByte(l.KeyCode1));
    VerificarKeyCodes();
    return Bytes({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42}) + Byte(l.KeyCode1) + Byte(l.KeyCode2);
}

std::uint8_t KeyCodeToByte(std::uint8_t keyCode) {
    // A key code may be the digit character or the number itself: '1' (49) and 1 both mean logo 1.
    // Other codes pass unchanged.
    if (keyCode >= '0' && keyCode <= '9')
        return static_cast<std::uint8_t>(keyCode - '0');
    return keyCode;
}

std::string ComandoImprimirImagemColumnStr(TVIRiPosPrinter& aPosPrinter, const std::string& rasterStr,
                                           std::int32_t aWidth, std::int32_t aHeight, bool addLF) {
    // The line spacing comes from the active driver, so its bytes suit the model in use.
    TVIRiPosPrinterClass& drv = aPosPrinter.Driver();
    // The spacing is reduced so that the bands join without white gaps, and the last line puts the
    // configured spacing back.
    std::string r = drv.ComandoEspacoEntreLinhas(16);
    std::vector<std::string> bandas;
    // A width of zero or less gives no bands, which leaves just the two spacing commands.
    if (aWidth > 0)
        RasterStrToColumnStr(rasterStr, aWidth, bandas, 3);
    // Raster rows are whole bytes, so the column count is rounded up to a multiple of 8: a width
    // of 100 is announced as 104. Each column of a band takes 3 bytes, that is 24 dots.
    const std::uint32_t k = static_cast<std::uint32_t>((aWidth + 7) / 8 * 8);
    for (const std::string& banda : bandas) {
        r += Bytes({0x1B, 0x2A, 0x21}) + IntToLEStr(k) + banda;
        if (addLF)
            r += '\x0A';
    }
    return r + drv.ComandoEspacoEntreLinhas(aPosPrinter.EspacoEntreLinhas);
}

std::string ComandoGravarLogoColumnStr(const std::string& rasterStr, std::int32_t aWidth, std::int32_t aHeight,
                                       std::uint8_t keyCode) {
    // Callers pass the key code through KeyCodeToByte first, so '1' is accepted as well. The
    // command below always defines exactly one logo, hence the single position.
    if (keyCode != 1) {
        throw EPosPrinterException(
            "VIRiPosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\"");
    }
    std::vector<std::string> bandas;
    if (aWidth > 0)
        RasterStrToColumnStr(rasterStr, aWidth, bandas, 0);
    std::string banda = bandas.empty() ? std::string() : bandas.front();
    // The height is sent in groups of 8 dots, rounded up: 50 dots give 7. Negative sizes are
    // raised to 0 before the cast, which would otherwise make them huge.
    const std::size_t y = (static_cast<std::size_t>(std::max(aHeight, 0)) + 7) / 8;
    const std::size_t need = y * 8 * static_cast<std::size_t>(std::max(aWidth, 0));
    // The printer works out how many data bytes to expect from the announced sizes. If fewer
    // arrived, it would take the commands that follow as image data, so the gap is filled with
    // blank dots. The 1 by 1 blank logo of ComandoApagarLogo needs 1 * 8 * 1 = 8 bytes.
    if (banda.size() < need)
        banda.append(need - banda.size(), '\0');
    return Bytes({0x1C, 0x71, 0x01}) + IntToLEStr(static_cast<std::uint32_t>(aWidth)) +
           IntToLEStr(static_cast<std::uint32_t>(y)) + banda;
}

}  // namespace pdv
