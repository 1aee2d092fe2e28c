#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// A voucher; PUT /v2/vouchers/<id> sends one.
class TRetagVoucher {
public:
    std::int64_t id = 0;
    std::string message;  // the back office's message about this voucher
    std::int32_t id_tipo = 0;
    std::string codigo;  // voucher code
    std::string tipo_vale;
    std::int32_t nf_origem = 0;
    std::string nome_reduzido;
    std::string chnfe;  // access key of the originating document
    std::string tpdoc;
    Money valor_vale;  // voucher value
    std::int64_t cpf_cnpj = 0;
    std::string data_criacao;
    std::int64_t id_cartao = 0;
    std::string codigo_cartao;
    std::int64_t id_pessoa = 0;
    std::string nome_razao;
    std::int32_t tpag = 0;  // payment type
    std::int32_t tpag_tipo = 0;
    std::string situacao;  // situation code
    bool digitar_codigo = false;  // the code must be typed
    bool ativo = false;
    std::int64_t numero_pedido = 0;
    std::string nome_usuario;
    std::string data_emissao;
    std::int64_t num_ped_nf = 0;
    std::int64_t id_origem = 0;
    std::string vale_origem;
    std::string observacoes;
    Money percentual;  // discount percentage of a discount voucher

    static constexpr auto JsonFields() {
        using T = TRetagVoucher;
        return std::make_tuple(PDV_JSON_KEY(T, id), PDV_JSON_KEY(T, message), PDV_JSON_KEY(T, id_tipo),
                               PDV_JSON_KEY(T, codigo), PDV_JSON_KEY(T, tipo_vale), PDV_JSON_KEY(T, nf_origem),
                               PDV_JSON_KEY(T, nome_reduzido), PDV_JSON_KEY(T, chnfe), PDV_JSON_KEY(T, tpdoc),
                               PDV_JSON_KEY(T, valor_vale), PDV_JSON_KEY(T, cpf_cnpj), PDV_JSON_KEY(T, data_criacao),
                               PDV_JSON_KEY(T, id_cartao), PDV_JSON_KEY(T, codigo_cartao), PDV_JSON_KEY(T, id_pessoa),
                               PDV_JSON_KEY(T, nome_razao), PDV_JSON_KEY(T, tpag), PDV_JSON_KEY(T, tpag_tipo),
                               PDV_JSON_KEY(T, situacao), PDV_JSON_KEY(T, digitar_codigo), PDV_JSON_KEY(T, ativo),
                               PDV_JSON_KEY(T, numero_pedido), PDV_JSON_KEY(T, nome_usuario),
                               PDV_JSON_KEY(T, data_emissao), PDV_JSON_KEY(T, num_ped_nf), PDV_JSON_KEY(T, id_origem),
                               PDV_JSON_KEY(T, vale_origem), PDV_JSON_KEY(T, observacoes), PDV_JSON_KEY(T, percentual));
    }
};

// Vouchers. GET /v2/vouchers answers a bare array, decoded straight into
// vouchers.
class TRetagListaVouchers {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    JsonList<TRetagVoucher> vouchers;

    static constexpr auto JsonFields() {
        using T = TRetagListaVouchers;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, vouchers));
    }
};

}  // namespace pdv
