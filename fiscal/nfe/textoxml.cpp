#include "fiscal/nfe/textoxml.h"

#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "fiscal/nfe/virixmldocument.h"
#include "platform/exceptions.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// The reasons, as the operator reads them after "Resposta do webservice
// ilegível: ".
constexpr const char* kBytesNaoUtf8 = "bytes que não são UTF-8";
constexpr const char* kCaractereNaoAdmitido = "caractere que o XML não admite";
constexpr const char* kReferenciaNaoAdmitida = "referência a um caractere que o XML não admite";
constexpr const char* kEntidadeNaoDeclarada = "referência a entidade não declarada";
constexpr const char* kSolto = "\"&\" ou \"<\" solto no texto";
constexpr const char* kFimDeCdataSolto = "\"]]>\" fora de uma seção CDATA";
constexpr const char* kTipoDeDocumento = "declaração de tipo (DOCTYPE) não é aceita";

void IniciaLibXml() {
    static const bool iniciado = (xmlInitParser(), true);
    (void)iniciado;
}

// Where the bytes of a text stop being XML text, read before any parser
// sees them: bytes that are not UTF-8, or a character XML does not admit
// as itself (a control other than tab, line feed and carriage return;
// U+FFFE; U+FFFF). Its reason (nullptr when none) and its offset. simples
// tells whether the text holds nothing that only a parser reads: no "&",
// no "<", no carriage return (a line end XML reads as a line feed), no
// "]]>".
const char* ConfereBytes(std::string_view texto, bool& simples, std::size_t& posicao) {
    simples = true;
    for (std::size_t i = 0; i < texto.size();) {
        const auto c = static_cast<unsigned char>(texto[i]);
        if (c < 0x80) {
            if (c == '&' || c == '<' || c == '\r' ||
                (c == '>' && i >= 2 && texto[i - 1] == ']' && texto[i - 2] == ']')) {
                simples = false;
            } else if (c < 0x20 && c != '\t' && c != '\n') {
                posicao = i;
                return kCaractereNaoAdmitido;
            }
            ++i;
            continue;
        }
        bool invalido = false;
        const std::size_t n = Utf8SequenceLength(texto, i, &invalido);
        if (invalido) {
            posicao = i;
            return kBytesNaoUtf8;
        }
        if (n == 3) {
            const char32_t cp = Utf8CodePointAt(texto, i, n);
            if (cp == 0xFFFE || cp == 0xFFFF) {
                posicao = i;
                return kCaractereNaoAdmitido;
            }
        }
        i += n;
    }
    return nullptr;
}

// Why libxml2 did not take a text, in Portuguese: a document's structure
// (documento) or, inside a text, markup. The bytes were read before it, so
// an invalid character it names is one a reference wrote.
std::string MotivoDoLibXml2(const xmlError& e, bool documento) {
    switch (e.code) {
        case XML_ERR_INVALID_CHAR:
        case XML_ERR_INVALID_CHARREF:
        case XML_ERR_INVALID_DEC_CHARREF:
        case XML_ERR_INVALID_HEX_CHARREF:
            return kReferenciaNaoAdmitida;
        case XML_ERR_UNDECLARED_ENTITY:
        case XML_WAR_UNDECLARED_ENTITY:
            return kEntidadeNaoDeclarada;
        case XML_ERR_NAME_REQUIRED:
        case XML_ERR_ENTITYREF_SEMICOL_MISSING:
            return kSolto;
        case XML_ERR_MISPLACED_CDATA_END:
            return kFimDeCdataSolto;
        default:
            break;
    }
    if (!documento)
        return "texto mal formado";
    switch (e.code) {
        case XML_ERR_DOCUMENT_EMPTY:
            return "não há um elemento XML no início do documento";
        case XML_ERR_DOCUMENT_END:
            return "há conteúdo depois do fim do documento";
        case XML_ERR_TAG_NOT_FINISHED:
            return "o documento termina antes de se fechar";
        case XML_ERR_TAG_NAME_MISMATCH:
            return "um elemento se fecha com o nome de outro";
        default:
            return "XML mal formado";
    }
}

// libxml2's own words, for the log.
std::string DetalheDoLibXml2(const xmlError& e) {
    std::string texto = e.message ? e.message : "";
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r'))
        texto.pop_back();
    return Format("%s (linha %d, coluna %d)", texto.c_str(), e.line, e.int2);
}

// Where a byte of the text stands, for the log.
std::string PosicaoNoTexto(std::string_view texto, std::size_t posicao) {
    std::size_t linha = 1, inicio = 0;
    for (std::size_t i = 0; i < posicao; ++i)
        if (texto[i] == '\n')
            ++linha, inicio = i + 1;
    return Format("byte 0x%02X na linha %zu, coluna %zu",
                  static_cast<unsigned>(static_cast<unsigned char>(texto[posicao])), linha, posicao - inicio + 1);
}

// What a parse heard, beyond libxml2's own verdict: a document type (the
// parse stops there, no subset read), markup inside a text (stops too), and
// the text of an element's content, when it is collected.
struct Escuta {
    bool tipoDeDocumento = false;
    bool marcacao = false;
    bool semMemoria = false;
    int profundidade = 0;
    std::string texto;
};

Escuta& DaEscuta(void* contexto) { return *static_cast<Escuta*>(static_cast<xmlParserCtxtPtr>(contexto)->_private); }

void Para(void* contexto) { xmlStopParser(static_cast<xmlParserCtxtPtr>(contexto)); }

void TipoDeDocumento(void* contexto, const xmlChar*, const xmlChar*, const xmlChar*) {
    DaEscuta(contexto).tipoDeDocumento = true;
    Para(contexto);
}

void Texto(void* contexto, const xmlChar* texto, int tamanho) {
    try {
        DaEscuta(contexto).texto.append(reinterpret_cast<const char*>(texto), static_cast<std::size_t>(tamanho));
    } catch (const std::bad_alloc&) {
        DaEscuta(contexto).semMemoria = true;
        Para(contexto);
    }
}

void Elemento(void* contexto, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
              const xmlChar**) {
    Escuta& escuta = DaEscuta(contexto);
    if (++escuta.profundidade > 1) {
        escuta.marcacao = true;
        Para(contexto);
    }
}

void Instrucao(void* contexto, const xmlChar*, const xmlChar*) {
    DaEscuta(contexto).marcacao = true;
    Para(contexto);
}

void Comentario(void* contexto, const xmlChar*) {
    DaEscuta(contexto).marcacao = true;
    Para(contexto);
}

enum class Modo : std::uint8_t {
    Texto,  // an element's content, its text collected
    Documento,  // a whole document, nothing built
    Arvore  // a whole document, its tree built
};

// The parser of the thread, kept between parses: a document holds many
// small field texts, and a new parser costs more than the parse of one.
// Each parse resets it and sets its handlers again. Its dictionary keeps
// every name it read: one that has grown (a text of many names) is given
// up after the parse, so what a thread keeps stays small.
struct LiberaParser {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};
thread_local std::unique_ptr<xmlParserCtxt, LiberaParser> parserDaThread;

xmlParserCtxtPtr ParserDaThread() {
    IniciaLibXml();
    if (!parserDaThread)
        parserDaThread.reset(xmlNewParserCtxt());
    return parserDaThread.get();
}

void DevolveParser() {
    constexpr int kNomesGuardados = 1024;
    if (parserDaThread && parserDaThread->dict && xmlDictSize(parserDaThread->dict) > kNomesGuardados)
        parserDaThread.reset();
}

// Parses the text, read as UTF-8 already, with the safe options (no
// network, no DTD loaded, no entity expanded), hearing it as the mode says;
// the tree when the mode builds one and the text is well formed. nullptr
// ctxt: no memory for a parser.
xmlDocPtr Analisa(xmlParserCtxtPtr ctxt, std::string_view texto, Modo modo, Escuta& escuta, int opcoes) {
    xmlSAXHandler& sax = *ctxt->sax;
    xmlSAXVersion(&sax, 2);
    sax.internalSubset = TipoDeDocumento;
    sax.externalSubset = nullptr;
    sax.reference = nullptr;
    if (modo != Modo::Arvore) {
        // No event builds a tree: the parser still reads, and checks, the
        // whole text.
        sax.setDocumentLocator = nullptr;
        sax.startDocument = nullptr;
        sax.endDocument = nullptr;
        sax.startElement = nullptr;
        sax.endElement = nullptr;
        sax.endElementNs = nullptr;
        const bool texto = modo == Modo::Texto;
        sax.startElementNs = texto ? Elemento : nullptr;
        sax.characters = texto ? Texto : nullptr;
        sax.cdataBlock = texto ? Texto : nullptr;
        sax.ignorableWhitespace = texto ? Texto : nullptr;
        sax.processingInstruction = texto ? Instrucao : nullptr;
        sax.comment = texto ? Comentario : nullptr;
    }
    ctxt->_private = &escuta;
    // The bytes were read as UTF-8 before (none of another encoding, no
    // NUL), which is what libxml2 takes a text without a declaration for:
    // no converter is set up, and a declaration's encoding is ignored.
    xmlDocPtr doc =
        xmlCtxtReadMemory(ctxt, texto.data(), static_cast<int>(texto.size()), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC | opcoes);
    ctxt->_private = nullptr;
    if (doc && (modo != Modo::Arvore || escuta.tipoDeDocumento || !ctxt->wellFormed)) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    return doc;
}

}  // namespace

std::optional<std::string> DecodificarEntidades(std::string_view texto, std::string* erro) {
    const auto recusa = [erro](std::string motivo) -> std::optional<std::string> {
        if (erro)
            *erro = std::move(motivo);
        return std::nullopt;
    };
    bool simples = true;
    std::size_t posicao = 0;
    if (const char* motivo = ConfereBytes(texto, simples, posicao))
        return recusa(motivo);
    if (simples)
        return std::string(texto);
    // Parsed as the content of an element: no document type can stand
    // there, so no entity but XML's own is known and none is fetched. The
    // texts come from answers already held under their cap, which may pass
    // libxml2's own limit of one text node (XML_PARSE_HUGE).
    std::string elemento;
    elemento.reserve(texto.size() + 7);
    elemento.append("<t>").append(texto).append("</t>");
    if (elemento.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return recusa("texto grande demais");
    xmlParserCtxtPtr ctxt = ParserDaThread();
    if (!ctxt)
        return recusa("memória insuficiente");
    Escuta escuta;
    escuta.texto.reserve(texto.size());
    Analisa(ctxt, elemento, Modo::Texto, escuta, XML_PARSE_HUGE);
    const std::string motivo = escuta.semMemoria   ? "memória insuficiente"
                               : escuta.marcacao   ? "marcação no meio do texto"
                               : !ctxt->wellFormed ? MotivoDoLibXml2(ctxt->lastError, false)
                                                   : std::string();
    DevolveParser();
    if (!motivo.empty())
        return recusa(motivo);
    return std::move(escuta.texto);
}

std::string ReverterFiltroTextoXML(std::string_view texto) {
    std::string erro;
    std::optional<std::string> r = DecodificarEntidades(texto, &erro);
    if (!r)
        throw EVIRiException("Texto que não se lê como XML: " + erro);
    return std::move(*r);
}

std::optional<TXmlMalFormado> ConfereXml(std::string_view texto, TVIRiXmlDocument* arvore) {
    bool simples = true;
    std::size_t posicao = 0;
    if (const char* motivo = ConfereBytes(texto, simples, posicao))
        return TXmlMalFormado{motivo, PosicaoNoTexto(texto, posicao)};
    if (arvore && texto.size() > kTamanhoMaximoXml)
        return TXmlMalFormado{
            Format("documento de %zu bytes, acima do limite de %zu bytes", texto.size(), kTamanhoMaximoXml), ""};
    if (texto.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return TXmlMalFormado{"documento grande demais", ""};
    xmlParserCtxtPtr ctxt = ParserDaThread();
    if (!ctxt)
        return TXmlMalFormado{"memória insuficiente", ""};
    Escuta escuta;
    xmlDocPtr doc = Analisa(ctxt, texto, arvore ? Modo::Arvore : Modo::Documento, escuta, 0);
    std::optional<TXmlMalFormado> falha;
    if (escuta.tipoDeDocumento)
        falha = TXmlMalFormado{kTipoDeDocumento, ""};
    else if (!ctxt->wellFormed || (arvore && !doc))
        falha = TXmlMalFormado{MotivoDoLibXml2(ctxt->lastError, true), DetalheDoLibXml2(ctxt->lastError)};
    DevolveParser();
    if (doc)
        arvore->AssumeDocumento(doc);
    return falha;
}

}  // namespace pdv
