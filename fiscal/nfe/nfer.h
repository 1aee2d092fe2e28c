#pragma once
// Reader of an NF-e or NFC-e in the national XML layout (a bare NFe or an
// nfeProc with its protocol) into the document model, on the text-scanning
// reader. It reads every field the writer writes, under the same tag, group
// by group in the layout's order; a missing group or field leaves the
// model's value behind. A document above TamanhoMaximo, one with a DOCTYPE
// or entity references, one without the Id or versao attribute of infNFe,
// one whose Id key disagrees with its header, a malformed date and a
// malformed item number raise.

#include "fiscal/nfe/leitor.h"
#include "fiscal/nfe/pcnnfe.h"

namespace pdv {

// What an XML text declares that a reader would expand or fetch: "DOCTYPE"
// or "ENTITY" (letters compared without case), "" when neither.
std::string_view DeclaracaoNoXml(std::string_view xml);
// The first reference to a named entity other than the five of XML
// ("file" for "&file;"), which only a declaration could give a meaning; ""
// when none.
std::string EntidadeNaoPredefinida(std::string_view xml);

class TNFeR {
public:
    explicit TNFeR(TNFe& nfe) : NFe(nfe) {}

    TLeitor Leitor;  // its Arquivo holds the document text
    TNFe& NFe;

    // The authorisers take at most 500 KB in a batch: no real document, with
    // its protocol, comes near this size.
    static constexpr std::size_t TamanhoMaximo = 1024 * 1024;

    // Reads Leitor.Arquivo into NFe; true, or throws EVIRiException.
    bool LeXmlNFe();

private:
    void ConfereChave();
    void LeIde();
    void LeNFref();
    void LeEmit();
    void LeAvulsa();
    void LeDest();
    void LeLocais();
    void LeAutXML();
    void LeItens();
    void LeItem(TDetCollectionItem& item);
    void LeProd(TDetCollectionItem& item);
    void LeComb(TComb& comb);
    void LeImposto(TDetCollectionItem& item);
    void LeICMS(TICMS& icms);
    void LeTotal();
    void LeTransp();
    void LeCobr();
    void LePag();
    void LeInfAdic();
    void LeExportaCompraCana();
    void LeFinais();

    char aspas_ = '"';  // the quote of the document's attributes
};

}  // namespace pdv
