/*
 * Wraps a libxml2 tree in C++ objects that mirror it: each element, attribute and namespace
 * declaration has a wrapper, and destroying the wrapper also removes and frees the libxml2 object.
 * Loading goes through Analisa, which limits the size and refuses a DOCTYPE, and then through
 * Substitui, which swaps the tree and builds the wrappers recursively. Edits change both sides
 * together, so neither may be altered alone. Wrappers must be destroyed before the libxml2 memory
 * they point to, which fixes the order in the destructors. Saving reads the libxml2 tree, not the
 * wrappers.
 */
#include "fiscal/nfe/virixmldocument.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <cerrno>
#include <filesystem>
#include <istream>
#include <mutex>
#include <ostream>

#include "fiscal/nfe/virixmlbase.h"
#include "platform/falhaarquivo.h"
#include "platform/falhasistema.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// Points into s without copying, so the result must not outlive the string.
const xmlChar* X(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

std::string S(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// A libxml2 string handed to us, freed after copying.
std::string Toma(xmlChar* s) {
    std::string r = S(s);
    xmlFree(s);
    return r;
}

// A copy is returned because a later libxml2 call can overwrite the error. The line end that
// closes libxml2's messages is trimmed off.
std::string UltimoErro() {
    const xmlError* e = xmlGetLastError();
    std::string texto = e && e->message ? e->message : "";
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r'))
        texto.pop_back();
    return texto;
}

// Runs from the document's constructor, so the parser is initialised before the first parse, and
// once even when several threads create documents.
void InicializaLibXml() {
    static std::once_flag uma;
    std::call_once(uma, [] { xmlInitParser(); });
}

// No network, no entity substitution, no DTD loading; whatever libxml2's
// defaults say.
constexpr int kOpcoesLeitura = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// A parsed text, refused when it declares a document type: an answer or a
// fiscal document never needs one, and refusing it keeps entity tricks out.
std::string TextoGrandeDemais(std::uintmax_t tamanho) {
    return Format("Documento XML com %ju bytes excede o limite de %zu bytes", tamanho, kTamanhoMaximoXml);
}

// The caller owns the returned document and must free it or hand it to a TVIRiXmlDocument. Every
// failure is thrown, so the result is not null.
xmlDocPtr Analisa(const std::string& texto) {
    if (texto.size() > kTamanhoMaximoXml)
        throw EVIRiXmlException(TextoGrandeDemais(texto.size()));
    // Clears an earlier failure, so that the line, column and message below belong to this parse.
    xmlResetLastError();
    xmlDocPtr doc = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, nullptr, kOpcoesLeitura);
    if (!doc) {
        // Said in Portuguese, libxml2's own words after it as detail.
        const xmlError* e = xmlGetLastError();
        throw EVIRiXmlException(Format("XML mal formado (linha %d, coluna %d): %s", e ? e->line : 0, e ? e->int2 : 0,
                                       UltimoErro().c_str()));
    }
    if (doc->intSubset || doc->extSubset) {
        // Nobody else holds the document yet, so it has to be freed before the throw.
        xmlFreeDoc(doc);
        throw EVIRiXmlException("Documento XML com declaração de tipo (DOCTYPE) não é aceito");
    }
    return doc;
}

}  // namespace

// ---- Lists ----

template <class T>
void TVIRiXmlLista<T>::Remove(T* item) {
    // Matches by address, not by name. Erasing destroys the wrapper, and with it the libxml2
    // object, so item is dangling afterwards.
    for (auto it = itens_.begin(); it != itens_.end(); ++it)
        if (it->get() == item) {
            itens_.erase(it);
            return;
        }
    throw EVIRiXmlException("Item não se encontra na lista.");
}

// Remove is defined in this source file, so other files can link to it only for the types
// instantiated here.
template class TVIRiXmlLista<TVIRiXmlNode>;
template class TVIRiXmlLista<TVIRiXmlAttribute>;
template class TVIRiXmlLista<TVIRiXmlNamespace>;

// Gives the first match among the direct children. The list still owns the wrapper, so the pointer
// lasts only until that child is removed.
TVIRiXmlNode* TVIRiXMLNodeList::BuscaPorNome(const std::string& nome) const {
    for (const auto& n : itens_)
        if (n->Nome() == nome)
            return n.get();
    return nullptr;
}

std::vector<TVIRiXmlNode*> TVIRiXMLNodeList::BuscaTodosPorNome(const std::string& nome) const {
    std::vector<TVIRiXmlNode*> r;
    for (const auto& n : itens_)
        if (n->Nome() == nome)
            r.push_back(n.get());
    return r;
}

// Differs from BuscaPorNome when the stored name itself holds a prefix, as with "ns1:Rps": this
// search finds it as "Rps", the other needs the full text.
TVIRiXmlNode* TVIRiXMLNodeList::BuscaPorNomeLocal(const std::string& nome) const {
    for (const auto& n : itens_)
        if (n->NomeLocal() == nome)
            return n.get();
    return nullptr;
}

std::vector<TVIRiXmlNode*> TVIRiXMLNodeList::BuscaTodosPorNomeLocal(const std::string& nome) const {
    std::vector<TVIRiXmlNode*> r;
    for (const auto& n : itens_)
        if (n->NomeLocal() == nome)
            r.push_back(n.get());
    return r;
}

TVIRiXmlAttribute* TVIRiXMLAttributeList::BuscaPorNome(const std::string& nome) const {
    for (const auto& a : itens_)
        if (a->Nome() == nome)
            return a.get();
    return nullptr;
}

TVIRiXmlNamespace* TVIRiXMLNamespaceList::NovoNamespace(const std::string& uri, const std::string& prefixo) {
    xmlNsPtr ns = xmlNewNs(dono_->NoXml, X(uri), X(prefixo));
    if (!ns)
        throw EVIRiXmlException("Erro ao adicionar namespace");
    // Besides declaring the namespace, this puts the element itself in it; AdicionaNamespace only
    // declares.
    xmlSetNs(dono_->NoXml, ns);
    return Adiciona(std::make_unique<TVIRiXmlNamespace>(dono_, ns));
}

// ---- Namespace declarations ----

TVIRiXmlNamespace::~TVIRiXmlNamespace() {
    if (!NsXml || !No || !No->NoXml)
        return;
    xmlNodePtr el = No->NoXml;
    // Out of the element's chain of declarations, then freed; the element
    // stops pointing at it.
    xmlNsPtr* elo = &el->nsDef;
    // elo points at the link and not at the declaration, so removing the first of the chain needs
    // no special case.
    while (*elo && *elo != NsXml)
        elo = &(*elo)->next;
    if (*elo) {
        *elo = NsXml->next;
        if (el->ns == NsXml)
            el->ns = nullptr;
        NsXml->next = nullptr;
        xmlFreeNs(NsXml);
    }
    NsXml = nullptr;
}

std::string TVIRiXmlNamespace::Prefixo() const { return S(NsXml->prefix); }
std::string TVIRiXmlNamespace::Namespace() const { return S(NsXml->href); }
// A change of one half rebuilds the declaration with the other half unchanged. That half is passed
// as a copy, which stays valid when the old declaration is freed.
void TVIRiXmlNamespace::SetPrefixo(const std::string& prefixo) { Substitui(Namespace(), prefixo); }
void TVIRiXmlNamespace::SetNamespace(const std::string& uri) { Substitui(uri, Prefixo()); }

void TVIRiXmlNamespace::Substitui(const std::string& uri, const std::string& prefixo) {
    xmlNodePtr el = No->NoXml;
    // A new declaration in the old one's place in the chain.
    xmlNsPtr novo = static_cast<xmlNsPtr>(xmlMalloc(sizeof(xmlNs)));
    if (!novo)
        throw EVIRiXmlException("Erro ao adicionar namespace");
    *novo = xmlNs{};
    novo->type = XML_LOCAL_NAMESPACE;
    novo->href = xmlStrdup(X(uri));
    // A null prefix is how libxml2 marks a default namespace, so an empty one must not be stored
    // as an empty string.
    novo->prefix = prefixo.empty() ? nullptr : xmlStrdup(X(prefixo));
    xmlNsPtr* elo = &el->nsDef;
    while (*elo && *elo != NsXml)
        elo = &(*elo)->next;
    novo->next = NsXml->next;
    if (*elo)
        *elo = novo;
    // The element may be using the old declaration, which is freed just below, so it is moved to
    // the new one first.
    if (el->ns == NsXml)
        el->ns = novo;
    NsXml->next = nullptr;
    xmlFreeNs(NsXml);
    NsXml = novo;
}

// ---- Attributes ----

TVIRiXmlAttribute::~TVIRiXmlAttribute() {
    // Unlinks and frees the attribute, so the element must still exist at this point.
    if (AtributoXml)
        xmlRemoveProp(AtributoXml);
}

std::string TVIRiXmlAttribute::Nome() const { return S(AtributoXml->name); }

void TVIRiXmlAttribute::SetNome(const std::string& nome) {
    if (nome.empty())
        throw EVIRiXmlException("O nome do atributo não pode ser vazio.");
    // Read before the removal, because the value is looked up through the old attribute. The
    // renamed attribute is a new one, created by xmlSetProp.
    const std::string valor = Conteudo();
    xmlRemoveProp(AtributoXml);
    AtributoXml = xmlSetProp(No->NoXml, X(nome), X(valor));
}

std::string TVIRiXmlAttribute::Conteudo() const { return Toma(xmlGetNoNsProp(No->NoXml, AtributoXml->name)); }

void TVIRiXmlAttribute::SetConteudo(const std::string& valor) {
    AtributoXml = xmlSetProp(No->NoXml, AtributoXml->name, X(valor));
}

// ---- Elements ----

TVIRiXmlNode::TVIRiXmlNode(TVIRiXmlDocument* documento, _xmlNode* no)
    : NoXml(no), Documento(documento), Namespaces(this) {
    if (!documento)
        throw EVIRiXmlException("XmlDocument não pode ser nulo.");
    if (!no)
        throw EVIRiXmlException("XmlNode não pode ser nulo.");
    // The wrappers for the whole subtree are built here at once, each child repeating this for its
    // own children. Text, comments and CDATA get no wrapper and are reached through Conteudo.
    for (xmlNsPtr ns = no->nsDef; ns; ns = ns->next)
        Namespaces.Adiciona(std::make_unique<TVIRiXmlNamespace>(this, ns));
    for (xmlAttrPtr a = no->properties; a; a = a->next)
        Atributos.Adiciona(std::make_unique<TVIRiXmlAttribute>(this, a));
    for (xmlNodePtr f = no->children; f; f = f->next)
        if (f->type == XML_ELEMENT_NODE)
            Filhos.Adiciona(std::make_unique<TVIRiXmlNode>(documento, f));
}

TVIRiXmlNode::~TVIRiXmlNode() {
    // The wrappers below first (deepest first), then the element itself.
    Filhos.Limpa();
    Atributos.Limpa();
    // Attribute and namespace wrappers work on the element when they are destroyed, so their lists
    // are emptied while it is still allocated.
    Namespaces.Limpa();
    if (NoXml) {
        // Freeing alone would leave the parent and siblings pointing at the element, so it is
        // unlinked first.
        xmlUnlinkNode(NoXml);
        xmlFreeNode(NoXml);
    }
}

std::string TVIRiXmlNode::Nome() const { return S(NoXml->name); }

void TVIRiXmlNode::SetNome(const std::string& nome) {
    if (nome.empty())
        throw EVIRiXmlException("O nome do nó não pode ser vazio.");
    xmlNodeSetName(NoXml, X(nome));
}

std::string TVIRiXmlNode::NomeLocal() const {
    const std::string nome = Nome();
    const auto p = nome.find(':');
    return p == std::string::npos ? nome : nome.substr(p + 1);
}

// Joins the text of all descendants too, not just the element's own. libxml2 allocates the result,
// which Toma copies and frees.
std::string TVIRiXmlNode::Conteudo() const { return Toma(xmlNodeGetContent(NoXml)); }

void TVIRiXmlNode::SetConteudo(const std::string& texto) {
    // CDATA takes a separate path: the section is added beside the existing children, and only a
    // section from an earlier call is replaced.
    if (texto.find("CDATA") != std::string::npos) {
        std::string dentro;
        const auto ini = texto.find("<![CDATA[");
        if (ini != std::string::npos) {
            // The opening marker is 9 characters long: in "<![CDATA[a<b]]>" ini is 0 and fim is
            // 12, so the 3 characters from position 9, "a<b", are kept.
            const auto fim = texto.find("]]>", ini + 9);
            if (fim != std::string::npos)
                dentro = texto.substr(ini + 9, fim - ini - 9);
        }
        xmlNodePtr cdata = xmlNewCDataBlock(NoXml->doc, X(dentro), static_cast<int>(dentro.size()));
        xmlAddChild(NoXml, cdata);
        if (NoCData) {
            xmlUnlinkNode(NoCData);
            xmlFreeNode(NoCData);
        }
        NoCData = cdata;
        return;
    }
    // The new content replaces every child, the wrapped elements included:
    // their wrappers go first so none is left pointing at a freed element.
    Filhos.Limpa();
    xmlNodeSetContent(NoXml, X(texto));
    // The call above freed the old section with the other children, so a later CDATA call must not
    // try to free it again.
    NoCData = nullptr;
}

// Strict, unlike LeInteiroTolerante: the whole trimmed text must be a number that fits in 32 bits.
// For "12a" stoll stops after 2 of 3 characters, so the text is refused.
std::int32_t TVIRiXmlNode::ComoInteiro() const {
    const std::string t = Trim(Conteudo());
    std::size_t usado = 0;
    long long v = 0;
    try {
        v = std::stoll(t, &usado);
    } catch (...) {
        usado = 0;
    }
    // The test for empty is needed because usado and the size would both be 0 and count as a
    // match.
    if (t.empty() || usado != t.size() || v < INT32_MIN || v > INT32_MAX)
        throw EVIRiException("\"" + t + "\" não é um número inteiro válido");
    return static_cast<std::int32_t>(v);
}

double TVIRiXmlNode::ComoReal() const {
    const std::string t = Trim(Conteudo());
    std::size_t usado = 0;
    double v = 0;
    try {
        // stod follows the C locale: where that uses a point, "1,5" stops after one character and
        // is refused below.
        v = std::stod(t, &usado);
    } catch (...) {
        usado = 0;
    }
    if (t.empty() || usado != t.size())
        throw EVIRiException("\"" + t + "\" não é um número válido");
    return v;
}

DateTime TVIRiXmlNode::ComoDataHora(const std::string& formato) const {
    const std::string t = Trim(Conteudo());
    // Empty and "0" both stand for no date. Otherwise the format only supplies the order of the
    // parts; its separators are not checked against the text.
    if (t.empty() || t == "0")
        return DateTime();
    return LeDataHoraTexto(t, OrdemDoFormato(formato));
}

std::string TVIRiXmlNode::Xml() const {
    xmlBufferPtr buf = xmlBufferCreate();
    // The two zeros ask for no indentation level and no formatting, so the element is written
    // without added blanks.
    xmlNodeDump(buf, NoXml->doc, NoXml, 0, 0);
    std::string r(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    xmlBufferFree(buf);
    return r;
}

TVIRiXmlNode* TVIRiXmlNode::AdicionaFilho(const std::string& nome, const std::string& uri, const std::string& prefixo) {
    return AnexaFilho(Documento->CriaNo(nome, uri, prefixo));
}

// Takes ownership of the wrapper and links its element as the last child, so the tree and the list
// grow together. The returned pointer is owned by Filhos; a null wrapper gives null.
TVIRiXmlNode* TVIRiXmlNode::AnexaFilho(std::unique_ptr<TVIRiXmlNode> no) {
    if (!no || !no->NoXml)
        return nullptr;
    no->NoXml = xmlAddChild(NoXml, no->NoXml);
    no->Documento = Documento;
    return Filhos.Adiciona(std::move(no));
}

void TVIRiXmlNode::AdicionaFilhosXml(const std::string& texto) {
    if (texto.empty())
        return;
    // The parser accepts a single root, so the wrapping element lets the text hold several
    // elements side by side. Text between them is not copied.
    const std::string envolto = "<a>" + texto + "</a>";
    xmlDocPtr separado = Analisa(envolto);
    std::vector<std::unique_ptr<TVIRiXmlNode>> copias;
    try {
        for (xmlNodePtr f = xmlDocGetRootElement(separado)->children; f; f = f->next)
            if (f->type == XML_ELEMENT_NODE) {
                // Copied with all its descendants into this document, because the separate one is
                // freed before the copies are attached.
                xmlNodePtr copia = xmlDocCopyNode(f, NoXml->doc, 1);
                if (!copia)
                    throw EVIRiXmlException(UltimoErro());
                // Kept aside until every copy has succeeded, so a failure leaves this element as
                // it was.
                copias.push_back(std::make_unique<TVIRiXmlNode>(Documento, copia));
            }
    } catch (...) {
        // Destroys the wrappers made so far, which frees their copied elements; the parsed
        // document is freed separately.
        copias.clear();
        xmlFreeDoc(separado);
        throw;
    }
    xmlFreeDoc(separado);
    for (auto& c : copias)
        AnexaFilho(std::move(c));
}

TVIRiXmlAttribute* TVIRiXmlNode::AdicionaAtributo(const std::string& nome, const std::string& valor) {
    xmlAttrPtr a = xmlSetProp(NoXml, X(nome), X(valor));
    if (!a)
        throw EVIRiXmlException("Erro ao adicionar atributo");
    // Setting a name already present changes that attribute in place, so its wrapper is returned.
    // A second wrapper over the same attribute would free it twice.
    for (const auto& existente : Atributos)
        if (existente->AtributoXml == a)
            return existente.get();
    return Atributos.Adiciona(std::make_unique<TVIRiXmlAttribute>(this, a));
}

TVIRiXmlNamespace* TVIRiXmlNode::AdicionaNamespace(const std::string& uri, const std::string& prefixo) {
    if (Trim(uri).empty())
        throw EVIRiXmlException("Erro Namespace não pode ser vazio ou nulo");
    const std::string p = Trim(prefixo);
    // A blank prefix declares the default namespace. libxml2 gives null when the element already
    // declares this prefix, and that becomes the exception.
    xmlNsPtr ns = xmlNewNs(NoXml, X(uri), p.empty() ? nullptr : X(p));
    if (!ns)
        throw EVIRiXmlException("Erro ao adicionar namespace");
    return Namespaces.Adiciona(std::make_unique<TVIRiXmlNamespace>(this, ns));
}

namespace {

// Steps one item per call and resets the cursor to -1 at the end. With two items, starting from
// -1, the calls give items 0 and 1, then false, and the next call starts over. A loop left early
// keeps its place, so the following one resumes there.
template <class Lista, class T>
bool Proximo(const Lista& lista, int& cursor, T*& saida) {
    ++cursor;
    if (cursor < static_cast<int>(lista.Count())) {
        saida = lista.Items(static_cast<std::size_t>(cursor));
        return true;
    }
    cursor = -1;
    saida = nullptr;
    return false;
}

}  // namespace

// Each kind has its own cursor in the node, so loops over children and attributes can be nested,
// but two loops over the same kind on one node would disturb each other.
bool TVIRiXmlNode::ProximoNamespace(TVIRiXmlNamespace*& ns) { return Proximo(Namespaces, cursorNs_, ns); }
bool TVIRiXmlNode::ProximoFilho(TVIRiXmlNode*& no) { return Proximo(Filhos, cursorFilho_, no); }
bool TVIRiXmlNode::ProximoAtributo(TVIRiXmlAttribute*& atributo) {
    return Proximo(Atributos, cursorAtributo_, atributo);
}

// ---- Document ----

TVIRiXmlDocument::TVIRiXmlDocument(const std::string& nomeRaiz, const std::string& uri, const std::string& prefixo) {
    InicializaLibXml();
    DocXml = xmlNewDoc(X("1.0"));
    // An empty name makes a document without a root, to be given one by a load or by DefineRaiz.
    if (!nomeRaiz.empty()) {
        auto raiz = CriaNo(nomeRaiz);
        DefineRaiz(std::move(raiz));
        if (!uri.empty())
            raiz_->AdicionaNamespace(uri, prefixo);
    }
}

TVIRiXmlDocument::~TVIRiXmlDocument() {
    // Destroying the wrappers frees the elements one by one, so it has to come before xmlFreeDoc
    // releases what is left.
    raiz_.reset();
    if (DocXml)
        xmlFreeDoc(DocXml);
}

// Takes ownership of novo. The old tree and its wrappers are destroyed, so pointers obtained from
// them earlier are no longer valid.
void TVIRiXmlDocument::Substitui(_xmlDoc* novo) {
    raiz_.reset();
    if (DocXml)
        xmlFreeDoc(DocXml);
    DocXml = novo;
    xmlNodePtr raiz = xmlDocGetRootElement(DocXml);
    if (!raiz)
        throw EVIRiXmlException(UltimoErro());
    raiz_ = std::make_unique<TVIRiXmlNode>(this, raiz);
}

// Parsing comes first: when Analisa throws, the current document is still whole.
void TVIRiXmlDocument::CarregaXml(const std::string& texto) { Substitui(Analisa(texto)); }

void TVIRiXmlDocument::CarregaArquivo(const std::string& caminho) {
    // Sized before it is read: an oversized file is not loaded at all.
    std::error_code erro;
    const std::uintmax_t tamanho = std::filesystem::file_size(caminho, erro);
    // When the size cannot be obtained the check is skipped, and the read below reports the
    // failure.
    if (!erro && tamanho > kTamanhoMaximoXml)
        throw EVIRiXmlException(TextoGrandeDemais(tamanho));
    const auto texto = ReadFileText(caminho);
    if (!texto)
        throw EVIRiXmlException(FalhaDeArquivo("ler o documento XML", caminho, MotivoFalhaSistema(errno)));
    CarregaXml(*texto);
}

void TVIRiXmlDocument::CarregaStream(std::istream& entrada) {
    // Read in pieces, and no further than one piece past the limit.
    std::string texto;
    char pedaco[64 * 1024];
    // The last read usually falls short and fails, yet gcount still tells what arrived. 100 KB
    // comes as 64 KB, then 36 KB from a failed read, and the next read, with 0, ends the loop.
    while (entrada.read(pedaco, sizeof pedaco) || entrada.gcount() > 0) {
        texto.append(pedaco, static_cast<std::size_t>(entrada.gcount()));
        if (texto.size() > kTamanhoMaximoXml)
            throw EVIRiXmlException(Format("Documento XML excede o limite de %zu bytes", kTamanhoMaximoXml));
    }
    CarregaXml(texto);
}

std::string TVIRiXmlDocument::Xml() const {
    xmlBufferPtr buf = xmlBufferCreate();
    xmlSaveCtxtPtr ctx = xmlSaveToBuffer(buf, "UTF-8", OpcoesSalvar);
    long r = ctx ? xmlSaveDoc(ctx, DocXml) : -1;
    // Closing flushes the pending output into the buffer, so the text can be read only after it,
    // and a failure here counts as a failed save.
    if (ctx && xmlSaveClose(ctx) < 0)
        r = -1;
    std::string texto;
    if (r >= 0)
        texto.assign(reinterpret_cast<const char*>(xmlBufferContent(buf)), xmlBufferLength(buf));
    // Freed before the throw, so that the buffer is released on failure too.
    xmlBufferFree(buf);
    if (r < 0)
        throw EVIRiXmlException(UltimoErro());
    return texto;
}

void TVIRiXmlDocument::SalvaArquivo(const std::string& caminho) const {
    xmlSaveCtxtPtr ctx = xmlSaveToFilename(caminho.c_str(), "UTF-8", OpcoesSalvar);
    long r = ctx ? xmlSaveDoc(ctx, DocXml) : -1;
    // Closing writes out what is still buffered, so a write error may show only here.
    if (ctx && xmlSaveClose(ctx) < 0)
        r = -1;
    if (r < 0)
        throw EVIRiXmlException(UltimoErro());
}

// The text is complete before anything is written, so a failed conversion throws without touching
// the stream.
void TVIRiXmlDocument::SalvaStream(std::ostream& saida) const { saida << Xml(); }

std::string TVIRiXmlDocument::Nome() const {
    return S(reinterpret_cast<const xmlChar*>(DocXml ? DocXml->name : nullptr));
}

// The element belongs to this document but is not yet in its tree. The caller owns the wrapper,
// and dropping it unattached frees the element.
std::unique_ptr<TVIRiXmlNode> TVIRiXmlDocument::CriaNo(const std::string& nome, const std::string& uri,
                                                       const std::string& prefixo) {
    xmlNodePtr no = xmlNewDocNode(DocXml, nullptr, X(nome), nullptr);
    auto wrapper = std::make_unique<TVIRiXmlNode>(this, no);
    if (!uri.empty())
        wrapper->AdicionaNamespace(uri, prefixo);
    return wrapper;
}

void TVIRiXmlDocument::DefineRaiz(std::unique_ptr<TVIRiXmlNode> no) {
    // Frees the old root element with its subtree, so none is left over when the new root is set
    // below. A null argument therefore just empties the document.
    raiz_.reset();
    if (!no)
        return;
    raiz_ = std::move(no);
    raiz_->Documento = this;
    xmlDocSetRootElement(DocXml, raiz_->NoXml);
}

// DocXml stays allocated, so DefineRaiz can give the document a new root later.
void TVIRiXmlDocument::LiberaRaiz() { raiz_.reset(); }

}  // namespace pdv
