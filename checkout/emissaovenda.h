#pragma once
// The hand-over of a paid sale as the program runs it: the NFC-e issuing of
// the sale, the uploads between sales of the synchronisation and the drawer
// read through the printer-status library. The sale screen's own parts (the
// order of a store without NFC-e, the reset for the next sale) are given as
// functions.
#include <functional>
#include <string>

#include "checkout/ipagamento.h"

namespace pdv {

class TEmissaoNFCe;
class TSincronizacao;
class TLibNaoFiscal;

class TEmissaoVenda : public IEmissaoVenda {
public:
    // All three are the caller's and must outlive this object.
    TEmissaoVenda(TEmissaoNFCe& emissao, TSincronizacao& sincronizacao, TLibNaoFiscal& impressora);

    std::function<Status()> EnviaPedidoVenda;  // the sale as an order, its ticket printed
    std::function<void()> NovaVenda;  // the sale screen's reset for the next sale

    Status EmitirNFCe(const std::function<void(const std::string&)>& log) override;
    Status EnviaPedido() override;
    void ProcessamentoEntreCupons() override;
    bool ProcessandoEntreCupons() override;
    // A library that cannot be loaded reads as a printer that cannot be used.
    Status StatusImpressora(bool leGaveta) override;
    void PreparaNovaVenda() override;

private:
    TEmissaoNFCe& emissao_;
    TSincronizacao& sincronizacao_;
    TLibNaoFiscal& impressora_;
};

}  // namespace pdv
