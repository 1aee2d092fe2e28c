#pragma once
// A small object layer over the libxml2 tree: a document that owns its
// libxml2 document, and wrappers of its elements, namespace declarations and
// attributes held in lists that mirror the tree. The readers of the SEFAZ
// answers parse with it and find elements and attributes by name.
//
// Parsing never reaches the network and refuses any document type
// declaration, so no external entity is fetched and no entity is expanded.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/exceptions.h"

struct _xmlDoc;
struct _xmlNode;
struct _xmlNs;
struct _xmlAttr;

namespace pdv {

class EVIRiXmlException : public EVIRiException {
public:
    using EVIRiException::EVIRiException;
};

class TVIRiXmlDocument;
class TVIRiXmlNode;
class TVIRiXmlNamespace;
class TVIRiXmlAttribute;

// A list of wrappers owned by a node, in document order.
template <class T>
class TVIRiXmlLista {
public:
    std::size_t Count() const { return itens_.size(); }
    T* Items(std::size_t i) const { return itens_.at(i).get(); }
    T* Adiciona(std::unique_ptr<T> item) {
        itens_.push_back(std::move(item));
        return itens_.back().get();
    }
    // Destroys the wrapper (and its libxml2 object); "Item não se encontra
    // na lista." when it is not in this list.
    void Remove(T* item);
    void Limpa() {
        while (!itens_.empty())
            itens_.pop_back();
    }

    auto begin() const { return itens_.begin(); }
    auto end() const { return itens_.end(); }

protected:
    std::vector<std::unique_ptr<T>> itens_;
};

class TVIRiXMLNodeList : public TVIRiXmlLista<TVIRiXmlNode> {
public:
    TVIRiXmlNode* BuscaPorNome(const std::string& nome) const;
    std::vector<TVIRiXmlNode*> BuscaTodosPorNome(const std::string& nome) const;
    TVIRiXmlNode* BuscaPorNomeLocal(const std::string& nome) const;
    std::vector<TVIRiXmlNode*> BuscaTodosPorNomeLocal(const std::string& nome) const;
};

class TVIRiXMLAttributeList : public TVIRiXmlLista<TVIRiXmlAttribute> {
public:
    TVIRiXmlAttribute* BuscaPorNome(const std::string& nome) const;
};

class TVIRiXMLNamespaceList : public TVIRiXmlLista<TVIRiXmlNamespace> {
public:
    explicit TVIRiXMLNamespaceList(TVIRiXmlNode* dono) : dono_(dono) {}
    // A declaration on the owning element with the two texts as given, made
    // the element's own namespace.
    TVIRiXmlNamespace* NovoNamespace(const std::string& uri, const std::string& prefixo);

private:
    TVIRiXmlNode* dono_;
};

class TVIRiXmlNamespace {
public:
    TVIRiXmlNamespace(TVIRiXmlNode* no, _xmlNs* ns) : No(no), NsXml(ns) {}
    ~TVIRiXmlNamespace();
    TVIRiXmlNamespace(const TVIRiXmlNamespace&) = delete;
    TVIRiXmlNamespace& operator=(const TVIRiXmlNamespace&) = delete;

    std::string Prefixo() const;
    void SetPrefixo(const std::string& prefixo);
    std::string Namespace() const;
    void SetNamespace(const std::string& uri);

    TVIRiXmlNode* No;
    _xmlNs* NsXml;

private:
    void Substitui(const std::string& uri, const std::string& prefixo);
};

class TVIRiXmlAttribute {
public:
    TVIRiXmlAttribute(TVIRiXmlNode* no, _xmlAttr* atributo) : No(no), AtributoXml(atributo) {}
    ~TVIRiXmlAttribute();
    TVIRiXmlAttribute(const TVIRiXmlAttribute&) = delete;
    TVIRiXmlAttribute& operator=(const TVIRiXmlAttribute&) = delete;

    std::string Nome() const;
    void SetNome(const std::string& nome);
    std::string Conteudo() const;
    void SetConteudo(const std::string& valor);

    TVIRiXmlNode* No;
    _xmlAttr* AtributoXml;
};

class TVIRiXmlNode {
public:
    TVIRiXmlNode(TVIRiXmlDocument* documento, _xmlNode* no);
    ~TVIRiXmlNode();
    TVIRiXmlNode(const TVIRiXmlNode&) = delete;
    TVIRiXmlNode& operator=(const TVIRiXmlNode&) = delete;

    std::string Nome() const;
    void SetNome(const std::string& nome);
    std::string NomeLocal() const;
    // Text of the element and all its descendants, entities resolved.
    std::string Conteudo() const;
    // A text holding "CDATA" becomes (or replaces) one CDATA section; any
    // other text replaces the element's whole content, child elements
    // included.
    void SetConteudo(const std::string& texto);

    std::string ComoTexto() const { return Conteudo(); }
    std::int32_t ComoInteiro() const;
    double ComoReal() const;
    // The format gives the order of day, month and year ("DD/MM/YYYY",
    // "YYYY-MM-DD", "MM/DD/YYYY"); an empty text or "0" is day zero.
    DateTime ComoDataHora(const std::string& formato) const;
    DateTime ComoData(const std::string& formato) const { return ComoDataHora(formato); }
    DateTime ComoHora(const std::string& formato) const { return ComoDataHora(formato); }
    // The element and its subtree as XML, unformatted.
    std::string Xml() const;

    TVIRiXmlNode* AdicionaFilho(const std::string& nome, const std::string& uri = "", const std::string& prefixo = "");
    TVIRiXmlNode* AnexaFilho(std::unique_ptr<TVIRiXmlNode> no);
    // Copies the elements of an XML fragment as the last children; a
    // fragment that does not parse adds nothing and raises.
    void AdicionaFilhosXml(const std::string& texto);
    TVIRiXmlAttribute* AdicionaAtributo(const std::string& nome, const std::string& valor);
    TVIRiXmlNamespace* AdicionaNamespace(const std::string& uri, const std::string& prefixo);

    // Each steps its own cursor: the next entry, or nullptr once (then the
    // cursor starts again).
    bool ProximoNamespace(TVIRiXmlNamespace*& ns);
    bool ProximoFilho(TVIRiXmlNode*& no);
    bool ProximoAtributo(TVIRiXmlAttribute*& atributo);

    _xmlNode* NoXml;
    _xmlNode* NoCData = nullptr;
    TVIRiXmlDocument* Documento;
    TVIRiXMLNamespaceList Namespaces;
    TVIRiXMLNodeList Filhos;
    TVIRiXMLAttributeList Atributos;

private:
    friend class TVIRiXmlDocument;
    int cursorNs_ = -1, cursorFilho_ = -1, cursorAtributo_ = -1;
};

// The largest text the DOM reads: far above any real answer or document
// (the authorisers take batches of at most 500 KB), far below what would
// exhaust the station's memory once parsed.
constexpr std::size_t kTamanhoMaximoXml = 2 * 1024 * 1024;

class TVIRiXmlDocument {
public:
    explicit TVIRiXmlDocument(const std::string& nomeRaiz = "", const std::string& uri = "",
                              const std::string& prefixo = "");
    ~TVIRiXmlDocument();
    TVIRiXmlDocument(const TVIRiXmlDocument&) = delete;
    TVIRiXmlDocument& operator=(const TVIRiXmlDocument&) = delete;

    // Parses the text (its encoding from its declaration, UTF-8 when none)
    // and replaces the tree; a text that does not parse, or is longer than
    // kTamanhoMaximoXml, leaves the old tree.
    void CarregaXml(const std::string& texto);
    // Takes a libxml2 document read elsewhere (ConfereXml's tree) as its
    // own and replaces the tree with it.
    void AssumeDocumento(_xmlDoc* documento) { Substitui(documento); }
    void CarregaArquivo(const std::string& caminho);
    void CarregaStream(std::istream& entrada);
    std::string Xml() const;
    void SalvaArquivo(const std::string& caminho) const;
    void SalvaStream(std::ostream& saida) const;
    std::string Nome() const;

    std::unique_ptr<TVIRiXmlNode> CriaNo(const std::string& nome, const std::string& uri = "",
                                         const std::string& prefixo = "");
    void DefineRaiz(std::unique_ptr<TVIRiXmlNode> no);
    void LiberaRaiz();
    TVIRiXmlNode* Raiz() const { return raiz_.get(); }

    _xmlDoc* DocXml = nullptr;
    int OpcoesSalvar = 1 | 32;  // format, as XML

private:
    void Substitui(_xmlDoc* novo);
    std::unique_ptr<TVIRiXmlNode> raiz_;
};

}  // namespace pdv
