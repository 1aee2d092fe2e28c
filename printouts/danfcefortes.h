#pragma once
// The DANFC-e as a page: the sale receipt and the receipt of a cancelled
// document, written as PDF (a file in the PDF folder or a stream), shown in
// a preview or sent to a page printer by its queue name.

#include "printouts/danfceclass.h"

#include <string>

namespace pdv {

class TRelatorioBandas;

// A font of the page layouts: its name (mapped to an installed family) and
// its size in points.
struct TFonteRelatorio {
    std::string Nome = "Lucida Console";
    int Tamanho = 7;
    // Height in pixels at 96 per inch.
    int Pixels() const;
    void SetPixels(int pixels);  // the size whose height is the pixels given
};

class TVIRiNFeDANFCeFortes : public TVIRiNFeDANFCEClass {
public:
    // The receipt is a roll: its page is as long as its content
    // (FormularioContinuo); turned off, it is cut into 400 mm pages.
    TVIRiNFeDANFCeFortes() { FormularioContinuo = true; }
    std::string NomeClasse() const override { return "TVIRiNFeDANFCeFortes"; }

    int TamanhoLogoHeight = 50;
    int TamanhoLogoWidth = 77;
    TFonteRelatorio FonteLinhaItem;

    // A printed or previewed document with DocumentoCancelado set gets the
    // receipt of a cancelled document.
    void ImprimirDANFE(const TNFe* nfe) override;
    void ImprimirDANFECancelado(const TNFe* nfe) override;
    void ImprimirDANFEResumido(const TNFe* nfe) override;
    void ImprimirDANFEPDF(const TNFe* nfe) override;
    void ImprimirDANFEPDF(std::string& pdf, const TNFe* nfe) override;
    void ImprimirDANFEResumidoPDF(const TNFe* nfe) override;
    void ImprimirDANFEResumidoPDF(std::string& pdf, const TNFe* nfe) override;
    void ImprimirEVENTO(const TNFe* nfe) override;
    void ImprimirEVENTOPDF(const TNFe* nfe) override;
    void ImprimirEVENTOPDF(std::string& pdf, const TNFe* nfe) override;

    // The document the form prints (set by each print operation).
    const TNFe& NFe() const;

    enum TFiltro { fiNenhum = 0, fiPDF = 1, fiHTML = 2 };

protected:
    void DefinirNFe(const TNFe* nfe);
    void ImprimirVenda(bool resumido, TFiltro filtro, std::string* stream);
    void ImprimirCancelamento(bool resumido, TFiltro filtro, std::string* stream);
    virtual void ExecutarRelatorio(bool cancelamento, bool resumido, TFiltro filtro, std::string* stream);

private:
    std::string TituloTrabalho(bool cancelamento) const;
    void EnviarParaImpressora(const TRelatorioBandas& relatorio, const std::string& titulo);

    const TNFe* nfe_ = nullptr;
};

}  // namespace pdv
