#pragma once
// A fiscal pending item as the back office receives it (a row of the NFC-e
// substitutions that is or was one) and the list of those still to be sent.
// The keys below are the JSON keys of the upload, in order.
#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"
#include "store/fiscalloja.h"

namespace pdv {

class TSQLPendenciaFiscal {
public:
    std::string chave_original;  // the on-line key left authorised
    std::string chave_substituta;  // the printed off-line substitute's key
    std::int32_t num_cupom_fk = 0;  // the sale
    std::int32_t numero = 0;  // the substitute's number
    std::int32_t numero_original = 0;
    // 'F' still pending; otherwise what settled it ('S', 'I' or 'C').
    std::string situacao;
    std::string motivo;  // SEFAZ's refusals
    std::string protocolo;  // of what settled it
    std::string dthr_liquidacao;  // "yyyy-mm-dd hh:nn:ss"

    static constexpr auto JsonFields() {
        using T = TSQLPendenciaFiscal;
        return std::make_tuple(PDV_JSON_KEY(T, chave_original), PDV_JSON_KEY(T, chave_substituta),
                               PDV_JSON_KEY(T, num_cupom_fk), PDV_JSON_KEY(T, numero), PDV_JSON_KEY(T, numero_original),
                               PDV_JSON_KEY(T, situacao), PDV_JSON_KEY(T, motivo), PDV_JSON_KEY(T, protocolo),
                               PDV_JSON_KEY(T, dthr_liquidacao));
    }

    TSubstituicaoNFCe linha;  // as read, for the sent mark
};

class TSQLListaPendenciasFiscais : public JsonList<TSQLPendenciaFiscal> {
public:
    // Every row still to be sent, by number.
    Status CarregaPendentes(TFiscalLoja& dm) {
        Clear();
        try {
            for (const TSubstituicaoNFCe& s : dm.PendenciasFiscaisAEnviar()) {
                TSQLPendenciaFiscal& p = Add();
                p.chave_original = s.chaveOriginal;
                p.chave_substituta = s.chaveSubstituta;
                p.num_cupom_fk = s.numCupom;
                p.numero = s.numero;
                p.numero_original = s.numeroOriginal;
                p.situacao = s.situacao;
                p.motivo = s.motivo;
                p.protocolo = s.protocolo;
                p.dthr_liquidacao = s.dthrLiquidacao;
                p.linha = s;
            }
        } catch (const std::exception& e) {
            return Status::Failure(std::string("PendenciasFiscaisAEnviar(): ") + e.what());
        }
        return Status::Ok("OK:" + std::to_string(Count()));
    }
};

}  // namespace pdv
