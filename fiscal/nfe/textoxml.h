#pragma once
// XML text as libxml2 reads it: the one decoding of character data (an
// answer sent escaped and the text of every field read) and the check that
// a text is one well-formed document (every SEFAZ answer, before any
// reader). Both refuse what no XML parser accepts with the same reasons, in
// Portuguese; libxml2's own (English) words are kept apart, for the log.
//
// Parsing never reaches the network, loads no DTD and expands no entity:
// a document type is refused, and an entity XML does not predefine is an
// undeclared one.

#include <optional>
#include <string>
#include <string_view>

namespace pdv {

class TVIRiXmlDocument;

// The text as XML character data reads, its references decoded once, in
// full: the five entities XML predefines and decimal and hexadecimal
// character references; a CDATA section gives its content as written; a
// line end (CR LF or a lone CR) reads as LF; blanks are kept. A text with
// nothing to decode is its own reading, told without a parse. nullopt,
// with the reason in Portuguese in erro, when the text is no such data: a
// bare "&" or "<", a reference to no character XML admits (&#0;, a
// surrogate, past U+10FFFF, a malformed one), another entity, markup,
// "]]>" outside CDATA, a character XML does not admit, or bytes that are
// not UTF-8.
std::optional<std::string> DecodificarEntidades(std::string_view texto, std::string* erro = nullptr);

// The plain text of a field the text reader found: DecodificarEntidades,
// the answer's own rules, with nothing of its own (it trims nothing: the
// readers trim a field, as the DOM's do). Where that refuses the text it
// raises EVIRiException with the same reason: a checked answer never
// holds such a field, and a document read from elsewhere that does is no
// XML, whose field no reader may take as written.
std::string ReverterFiltroTextoXML(std::string_view texto);

// Why a text is not one well-formed XML document: the reason in Portuguese,
// in the words the decoding gives (motivo), and what libxml2 said, with
// line and column, or where the bytes failed (detalhe, for the log only).
struct TXmlMalFormado {
    std::string motivo;
    std::string detalhe;
};

// Checks the text as one XML document, read as UTF-8 whatever its
// declaration says. nullopt when it is well formed. With arvore, the tree
// read is handed to it (its reader walks that tree and parses nothing
// again; a text above the DOM's limit, kTamanhoMaximoXml, is refused);
// without, no tree is built, so a large answer costs the check little
// memory.
std::optional<TXmlMalFormado> ConfereXml(std::string_view texto, TVIRiXmlDocument* arvore = nullptr);

}  // namespace pdv
