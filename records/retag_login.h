#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"

namespace pdv {

// Reply of the login request (POST /login/...).
class TRetagLogin {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    std::int64_t user_id = 0;  // the operator's id at the back office; with token, the credentials of later requests
    std::string usuario;  // the operator's name
    std::string token;  // access token: kept in memory only, never logged or shown
    bool producao = false;  // the station works in the production environment
    bool pinpad = false;  // card payments go through the PIN pad
    bool gaveta = false;  // the station has a cash drawer
    std::int64_t versao = 0;  // version number sent by the back office
    std::string comprovante;  // receipt text sent with the login
    std::string data_nuvem;  // the back office's clock, "YYYY-MM-DD HH:NN:SS"
    std::int64_t ultimo_cupom = 0;  // last sale number the back office knows for this station
    bool carga_tabelas = false;  // a full rebuild of the local catalogue is asked for
    bool fechamento_requer_retirada = false;  // closing the till needs a withdrawal first
    std::string cod_loja_sitef;  // store code for the TEF library
    bool imprimir_danfce_sem_perguntar = false;  // print the consumer receipt without asking

    static constexpr auto JsonFields() {
        using T = TRetagLogin;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, user_id), PDV_JSON_KEY(T, usuario),
                               PDV_JSON_KEY(T, token), PDV_JSON_KEY(T, producao), PDV_JSON_KEY(T, pinpad),
                               PDV_JSON_KEY(T, gaveta), PDV_JSON_KEY(T, versao), PDV_JSON_KEY(T, comprovante),
                               PDV_JSON_KEY(T, data_nuvem), PDV_JSON_KEY(T, ultimo_cupom),
                               PDV_JSON_KEY(T, carga_tabelas), PDV_JSON_KEY(T, fechamento_requer_retirada),
                               PDV_JSON_KEY(T, cod_loja_sitef), PDV_JSON_KEY(T, imprimir_danfce_sem_perguntar));
    }
};

}  // namespace pdv
