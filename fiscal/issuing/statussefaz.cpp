/*
 * Asks SEFAZ for its service status through a component separate from the station's. Prepara has
 * to run before EmOperacao, whose request goes out with the settings it copies.
 */
#include "fiscal/issuing/statussefaz.h"

#include <exception>

#include "fiscal/issuing/virinfe.h"
#include "fiscal/issuing/webservices.h"
#include "platform/log.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

constexpr int kEmOperacao = 107;

}  // namespace

TStatusSefazAparte::TStatusSefazAparte() : nfe_(std::make_unique<TVIRiNFe>()) {}

TStatusSefazAparte::~TStatusSefazAparte() = default;

void TStatusSefazAparte::Prepara(TVIRiNFe& estacao) {
    TConfiguracoesNFe& conf = nfe_->Configuracoes();
    conf.Assign(estacao.Configuracoes());
    // Turned off after Assign, which would otherwise overwrite these flags with the station's.
    conf.Geral().Salvar = false;
    conf.WebServices().Salvar = false;
    conf.Arquivos().Salvar = false;
    nfe_->CarregaIniServicos(false);
}

bool TStatusSefazAparte::EmOperacao(std::string& motivo) {
    TNFeStatusServico& status = nfe_->WebServices().StatusServico;
    try {
        const bool respondeu = nfe_->ExecutarServico(status);
        // Without a positive cStat there is no SEFAZ answer to quote, so the component's own Msg
        // explains the failure.
        motivo = status.cStat > 0 ? Format("%d - %s", status.cStat, status.xMotivo.c_str()) : status.Msg;
        return respondeu && status.cStat == kEmOperacao;
    } catch (const std::exception& e) {
        motivo = e.what();
    }
    return false;
}

}  // namespace pdv
