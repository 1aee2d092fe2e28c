#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"
#include "records/retag_pessoa.h"

namespace pdv {

// The issuing company (GET /emitente/, cache file "emitente.conf").
class TRetagEmitente {
public:
    std::string resp;  // "OK", or the back office's message for the operator
    std::int32_t id_empresa = 0;  // company id at the back office
    std::string nome_reduzido;  // short company name
    TRetagDadosPessoa pessoa;  // CNPJ, state registration, names, address, state code
    std::int32_t crt = 0;  // tax regime code
    std::string nome_regime;  // tax regime name
    Money icms;  // ICMS rate
    std::string ibptax;  // tax-table source text printed on the receipt
    Money pis;  // PIS rate
    Money cofins;  // COFINS rate
    std::string url_fotos;  // base address of the product photos
    std::string servidor_sitef;  // address of the TEF server
    Money versao_nfe;  // fiscal layout version to issue (4.00 is 4.0000)
    Money limite_sangria;  // cash in the drawer from which a withdrawal is asked for
    bool mei = false;  // micro-entrepreneur: no NFC-e, no certificate, no TEF set-up
    bool pix_dinamico = false;  // PIX payments use charges created at the back office
    std::int32_t tipo_cupom = 0;  // receipt kind

    static constexpr auto JsonFields() {
        using T = TRetagEmitente;
        return std::make_tuple(PDV_JSON_KEY(T, resp), PDV_JSON_KEY(T, id_empresa), PDV_JSON_KEY(T, nome_reduzido),
                               PDV_JSON_KEY(T, pessoa), PDV_JSON_KEY(T, crt), PDV_JSON_KEY(T, nome_regime),
                               PDV_JSON_KEY(T, icms), PDV_JSON_KEY(T, ibptax), PDV_JSON_KEY(T, pis),
                               PDV_JSON_KEY(T, cofins), PDV_JSON_KEY(T, url_fotos), PDV_JSON_KEY(T, servidor_sitef),
                               PDV_JSON_KEY(T, versao_nfe), PDV_JSON_KEY(T, limite_sangria), PDV_JSON_KEY(T, mei),
                               PDV_JSON_KEY(T, pix_dinamico), PDV_JSON_KEY(T, tipo_cupom));
    }
};

}  // namespace pdv
