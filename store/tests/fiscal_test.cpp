// Fiscal and upload state of the sales.
#include <gtest/gtest.h>

#include "platform/strutils.h"
#include "store/tests/esquema_caixa.h"

namespace pdv::teste {
namespace {

// Follows the fiscal and upload columns of a sale, from access key and status to attempts and last
// message, through the module's writers and readers. Every test starts with sales 1 and 2 in one
// opening; writers go through dm, and Linha reads the row back by plain SQL, so a writer is not
// checked by its own reader. The later tests cover what survives a refused commit and how numbers
// are reserved for substitute documents. The kept state is in the database, so the order of calls
// within a test matters.
const char kChave[] = "35240312345678000190650120000000011000000015";

class EstadoFiscal : public CaixaTeste {
protected:
    void SetUp() override {
        CaixaTeste::SetUp();
        // The opening goes in first, because the sales refer to it by foreign key.
        Exec("INSERT INTO pdv_abertura (id_abertura, id_usuario_fk, fechada) VALUES ('{A}', 7, 0)");
        Exec("INSERT INTO pdv_cupom_fiscal (num_cupom, id_abertura_fk) VALUES (1, '{A}'), (2, '{A}')");
    }
    // Joins the seven columns into one text. Joining with a NULL would make the whole result NULL,
    // so each column falls back to a dash, which also keeps NULL apart from 0.
    std::string Linha(int num) {
        return Texto(
            Format("SELECT coalesce(chave_acesso_fk,'-') || '|' || coalesce(status,'-') || '|' || "
                   "coalesce(enviado,'-') || '|' || coalesce(sefaz,'-') || '|' || coalesce(tentativas,'-') || "
                   "'|' || coalesce(mensagem,'-') || '|' || coalesce(dthr_ultima,'-') FROM pdv_cupom_fiscal "
                   "WHERE num_cupom = %d",
                   num));
    }
};

TEST_F(EstadoFiscal, EscritoresMudamSoASuaColuna) {
    struct Caso {
        const char* nome;
        std::function<Status()> escreve;
        const char* linha;
    };
    // The cases run in order on the same row, so each expected line is the previous one with that
    // writer's change. The second passes false and leaves sefaz at 1, and LimpaChave removes the
    // key but keeps the status V.
    const Caso casos[] = {
        {"autorizada", [&] { return dm.AtualizaCupomEnviado(1, 0, true); }, "-|-|0|1|-|-|-"},
        {"enviada sem tocar sefaz", [&] { return dm.AtualizaCupomEnviado(1, 1, false); }, "-|-|1|1|-|-|-"},
        {"sem protocolo", [&] { return dm.LimpaSefaz(1); }, "-|-|1|0|-|-|-"},
        {"duplicidade", [&] { return dm.AtualizaCupomDuplicidade(1, kChave); },
         "35240312345678000190650120000000011000000015|V|0|0|-|-|-"},
        {"chave desconhecida", [&] { return dm.LimpaChave(1); }, "-|V|0|0|-|-|-"},
        {"chave antes do envio", [&] { return dm.GravaChaveEnvio(1, kChave); },
         "35240312345678000190650120000000011000000015|V|0|0|-|-|-"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(c.escreve(), Status::Ok()) << c.nome;
        EXPECT_EQ(Linha(1), c.linha) << c.nome;
    }
    // Sale 2 must still be all NULL, which shows that the writers touch only the sale they are
    // given.
    EXPECT_EQ(Linha(2), "-|-|-|-|-|-|-");
    EXPECT_NE(log.find("UPDATE pdv_cupom_fiscal SET enviado = 0 , sefaz = 1 WHERE num_cupom = 1"), std::string::npos);

    // The duplicate repair sets "V" whatever the status was.
    Exec("UPDATE pdv_cupom_fiscal SET status = 'X' WHERE num_cupom = 2");
    ASSERT_EQ(dm.AtualizaCupomDuplicidade(2, kChave), Status::Ok());
    EXPECT_EQ(dm.StatusCupom(2), "V");
}

TEST_F(EstadoFiscal, TentativasContamEGuardamMensagemEHora) {
    // The counter starts as NULL, and the first attempt must still give 1.
    EXPECT_EQ(dm.IncrementaTentativas(1, "Rejeição: 'duplicidade'", "2024-03-05 14:05:09"), 1);
    // An empty time keeps the earlier one, while the message is always replaced.
    EXPECT_EQ(dm.IncrementaTentativas(1, "Sem resposta", ""), 2);
    EXPECT_EQ(Linha(1), "-|-|-|-|2|Sem resposta|2024-03-05 14:05:09");
    EXPECT_EQ(dm.IncrementaTentativas(1, "de novo", "2024-03-05 14:10:00"), 3);
    EXPECT_EQ(dm.UltimaTentativa(1), *DateTime::Encode(2024, 3, 5, 14, 10, 0));
    EXPECT_EQ(dm.TentativasCupom(1), 3);
    EXPECT_EQ(dm.MensagemCupom(1), "de novo");

    // The apostrophes must reach the column unchanged and not end the SQL text early.
    ASSERT_EQ(dm.IncrementaTentativas(2, "Rejeição: 'duplicidade'", ""), 1);
    EXPECT_EQ(dm.MensagemCupom(2), "Rejeição: 'duplicidade'");

    // A failing statement counts nothing.
    Exec("ALTER TABLE pdv_cupom_fiscal RENAME TO outra");
    // 0 can stand for failure because a successful call returns at least 1.
    EXPECT_EQ(dm.IncrementaTentativas(1, "x", ""), 0);
    EXPECT_EQ(dm.AtualizaCupomEnviado(1, 1, false).code(), Outcome::Failure);
}

TEST_F(EstadoFiscal, LeitoresComSeusPadroes) {
    Exec(
        Format("UPDATE pdv_cupom_fiscal SET chave_acesso_fk = '%s', status = 'V', sefaz = 1, tentativas = 2 WHERE "
               "num_cupom = 1",
               kChave));
    Exec("UPDATE pdv_cupom_fiscal SET sefaz = 0 WHERE num_cupom = 2");
    EXPECT_EQ(dm.NumeroCupomPelaChave(kChave), 1);
    // A key that no sale holds gives -1, while a sale without a key gives an empty text below.
    EXPECT_EQ(dm.NumeroCupomPelaChave("35240312345678000190650120000000021000000010"), -1);
    EXPECT_EQ(dm.ChaveCupom(1), kChave);
    EXPECT_EQ(dm.ChaveCupom(2), "");
    EXPECT_TRUE(dm.CupomNaSefaz(1));
    EXPECT_FALSE(dm.CupomNaSefaz(2));
    // NULL, 0 and a missing sale all read as not at the tax authority.
    Exec("UPDATE pdv_cupom_fiscal SET sefaz = NULL WHERE num_cupom = 2");
    EXPECT_FALSE(dm.CupomNaSefaz(2));
    EXPECT_FALSE(dm.CupomNaSefaz(99));
    EXPECT_EQ(dm.TentativasCupom(1), 2);
    EXPECT_EQ(dm.TentativasCupom(2), 0);  // NULL
    // -1 tells a missing sale from one with no attempts, which gives 0.
    EXPECT_EQ(dm.TentativasCupom(99), -1);
    EXPECT_EQ(dm.StatusCupom(1), "V");
    EXPECT_EQ(dm.StatusCupom(2), "");
    EXPECT_EQ(dm.UltimaTentativa(1), DateTime());
    EXPECT_EQ(dm.UltimaTentativa(99), DateTime());
}

// The sale's row as the database holds it, committed: a write the batch's
// commit did not carry is not read back, also when the refused commit left
// its transaction open (a deferred constraint here, a busy file likewise),
// which is ended first.
TEST_F(EstadoFiscal, CupomGravadoLeSoOQueOCommitGravou) {
    Exec(
        "CREATE TABLE pai (id INTEGER PRIMARY KEY); CREATE TABLE filho (pai_id INTEGER REFERENCES pai (id) "
        "DEFERRABLE INITIALLY DEFERRED)");
    // Writes the status, key and flags as one group, so that a test can see them committed or lost
    // together.
    const auto Autoriza = [&](int num) {
        Exec(Format("UPDATE pdv_cupom_fiscal SET status = 'V', chave_acesso_fk = '%s' WHERE num_cupom = %d", kChave,
                    num));
        ASSERT_EQ(dm.AtualizaCupomEnviado(num, 0, true), Status::Ok());
    };
    dm.conSQLite.BeginBatch(false);
    Autoriza(1);
    dm.conSQLite.CommitBatch();
    TFiscalLoja::TCupomGravado gravado = dm.CupomGravado(1);
    EXPECT_TRUE(gravado.lido);
    EXPECT_EQ(gravado.status, "V");
    EXPECT_EQ(gravado.chave, kChave);
    EXPECT_TRUE(gravado.sefaz);

    dm.conSQLite.BeginBatch(false);
    Autoriza(2);
    // No parent row 99 exists, but the constraint is deferred, so the insert passes and the error
    // comes only at the commit.
    Exec("INSERT INTO filho VALUES (99)");
    EXPECT_THROW(dm.conSQLite.CommitBatch(), SqlError);
    ASSERT_TRUE(dm.conSQLite.InTransaction()) << "the refused commit left it open";
    // Reading ends the transaction left open, so the update of sale 2 is undone before the row is
    // read. Read inside that transaction, it would show V and a key that were never stored.
    gravado = dm.CupomGravado(2);
    EXPECT_FALSE(dm.conSQLite.InTransaction());
    // lido says that the row was found, not that it holds anything: sale 2 is read with empty
    // fields, while sale 99 is not read at all.
    EXPECT_TRUE(gravado.lido);
    EXPECT_EQ(gravado.status, "");
    EXPECT_EQ(gravado.chave, "");
    EXPECT_FALSE(gravado.sefaz);
    EXPECT_EQ(Linha(2), "-|-|-|-|-|-|-");
    EXPECT_FALSE(dm.CupomGravado(99).lido);
}

// A database of the earlier schema (no table of the substitutes) numbers
// and reads as before; the first reservation makes the table, the numbering
// of new sales skips every reserved number, and reserving again for the same
// on-line key gives the same number. The file reopened keeps them.
TEST_F(EstadoFiscal, SubstitutosTomamONumeroSeguinteDaSerieUmaVezSo) {
    // Despite its name the value here is the next number to use: sales 1 and 2 exist, so it is 3.
    EXPECT_EQ(dm.UltimoCupom(1), 3);
    EXPECT_FALSE(dm.SubstituicaoDoCupom(1));
    EXPECT_TRUE(dm.SubstituicoesPendentes().empty());
    // The reads above must not create the table; only a reservation does.
    EXPECT_FALSE(TFiscalLoja::TemTabelaSubstituicoes(dm.conSQLite));

    const std::string online = kChave;
    const TSubstituicaoNFCe s = dm.ReservaSubstituicao(1, 1, online);
    EXPECT_EQ(s.numero, 3);
    EXPECT_EQ(dm.UltimoCupom(1), 4) << "no sale takes the substitute's number";
    EXPECT_EQ(dm.ReservaSubstituicao(1, 1, online).numero, 3) << "reserved once for the key";
    // Another sale with another key takes the next free number, 4, since 3 is already reserved.
    EXPECT_EQ(dm.ReservaSubstituicao(2, 2, "35240312345678000190650120000000021000000012").numero, 4);
    ASSERT_EQ(dm.DefineChaveSubstituta(3, "35240312345678000190650120000000039000000010"), Status::Ok());
    // Settling number 4 takes it off the pending list but does not free the number.
    ASSERT_EQ(dm.LiquidaSubstituicao(4, "I", "135240000000001"), Status::Ok());

    dm.conSQLite.Close();
    dm.conSQLite.Open();
    // Sales stop at 2, but 3 and 4 are reserved, so the next number is 5 also after reopening.
    EXPECT_EQ(dm.UltimoCupom(1), 5);
    const std::optional<TSubstituicaoNFCe> lida = dm.SubstituicaoDoCupom(1);
    ASSERT_TRUE(lida);
    EXPECT_EQ(lida->numeroOriginal, 1);
    EXPECT_EQ(lida->chaveOriginal, online);
    EXPECT_EQ(lida->chaveSubstituta, "35240312345678000190650120000000039000000010");
    EXPECT_EQ(lida->situacao, "P");
    const std::vector<TSubstituicaoNFCe> pendentes = dm.SubstituicoesPendentes();
    // Only number 3 is left pending: giving it a key does not settle it.
    ASSERT_EQ(pendentes.size(), 1u);
    EXPECT_EQ(pendentes[0].numero, 3);
    EXPECT_EQ(dm.SubstituicaoDoCupom(2)->protocolo, "135240000000001");
}

}  // namespace
}  // namespace pdv::teste
