#pragma once
// What the fiscal component asks of the print-out linked to it (the DANFE
// and DANFC-e components implement it, a layer above): the layout, the link
// back to the component and the print entries of a document, its summary,
// its PDF, an event and a number voiding.

#include "fiscal/codes/codigosemissao.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/nfe/pcnnfe.h"

#include <string>

namespace pdv {

class TVIRiDFe;
class TVIRiNFe;

class IVIRiDANFe {
public:
    virtual ~IVIRiDANFe() = default;

    virtual TpcnTipoImpressao TipoDANFE() const = 0;

    // The linked fiscal component; both ends always name each other.
    virtual TVIRiNFe* VIRiNFe() const = 0;
    // Only a TVIRiNFe (or none) is accepted.
    virtual void SetVIRiNFe(TVIRiDFe* componente) = 0;

    // nfe may be null: the component's whole document set.
    virtual void ImprimirDANFE(const TNFe* nfe) = 0;
    virtual void ImprimirDANFECancelado(const TNFe* nfe) = 0;
    virtual void ImprimirDANFEResumido(const TNFe* nfe) = 0;
    virtual void ImprimirDANFEPDF(const TNFe* nfe) = 0;
    // Writes the PDF into pdf instead of a file.
    virtual void ImprimirDANFEPDF(std::string& pdf, const TNFe* nfe) = 0;
    virtual void ImprimirDANFEResumidoPDF(const TNFe* nfe) = 0;
    virtual void ImprimirDANFEResumidoPDF(std::string& pdf, const TNFe* nfe) = 0;
    virtual void ImprimirEVENTO(const TNFe* nfe) = 0;
    virtual void ImprimirEVENTOPDF(const TNFe* nfe) = 0;
    virtual void ImprimirEVENTOPDF(std::string& pdf, const TNFe* nfe) = 0;
    virtual void ImprimirINUTILIZACAO(const TNFe* nfe) = 0;
    virtual void ImprimirINUTILIZACAOPDF(const TNFe* nfe) = 0;
    virtual void ImprimirINUTILIZACAOPDF(std::string& pdf, const TNFe* nfe) = 0;

    // Full name of the last PDF file written.
    virtual std::string ArquivoPDF() const = 0;
};

}  // namespace pdv
