/*
 * Turns buffered lines with formatting tags into a printer model's bytes, sends them over Device
 * and reads status and identification back. Imprimir is the main path: it joins Buffer, encodes
 * the code page, decodes the tags through TagProcessor and the driver, and passes the result to
 * EnviarStringDevice. Single commands take ImprimirCmd, which prints the buffered lines first.
 * FonteStatus, Inicializada and the Config settings are shared and change while tags are
 * translated, so the order of the text matters. The send path also records what the printer has
 * not confirmed, which sets read deadlines and how the next connection begins.
 */
#include "posprinter/posprinter.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>
#include <utility>

#include "platform/cmc7.h"
#include "platform/digest.h"
#include "platform/extenso.h"
#include "platform/formatsettings.h"
#include "platform/strutils.h"
#include "platform/validador.h"
#include "posprinter/comandoescpos.h"
#include "posprinter/models/escbematech.h"
#include "posprinter/models/esccustompos.h"
#include "posprinter/models/escdaruma.h"
#include "posprinter/models/escdatecs.h"
#include "posprinter/models/escdiebold.h"
#include "posprinter/models/escepsonp2.h"
#include "posprinter/models/escgprinter.h"
#include "posprinter/models/escposepson.h"
#include "posprinter/models/escposstar.h"
#include "posprinter/models/escsunmi.h"
#include "posprinter/models/esczjiang.h"
#include "posprinter/viriimage.h"

namespace pdv {

namespace {

void Esperar(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const std::string kTracos(80, '-');

}  // namespace

// Makes command bytes readable in the log: bytes 32 to 126 stay, some control codes get a name and
// the rest their decimal value. ESC @ followed by byte C7 becomes "[ESC]@[199]".
std::string TranslateUnprintable(std::string_view s) {
    std::string r;
    r.reserve(s.size());
    for (char ch : s) {
        // Where char is signed, a byte such as C7 would be negative and print as a negative
        // number; the cast keeps it in 0 to 255.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 && c <= 126) {
            r.push_back(ch);
            continue;
        }
        switch (c) {
            case 0:
                r += "[NUL]";
                break;
            case 1:
                r += "[SOH]";
                break;
            case 2:
                r += "[STX]";
                break;
            case 3:
                r += "[ETX]";
                break;
            case 5:
                r += "[ENQ]";
                break;
            case 6:
                r += "[ACK]";
                break;
            case 8:
                r += "[BS]";
                break;
            case 9:
                r += "[TAB]";
                break;
            case 10:
                r += "[LF]";
                break;
            case 12:
                r += "[FF]";
                break;
            case 13:
                r += "[CR]";
                break;
            case 17:
                r += "[WAK]";
                break;
            case 21:
                r += "[NAK]";
                break;
            case 27:
                r += "[ESC]";
                break;
            case 28:
                r += "[FS]";
                break;
            case 29:
                r += "[GS]";
                break;
            default:
                r += "[" + std::to_string(c) + "]";
                break;
        }
    }
    return r;
}

namespace {

// Integer or the default; "true"/"false" also read for booleans.
bool LerBool(const std::string& s, bool def) {
    // Surrounding blanks and letter case do not matter. A number counts as true unless it is 0, so
    // "2" is true, and text that is neither a word nor a number gives the default.
    const std::string t = Trim(s);
    if (SameText(t, "true"))
        return true;
    if (SameText(t, "false"))
        return false;
    std::int64_t v = 0;
    if (TryStrToInt64(t, v))
        return v != 0;
    return def;
}

int LerInt(const std::string& s, int def) { return StrToIntDef(Trim(s), def); }

// Returns exactly n characters: "123" with n 11 becomes "00000000123", while a longer text keeps
// its first n characters and loses the end.
std::string PadZeros(std::string s, std::size_t n) {
    if (s.size() > n)
        return s.substr(0, n);
    return std::string(n - s.size(), '0') + s;
}

// UTF-8 to a single-byte code page; a character the page lacks goes as with
// no code page (a letter without its accent), an invalid sequence as "?".
// The result goes into `out`, whose memory is reused.
void ConverterIconv(const std::string& texto, const char* destino, std::string& out) {
    iconv_t cd = iconv_open(destino, "UTF-8");
    // Where iconv does not know the page, the text goes out as the UTF-8 it came in.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        out.assign(texto);
        return;
    }
    // A single-byte page takes at most one byte for each byte of UTF-8; the
    // buffer grows below in case a page ever needs more.
    out.assign(texto.size() + 16, '\0');
    // iconv takes a non-const pointer but does not write to the input; it advances `in` and
    // `inLeft` past what it has converted, so a retry continues from there.
    char* in = const_cast<char*>(texto.data());
    std::size_t inLeft = texto.size();
    char* o = out.data();
    std::size_t oLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            // The resize may move the memory, so the write position is kept as an offset and
            // rebuilt afterwards.
            const std::size_t used = out.size() - oLeft;
            out.resize(out.size() * 2);
            o = out.data() + used;
            oLeft = out.size() - used;
            continue;
        }
        // A character without an equivalent, or an invalid sequence.
        bool bad = false;
        // At least one byte is skipped, or a sequence of length 0 would keep the loop on the same
        // spot for ever. The minimum below covers a character cut off at the end of the text.
        const std::size_t len = std::max<std::size_t>(1, Utf8SequenceLength(std::string_view(in, inLeft), 0, &bad));
        const std::size_t skip = std::min(len, inLeft);
        // A letter with an accent the page lacks usually still has a bare form of one byte, which
        // is used; a replacement of any other length becomes "?", so one character still takes one
        // column.
        const std::string base = TiraAcentos(std::string_view(in, skip));
        in += skip;
        inLeft -= skip;
        // iconv may have stopped with the buffer exactly full, so room is made before the
        // replacement is written by hand.
        if (oLeft == 0) {
            const std::size_t used = out.size();
            out.resize(out.size() * 2);
            o = out.data() + used;
            oLeft = out.size() - used;
        }
        *o++ = base.size() == 1 && !bad ? base[0] : '?';
        --oLeft;
    }
    // Called without input, iconv writes whatever its conversion state still holds; it must come
    // before the final length is taken.
    iconv(cd, nullptr, nullptr, &o, &oLeft);
    iconv_close(cd);
    // oLeft is the part not written, so this drops the spare room added at the start.
    out.resize(out.size() - oLeft);
}

// Accented letters to bare ones, leaving ASCII (control bytes included)
// alone; into `r`, whose memory is reused.
void RemoverAcentos(const std::string& texto, std::string& r) {
    r.clear();
    r.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size();) {
        const auto c = static_cast<unsigned char>(texto[i]);
        // Bytes below 0x80 are single characters in UTF-8 and cannot be part of a longer one, so
        // tags and control codes pass unchanged.
        if (c < 0x80) {
            r.push_back(texto[i++]);
            continue;
        }
        bool bad = false;
        const std::size_t len = std::max<std::size_t>(1, Utf8SequenceLength(texto, i, &bad));
        r += bad ? std::string("?") : TiraAcentos(std::string_view(texto).substr(i, len));
        i += len;
    }
}

// Each name list goes with the Ajuda list that follows it, position by position: a tag added to
// one needs its text at the same place in the other.
const std::vector<std::string_view> kGrupo1 = {"<e>",  "</e>", "<a>",  "</a>", "<n>",  "</n>", "<s>",
                                               "</s>", "<c>",  "</c>", "<i>",  "</i>", "</fn>"};
const std::vector<std::string_view> kGrupo1Ajuda = {
    "Liga Expandido",  "Desliga Expandido", "Liga Altura Dupla",  "Desliga Altura Dupla", "Liga Negrito",
    "Desliga Negrito", "Liga Sublinhado",   "Desliga Sublinhado", "Liga Condensado",      "Desliga Condensado",
    "Liga Italico",    "Desliga Italico",   "Fonte Normal"};
const std::vector<std::string_view> kGrupo2 = {"</fa>", "</fb>", "<in>", "</in>", "</ae>", "</ce>", "</ad>"};
const std::vector<std::string_view> kGrupo2Ajuda = {
    "Liga Fonte Tipo A (normal)", "Liga Fonte Tipo B (condensada)", "Liga Fonte Invertida (Fundo Preto)",
    "Desliga Fonte Invertida",    "Liga Alinhamento a Esquerda",    "Liga Alinhamento ao Centro",
    "Liga Alinhamento a Direita"};
const std::vector<std::string_view> kGrupo3 = {"</linha_simples>", "</linha_dupla>", "</pular_linhas>"};
const std::vector<std::string_view> kGrupo3Ajuda = {"Imprime Linha Simples", "Imprime Linha Dupla",
                                                    "Pula N Linhas de acordo com propriedade do componente"};
const std::vector<std::string_view> kGrupo4 = {"</logo>",        "</corte>", "</corte_parcial>", "</corte_total>",
                                               "</abre_gaveta>", "</beep>",  "</zera>",          "</lf>",
                                               "</cr>",          "</reset>"};
const std::vector<std::string_view> kGrupo4Ajuda = {
    "Imprime Logotipo já gravado na Impressora (use utilitário do fabricante)",
    "Efetua Corte, conforme configuração de \"TipoCorte\"",
    "Efetua Corte Parcial no Papel (não disponivel em alguns modelos)",
    "Efetua Corte Total no papel",
    "Aciona a abertura da Gaveta de Dinheiro",
    "Emite um Beep na Impressora (não disponivel em alguns modelos)",
    "Reseta as configurações de Fonte Alinhamento.<LF>Ajusta Página de Código e Espaço entre Linhas",
    "Pula para a própxima linha",
    "Retorna para o Inicio da Linha",
    "Reseta as configurações de Fonte Alinhamento"};
const std::vector<std::string_view> kGrupo5 = {"<ad>", "<ae>", "<ce>"};
const std::vector<std::string_view> kGrupo5Ajuda = {"Texto Alinhado a Direita", "Texto Alinhado a Esquerda",
                                                    "Texto Centralizado"};
// TraduzirTagBloco also uses this list to recognise a barcode tag. "<qrcode>" is in it, but an
// earlier branch there takes that tag before the list is searched.
const std::vector<std::string_view> kGrupo6 = {
    "<ean8>", "<ean13>", "<std>",     "<inter>", "<code11>",   "<code39>",   "<code93>",   "<code128>",
    "<upca>", "<upce>",  "<codabar>", "<msi>",   "<code128a>", "<code128b>", "<code128c>", "<qrcode>"};
const std::vector<std::string_view> kGrupo6Ajuda = {
    "Cod.Barras EAN8 - 7 numeros e 1 dig.verificador",
    "Cod.Barras EAN13 - 12 numeros e 1 dig.verificador",
    "Cod.Barras \"Standard 2 of 5\" - apenas números, tamanho livre",
    "Cod.Barras \"Interleaved 2 of 5\" - apenas números, tamanho PAR",
    "Cod.Barras Code11 - apenas números, tamanho livre",
    "Cod.Barras Code39 - Aceita: 0..9,A..Z, ,$,%,*,+,-,.,/, tamanho livre",
    "Cod.Barras Code93 - Aceita: 0..9,A..Z,-,., ,$,/,+,%, tamanho livre",
    "Cod.Barras Code128 - Todos os caracteres ASCII, tamanho livre",
    "Cod.Barras UPCA - 11 numeros e 1 dig.verificador",
    "Cod.Barras UPCE - 11 numeros e 1 dig.verificador",
    "Cod.Barras CodaBar - Aceita: 0..9,A..D,a..d,$,+,-,.,/,:, tamanho livre",
    "Cod.Barra MSI - Apenas números, 1 dígito verificador",
    "Cod.Barras Code128 - Subtipo A",
    "Cod.Barras Code128 - Subtipo B (padrão) = <code128>",
    "Cod.Barras Code128 - Subtipo C (informar valores em BCD)",
    "Cod.Barras QrCode"};

// This group mixes tags that stand alone with tags that enclose content, so each entry carries its
// own `bloco` flag instead of one flag for the group.
struct TagGrupo7 {
    std::string_view nome;
    std::string_view ajuda;
    bool bloco;
};
const TagGrupo7 kGrupo7[] = {
    {"<abre_gaveta>", "Abertura de Gaveta Específica (1 ou 2)", true},
    {"<barra_mostrar>", "Configura se deve exibir conteudo abaixo do Cod.Barras: 0-NAO; 1-SIM", true},
    {"<barra_largura>", "Configura a Largura das Barras do Cod.Barras: 0 a 5. (0=default)", true},
    {"<barra_altura>", "Configura a Altura do Cod.Barras: 0 a 255. (0=default)", true},
    {"<qrcode>", "Imprime QRCode de acordo com \"ConfigQRCode\"", true},
    {"<qrcode_tipo>", "Configura o Tipo de QRCode: 1,2", true},
    {"<qrcode_largura>", "Configura a Largura do QRCode: 1 a 16", true},
    {"<qrcode_error>", "Configura o Error Level do QRCode: 0 a 3", true},
    {"<bmp>",
     "Imprime Imagem BMP monocromática. Conteúdo pode ser: Path da Imagem, Stream em Base64 ou AscII Art (0 e 1)",
     true},
    {"<mp>", "Liga Modo de Impressão em Página (em memória)", false},
    {"</mp>", "Desliga Modo de Impressão Página (em memória)", false},
    {"</mp_imprimir>", "Comanda a Impressão da Página na memória", false},
    {"<mp_direcao>", "Direção Texto no Modo Página: 0-Esquerda/Direta, 1-Topo/Baixo, 2-Direita/Esquerda, 3-Baixo/Topo",
     true},
    {"<mp_esquerda>", "Posição Inicial Horizontal Modo Página (Esquerda)", true},
    {"<mp_topo>", "Posição Inicial Vertical Modo Página (Topo)", true},
    {"<mp_largura>", "Largura da Região no Modo Página", true},
    {"<mp_altura>", "Altura da Região no Modo Página", true},
    {"<mp_espaco>", "Espaço entre Linhas na Região no Modo Página", true},
    {"</mp_configurar>", "Envia a configuração de Coordenadas da Região e direção do Modo Página", false},
    {"<mp_pos>", "Define Posição X,Y no Modo Página", true},
    {"<logo_imprimir>", "Configura a Impressão ou não do Logo Tipo: 0-NÃO, 1-SIM (default = 1)", true},
    {"<logo_kc1>", "Configura a posição KC1 do Logo a ser impresso. Ex: 0=48", true},
    {"<logo_kc2>", "Configura a posição KC2 do Logo a ser impresso. Ex: 1=49", true},
    {"<logo_fatorx>", "Configura o aumento Horizonal do Logo, de 1 a 4", true},
    {"<logo_fatory>", "Configura o aumento Vertical do Logo, de 1 a 4", true},
    {"<ignorar_tags>", "Ignora todas as Tags contidas no Bloco", true},
};

const char* const kMeses[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                              "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

}  // namespace

// ---------------------------------------------------------------- buffer

void TVIRiPosBuffer::Add(std::string linha) {
    // OnChange may print and empty the buffer before Add returns (see EsvaziarBuffer), so a caller
    // cannot count on the line still being there.
    linhas_.push_back(std::move(linha));
    Changed();
}

void TVIRiPosBuffer::Clear() {
    // Clearing an empty buffer raises no OnChange.
    if (linhas_.empty())
        return;
    linhas_.clear();
    Changed();
}

void TVIRiPosBuffer::SetLinhas(std::vector<std::string> linhas) {
    // The whole list counts as one change, so OnChange runs once, after the last line is in place.
    linhas_ = std::move(linhas);
    Changed();
}

void TVIRiPosBuffer::Changed() {
    if (OnChange)
        OnChange();
}

// ---------------------------------------------------------------- lifecycle

TVIRiPosPrinter::TVIRiPosPrinter() {
    Device.SetNome("VIRiDevice");
    Device.SetTimeOutMilissegundos(300);
    // Creates a driver before anything else can need one: many methods use driver_ without
    // checking it for null.
    CriarDriver(TVIRiPosPrinterModelo::ppTexto);
    RegistrarTags();
    // The handlers keep `this`, so the component must stay at the same address for as long as they
    // are set.
    TagProcessor.OnTraduzirTag = [this](const std::string& tag, std::string& r) { TraduzirTag(tag, r); };
    TagProcessor.OnProcessarTrecho = [this](const std::string& t) { RepassarTrecho(t); };
    TagProcessor.OnTraduzirTagBloco = [this](const std::string& tag, const std::string& c, std::string& r) {
        TraduzirTagBloco(tag, c, r);
    };
    // Each change of the buffer may start a print, by way of EsvaziarBuffer.
    Buffer.OnChange = [this] { EsvaziarBuffer(); };
    // Called while Device waits on the printer, which is how a long wait gets announced from
    // inside a blocking send or read.
    Device.AoAguardar = [this] { AvisarEspera(); };
}

TVIRiPosPrinter::~TVIRiPosPrinter() {
    // From here on a change of the buffer must not start a print on an object being destroyed.
    Buffer.OnChange = nullptr;
    try {
        // A failure to close is swallowed, because an exception leaving a destructor ends the
        // program.
        Device.Desativar();
    } catch (...) {
    }
}

void TVIRiPosPrinter::RegistrarTags() {
    TagProcessor.AdicionarTags(kGrupo1, kGrupo1Ajuda, false);
    TagProcessor.AdicionarTags(kGrupo2, kGrupo2Ajuda, false);
    TagProcessor.AdicionarTags(kGrupo3, kGrupo3Ajuda, false);
    TagProcessor.AdicionarTags(kGrupo4, kGrupo4Ajuda, false);
    TagProcessor.AdicionarTags(kGrupo5, kGrupo5Ajuda, true);
    TagProcessor.AdicionarTags(kGrupo6, kGrupo6Ajuda, true);
    for (const TagGrupo7& t : kGrupo7) {
        TVIRiTag& tag = TagProcessor.Tags.NovaTag();
        tag.SetNome(t.nome);
        tag.SetAjuda(t.ajuda);
        tag.Bloco = t.bloco;
    }
}

// ownDriver_ holds the driver and driver_ is the plain pointer that the rest of the code uses.
// They differ only with an external model, which the caller owns and which leaves ownDriver_
// empty.
void TVIRiPosPrinter::CriarDriver(TVIRiPosPrinterModelo modelo) {
    using M = TVIRiPosPrinterModelo;
    switch (modelo) {
        case M::ppEscPosEpson:
            ownDriver_ = std::make_unique<TVIRiEscPosEpson>(this);
            break;
        case M::ppEscBematech:
            ownDriver_ = std::make_unique<TVIRiEscBematech>(this);
            break;
        case M::ppEscDaruma:
            ownDriver_ = std::make_unique<TVIRiEscDaruma>(this);
            break;
        case M::ppEscVox:
            ownDriver_ = std::make_unique<TVIRiEscElgin>(this);
            break;
        case M::ppEscDiebold:
            ownDriver_ = std::make_unique<TVIRiEscDiebold>(this);
            break;
        case M::ppEscEpsonP2:
            ownDriver_ = std::make_unique<TVIRiEscEpsonP2>(this);
            break;
        case M::ppCustomPos:
            ownDriver_ = std::make_unique<TVIRiEscCustomPos>(this);
            break;
        case M::ppEscPosStar:
            ownDriver_ = std::make_unique<TVIRiEscPosStar>(this);
            break;
        case M::ppEscZJiang:
            ownDriver_ = std::make_unique<TVIRiEscZJiang>(this);
            break;
        case M::ppEscGPrinter:
            ownDriver_ = std::make_unique<TVIRiEscGPrinter>(this);
            break;
        case M::ppEscDatecs:
            ownDriver_ = std::make_unique<TVIRiEscDatecs>(this);
            break;
        case M::ppEscSunmi:
            ownDriver_ = std::make_unique<TVIRiEscSunmi>(this);
            break;
        case M::ppTexto:
        case M::ppExterno:
            ownDriver_ = std::make_unique<TVIRiPosPrinterClass>(this);
            // With both ratios at 1, plain text has the same number of columns in condensed and
            // expanded type as in normal type.
            ownDriver_->RazaoColunaFonte.Condensada = 1.0;
            ownDriver_->RazaoColunaFonte.Expandida = 1.0;
            break;
    }
    driver_ = ownDriver_.get();
}

void TVIRiPosPrinter::SetModelo(TVIRiPosPrinterModelo value) {
    if (value == modelo_)
        return;
    // The old driver and its port state go together, so the printer is closed before the driver is
    // replaced. It is not activated again here; the caller or the next print does that.
    if (Ativo)
        Desativar();
    GravarLog("SetModelo(" + std::string(ModeloToStr(value)) + ")");
    if (value == TVIRiPosPrinterModelo::ppExterno && modeloExterno_ == nullptr) {
        throw EPosPrinterException("Nenhum Modelo Externo atribuído");
    }
    if (driver_ == modeloExterno_ && modeloExterno_ != nullptr)
        OnEnviarStringDevice = savedEnviarStringDevice_;
    // driver_ may point at the destroyed object until one of the two branches below sets it, so
    // nothing in between may use it.
    ownDriver_.reset();
    if (value == TVIRiPosPrinterModelo::ppExterno) {
        driver_ = modeloExterno_;
    } else {
        CriarDriver(value);
    }
    modelo_ = value;
}

void TVIRiPosPrinter::SetModeloExterno(TVIRiPosPrinterClass* value) {
    // Assigning the model already in use is a no-op and does not run Configurar again.
    if (value != nullptr && value == modeloExterno_ && driver_ == value)
        return;
    GravarLog("SetModeloExterno()");
    // Null takes the external model away. If it was the one in use, the component falls back to
    // plain text, so driver_ does not keep a pointer the caller may free.
    if (value == nullptr) {
        if (driver_ == modeloExterno_)
            OnEnviarStringDevice = savedEnviarStringDevice_;
        modeloExterno_ = nullptr;
        if (modelo_ == TVIRiPosPrinterModelo::ppExterno) {
            CriarDriver(TVIRiPosPrinterModelo::ppTexto);
            modelo_ = TVIRiPosPrinterModelo::ppTexto;
        }
        return;
    }
    ownDriver_.reset();
    // The caller keeps ownership: the object must live until another model is chosen or null is
    // assigned.
    modeloExterno_ = value;
    driver_ = value;
    modelo_ = TVIRiPosPrinterModelo::ppExterno;
    driver_->Configurar();
}

// ---------------------------------------------------------------- activation

void TVIRiPosPrinter::Ativar() {
    if (Ativo)
        return;
    // The first two characters of the device type's name are dropped for the log.
    std::string tipo = DeviceTypeToStr(Device.DeviceType());
    if (tipo.size() > 2)
        tipo.erase(0, 2);
    std::string bloco = "\n" + kTracos + "\nATIVAR - " + DateTime::Now().Format("dd/mm/yy hh:nn:ss:zzz") +
                        "\n  - Modelo.: " + driver_->Nome +
                        "\n  - TimeOut: " + std::to_string(Device.TimeOutMilissegundos()) + " milissegundos" +
                        "\n  - Porta..: " + Device.Porta() + "\n  - Tipo...: " + tipo;
    if (Device.IsSerialPort())
        bloco += "\n  - Params.: " + Device.DeviceToString(false);
    bloco += "\n" + kTracos + "\n";
    GravarLog(bloco, false, false);
    // The port opens before Configurar, since a driver may need to talk to the printer while it
    // sets itself up.
    Device.Ativar();
    envios_.clear();
    // Set before Configurar runs, so that a driver which activates the printer when Ativo is
    // false, as TVIRiEscPosStar::LerStatus does, does not enter Ativar again.
    Ativo = true;
    try {
        driver_->Configurar();
    } catch (...) {
        // A printer that cannot be set up is not active: the next activation
        // tries again.
        Device.Desativar();
        Ativo = false;
        throw;
    }
    Inicializada = false;
    // -2 means not asked yet: the first GetTem call queries the printer. LerInfoCapacidades then
    // stores -1 for a port that cannot be read, or the number the printer's information gives, 0
    // when it has no such entry.
    TemGuilhotina = TemCheque = TemAutenticacao = TemMICR = -2;
}

void TVIRiPosPrinter::Desativar() {
    if (!Ativo)
        return;
    GravarLog(
        "\n" + kTracos + "\nDESATIVAR - " + DateTime::Now().Format("dd/mm/yy hh:nn:ss:zzz") + "\n" + kTracos + "\n",
        false, false);
    // Does something only when the device has already closed the port by itself. It reads envios_,
    // so it must come before the list is cleared.
    AnotarAbandono();
    Device.Desativar();
    envios_.clear();
    Ativo = false;
    Inicializada = false;
    TemGuilhotina = TemCheque = TemAutenticacao = TemMICR = -2;
}

void TVIRiPosPrinter::RestaurarAtivo(bool ativo) {
    if (ativo == Ativo)
        return;
    if (ativo) {
        Ativar();
    } else {
        Desativar();
    }
}

// Opens just the port, without touching Ativo or running Configurar. With ControlePorta the port
// is closed between jobs while the component stays active, and this opens it again.
void TVIRiPosPrinter::AtivarPorta() {
    if (Device.Ativo())
        return;
    GravarLog("Ativando a porta: " + Device.Porta());
    Device.Ativar();
    envios_.clear();
}

void TVIRiPosPrinter::DesativarPorta() {
    ZeraSemResposta();
    // A port the device gave up on is looked at first (nothing is owed
    // after a normal close).
    AnotarAbandono();
    envios_.clear();
    if (!Device.Ativo())
        return;
    GravarLog("Desativando a porta: " + Device.Porta());
    Device.Desativar();
    // On a serial port Inicializada survives the close, so the next opening does not repeat the
    // initialisation; on other ports each new connection starts with it.
    if (!Device.IsSerialPort())
        Inicializada = false;
}

// The way out after a failed send: the device is told to abandon the port instead of closing it
// normally, and Inicializada is cleared so that the next send carries the initialisation.
void TVIRiPosPrinter::AbandonarPorta() {
    ZeraSemResposta();
    Inicializada = false;
    if (Device.Ativo()) {
        GravarLog("Abandonando a porta (o que a impressora não recebeu é descartado): " + Device.Porta());
        Device.Abandonar();
    }
    // Must follow Abandonar, because AnotarAbandono returns at once while the device is still
    // active.
    AnotarAbandono();
}

void TVIRiPosPrinter::SetPorta(const std::string& porta) {
    // Compared before the assignment, which would make the two equal.
    const bool outra = porta != Device.Porta();
    Device.SetPorta(porta);
    // Another port may lead to another printer: the null bytes owed to the old one would be stray
    // data there, and its paper or cover stop says nothing about the new one.
    if (outra) {
        envios_.clear();
        completarCorte_ = 0;
        paradaPorPapelOuTampa_ = false;
    }
}

void TVIRiPosPrinter::EnviarAoDispositivo(const std::string& bytes) {
    // Position of this send in the stream of bytes written to the device. Compared with
    // BytesEntregues, it tells how far into this send the printer got.
    const std::size_t inicio = Device.BytesEscritos();
    // The debt is taken and set to zero in one step. If this send fails too, its record keeps the
    // number in `completa`, and AnotarAbandono works out again what is still owed.
    const std::size_t completa = std::exchange(completarCorte_, 0);
    std::string comCompletar;
    if (completa > 0) {
        GravarLog("Completando com " + std::to_string(completa) +
                  " bytes nulos o comando em que a impressora ficou: " + Device.Porta());
        comCompletar.reserve(completa + bytes.size());
        // The null bytes go first, so that they end the interrupted command before the first byte
        // of the new data.
        comCompletar.assign(completa, '\0').append(bytes);
    }
    const std::string& envio = completa > 0 ? comCompletar : bytes;
    // Kept only while the printer may not have taken it whole. The callers
    // look at a failed write (AnotarAbandono) once the port is given up on.
    const auto guardar = [&](std::size_t entregues) {
        // With inicio 100 and 50 bytes to send, anything under 150 delivered keeps a record. The
        // bytes are moved out of comCompletar, to which `envio` may refer, so guardar has to be
        // the last use of `envio` on each path.
        if (entregues < inicio + envio.size())
            envios_.push_back({inicio, completa, completa > 0 ? std::move(comCompletar) : bytes});
    };
    try {
        Device.EnviaString(envio);
    } catch (const EVIRiDeviceNaoRecebeu&) {
        // The printer stopped taking data, which is put down to paper or cover;
        // EstadoAntesDeReimprimir uses this flag to explain a connection refused later.
        paradaPorPapelOuTampa_ = true;
        guardar(Device.BytesEntregues());
        throw;
    } catch (...) {
        guardar(Device.BytesEntregues());
        throw;
    }
    const std::size_t entregues = Device.BytesEntregues();
    // Records are in sending order, so those delivered whole are at the front; the first
    // incomplete one ends the clean-up.
    while (!envios_.empty() && envios_.front().inicio + envios_.front().bytes.size() <= entregues)
        envios_.pop_front();
    guardar(entregues);
}

// After the port is given up, works out whether the printer was left in the middle of a command
// and how many bytes would end it. EnviarAoDispositivo puts that many null bytes in front of the
// next send.
void TVIRiPosPrinter::AnotarAbandono() {
    // While the port is open the bytes may still be delivered, so the records are left alone.
    if (Device.Ativo() || envios_.empty())
        return;
    const std::size_t entregues = Device.BytesEntregues();
    std::size_t falta = 0;
    for (const Envio& e : envios_) {
        // The printer got nothing of this send, nor of the later ones, so no command was begun.
        if (entregues <= e.inicio)
            break;
        // With inicio 100 and 120 bytes delivered, k is 20: the printer has the first 20 bytes of
        // this record.
        const std::size_t k = entregues - e.inicio;
        if (k >= e.bytes.size())
            continue;
        // If delivery stopped within the leading null bytes, the rest of them is owed: 30 put in
        // front and 20 delivered leave 10. Past them, the command bytes are examined without the
        // filling, with k reduced to match.
        falta = k < e.completa
                    ? e.completa - k
                    : BytesParaCompletarComando(std::string_view(e.bytes).substr(e.completa), k - e.completa);
        break;
    }
    envios_.clear();
    if (falta == 0)
        return;
    // A printer keeps what it holds of a command across connections: the
    // next bytes it gets end it. NULs end it harmlessly (data of a picture
    // or a code, ignored as text); a clear of its buffers would also drop
    // what it kept of the job, which the cashier has to see.
    completarCorte_ += falta;
    GravarLog("A impressora ficou no meio de um comando, aguardando " + std::to_string(falta) +
              " bytes: o próximo envio os completa com bytes nulos");
}

// ---------------------------------------------------------------- log

void TVIRiPosPrinter::GravarLog(const std::string& linha, bool traduzir, bool adicionarTempo) {
    // Returns before any text is built when nobody listens; callers with long data check the same
    // condition themselves, to avoid joining the string.
    if (!OnGravarLog && ArqLOG.empty())
        return;
    std::string l = traduzir ? TranslateUnprintable(linha) : linha;
    // The hook gets the line without the time stamp, and by setting `tratado` it keeps the line
    // out of the file.
    if (OnGravarLog) {
        bool tratado = false;
        OnGravarLog(l, tratado);
        if (tratado)
            return;
    }
    if (ArqLOG.empty())
        return;
    if (adicionarTempo)
        l = "-- " + DateTime::Now().Format("dd/mm hh:nn:ss:zzz") + " - " + l;
    // Opened and closed for each line, so what was logged is in the file even if the program ends
    // abruptly. A file that cannot be opened is ignored: logging does not stop a print.
    std::ofstream f(ArqLOG, std::ios::app | std::ios::binary);
    if (f)
        f << l << '\n';
}

// ---------------------------------------------------------------- sending

void TVIRiPosPrinter::EnviarStringDevice(const std::string& conteudo) {
    if (conteudo.empty())
        return;
    // A whole receipt goes through here: it is copied only when the
    // initialisation goes in front of it.
    std::string comInicio;
    // Opened before Inicializada is read, and outside the try below: a port that does not open
    // raises here with nothing sent and nothing to abandon.
    AtivarPorta();
    bool marcarInicializada = false;
    if (!Inicializada) {
        const std::string init = driver_->ComandoInicializa();
        // Content that already holds the initialisation, as text translated from "</zera>" does,
        // is not given a second one, which could undo settings made earlier in the job.
        if (init.empty() || conteudo.find(init) != std::string::npos) {
            // A bare Cmd.Zera is neither prefixed nor counted as initialisation, since a reset
            // would discard commands sent before it; Zerar sends the initialisation after it.
            marcarInicializada = true;
        } else if (conteudo != driver_->Cmd.Zera) {
            GravarLog("EnviarStringDevice - Inicializando: " + init, true);
            comInicio = init + conteudo;
            marcarInicializada = true;
        }
    }
    const std::string& bytes = comInicio.empty() ? conteudo : comInicio;
    const bool registrar = OnGravarLog || !ArqLOG.empty();
    try {
        bool tratado = false;
        // A hook that sets `tratado` has taken over the sending: nothing goes to Device and the
        // unanswered-byte counters stay as they were, yet the printer still counts as initialised.
        if (OnEnviarStringDevice)
            OnEnviarStringDevice(bytes, tratado);
        if (tratado) {
            if (registrar)
                GravarLog("OnEnviarStringDevice(" + bytes + ")", true);
        } else {
            if (registrar)
                GravarLog("EnviarStringDevice(" + bytes + ")", true);
            // The clock starts at the first byte sent since the last answer and is not moved by
            // later sends, so the deadline in TxRx covers the whole unanswered stretch.
            if (semResposta_ == 0)
                inicioSemResposta_ = std::chrono::steady_clock::now();
            const Espera espera(*this);
            EnviarAoDispositivo(bytes);
            semResposta_ += bytes.size();
            // The paper these bytes will use is added up, since TxRx derives from it how long the
            // printer may need before it can answer.
            papelSemResposta_.Acrescenta(bytes, ColunasFonteNormal);
        }
        // Only bytes that went out initialise the printer: after a failed
        // write the next send carries the initialisation again.
        if (marcarInicializada)
            Inicializada = true;
    } catch (...) {
        // Whatever state the connection is in (a peer gone mid-write), the
        // next send opens it again instead of writing into a dead one; what
        // the printer did not take of a send that failed never reaches it.
        AbandonarPorta();
        throw;
    }
    // Outside a job, a port under ControlePorta closes after each send. Imprimir sets emTrabalho_
    // to keep one connection across the status check, the copies and the confirmation.
    if (ControlePorta && !emTrabalho_)
        DesativarPorta();
}

bool TVIRiPosPrinter::PodeLerDaPorta() const { return Device.CanRead(); }

// Marks a stretch of waiting for as long as the object lives. Waits nest, such as a send within a
// job, and only the outermost starts the clock, so several short waits within one job count as one
// long one.
TVIRiPosPrinter::Espera::Espera(TVIRiPosPrinter& pp) : pp_(pp) {
    if (pp_.esperas_++ == 0)
        pp_.inicioEspera_ = std::chrono::steady_clock::now();
}

TVIRiPosPrinter::Espera::~Espera() {
    // The notice is withdrawn only at the end of the outermost wait, and only if it was shown; the
    // empty text tells the handler to remove it.
    if (--pp_.esperas_ > 0 || !pp_.esperaAvisada_)
        return;
    pp_.esperaAvisada_ = false;
    // The notice goes, whatever the wait's end: a failure reaches the
    // caller, who tells it.
    try {
        if (pp_.OnEsperaImpressora)
            pp_.OnEsperaImpressora({});
    } catch (const std::exception& e) {
        pp_.GravarLog(std::string("OnEsperaImpressora: ") + e.what());
    }
}

// Device may call this many times during one wait. The notice is given once, when AvisoEsperaMs
// have passed since the outermost Espera began, so quick answers show nothing.
void TVIRiPosPrinter::AvisarEspera() {
    if (esperas_ == 0 || esperaAvisada_ || !OnEsperaImpressora ||
        std::chrono::steady_clock::now() - inicioEspera_ < std::chrono::milliseconds(AvisoEsperaMs))
        return;
    // Set before the handler is called, so that a handler which causes another wait is not called
    // again from within itself.
    esperaAvisada_ = true;
    GravarLog(std::string("Espera: ") + kAguardandoImpressora);
    // Told from within the device's wait: nothing of the screen's reaches it.
    try {
        OnEsperaImpressora(kAguardandoImpressora);
    } catch (const std::exception& e) {
        GravarLog(std::string("OnEsperaImpressora: ") + e.what());
    }
}

// Sends a request and returns the reply, possibly empty. With waitForTerminator, bytesToRead is
// not a count but the code of the byte that ends the reply; 0 then reads up to a NUL.
std::string TVIRiPosPrinter::TxRx(const std::string& aCmd, std::uint8_t bytesToRead, int aTimeOut,
                                  bool waitForTerminator) {
    Device.Limpar();
    GravarLog("TX -> " + aCmd, true);
    // A timeout of 0 stands for the device's own. On a network port the result is at least 1500
    // ms, so the 300 ms set in the constructor becomes 1500 there.
    int timeOut = aTimeOut == 0 ? Device.TimeOutMilissegundos() : aTimeOut;
    if (Device.IsTCPPort())
        timeOut = std::max(timeOut, 1500);
    // Behind a job the answer comes once the printer has taken the job in:
    // the device waits while the link hands it over; an answer awaited to
    // its end (a count, a terminator) is given the time a slow printer
    // takes to print the job too.
    std::chrono::steady_clock::time_point esperaAte{};
    if (semResposta_ > 0 && (bytesToRead > 0 || waitForTerminator)) {
        // Printing time is paper length over the slowest expected speed, with a lower limit: at 50
        // mm per second, 200 mm would take 4000 ms. The deadline counts from the first unanswered
        // byte, not from this request, and adds the normal timeout. The inner maximum avoids a
        // division by zero.
        const auto impressao = std::chrono::milliseconds(std::max<std::int64_t>(
            EsperaMinimaImpressaoMs, static_cast<std::int64_t>(papelSemResposta_.Milimetros() * 1000 /
                                                               std::max(ImpressaoMinimaMmPorSegundo, 1))));
        esperaAte = inicioSemResposta_ + impressao + std::chrono::milliseconds(timeOut);
    }
    const Espera espera(*this);
    // The timeout and interval belong to Device and are changed only for this exchange, so both
    // the normal and the failing path put them back.
    const int savedTimeOut = Device.TimeOutMilissegundos();
    const int savedInterval = Device.SendBytesInterval;
    Device.SetTimeOutMilissegundos(timeOut);
    std::string ret;
    try {
        // An empty command sends nothing and only reads.
        if (!aCmd.empty()) {
            Device.SendBytesInterval = 0;
            EnviarAoDispositivo(aCmd);
            Esperar(10);
        }
        if (waitForTerminator) {
            ret = Device.LeString(timeOut, 0, std::string(1, static_cast<char>(bytesToRead)), esperaAte);
        } else {
            ret = Device.LeString(timeOut, bytesToRead, {}, esperaAte);
        }
        // An answer: the printer has taken in everything sent before it.
        if (!ret.empty()) {
            ZeraSemResposta();
            envios_.clear();
        }
    } catch (...) {
        Device.SetTimeOutMilissegundos(savedTimeOut);
        Device.SendBytesInterval = savedInterval;
        // The device gave up on the port (the request, or what was sent
        // before it, not taken): what reached the printer is not known.
        if (!Device.Ativo()) {
            GravarLog("Porta fechada pelo dispositivo: " + Device.Porta());
            ZeraSemResposta();
            Inicializada = false;
            AnotarAbandono();
        }
        throw;
    }
    Device.SetTimeOutMilissegundos(savedTimeOut);
    Device.SendBytesInterval = savedInterval;
    GravarLog(" <- " + ret, true);
    return ret;
}

// A page the driver does not offer counts as none. Encoding for a table the printer never selected
// would print wrong characters, while text without accents stays readable.
TVIRiPosPaginaCodigo TVIRiPosPrinter::PaginaEfetiva() const {
    return driver_->OferecePaginaCodigo(PaginaDeCodigo) ? PaginaDeCodigo : TVIRiPosPaginaCodigo::pcNone;
}

std::string TVIRiPosPrinter::CodificarPaginaDeCodigo(const std::string& texto) const {
    std::string r;
    CodificarPaginaDeCodigo(texto, r);
    return r;
}

// Writes to `saida`, whose memory Imprimir reuses. The single-byte pages return from within the
// switch; only UTF-8 gets to the plain copy at the end.
void TVIRiPosPrinter::CodificarPaginaDeCodigo(const std::string& texto, std::string& saida) const {
    switch (PaginaEfetiva()) {
        case TVIRiPosPaginaCodigo::pcNone:
            return RemoverAcentos(texto, saida);
        case TVIRiPosPaginaCodigo::pcUTF8:
            break;
        case TVIRiPosPaginaCodigo::pc437:
            return ConverterIconv(texto, "CP437", saida);
        case TVIRiPosPaginaCodigo::pc850:
            return ConverterIconv(texto, "CP850", saida);
        case TVIRiPosPaginaCodigo::pc852:
            return ConverterIconv(texto, "CP852", saida);
        case TVIRiPosPaginaCodigo::pc860:
            return ConverterIconv(texto, "CP860", saida);
        case TVIRiPosPaginaCodigo::pc1252:
            return ConverterIconv(texto, "CP1252", saida);
    }
    saida.assign(texto);
}

int TVIRiPosPrinter::NumeroPaginaDeCodigo(TVIRiPosPaginaCodigo pc) {
    switch (pc) {
        case TVIRiPosPaginaCodigo::pc437:
            return 437;
        case TVIRiPosPaginaCodigo::pc850:
            return 850;
        case TVIRiPosPaginaCodigo::pc852:
            return 852;
        case TVIRiPosPaginaCodigo::pc860:
            return 860;
        case TVIRiPosPaginaCodigo::pcUTF8:
            return 65001;
        case TVIRiPosPaginaCodigo::pc1252:
            return 1252;
        case TVIRiPosPaginaCodigo::pcNone:
            return 0;
    }
    return 0;
}

// Raises for the first state that prevents printing, in the order cover, paper, off line, error,
// so a printer reporting several is described by the first. `depois` tells a check after the job,
// whose message warns that the print may be incomplete.
void TVIRiPosPrinter::ExigirPronta(const TVIRiPosPrinterStatus& st, bool depois) const {
    using S = TVIRiPosTipoStatus;
    const std::string sufixo = depois ? "; a impressão pode ter ficado incompleta" : "";
    if (st.Has(S::stTampaAberta))
        throw EPosPrinterException("Impressora com Tampa Aberta" + sufixo);
    if (st.Has(S::stSemPapel))
        throw EPosPrinterException("Impressora Sem Papel" + sufixo);
    if (st.Has(S::stOffLine))
        throw EPosPrinterException("Impressora Desligada" + sufixo);
    if (st.Has(S::stErro))
        throw EPosPrinterException("Impressora em Erro" + sufixo);
    // Before a job, a status that could not be read does not stop the print; only after it does a
    // missing answer count as a failure.
    if (!depois || !st.Has(S::stErroLeitura))
        return;
    // The port failed after the job (the printer stopped taking it, the
    // connection closed): its own words say what and what to check.
    if (driver_->FalhaDaPorta && !driver_->FalhaLeitura.empty())
        throw EPosPrinterException(driver_->FalhaLeitura);
    // No answer after the job, though it was given the time to take it in:
    // the job may be on the paper, whole or in part, or may never have got
    // there.
    throw EPosPrinterException(
        "A impressora não confirmou o recebimento: a impressão pode já ter saído, inteira ou em parte, ou não "
        "ter chegado (impressora desligada ou desconectada). Confira na impressora antes de imprimir de novo");
}

// Takes the status read after a job and waits while the printer is merely holding it. A printer
// that recovers within the limit is judged by its newest status; one that does not is reported as
// holding the job, without an exception.
void TVIRiPosPrinter::ConfirmarEntrega(TVIRiPosPrinterStatus st) {
    using S = TVIRiPosTipoStatus;
    // Off line with paper and an answer: the printer holds what it got and
    // prints it once the cover is closed or it is on line again.
    const auto retida = [](const TVIRiPosPrinterStatus& s) {
        // No paper and no answer are excluded: those go straight to ExigirPronta, which raises.
        return (s.Has(S::stTampaAberta) || s.Has(S::stOffLine)) && !s.Has(S::stSemPapel) && !s.Has(S::stErroLeitura);
    };
    if (retida(st)) {
        const auto fimEspera =
            std::chrono::steady_clock::now() + std::chrono::seconds(std::max(LimiteEsperaRetidaSegundos, 1));
        // Cleared so that a cancellation left from an earlier wait does not end this one; the
        // handler may set it again through its reference argument.
        CancelarEspera = false;
        std::string anterior;
        while (retida(st)) {
            const std::string aviso =
                st.Has(S::stTampaAberta)
                    ? "Impressora com a tampa aberta: feche a tampa para a impressão sair"
                    : "Impressora fora de linha: ligue-a ou coloque-a em linha para a impressão sair";
            // Logged and told as the printer's state changes, not at every
            // look (every 200 ms).
            if (aviso != anterior) {
                GravarLog("ConfirmarEntrega: " + aviso);
                if (OnAguardarImpressora)
                    OnAguardarImpressora(aviso, CancelarEspera);
            }
            anterior = aviso;
            if (CancelarEspera || std::chrono::steady_clock::now() >= fimEspera) {
                // Still held, not lost: it comes out when the printer is
                // back, so the job is not failed (a reprint would give the
                // customer two).
                CancelarEspera = false;
                const std::string fim = aviso + "; a impressora guarda a impressão e a imprime ao voltar";
                GravarLog("ConfirmarEntrega: espera encerrada: " + fim);
                bool ignorado = false;
                if (OnAguardarImpressora)
                    OnAguardarImpressora(fim, ignorado);
                // A normal return: Imprimir goes on as after a success and clears the buffer, so
                // the job is not sent again.
                return;
            }
            Esperar(200);
            // The status is read afresh in each round, so running out of paper or losing the
            // answer also ends the loop and is judged below.
            st = LerStatusImpressora(1);
        }
        GravarLog("ConfirmarEntrega: impressora de volta");
    }
    ExigirPronta(st, true);
}

// Prints the buffered lines followed by `texto`. Encoding comes first, then line breaks, then
// tags, and the finished bytes are sent once per copy. The buffer is cleared only after the last
// step has succeeded.
void TVIRiPosPrinter::Imprimir(const std::string& texto, bool pulaLinha, bool decodificarTags, bool codificarPagina,
                               int copias) {
    // The buffered lines stay until the bytes have gone out: a failure keeps
    // them for the next attempt and reaches the caller.
    if (!ControlePorta && !Ativo)
        throw EPosPrinterException("Não está Ativo");
    if (ControlePorta && !Ativo)
        Ativar();
    // The print's working texts: the printer's own buffers, whose memory is
    // kept from one print to the next (a receipt's 100 KB are not handed
    // back to the system and asked for again at each print); a print started
    // from within another (a hook) works in buffers of its own.
    std::string proprioT, proprioAux;
    // Remembered before the flag is set: it tells a nested print both to use its own strings and
    // to leave the flag for the outer print to clear.
    const bool aninhada = buffersEmUso_;
    std::string& t = aninhada ? proprioT : trabalho_;
    std::string& aux = aninhada ? proprioAux : auxiliar_;
    buffersEmUso_ = true;
    // Clears the flag on an exception too; otherwise later prints would take themselves for nested
    // ones and stop reusing the buffers.
    struct Libera {
        bool& emUso;
        bool aninhada;
        ~Libera() {
            if (!aninhada)
                emUso = false;
        }
    } libera{buffersEmUso_, aninhada};
    t.clear();
    const std::vector<std::string>& linhas = Buffer.Linhas();
    // The length is added up beforehand so that the joined text is allocated at most once.
    std::size_t tamanho = texto.size();
    for (const std::string& l : linhas)
        tamanho += l.size() + driver_->Cmd.PuloDeLinha.size();
    t.reserve(tamanho);
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        if (i > 0)
            t += driver_->Cmd.PuloDeLinha;
        t += linhas[i];
    }
    t += texto;
    GravarLog("Imprimir, Copias:" + std::to_string(copias) + ", DecodificarTags:" + (decodificarTags ? "SIM" : "NAO") +
              ", TraduzirTags:" + (GetTraduzirTags() ? "SIM" : "NAO"));
    GravarLog(t, true);
    // Must come before the tags are decoded: commands may hold bytes from 0x80 up, which the
    // conversion would read as UTF-8 and change. The tags themselves are ASCII and pass through
    // intact.
    if (codificarPagina) {
        CodificarPaginaDeCodigo(t, aux);
        t.swap(aux);
    }
    // Each line break as the model's; the text is copied only when it holds
    // a break to change.
    const std::string& lf = driver_->Cmd.PuloDeLinha;
    // CR LF is tried before the single characters, or the pair would turn into two line breaks.
    for (const char* quebra : {"\r\n", "\r", "\n"})
        if (lf != quebra && t.find(quebra) != std::string::npos)
            t = ReplaceAll(t, quebra, lf);
    if (pulaLinha)
        t += lf;
    if (decodificarTags) {
        // Decoded once, before the copies are sent: settings changed by tags are applied once, and
        // each copy has the same bytes.
        DecodificarTagsNoLugar(t, aux);
        t.swap(aux);
    }
    // One job, one opening of the port: the status check, every copy and
    // the confirmation go over it; the cashier is told of one wait on the
    // printer, the job's.
    const Espera espera(*this);
    emTrabalho_ = true;
    try {
        AtivarPorta();
        // Checked before the first byte goes out, so a printer known to be open or without paper
        // fails the job with nothing printed.
        if (VerificarImpressora)
            ExigirPronta(LerStatusImpressora(1), false);
        for (int i = 0; i < copias; ++i)
            EnviarStringDevice(t);
        // On a port that cannot be read there is nothing to confirm, and the job counts as done
        // once it is written.
        if (ConfirmarImpressao && PodeLerDaPorta())
            ConfirmarEntrega(LerStatusImpressora(1));
    } catch (...) {
        emTrabalho_ = false;
        // A job that failed half-way leaves the connection in no known
        // state: the next job opens it again. The till gives up on the job
        // here, so what the printer has not taken of it is dropped: it
        // never comes out after the failure was told (nor besides the job
        // printed again).
        AbandonarPorta();
        throw;
    }
    emTrabalho_ = false;
    // The printer took the whole job: what stopped it before is over.
    paradaPorPapelOuTampa_ = false;
    if (ControlePorta)
        DesativarPorta();
    // Reached only on success. Clearing raises OnChange, but EsvaziarBuffer finds no lines and
    // starts no further print.
    Buffer.Clear();
}

void TVIRiPosPrinter::ImprimirCmd(const std::string& comando) {
    // Waiting lines are printed first so that the command acts at its place in the output. If that
    // print raises, the command is not sent.
    if (Buffer.Count() > 0)
        Imprimir();
    if (!comando.empty())
        EnviarStringDevice(comando);
}

// Runs on each change of the buffer and prints once it holds more than LinhasBuffer lines: with
// 10, the eleventh line sets it off. A limit of 0 turns this off.
void TVIRiPosPrinter::EsvaziarBuffer() {
    if (LinhasBuffer > 0 && static_cast<int>(Buffer.Count()) > LinhasBuffer) {
        GravarLog("Esvaziando Buffer: " + std::to_string(Buffer.Count()) + " linhas");
        Imprimir();
    }
}

// Sends the reset and then the initialisation at once, and forgets font B as well. Reset, in
// contrast, leaves the initialisation to the next send and keeps font B.
void TVIRiPosPrinter::Zerar() {
    GravarLog("Zerar");
    ImprimirCmd(driver_->Cmd.Zera);
    Inicializada = false;
    FonteStatus = TVIRiPosFonteStatus{TVIRiPosTipoFonte::ftNormal};
    Inicializar();
}

void TVIRiPosPrinter::Inicializar() {
    GravarLog("Inicializar");
    ImprimirCmd(driver_->ComandoInicializa());
    Inicializada = true;
}

void TVIRiPosPrinter::Reset() {
    GravarLog("Reset");
    ImprimirCmd(driver_->Cmd.Zera);
    // Makes EnviarStringDevice put the initialisation in front of the next content.
    Inicializada = false;
    const bool fonteB = FonteStatus.Has(TVIRiPosTipoFonte::ftFonteB);
    FonteStatus = TVIRiPosFonteStatus{TVIRiPosTipoFonte::ftNormal};
    if (fonteB)
        FonteStatus.Include(TVIRiPosTipoFonte::ftFonteB);
}

void TVIRiPosPrinter::PularLinhas(int numLinhas) {
    GravarLog("PularLinhas(" + std::to_string(numLinhas) + ")");
    // Zero does not mean no lines but the configured gap between receipts.
    ImprimirCmd(driver_->ComandoPuloLinhas(numLinhas == 0 ? LinhasEntreCupons : numLinhas));
}

void TVIRiPosPrinter::CortarPapel(bool parcial) {
    GravarLog(std::string("CortarPapel(") + (parcial ? "Parcial" : "Total") + ")");
    ImprimirCmd(parcial ? driver_->Cmd.CorteParcial : driver_->Cmd.CorteTotal);
    // Holds the caller for half a second after the cut command.
    Esperar(500);
}

void TVIRiPosPrinter::ImprimirTags() {
    GravarLog("ImprimirTags");
    std::vector<std::string> linhas;
    RetornarTags(linhas, true);
    // front() needs an element, so an empty list gets one blank line to carry the opening tags.
    if (linhas.empty())
        linhas.emplace_back();
    // The listing stands inside an "<ignorar_tags>" block, so the tag names are printed as text;
    // the reset and condensed tags stay outside it and do act.
    linhas.front() = "</zera><c><ignorar_tags>" + linhas.front();
    linhas.emplace_back("</ignorar_tags>");
    linhas.emplace_back("</corte_total>");
    const int saved = LinhasBuffer;
    // SetLinhas raises OnChange, which with a small limit would print the list before LinhasBuffer
    // is restored and leave Imprimir with nothing.
    LinhasBuffer = 0;  // the whole list goes out in one print
    Buffer.SetLinhas(std::move(linhas));
    LinhasBuffer = saved;
    Imprimir();
}

// ---------------------------------------------------------------- tags

std::string TVIRiPosPrinter::DecodificarTagsFormatacao(const std::string& texto) {
    std::string t = texto;
    std::string r;
    DecodificarTagsNoLugar(t, r);
    return r;
}

// Lets the driver rewrite the text before and after the tags are replaced. The input string is
// changed too, which is why DecodificarTagsFormatacao works on a copy.
void TVIRiPosPrinter::DecodificarTagsNoLugar(std::string& texto, std::string& saida) {
    driver_->PreProcessarTexto(texto);
    // Only the outermost call forgets the commands. Decoding within a block must keep them, since
    // CortarLinha later needs to find them in that block's content.
    if (TagProcessor.Nivel == 0)
        comandosEmitidos_.clear();
    TagProcessor.DecodificarTagsFormatacao(texto, saida);
    driver_->PosProcessarTexto(saida);
}

void TVIRiPosPrinter::RepassarTrecho(const std::string& trecho) { driver_->ProcessarTrecho(trecho); }

int TVIRiPosPrinter::GetColunasFonteCondensada() const {
    // The ratio is a character's width against the normal font: 48 columns at 0.75 give 64.
    // Rounding down keeps a full line within the paper.
    return static_cast<int>(std::trunc(ColunasFonteNormal / driver_->RazaoColunaFonte.Condensada));
}

int TVIRiPosPrinter::GetColunasFonteExpandida() const {
    return static_cast<int>(std::trunc(ColunasFonteNormal / driver_->RazaoColunaFonte.Expandida));
}

int TVIRiPosPrinter::GetColunas() const {
    // With condensed and expanded both on, the condensed count is used.
    if (FonteStatus.Has(TVIRiPosTipoFonte::ftCondensado))
        return GetColunasFonteCondensada();
    if (FonteStatus.Has(TVIRiPosTipoFonte::ftExpandido))
        return GetColunasFonteExpandida();
    return ColunasFonteNormal;
}

// Translates a tag without content into the model's bytes. Unsupported tags give nothing, the
// driver's own translation comes next, and the common table last; then the font state is brought
// up to date.
void TVIRiPosPrinter::TraduzirTag(const std::string& tag, std::string& result) {
    using F = TVIRiPosTipoFonte;
    result.clear();
    const auto& nao = driver_->TagsNaoSuportadas;
    // Leaves before AtualizarEstadoFonte, so a tag the model lacks does not change the recorded
    // state or the column count.
    if (std::find(nao.begin(), nao.end(), tag) != nao.end())
        return;
    if (!driver_->TraduzirTagEspecifica(tag, result)) {
        const TVIRiPosComandos& cmd = driver_->Cmd;
        // Runs while FonteStatus still shows the state before this tag; a driver that sends the
        // whole print mode works out the new state from it.
        auto fonte = [&](F f, bool ligar) { result = driver_->ComandoFonte(f, ligar); };
        // Lines are fed first, so that the last text clears the cutter. With CortaPapel off the
        // feed remains and only the cut is left out.
        auto corte = [&](const std::string& c) {
            result = driver_->ComandoPuloLinhas(LinhasEntreCupons);
            if (CortaPapel)
                result += c;
        };
        if (tag == "<e>" || tag == "</e>") {
            fonte(F::ftExpandido, tag == "<e>");
        } else if (tag == "<a>" || tag == "</a>") {
            fonte(F::ftAlturaDupla, tag == "<a>");
        } else if (tag == "<n>" || tag == "</n>") {
            fonte(F::ftNegrito, tag == "<n>");
        } else if (tag == "<s>" || tag == "</s>") {
            fonte(F::ftSublinhado, tag == "<s>");
        } else if (tag == "<c>" || tag == "</c>") {
            fonte(F::ftCondensado, tag == "<c>");
        } else if (tag == "<i>" || tag == "</i>") {
            fonte(F::ftItalico, tag == "<i>");
        } else if (tag == "<in>" || tag == "</in>") {
            fonte(F::ftInvertido, tag == "<in>");
        } else if (tag == "</fa>") {
            fonte(F::ftFonteB, false);
        } else if (tag == "</fb>") {
            fonte(F::ftFonteB, true);
        } else if (tag == "</ae>") {
            result = cmd.AlinhadoEsquerda;
        } else if (tag == "</ad>") {
            result = cmd.AlinhadoDireita;
        } else if (tag == "</ce>") {
            result = cmd.AlinhadoCentro;
        } else if (tag == "</fn>") {
            result = cmd.FonteNormal;
        } else if (tag == "</zera>") {
            result = cmd.Zera + driver_->ComandoInicializa();
        } else if (tag == "</reset>") {
            result = cmd.Zera;
        } else if (tag == "</linha_simples>") {
            // The rule fills the line at the current font's width, so it is longer after "<c>"
            // than after "<e>" when their ratios differ from 1.
            result.assign(static_cast<std::size_t>(std::max(GetColunas(), 0)), '-');
        } else if (tag == "</linha_dupla>") {
            result.assign(static_cast<std::size_t>(std::max(GetColunas(), 0)), '=');
        } else if (tag == "</pular_linhas>") {
            result = driver_->ComandoPuloLinhas(LinhasEntreCupons);
        } else if (tag == "</corte_parcial>" || (tag == "</corte>" && TipoCorte == TVIRiPosTipoCorte::ctParcial)) {
            corte(cmd.CorteParcial);
        } else if (tag == "</corte_total>" || (tag == "</corte>" && TipoCorte == TVIRiPosTipoCorte::ctTotal)) {
            corte(cmd.CorteTotal);
        } else if (tag == "</abre_gaveta>") {
            result = driver_->ComandoGaveta(1);
        } else if (tag == "</beep>") {
            result = cmd.Beep;
        } else if (tag == "</logo>") {
            // The logo is an ornament: a model that cannot print it with
            // these settings prints the text without it.
            if (!ConfigLogo.IgnorarLogo) {
                try {
                    result = driver_->ComandoLogo();
                } catch (const EPosPrinterException& e) {
                    GravarLog(std::string("Logo não impresso: ") + e.what());
                    result.clear();
                }
            }
        } else if (tag == "</lf>") {
            result = driver_->ComandoPuloLinhas(1);
        } else if (tag == "</cr>") {
            result = "\r";
        } else if (tag == "<mp>") {
            result = cmd.LigaModoPagina;
        } else if (tag == "</mp>") {
            // The page is printed before page mode is left, because leaving it does not print what
            // was composed.
            result = cmd.ImprimePagina + cmd.DesligaModoPagina;
        } else if (tag == "</mp_imprimir>") {
            result = cmd.ImprimePagina;
        } else if (tag == "</mp_configurar>") {
            result = driver_->ComandoConfiguraModoPagina();
        }
    }
    // Runs after the command is built, and also when the driver translated the tag itself.
    AtualizarEstadoFonte(tag);
    // The two rules are printable text and must count as columns in CortarLinha; other results are
    // remembered as commands, which take no width.
    if (tag != "</linha_simples>" && tag != "</linha_dupla>" && !result.empty())
        comandosEmitidos_.push_back(result);
    GravarLog("TraduzirTag(" + tag + ") -> " + result, true);
}

// Keeps the component's picture of the printer in step with the tags: font effects, alignment,
// page mode and whether it is initialised. GetColunas and the drivers' font commands rely on it.
void TVIRiPosPrinter::AtualizarEstadoFonte(const std::string& tag) {
    using F = TVIRiPosTipoFonte;
    struct Par {
        const char* liga;
        const char* desliga;
        F fonte;
    };
    // Font B is the odd pair: "</fb>" turns it on and "</fa>" off, although both are written with
    // a slash.
    static constexpr Par pares[] = {{"<e>", "</e>", F::ftExpandido},   {"<a>", "</a>", F::ftAlturaDupla},
                                    {"<n>", "</n>", F::ftNegrito},     {"<s>", "</s>", F::ftSublinhado},
                                    {"<c>", "</c>", F::ftCondensado},  {"<i>", "</i>", F::ftItalico},
                                    {"<in>", "</in>", F::ftInvertido}, {"</fb>", "</fa>", F::ftFonteB}};
    for (const Par& p : pares) {
        if (tag == p.liga) {
            FonteStatus.Include(p.fonte);
            return;
        }
        if (tag == p.desliga) {
            FonteStatus.Exclude(p.fonte);
            return;
        }
    }
    // Resets the effects to normal. "</fn>" drops font B too, while "</zera>" and "</reset>" keep
    // it.
    auto limparEfeitos = [&](bool manterFonteB) {
        const bool fonteB = manterFonteB && FonteStatus.Has(F::ftFonteB);
        FonteStatus = TVIRiPosFonteStatus{F::ftNormal};
        if (fonteB)
            FonteStatus.Include(F::ftFonteB);
    };
    if (tag == "</ae>") {
        Alinhamento = TVIRiPosTipoAlinhamento::alEsquerda;
    } else if (tag == "</ad>") {
        Alinhamento = TVIRiPosTipoAlinhamento::alDireita;
    } else if (tag == "</ce>") {
        Alinhamento = TVIRiPosTipoAlinhamento::alCentro;
    } else if (tag == "<mp>") {
        ModoPaginaLigado = true;
    } else if (tag == "</mp>") {
        ModoPaginaLigado = false;
    } else if (tag == "</fn>") {
        limparEfeitos(false);
    } else if (tag == "</zera>") {
        // The bytes of "</zera>" already include the initialisation, whereas "</reset>" sends only
        // the reset, so the flag goes the other way there.
        Inicializada = true;
        limparEfeitos(true);
    } else if (tag == "</reset>") {
        Inicializada = false;
        limparEfeitos(true);
    }
}

// Shortens text to a number of printed columns without cutting into a command. Once the columns
// are used up, characters are dropped but the scan goes on, so a command that turns an effect off
// at the end survives: with 3 columns, "ABCDE" plus a command gives "ABC" plus that command.
std::string TVIRiPosPrinter::CortarLinha(const std::string& conteudo, int colunas) const {
    std::string r;
    int visiveis = 0;
    const bool utf8 = PaginaEfetiva() == TVIRiPosPaginaCodigo::pcUTF8;
    for (std::size_t i = 0; i < conteudo.size();) {
        std::size_t cmdLen = 0;
        // The longest match is taken, since one command may be the beginning of another and its
        // remaining bytes would then be counted as text.
        for (const std::string& c : comandosEmitidos_) {
            if (c.size() > cmdLen && conteudo.compare(i, c.size(), c) == 0)
                cmdLen = c.size();
        }
        if (cmdLen > 0) {
            r.append(conteudo, i, cmdLen);  // commands are kept whole, and all of them
            i += cmdLen;
            continue;
        }
        std::size_t len = 1;
        if (utf8 && static_cast<unsigned char>(conteudo[i]) >= 0x80) {
            bool bad = false;
            // In UTF-8 a character of several bytes is kept or dropped whole and counts as one
            // column.
            len = std::max<std::size_t>(1, Utf8SequenceLength(conteudo, i, &bad));
        }
        if (visiveis < colunas) {
            r.append(conteudo, i, len);
            ++visiveis;
        }
        i += len;
    }
    return r;
}

// Settings tags: each reads its content (the current value when it is not
// a number, except the page-mode direction, which falls back to 0) and prints
// nothing.
using TAjusteTag = void (*)(TVIRiPosPrinter&, const std::string&);
// TraduzirTagBloco looks a tag up here by its exact name before it tries the printing tags. The
// changes stay in the component's settings after the text has been printed.
const std::pair<std::string_view, TAjusteTag> kAjustesTag[] = {
    {"<qrcode_tipo>",
     [](TVIRiPosPrinter& p, const std::string& c) { p.ConfigQRCode.SetTipo(LerInt(c, p.ConfigQRCode.Tipo())); }},
    {"<qrcode_largura>",
     [](TVIRiPosPrinter& p, const std::string& c) {
         p.ConfigQRCode.SetLarguraModulo(LerInt(c, p.ConfigQRCode.LarguraModulo()));
     }},
    {"<qrcode_error>",
     [](TVIRiPosPrinter& p, const std::string& c) {
         p.ConfigQRCode.SetErrorLevel(LerInt(c, p.ConfigQRCode.ErrorLevel()));
     }},
    {"<mp_direcao>",
     [](TVIRiPosPrinter& p, const std::string& c) {
         // Only the low 8 bits are kept before the cast to the direction type.
         p.ConfigModoPagina.Direcao = static_cast<TVIRiPosDirecao>(LerInt(c, 0) & 0xFF);
     }},
    {"<mp_esquerda>",
     [](TVIRiPosPrinter& p, const std::string& c) {
         p.ConfigModoPagina.Esquerda = LerInt(c, p.ConfigModoPagina.Esquerda);
     }},
    {"<mp_topo>",
     [](TVIRiPosPrinter& p, const std::string& c) { p.ConfigModoPagina.Topo = LerInt(c, p.ConfigModoPagina.Topo); }},
    {"<mp_largura>", [](TVIRiPosPrinter& p,
                        const std::string& c) { p.ConfigModoPagina.Largura = LerInt(c, p.ConfigModoPagina.Largura); }},
    {"<mp_altura>", [](TVIRiPosPrinter& p,
                       const std::string& c) { p.ConfigModoPagina.Altura = LerInt(c, p.ConfigModoPagina.Altura); }},
    {"<mp_espaco>",
     [](TVIRiPosPrinter& p, const std::string& c) {
         p.ConfigModoPagina.EspacoEntreLinhas =
             static_cast<std::uint8_t>(LerInt(c, p.ConfigModoPagina.EspacoEntreLinhas));
     }},
    {"<barra_mostrar>",
     [](TVIRiPosPrinter& p, const std::string& c) {
         p.ConfigBarras.MostrarCodigo = LerBool(c, p.ConfigBarras.MostrarCodigo);
     }},
    {"<barra_largura>",
     [](TVIRiPosPrinter& p, const std::string& c) {
         p.ConfigBarras.LarguraLinha = LerInt(c, p.ConfigBarras.LarguraLinha);
     }},
    {"<barra_altura>",
     [](TVIRiPosPrinter& p, const std::string& c) { p.ConfigBarras.Altura = LerInt(c, p.ConfigBarras.Altura); }},
    {"<logo_imprimir>",
     [](TVIRiPosPrinter& p, const std::string& c) {
         // The tag says whether to print the logo and the field whether to ignore it, hence the
         // two negations: "0" sets IgnorarLogo, "1" clears it, and unreadable content leaves it
         // alone.
         p.ConfigLogo.IgnorarLogo = !LerBool(c, !p.ConfigLogo.IgnorarLogo);
     }},
    {"<logo_kc1>",
     [](TVIRiPosPrinter& p, const std::string& c) {
         // The cast keeps the low 8 bits, so 256 becomes 0; the other one-byte settings in this
         // table behave the same.
         p.ConfigLogo.KeyCode1 = static_cast<std::uint8_t>(LerInt(c, p.ConfigLogo.KeyCode1));
     }},
    {"<logo_kc2>",
     [](TVIRiPosPrinter& p, const std::string& c) {
         p.ConfigLogo.KeyCode2 = static_cast<std::uint8_t>(LerInt(c, p.ConfigLogo.KeyCode2));
     }},
    {"<logo_fatorx>",
     [](TVIRiPosPrinter& p, const std::string& c) {
         p.ConfigLogo.FatorX = static_cast<std::uint8_t>(LerInt(c, p.ConfigLogo.FatorX));
     }},
    {"<logo_fatory>",
     [](TVIRiPosPrinter& p, const std::string& c) {
         p.ConfigLogo.FatorY = static_cast<std::uint8_t>(LerInt(c, p.ConfigLogo.FatorY));
     }},
};

// Translates a tag that encloses content. The driver may take the tag first; then come settings,
// alignment, drawer, QR code, picture, page position and barcodes.
void TVIRiPosPrinter::TraduzirTagBloco(const std::string& tag, const std::string& conteudo, std::string& result) {
    // A tag that no branch takes returns its content as ordinary text.
    result = conteudo;
    const auto& nao = driver_->TagsNaoSuportadas;
    if (std::find(nao.begin(), nao.end(), tag) != nao.end())
        return;
    if (driver_->TraduzirTagBlocoEspecifica(tag, conteudo, result))
        return;
    const int colunas = GetColunas();
    // A negative column count becomes 0, because the conversion to an unsigned size would make it
    // huge.
    const auto cols = static_cast<std::size_t>(std::max(colunas, 0));
    bool comando = false;
    const auto ajuste =
        std::find_if(std::begin(kAjustesTag), std::end(kAjustesTag), [&](const auto& a) { return a.first == tag; });
    if (ajuste != std::end(kAjustesTag)) {
        ajuste->second(*this, conteudo);
        result.clear();
    } else if (tag == "<ae>" || tag == "<ad>" || tag == "<ce>") {
        // Content wider than the line is cut. This also guards the subtractions below, which are
        // unsigned and would wrap round if the content were longer than the line.
        if (conteudo.size() > cols) {
            result = CortarLinha(conteudo, colunas);
        } else if (tag == "<ae>") {
            result = conteudo + std::string(cols - conteudo.size(), ' ');
        } else if (tag == "<ad>") {
            result = std::string(cols - conteudo.size(), ' ') + conteudo;
        } else {
            // An odd remainder goes to the right: 11 characters in 48 columns get 18 blanks before
            // and 19 after.
            const std::size_t esq = (cols - conteudo.size()) / 2;
            result = std::string(esq, ' ') + conteudo;
            result += std::string(cols - result.size(), ' ');
        }
    } else if (tag == "<abre_gaveta>") {
        // Content that is not a number opens drawer 1.
        result = driver_->ComandoGaveta(LerInt(conteudo, 1));
        comando = true;
    } else if (tag == "<qrcode>") {
        result = driver_->ComandoQrCode(conteudo);
        comando = true;
    } else if (tag == "<bmp>") {
        result = ProcessarComandoBMP(conteudo);
        comando = true;
    } else if (tag == "<mp_pos>") {
        result = ProcessarPosicionaXY(conteudo);
        comando = true;
    } else if (std::find(kGrupo6.begin(), kGrupo6.end(), tag) != kGrupo6.end()) {
        // The content is first reduced to what the symbology accepts.
        result = driver_->ComandoCodBarras(tag, AjustarCodBarras(conteudo, tag));
        comando = true;
    }
    // Remembered so that an alignment block around this one does not count the command's bytes as
    // characters or cut into them.
    if (comando && !result.empty())
        comandosEmitidos_.push_back(result);
    GravarLog("TraduzirTagBloco(" + tag + ", " + conteudo + ") -> " + result, true);
}

// Makes the content fit its symbology by dropping characters, padding and limiting the length. It
// drops or pads without raising, and it does not compute a check digit.
std::string TVIRiPosPrinter::AjustarCodBarras(const std::string& aBarCode, const std::string& aBarCodeTag) {
    const std::string tag = LowerCase(aBarCodeTag);
    auto manter = [&](auto ok) {
        std::string r;
        for (char c : aBarCode) {
            if (ok(static_cast<unsigned char>(c)))
                r.push_back(c);
        }
        return r;
    };
    std::string r;
    if (tag == "<upca>") {
        r = PadZeros(OnlyNumber(aBarCode), 11);
    } else if (tag == "<ean13>") {
        // Keeps 12 digits and no check digit: a full 13-digit code loses its last digit, and a
        // shorter one gets zeros in front. UPC-A and EAN-8 work the same way with 11 and 7.
        r = PadZeros(OnlyNumber(aBarCode), 12);
    } else if (tag == "<ean8>") {
        r = PadZeros(OnlyNumber(aBarCode), 7);
    } else if (tag == "<upce>" || tag == "<code128c>" || tag == "<std>" || tag == "<code11>" || tag == "<msi>") {
        r = OnlyNumber(aBarCode);
    } else if (tag == "<inter>") {
        r = OnlyNumber(aBarCode);
        // This symbology encodes digits in pairs, so an odd number of them gets a leading zero:
        // "123" becomes "0123".
        if (r.size() % 2 != 0)
            r.insert(r.begin(), '0');
    } else if (tag == "<code39>") {
        // Lower-case letters are dropped, not converted: "Ab1" becomes "A1".
        r = manter([](unsigned char c) {
            return c == ' ' || c == '$' || c == '%' || c == '*' || c == '+' || c == '-' || c == '.' || c == '/' ||
                   (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        });
    } else if (tag == "<code93>") {
        r = manter([](unsigned char c) { return c <= 127; });
    } else if (tag == "<codabar>") {
        r = manter([](unsigned char c) {
            return c == '$' || c == '+' || c == '-' || c == '.' || c == '/' || c == ':' || (c >= '0' && c <= '9') ||
                   (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd');
        });
    } else {
        r = aBarCode;
    }
    // At most 255 characters remain, the most that a one-byte length can express.
    if (r.size() > 255)
        r.resize(255);
    return r;
}

// Accepts a picture as rows of 0 and 1, as Base64 or as a file path, and tells them apart by their
// characters alone, in that order.
std::string TVIRiPosPrinter::ProcessarComandoBMP(const std::string& conteudoBloco) {
    const std::string c = Trim(conteudoBloco);
    if (c.empty())
        return {};
    // Ten characters are enough to recognise the rows of 0 and 1, without scanning a long Base64
    // text.
    const std::string inicio = c.substr(0, 10);
    // Line breaks between the rows belong to the art, so short rows still count.
    if (inicio.find_first_not_of("01\r\n") == std::string::npos) {
        std::vector<std::string> linhas;
        for (const std::string& l : SplitLines(c))
            linhas.push_back(Trim(l));
        std::int32_t w = 0, h = 0;
        std::string raster;
        AscIIToRasterStr(linhas, w, h, raster);
        // Rows that give no picture print nothing.
        if (raster.empty() || w <= 0 || h <= 0)
            return {};
        return driver_->ComandoImprimirImagemRasterStr(raster, w, h);
    }
    // Base64 has a length divisible by 4, up to two "=" at the end and otherwise only its own
    // alphabet. A path with a dot, colon, blank or backslash fails that test and is opened as a
    // file.
    bool base64 = c.size() % 4 == 0;
    if (base64) {
        std::size_t fim = c.size();
        int iguais = 0;
        while (fim > 0 && c[fim - 1] == '=' && iguais < 2) {
            --fim;
            ++iguais;
        }
        for (std::size_t i = 0; i < fim && base64; ++i) {
            const char ch = c[i];
            base64 = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '+' ||
                     ch == '/';
        }
    }
    if (base64) {
        std::string bmp;
        // Content that looked like Base64 but does not decode is passed on as an empty stream,
        // without any partly decoded bytes.
        if (!Base64Decode(c, bmp))
            bmp.clear();
        return driver_->ComandoImprimirImagemStream(bmp);
    }
    return driver_->ComandoImprimirImagemArquivo(c);
}

std::string TVIRiPosPrinter::ProcessarPosicionaXY(const std::string& conteudoBloco) {
    const std::size_t comma = conteudoBloco.find(',');
    TPoint p;
    p.X = LerInt(conteudoBloco.substr(0, comma), 0);
    // Without a comma only X is set: "10" gives 10,0 and "10,20" gives 10,20.
    p.Y = comma == std::string::npos ? 0 : LerInt(conteudoBloco.substr(comma + 1), 0);
    return driver_->ComandoPosicionaModoPagina(p);
}

std::string MontarTag(const std::string& aTag, const std::string& aConteudo) {
    // The closing tag is derived from the opening one: "<mp_topo>" with "5" gives
    // "<mp_topo>5</mp_topo>".
    return aTag + aConteudo + ReplaceAll(aTag, "<", "</");
}

std::string TVIRiPosPrinter::ConfigurarRegiaoModoPagina(int aEsquerda, int aTopo, int aAltura, int aLargura,
                                                        TVIRiPosDirecao aDirecao) const {
    // Returns tags, not printer bytes, so the result has to go through tag decoding.
    // "</mp_configurar>" stands last because it sends the settings that the tags before it have
    // stored.
    return MontarTag("<mp_direcao>", std::to_string(static_cast<int>(aDirecao))) +
           MontarTag("<mp_esquerda>", std::to_string(aEsquerda)) + MontarTag("<mp_topo>", std::to_string(aTopo)) +
           MontarTag("<mp_altura>", std::to_string(aAltura)) + MontarTag("<mp_largura>", std::to_string(aLargura)) +
           MontarTag("<mp_espaco>", std::to_string(EspacoEntreLinhas)) + "</mp_configurar>";
}

int TVIRiPosPrinter::CalcularAlturaTexto(int linhas) const {
    // A spacing of 0 is counted as 60, and each line adds 2 more: 10 lines take 620.
    const int espaco = EspacoEntreLinhas == 0 ? 60 : EspacoEntreLinhas;
    return linhas * (espaco + 2);
}

int TVIRiPosPrinter::CalcularLinhasAltura(int altura) const {
    // Rounds to the nearest whole line instead of down: with a spacing of 60, a height of 600 is
    // 9.68 lines and gives 10.
    return static_cast<int>(std::nearbyint(static_cast<double>(altura) / (EspacoEntreLinhas + 2)));
}

int TVIRiPosPrinter::CalcularAlturaQRCode(const std::string& texto) {
    // Each pair is a text length and the modules per side of the symbol used below that length.
    // The height adds 10 modules and allows 8 dots for each: 100 characters fall under 122, so (37
    // + 10) * 8 gives 376. From 600 characters on, it raises.
    static constexpr int limites[][2] = {{20, 21},  {38, 25},  {61, 29},  {90, 33},  {122, 37},
                                         {154, 41}, {178, 45}, {221, 49}, {262, 53}, {311, 57},
                                         {366, 61}, {419, 65}, {483, 69}, {528, 73}, {600, 77}};
    const auto n = static_cast<int>(texto.size());
    for (const auto& l : limites) {
        if (n < l[0])
            return (l[1] + 10) * 8;
    }
    throw EPosPrinterException("QRCode muito grande");
}

// ---------------------------------------------------------------- read-back

void TVIRiPosPrinter::VerificarPortaLeitura() {
    if (!PodeLerDaPorta()) {
        throw EPosPrinterException(std::string("Leitura de Informações não disponível na porta: ") +
                                   DeviceTypeToStr(Device.DeviceType()));
    }
}

// Reads the status up to `tentativas` times, stopping at the first answer. Failures the driver
// catches come back as stErroLeitura, but a port that does not open on the first attempt raises.
TVIRiPosPrinterStatus TVIRiPosPrinter::LerStatusImpressora(int tentativas) {
    using S = TVIRiPosTipoStatus;
    if (tentativas < 1)
        tentativas = 1;
    GravarLog("LerStatusImpressora( " + std::to_string(tentativas) + " )");
    TVIRiPosPrinterStatus result;
    if (!PodeLerDaPorta()) {
        // A write-only port is reported as a state of its own, not as an error, so printing
        // through it remains possible.
        result.Include(S::stApenasEscrita);
    } else {
        ComPortaAberta([&] {
            for (int i = 0; i < tentativas; ++i) {
                // A read that failed with the request on its way closed the
                // port: the next attempt opens it again (a failure to open
                // keeps the last attempt's).
                if (i > 0 && !Device.Ativo()) {
                    try {
                        AtivarPorta();
                    } catch (const std::exception& e) {
                        GravarLog(std::string("   ") + e.what());
                        break;
                    }
                }
                // Each attempt starts clean; flags and failure texts of an earlier one would
                // otherwise mix with the new answer.
                result.Clear();
                driver_->FalhaLeitura.clear();
                driver_->FalhaDaPorta = false;
                driver_->PedidoNaoRecebido = false;
                driver_->LerStatus(result);
                if (!driver_->FalhaLeitura.empty())
                    GravarLog("   " + driver_->FalhaLeitura);
                // Remembers whether the printer was last seen stopped. A plain read error leaves
                // the flag as it was, since no answer proves neither that it stopped nor that it
                // recovered.
                if (result.Has(S::stTampaAberta) || result.Has(S::stSemPapel) || result.Has(S::stOffLine) ||
                    driver_->PedidoNaoRecebido) {
                    paradaPorPapelOuTampa_ = true;
                } else if (!result.Has(S::stErroLeitura)) {
                    paradaPorPapelOuTampa_ = false;
                }
                if (!result.Has(S::stErroLeitura))
                    break;
            }
            // For a drawer whose signal is reversed, the flag is turned round once after the loop;
            // within it, repeated attempts could turn it back.
            if (ConfigGaveta.SinalInvertido) {
                if (result.Has(S::stGavetaAberta)) {
                    result.Exclude(S::stGavetaAberta);
                } else {
                    result.Include(S::stGavetaAberta);
                }
            }
        });
    }
    if (!result.Empty()) {
        std::string l = "   ";
        // Walks through the states by number, which relies on their values running without gaps
        // from 0 to stBOF.
        for (int i = 0; i <= static_cast<int>(S::stBOF); ++i) {
            if (result.Has(static_cast<S>(i)))
                l += std::string(TipoStatusToStr(static_cast<S>(i))) + ", ";
        }
        GravarLog(l);
    }
    return result;
}

// Runs a read with the component active and the port open, then restores what was there before, on
// failure as well. The port is left open within a job, which still needs it.
void TVIRiPosPrinter::ComPortaAberta(const std::function<void()>& leitura) {
    const bool eraAtivo = Ativo;
    try {
        Ativar();
        // Needed besides Ativar, which returns at once when the component is already active, even
        // if ControlePorta has closed the port since.
        AtivarPorta();
        leitura();
    } catch (...) {
        RestaurarAtivo(eraAtivo);
        if (ControlePorta && !emTrabalho_)
            DesativarPorta();
        throw;
    }
    RestaurarAtivo(eraAtivo);
    if (ControlePorta && !emTrabalho_)
        DesativarPorta();
}

// Returns a sentence for the operator on what stands in the way of printing again, or an empty
// text when the printer reports none of the blocking states. Failures to read are turned into
// words and not raised.
std::string TVIRiPosPrinter::EstadoAntesDeReimprimir() {
    using S = TVIRiPosTipoStatus;
    TVIRiPosPrinterStatus st;
    try {
        st = LerStatusImpressora(1);
    } catch (const EVIRiDeviceException& e) {
        // The port did not open (a connection refused or timed out, a
        // device that is not there): the device's words say why, unless
        // the printer had stopped for the paper or the cover (one whose
        // buffer is full may take no new connection until it prints).
        GravarLog(std::string("EstadoAntesDeReimprimir: ") + e.what());
        if (paradaPorPapelOuTampa_)
            return "A impressora não aceitou a conexão na porta " + Device.Porta() +
                   " depois de parar sem papel ou com a tampa aberta (ainda guardando o que recebeu): aguarde e " +
                   kConfiraPapelETampa;
        return e.what();
    } catch (const std::exception& e) {
        GravarLog(std::string("EstadoAntesDeReimprimir: ") + e.what());
        st.Include(S::stErroLeitura);
    }
    // Why the printer did not answer, as far as the port tells, in the words
    // of the job's failure it follows.
    if (st.Has(S::stErroLeitura)) {
        const std::string naPorta = " na porta " + Device.Porta();
        // Its buffer full: it takes nothing more until it prints again.
        if (driver_->PedidoNaoRecebido)
            return "A impressora não recebeu o pedido de estado" + naPorta +
                   " (memória cheia: ainda imprimindo o que recebeu, sem papel ou com a tampa aberta): aguarde e " +
                   kConfiraPapelETampa;
        // The connection closed or broke: the port's own words.
        if (driver_->FalhaDaPorta && !driver_->FalhaLeitura.empty())
            return driver_->FalhaLeitura;
        // Taken, and no answer: busy with what it holds, or off line.
        return "A impressora não respondeu ao pedido de estado" + naPorta +
               " (ainda imprimindo o que recebeu, sem papel, com a tampa aberta ou fora de linha): aguarde e " +
               kConfiraPapelETampa;
    }
    const char* guardada = "; o que ela guardou sai em seguida: confira antes de imprimir de novo";
    if (st.Has(S::stTampaAberta))
        return std::string("Impressora com a tampa aberta: feche a tampa") + guardada;
    if (st.Has(S::stSemPapel))
        return "Impressora sem papel: coloque uma bobina nova";
    if (st.Has(S::stOffLine))
        return std::string("Impressora fora de linha: ligue-a ou coloque-a em linha") + guardada;
    if (st.Has(S::stErro))
        return "Impressora em erro: confira o papel e a guilhotina, desligue e ligue a impressora";
    return {};
}

std::string TVIRiPosPrinter::LerInfoImpressora() {
    GravarLog("LerInfoImpressora");
    VerificarPortaLeitura();
    std::string result;
    // The lambda keeps the reply in `result`, since ComPortaAberta itself returns nothing.
    ComPortaAberta([&] {
        result = driver_->LerInfo();
        if (!result.empty())
            GravarLog("   " + result, true);
    });
    return result;
}

void TVIRiPosPrinter::LerInfoCapacidades() {
    if (!PodeLerDaPorta()) {
        TemGuilhotina = TemCheque = TemAutenticacao = TemMICR = -1;
        return;
    }
    // Must finish before the fields are set: on an inactive printer the read activates and
    // deactivates it, and both reset the fields to -2.
    const std::string info = LerInfoImpressora();
    // Finds the first line that starts with the key and "=": "Guilhotina=1" gives 1, while a
    // missing key or a value that is not a number gives 0.
    auto valor = [&](std::string_view chave) {
        const std::string prefixo = std::string(chave) + "=";
        for (const std::string& l : SplitLines(info)) {
            if (StartsWith(l, prefixo))
                return StrToIntDef(l.substr(prefixo.size()), 0);
        }
        return 0;
    };
    TemGuilhotina = valor("Guilhotina");
    TemCheque = valor("Cheque");
    TemAutenticacao = valor("Autenticacao");
    // The blank in front belongs to the key: a line without it does not match.
    TemMICR = valor(" MICR");
}

int TVIRiPosPrinter::GetTemGuilhotina() {
    // Asks the printer once per activation. One query fills the four capability fields, so the
    // other getters then answer without using the port.
    if (TemGuilhotina == -2)
        LerInfoCapacidades();
    return TemGuilhotina;
}
int TVIRiPosPrinter::GetTemCheque() {
    if (TemCheque == -2)
        LerInfoCapacidades();
    return TemCheque;
}
int TVIRiPosPrinter::GetTemAutenticacao() {
    if (TemAutenticacao == -2)
        LerInfoCapacidades();
    return TemAutenticacao;
}
int TVIRiPosPrinter::GetTemMICR() {
    if (TemMICR == -2)
        LerInfoCapacidades();
    return TemMICR;
}

void TVIRiPosPrinter::AbrirGaveta(int numGaveta) {
    GravarLog("AbrirGaveta");
    ImprimirCmd(driver_->ComandoGaveta(numGaveta));
    // Holds the caller for half a second after the pulse command.
    Esperar(500);
}

// ---------------------------------------------------------------- cheques

std::string TVIRiPosPrinter::ComandoConfigurarModoPaginaCheque() {
    // These values overwrite the component's page-mode settings and are not restored, so page mode
    // used after a cheque starts from them.
    ConfigModoPagina.EspacoEntreLinhas = 0;
    ConfigModoPagina.Direcao = TVIRiPosDirecao::dirBaixoParaTopo;
    ConfigModoPagina.Esquerda = 0;
    ConfigModoPagina.Topo = 0;
    ConfigModoPagina.Largura = 540;
    ConfigModoPagina.Altura = 858;
    return driver_->Cmd.LigaModoPagina + driver_->ComandoConfiguraModoPagina();
}

std::string TVIRiPosPrinter::ComandoTextoPosCheque(const std::string& aText, TPoint aPos, TPoint aDimensao) {
    TPoint p;
    // Positions are turned into distances from the opposite edges and scaled to printer units.
    // With a cheque of 154 by 93 and a position of 43,63, X is 111 * 5.65, cut to 627, and Y is 30
    // * 6.2, or 186. The minimum of 1 keeps a position outside the cheque from turning negative.
    p.X = static_cast<std::int32_t>(std::max(aDimensao.X - aPos.X, 1) * 5.65);
    p.Y = static_cast<std::int32_t>(std::max(aDimensao.Y - aPos.Y, 1) * 6.2);
    // The text is encoded before its tags are decoded, in the same order as in Imprimir, so the
    // conversion cannot change command bytes.
    return driver_->ComandoPosicionaModoPagina(p) + DecodificarTagsFormatacao(CodificarPaginaDeCodigo(aText)) +
           driver_->Cmd.PuloDeLinha;
}

// Loads a cheque, optionally reads the bank from its CMC7 line, and prints the texts in page mode
// at that bank's positions. It returns without printing when the wait for the cheque fails.
void TVIRiPosPrinter::ImprimirCheque(int codBanco, Money valor, DateTime data, const std::string& favorecido,
                                     const std::string& cidade, const std::string& complemento, bool lerCMC7,
                                     int segundosEspera) {
    const FormatSettings fs = FormatSettings::Display();
    GravarLog("ImprimirCheque( " + std::to_string(codBanco) + ", " + valor.ToNumber(2, fs) + ", " +
              data.Format("dd/mm/yyyy") + ", " + favorecido + ", " + cidade + ", " + complemento + ", " +
              (lerCMC7 ? "LerCMC7" : "NaoLerCMC7") + ", " + std::to_string(segundosEspera) + " )");
    // Only a clear 0 refuses. On a port that cannot be read the value is -1, and the cheque is
    // printed on the caller's word.
    if (GetTemCheque() == 0)
        throw EPosPrinterException("Sem Impressora de Cheques");
    const bool lerMICR = lerCMC7 && PodeLerDaPorta() && GetTemMICR() == 1;
    // Discards waiting receipt lines, which ImprimirCmd would otherwise print first, possibly onto
    // the cheque.
    Buffer.Clear();
    ImprimirCmd(driver_->ComandoCarregaCheque(lerMICR, static_cast<std::uint8_t>(segundosEspera)));
    if (lerMICR) {
        if (!AguardarCheque(TVIRiPosOperacaoCheque::agcImpressao, segundosEspera))
            return;
        // The bank read from the cheque overrides the one passed in. A line that cannot be read is
        // not an error: the caller's bank is kept.
        try {
            const TVIRiCMC7 cmc7(GetLeituraCheque());
            const int lido = cmc7.Banco();
            if (lido != codBanco) {
                GravarLog(Format("   Usando CodBanco %d, lido do CMC7", lido));
                codBanco = lido;
            }
        } catch (const std::exception&) {
        }
    }
    const TVIRiPosCheque* pos = PosCheques.AcharBanco(codBanco, true);
    if (pos == nullptr)
        throw EPosPrinterException("Erro ao ler coordenadas do Banco: " + std::to_string(codBanco));
    if (pos->CodBanco != codBanco) {
        GravarLog(Format("   Banco %d nao encontrado, usando Banco: %d", codBanco, pos->CodBanco));
    }
    // Read after AcharBanco, which may have just loaded the file and with it the dimensions.
    const TPoint dim = PosCheques.Dimensao;
    TVIRiExtenso extenso;
    extenso.SetValor(valor);
    const auto partes = data.ToParts();
    std::string cmd = ComandoConfigurarModoPaginaCheque();
    cmd += ComandoTextoPosCheque("#" + valor.ToNumber(2, fs) + "#", pos->Valor, dim);
    cmd += ComandoTextoPosCheque("#" + extenso.Texto() + "#", pos->Extenso, dim);
    cmd += ComandoTextoPosCheque(favorecido, pos->Favorecido, dim);
    cmd += ComandoTextoPosCheque(cidade, pos->Cidade, dim);
    cmd += ComandoTextoPosCheque(Format("%.2d", partes.day), pos->Dia, dim);
    // Turns months 1 to 12 into indexes 0 to 11; the remainder keeps the index within the table.
    cmd += ComandoTextoPosCheque(kMeses[(partes.month + 11) % 12], pos->Mes, dim);
    cmd += ComandoTextoPosCheque(std::to_string(partes.year), pos->Ano, dim);
    cmd += ComandoTextoPosCheque(complemento, pos->Complemento, dim);
    // The texts above are only composed in page memory; they are printed here in one go, before
    // page mode is left and the sheet is fed out.
    cmd += driver_->Cmd.ImprimePagina + driver_->Cmd.DesligaModoPagina + driver_->Cmd.PuloDePagina;
    ImprimirCmd(cmd);
}

void TVIRiPosPrinter::ImprimirTextoCheque(int x, int y, const std::string& texto, bool aguardaCheque,
                                          int segundosEspera) {
    GravarLog("ImprimirTextoCheque( " + std::to_string(x) + ", " + std::to_string(y) + ", " + texto + " )");
    if (GetTemCheque() == 0)
        throw EPosPrinterException("Sem Impressora de Cheques");
    // A port that cannot be read cannot report the cheque, so the text is then sent without
    // waiting.
    const bool aguardar = aguardaCheque && PodeLerDaPorta();
    Buffer.Clear();
    ImprimirCmd(driver_->ComandoCarregaCheque(false, static_cast<std::uint8_t>(segundosEspera)));
    if (aguardar && !AguardarCheque(TVIRiPosOperacaoCheque::agcImpressao, segundosEspera))
        return;
    std::string cmd = ComandoConfigurarModoPaginaCheque();
    cmd += ComandoTextoPosCheque(texto, TPoint{x, y}, PosCheques.Dimensao);
    cmd += driver_->Cmd.ImprimePagina + driver_->Cmd.DesligaModoPagina + driver_->Cmd.PuloDePagina;
    ImprimirCmd(cmd);
}

void TVIRiPosPrinter::EjetarCheque() {
    GravarLog("EjetarCheque");
    ImprimirCmd(driver_->ComandoEjetarCheque());
    // Ends a wait that may be running in AguardarCheque, for instance when this is called from its
    // handler.
    CancelarEspera = true;
}

void TVIRiPosPrinter::LerCMC7(bool aguardaCheque) {
    GravarLog("LerCMC7");
    VerificarPortaLeitura();
    if (GetTemMICR() == 0)
        throw EPosPrinterException("Sem leitor MICR");
    ImprimirCmd(driver_->ComandoLerCMC7(0));
    if (aguardaCheque)
        AguardarCheque(TVIRiPosOperacaoCheque::agcLerCMC7);
}

std::string TVIRiPosPrinter::GetLeituraCheque() {
    GravarLog("GetLeituraCheque");
    return driver_->LeituraCheque();
}

// Waits until the cheque is in position and tells whether it is. False also covers a printer
// without a cheque unit or one that was not waiting for a cheque; on cancellation or timeout the
// cheque is ejected.
bool TVIRiPosPrinter::AguardarCheque(TVIRiPosOperacaoCheque operacao, int limiteSegundos) {
    using S = TVIRiPosTipoStatus;
    if (!PodeLerDaPorta() || GetTemCheque() != 1)
        return false;
    TVIRiPosPrinterStatus st;
    driver_->LerStatus(st);
    if (!st.Has(S::stAguardandoSlip))
        return false;
    // The wait is bounded: a printer that never reports the cheque at the
    // top of form (or no handler to cancel) must not hold the caller for ever.
    const int limite = limiteSegundos > 0 ? limiteSegundos : LimiteEsperaChequeSegundos;
    const auto fimEspera = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(limite, 1));
    CancelarEspera = false;
    bool esgotado = false;
    while (!CancelarEspera && !st.Has(S::stTOF)) {
        if (std::chrono::steady_clock::now() >= fimEspera) {
            esgotado = true;
            break;
        }
        // The printer is asked about every 500 ms, while the handler is called about every 50 ms
        // in between with agcSleep, so a cancellation takes effect quickly without flooding the
        // port.
        const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        if (OnAguardarCheque)
            OnAguardarCheque(st, operacao, CancelarEspera);
        while (!CancelarEspera && std::chrono::steady_clock::now() < prazo) {
            if (OnAguardarCheque)
                OnAguardarCheque(st, TVIRiPosOperacaoCheque::agcSleep, CancelarEspera);
            Esperar(50);
        }
        st.Clear();
        driver_->LerStatus(st);
    }
    const bool cancelado = CancelarEspera || esgotado;
    if (OnAguardarCheque) {
        // At this point the outcome is settled, so the handler gets a throwaway variable instead
        // of CancelarEspera.
        bool ignorado = false;
        OnAguardarCheque(st, cancelado ? TVIRiPosOperacaoCheque::agcCancelado : TVIRiPosOperacaoCheque::agcConcluido,
                         ignorado);
    }
    if (cancelado)
        EjetarCheque();
    // Cleared after EjetarCheque, which sets it, so that the cancellation does not carry over.
    CancelarEspera = false;
    return !cancelado;
}

// ---------------------------------------------------------------- logos and images

void TVIRiPosPrinter::AtribuirKeyCodes(int keyCode1, int keyCode2) {
    // A negative code keeps the current one, and a given code stays in ConfigLogo for later logos
    // as well.
    if (keyCode1 >= 0)
        ConfigLogo.KeyCode1 = static_cast<std::uint8_t>(keyCode1);
    if (keyCode2 >= 0)
        ConfigLogo.KeyCode2 = static_cast<std::uint8_t>(keyCode2);
}

void TVIRiPosPrinter::ImprimirLogo(int keyCode1, int keyCode2, int fatorX, int fatorY) {
    GravarLog("ImprimirLogo( " + std::to_string(keyCode1) + ", " + std::to_string(keyCode2) + ", " +
              std::to_string(fatorX) + ", " + std::to_string(fatorY) + " )");
    AtribuirKeyCodes(keyCode1, keyCode2);
    if (fatorX >= 0)
        ConfigLogo.FatorX = static_cast<std::uint8_t>(fatorX);
    if (fatorY >= 0)
        ConfigLogo.FatorY = static_cast<std::uint8_t>(fatorY);
    // Unlike the "</logo>" tag, this lets the driver's exception for unsuitable settings reach the
    // caller.
    ImprimirCmd(driver_->ComandoLogo());
}

void TVIRiPosPrinter::GravarLogoStream(std::string_view stream, int keyCode1, int keyCode2) {
    GravarLog("GravarLogoStream( " + std::to_string(stream.size()) + " bytes, " + std::to_string(keyCode1) + ", " +
              std::to_string(keyCode2) + " )");
    AtribuirKeyCodes(keyCode1, keyCode2);
    ImprimirCmd(driver_->ComandoGravarLogoStream(stream));
}

void TVIRiPosPrinter::GravarLogoArquivo(const std::string& arquivo, int keyCode1, int keyCode2) {
    GravarLog("GravarLogoArquivo( " + arquivo + ", " + std::to_string(keyCode1) + ", " + std::to_string(keyCode2) +
              " )");
    AtribuirKeyCodes(keyCode1, keyCode2);
    ImprimirCmd(driver_->ComandoGravarLogoArquivo(arquivo));
}

void TVIRiPosPrinter::ApagarLogo(int keyCode1, int keyCode2) {
    GravarLog("ApagarLogo( " + std::to_string(keyCode1) + ", " + std::to_string(keyCode2) + " )");
    AtribuirKeyCodes(keyCode1, keyCode2);
    ImprimirCmd(driver_->ComandoApagarLogo());
}

void TVIRiPosPrinter::ImprimirImagemStream(std::string_view stream) {
    GravarLog("ImprimirImagemStream( " + std::to_string(stream.size()) + " bytes )");
    ImprimirCmd(driver_->ComandoImprimirImagemStream(stream));
}

void TVIRiPosPrinter::ImprimirImagemArquivo(const std::string& arquivo) {
    // An unusable file is only logged: nothing is sent and the caller gets no exception.
    if (!ArquivoBMPValido(arquivo)) {
        GravarLog("ImprimirImagemArquivo( " + arquivo + " ) é inválido");
        return;
    }
    GravarLog("ImprimirImagemArquivo( " + arquivo + " )");
    ImprimirCmd(driver_->ComandoImprimirImagemArquivo(arquivo));
}

void TVIRiPosPrinter::ImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth, std::int32_t aHeight) {
    GravarLog("ImprimirImagemRasterStr( " + std::to_string(rasterStr.size()) + " bytes, " + std::to_string(aWidth) +
              ", " + std::to_string(aHeight) + " )");
    ImprimirCmd(driver_->ComandoImprimirImagemRasterStr(rasterStr, aWidth, aHeight));
}

bool TVIRiPosPrinter::ArquivoBMPValido(const std::string& arquivo) {
    if (Trim(arquivo).empty())
        return false;
    std::ifstream f(arquivo, std::ios::binary);
    if (!f)
        return false;
    char header[30] = {};
    f.read(header, sizeof header);
    // A file shorter than the header passes only the bytes actually read, not the zeros that fill
    // the array.
    return IsBMP(std::string_view(header, static_cast<std::size_t>(f.gcount())), true);
}

}  // namespace pdv
