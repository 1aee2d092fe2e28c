#include "posprinter/models/escposepson.h"

#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "posprinter/viriimage.h"

namespace pdv {

namespace {

std::string LE16(std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
std::string LE32(std::uint32_t v) { return LE16(v & 0xFFFF) + LE16(v >> 16); }
std::string B(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }
char C(int v) { return static_cast<char>(v & 0xFF); }

// GS ( L with a two-byte length, or GS 8 L with four when it does not fit.
std::string ComandoGraficoL(const std::string& data) {
    if (data.size() <= 0xFFFF)
        return B({0x1D, 0x28, 0x4C}) + LE16(static_cast<std::uint32_t>(data.size())) + data;
    return B({0x1D, 0x38, 0x4C}) + LE32(static_cast<std::uint32_t>(data.size())) + data;
}

bool Bit(unsigned char b, int n) { return ((b >> n) & 1) != 0; }

}  // namespace

TVIRiEscPosEpson::TVIRiEscPosEpson(TVIRiPosPrinter* aPosPrinter) : TVIRiPosPrinterClass(aPosPrinter) {
    Nome = "EscPosEpson";
    TagsNaoSuportadas = {"<msi>", "<i>", "</i>"};
    Cmd.Beep = B({0x1B, 0x28, 0x41, 0x05, 0x00, 0x61, 0x64, 0x01, 0x32, 0x32});
    Cmd.AlinhadoCentro = B({0x1B, 0x61, 0x01});
    Cmd.AlinhadoDireita = B({0x1B, 0x61, 0x02});
    Cmd.AlinhadoEsquerda = B({0x1B, 0x61, 0x00});
    Cmd.CorteParcial = B({0x1D, 0x56, 0x01});
    Cmd.DesligaAlturaDupla = B({0x1D, 0x21, 0x00});
    Cmd.DesligaInvertido = B({0x1D, 0x42, 0x00});
    Cmd.DesligaModoPagina = B({0x1B, 0x53});
    Cmd.EspacoEntreLinhasPadrao = B({0x1B, 0x32});
    Cmd.ImprimePagina = B({0x1B, 0x0C});
    Cmd.LigaAlturaDupla = B({0x1D, 0x21, 0x01});
    Cmd.LigaInvertido = B({0x1D, 0x42, 0x01});
    Cmd.FonteNormal = B({0x1B, 0x21, 0x00});
    Cmd.LigaCondensado = B({0x0F});
    Cmd.CorteTotal = B({0x1D, 0x56, 0x00});
    Cmd.DefineEspacoEntreLinhas = B({0x1B, 0x33});
    Cmd.LigaExpandido = B({0x1D, 0x21, 0x10});
    Cmd.DesligaCondensado = B({0x12});
    Cmd.DesligaExpandido = B({0x1D, 0x21, 0x00});
    Cmd.DesligaItalico.clear();
    Cmd.DesligaNegrito = B({0x1B, 0x45, 0x00});
    Cmd.DesligaSublinhado = B({0x1B, 0x2D, 0x00});
    Cmd.FonteA = B({0x1B, 0x4D, 0x00});
    Cmd.FonteB = B({0x1B, 0x4D, 0x01});
    Cmd.LigaItalico.clear();
    Cmd.LigaModoPagina = B({0x1B, 0x4C});
    Cmd.LigaNegrito = B({0x1B, 0x45, 0x01});
    Cmd.LigaSublinhado = B({0x1B, 0x2D, 0x01});
    Cmd.PuloDeLinha = B({0x0A});
    Cmd.PuloDePagina = B({0x0C});
    Cmd.Zera = B({0x1B, 0x40});
}

std::string TVIRiEscPosEpson::ComandoFonte(TVIRiPosTipoFonte tipoFonte, bool ligar) {
    using F = TVIRiPosTipoFonte;
    TVIRiPosFonteStatus novo = PosPrinter->FonteStatus;
    if (ligar) {
        novo.Include(tipoFonte);
    } else {
        novo.Exclude(tipoFonte);
    }
    switch (tipoFonte) {
        case F::ftCondensado:
        case F::ftExpandido:
        case F::ftNegrito:
        case F::ftSublinhado:
        case F::ftAlturaDupla: {
            int n = 0;
            if (novo.Has(F::ftCondensado))
                n |= 0x01;
            if (novo.Has(F::ftNegrito))
                n |= 0x08;
            if (novo.Has(F::ftAlturaDupla))
                n |= 0x10;
            if (novo.Has(F::ftExpandido))
                n |= 0x20;
            if (novo.Has(F::ftSublinhado))
                n |= 0x80;
            std::string r = B({0x1B, 0x21}) + C(n);
            if (novo.Has(F::ftInvertido))
                r += Cmd.LigaInvertido;
            if (novo.Has(F::ftItalico))
                r += Cmd.LigaItalico;
            return r;
        }
        default:
            return TVIRiPosPrinterClass::ComandoFonte(tipoFonte, ligar);
    }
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
    const std::string tag = LowerCase(aTag);
    const Sistema* sistema = nullptr;
    for (const Sistema& s : kSistemas) {
        if (s.tag == tag)
            sistema = &s;
    }
    if (sistema == nullptr)
        return aCodigo;
    const int m = sistema->m;
    const std::string prefixo(sistema->prefixo);
    std::string data = aCodigo;
    if (tag == "<code128c>") {
        // Digit pairs packed into one byte each, a leading 0 for an odd count.
        std::string digitos;
        for (char c : aCodigo) {
            if (c >= '0' && c <= '9')
                digitos.push_back(c);
        }
        if (digitos.size() % 2 != 0)
            digitos.insert(digitos.begin(), '0');
        data.clear();
        for (std::size_t i = 0; i < digitos.size(); i += 2)
            data.push_back(C((digitos[i] - '0') * 10 + digitos[i + 1] - '0'));
    }
    if (m == 0x49 && (data.empty() || data.front() != '{'))
        data = prefixo + data;
    const int w = aLarguraLinha == 0 ? 2 : (aLarguraLinha > 4 ? 4 : (aLarguraLinha < 1 ? 1 : aLarguraLinha));
    const int h = aAltura == 0 ? 50 : (aAltura > 255 ? 255 : (aAltura < 1 ? 1 : aAltura));
    const int t = aMostrarCodigo ? 2 : 0;
    return B({0x1D, 0x77}) + C(w) + B({0x1D, 0x68}) + C(h) + B({0x1D, 0x48}) + C(t) + B({0x1D, 0x6B}) + C(m) +
           C(static_cast<int>(data.size() % 256)) + data;
}

std::string ComandoCodBarrasEscPosNo128ABC(const std::string& aTag, const std::string& aCodigo, bool aMostrarCodigo,
                                           std::int32_t aAltura, std::int32_t aLarguraLinha) {
    const std::string tag = LowerCase(aTag);
    const bool is128 = tag == "<code128>" || tag == "<code128a>" || tag == "<code128b>" || tag == "<code128c>";
    std::string r =
        ComandoCodBarrasEscPosEpson(is128 ? "<code128>" : tag, aCodigo, aMostrarCodigo, aAltura, aLarguraLinha);
    if (is128) {
        const std::size_t p = r.find('{');
        if (p != std::string::npos && p > 0) {
            r.erase(p, 2);
            r[p - 1] = C(static_cast<int>(aCodigo.size() % 256));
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
    return B({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41}) + C('0' + q.Tipo()) + '\0' +
           B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43}) + C(q.LarguraModulo()) +
           B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45}) + C('0' + q.ErrorLevel()) + B({0x1D, 0x28, 0x6B}) +
           LE16(static_cast<std::uint32_t>(aCodigo.size() + 3)) + B({0x31, 0x50, 0x30}) + aCodigo +
           B({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
}

std::string TVIRiEscPosEpson::ComandoPaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) {
    // By ordinal: pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252.
    static constexpr int kTabela[] = {-1, 0x00, 0x02, 0x12, 0x03, -1, 0x10};
    const auto i = static_cast<std::size_t>(aPagCodigo);
    const int n = i < std::size(kTabela) ? kTabela[i] : -1;
    if (n < 0)
        return {};
    return B({0x1B, 0x74}) + C(n);
}

std::string TVIRiEscPosEpson::ComandoGaveta(int numGaveta) {
    const TVIRiConfigGaveta& g = PosPrinter->ConfigGaveta;
    return B({0x1B, 0x70}) + C(numGaveta > 1 ? 1 : 0) + C(g.TempoON) + C(g.TempoOFF);
}

std::string TVIRiEscPosEpson::ComandoConfiguraModoPagina() {
    const TVIRiConfigModoPagina& mp = PosPrinter->ConfigModoPagina;
    // By ordinal: left to right, top to bottom, right to left, bottom to top.
    static constexpr int kDirecao[] = {0x00, 0x03, 0x02, 0x01};
    const int d = kDirecao[static_cast<std::size_t>(mp.Direcao) & 3];
    return B({0x1B, 0x54}) + C(d) + ComandoEspacoEntreLinhas(mp.EspacoEntreLinhas) + B({0x1B, 0x57}) +
           LE16(static_cast<std::uint32_t>(mp.Esquerda)) + LE16(static_cast<std::uint32_t>(mp.Topo)) +
           LE16(static_cast<std::uint32_t>(mp.Largura)) + LE16(static_cast<std::uint32_t>(mp.Altura));
}

std::string TVIRiEscPosEpson::ComandoPosicionaModoPagina(TPoint aPoint) {
    return B({0x1B, 0x24}) + LE16(static_cast<std::uint32_t>(aPoint.X)) + B({0x1D, 0x24}) +
           LE16(static_cast<std::uint32_t>(aPoint.Y));
}

std::string TVIRiEscPosEpson::ComandoEsperaCheque(std::uint8_t segundosEspera) {
    return B({0x1B, 0x3D, 0x01, 0x1B, 0x66, 0x00}) + C(segundosEspera * 10) + B({0x1B, 0x4A, 0x00});
}

std::string TVIRiEscPosEpson::ComandoCarregaCheque(bool lerCMC7, std::uint8_t segundosEspera) {
    return (lerCMC7 ? ComandoLerCMC7(0) : ComandoEsperaCheque(segundosEspera)) +
           B({0x1D, 0x28, 0x47, 0x02, 0x00, 0x30, 0x04}) + B({0x1D, 0x28, 0x47, 0x02, 0x00, 0x54, 0x01});
}

std::string TVIRiEscPosEpson::ComandoLerCMC7(std::uint8_t segundosEspera) {
    return ComandoEsperaCheque(segundosEspera) +
           B({0x1C, 0x28, 0x66, 0x08, 0x00, 0x00, 0xFF, 0x01, 0x01, 0x02, 0x01, 0x03, 0x00}) +
           B({0x1C, 0x61, 0x30, 0x01});
}

std::string TVIRiEscPosEpson::ComandoEjetarCheque() {
    return B({0x10, 0x05, 0x03, 0x18}) + Cmd.DesligaModoPagina + B({0x1C, 0x61, 0x32}) + Cmd.PuloDePagina;
}

std::string TVIRiEscPosEpson::LeituraCheque() {
    const int timeOut = std::max(PosPrinter->Device.TimeOutMilissegundos(), 2000);
    std::string ret = PosPrinter->TxRx(B({0x1C, 0x62}), 0, timeOut, true);
    std::size_t p = 0;  // 1-based start of the data
    if (StartsWith(ret, "_")) {
        p = 2;
    } else if (StartsWith(ret, "7*")) {
        p = 3;
    } else if (StartsWith(ret, "=")) {
        p = 1;
    }
    std::string result;
    if (p != 0 && ret.size() >= p) {
        if (p == 1) {
            result = Trim(ret);
        } else if (!Bit(static_cast<unsigned char>(ret[p - 1]), 5)) {
            result = Trim(ret.substr(p));
        }
    }
    if (!result.empty()) {
        result = ReplaceAll(result, " ", "");
        const std::size_t eq = result.find('=');
        if (eq != std::string::npos)
            result.erase(0, eq);
    }
    return result;
}

void TVIRiEscPosEpson::LerStatus(TVIRiPosPrinterStatus& status) {
    using S = TVIRiPosTipoStatus;
    // A condition is present when the bit reads as given.
    struct Regra {
        int bit;
        bool ligado;
        S condicao;
    };
    using Regras = std::initializer_list<Regra>;
    auto consultar = [&](std::string_view cmd, Regras regras) {
        const std::string r = PosPrinter->TxRx(std::string(cmd), 1, 0, false);
        if (r.empty())
            return;  // no answer adds nothing
        const auto b = static_cast<unsigned char>(r[0]);
        for (const Regra& g : regras) {
            if (Bit(b, g.bit) == g.ligado)
                status.Include(g.condicao);
        }
    };
    try {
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
        const std::string papel = PosPrinter->TxRx("\x10\x04\x04", 1, 0, false);
        if (!papel.empty()) {
            const auto b = static_cast<unsigned char>(papel[0]);
            if (Bit(b, 2) && Bit(b, 3))
                status.Include(S::stPoucoPapel);
            if (Bit(b, 5) && Bit(b, 6))
                status.Include(S::stSemPapel);
        }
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
    } catch (const std::exception&) {
        status.Include(S::stErroLeitura);
    }
}

std::string TVIRiEscPosEpson::LerInfo() {
    Info.clear();
    auto ate00 = [&](std::string_view cmd) { return PosPrinter->TxRx(std::string(cmd), 0, 0, true); };
    AdicionarInfo("Fabricante", ate00("\x1D\x49\x42"));
    AdicionarInfo("Firmware", ate00("\x1D\x49\x41"));
    AdicionarInfo("Modelo", ate00("\x1D\x49\x43"));
    std::string serial;
    try {
        serial = ate00("\x1D\x49\x44");
    } catch (const std::exception&) {
    }
    if (serial.empty())
        serial = PosPrinter->TxRx("\x1D\x49\x44", 0, 0, false);
    if (!serial.empty())
        AdicionarInfo("Serial", serial);
    const std::string r = PosPrinter->TxRx("\x1D\x49\x32", 1, 0, false);
    if (!r.empty()) {
        const auto b = static_cast<unsigned char>(r[0]);
        AdicionarInfoBool("Guilhotina", Bit(b, 1));
        AdicionarInfoBool("Cheque", Bit(b, 3));
        AdicionarInfoBool(" MICR", Bit(b, 3));
        AdicionarInfoBool("Autenticacao", Bit(b, 6));
    }
    return InfoText();
}

std::string TVIRiEscPosEpson::ComandoImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                                             std::int32_t aHeight) {
    if (PosPrinter->ConfigLogo.KeyCode2 == 0) {
        return ComandoImprimirImagemColumnStr(*PosPrinter, rasterStr, aWidth, aHeight, true);
    }
    const std::string data = B({0x30, 0x70, 0x30, 0x01, 0x01, 0x31}) + LE16(static_cast<std::uint32_t>(aWidth)) +
                             LE16(static_cast<std::uint32_t>(aHeight)) + rasterStr;
    return ComandoGraficoL(data) + B({0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
}

void TVIRiEscPosEpson::VerificarKeyCodes() {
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
        return B({0x1D, 0x28, 0x4C, 0x06, 0x00, 0x30, 0x45}) + C(l.KeyCode1) + C(l.KeyCode2) + C(l.FatorX) +
               C(l.FatorY);
    }
    int s = 0;
    if (l.FatorX > 1)
        s |= 1;
    if (l.FatorY > 1)
        s |= 2;
    return B({0x1C, 0x70}) + C(KeyCodeToByte(l.KeyCode1)) + C(s);
}

std::string TVIRiEscPosEpson::ComandoGravarLogoRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                                         std::int32_t aHeight) {
    const TVIRiConfigLogo& l = PosPrinter->ConfigLogo;
    if (l.KeyCode2 == 0)
        return ComandoGravarLogoColumnStr(rasterStr, aWidth, aHeight, KeyCodeToByte(l.KeyCode1));
    VerificarKeyCodes();
    const std::string data = B({0x30, 0x43, 0x30}) + C(l.KeyCode1) + C(l.KeyCode2) + '\x01' +
                             LE16(static_cast<std::uint32_t>(aWidth)) + LE16(static_cast<std::uint32_t>(aHeight)) +
                             '\x31' + rasterStr + '\x01';
    return ComandoGraficoL(data);
}

std::string TVIRiEscPosEpson::ComandoApagarLogo() {
    const TVIRiConfigLogo& l = PosPrinter->ConfigLogo;
    if (l.KeyCode2 == 0)
        return ComandoGravarLogoColumnStr(std::string(1, '\0'), 1, 1, KeyCodeToByte(l.KeyCode1));
    VerificarKeyCodes();
    return B({0x1D, 0x28, 0x4C, 0x04, 0x00, 0x30, 0x42}) + C(l.KeyCode1) + C(l.KeyCode2);
}

std::uint8_t KeyCodeToByte(std::uint8_t keyCode) {
    if (keyCode >= '0' && keyCode <= '9')
        return static_cast<std::uint8_t>(keyCode - '0');
    return keyCode;
}

std::string ComandoImprimirImagemColumnStr(TVIRiPosPrinter& aPosPrinter, const std::string& rasterStr,
                                           std::int32_t aWidth, std::int32_t aHeight, bool addLF) {
    TVIRiPosPrinterClass& drv = aPosPrinter.Driver();
    std::string r = drv.ComandoEspacoEntreLinhas(16);
    std::vector<std::string> bandas;
    if (aWidth > 0)
        RasterStrToColumnStr(rasterStr, aWidth, bandas, 3);
    const std::uint32_t k = static_cast<std::uint32_t>((aWidth + 7) / 8 * 8);
    for (const std::string& banda : bandas) {
        r += B({0x1B, 0x2A, 0x21}) + LE16(k) + banda;
        if (addLF)
            r += '\x0A';
    }
    return r + drv.ComandoEspacoEntreLinhas(aPosPrinter.EspacoEntreLinhas);
}

std::string ComandoGravarLogoColumnStr(const std::string& rasterStr, std::int32_t aWidth, std::int32_t aHeight,
                                       std::uint8_t keyCode) {
    if (keyCode != 1) {
        throw EPosPrinterException(
            "VIRiPosPrinter gravando Logo em modo Legado (FS q), somente aceita a posição \"1\"");
    }
    std::vector<std::string> bandas;
    if (aWidth > 0)
        RasterStrToColumnStr(rasterStr, aWidth, bandas, 0);
    std::string banda = bandas.empty() ? std::string() : bandas.front();
    const std::size_t y = (static_cast<std::size_t>(std::max(aHeight, 0)) + 7) / 8;
    const std::size_t need = y * 8 * static_cast<std::size_t>(std::max(aWidth, 0));
    if (banda.size() < need)
        banda.append(need - banda.size(), '\0');
    return B({0x1C, 0x71, 0x01}) + LE16(static_cast<std::uint32_t>(aWidth)) + LE16(static_cast<std::uint32_t>(y)) +
           banda;
}

}  // namespace pdv
