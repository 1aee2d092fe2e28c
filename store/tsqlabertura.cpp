/*
 * Loads till openings from pdv_abertura, either one by id or the batch still to be sent. Both
 * paths clear their target, then pass each row from LeLinhasSQL to CarregaRegistro, so the column
 * mapping exists once. Finding no row is not an error and leaves the target cleared.
 */
#include "store/tsqlabertura.h"

#include <exception>

#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/linhasql.h"

namespace pdv {

void TSQLAbertura::Limpa() {
    dthr_abert = DateTime();
    data_abertura.clear();
    id_abertura.clear();
    dinheiro_inicial = Money();
    id_usuario_fk = -1;
    id_usu_abertura = -1;
    id_usu_fechamento = -1;
}

void TSQLAbertura::CarregaRegistro(const SqlQuery& q) {
    const LinhaSQL l(q);
    dthr_abert = l.DataHora("data_abertura");
    // Derived from the date just read, so the text and the date cannot disagree.
    data_abertura = DataHoraMaquina(dthr_abert);
    id_abertura = l.Texto("id_abertura");
    num_pdv = l.Int32("num_pdv");
    id_usuario_fk = l.Int32("id_usuario_fk");
    id_usu_abertura = l.Int32("id_usu_abertura");
    id_usu_fechamento = l.Int32("id_usu_fechamento");
    dinheiro_inicial = l.Valor("dinheiro_inicial");
    fechada = l.Positivo("fechada");
    enviada = l.Positivo("enviada");
}

Status TSQLAbertura::Carrega(SqlConnection& con, const std::string& id) {
    Limpa();
    return LeLinhasSQL(con, Format("SELECT * FROM %s WHERE id_abertura = %s", "pdv_abertura", QuotedStr(id).c_str()),
                       [this](const SqlQuery& q) { CarregaRegistro(q); });
}

Status TSQLListaAberturas::CarregaPendentes(SqlConnection& con, std::int32_t limite) {
    Clear();
    // A NULL enviada counts as unsent. The id breaks ties between equal dates, so the limit cuts
    // at the same place each time.
    const Status s = LeLinhasSQL(
        con,
        Format("SELECT * FROM %s WHERE coalesce(enviada,0) = 0 ORDER BY data_abertura, id_abertura LIMIT %d",
               "pdv_abertura", limite),
        [this](const SqlQuery& q) { Add().CarregaRegistro(q); });
    return s.ok() ? Status::Ok(Format("OK:%d", Count())) : s;
}

}  // namespace pdv
