// Sale payments.
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"

namespace pdv {

Status TdtmPdv::InserePagamento(const TSQLCupom& cupom, TSQLPagto& pagto) {
    // The columns of the payment's type, with their values in order.
    std::string colunas, marcas;
    std::vector<std::int64_t> numeros;
    std::vector<std::string> textos;
    std::string ordem;  // 'n' number, 't' text
    auto numero = [&](const char* coluna, std::int64_t v) {
        colunas += coluna;
        colunas += ", ";
        marcas += "?, ";
        numeros.push_back(v);
        ordem += 'n';
    };
    auto texto = [&](const char* coluna, std::string v) {
        colunas += coluna;
        colunas += ", ";
        marcas += "?, ";
        textos.push_back(std::move(v));
        ordem += 't';
    };
    const int tipo = pagto.cod_tpag_fk;
    if (tipo == 2) {
        numero("id_conta_fk", pagto.id_conta_fk);
        texto("data_deposito", pagto.data_deposito.Format("yyyy-mm-dd"));
        numero("numero_cheque", pagto.numero_cheque);
    } else if (tipo == 3 || tipo == 4) {
        numero("card_cnpj", pagto.card_cnpj);
        numero("card_tband", pagto.card_tband);
        texto("card_caut", pagto.card_caut);
        texto("comprovante", pagto.comprovante);
        texto("comprov_estab", pagto.comprov_estab);
        texto("modalidade_pagto", pagto.modalidade_pagto);
        if (pagto.num_parc > 0)
            numero("num_parc", pagto.num_parc);
        if (pagto.band_sitef > 0)
            numero("band_sitef", pagto.band_sitef);
    } else if (tipo >= 10 && tipo <= 13) {
        numero("id_vale", pagto.id_vale);
    } else if (tipo == 17) {
        texto("pix_txid", pagto.pix_txid);
    }
    std::int32_t sequencia = 0;
    Money valor = pagto.valor_parcela;
    try {
        SqlTransaction t(conSQLite);
        // All cash of a sale is one row: later cash is added to it.
        if (tipo == 1)
            sequencia = static_cast<std::int32_t>(
                Comandos
                    .Inteiro("SELECT numero_parcela FROM pdv_cupom_pagto WHERE num_cupom_fk = ? AND cod_tpag_fk = 1",
                             cupom.num_cupom)
                    .value_or(-1));
        if (sequencia < 1) {
            sequencia = static_cast<std::int32_t>(
                            Comandos
                                .Inteiro("SELECT numero_parcela FROM pdv_cupom_pagto WHERE num_cupom_fk = ? order by "
                                         "numero_parcela desc LIMIT 1",
                                         cupom.num_cupom)
                                .value_or(0)) +
                        1;
            auto q = Comandos.Comando("INSERT INTO pdv_cupom_pagto (num_cupom_fk, numero_parcela, cod_tpag_fk, " +
                                      colunas + "valor_parcela) VALUES (?, ?, ?, " + marcas + "?)");
            int i = 0;
            q->Bind(++i, static_cast<std::int64_t>(cupom.num_cupom));
            q->Bind(++i, static_cast<std::int64_t>(sequencia));
            q->Bind(++i, static_cast<std::int64_t>(tipo));
            std::size_t in = 0, it = 0;
            for (char c : ordem) {
                if (c == 'n')
                    q->Bind(++i, numeros[in++]);
                else
                    q->Bind(++i, std::string_view(textos[it++]));
            }
            BindValor(*q, ++i, Decimais2{valor});
            q->Execute();
        } else {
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
        if (tipo == 1 && cupom.troco > Money())
            Comandos.Executa(nullptr, "UPDATE pdv_cupom_fiscal SET troco = ? WHERE num_cupom = ?",
                             Decimais2{cupom.troco}, cupom.num_cupom);
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(std::string("InserePagamento(): ") + e.what());
    }
    pagto.numero_parcela = sequencia;
    pagto.valor_parcela = valor;
    return Status::Ok();
}

Status TdtmPdv::AtualizaPagamento(const TSQLCupom& cupom, const TSQLPagto& pagto) {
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

Status TdtmPdv::LimpaPagamento(const TSQLCupom& cupom, bool erroSitef) {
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
        GravaLog("LimpaPagamento() = " + comando);
        t.Commit();
    } catch (const std::exception& e) {
        return Status::Failure(Format("LimpaPagamento(ErroSitef=%s): %s", erroSitef ? "True" : "False", e.what()));
    }
    return Status::Ok();
}

Money TdtmPdv::TotalPago(const TSQLCupom& cupom) {
    return Comandos
        .Valor("SELECT sum(valor_parcela) as total FROM pdv_cupom_pagto WHERE num_cupom_fk = ?", cupom.num_cupom)
        .value_or(Money());
}

std::int32_t TdtmPdv::NumeroUltimaParcela(const TSQLCupom& cupom) {
    return static_cast<std::int32_t>(Comandos.InteiroOu(
        0, "SELECT numero_parcela FROM pdv_cupom_pagto WHERE num_cupom_fk = ? order by numero_parcela desc LIMIT 1",
        cupom.num_cupom));
}

std::int32_t TdtmPdv::SequenciaVale(const TSQLCupom& cupom, std::int64_t idVale) {
    const char* sql =
        "SELECT numero_parcela FROM pdv_cupom_pagto WHERE num_cupom_fk = ? AND id_vale = ? ORDER BY numero_parcela "
        "LIMIT 1";
    GravaLog(std::string("SequenciaVale() = ") + sql);
    return static_cast<std::int32_t>(Comandos.InteiroOu(-1, sql, cupom.num_cupom, idVale));
}

}  // namespace pdv
