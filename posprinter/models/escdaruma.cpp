/*
 * Builds the byte sequences for Daruma printers and reads back their status and identification.
 * Configurar, run on activation, asks the printer for its data through LerInfo, takes the column
 * count and model from Info, sends the set-up block and sets Configurado. While that flag is
 * false, ComandoInicializa puts a default set-up block in front of the normal initialisation, so a
 * device that cannot be queried still gets one. The other Comando methods return bytes and leave
 * the sending to the caller.
 */
#include "posprinter/models/escdaruma.h"

#include <algorithm>

#include "platform/strutils.h"
#include "posprinter/models/comandobytes.h"
#include "posprinter/models/escposepson.h"
#include "posprinter/posprinter.h"

namespace pdv {

namespace {

// The byte at a 1-based position, or an empty text beyond the end.
std::string ByteNaPosicao(const std::string& s, std::size_t pos) {
    // pos is unsigned, so 0 has to be ruled out before pos - 1 can wrap to a huge offset.
    return pos >= 1 && pos <= s.size() ? s.substr(pos - 1, 1) : std::string();
}

std::string ValorInfo(const std::vector<std::string>& info, std::string_view nome) {
    // The "=" belongs to the prefix, so a name that merely begins another name does not match.
    // "Colunas=48" yields "48", and a name with no entry yields an empty text, for which
    // Configurar supplies a default.
    const std::string prefixo = std::string(nome) + "=";
    for (const std::string& l : info) {
        if (StartsWith(l, prefixo))
            return l.substr(prefixo.size());
    }
    return {};
}

}  // namespace

TVIRiEscDaruma::TVIRiEscDaruma(TVIRiPosPrinter* aPosPrinter) : TVIRiPosPrinterClass(aPosPrinter) {
    Nome = "EscDaruma";
    RazaoColunaFonte.Condensada = 0.8421;
    TagsNaoSuportadas = {"<code128c>", "<mp>"};
    Cmd.Zera = Bytes({0x1B, 0x40});
    Cmd.PuloDeLinha = Bytes({0x0A});
    Cmd.EspacoEntreLinhasPadrao = Bytes({0x1B, 0x32});
    Cmd.DefineEspacoEntreLinhas = Bytes({0x1B, 0x33});
    // Ends with 0x12, the same byte as DesligaCondensado, so going back to the normal font also
    // leaves condensed print.
    Cmd.FonteNormal = Bytes({0x1B, 0x21, 0x00, 0x12});
    Cmd.FonteA = Bytes({0x14});
    Cmd.FonteB = Bytes({0x1B, 0x0F});
    Cmd.LigaNegrito = Bytes({0x1B, 0x45});
    Cmd.DesligaNegrito = Bytes({0x1B, 0x46});
    Cmd.LigaExpandido = Bytes({0x1B, 0x57, 0x01});
    Cmd.DesligaExpandido = Bytes({0x1B, 0x57, 0x00});
    Cmd.LigaAlturaDupla = Bytes({0x1B, 0x77, 0x01});
    Cmd.DesligaAlturaDupla = Bytes({0x1B, 0x77, 0x00});
    Cmd.LigaSublinhado = Bytes({0x1B, 0x2D, 0x01});
    Cmd.DesligaSublinhado = Bytes({0x1B, 0x2D, 0x00});
    Cmd.LigaItalico = Bytes({0x1B, 0x34, 0x01});
    Cmd.DesligaItalico = Bytes({0x1B, 0x34, 0x00});
    // Inverted print has no command here, so both entries stay empty and add no bytes.
    Cmd.LigaInvertido.clear();
    Cmd.DesligaInvertido.clear();
    Cmd.LigaCondensado = Bytes({0x1B, 0x0F});
    Cmd.DesligaCondensado = Bytes({0x12});
    Cmd.AlinhadoEsquerda = Bytes({0x1B, 0x6A, 0x00});
    Cmd.AlinhadoCentro = Bytes({0x1B, 0x6A, 0x01});
    Cmd.AlinhadoDireita = Bytes({0x1B, 0x6A, 0x02});
    // Full and partial cut share one command, so either request gives the same cut.
    Cmd.CorteTotal = Bytes({0x1B, 0x6D});
    Cmd.CorteParcial = Bytes({0x1B, 0x6D});
    Cmd.Beep = Bytes({0x07});
}

// The block is 42 bytes long: two command bytes and 40 settings. byte30 is the setting at index 30
// counted from zero, after 30 'X' and before the last 9, so the three counts must keep adding up
// to 40.
std::string TVIRiEscDaruma::ComandoConfiguraDaruma(char byte30) {
    return Bytes({0x1B, 0xC6}) + std::string(30, 'X') + byte30 + std::string(9, 'X');
}

void TVIRiEscDaruma::Configurar() {
    // Cleared first, so that an early return or an exception below leaves ComandoInicializa to
    // send the block.
    Configurado = false;
    const TVIRiDeviceType tipo = PosPrinter->Device.DeviceType();
    // The steps below depend on answers from the printer, so other device types leave before any
    // query.
    if (tipo != TVIRiDeviceType::dtSerial && tipo != TVIRiDeviceType::dtTCP && tipo != TVIRiDeviceType::dtHook)
        return;
    // Refills Info, which the next two lines read, so it has to run before them.
    LerInfo();
    // LerInfo stores 52, 34 or 48, and that value replaces the column count configured until now.
    const int colunas = StrToIntDef(ValorInfo(Info, "Colunas"), PosPrinter->ColunasFonteNormal);
    // An empty or non-numeric model counts as 0 and takes the else branch below.
    const int modelo = StrToIntDef(ValorInfo(Info, "Modelo"), 0);
    PosPrinter->ColunasFonteNormal = colunas;
    char byte30 = '1';
    // The limit is exclusive: model 20000 still gets '1' and 0.8421, while 20001 gets '0' and
    // 0.75.
    if (modelo > 20000) {
        byte30 = '0';
        RazaoColunaFonte.Condensada = 0.75;
    } else {
        // Written again because an earlier activation may have left 0.75 here.
        RazaoColunaFonte.Condensada = 0.8421;
    }
    // Straight to the port: no initialisation in front, no send hook.
    PosPrinter->Device.EnviaString(ComandoConfiguraDaruma(byte30));
    // Set after the send, so an exception while sending leaves the flag false.
    Configurado = true;
}

std::string TVIRiEscDaruma::ComandoInicializa() {
    std::string r = TVIRiPosPrinterClass::ComandoInicializa();
    // No model has been confirmed on this path, so the block carries '1', the value Configurar
    // uses for models up to 20000.
    if (!Configurado)
        r = ComandoConfiguraDaruma('1') + r;
    return r;
}

std::string TVIRiEscDaruma::ComandoCodBarras(const std::string& aTag, const std::string& aCodigo) {
    struct Sistema {
        std::string_view tag;
        std::uint8_t tipo;
    };
    static constexpr Sistema kSistemas[] = {
        {"<ean13>", 0x01},    {"<ean8>", 0x02},     {"<std>", 0x03},      {"<inter>", 0x04},  {"<code128>", 0x05},
        {"<code128a>", 0x05}, {"<code128b>", 0x05}, {"<code128c>", 0x05}, {"<code39>", 0x06}, {"<code93>", 0x07},
        {"<upca>", 0x08},     {"<codabar>", 0x09},  {"<msi>", 0x0A},      {"<code11>", 0x0B},
    };
    // The table holds lower-case tags and the comparison is exact.
    const std::string tag = LowerCase(aTag);
    const auto it =
        std::find_if(std::begin(kSistemas), std::end(kSistemas), [&](const Sistema& s) { return s.tag == tag; });
    // An unknown tag gives the code back unchanged, without a barcode command.
    if (it == std::end(kSistemas))
        return aCodigo;
    const TVIRiECFConfigBarras& cb = PosPrinter->ConfigBarras;
    // Zero means not configured and gives 2. Other values are held within 2 to 5, so 1 becomes 2
    // and 9 becomes 5.
    const int w = cb.LarguraLinha == 0 ? 2 : std::clamp(cb.LarguraLinha, 2, 5);
    // Zero gives 50, and other heights are held within 50 to 200, so 20 becomes 50 and 300 becomes
    // 200.
    const int h = cb.Altura == 0 ? 50 : std::clamp(cb.Altura, 50, 200);
    // The data carries no length; the closing zero byte marks its end.
    return Bytes({0x1B, 0x62}) + Byte(it->tipo) + Byte(w) + Byte(h) + Byte(cb.MostrarCodigo ? 1 : 0) + aCodigo + '\0';
}

std::string TVIRiEscDaruma::ComandoQrCode(const std::string& aCodigo) {
    TVIRiConfigQRCode& q = PosPrinter->ConfigQRCode;
    const std::size_t n = aCodigo.size();
    // Zero means not configured and gives 5; other widths are held within 3 to 7.
    int w = q.LarguraModulo() == 0 ? 5 : std::clamp(q.LarguraModulo(), 3, 7);
    // Levels 1 to 3 are sent as a letter, and anything else as a zero byte unless the long-text
    // rule below raises it to 'M'.
    int e = q.ErrorLevel() >= 1 && q.ErrorLevel() <= 3 ? LetraNivelQrCode(q.ErrorLevel()) : 0;
    if (n > 256) {
        // Long texts need a wider module and at least level M to be read.
        if (q.LarguraModulo() < 4) {
            // This writes to the printer's shared configuration, so later codes, short ones
            // included, also use width 4.
            q.SetLarguraModulo(4);
            w = 4;
        }
        if (e == 0)
            e = 'M';
    }
    // The length counts the width and level bytes as well: a text of 10 characters is announced as
    // 12, low byte first.
    return Bytes({0x1B, 0x81}) + IntToLEStr(n + 2, 2) + Byte(w) + Byte(e) + aCodigo;
}

// The drawer number plays no part: the same command goes out for each drawer.
std::string TVIRiEscDaruma::ComandoGaveta(int /*numGaveta*/) { return Bytes({0x1B, 0x70}); }

std::string TVIRiEscDaruma::ComandoPaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) {
    return ComandoTabelaCaracteres(aPagCodigo);
}

std::string TVIRiEscDaruma::ComandoLogo() { return Bytes({0x16, 0x08, 0x16, 0x09}); }

void TVIRiEscDaruma::LerStatus(TVIRiPosPrinterStatus& status) {
    using S = TVIRiPosTipoStatus;
    try {
        std::string r = PosPrinter->TxRx(Bytes({0x05}), 1, 0, false);
        if (!r.empty()) {
            // Each rule gives a bit, the state it must have and the status it then adds. With
            // 0x30, bits 4 and 5 are set: the paper is out, but the printer is not off line, since
            // that needs bit 4 clear.
            AplicarRegrasStatus(static_cast<unsigned char>(r[0]),
                                {{0, true, S::stImprimindo},
                                 {3, true, S::stErro},
                                 {4, false, S::stOffLine},
                                 {5, true, S::stSemPapel},
                                 {7, true, S::stTampaAberta}},
                                status);
        }
        r = PosPrinter->TxRx(Bytes({0x1D, 0x05}), 1, 0, false);
        if (!r.empty()) {
            AplicarRegrasStatus(static_cast<unsigned char>(r[0]),
                                {{0, true, S::stPoucoPapel},
                                 {1, true, S::stSemPapel},
                                 {3, true, S::stOffLine},
                                 {4, false, S::stTampaAberta},
                                 {6, true, S::stErro},
                                 {7, true, S::stGavetaAberta}},
                                status);
        }
    } catch (const std::exception& e) {
        // One try covers both queries, so a failure in the first also skips the second.
        FalhaNaLeitura(status, e);
    }
}

std::string TVIRiEscDaruma::LerInfo() {
    // Emptied first so that nothing from an earlier read remains for Configurar to find.
    Info.clear();
    AdicionarInfo("Fabricante", ":Daruma");
    // Here 13 is the carriage return that ends the reply, not a byte count as in LerStatus.
    auto ate0D = [&](std::initializer_list<unsigned char> cmd) { return PosPrinter->TxRx(Bytes(cmd), 13, 0, true); };
    AdicionarInfo("Firmware", ate0D({0x1B, 0xC7}));
    AdicionarInfo("Modelo", ate0D({0x1B, 0xC3}));
    // One reply supplies three entries, from its 1-based positions 9, 12 and 40. A reply too short
    // for a position gives an empty text.
    const std::string r = ate0D({0x1B, 0xE5});
    AdicionarInfo("Guilhotina", ByteNaPosicao(r, 9));
    const std::string c = ByteNaPosicao(r, 12);
    // "1" means 52 columns and "2" means 34; anything else, a missing byte included, counts as 48.
    AdicionarInfo("Colunas", c == "1" ? "52" : (c == "2" ? "34" : "48"));
    AdicionarInfo("CodPage", ByteNaPosicao(r, 40));
    return InfoText();
}

}  // namespace pdv
