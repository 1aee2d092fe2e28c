#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// Registration data of a person or company: nested in the issuer and in the
// customer reply, and the body of POST /pessoa/.
class TRetagDadosPessoa {
public:
    std::int32_t id_pessoa = 0;
    std::int64_t cpf_cnpj = 0;  // CPF or CNPJ as a number
    std::string iestadual;  // state registration
    std::string xnome;  // name
    std::string xfant;  // trade name
    bool pjuridica = false;  // a company
    std::string telef_com;  // phone
    std::string cep_fk;  // postcode
    std::string xlgr;  // street
    std::int32_t nro = 0;  // house number
    std::string xcpl;  // address complement
    std::string xbairro;  // district
    std::int32_t cmun = 0;  // municipality code
    std::string xmun;  // municipality
    std::string uf;  // state code
    std::int32_t ibge = 0;  // IBGE code
    std::int64_t plu_id = 0;  // the customer's price list
    std::string nome_plu;  // its name
    std::string email;
    std::int32_t ind_iedest = 0;  // indicator of the recipient's state registration
    std::string cnpj_alfanum;  // alphanumeric CNPJ

    static constexpr auto JsonFields() {
        using T = TRetagDadosPessoa;
        return std::make_tuple(PDV_JSON_KEY(T, id_pessoa), PDV_JSON_KEY(T, cpf_cnpj), PDV_JSON_KEY(T, iestadual),
                               PDV_JSON_KEY(T, xnome), PDV_JSON_KEY(T, xfant), PDV_JSON_KEY(T, pjuridica),
                               PDV_JSON_KEY(T, telef_com), PDV_JSON_KEY(T, cep_fk), PDV_JSON_KEY(T, xlgr),
                               PDV_JSON_KEY(T, nro), PDV_JSON_KEY(T, xcpl), PDV_JSON_KEY(T, xbairro),
                               PDV_JSON_KEY(T, cmun), PDV_JSON_KEY(T, xmun), PDV_JSON_KEY(T, uf), PDV_JSON_KEY(T, ibge),
                               PDV_JSON_KEY(T, plu_id), PDV_JSON_KEY(T, nome_plu), PDV_JSON_KEY(T, email),
                               PDV_JSON_KEY(T, ind_iedest), PDV_JSON_KEY(T, cnpj_alfanum));
    }
};

// Reply of GET /pessoa/ (a customer by id or by CPF/CNPJ).
class TRetagPessoa {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    TRetagDadosPessoa pessoa;

    // Before a new look-up (whose answer may omit keys): empties the names,
    // address, phone and e-mail of pessoa and zeroes its id_pessoa, nro, cmun,
    // ibge, plu_id and ind_iedest; cpf_cnpj, iestadual, pjuridica, nome_plu and
    // cnpj_alfanum keep their values.
    void Limpa();

    static constexpr auto JsonFields() {
        using T = TRetagPessoa;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, pessoa));
    }
};

}  // namespace pdv
