/*
 * Answers the idle re-send's questions from the parts of the station and runs the uploads for it.
 * PreparaConsulta and SefazEmOperacao work on one status_ object, which the first sets up from the
 * program's NF-e component.
 */
#include "app/servicosreenvio.h"

#include "app/contextotelas.h"
#include "checkout/autorizacao.h"
#include "checkout/descontosvenda.h"
#include "checkout/vendatela.h"
#include "platform/log.h"
#include "store/tdtmpdv.h"
#include "sync/tsincronizacao.h"

namespace pdv {

TServicosReenvioEstacao::TServicosReenvioEstacao(Partes partes) : p_(std::move(partes)) {}

int TServicosReenvioEstacao::PendentesOffline() { return p_.dm.ContaCuponsContingencia(); }

bool TServicosReenvioEstacao::Ocupado() {
    if (p_.sinc.Ocupado() || p_.sinc.ProcessandoEntreCupons())
        return true;
    // The outer pointer is read again on each call, so screens created after this object are seen;
    // while either pointer is null the page is not checked.
    const INavegacaoTelas* navegacao = p_.navegacao ? *p_.navegacao : nullptr;
    if (navegacao && navegacao->PaginaAtual() != Pagina::Venda)
        return true;
    if (p_.autorizacao.Visivel || p_.descontos.Edicao.visivel)
        return true;
    return p_.janelaOcupada && p_.janelaOcupada();
}

void TServicosReenvioEstacao::PreparaConsulta() { status_.Prepara(p_.nfe); }

bool TServicosReenvioEstacao::SefazEmOperacao(std::string& motivo) { return status_.EmOperacao(motivo); }

void TServicosReenvioEstacao::ReenviaPendentes(bool semEspera) {
    // The upload runs while this log text is being built: taking the log line out would also stop
    // the re-send.
    GravaLog(std::string(" * ProcessamentoEntreCupons() = ") +
             (p_.sinc.ProcessamentoEntreCupons(false, semEspera) ? "True" : "False"));
    // The off-line notice of the sale screen follows what was sent.
    p_.venda.AtualizaContingencia();
    p_.visor.Atualiza();
}

}  // namespace pdv
