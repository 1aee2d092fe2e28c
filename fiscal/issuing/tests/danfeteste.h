/*
 * Ties a print-out and a component together at both ends: SetVIRiNFe moves this end, then releases
 * the former component and claims the new one, while the printing methods are empty.
 */
#pragma once
// A print-out for the issuing tests: it keeps the link with the fiscal
// component as the real ones do and prints nothing; tests override what
// they count.

#include "fiscal/issuing/danfenfe.h"
#include "fiscal/issuing/virinfe.h"

#include <string>

namespace pdv::testes {

class DANFeTeste : public IVIRiDANFe {
public:
    // A component still naming this print-out would otherwise keep a dangling pointer.
    ~DANFeTeste() override { SetVIRiNFe(nullptr); }
    TpcnTipoImpressao TipoDANFE() const override { return tiNFCe; }
    TVIRiNFe* VIRiNFe() const override { return nfe_; }
    void SetVIRiNFe(TVIRiDFe* componente) override {
        // Null, or a component that is no TVIRiNFe, gives null and so unlinks.
        TVIRiNFe* novo = dynamic_cast<TVIRiNFe*>(componente);
        if (novo == nfe_)
            return;
        TVIRiNFe* antigo = nfe_;
        // Set before either SetDANFE call, so a call back with the same component stops at the
        // check above.
        nfe_ = novo;
        // A component already given another print-out keeps it.
        if (antigo && antigo->DANFE() == this)
            antigo->SetDANFE(nullptr);
        if (novo && novo->DANFE() != this)
            novo->SetDANFE(this);
    }
    void ImprimirDANFE(const TNFe*) override {}
    void ImprimirDANFECancelado(const TNFe*) override {}
    void ImprimirDANFEResumido(const TNFe*) override {}
    void ImprimirDANFEPDF(const TNFe*) override {}
    void ImprimirDANFEPDF(std::string&, const TNFe*) override {}
    void ImprimirDANFEResumidoPDF(const TNFe*) override {}
    void ImprimirDANFEResumidoPDF(std::string&, const TNFe*) override {}
    void ImprimirEVENTO(const TNFe*) override {}
    void ImprimirEVENTOPDF(const TNFe*) override {}
    void ImprimirEVENTOPDF(std::string&, const TNFe*) override {}
    void ImprimirINUTILIZACAO(const TNFe*) override {}
    void ImprimirINUTILIZACAOPDF(const TNFe*) override {}
    void ImprimirINUTILIZACAOPDF(std::string&, const TNFe*) override {}
    std::string ArquivoPDF() const override { return {}; }

private:
    // Not owned; null while unlinked.
    TVIRiNFe* nfe_ = nullptr;
};

}  // namespace pdv::testes
