/*
 * Computes the closing totals of one till opening by running a series of single-row queries and
 * then combining their results. Each query stores its value through a small reader as soon as it
 * returns, and the derived totals are worked out only after the last one succeeds. A failure
 * midway therefore leaves a mix of new and earlier values, and the object is complete only when
 * the status is OK.
 */
#include "store/tsqlfechamento.h"

#include <exception>

#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "platform/strutils.h"
#include "store/linhasql.h"
#include "store/tsqlretirada.h"

namespace pdv {

namespace {

// Sold sales of the opening whose quoted id fills the placeholder.
#define PDV_VENDAS_DA_ABERTURA "(SELECT num_cupom FROM pdv_cupom_fiscal WHERE status = 'V' AND id_abertura_fk = %s)"

// Runs a single-row query and hands its row to the reader; without a row the
// reader is not called.
template <class Leitor>
void UmaLinha(SqlConnection& con, const char* modelo, const std::string& id, Leitor leitor) {
    // The template must hold exactly one %s, and id must already be quoted, since it is pasted
    // into the SQL as is. PDV_VENDAS_DA_ABERTURA brings its own %s, so a query using it can't add
    // another.
    SqlQuery q(con, Format(modelo, id.c_str()));
    if (q.Step())
        leitor(LinhaSQL(q));
}

}  // namespace

Status TSQLFechamento::CalculaFechamento(SqlConnection& con, const TSQLRetirada& retirada) {
    const std::string id = QuotedStr(retirada.id_abertura_fk);
    // Kept local so that recebimentos changes only once all the queries have succeeded.
    Money recargas;
    try {
        UmaLinha(con,
                 "SELECT coalesce(sum(valor_cupom),0.0) as soma_cupons FROM pdv_cupom_fiscal WHERE status = 'V' AND "
                 "id_abertura_fk = %s",
                 id, [&](const LinhaSQL& l) { soma_cupons = l.Valor("soma_cupons"); });
        UmaLinha(con,
                 "SELECT coalesce(sum(total_desc),0.0) as descontos FROM pdv_cupom_item WHERE num_cupom_fk "
                 "IN " PDV_VENDAS_DA_ABERTURA,
                 id, [&](const LinhaSQL& l) { descontos = l.Valor("descontos"); });
        UmaLinha(con,
                 "SELECT coalesce(sum(total_canc),0.0) as canc_itens FROM pdv_cupom_item WHERE num_cupom_fk "
                 "IN " PDV_VENDAS_DA_ABERTURA,
                 id, [&](const LinhaSQL& l) { canc_itens = l.Valor("canc_itens"); });
        // Cancelled sales: the checkout's mark ('X') and a cancellation SEFAZ
        // registered that no mark finished ('C', left by earlier versions or
        // a stop between the two marks) count alike.
        UmaLinha(con,
                 "SELECT coalesce(sum(valor_cupom),0.0) as canc_cupons FROM pdv_cupom_fiscal WHERE status IN ('C', "
                 "'X') AND id_abertura_fk = %s",
                 id, [&](const LinhaSQL& l) { canc_cupons = l.Valor("canc_cupons"); });
        // The only query here without an aggregate: the sums and the count return a row even when
        // nothing matches, but an unknown opening returns none, and valor_inicial then keeps its
        // previous value.
        UmaLinha(con, "SELECT coalesce(dinheiro_inicial,0.0) as valor_inicial FROM pdv_abertura WHERE id_abertura = %s",
                 id, [&](const LinhaSQL& l) { valor_inicial = l.Valor("valor_inicial"); });
        // A NULL eh_fechamento counts as 0, so such a row is summed as an ordinary withdrawal.
        UmaLinha(con,
                 "SELECT coalesce(sum(sangria_dinheiro),0.0) as soma_sangrias FROM pdv_retirada WHERE id_abertura_fk "
                 "= %s AND coalesce(eh_fechamento,0) = 0",
                 id, [&](const LinhaSQL& l) { soma_sangrias = l.Valor("soma_sangrias"); });
        UmaLinha(con,
                 "SELECT coalesce(sum(valor_recarga),0.0) as soma_recargas FROM pdv_recarga_celular WHERE "
                 "id_abertura_fk = %s AND trans_ok = 1",
                 id, [&](const LinhaSQL& l) { recargas = l.Valor("soma_recargas"); });
        quant_cheques = 0;
        UmaLinha(con,
                 "SELECT count(*) as quant_cheques FROM pdv_cupom_pagto WHERE num_cupom_fk IN " PDV_VENDAS_DA_ABERTURA
                 " AND cod_tpag_fk = 2",
                 id, [&](const LinhaSQL& l) { quant_cheques = l.Int32("quant_cheques"); });
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
    recebimentos = recargas;
    // Gross sales add back what the sold total no longer contains. With sold sales of 90,
    // discounts of 10, cancelled lines of 5, cancelled sales of 20 and no surcharges, the result
    // is 5 + 90 + 20 - 0 + 10 = 125.
    venda_bruta = canc_itens + soma_cupons + canc_cupons - acrescimos + descontos;
    venda_liquida = soma_cupons;
    // With top-ups of 15 and opening cash of 100, the same example gives 15 + 90 + 100 = 205.
    // Withdrawals are not subtracted; soma_sangrias is reported beside this total.
    valor_liquido = recebimentos + venda_liquida + valor_inicial;
    return Status::Ok();
}

}  // namespace pdv
