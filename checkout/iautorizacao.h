#pragma once
// The supervisor's authorisation as the screens ask for it: the card read
// into a supervisor id, the level and password check, and the supervisor's
// name. TAutorizacaoLocal answers from the local user table; tests give a
// fake.
#include <cstdint>
#include <string>

#include "platform/status.h"

namespace pdv {

class TdtmPdv;

class IAutorizacaoSupervisor {
public:
    virtual ~IAutorizacaoSupervisor() = default;
    // The supervisor id of a card number; below 0 when the card is not valid.
    virtual std::int64_t DecodificaCartao(std::int64_t cartao) = 0;
    // "OK" when the supervisor's password hash (MD5 of the upper-cased
    // password, lower-case hex) is right and the level reaches nivelMinimo;
    // otherwise the reason.
    virtual Status TemPermissaoPara(std::int32_t nivelMinimo, std::int64_t idSupervisor, std::int32_t empresa,
                                    const std::string& senhaMD5) = 0;
    virtual std::string NomeUsuario(std::int64_t idUsuario) = 0;  // empty when unknown
};

// A badge typed at a supervisor field, read into the supervisor's id (-1
// when it stands for none), which is also recorded as the station's when
// idDaEstacao is given, and the line the screen shows: "Supervisor: <id> -
// <name>" or "Supervisor inválido".
struct TSupervisorIdentificado {
    std::int64_t id = -1;
    std::string texto;
    bool valido() const { return id >= 0; }
};
TSupervisorIdentificado IdentificaSupervisor(IAutorizacaoSupervisor& supervisor, std::int64_t cartao,
                                             std::int64_t* idDaEstacao);

// The authorisation against the local user table of the data module.
class TAutorizacaoLocal : public IAutorizacaoSupervisor {
public:
    explicit TAutorizacaoLocal(TdtmPdv*& dados) : dados_(dados) {}
    std::int64_t DecodificaCartao(std::int64_t cartao) override;
    Status TemPermissaoPara(std::int32_t nivelMinimo, std::int64_t idSupervisor, std::int32_t empresa,
                            const std::string& senhaMD5) override;
    std::string NomeUsuario(std::int64_t idUsuario) override;

private:
    TdtmPdv*& dados_;  // the data module, once the program made it
};

}  // namespace pdv
