/*
 * Maps rows of pdv_recarga_celular onto records. The single load and the pending list each build
 * their SELECT text and hand it to LeLinhasSQL with a callback, and both callbacks end in
 * CarregaRegistro, so the column names and conversions stand in one place. A new column therefore
 * has to be read there to reach either path.
 */
#include "store/tsqlrecarga.h"

#include <exception>

#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/linhasql.h"

namespace pdv {

void TSQLRecarga::Limpa() {
    data_recarga.clear();
    nome_operadora.clear();
    mod_sitef.clear();
    id_recarga = 0;
    id_usuario_fk = 0;
    numero_telefone = 0;
    valor_recarga = Money();
    enviada = false;
    trans_ok = false;
}

void TSQLRecarga::CarregaRegistro(const SqlQuery& q) {
    const LinhaSQL l(q);
    id_abertura_fk = l.Texto("id_abertura_fk");
    lazarus_date = l.DataHora("data_recarga");
    // Formatted from the date just read rather than from the column again, so the two JSON keys
    // agree: 5 March 2024 gives "2024-03-05".
    data_recarga = lazarus_date.Format("yyyy-mm-dd");
    id_recarga = l.Int64("id_recarga");
    id_usuario_fk = l.Int64("id_usuario_fk");
    nome_operadora = l.Texto("nome_operadora");
    numero_telefone = l.Int64("numero_telefone");
    valor_recarga = l.Valor("valor_recarga");
    mod_sitef = l.Texto("mod_sitef");
    enviada = l.Positivo("enviada");
    comprov_cliente = l.Texto("comprov_cliente");
    comprov_estab = l.Texto("comprov_estab");
    trans_ok = l.Positivo("trans_ok");
}

Status TSQLRecarga::Carrega(SqlConnection& con, const std::string& idAbertura, std::int64_t idRecarga) {
    return LeLinhasSQL(con,
                       Format("SELECT * FROM %s WHERE id_abertura_fk = %s AND id_recarga = %lld", "pdv_recarga_celular",
                              QuotedStr(idAbertura).c_str(), static_cast<long long>(idRecarga)),
                       [this](const SqlQuery& q) { CarregaRegistro(q); });
}

Status TSQLListaRecargas::CarregaPendentes(SqlConnection& con, std::int32_t limite) {
    Clear();
    // coalesce makes a NULL enviada count as unsent; a plain comparison with 0 would leave such
    // rows out.
    const Status s = LeLinhasSQL(con,
                                 Format("select * from %s where trans_ok AND coalesce(enviada,0) = 0 ORDER BY "
                                        "data_recarga, id_recarga LIMIT %d",
                                        "pdv_recarga_celular", limite),
                                 [this](const SqlQuery& q) { Add().CarregaRegistro(q); });
    // An empty queue is a success, "OK:0"; a failed read keeps its own status.
    return s.ok() ? Status::Ok(Format("OK:%d", Count())) : s;
}

}  // namespace pdv
