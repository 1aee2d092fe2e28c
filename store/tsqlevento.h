#pragma once
// A fiscal event of an issued NFC-e (a row of pdv_cupom_evento with data of
// its sale) and the list of the events not yet sent to the back office. The
// keys below are the JSON keys of the upload, in order.
#include <cstdint>
#include <string>
#include <tuple>

#include "platform/jsonstream.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

class SqlConnection;

class TSQLEvento {
public:
    TSQLEvento() { Limpa(); }

    std::string chave_acesso_fk;  // access key of the NFC-e
    std::int64_t num_protocolo = 0;
    std::int32_t tp_evento_fk = 0;  // event type code
    std::string datahora_registro;  // "YYYY-MM-DDTHH:NN:SS-03:00"
    std::int32_t nseq_evento = 0;
    std::string ver_aplic;
    std::int32_t corgao_fk = 0;
    std::int32_t cstat_fk = 0;
    std::int32_t justif = 0;
    bool enviado = false;
    std::string id_abertura_fk;  // till opening of the sale
    std::string data_emissao;  // the sale's date, "YYYY-MM-DD"
    std::string hora_emissao;  // the sale's time, "hh:nn:ss-0300"
    std::int32_t tpamb = 0;  // 1 production, 2 homologation
    std::int64_t id_autoriz = 0;  // supervisor who authorised the event
    Money valor_inut;  // value of the voided sale

    // Clears the first nine keys.
    void Limpa();

    static constexpr auto JsonFields() {
        using T = TSQLEvento;
        return std::make_tuple(
            PDV_JSON_KEY(T, chave_acesso_fk), PDV_JSON_KEY(T, num_protocolo), PDV_JSON_KEY(T, tp_evento_fk),
            PDV_JSON_KEY(T, datahora_registro), PDV_JSON_KEY(T, nseq_evento), PDV_JSON_KEY(T, ver_aplic),
            PDV_JSON_KEY(T, corgao_fk), PDV_JSON_KEY(T, cstat_fk), PDV_JSON_KEY(T, justif), PDV_JSON_KEY(T, enviado),
            PDV_JSON_KEY(T, id_abertura_fk), PDV_JSON_KEY(T, data_emissao), PDV_JSON_KEY(T, hora_emissao),
            PDV_JSON_KEY(T, tpamb), PDV_JSON_KEY(T, id_autoriz), PDV_JSON_KEY(T, valor_inut));
    }
};

class TSQLListaEventos : public JsonList<TSQLEvento> {
public:
    // Reads the system's UTC offset once.
    TSQLListaEventos();

    // The local UTC offset in minutes, positive east of UTC.
    int FusoMinutos = 0;

    // Every unsent event, by registration time: "OK:<count>".
    Status CarregaPendentes(SqlConnection& con);
    // The offset as a sign ("-" behind UTC) and "%.2d00" of its whole hours.
    std::string FusoHorario() const;
};

}  // namespace pdv
