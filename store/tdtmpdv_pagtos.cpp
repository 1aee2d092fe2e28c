// Sale payments.
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"

namespace pdv {

// Writes, corrects, deletes and totals the payment rows of a sale in pdv_cupom_pagto. A single
// payment goes through the same path as a list: InserePagamentos opens one transaction and
// GravaLinhaPagamento stores each record in it. Rows are told apart within a sale by
// numero_parcela, which is chosen at insertion and handed back in the record, and
// AtualizaPagamento needs it to find the row again. The methods that open a transaction turn
// exceptions into a Status, while the reading ones let them pass to the caller.
Status TVendasLoja::InserePagamento(const TSQLCupom& cupom, TSQLPagto& pagto) {
    std::vector<TSQLPagto> um{pagto};
    Status status = InserePagamentos(cupom, um);
    if (status.ok())
        pagto = um.front();
    return status;
}

Status TVendasLoja::InserePagamentos(const TSQLCupom& cupom, std::vector<TSQLPagto>& pagtos) {
    // The rows are written from a copy, so that a failure leaves the
    // caller's records as they were.
    std::vector<TSQLPagto> gravados = pagtos;
    // One transaction covers the whole list: if the third row throws, the first two are not kept
    // either.
    try {
        SqlTransaction t(conSQLite);
        // Each row sees the ones written before it. Two cash records of 10.00 and 5.00 on an empty
        // sale insert row 1 with 10.00 and then raise it to 15.00; both records come back with
        // numero_parcela 1.
        for (TSQLPagto& pagto : gravados)
            GravaLinhaPagamento(cupom, pagto);
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("InserePagamento(): ") + e.what());
    }
    // Reached only after the commit, so the caller never sees numbers of rows that were not
    // stored.
    pagtos = std::move(gravados);
    return Status::Ok();
}

// Must run inside the caller's transaction: it reads the highest number or the present cash amount
// and then writes from it. It reports failure by throwing.
void TVendasLoja::GravaLinhaPagamento(const TSQLCupom& cupom, TSQLPagto& pagto) {
    // The columns of the payment's type, with their values in order.
    std::string colunas, marcas;
    std::vector<ValorParametro> valores;
    // Keeps names, placeholders and values in step. Each piece ends in a comma because
    // valor_parcela and its own placeholder always follow; type 17 gives "pix_txid, " and "?, ".
    auto coluna = [&](const char* nome, ValorParametro v) {
        colunas += nome;
        colunas += ", ";
        marcas += "?, ";
        valores.push_back(std::move(v));
    };
    const int tipo = pagto.cod_tpag_fk;
    if (tipo == 2) {
        coluna("id_conta_fk", pagto.id_conta_fk);
        coluna("data_deposito", pagto.data_deposito.Format("yyyy-mm-dd"));
        coluna("numero_cheque", pagto.numero_cheque);
    } else if (tipo == 3 || tipo == 4) {
        coluna("card_cnpj", pagto.card_cnpj);
        coluna("card_tband", pagto.card_tband);
        coluna("card_caut", pagto.card_caut);
        coluna("comprovante", pagto.comprovante);
        coluna("comprov_estab", pagto.comprov_estab);
        coluna("modalidade_pagto", pagto.modalidade_pagto);
        // A count of zero or less is left out of the INSERT, so the column takes its default
        // instead of a stored zero. The same holds for band_sitef below.
        if (pagto.num_parc > 0)
            coluna("num_parc", pagto.num_parc);
        if (pagto.band_sitef > 0)
            coluna("band_sitef", pagto.band_sitef);
    } else if (tipo >= 10 && tipo <= 13) {
        coluna("id_vale", pagto.id_vale);
    } else if (tipo == 17) {
        coluna("pix_txid", pagto.pix_txid);
    }
    // Stays 0 for everything but cash, which sends those types straight to the INSERT branch.
    std::int32_t sequencia = 0;
    Money valor = pagto.valor_parcela;
    {
        // All cash of a sale is one row: later cash is added to it.
        if (tipo == 1)
            sequencia = static_cast<std::int32_t>(
                Comandos
                    .Inteiro("SELECT numero_parcela FROM pdv_cupom_pagto WHERE num_cupom_fk = ? AND cod_tpag_fk = 1",
                             cupom.num_cupom)
                    .value_or(-1));
        // Below 1 means there is no cash row to add to. The new number is the highest of the sale
        // plus one, so the first payment gets 0 + 1 = 1.
        if (sequencia < 1) {
            sequencia = static_cast<std::int32_t>(
                            Comandos
                                .Inteiro("SELECT numero_parcela FROM pdv_cupom_pagto WHERE num_cupom_fk = ? order by "
                                         "numero_parcela desc LIMIT 1",
                                         cupom.num_cupom)
                                .value_or(0)) +
                        1;
            auto q = Comandos.Comando("INSERT INTO pdv_cupom_pagto (num_cupom_fk, numero_parcela, cod_tpag_fk, " +
                                          colunas + "valor_parcela) VALUES (?, ?, ?, " + marcas + "?)",
                                      cupom.num_cupom, sequencia, tipo);
            // Parameters 1 to 3 are the sale, the number and the type, so the type's own values
            // start at 4 and the amount takes the index after them. For type 17 the pix_txid is
            // parameter 4 and the amount parameter 5.
            const int parametroValor = BindValores(*q, 4, valores);
            BindValor(*q, parametroValor, Decimais2{valor});
            q->Execute();
        } else {
            // The sum is made in Money, not in SQL, and the same total goes to the row and to the
            // caller's record.
            valor =
                Comandos
                    .Valor("SELECT valor_parcela FROM pdv_cupom_pagto WHERE num_cupom_fk = ? AND numero_parcela = ?",
                           cupom.num_cupom, sequencia)
                    .value_or(Money()) +
                pagto.valor_parcela;
            Comandos.Executa(
                nullptr, "UPDATE pdv_cupom_pagto SET valor_parcela = ? WHERE num_cupom_fk = ? AND numero_parcela = ?",
                Decimais2{valor}, cupom.num_cupom, sequencia);
        }
        // Only a cash payment with change above zero touches the sale's troco; otherwise the
        // column keeps its value.
        if (tipo == 1 && cupom.troco > Money())
            Comandos.Executa(nullptr, "UPDATE pdv_cupom_fiscal SET troco = ? WHERE num_cupom = ?",
                             Decimais2{cupom.troco}, cupom.num_cupom);
    }
    // For added cash the record now holds the row's total, not the amount handed in: 5.00 on top
    // of 10.00 comes back as 15.00.
    pagto.numero_parcela = sequencia;
    pagto.valor_parcela = valor;
}

Status TVendasLoja::AtualizaPagamento(const TSQLCupom& cupom, const TSQLPagto& pagto) {
    // Just the card types 3 and 4 have these columns filled at insertion; other types are turned
    // away before a transaction is opened.
    if (pagto.cod_tpag_fk != 3 && pagto.cod_tpag_fk != 4)
        return Status::DataError("Tipo inválido");
    try {
        SqlTransaction t(conSQLite);
        Comandos.Executa(nullptr,
                         "UPDATE pdv_cupom_pagto SET card_caut = ?, modalidade_pagto = ? "
                         "WHERE num_cupom_fk = ? AND numero_parcela = ?",
                         pagto.card_caut, pagto.modalidade_pagto, cupom.num_cupom, pagto.numero_parcela);
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("AtualizaPagamento(): ") + e.what());
    }
    return Status::Ok();
}

// After a card error only the last payment may go; otherwise everything but the card payments
// goes. With row 1 in cash and row 2 by card, the first mode deletes row 2 and the second deletes
// row 1.
Status TVendasLoja::LimpaPagamento(const TSQLCupom& cupom, bool erroSitef) {
    try {
        SqlTransaction t(conSQLite);
        std::string comando;
        if (erroSitef) {
            // Only the last payment, and only when it is a card payment.
            const std::int32_t n = NumeroUltimaParcela(cupom);
            GravaLog(Format("NumeroUltimaParcela() = %d", n));
            Comandos.Executa(&comando,
                             "DELETE FROM pdv_cupom_pagto WHERE num_cupom_fk = ? AND cod_tpag_fk IN (3,4) AND "
                             "numero_parcela = ?",
                             cupom.num_cupom, n);
        } else {
            // Card payments the card library already confirmed stay.
            Comandos.Executa(&comando,
                             "DELETE FROM pdv_cupom_pagto WHERE num_cupom_fk = ? AND cod_tpag_fk NOT IN (3,4)",
                             cupom.num_cupom);
        }
        // Written before the commit, so this log line alone does not prove that the rows are gone.
        GravaLog("LimpaPagamento() = " + comando);
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(Format("LimpaPagamento(ErroSitef=%s): %s", erroSitef ? "True" : "False", e.what()));
    }
    return Status::Ok();
}

// SQL's sum over no rows is NULL, not 0, hence the fallback to a zero amount for a sale without
// payments.
Money TVendasLoja::TotalPago(const TSQLCupom& cupom) {
    return Comandos
        .Valor("SELECT sum(valor_parcela) as total FROM pdv_cupom_pagto WHERE num_cupom_fk = ?", cupom.num_cupom)
        .value_or(Money());
}

// Gives 0 for a sale without payments. Numbering starts at 1, so a DELETE on number 0 in
// LimpaPagamento matches no inserted row.
std::int32_t TVendasLoja::NumeroUltimaParcela(const TSQLCupom& cupom) {
    return static_cast<std::int32_t>(Comandos.InteiroOu(
        0, "SELECT numero_parcela FROM pdv_cupom_pagto WHERE num_cupom_fk = ? order by numero_parcela desc LIMIT 1",
        cupom.num_cupom));
}

// Returns the lowest number when the same id_vale was used more than once in the sale, and -1 when
// it was not used.
std::int32_t TVendasLoja::SequenciaVale(const TSQLCupom& cupom, std::int64_t idVale) {
    const char* sql =
        "SELECT numero_parcela FROM pdv_cupom_pagto WHERE num_cupom_fk = ? AND id_vale = ? ORDER BY numero_parcela "
        "LIMIT 1";
    GravaLog(std::string("SequenciaVale() = ") + sql);
    return static_cast<std::int32_t>(Comandos.InteiroOu(-1, sql, cupom.num_cupom, idVale));
}

}  // namespace pdv
