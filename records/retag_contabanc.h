#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A bank account of the customer.
class TRetagContaBanc {
public:
    std::int64_t id_conta = 0;
    std::int32_t ccomp = 0;  // clearing code
    std::string nome_banco;
    std::int32_t num_agencia = 0;  // branch
    std::string numero_conta;
    std::string dvc;  // check digit
    std::string conta_desde;  // account holder since

    static constexpr auto JsonFields() {
        using T = TRetagContaBanc;
        return std::make_tuple(PDV_JSON_KEY(T, id_conta), PDV_JSON_KEY(T, ccomp), PDV_JSON_KEY(T, nome_banco),
                               PDV_JSON_KEY(T, num_agencia), PDV_JSON_KEY(T, numero_conta), PDV_JSON_KEY(T, dvc),
                               PDV_JSON_KEY(T, conta_desde));
    }
};

// The customer's bank accounts for a cheque (GET /contasbancarias/<CPF or
// CNPJ>).
class TRetagListaContas {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagContaBanc> contas;

    static constexpr auto JsonFields() {
        using T = TRetagListaContas;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, contas));
    }
};

}  // namespace pdv
