#include "fiscal/nfe/textoxml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <limits>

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

// Stops the parse at a document type (its name stays in intSubName): no
// subset is read.
void TipoDeDocumento(void* contexto, const xmlChar*, const xmlChar*, const xmlChar*) {
    xmlStopParser(static_cast<xmlParserCtxtPtr>(contexto));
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
    IniciaLibXml();
    std::string elemento;
    elemento.reserve(texto.size() + 7);
    elemento.append("<t>").append(texto).append("</t>");
    if (elemento.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return recusa("texto grande demais");
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt)
        return recusa("memória insuficiente");
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, elemento.data(), static_cast<int>(elemento.size()), nullptr, "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    std::optional<std::string> r;
    std::string motivo;
    if (!doc) {
        motivo = MotivoDoLibXml2(ctxt->lastError, false);
    } else {
        const xmlNode* raiz = xmlDocGetRootElement(doc);
        r.emplace();
        for (const xmlNode* n = raiz ? raiz->children : nullptr; n && r; n = n->next) {
            if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE)
                r->append(reinterpret_cast<const char*>(n->content ? n->content : BAD_CAST ""));
            else
                r.reset();
        }
        if (!r)
            motivo = "marcação no meio do texto";
    }
    if (doc)
        xmlFreeDoc(doc);
    xmlFreeParserCtxt(ctxt);
    return r ? r : recusa(motivo);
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
    IniciaLibXml();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt || !ctxt->sax)
        return TXmlMalFormado{"memória insuficiente", ""};
    xmlSAXHandler& sax = *ctxt->sax;
    sax.internalSubset = TipoDeDocumento;
    sax.externalSubset = nullptr;
    if (!arvore) {
        // Every event that would build a tree goes unheard: the parser
        // still reads, and checks, the whole text.
        sax.setDocumentLocator = nullptr;
        sax.startDocument = nullptr;
        sax.endDocument = nullptr;
        sax.startElement = nullptr;
        sax.endElement = nullptr;
        sax.startElementNs = nullptr;
        sax.endElementNs = nullptr;
        sax.reference = nullptr;
        sax.characters = nullptr;
        sax.ignorableWhitespace = nullptr;
        sax.processingInstruction = nullptr;
        sax.comment = nullptr;
        sax.cdataBlock = nullptr;
    }
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, texto.data(), static_cast<int>(texto.size()), nullptr, "UTF-8",
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
    std::optional<TXmlMalFormado> falha;
    if (ctxt->intSubName)
        falha = TXmlMalFormado{kTipoDeDocumento, ""};
    else if (!ctxt->wellFormed || (arvore && !doc))
        falha = TXmlMalFormado{MotivoDoLibXml2(ctxt->lastError, true), DetalheDoLibXml2(ctxt->lastError)};
    xmlFreeParserCtxt(ctxt);
    if (falha || !arvore) {
        if (doc)
            xmlFreeDoc(doc);
        return falha;
    }
    arvore->AssumeDocumento(doc);
    return std::nullopt;
}

}  // namespace pdv
