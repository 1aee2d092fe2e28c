#pragma once
// A mobile phone top-up sold through the TEF library (a row of
// pdv_recarga_celular) and the list of the confirmed ones not yet sent. The
// keys below are the JSON keys of the upload, in order.
#include <cstdint>
#include <string>
#include <tuple>

#include "platform/datetime.h"
#include "platform/jsonstream.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

class SqlConnection;
class SqlQuery;

class TSQLRecarga {
public:
    TSQLRecarga() { Limpa(); }

    std::string id_abertura_fk;  // till opening
    DateTime lazarus_date;  // date of the top-up
    std::string data_recarga;  // the same as "YYYY-MM-DD"
    std::int64_t id_recarga = 0;  // id within the day
    std::int64_t id_usuario_fk = 0;  // operator
    std::string nome_operadora;  // phone carrier
    std::int64_t numero_telefone = 0;
    Money valor_recarga;
    std::string mod_sitef;  // TEF modality; its hundreds tell how it was paid
    bool enviada = false;
    std::string comprov_cliente;  // customer receipt
    std::string comprov_estab;  // store receipt
    bool trans_ok = false;  // the TEF transaction was confirmed

    // Clears the top-up's own values; the opening, the date and the two
    // receipts stay.
    void Limpa();
    // Copies the current row of a query on pdv_recarga_celular.
    void CarregaRegistro(const SqlQuery& q);
    // Loads one top-up (the record is not cleared first): "OK" or the error.
    Status Carrega(SqlConnection& con, const std::string& idAbertura, std::int64_t idRecarga);

    static constexpr auto JsonFields() {
        using T = TSQLRecarga;
        return std::make_tuple(PDV_JSON_KEY(T, id_abertura_fk), PDV_JSON_KEY(T, lazarus_date),
                               PDV_JSON_KEY(T, data_recarga), PDV_JSON_KEY(T, id_recarga),
                               PDV_JSON_KEY(T, id_usuario_fk), PDV_JSON_KEY(T, nome_operadora),
                               PDV_JSON_KEY(T, numero_telefone), PDV_JSON_KEY(T, valor_recarga),
                               PDV_JSON_KEY(T, mod_sitef), PDV_JSON_KEY(T, enviada), PDV_JSON_KEY(T, comprov_cliente),
                               PDV_JSON_KEY(T, comprov_estab), PDV_JSON_KEY(T, trans_ok));
    }
};

class TSQLListaRecargas : public JsonList<TSQLRecarga> {
public:
    // Confirmed unsent top-ups by date and id, at most limite: "OK:<count>".
    Status CarregaPendentes(SqlConnection& con, std::int32_t limite);
};

}  // namespace pdv
