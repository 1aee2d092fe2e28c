// The diagnostics snapshots of the local database.
#include <gtest/gtest.h>

#include "store/tests/esquema_caixa.h"
#include "store/tsqldiagnostico.h"

namespace pdv::teste {
namespace {

// Loads the two diagnostic lists, openings with their sale counts and sales still to be sent, from
// the local database and compares the whole JSON text, so field order and defaults for NULL are
// checked as well. The fixture adds nothing to CaixaTeste, which supplies the tables and dm; each
// test inserts or breaks what it needs and then calls Carrega on the list.
class Diagnostico : public CaixaTeste {};

TEST_F(Diagnostico, AberturasEVendasNaoEnviadas) {
    // Inserted out of order on purpose: the list must come back as A, B, C, by date, which here is
    // also the order of the ids.
    Exec(
        "INSERT INTO pdv_abertura (id_abertura, data_abertura, id_usuario_fk, fechada) VALUES ('{B}', '2024-03-05 "
        "08:00:00', 8, 1), ('{A}', '2024-03-04 08:00:00', 7, 1), ('{C}', '2024-03-06 08:00:00', 9, 0)");
    // Sale 12 has NULL in enviado and still counts as not sent, so opening B has two left, 9 and
    // 12, while A has only 11.
    Exec(
        "INSERT INTO pdv_cupom_fiscal (num_cupom, id_abertura_fk, chave_acesso_fk, status, enviado, sefaz, "
        "tentativas, mensagem) VALUES "
        "(10, '{A}', '35240312345678000190650120000000101000000011', 'V', 1, 1, 1, 'Autorizado'), "
        "(11, '{A}', '35240312345678000190650120000000111000000015', 'V', 0, 0, 3, 'Rejeição: \"x\"'), "
        "(12, '{B}', NULL, NULL, NULL, NULL, NULL, NULL), "
        "(9, '{B}', NULL, 'X', 0, NULL, 2, 'Cancelado')");

    TSQLDiagnostico d;
    ASSERT_EQ(d.aberturas.Carrega(dm.conSQLite), Status::Ok());
    EXPECT_EQ(EncodeJson(d), R"({"resp":"","aberturas":[)"
                             R"({"id_abertura_fk":"{A}","quant_cupons":2,"primeiro_cupom":10,"ultimo_cupom":11,)"
                             R"("falta_enviar":1},)"
                             R"({"id_abertura_fk":"{B}","quant_cupons":2,"primeiro_cupom":9,"ultimo_cupom":12,)"
                             R"("falta_enviar":2},)"
                             // no sales: nothing left to send
                             R"({"id_abertura_fk":"{C}","quant_cupons":0,"primeiro_cupom":0,"ultimo_cupom":0,)"
                             R"("falta_enviar":0}]})");

    TSQLDiagCupom c;
    // Loading fills only the list, so these two values set by the caller must come out unchanged
    // after it.
    c.cnpj = 12345678000190;
    c.pdv = 12;
    ASSERT_EQ(c.cupons.Carrega(dm.conSQLite), Status::Ok());
    EXPECT_EQ(EncodeJson(c),
              R"({"resp":"","cupons":[)"
              R"({"num_cupom":9,"chave":"","status":"X","sefaz":false,"tentativas":2,"msg_erro":"Cancelado"},)"
              R"({"num_cupom":11,"chave":"35240312345678000190650120000000111000000015","status":"V",)"
              R"("sefaz":false,"tentativas":3,"msg_erro":"Rejeição: \"x\""},)"
              R"({"num_cupom":12,"chave":"","status":"","sefaz":false,"tentativas":0,"msg_erro":""}],)"
              R"("cnpj":12345678000190,"pdv":12})");

    Exec("UPDATE pdv_cupom_fiscal SET enviado = 1");
    // Loading again into the same object replaces the three earlier sales, and an empty result is
    // still Ok.
    ASSERT_EQ(c.cupons.Carrega(dm.conSQLite), Status::Ok());
    EXPECT_EQ(EncodeJson(c), R"({"resp":"","cupons":[],"cnpj":12345678000190,"pdv":12})");
}

TEST_F(Diagnostico, ErroDoSQLViraStatus) {
    Exec("DROP TABLE pdv_cupom_evento");
    // Renaming the table makes the query fail on a missing name, and the error must come back as a
    // Status and not as an exception.
    Exec("ALTER TABLE pdv_cupom_fiscal RENAME TO antiga");
    TSQLDiagCupom c;
    const Status s = c.cupons.Carrega(dm.conSQLite);
    EXPECT_EQ(s.code(), Outcome::Failure);
    // In the operator's words; the engine's, naming the table, in the log.
    EXPECT_EQ(s.text(), "Falha no banco de dados local: tabela ou coluna ausente ou comando inválido; chame o suporte");
    EXPECT_NE(log.find("no such table: pdv_cupom_fiscal"), std::string::npos) << log;
}

}  // namespace
}  // namespace pdv::teste
