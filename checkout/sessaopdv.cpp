/*
 * Builds a fresh session record from the back-office client on each call, changing nothing in the
 * client.
 */
#include "checkout/sessaopdv.h"

#include "backoffice/clienteretaguarda.h"

namespace pdv {

TSessaoPdv SessaoDe(const TClienteRetaguarda& retaguarda) {
    TSessaoPdv sessao;
    // A client without a station record is accepted: these six fields then keep their defaults,
    // while the password hash, movement date and off-line settings below are still copied.
    if (const TPontoVenda* ponto = retaguarda.PontoVenda.get()) {
        sessao.Empresa = ponto->Empresa;
        sessao.NumPdv = ponto->NumPdv;
        sessao.Usuario = ponto->Usuario;
        sessao.IdUsuario = ponto->IdUsuario;
        sessao.IdSupervisor = ponto->IdSupervisor;
        sessao.Logado = ponto->Logado;
    }
    sessao.SenhaMD5 = retaguarda.SenhaMD5;
    sessao.DataMovimento = retaguarda.DataMovimento;
    sessao.OfflineResposta = retaguarda.OfflineResposta;
    sessao.OfflineProducao = retaguarda.OfflineProducao;
    sessao.OfflineGaveta = retaguarda.OfflineGaveta;
    sessao.OfflinePinpad = retaguarda.OfflinePinpad;
    return sessao;
}

}  // namespace pdv
