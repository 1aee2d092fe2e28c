/*
 * Gathers the discount and cancellation reasons of sold sales' lines that are still unsent, one
 * object per line, in batches of limited size. A line with both reasons yields a single object
 * carrying both. Loading doesn't mark anything as sent, so the same lines come back until their
 * enviado column is set.
 */
#include "store/tsqlmotivositem.h"

#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/linhasql.h"

namespace pdv {

void TSQLMotivosItem::Limpa() {
    num_cupom_fk = 0;
    sequencia_item = 0;
    motivo = 0;
    id_autoriz = 0;
}

// The limit counts lines, not sales, so a batch can end inside a sale: with limite 2 and three
// pending lines in the newest sale, the third waits for a later load.
Status TSQLListaMotivosItens::CarregaPendentes(SqlConnection& con, std::int32_t limite, std::int64_t idUsuario) {
    Clear();
    const Status s =
        LeLinhasSQL(con,
                    Format("SELECT num_cupom_fk, sequencia_item, motivo, id_autoriz, id_produto_fk, total_canc, "
                           "motiv_canc, autoriz_canc, nitem FROM pdv_cupom_item i JOIN pdv_cupom_fiscal ON "
                           "(num_cupom = num_cupom_fk) WHERE status = %s AND (motivo > 0 OR motiv_canc > 0) AND "
                           "coalesce(i.enviado,0) = 0 ORDER BY num_cupom_fk desc, sequencia_item LIMIT %d",
                           QuotedStr("V").c_str(), limite),
                    [&](const SqlQuery& q) {
                        const LinhaSQL l(q);
                        TSQLMotivosItem& m = Add();
                        m.num_cupom_fk = l.Int64("num_cupom_fk");
                        m.sequencia_item = l.Int64("sequencia_item");
                        m.motivo = l.Int64("motivo");
                        m.id_autoriz = l.Int64("id_autoriz");
                        // A NULL or zero authoriser is replaced whatever motivo holds, while
                        // autoriz_canc is passed on as stored.
                        if (m.id_autoriz <= 0)
                            m.id_autoriz = idUsuario;
                        m.id_produto = l.Int64("id_produto_fk");
                        m.valor_canc = l.Valor("total_canc");
                        m.motiv_canc = l.Int64("motiv_canc");
                        m.autoriz_canc = l.Int64("autoriz_canc");
                        m.nitem_nfce = l.Int64("nitem");
                    });
    return s.ok() ? Status::Ok(Format("OK:%d", Count())) : s;
}

}  // namespace pdv
