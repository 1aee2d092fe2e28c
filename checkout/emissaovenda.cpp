/*
 * Passes the steps that follow a paid sale to the objects and functions that carry them out. The
 * two steps owned by the sale screen are function members, tested before each call because they
 * may be unset.
 */
#include "checkout/emissaovenda.h"

#include "fiscal/issuing/emissaonfce.h"
#include "posprinter/tlibnaofiscal.h"
#include "sync/tsincronizacao.h"

namespace pdv {

namespace {

// The issuing's memo as lines for the payment screen's log box.
class MemoLinhas : public IMemoEmissao {
public:
    explicit MemoLinhas(const std::function<void(const std::string&)>& log) : log_(log) {}
    void Texto(const std::string& texto) override { log_(texto); }
    void Linha(const std::string& linha) override { log_(linha); }

private:
    // A reference, not a copy: the memo must not outlive the function given to EmitirNFCe, which
    // builds it on its own stack.
    const std::function<void(const std::string&)>& log_;
};

}  // namespace

TEmissaoVenda::TEmissaoVenda(TEmissaoNFCe& emissao, TSincronizacao& sincronizacao, TLibNaoFiscal& impressora)
    : emissao_(emissao), sincronizacao_(sincronizacao), impressora_(impressora) {}

Status TEmissaoVenda::EmitirNFCe(const std::function<void(const std::string&)>& log) {
    MemoLinhas memo(log);
    return emissao_.EmitirNFCe(memo);
}

Status TEmissaoVenda::EnviaPedido() {
    // Calling an empty std::function would throw, so an unset one becomes a failure status.
    return EnviaPedidoVenda ? EnviaPedidoVenda() : Status::Failure("Pedido não disponível");
}

void TEmissaoVenda::ProcessamentoEntreCupons() { sincronizacao_.ProcessamentoEntreCupons(false); }

bool TEmissaoVenda::ProcessandoEntreCupons() { return sincronizacao_.ProcessandoEntreCupons(); }

Status TEmissaoVenda::StatusImpressora(bool leGaveta) {
    try {
        // Inside the try, so that a std::exception from the load also comes back as a failure with
        // its message.
        impressora_.CarregaLib();
        return impressora_.StatusImpressora(leGaveta);
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
}

void TEmissaoVenda::PreparaNovaVenda() {
    if (NovaVenda)
        NovaVenda();
}

}  // namespace pdv
