#pragma once
// The TEF receipts and the top-up stub on the station's receipt printer:
// free-text stubs with the store, station and operator header.
#include <string>
#include <vector>

#include "checkout/tefsitef.h"

namespace pdv {

class TVIRiPosPrinter;

class TImpressaoTef : public ITefImpressao {
public:
    TImpressaoTef(TVIRiPosPrinter& impressora, const TPontoVenda& pontoVenda)
        : impressora_(impressora), pontoVenda_(pontoVenda) {}

    std::string NomeLoja;  // the store's name in the header

    // The title upper-cased and emphasised between single lines, the header,
    // the text, a single line, four line feeds and a total cut. Texts print
    // as they are: a "<" in them is no printer markup.
    Status ImprimeCanhotoAvulso(const std::string& titulo, const std::string& texto) override;
    Status ImprimeCanhotoRecarga(const TSQLRecarga& recarga, std::int32_t via) override;
    void AbrirGaveta() override;

    // The markup of a stub, one line per entry; the lines are markup already.
    std::vector<std::string> MarkupCanhoto(const std::string& titulo, const std::vector<std::string>& linhas) const;

private:
    // A plain text broken between words to the printer's columns (of its
    // condensed print when asked), printed as it is.
    std::string TextoQuebrado(const std::string& texto, bool condensado = false) const;
    Status Imprime(const std::vector<std::string>& markup);

    TVIRiPosPrinter& impressora_;
    const TPontoVenda& pontoVenda_;
};

}  // namespace pdv
