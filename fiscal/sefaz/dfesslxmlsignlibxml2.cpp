/*
 * Signs XML, checks signatures and validates against schemas by parsing text into a libxml2 tree,
 * canonicalising parts of it and handing the bytes to the TDFeSSL facade for hashing and RSA.
 * Signing removes an old signature, digests the content, inserts a filled-in template and
 * serialises the tree; checking finds the signature and recomputes both values from the same
 * canonical forms. The order matters throughout: SignedInfo can be signed only once it holds the
 * digest, and a signature over the whole document must be out of the tree while that is digested.
 * Parsed schemas are shared by the whole process behind a mutex, while documents belong to a
 * single call.
 */
#include "fiscal/sefaz/dfesslxmlsignlibxml2.h"

#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/dfessl.h"
#include "platform/digest.h"
#include "platform/strutils.h"

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace pdv {

namespace {

const std::string kDSig(kNamespaceDSig);
constexpr const char* kFalhaParse = "Erro: Falha ao interpretar o XML \"xmlParseDoc\"";
// No DTD is loaded, no entity expanded and nothing is fetched from the
// network: the documents come from outside.
constexpr int kOpcoesParse = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;

// Lets DocPtr free the tree on every way out, including the exceptions thrown while signing and
// checking.
struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// The last error libxml2 reported, kept from a structured error handler.
struct UltimoErro {
    // Zero means that nothing was reported; MensagemErroLibXml then returns its prefix alone.
    int code = 0;
    std::string message;
};

// libxml2 calls this once per error with the pointer registered beside it, which must be an
// UltimoErro still alive at that time. Each call overwrites the one before. The text is trimmed
// because libxml2 ends its messages with a line break.
void GuardarErro(void* dados, xmlErrorPtr erro) {
    if (!erro || !dados)
        return;
    auto* ultimo = static_cast<UltimoErro*>(dados);
    ultimo->code = erro->code;
    ultimo->message = erro->message ? TrimRight(erro->message) : std::string();
}

// Prefix "P", code 5 and message "x" give "P --> 5 - x".
std::string MensagemErroLibXml(const std::string& prefixo, int code, const std::string& message) {
    if (code == 0)
        return prefixo;
    return prefixo + " --> " + std::to_string(code) + " - " + message;
}

std::string MensagemErroLibXml(const std::string& prefixo, const xmlError* erro) {
    if (!erro)
        return prefixo;
    return MensagemErroLibXml(prefixo, erro->code, erro->message ? TrimRight(erro->message) : std::string());
}

// The parsed document, or null with the parse-failure text in erro.
DocPtr Interpretar(const std::string& xml, std::string& erro) {
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        erro = kFalhaParse;
        return nullptr;
    }
    DocPtr doc(xmlCtxtReadMemory(ctxt, xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, kOpcoesParse));
    // The context is checked as well as the pointer, so a document that isn't well formed is
    // refused even if a tree came back.
    if (!doc || !ctxt->wellFormed) {
        // The error belongs to the context, so its text has to be copied before the context is
        // freed below.
        erro = MensagemErroLibXml(kFalhaParse, xmlCtxtGetLastError(ctxt));
        doc.reset();
    }
    xmlFreeParserCtxt(ctxt);
    return doc;
}

// libxml2 keeps the prefix out of a node's name, so "ds:Signature" has to be cut to "Signature"
// before it is compared.
std::string NomeLocal(const std::string& nome) {
    const std::size_t p = nome.find(':');
    return p == std::string::npos ? nome : nome.substr(p + 1);
}

// An empty ns accepts the element in any namespace or in none; otherwise the namespace address
// must match, whatever the prefix.
bool NoCorresponde(xmlNodePtr no, const std::string& nome, const std::string& ns) {
    if (!no || no->type != XML_ELEMENT_NODE || nome != reinterpret_cast<const char*>(no->name))
        return false;
    return ns.empty() || (no->ns && no->ns->href && ns == reinterpret_cast<const char*>(no->ns->href));
}

// Searches depth first, beginning with the node itself, and so returns the first match in document
// order. A blank name returns the starting node, and a null node gives null. The result points
// into the tree and lives no longer than it.
xmlNodePtr EncontrarNo(xmlNodePtr no, const std::string& nome, const std::string& ns) {
    if (Trim(nome).empty())
        return no;
    if (!no)
        return nullptr;
    if (NoCorresponde(no, nome, ns))
        return no;
    for (xmlNodePtr filho = no->children; filho; filho = filho->next)
        if (xmlNodePtr achado = EncontrarNo(filho, nome, ns))
            return achado;
    return nullptr;
}

std::string Conteudo(xmlNodePtr no) {
    if (!no)
        return {};
    // libxml2 allocates this text, so it is copied into the string and then released; an element
    // without content gives an empty string.
    xmlChar* c = xmlNodeGetContent(no);
    std::string s = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return s;
}

std::string SemQuebras(std::string s) {
    if (s.find_first_of("\r\n") != std::string::npos)
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
    return s;
}

// Line breaks that character references put into text go before the
// digest, so the final removal of line breaks changes nothing signed.
void RemoverQuebrasDoTexto(xmlNodePtr no) {
    // Goes along the siblings and down into each element. The raw text has already lost its line
    // breaks, but "a&#10;b" becomes a real break on parsing; here it turns into "ab".
    for (; no; no = no->next) {
        if (no->type == XML_TEXT_NODE && no->content) {
            const std::string texto = reinterpret_cast<const char*>(no->content);
            if (texto.find_first_of("\r\n") != std::string::npos)
                xmlNodeSetContent(no, reinterpret_cast<const xmlChar*>(SemQuebras(texto).c_str()));
        } else if (no->type == XML_ELEMENT_NODE) {
            RemoverQuebrasDoTexto(no->children);
        }
    }
}

// The element copied into a document of its own, carrying every namespace
// in scope and the xml: attributes it inherits: its canonical form is then
// that of the element within the original document (inclusive C14N 1.0 of
// the element's subtree), as a verifier computes it.
xmlDocPtr DocumentoDoElemento(xmlNodePtr no) {
    // The DocPtr frees the half-built document if the copy fails. On success the caller receives
    // ownership and has to free it.
    DocPtr novo(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlNodePtr copia = novo ? xmlDocCopyNode(no, novo.get(), 1) : nullptr;
    if (!copia)
        return nullptr;
    xmlDocSetRootElement(novo.get(), copia);
    // Ancestors are visited from the nearest outwards and a prefix already bound on the copy is
    // skipped. If the parent binds p to u1 and the grandparent binds it to u2, the copy gets u1.
    // The same holds for an attribute such as xml:lang.
    for (xmlNodePtr a = no->parent; a && a->type == XML_ELEMENT_NODE; a = a->parent) {
        for (xmlNsPtr ns = a->nsDef; ns; ns = ns->next)
            if (!xmlSearchNs(novo.get(), copia, ns->prefix) && ns->href && *ns->href)
                xmlNewNs(copia, ns->href, ns->prefix);
        for (xmlAttrPtr at = a->properties; at; at = at->next)
            if (at->ns && at->ns->prefix && xmlStrEqual(at->ns->prefix, reinterpret_cast<const xmlChar*>("xml")) &&
                !xmlHasNsProp(copia, at->name, at->ns->href)) {
                xmlChar* valor = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(at));
                xmlSetNsProp(copia, xmlSearchNsByHref(novo.get(), copia, at->ns->href), at->name, valor);
                xmlFree(valor);
            }
    }
    return novo.release();
}

// The subtree of one element, for a canonical form of a document subset.
int VisivelNaSubarvore(void* alvo, xmlNodePtr no, xmlNodePtr pai) {
    // xmlC14NExecute asks this for each node and writes those answered with 1: the target and what
    // lies below it.
    if (no == static_cast<xmlNodePtr>(alvo))
        return 1;
    // The climb starts at the parent passed in, not at no->parent, because libxml2 also passes
    // namespace declarations here and those have no parent pointer.
    for (xmlNodePtr n = pai; n; n = n->parent)
        if (n == static_cast<xmlNodePtr>(alvo))
            return 1;
    return 0;
}

// Whether the element has fewer than limite nodes below it.
bool SubarvorePequena(xmlNodePtr no, int& limite) {
    // The budget is shared by the whole recursion and drops by one per node, text nodes included.
    // With 64, an element with 63 nodes below it passes and the 64th ends the walk, so a large
    // subtree is not traversed in full. The caller's variable is used up by the call.
    for (xmlNodePtr f = no->children; f; f = f->next)
        if (--limite <= 0 || !SubarvorePequena(f, limite))
            return false;
    return true;
}

std::string Serializar(xmlDocPtr doc) {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer)
        return {};
    std::string s;
    // XML_SAVE_NO_EMPTY writes "<a></a>" instead of "<a/>".
    if (xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_EMPTY)) {
        xmlSaveDoc(ctxt, doc);
        // Closing the context flushes pending output, so the buffer is read only afterwards.
        xmlSaveClose(ctxt);
        s.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                 static_cast<std::size_t>(xmlBufferLength(buffer)));
    }
    xmlBufferFree(buffer);
    return s;
}

// Schemas parsed once per run, by absolute file name; shared read-only
// between validations (each has its own validation context).
class CacheSchemas {
public:
    ~CacheSchemas() {
        for (auto& [nome, schema] : schemas_)
            xmlSchemaFree(schema);
    }
    // The schema, or null with the error text.
    xmlSchemaPtr Obter(const std::string& arquivo, std::string& erro) {
        // The normalised absolute name makes "x.xsd" and "d/../x.xsd" share one entry. With the
        // error_code form a failure doesn't throw, and the name as given becomes the key.
        std::error_code ec;
        std::string chave = std::filesystem::absolute(arquivo, ec).lexically_normal().string();
        if (ec)
            chave = arquivo;
        // The lock is held while parsing too, so two threads asking for the same new schema parse
        // it once; requests for other schemas wait meanwhile.
        std::lock_guard<std::mutex> trava(mutex_);
        if (auto it = schemas_.find(chave); it != schemas_.end())
            return it->second;
        UltimoErro ultimo;
        xmlSchemaParserCtxtPtr ctxt = xmlSchemaNewParserCtxt(chave.c_str());
        if (!ctxt) {
            erro = MensagemErroLibXml("Error: não foi possivel criar um contexto de validação para o Schema",
                                      xmlGetLastError());
            return nullptr;
        }
        xmlSchemaSetParserStructuredErrors(ctxt, GuardarErro, &ultimo);
        xmlSchemaPtr schema = xmlSchemaParse(ctxt);
        xmlSchemaFreeParserCtxt(ctxt);
        // A failed parse is not stored, so the next call reads the file again.
        if (!schema) {
            erro = MensagemErroLibXml("Erro: Schema inválido", ultimo.code, ultimo.message);
            return nullptr;
        }
        // The cache owns the schema until the program ends; callers must not free the pointer they
        // get.
        schemas_.emplace(chave, schema);
        return schema;
    }

private:
    std::mutex mutex_;
    std::map<std::string, xmlSchemaPtr> schemas_;
};

CacheSchemas& Schemas() {
    // Built on the first call, and the language makes that initialisation safe between threads.
    static CacheSchemas cache;
    return cache;
}

}  // namespace

void TDFeSSLXmlSignLibXml2::InicializarLibXml2() {
    // The member flag only spares this object the later calls; the once_flag is what limits the
    // setup to one run per process. The entity loader set below is global, so it also applies to
    // other users of libxml2 in the process.
    if (libXml2Iniciada_)
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // Schema includes and imports are read from local files only.
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    });
    libXml2Iniciada_ = true;
}

// Whatever the caller asked for is replaced. A derived class can choose another node here, but the
// lookups inside the signature still use kDSig.
void TDFeSSLXmlSignLibXml2::NomeNoAssinatura(std::string& nome, std::string& ns) {
    if (nome != "Signature")
        nome = "Signature";
    if (ns != kDSig)
        ns = kDSig;
}

xmlNodePtr TDFeSSLXmlSignLibXml2::EncontrarNoAssinatura(xmlDocPtr doc, std::string nome, std::string ns,
                                                        const std::string& elementoAssinado) {
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if (!raiz)
        return nullptr;
    NomeNoAssinatura(nome, ns);
    xmlNodePtr assinado = nullptr;
    // The search covers the direct children of the signed element's parent, or of the root when no
    // element is named, none is found or its parent has no name.
    xmlNodePtr escopo = raiz;
    const std::string local = NomeLocal(elementoAssinado);
    if (!local.empty()) {
        assinado = EncontrarNo(raiz, local, "");
        if (assinado && assinado->parent && assinado->parent->name)
            escopo = assinado->parent;
    }
    // Runs backwards from the last child to the signed element, so with several signatures the
    // last one wins. In <NFe><infNFe/><Signature/></NFe>, with infNFe signed, the scope is NFe and
    // the first node tried matches.
    for (xmlNodePtr n = xmlGetLastChild(escopo); n && n != assinado; n = n->prev)
        if (NoCorresponde(n, nome, ns))
            return n;
    if (assinado)
        for (xmlNodePtr n = assinado->next; n; n = n->next)
            if (NoCorresponde(n, nome, ns))
                return n;
    // As a last resort, only the very last child of the root is tried; if that is text or another
    // element the result is null.
    xmlNodePtr ultimo = xmlGetLastChild(raiz);
    return NoCorresponde(ultimo, nome, ns) ? ultimo : nullptr;
}

std::string TDFeSSLXmlSignLibXml2::CanonizarNo(xmlDocPtr doc, xmlNodePtr no) {
    std::string resultado;
    bool ok = false;
    // A null node, or the root itself, means the whole document. Comments are left out, as the
    // zero passed to libxml2 requests, and the returned count is the length in bytes.
    if (!no || no == xmlDocGetRootElement(doc)) {
        xmlChar* saida = nullptr;
        const int n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &saida);
        if (n >= 0 && saida) {
            resultado.assign(reinterpret_cast<const char*>(saida), static_cast<std::size_t>(n));
            ok = true;
        }
        xmlFree(saida);
    } else if (int limite = 64; SubarvorePequena(no, limite)) {
        // A small element (SignedInfo) is copied out rather than walking
        // the whole document for it.
        DocPtr separado(DocumentoDoElemento(no));
        // The copy becomes a root, so the recursive call takes the first branch and ends there.
        if (!separado)
            throw EVIRiDFeException::Create("Erro ao selecionar os elementos do XML.");
        return CanonizarNo(separado.get(), nullptr);
    } else {
        xmlOutputBufferPtr buffer = xmlAllocOutputBuffer(nullptr);
        if (!buffer)
            throw EVIRiDFeException::Create("Erro ao selecionar os elementos do XML.");
        // For larger elements libxml2 walks the complete document and the callback filters it,
        // which avoids a second copy of the subtree.
        const int n = xmlC14NExecute(doc, VisivelNaSubarvore, no, XML_C14N_1_0, nullptr, 0, buffer);
        if (n >= 0 && xmlOutputBufferGetContent(buffer)) {
            resultado.assign(reinterpret_cast<const char*>(xmlOutputBufferGetContent(buffer)),
                             xmlOutputBufferGetSize(buffer));
            ok = true;
        }
        xmlOutputBufferClose(buffer);
    }
    if (!ok)
        throw EVIRiDFeException::Create("Erro ao aplicar transformação C14N");
    return resultado;
}

std::string TDFeSSLXmlSignLibXml2::CanonizarElemento(xmlDocPtr doc, const std::string& nome) {
    const std::string local = NomeLocal(nome);
    // A blank name selects the whole document. Otherwise the first element with that local name is
    // used, in any namespace.
    if (Trim(local).empty())
        return CanonizarNo(doc, nullptr);
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    if (!raiz)
        throw EVIRiDFeException::Create("Erro: Falha ao localizar o nó Raiz");
    xmlNodePtr no = EncontrarNo(raiz, local, "");
    if (!no)
        throw EVIRiDFeException::Create("Erro: Falha ao localizar o nó de Assinatura");
    return CanonizarNo(doc, no);
}

xmlNodePtr TDFeSSLXmlSignLibXml2::InserirModeloAssinatura(xmlDocPtr doc, const std::string& modelo,
                                                          const std::string& docElement) {
    std::string erro;
    // The wrapper element gives the fragment the single root that a well-formed document needs;
    // only its children are carried over.
    DocPtr docModelo = Interpretar("<a>" + modelo + "</a>", erro);
    if (!docModelo)
        throw EVIRiDFeException::Create(erro);
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    // Unlike the base's text version, this one appends to the first element named docElement, or
    // to the root if the name is empty.
    xmlNodePtr destino = docElement.empty() ? raiz : EncontrarNo(raiz, NomeLocal(docElement), "");
    if (!destino)
        throw EVIRiDFeException::Create("Nenhum elemento encontrado");
    xmlNodePtr inserido = nullptr;
    for (xmlNodePtr n = xmlDocGetRootElement(docModelo.get())->children; n; n = n->next) {
        // The template's document is freed on return, so its nodes are copied into doc instead of
        // moved.
        xmlNodePtr copia = xmlDocCopyNode(n, doc, 1);
        if (!copia || !xmlAddChild(destino, copia))
            throw EVIRiDFeException::Create("Erro ao selecionar os elementos do XML.");
        if (!inserido && copia->type == XML_ELEMENT_NODE)
            inserido = copia;
    }
    if (!inserido)
        throw EVIRiDFeException::Create("Nenhum elemento encontrado");
    // The first element added is returned, which Assinar then fills in; doc owns it.
    return inserido;
}

std::string TDFeSSLXmlSignLibXml2::Assinar(const std::string& conteudoXML, const std::string& docElement,
                                           const std::string& infElement, const std::string& signatureNode,
                                           const std::string& selectionNamespaces, const std::string& idSignature,
                                           const std::string& idAttr, const std::string& idSignatureValue) {
    InicializarLibXml2();
    const bool utf8 = DeclaraUtf8(conteudoXML);
    // Text not declared as UTF-8 gets that declaration for the parser's sake, and it is taken off
    // again before returning.
    std::string xml = utf8 ? conteudoXML : DeclaracaoXMLUtf8 + RemoverDeclaracaoXML(conteudoXML);
    // The result carries no line breaks; they go before anything is
    // digested, so the signature covers exactly the text returned.
    xml = SemQuebras(xml);

    const std::string uri = ExtrairURIReferencia(xml, docElement, idAttr);
    std::string erro;
    DocPtr doc = Interpretar(xml, erro);
    if (!doc)
        throw EVIRiDFeException::Create(erro);
    RemoverQuebrasDoTexto(xmlDocGetRootElement(doc.get()));

    // Signing a signed document replaces its signature. The old one has to leave before the
    // digest, or the digest would cover a node missing from the result. Unlinking comes first
    // because xmlFreeNode doesn't repair the neighbours' pointers.
    if (xmlNodePtr antiga = EncontrarNoAssinatura(doc.get(), signatureNode, selectionNamespaces, infElement)) {
        xmlUnlinkNode(antiga);
        xmlFreeNode(antiga);
    }
    // Taken before the template is inserted, so with an empty URI the digest covers the document
    // without its signature.
    const std::string canonico =
        uri.empty() ? CanonizarNo(doc.get(), nullptr) : CanonizarElemento(doc.get(), infElement);

    TDFeSSL& ssl = DFeSSL();
    const std::string modelo = MontarModeloAssinatura(uri, true, idSignature, ssl.SSLDgst, idSignatureValue);
    xmlNodePtr assinatura = InserirModeloAssinatura(doc.get(), modelo, docElement);

    xmlNodePtr digestValue = EncontrarNo(assinatura, "DigestValue", kDSig);
    if (!digestValue)
        throw EVIRiDFeException::Create("Node DigestValue não encontrado");
    // The last argument selects the operation: false for a plain digest, true for the signature
    // below.
    const std::string digest = ssl.CalcHash(canonico, ssl.SSLDgst, outBase64, false);
    xmlNodeSetContent(digestValue, reinterpret_cast<const xmlChar*>(digest.c_str()));

    xmlNodePtr signedInfo = EncontrarNo(assinatura, "SignedInfo", kDSig);
    if (!signedInfo)
        throw EVIRiDFeException::Create("Node SignedInfo não encontrado");
    // SignedInfo contains DigestValue, so it is canonicalised only after that has been filled. It
    // is also already in its final place, because inclusive canonical form takes in the namespaces
    // of its ancestors.
    const std::string valor = ssl.CalcHash(CanonizarNo(doc.get(), signedInfo), ssl.SSLDgst, outBase64, true);
    xmlNodePtr signatureValue = EncontrarNo(assinatura, "SignatureValue", kDSig);
    if (!signatureValue)
        throw EVIRiDFeException::Create("Node SignatureValue não encontrado");
    // SignatureValue and the certificate lie outside SignedInfo, so filling them in now doesn't
    // alter what was signed.
    xmlNodeSetContent(signatureValue, reinterpret_cast<const xmlChar*>(valor.c_str()));

    xmlNodePtr certificado = EncontrarNo(assinatura, "X509Certificate", kDSig);
    if (!certificado)
        throw EVIRiDFeException::Create("Node X509Certificate não encontrado");
    xmlNodeSetContent(certificado, reinterpret_cast<const xmlChar*>(ssl.DadosCertificado().CertificadoBase64.c_str()));

    std::string assinado = Serializar(doc.get());
    if (!utf8)
        assinado = RemoverDeclaracaoXML(assinado);
    // The serialiser adds a line break after the declaration, which goes here.
    return SemQuebras(assinado);
}

bool TDFeSSLXmlSignLibXml2::Validar(const std::string& conteudoXML, const std::string& arqSchema,
                                    std::string& msgErro) {
    InicializarLibXml2();
    msgErro.clear();
    DocPtr doc = Interpretar(conteudoXML, msgErro);
    if (!doc)
        return false;
    if (!xmlDocGetRootElement(doc.get())) {
        msgErro = kFalhaParse;
        return false;
    }
    // The schema stays with the cache, so only the validation context is freed below.
    xmlSchemaPtr schema = Schemas().Obter(arqSchema, msgErro);
    if (!schema)
        return false;
    xmlSchemaValidCtxtPtr ctxt = xmlSchemaNewValidCtxt(schema);
    if (!ctxt) {
        msgErro = MensagemErroLibXml("Erro: Não foi possivel criar um contexto para o Schema", xmlGetLastError());
        return false;
    }
    // The context keeps a pointer to this variable, which therefore has to outlive the validation.
    UltimoErro ultimo;
    xmlSchemaSetValidStructuredErrors(ctxt, GuardarErro, &ultimo);
    const int r = xmlSchemaValidateDoc(ctxt, doc.get());
    xmlSchemaFreeValidCtxt(ctxt);
    // Zero means valid. A positive code for an invalid document and a negative one for an internal
    // failure both go on to the message.
    if (r == 0)
        return true;
    // The prefix is empty, so code 5 with message "x" reads " --> 5 - x". If no error was captured
    // the text comes back empty and the general message takes its place.
    msgErro = MensagemErroLibXml("", ultimo.code, ultimo.message);
    if (msgErro.empty())
        msgErro = "Erro indefinido, ao validar o Documento com o Schema";
    return false;
}

bool TDFeSSLXmlSignLibXml2::ValidarAssinatura(const std::string& conteudoXML, std::string& msgErro,
                                              const std::string& infElement, const std::string& signatureNode,
                                              const std::string& selectionNamespaces, const std::string&,
                                              const std::string&) {
    InicializarLibXml2();
    DocPtr doc = Interpretar(conteudoXML, msgErro);
    if (!doc)
        return false;
    xmlNodePtr raiz = xmlDocGetRootElement(doc.get());
    if (!raiz) {
        msgErro = "Erro: Falha ao localizar o nó Raiz";
        return false;
    }
    // The same lookup as in Assinar, so a signature written there is found again by the same
    // element name.
    xmlNodePtr assinatura = EncontrarNoAssinatura(doc.get(), signatureNode, selectionNamespaces, infElement);
    if (!assinatura) {
        msgErro = "Erro: Falha ao localizar o nó de Assinatura";
        return false;
    }
    std::string textoAssinatura;
    // LerDigestAssinatura reads text, so only this signature is written out; given the whole
    // document it would read the first SignatureMethod there, perhaps another signature's.
    if (xmlBufferPtr buffer = xmlBufferCreate()) {
        if (xmlNodeDump(buffer, doc.get(), assinatura, 0, 0) >= 0)
            textoAssinatura = reinterpret_cast<const char*>(xmlBufferContent(buffer));
        xmlBufferFree(buffer);
    }
    xmlNodePtr referencia = EncontrarNo(assinatura, "Reference", kDSig);
    std::string uri;
    // xmlGetProp returns an allocated copy that has to be freed. A missing Reference or URI leaves
    // uri empty, which selects the whole-document branch.
    if (xmlChar* u = referencia ? xmlGetProp(referencia, reinterpret_cast<const xmlChar*>("URI")) : nullptr) {
        uri = reinterpret_cast<const char*>(u);
        xmlFree(u);
    }
    std::string digest;
    Base64Decode(Conteudo(EncontrarNo(assinatura, "DigestValue", kDSig)), digest);
    // One algorithm, the one in SignatureMethod, serves both the digest and the signature,
    // matching Assinar, which uses SSLDgst for both.
    const TSSLDgst dgst = LerDigestAssinatura(textoAssinatura);

    std::string canonico;
    if (!uri.empty()) {
        canonico = CanonizarElemento(doc.get(), infElement);
    } else {
        // Enveloped: the whole document without its signature, which goes
        // back where it was for the check of SignedInfo.
        xmlNodePtr pai = assinatura->parent;
        // The next sibling is noted before unlinking clears it, and marks where the signature goes
        // back; null means it was the last child.
        xmlNodePtr seguinte = assinatura->next;
        xmlUnlinkNode(assinatura);
        try {
            canonico = CanonizarNo(doc.get(), nullptr);
        } catch (...) {
            // Once unlinked, the node no longer belongs to the document, so an exception here
            // would leak it without this.
            xmlFreeNode(assinatura);
            throw;
        }
        if (seguinte)
            xmlAddPrevSibling(seguinte, assinatura);
        else
            xmlAddChild(pai, assinatura);
    }

    TDFeSSL& ssl = DFeSSL();
    // The content is compared first, so a changed document is reported as such before any RSA
    // work.
    if (!ssl.ValidarHash(canonico, dgst, digest, false)) {
        msgErro = Format("DigestValue não confere. Conteúdo de \"%s\" foi alterado", infElement.c_str());
        return false;
    }
    // The document's own certificate checks the signature; the signing
    // certificate stays loaded for the next document.
    const std::string certificado = Trim(Conteudo(EncontrarNo(assinatura, "X509Certificate", kDSig)));
    xmlNodePtr signedInfo = EncontrarNo(assinatura, "SignedInfo", kDSig);
    if (!signedInfo)
        throw EVIRiDFeException::Create("Node SignedInfo não encontrado");
    std::string valor;
    // Without a certificate, or with a signature value that is empty or can't be decoded, there is
    // nothing to check and the answer is false.
    if (certificado.empty() || !Base64Decode(Conteudo(EncontrarNo(assinatura, "SignatureValue", kDSig)), valor) ||
        valor.empty())
        return false;
    // The digest just compared is itself part of SignedInfo, so this one check of the signature
    // also ties in the content.
    return ssl.ValidarHashComCertificado(CanonizarNo(doc.get(), signedInfo), dgst, valor, certificado);
}

}  // namespace pdv
