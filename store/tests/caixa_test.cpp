// Till openings, withdrawals and closings, and the till records.
#include <gtest/gtest.h>

#include <regex>

#include "records/retag_abertura.h"
#include "records/retag_layout.h"
#include "platform/sqlquery.h"
#include "platform/strutils.h"
#include "store/tests/esquema_caixa.h"
#include "store/tsessaopdv.h"
#include "store/tsqlabertura.h"
#include "store/tsqlfechamento.h"
#include "store/tsqlretirada.h"
#include "testsupport/logcapture.h"

namespace pdv::teste {
namespace {

// Checks the till's life cycle against a local database: opening, withdrawal, closing, the day's
// totals and loading the stored records back. The fixture's helpers insert rows straight through
// SQL, then the tests call the dm methods or the record types and compare the Status, the filled
// record, the stored row and sometimes the log. DiaDeVendas supplies one shared day whose amounts
// the totals and closing tests rely on, so changing a figure there changes the expected values in
// several tests.
const char kA[] = "{AAAAAAAA-0000-0000-0000-000000000001}";
// Upper case in braces is the stored form of an id; the test of VerificaAbertura passes the same
// ids in lower case and without braces.
const char kB[] = "{BBBBBBBB-0000-0000-0000-000000000002}";

// Holds the session that opens and closes the till and the list of payment methods, which starts
// empty. A test that needs totals per method has to fill formas first.
class Caixa : public CaixaTeste {
protected:
    // The base class goes first, then the station, operator, supervisor and date that the expected
    // rows quote as 12, 7, 9 and 2024-03-05.
    void SetUp() override {
        CaixaTeste::SetUp();
        sessao.NumPdv = 12;
        sessao.IdUsuario = 7;
        sessao.IdSupervisor = 9;
        sessao.DataMovimento = *DateTime::Encode(2024, 3, 5);
    }
    // Inserts an opening without going through NovaAbertura, so a test can choose its id and time.
    // Station 12 and opening supervisor 9 are fixed, and id_usu_fechamento is left NULL, which
    // loads as 0.
    void Abertura(const char* id, int usuario, const char* data, const char* dinheiro, int fechada = 0) {
        Exec(
            Format("INSERT INTO pdv_abertura (id_abertura, data_abertura, num_pdv, id_usuario_fk, id_usu_abertura, "
                   "dinheiro_inicial, fechada, enviada) VALUES ('%s', '%s', 12, %d, 9, %s, %d, 0)",
                   id, data, usuario, dinheiro, fechada));
    }
    // status is pasted in as SQL, so the caller writes the quotes: "'V'" for a mark, "NULL" for a
    // sale still open.
    void Venda(int num, const char* abertura, const char* status, const char* valor) {
        Exec(
            Format("INSERT INTO pdv_cupom_fiscal (num_cupom, id_abertura_fk, status, valor_cupom) VALUES (%d, '%s', "
                   "%s, %s)",
                   num, abertura, status, valor));
    }
    // Quantity is fixed at 1. A cancelled line is written with a total of 0 and its amount in
    // canc.
    void Item(int num, int seq, const char* total, const char* desc, const char* canc) {
        Exec(
            Format("INSERT INTO pdv_cupom_item (num_cupom_fk, sequencia_item, id_produto_fk, quantidade, total_item, "
                   "total_desc, total_canc) VALUES (%d, %d, 1, 1, %s, %s, %s)",
                   num, seq, total, desc, canc));
    }
    // comprovante is pasted in as SQL too. Its text decides whether TotaisFechamento counts the
    // payment as "venda" or as "tef".
    void Pagto(int num, int seq, int tpag, const char* valor, const char* comprovante) {
        Exec(
            Format("INSERT INTO pdv_cupom_pagto (num_cupom_fk, numero_parcela, cod_tpag_fk, valor_parcela, "
                   "comprovante) VALUES (%d, %d, %d, %s, %s)",
                   num, seq, tpag, valor, comprovante));
    }
    // Top-ups made here belong to opening A. ok is trans_ok, and those with 0 must stay out of the
    // totals.
    void Recarga(int id, const char* valor, const char* modalidade, int ok) {
        Exec(
            Format("INSERT INTO pdv_recarga_celular (id_abertura_fk, data_recarga, id_recarga, valor_recarga, "
                   "mod_sitef, trans_ok) VALUES ('%s', '2024-03-05', %d, %s, '%s', %d)",
                   kA, id, valor, modalidade, ok));
    }
    // The order of the calls matters: the totals' JSON lists the methods in the order they were
    // added.
    void Forma(int tpag, const char* rotulo) {
        TRetagConfigPagamento& f = formas.Add();
        f.cod_tpag_fk = tpag;
        f.rotulo = rotulo;
    }

    // A day of the opening A checked by hand: four sold sales, a cancelled
    // one, one still open; payments with and without receipts; top-ups of
    // every modality; a sale of another opening that must not count.
    void DiaDeVendas() {
        Abertura(kA, 7, "2024-03-05 08:00:00", "100.00");
        Abertura(kB, 8, "2024-03-05 08:30:00", "50.00");
        // 40.00 less 5.00 plus 15.00 gives the 50.00 of the header, paid as 30.00 and 20.00. The
        // cancelled 8.00 shows up only in the gross sales and canc_itens.
        Venda(1, kA, "'V'", "50.00");
        Item(1, 1, "40.00", "5.00", "0");
        Item(1, 2, "15.00", "0", "0");
        Item(1, 3, "0", "0", "8.00");  // cancelled line
        Pagto(1, 1, 1, "30.00", "NULL");
        Pagto(1, 2, 3, "20.00", "'POS 123456'");  // stand-alone terminal
        Venda(2, kA, "'V'", "25.00");
        Item(2, 1, "25.00", "0", "0");
        // Same method code as the stand-alone terminal's payment in sale 1, but this receipt sends
        // the 10.00 to "tef" while that one's 20.00 goes to "venda".
        Pagto(2, 1, 3, "10.00", "'VIA CLIENTE TEF'");
        Pagto(2, 2, 4, "15.00", "'VIA CLIENTE TEF'");
        Venda(3, kA, "'V'", "12.00");
        Item(3, 1, "12.00", "0", "0");
        Pagto(3, 1, 17, "12.00", "NULL");
        Venda(4, kA, "'V'", "8.00");
        Item(4, 1, "8.00", "0", "0");
        Pagto(4, 1, 2, "8.00", "NULL");
        Venda(5, kA, "'X'", "30.00");  // cancelled sale
        // The 3.00 discount and 1.00 cancelled must not reach the day's descontos or canc_itens,
        // which stay at 5.00 and 8.00; the sale counts as 30.00 in canc_cupons.
        Item(5, 1, "33.00", "3.00", "1.00");
        Pagto(5, 1, 1, "30.00", "NULL");
        Venda(6, kA, "NULL", "9.00");  // still open
        // Cash on an open sale: if it were counted, the cash total would read 39.00 instead of
        // 30.00.
        Pagto(6, 1, 1, "9.00", "NULL");
        Venda(7, kB, "'V'", "100.00");
        Pagto(7, 1, 1, "100.00", "NULL");
        // The confirmed top-ups add up to 57.00 (15 + 20 + 10 + 5 + 7), the recebimentos of the
        // closing; the unconfirmed 50.00 is left out.
        Recarga(1, "15.00", "9801", 1);  // paid in cash
        Recarga(2, "20.00", "150", 1);  // debit card
        Recarga(3, "10.00", "250", 1);  // credit card
        Recarga(4, "5.00", "10150", 1);  // another method
        Recarga(5, "50.00", "9801", 0);  // never confirmed
        Recarga(6, "7.00", "0", 1);  // cheque
        Forma(1, "DINHEIRO");
        Forma(3, "CRÉDITO");
        Forma(4, "DÉBITO");
        Forma(17, "PIX");
        // The quotes and the backslash check that a label is escaped in the JSON and comes back
        // unchanged when it is parsed.
        Forma(2, "CHEQUE \"PRÉ\" \\ À VISTA");
    }

    TSessaoPdv sessao;
    JsonList<TRetagConfigPagamento> formas;
};

// Money::FromRaw counts ten-thousandths, so 1505000 is 150.50. The new record and the row are
// checked separately because they differ: the record holds the date alone, the row also the time
// 14:05:09.
TEST_F(Caixa, NovaAberturaGravaALinhaEPreencheORegistro) {
    TSQLAbertura a;
    const Status s = dm.NovaAbertura(sessao, a, Money::FromRaw(1505000));
    ASSERT_TRUE(s.ok()) << s;
    EXPECT_EQ(s.text(), "OK");
    // The id is generated, so only its form can be checked: 8-4-4-4-12 upper-case hexadecimal
    // digits in braces.
    EXPECT_TRUE(std::regex_match(a.id_abertura, std::regex(R"(\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\})")))
        << a.id_abertura;
    EXPECT_EQ(a.data_abertura, "2024-03-05");
    EXPECT_EQ(a.dthr_abert, sessao.DataMovimento);
    EXPECT_EQ(a.id_usuario_fk, 7);
    EXPECT_EQ(a.id_usu_abertura, 9);
    // -1 stands for "no closing supervisor" in a new record, unlike the 0 that a NULL column loads
    // as.
    EXPECT_EQ(a.id_usu_fechamento, -1);
    EXPECT_EQ(a.dinheiro_inicial, Money::FromRaw(1505000));
    EXPECT_EQ(Texto("SELECT data_abertura || '|' || id_abertura || '|' || num_pdv || '|' || id_usuario_fk || '|' || "
                    "id_usu_abertura || '|' || dinheiro_inicial || '|' || fechada || '|' || coalesce(enviada, 'n') "
                    "FROM pdv_abertura"),
              "2024-03-05 14:05:09|" + a.id_abertura + "|12|7|9|150.5|0|0");
}

TEST_F(Caixa, NovaAberturaUmaPorOperadorEDia) {
    TSQLAbertura a;
    ASSERT_TRUE(dm.NovaAbertura(sessao, a, Money()).ok());
    // Closing the first opening shows that the daily limit also counts closed ones. It also keeps
    // the index on open openings from blocking the same operator's opening on the next day.
    Exec("UPDATE pdv_abertura SET fechada = 1");
    Relogio(*DateTime::Encode(2024, 3, 5, 21, 0, 0));
    const Status outra = dm.NovaAbertura(sessao, a, Money());
    EXPECT_EQ(outra, Status::Refused("ERRO: encontrada(s) 1 abertura(s) de hoje"));
    // Another operator may open today; the same one again tomorrow.
    TSessaoPdv colega = sessao;
    colega.IdUsuario = 8;
    EXPECT_TRUE(dm.NovaAbertura(colega, a, Money()).ok());
    // Only the clock moves to the 6th while sessao.DataMovimento stays on the 5th, so "today" in
    // this rule is the clock's day.
    Relogio(*DateTime::Encode(2024, 3, 6, 7, 0, 0));
    EXPECT_TRUE(dm.NovaAbertura(sessao, a, Money()).ok());
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_abertura"), 3);
}

// An opening left open since the day before is not one of today's, so the daily check lets it pass
// and the insert fails on the unique index. That is why the outcome is Failure and not Refused,
// with a text meant for the operator.
TEST_F(Caixa, SegundaAberturaEmAbertoERecusadaPeloIndice) {
    Abertura(kA, 7, "2024-03-04 08:00:00", "0");
    TSQLAbertura a;
    const Status s = dm.NovaAbertura(sessao, a, Money());
    EXPECT_EQ(s.code(), Outcome::Failure);
    EXPECT_EQ(s.text(), "Falha no banco de dados local: registro repetido; chame o suporte");
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_abertura"), 1);
}

// The first call inserts the remote opening; later calls with the same id find the row and change
// nothing. Each spelling of the id has to lead to the same row, or the opening would be stored
// twice.
TEST_F(Caixa, VerificaAberturaCopiaAAberturaRemotaUmaVez) {
    TRetagAbertura r;
    r.abertura.id_abertura = "aaaaaaaa-0000-0000-0000-000000000001";
    r.abertura.data_abertura = "2024-03-05 08:00:00";
    r.abertura.num_pdv = 12;
    r.abertura.id_usuario_fk = 7;
    r.abertura.id_usu_abertura = 9;
    r.abertura.dinheiro_inicial = Money::FromInt(80);
    EXPECT_EQ(dm.VerificaAbertura(r, 0), Status::Ok("OK: Gravou"));
    // With the second argument 0 the closing supervisor is stored as NULL and both flags as 0.
    EXPECT_EQ(Texto("SELECT id_abertura || '|' || dinheiro_inicial || '|' || coalesce(id_usu_fechamento, 'null') || "
                    "'|' || fechada || '|' || enviada FROM pdv_abertura"),
              std::string(kA) + "|80|null|0|0");
    EXPECT_EQ(dm.VerificaAbertura(r, 0), Status::Ok("OK: Iguais"));
    // As the back office hands back what the station posted: in braces.
    r.abertura.id_abertura = "{" + r.abertura.id_abertura + "}";
    EXPECT_EQ(dm.VerificaAbertura(r, 0), Status::Ok("OK: Iguais"));
    r.abertura.id_abertura = "aaaaaaaa-0000-0000-0000-000000000001";
    // The log must show the query with the id already in upper case and braces, although it was
    // passed in neither.
    EXPECT_NE(log.find("VerificaAbertura(): SELECT id_abertura FROM pdv_abertura WHERE id_abertura = '" +
                       std::string(kA) + "'"),
              std::string::npos);

    // A closed one comes with its closing supervisor.
    r.abertura.id_abertura = "bbbbbbbb-0000-0000-0000-000000000002";
    r.abertura.id_usu_fechamento = 11;
    // The 1 sets fechada and enviada alike: a closed opening that came from the back office does
    // not wait to be sent again.
    EXPECT_EQ(dm.VerificaAbertura(r, 1), Status::Ok("OK: Gravou"));
    EXPECT_EQ(Texto(Format("SELECT id_usu_fechamento || '|' || fechada || '|' || enviada FROM pdv_abertura WHERE "
                           "id_abertura = '%s'",
                           kB)),
              "11|1|1");

    r.abertura.id_abertura = "cccccccc-0000-0000-0000-000000000003";
    r.abertura.id_usuario_fk = 0;
    // Without a user nothing is stored, yet the status is still Ok, so the text is what tells the
    // cases apart; the count below stays at 2.
    EXPECT_EQ(dm.VerificaAbertura(r, 0), Status::Ok("OK: Nenhum usuário informado"));
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_abertura"), 2);
}

TEST_F(Caixa, BuscaAberturaAtual) {
    TSQLAbertura a;
    // A marker value: when no opening is found the record must be left as it was, not cleared.
    a.id_abertura = "anterior";
    EXPECT_EQ(dm.BuscaAberturaAtual(sessao, a), Status::Ok("OK: Sem aberturas"));
    EXPECT_EQ(a.id_abertura, "anterior");

    Abertura(kB, 7, "2024-03-04 08:00:00", "10.00", 1);  // closed: not current
    Abertura(kA, 7, "2024-03-05 00:00:00", "100.00");
    EXPECT_EQ(dm.BuscaAberturaAtual(sessao, a), Status::Ok());
    EXPECT_EQ(a.id_abertura, kA);
    EXPECT_EQ(a.data_abertura, "2024-03-05");  // midnight: no time
    EXPECT_EQ(a.dthr_abert, sessao.DataMovimento);
    EXPECT_EQ(a.id_usuario_fk, 7);
    EXPECT_EQ(a.id_usu_abertura, 9);
    EXPECT_EQ(a.id_usu_fechamento, 0);
    EXPECT_EQ(a.dinheiro_inicial, Money::FromInt(100));

    // Two open openings can only exist without the index; they are refused.
    Exec("DROP INDEX idx_abertura_abertura");
    // Same operator as opening A, so two are open at once. The method reports the count instead of
    // picking one.
    Abertura("{C}", 7, "2024-03-05 09:00:00", "0");
    EXPECT_EQ(dm.BuscaAberturaAtual(sessao, a), Status::Refused("Usuário possui 2 aberturas em aberto!"));
}

// An ordinary withdrawal: the row and its JSON are stored, and the opening stays open. The last
// argument is null because there is no current opening record to clear.
TEST_F(Caixa, RetiradaGuardaODinheiroRetirado) {
    Abertura(kA, 7, "2024-03-05 08:00:00", "100.00");
    TSQLRetirada r;
    r.id_abertura_fk = kA;
    r.sangria_dinheiro = Money::FromInt(150);
    // Three notes of 50 make up the 150 withdrawn. The value goes in as 50 and is stored as 50.0,
    // so the column holds re-encoded JSON and not the text received.
    ASSERT_EQ(r.SetJsonTroco(R"({"troco":[{"cedula":true,"valor":50,"quant":3}]})"), Status::Ok());
    ASSERT_EQ(dm.RetiradaSangria(sessao, formas, r, 20240305140509, false, nullptr), Status::Ok());
    // The logged totals name the amount withdrawn alone, while the stored json_valores also has
    // venda, tef and recebto at 0.0.
    EXPECT_NE(log.find(R"({"valores":[{"tpag":1,"descr":"DINHEIRO","sangria":150.00}]})"), std::string::npos) << log;
    EXPECT_EQ(Texto("SELECT id_abertura_fk || '|' || data_hora || '|' || eh_fechamento || '|' || id_supervisor || '|' "
                    "|| sangria_dinheiro FROM pdv_retirada"),
              std::string(kA) + "|20240305140509|0|9|150");
    EXPECT_EQ(
        Texto("SELECT json_valores FROM pdv_retirada"),
        R"({"resp":"","valores":[{"tpag":1,"descr":"DINHEIRO","sangria":150.0,"venda":0.0,"tef":0.0,"recebto":0.0}]})");
    EXPECT_EQ(Texto("SELECT json_troco FROM pdv_retirada"), R"({"troco":[{"cedula":true,"valor":50.0,"quant":3}]})");
    EXPECT_EQ(Inteiro("SELECT fechada FROM pdv_abertura"), 0);

    // The upload's JSON carries each sub-object as text and as an object.
    TSQLListaRetiradas lista;
    ASSERT_EQ(lista.Carrega(dm.conSQLite, kA), Status::Ok("OK:1"));
    EXPECT_EQ(
        lista[0].Json(),
        R"({"id_abertura_fk":"{AAAAAAAA-0000-0000-0000-000000000001}","data_hora":20240305140509,)"
        R"("eh_fechamento":false,)"
        R"("id_supervisor":9,"json_sangria":"{\"resp\":\"\",\"valores\":[{\"tpag\":1,\"descr\":\"DINHEIRO\",)"
        R"(\"sangria\":150.0,\"venda\":0.0,\"tef\":0.0,\"recebto\":0.0}]}","sangria":{"resp":"","valores":[{"tpag":1,)"
        R"("descr":"DINHEIRO","sangria":150.0,"venda":0.0,"tef":0.0,"recebto":0.0}]},"sangria_dinheiro":150.0,)"
        R"("json_troco":"{\"troco\":[{\"cedula\":true,\"valor\":50.0,\"quant\":3}]}","numerario":{"troco":[{)"
        R"("cedula":true,"valor":50.0,"quant":3}]}})");

    // A record without an opening id is turned away before any total is worked out or row written.
    TSQLRetirada semAbertura;
    EXPECT_EQ(dm.RetiradaSangria(sessao, formas, semAbertura, 20240305140509, false, nullptr),
              Status::DataError("ERRO: Abertura inválida"));
}

// Splits each method into sales, TEF payments and top-ups. Cash shows 30.00 because the payments
// of the cancelled sale, the open one and the other opening are left out; "sangria" appears on the
// cash entry alone, taken from the withdrawal passed in.
TEST_F(Caixa, TotaisFechamentoSeparaVendaTefERecebimentos) {
    DiaDeVendas();
    TSQLRetirada r;
    r.id_abertura_fk = kA;
    r.sangria_dinheiro = Money::FromInt(20);
    std::string totais;
    ASSERT_TRUE(dm.TotaisFechamento(totais, r, formas).ok()) << totais;
    EXPECT_EQ(totais, R"({"valores":[)"
                      R"({"tpag":1,"descr":"DINHEIRO","sangria":20.00,"venda":30.00,"tef":0.00,"recebto":15.00},)"
                      R"({"tpag":3,"descr":"CRÉDITO","venda":20.00,"tef":10.00,"recebto":10.00},)"
                      R"({"tpag":4,"descr":"DÉBITO","venda":0.00,"tef":15.00,"recebto":20.00},)"
                      R"({"tpag":17,"descr":"PIX","venda":12.00,"tef":0.00,"recebto":5.00},)"
                      R"({"tpag":2,"descr":"CHEQUE \"PRÉ\" \\ À VISTA","venda":8.00,"tef":0.00,"recebto":7.00}]})");

    // The "other methods" code counts every modality but cash and cards.
    formas.Clear();
    Forma(109, "OUTROS");
    ASSERT_TRUE(dm.TotaisFechamento(totais, r, formas).ok());
    // The 5.00 is top-up 4 by itself; the cheque's 7.00 is not part of it. With no cash entry in
    // the list, the 20.00 withdrawn appears nowhere.
    EXPECT_EQ(totais, R"({"valores":[{"tpag":109,"descr":"OUTROS","venda":0.00,"tef":0.00,"recebto":5.00}]})");
}

// Walks through a whole day: a withdrawal, the closing, a second closing that must fail, and
// reading the last closing back. enviada is set to 1 beforehand so that its reset by the closing
// can be seen.
TEST_F(Caixa, FechamentoFechaAAberturaUmaVezSo) {
    DiaDeVendas();
    Exec("UPDATE pdv_abertura SET enviada = 1");
    TSQLRetirada retirada;
    retirada.id_abertura_fk = kA;
    retirada.sangria_dinheiro = Money::FromInt(40);
    ASSERT_EQ(dm.RetiradaSangria(sessao, formas, retirada, 20240305120000, false, nullptr), Status::Ok());
    // Neither the opening's 100.00 nor the 15.00 top-up paid in cash enters this figure, so it can
    // go below zero.
    EXPECT_EQ(dm.DinheiroEmCaixa([] {
        TSQLAbertura a;
        a.id_abertura = kA;
        return a;
    }()),
              Money::FromInt(-10));  // 30.00 cash sold, 40.00 withdrawn

    TSQLAbertura atual;
    atual.id_abertura = kA;
    atual.dinheiro_inicial = Money::FromInt(100);
    atual.num_pdv = 12;
    // A supervisor other than the 9 who opened the till, so the row shows that the closing stores
    // the one of the current session.
    sessao.IdSupervisor = 11;
    TSQLRetirada fechamento;
    fechamento.id_abertura_fk = kA;
    fechamento.sangria_dinheiro = Money::FromInt(20);
    const Status s = dm.RetiradaSangria(sessao, formas, fechamento, 20240305180000, true, &atual);
    ASSERT_TRUE(s.ok()) << s;
    // The closing writes the supervisor and the closed flag and puts enviada back to 0, which
    // makes the opening pending again for CarregaPendentes.
    EXPECT_EQ(Texto(Format("SELECT id_usu_fechamento || '|' || fechada || '|' || enviada FROM pdv_abertura WHERE "
                           "id_abertura = '%s'",
                           kA)),
              "11|1|0");
    EXPECT_EQ(Inteiro("SELECT eh_fechamento FROM pdv_retirada WHERE data_hora = 20240305180000"), 1);
    // The totals are parsed back into the caller's record, one entry for each method of formas and
    // in the same order: index 1 is the credit card, index 4 the cheque.
    ASSERT_EQ(fechamento.sangria.valores.Count(), 5);
    EXPECT_EQ(fechamento.sangria.valores[4].descr, "CHEQUE \"PRÉ\" \\ À VISTA");
    EXPECT_EQ(fechamento.sangria.valores[1].tef, Money::FromInt(10));
    // The current opening record is cleared.
    EXPECT_EQ(atual.id_abertura, "");
    EXPECT_EQ(atual.id_usuario_fk, -1);
    EXPECT_EQ(atual.dinheiro_inicial, Money());

    // Ten minutes later, so the failure does not depend on a repeated data_hora. One closing row
    // must remain.
    const Status segundo = dm.RetiradaSangria(sessao, formas, fechamento, 20240305181000, true, nullptr);
    EXPECT_EQ(segundo.code(), Outcome::Failure);
    EXPECT_TRUE(StartsWith(segundo.text(), "Sangria(): ")) << segundo;
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_retirada WHERE eh_fechamento > 0"), 1);

    TSQLRetirada ultimo;
    // A wrong id on entry shows that the method overwrites it: it looks for the last closing
    // whatever opening the record names, and passes over the 12:00 withdrawal.
    ultimo.id_abertura_fk = "x";
    dm.UltimoFechamento(ultimo);
    EXPECT_EQ(ultimo.id_abertura_fk, kA);
    EXPECT_EQ(ultimo.data_hora, 20240305180000);
    EXPECT_TRUE(ultimo.eh_fechamento);
    EXPECT_EQ(ultimo.id_supervisor, 11);
    EXPECT_EQ(ultimo.sangria_dinheiro, Money::FromInt(20));
    EXPECT_EQ(ultimo.sangria.valores.Count(), 5);
}

// Checks the closing's figures against DiaDeVendas, then with one more cancelled sale, then for an
// opening that sold nothing.
TEST_F(Caixa, CalculaFechamentoDoDia) {
    DiaDeVendas();
    // Only A's 40.00 may count in soma_sangrias: the 20.00 is the closing itself and the 99.00
    // belongs to B.
    Exec(
        Format("INSERT INTO pdv_retirada (id_abertura_fk, data_hora, eh_fechamento, sangria_dinheiro) VALUES ('%s', "
               "20240305120000, 0, 40.00), ('%s', 20240305180000, 1, 20.00), ('%s', 20240305120000, 0, 99.00)",
               kA, kA, kB));
    TSQLRetirada r;
    r.id_abertura_fk = kA;
    TSQLFechamento f;
    ASSERT_EQ(f.CalculaFechamento(dm.conSQLite, r), Status::Ok());
    // Sales 1 to 4, those marked 'V': 50 + 25 + 12 + 8.
    EXPECT_EQ(f.soma_cupons, Money::FromInt(95));
    // Gross is net plus what was taken off: 95 + 5 + 8 + 30 = 138. valor_liquido is 95 + 57 + 100
    // = 252, with the withdrawals not subtracted.
    EXPECT_EQ(EncodeJson(f),
              R"({"venda_bruta":138.0,"descontos":5.0,"canc_itens":8.0,"canc_cupons":30.0,"acrescimos":0.0,)"
              R"("venda_liquida":95.0,"recebimentos":57.0,"valor_inicial":100.0,"valor_liquido":252.0,)"
              R"("soma_sangrias":40.0,"quant_cheques":1})");

    // A sale whose cancellation SEFAZ registered and that no mark of the
    // checkout finished ('C') is a cancelled sale like the checkout's 'X'.
    Venda(8, kA, "'C'", "10.00");
    Item(8, 1, "10.00", "0", "0");
    Pagto(8, 1, 1, "10.00", "NULL");
    TSQLFechamento comC;
    ASSERT_EQ(comC.CalculaFechamento(dm.conSQLite, r), Status::Ok());
    // The new 10.00 raises the cancelled sales from 30 to 40 and the gross from 138 to 148; the
    // net must not move.
    EXPECT_EQ(comC.canc_cupons, Money::FromInt(40));
    EXPECT_EQ(comC.venda_bruta, Money::FromInt(148));
    EXPECT_EQ(comC.venda_liquida, Money::FromInt(95));

    // An opening without sales: the opening cash and its confirmed top-ups.
    Exec(
        Format("INSERT INTO pdv_recarga_celular (id_abertura_fk, data_recarga, id_recarga, valor_recarga, mod_sitef, "
               "trans_ok) VALUES ('%s', '2024-03-05', 1, 3.50, '150', 1)",
               "{C}"));
    // Operator 9, because 7 and 8 already have an open opening and the index would refuse a second
    // one.
    Abertura("{C}", 9, "2024-03-05 10:00:00", "25.00");
    r.id_abertura_fk = "{C}";
    TSQLFechamento vazio;
    ASSERT_EQ(vazio.CalculaFechamento(dm.conSQLite, r), Status::Ok());
    EXPECT_EQ(vazio.venda_bruta, Money());
    EXPECT_EQ(vazio.venda_liquida, Money());
    // 25.00 of opening cash plus the 3.50 top-up is 28.50, or 285000 in raw units.
    EXPECT_EQ(vazio.valor_liquido, Money::FromRaw(285000));
}

// The clock stands at 14:05:09, so the hour begins at 13:05:09. A withdrawal at that very second
// counts, one at 13:05:08 does not.
TEST_F(Caixa, PossuiRetiradaRecenteNaUltimaHoraComOMesmoValor) {
    Abertura(kA, 7, "2024-03-05 08:00:00", "0");
    Exec(
        Format("INSERT INTO pdv_retirada (id_abertura_fk, data_hora, eh_fechamento, sangria_dinheiro) VALUES ('%s', "
               "20240305130508, 0, 40.00)",
               kA));
    EXPECT_FALSE(dm.PossuiRetiradaRecente(kA, Money::FromInt(40)));  // one second too early
    Exec(
        Format("INSERT INTO pdv_retirada (id_abertura_fk, data_hora, eh_fechamento, sangria_dinheiro) VALUES ('%s', "
               "20240305130509, 0, 40.00)",
               kA));
    EXPECT_TRUE(dm.PossuiRetiradaRecente(kA, Money::FromInt(40)));
    // 40.01: the amount has to match exactly, and the next check shows that the opening has to
    // match too.
    EXPECT_FALSE(dm.PossuiRetiradaRecente(kA, Money::FromRaw(400100)));
    EXPECT_FALSE(dm.PossuiRetiradaRecente(kB, Money::FromInt(40)));
    EXPECT_NE(log.find("PossuiRetiradaRecente() contador = 1"), std::string::npos);
}

// The 100.00 the till was opened with is not counted, so without sales or withdrawals the result
// is zero.
TEST_F(Caixa, DinheiroEmCaixaSemMovimentoEZero) {
    Abertura(kA, 7, "2024-03-05 08:00:00", "100.00");
    TSQLAbertura a;
    a.id_abertura = kA;
    EXPECT_EQ(dm.DinheiroEmCaixa(a), Money());
    EXPECT_NE(log.find("Dinheiro Total: 0.00"), std::string::npos);
}

TEST_F(Caixa, AberturasPendentesEmOrdemEComLimite) {
    // Inserted from the newest to the oldest, so that the order expected below cannot come from
    // the order of insertion. Each one has its own operator and is already closed.
    for (int i = 12; i >= 1; --i)
        Abertura(Format("{%02d}", i).c_str(), 100 + i, Format("2024-03-%02d 08:00:00", i).c_str(), "0", 1);
    Abertura("{00}", 99, "2024-03-01 08:00:00", "0", 1);  // same time: by id
    Exec("UPDATE pdv_abertura SET enviada = 1 WHERE id_abertura = '{05}'");
    TSQLListaAberturas lista;
    ASSERT_EQ(lista.CarregaPendentes(dm.conSQLite, 10), Status::Ok("OK:10"));
    std::string ids;
    for (const auto& a : lista)
        ids += a.id_abertura;
    // Of 13 openings {05} is already sent, which leaves 12; the limit of 10 then cuts off {11} and
    // {12}. {00} and {01} share a time and are ordered by id.
    EXPECT_EQ(ids, "{00}{01}{02}{03}{04}{06}{07}{08}{09}{10}");

    TSQLAbertura a;
    ASSERT_EQ(a.Carrega(dm.conSQLite, "{01}"), Status::Ok());
    ASSERT_EQ(dm.AtualizaAbertura(a, 1), Status::Ok());
    Exec("UPDATE pdv_abertura SET enviada = 1");
    ASSERT_EQ(lista.CarregaPendentes(dm.conSQLite, 10), Status::Ok("OK:0"));
}

TEST_F(Caixa, AberturaCarregadaEEmJson) {
    Abertura(kA, 7, "2024-03-05 00:00:00", "100.50", 1);
    TSQLAbertura a;
    ASSERT_EQ(a.Carrega(dm.conSQLite, kA), Status::Ok());
    // dthr_abert is encoded as a day number counted from 1899-12-30, which gives 45356.0 for
    // 2024-03-05. The flags come out as true and false although the columns hold 1 and 0.
    EXPECT_EQ(EncodeJson(a),
              R"({"dthr_abert":45356.0,"data_abertura":"2024-03-05","id_abertura":"{AAAAAAAA-0000-0000-0000-)"
              R"(000000000001}","num_pdv":12,"id_usuario_fk":7,"id_usu_abertura":9,"id_usu_fechamento":0,)"
              R"("dinheiro_inicial":100.5,"fechada":true,"enviada":false})");

    // An unknown id leaves the record cleared; the station and the flags stay.
    ASSERT_EQ(a.Carrega(dm.conSQLite, "{nenhuma}"), Status::Ok());
    EXPECT_EQ(a.id_abertura, "");
    EXPECT_EQ(a.id_usuario_fk, -1);
    EXPECT_EQ(a.num_pdv, 12);
    EXPECT_TRUE(a.fechada);

    // A time is kept unless it is midnight.
    Exec("UPDATE pdv_abertura SET data_abertura = '2024-03-05 14:05:09'");
    ASSERT_EQ(a.Carrega(dm.conSQLite, kA), Status::Ok());
    EXPECT_EQ(a.data_abertura, "2024-03-05 14:05:09");
}

// The second row holds text that is not JSON. Loading stops there with a DataError, but the list
// keeps what it had read, the damaged row included.
TEST_F(Caixa, RetiradasComJsonInvalidoParamACarga) {
    Abertura(kA, 7, "2024-03-05 08:00:00", "0");
    Exec(
        Format("INSERT INTO pdv_retirada (id_abertura_fk, data_hora, eh_fechamento, json_valores, sangria_dinheiro) "
               "VALUES ('%s', 20240305100000, 0, '{\"valores\":[]}', 1), ('%s', 20240305110000, 1, 'não é JSON', 2)",
               kA, kA));
    TSQLListaRetiradas lista;
    // Hides the fixture's log of the same name, so the check below reads what this capture
    // collects from here on.
    pdv::testing::LogCapture log;
    // In the operator's words; the parser's in the log.
    EXPECT_EQ(lista.Carrega(dm.conSQLite, kA),
              Status::DataError("Valores de uma retirada danificados no banco de dados local: chame o suporte"));
    EXPECT_NE(log.Text().find("Retirada: ERRO JSON: "), std::string::npos) << log.Text();
    EXPECT_EQ(lista.Count(), 2);  // the rows read so far stay
    EXPECT_EQ(lista[0].sangria_dinheiro, Money::FromInt(1));

    TSQLRetirada ultimo;
    // The damaged row is also the last closing. UltimoFechamento returns no Status, so the problem
    // reaches the caller as an exception.
    EXPECT_THROW(dm.UltimoFechamento(ultimo), SqlError);
}

}  // namespace
}  // namespace pdv::teste
