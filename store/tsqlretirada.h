#pragma once
// A cash withdrawal or the closing of a till opening (a row of
// pdv_retirada), with its two JSON sub-objects, and the list of the rows of
// one opening. The keys below are the JSON keys of the upload, in order: each
// sub-object travels twice, as a JSON text and as an object.
#include <cstdint>
#include <string>
#include <tuple>

#include "records/retag_sangria.h"
#include "records/retag_troco.h"
#include "platform/jsonstream.h"
#include "platform/money.h"
#include "platform/status.h"

namespace pdv {

class SqlConnection;

class TSQLRetirada {
public:
    std::string id_abertura_fk;
    std::int64_t data_hora = 0;  // local date-time as the digits yyyymmddhhnnss
    bool eh_fechamento = false;  // the closing, not a withdrawal
    std::int64_t id_supervisor = 0;
    std::string json_sangria;  // the text of sangria, as JsonSangria() writes it
    TRetagSangria sangria;  // amounts per payment method
    Money sangria_dinheiro;  // cash taken out of the drawer
    std::string json_troco;  // the text of numerario, as JsonTroco() writes it
    TRetagTroco numerario;  // notes and coins counted

    // The sub-objects written as JSON.
    std::string JsonSangria() const { return EncodeJson(sangria); }
    std::string JsonTroco() const { return EncodeJson(numerario); }
    // Reads a JSON text into the sub-object and keeps the text as the
    // sub-object is written back; a text that cannot be read is a data
    // error said in Portuguese, the reader's "ERRO JSON: ..." in the log
    // (the record is then unchanged). A blank text leaves the sub-object as
    // it is.
    Status SetJsonSangria(std::string_view texto);
    Status SetJsonTroco(std::string_view texto);
    // The whole record as the upload's JSON, with both texts taken from the
    // sub-objects as they are now.
    std::string Json() const;

    static constexpr auto JsonFields() {
        using T = TSQLRetirada;
        return std::make_tuple(
            PDV_JSON_KEY(T, id_abertura_fk), PDV_JSON_KEY(T, data_hora), PDV_JSON_KEY(T, eh_fechamento),
            PDV_JSON_KEY(T, id_supervisor), PDV_JSON_KEY(T, json_sangria), PDV_JSON_KEY(T, sangria),
            PDV_JSON_KEY(T, sangria_dinheiro), PDV_JSON_KEY(T, json_troco), PDV_JSON_KEY(T, numerario));
    }
};

class TSQLListaRetiradas : public JsonList<TSQLRetirada> {
public:
    // The withdrawals and the closing of one opening, in time order:
    // "OK:<count>".
    Status Carrega(SqlConnection& con, const std::string& idAbertura);
};

}  // namespace pdv
