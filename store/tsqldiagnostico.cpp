/*
 * Takes two snapshots of the local sales tables: sale counts per till opening, and the fiscal
 * state of each unsent sale. Both loaders empty their list, then have LeLinhasSQL run one query
 * whose callback appends an object per row. A failure can leave a partly filled list, so the
 * returned status decides whether the snapshot is whole.
 */
#include "store/tsqldiagnostico.h"

#include "platform/sqlquery.h"
#include "store/linhasql.h"

namespace pdv {

Status TSQLDiagListaAbert::Carrega(SqlConnection& con) {
    Clear();
    // The outer join gives an opening without sales one row with no sale:
    // that row is not an unsent sale.
    return LeLinhasSQL(con,
                       "SELECT id_abertura, coalesce(count(num_cupom),0) as quant_cupons, coalesce(min(num_cupom),0) "
                       "as primeiro_cupom, coalesce(max(num_cupom),0) as ultimo_cupom, coalesce(sum(CASE WHEN "
                       "num_cupom IS NOT NULL AND coalesce(enviado,0) = 0 THEN 1 END),0) as falta_enviar FROM "
                       "pdv_abertura LEFT OUTER JOIN pdv_cupom_fiscal ON (id_abertura = id_abertura_fk) GROUP BY "
                       "id_abertura ORDER BY data_abertura",
                       [&](const SqlQuery& q) {
                           const LinhaSQL l(q);
                           TSQLDiagAbert& a = Add();
                           a.id_abertura_fk = l.Texto("id_abertura");
                           // count(num_cupom) skips NULL, so an opening without sales yields 0
                           // where count(*) would yield 1. With sales 101, 102 and 105 and only
                           // 101 sent, the row reads 3, 101, 105 and 2: the count doesn't follow
                           // from the number range.
                           a.quant_cupons = l.Int32("quant_cupons");
                           a.primeiro_cupom = l.Int32("primeiro_cupom");
                           a.ultimo_cupom = l.Int32("ultimo_cupom");
                           a.falta_enviar = l.Int32("falta_enviar");
                       });
}

Status TSQLDiagListaCupons::Carrega(SqlConnection& con) {
    Clear();
    const Status s =
        LeLinhasSQL(con,
                    "SELECT id_abertura_fk as id_abertura, num_cupom, chave_acesso_fk as chave, status, sefaz, "
                    "tentativas, mensagem as msg_erro FROM pdv_cupom_fiscal WHERE coalesce(enviado,0) = 0 ORDER BY "
                    "num_cupom",
                    [&](const SqlQuery& q) {
                        const LinhaSQL l(q);
                        TSQLDiagCupomItem& c = Add();
                        c.num_cupom = l.Int64("num_cupom");
                        // Columns are read by the query's aliases: chave_acesso_fk arrives as
                        // chave and mensagem as msg_erro, so an alias and its reader must change
                        // together.
                        c.chave = l.Texto("chave");
                        c.status = l.Texto("status");
                        c.sefaz = l.Positivo("sefaz");
                        c.tentativas = l.Int64("tentativas");
                        c.msg_erro = l.Texto("msg_erro");
                    });
    return s;
}

}  // namespace pdv
