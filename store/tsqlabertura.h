#pragma once
// A till opening (a row of pdv_abertura) and the list of those not yet sent
// to the back office. The keys below are the JSON keys of the upload, in
// order.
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

class TSQLAbertura {
public:
    TSQLAbertura() { Limpa(); }

    DateTime dthr_abert;  // when the till was opened
    std::string data_abertura;  // the same as "YYYY-MM-DD[ hh:nn:ss]"
    std::string id_abertura;  // "{GUID}"
    std::int32_t num_pdv = 0;
    std::int32_t id_usuario_fk = 0;  // operator
    std::int32_t id_usu_abertura = 0;  // supervisor of the opening
    std::int32_t id_usu_fechamento = 0;  // supervisor of the closing
    Money dinheiro_inicial;  // cash placed in the drawer
    bool fechada = false;
    bool enviada = false;

    // Empty ids and texts, zero date and cash, user ids -1; the station
    // number and the two flags keep their values.
    void Limpa();
    // Copies the current row of a query on pdv_abertura.
    void CarregaRegistro(const SqlQuery& q);
    // Loads the opening with that id ("OK" also when there is none: the
    // record is then as Limpa left it).
    Status Carrega(SqlConnection& con, const std::string& id);

    static constexpr auto JsonFields() {
        using T = TSQLAbertura;
        return std::make_tuple(PDV_JSON_KEY(T, dthr_abert), PDV_JSON_KEY(T, data_abertura),
                               PDV_JSON_KEY(T, id_abertura), PDV_JSON_KEY(T, num_pdv), PDV_JSON_KEY(T, id_usuario_fk),
                               PDV_JSON_KEY(T, id_usu_abertura), PDV_JSON_KEY(T, id_usu_fechamento),
                               PDV_JSON_KEY(T, dinheiro_inicial), PDV_JSON_KEY(T, fechada), PDV_JSON_KEY(T, enviada));
    }
};

class TSQLListaAberturas : public JsonList<TSQLAbertura> {
public:
    // The unsent openings, oldest first, at most limite: "OK:<count>".
    Status CarregaPendentes(SqlConnection& con, std::int32_t limite);
};

}  // namespace pdv
