/*
 * Turns a supervisor's card into an id and a screen line, and answers permission questions from
 * the local data module, refusing while there is none.
 */
#include "checkout/iautorizacao.h"

#include <exception>

#include "platform/strutils.h"
#include "store/tdtmpdv.h"

namespace pdv {

TSupervisorIdentificado IdentificaSupervisor(IAutorizacaoSupervisor& supervisor, std::int64_t cartao,
                                             std::int64_t* idDaEstacao) {
    TSupervisorIdentificado s;
    s.id = supervisor.DecodificaCartao(cartao);
    // Written for an invalid card too, so the negative id replaces that of an earlier supervisor.
    if (idDaEstacao)
        *idDaEstacao = s.id;
    s.texto = s.valido()
                  ? Format("Supervisor: %lld - %s", static_cast<long long>(s.id), supervisor.NomeUsuario(s.id).c_str())
                  : "Supervisor inválido";
    return s;
}

std::int64_t TAutorizacaoLocal::DecodificaCartao(std::int64_t cartao) {
    return dados_ ? dados_->DecodificaCartao(cartao) : -1;
}

Status TAutorizacaoLocal::TemPermissaoPara(std::int32_t nivelMinimo, std::int64_t idSupervisor, std::int32_t empresa,
                                           const std::string& senhaMD5) {
    // The member refers to the program's own pointer, so each call sees its current value, even if
    // the module was created after this object.
    if (!dados_)
        return Status::Failure("Base local indisponível");
    try {
        return dados_->TemPermissaoPara(nivelMinimo, static_cast<std::int32_t>(idSupervisor), empresa, senhaMD5);
    } catch (const std::exception& e) {
        // A std::exception during the check counts as a refusal, with its message as the reason.
        return Status::Failure(e.what());
    }
}

std::string TAutorizacaoLocal::NomeUsuario(std::int64_t idUsuario) {
    return dados_ ? dados_->NomeUsuario(idUsuario) : std::string();
}

}  // namespace pdv
