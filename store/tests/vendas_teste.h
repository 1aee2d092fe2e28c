/*
 * Gives sales tests a common base in which only the clock is simulated. SetUp creates the tables
 * and the station values; Produto and Executa then write rows directly by SQL, while NovaVenda,
 * Catalogo and Vende go through the data module as a real sale would. NovaVenda must come before
 * Vende, because both work on the shared member cupom. Valor and Linha read the stored result back
 * as text.
 */
#pragma once
// A data module on a real live database holding the sales tables, a fixed
// clock (15 March 2024, 14:05:09 local time) and helpers to fill the
// catalogue and read rows back.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "records/retag_login.h"
#include "records/retag_mercadorias.h"
#include "records/retag_pessoa.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/sqlquery.h"
#include "platform/sqltext.h"
#include "testsupport/clockoverride.h"
#include "testsupport/esquemavendas.h"
#include "store/tests/pasta_teste.h"

namespace pdv::teste {

// The encoded date is dereferenced without a check, so pass only dates and times that exist.
inline DateTime Instante(int ano, int mes, int dia, int h, int m, int s) {
    return *DateTime::Encode(ano, mes, dia, h, m, s);
}

class VendasTeste : public PastaTeste {
protected:
    void SetUp() override {
        PastaTeste::SetUp();
        // The clock must be set before DataMovimento is taken from it: AbreVenda refuses a sale
        // when the business date and today differ.
        agora = Instante(2024, 3, 15, 14, 5, 9);
        dm.conSQLite.Exec(testing::DDLVendas());
        cliente.NumPdv = 7;
        cliente.DataMovimento = agora.DatePart();
        cliente.CupomInicial = 1;
        emitente.cpf_cnpj = 12345678000195;
    }
    // The price and idSku go into the SQL unquoted, so "NULL" gives a real NULL and the price
    // needs a decimal point. The EAN follows from the id: 1 gives 7890000000001.
    void Produto(int id, const std::string& descricao, const char* preco, int ativo = 1, const char* idSku = "NULL") {
        Executa(
            "INSERT INTO pdv_mercadoria (id_produto, ean, ucom, prod_xprod, prod_ncm, vuncom, aliq_fed, "
            "aliq_est, nome_marca, sku_ativo, id_sku, mult) VALUES (" +
            std::to_string(id) + ", " + std::to_string(7890000000000LL + id) + ", 'UN', " + QuotedStr(descricao) +
            ", '22011000', " + preco + ", 4.2, 18, 'MARCA', " + std::to_string(ativo) + ", " + idSku + ", 1)");
    }
    void Executa(const std::string& sql) { dm.conSQLite.Exec(sql); }
    // First column of the first row as text; nullopt without a row, "NULL"
    // for SQL NULL.
    std::optional<std::string> Valor(const std::string& sql) {
        SqlQuery q(dm.conSQLite, sql);
        if (!q.Step())
            return std::nullopt;
        // 5 is SQLite's type code for NULL.
        return q.ColumnType(0) == 5 ? std::string("NULL") : q.AsText(0);
    }
    // Only the first column is returned, so several columns must be joined with || in colunas.
    std::string Linha(int cupom, int seq, const char* colunas) {
        return Valor(std::string("SELECT ") + colunas + " FROM pdv_cupom_item WHERE num_cupom_fk = " +
                     std::to_string(cupom) + " AND sequencia_item = " + std::to_string(seq))
            .value_or("<sem linha>");
    }

    // Opens a sale under the opening "{ABERTURA-1}" without a customer.
    TSQLCupom& NovaVenda() {
        const Status s = dm.AbreVenda(cliente, login, cupom, emitente, "{ABERTURA-1}", -1, 0);
        // EXPECT is used because gtest's ASSERT macros need a function that returns void.
        EXPECT_TRUE(s.ok()) << s;
        return cupom;
    }
    TRetagProduto Catalogo(std::int64_t codigo, std::int64_t plu = 0) {
        TRetagProduto p;
        const Status s = dm.LocalizaProduto(plu, codigo, p);
        EXPECT_TRUE(s.ok()) << s;
        return p;
    }
    Status Vende(const TRetagProduto& p, const char* quantidade, bool acumula = true) {
        Money q = *Money::Parse(quantidade, FormatSettings::Machine());
        return dm.InsereItem(cupom, p, q, acumula);
    }

    static Money M(const char* texto) { return *Money::Parse(texto, FormatSettings::Machine()); }

    DateTime agora;
    // Reads agora at each call, so a test moves time by assigning to it. It is declared after
    // agora and so is destroyed before it.
    pdv::testing::ClockOverride relogio{[this] { return agora; }};
    TDadosEstacao cliente;
    TRetagLogin login;
    TRetagDadosPessoa emitente;
    TSQLCupom cupom;
};

}  // namespace pdv::teste
