#pragma once
// Reading parsed request documents by local names (the services' own
// reading; the core's SefazChamada::Valor reads from the document's root).

#include <libxml/tree.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace pdv::sim {

inline bool NomeLocal(const xmlNode* no, std::string_view nome) {
    return no && no->type == XML_ELEMENT_NODE && nome == reinterpret_cast<const char*>(no->name);
}

// The first child element of that local name; null when none.
inline const xmlNode* FilhoXml(const xmlNode* no, std::string_view nome) {
    for (const xmlNode* f = no ? no->children : nullptr; f; f = f->next)
        if (NomeLocal(f, nome))
            return f;
    return nullptr;
}

inline std::vector<const xmlNode*> FilhosXml(const xmlNode* no, std::string_view nome) {
    std::vector<const xmlNode*> r;
    for (const xmlNode* f = no ? no->children : nullptr; f; f = f->next)
        if (NomeLocal(f, nome))
            r.push_back(f);
    return r;
}

// The text of an element (entities resolved); empty for null.
inline std::string ConteudoXml(const xmlNode* no) {
    if (!no)
        return {};
    xmlChar* c = xmlNodeGetContent(no);
    std::string t = c ? reinterpret_cast<const char*>(c) : "";
    xmlFree(c);
    return t;
}

// The text of the element reached from no by the path of local names.
inline std::string ValorXml(const xmlNode* no, std::initializer_list<std::string_view> caminho) {
    for (std::string_view nome : caminho)
        no = FilhoXml(no, nome);
    return ConteudoXml(no);
}

inline std::string AtributoXml(const xmlNode* no, const char* nome) {
    if (!no)
        return {};
    xmlChar* v = xmlGetProp(no, BAD_CAST nome);
    std::string r = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return r;
}

// An element written again as text (without an XML declaration).
inline std::string SerializarXml(const xmlNode* no) {
    xmlBufferPtr buf = xmlBufferCreate();
    xmlNodeDump(buf, no->doc, const_cast<xmlNode*>(no), 0, 0);
    std::string r(reinterpret_cast<const char*>(xmlBufferContent(buf)), static_cast<std::size_t>(xmlBufferLength(buf)));
    xmlBufferFree(buf);
    return r;
}

}  // namespace pdv::sim
