/*
 * Passes the login's requests on to the sale behaviour, the authorisation panel and the layout
 * applier. It holds references only, so those objects must outlive it.
 */
#include "app/vendaaposlogin.h"

#include <QLabel>

#include "checkout/autorizacao.h"
#include "checkout/vendatela.h"

namespace pdv {

void TVendaAposLoginTela::PreparaNovaVenda(bool livre, const std::string& mensagem) {
    venda_.PreparaNovaVenda(livre, mensagem);
}

void TVendaAposLoginTela::MostraPdvUsuario(std::int32_t numPdv, const std::string& usuario) {
    TConfigTela::MostraPdvUsuario(telas_, numPdv, usuario);
}

void TVendaAposLoginTela::EscondeAutorizacao() { autorizacao_.Cancela(); }

void TVendaAposLoginTela::MostraHomologacao(bool visivel) {
    // The label is optional; without one the request is ignored.
    if (!homologacao_)
        return;
    homologacao_->setStyleSheet("QLabel { background-color: red; color: white; font-weight: bold; }");
    homologacao_->setVisible(visivel);
}

bool TVendaAposLoginTela::VerificaPendencias(bool recupera) { return venda_.VerificaPendencias(recupera); }

void TVendaAposLoginTela::MostraItemVendaVazio() {
    // A null product with zero amounts stands for no item, while the current receipt is still
    // passed.
    TConfigTela::MostraItemVenda(telas_, venda_.Cupom(), nullptr, Money(), Money(), Money());
}

}  // namespace pdv
