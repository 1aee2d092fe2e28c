#pragma once
// The two snapshots of the local database sent to the back office after the
// synchronisation: one line per till opening with its sale counts, and every
// sale not yet sent with its fiscal state. The keys below are the JSON keys,
// in order.
#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"
#include "platform/status.h"

namespace pdv {

class SqlConnection;

class TSQLDiagAbert {
public:
    std::string id_abertura_fk;
    std::int32_t quant_cupons = 0;
    std::int32_t primeiro_cupom = 0;  // lowest sale number, 0 when none
    std::int32_t ultimo_cupom = 0;  // highest sale number, 0 when none
    std::int32_t falta_enviar = 0;  // sales not yet sent

    static constexpr auto JsonFields() {
        using T = TSQLDiagAbert;
        return std::make_tuple(PDV_JSON_KEY(T, id_abertura_fk), PDV_JSON_KEY(T, quant_cupons),
                               PDV_JSON_KEY(T, primeiro_cupom), PDV_JSON_KEY(T, ultimo_cupom),
                               PDV_JSON_KEY(T, falta_enviar));
    }
};

class TSQLDiagListaAbert : public JsonList<TSQLDiagAbert> {
public:
    // Every opening, oldest first: "OK" or the error (the lines read stay).
    Status Carrega(SqlConnection& con);
};

class TSQLDiagnostico {
public:
    std::string resp;
    TSQLDiagListaAbert aberturas;

    static constexpr auto JsonFields() {
        using T = TSQLDiagnostico;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, aberturas));
    }
};

class TSQLDiagCupomItem {
public:
    std::int64_t num_cupom = 0;
    std::string chave;  // access key, empty when none yet
    std::string status;  // sale status letter
    bool sefaz = false;  // SEFAZ has the document
    std::int64_t tentativas = 0;  // issuing attempts
    std::string msg_erro;  // last message recorded

    static constexpr auto JsonFields() {
        using T = TSQLDiagCupomItem;
        return std::make_tuple(PDV_JSON_KEY(T, num_cupom), PDV_JSON_KEY(T, chave), PDV_JSON_KEY(T, status),
                               PDV_JSON_KEY(T, sefaz), PDV_JSON_KEY(T, tentativas), PDV_JSON_KEY(T, msg_erro));
    }
};

class TSQLDiagListaCupons : public JsonList<TSQLDiagCupomItem> {
public:
    // Every unsent sale by number: "OK" or the error (the lines read stay).
    Status Carrega(SqlConnection& con);
};

class TSQLDiagCupom {
public:
    std::string resp;
    TSQLDiagListaCupons cupons;
    std::int64_t cnpj = 0;  // issuer
    std::int32_t pdv = 0;  // station number

    static constexpr auto JsonFields() {
        using T = TSQLDiagCupom;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, cupons), PDV_JSON_KEY(T, cnpj),
                               PDV_JSON_KEY(T, pdv));
    }
};

}  // namespace pdv
