// The record of the operations to finish (cancellations started and not
// settled, SEFAZ's answers not stored yet): its own file, made private by
// its first row, read without being made, kept across openings; a refusal
// takes the row out of the pending ones; the file a station holds already
// opens with its rows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "platform/fileutils.h"
#include "platform/sqlconnection.h"
#include "platform/strutils.h"
#include "store/operacoespendentes.h"
#include "testsupport/tempfolder.h"

namespace pdv::teste {
namespace {

const char kChave1[] = "35240312345678000190650120000000111000000015";
const char kChave2[] = "35240312345678000190650120000000121000000012";

TEST(OperacoesPendentes, RecordedOnItsOwnFileUntilSettledOrRefused) {
    pdv::testing::TempFolder pasta{"cancelamentos"};
    const std::string arquivo = pasta.Path() + TOperacoesPendentes::NomeArquivo;
    std::vector<TCancelamentoPendente> lista;
    ASSERT_TRUE(TOperacoesPendentes(arquivo).Cancelamentos(lista).ok());
    EXPECT_TRUE(lista.empty());
    EXPECT_FALSE(FileExists(arquivo)) << "a read makes no file";

    const DateTime antes = *DateTime::Encode(2026, 12, 15, 10, 30, 5);
    ASSERT_TRUE(TOperacoesPendentes(arquivo)
                    .RegistraCancelamento({.chave = kChave2,
                                           .numCupom = 12,
                                           .motivo = 2007,
                                           .justificativa = "Cliente desistiu",
                                           .autorizador = 99,
                                           .ambiente = 1,
                                           .dataHora = antes})
                    .ok());
    struct stat st {};
    ASSERT_EQ(::stat(arquivo.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Recorded again (a second try of the same sale): one row, the last.
    TOperacoesPendentes registro(arquivo);
    ASSERT_TRUE(registro.RegistraCancelamento({.chave = kChave1, .numCupom = 11, .dataHora = antes}).ok());
    ASSERT_TRUE(
        registro.RegistraCancelamento({.chave = kChave1, .numCupom = 11, .motivo = 2008, .dataHora = antes}).ok());

    ASSERT_TRUE(TOperacoesPendentes(arquivo).Cancelamentos(lista).ok());
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0].chave, kChave1);  // same time: by key
    EXPECT_EQ(lista[0].motivo, 2008);
    EXPECT_EQ(lista[1].chave, kChave2);
    EXPECT_EQ(lista[1].numCupom, 12);
    EXPECT_EQ(lista[1].justificativa, "Cliente desistiu");
    EXPECT_EQ(lista[1].autorizador, 99);
    EXPECT_EQ(lista[1].ambiente, 1);
    EXPECT_EQ(lista[1].dataHora, antes);

    ASSERT_TRUE(registro.RecusaCancelamento(kChave1, 501, "[501] Rejeicao: Prazo de cancelamento superior").ok());
    ASSERT_TRUE(registro.ConcluiCancelamento(kChave2).ok());
    ASSERT_TRUE(registro.Cancelamentos(lista).ok());
    EXPECT_TRUE(lista.empty());
}

// SEFAZ's answers whose file the disk did not take share the file with the
// cancellations, one row per file (the last text kept), oldest first, until
// the file is written.
TEST(OperacoesPendentes, AnswersAreKeptWithTheirTextUntilTheirFileIsWritten) {
    pdv::testing::TempFolder pasta{"respostas"};
    TOperacoesPendentes registro(pasta.Path() + TOperacoesPendentes::NomeArquivo);
    std::vector<TRespostaPendente> respostas;
    ASSERT_TRUE(registro.Respostas(respostas).ok());
    EXPECT_TRUE(respostas.empty());
    const DateTime antes = *DateTime::Encode(2026, 12, 15, 10, 30, 5);
    const DateTime depois = *DateTime::Encode(2026, 12, 15, 10, 31, 0);
    ASSERT_TRUE(
        registro.RegistraResposta({"/x/b-procEventoNFe.xml", kChave2, "Evento", "<procEventoNFe/>", depois}).ok());
    ASSERT_TRUE(registro.RegistraResposta({"/x/a-nfe.xml", kChave1, "NFe", "<nfeProc>1</nfeProc>", antes}).ok());
    ASSERT_TRUE(registro.RegistraResposta({"/x/a-nfe.xml", kChave1, "NFe", "<nfeProc>2</nfeProc>", antes}).ok());
    ASSERT_TRUE(registro.Respostas(respostas).ok());
    ASSERT_EQ(respostas.size(), 2u);
    EXPECT_EQ(respostas[0].arquivo, "/x/a-nfe.xml");
    EXPECT_EQ(respostas[0].chave, kChave1);
    EXPECT_EQ(respostas[0].tipo, TRespostaPendente::TipoDocumento);
    EXPECT_EQ(respostas[0].conteudo, "<nfeProc>2</nfeProc>");
    EXPECT_EQ(respostas[0].dataHora, antes);
    EXPECT_EQ(respostas[1].tipo, TRespostaPendente::TipoEvento);
    std::vector<TCancelamentoPendente> cancelamentos;
    ASSERT_TRUE(registro.Cancelamentos(cancelamentos).ok());
    EXPECT_TRUE(cancelamentos.empty());

    ASSERT_TRUE(registro.ConcluiResposta("/x/a-nfe.xml").ok());
    ASSERT_TRUE(registro.Respostas(respostas).ok());
    ASSERT_EQ(respostas.size(), 1u);
    EXPECT_EQ(respostas[0].arquivo, "/x/b-procEventoNFe.xml");
}

// The cursors of the look for missing files: each by its name, written
// whole (the rows left waiting replaced), read back as written.
TEST(OperacoesPendentes, CursorsKeepTheirRowsWaiting) {
    pdv::testing::TempFolder pasta{"cursores"};
    TOperacoesPendentes registro(pasta.Path() + TOperacoesPendentes::NomeArquivo);
    TCursorVerificacao c;
    ASSERT_TRUE(registro.Cursor("cupons", c).ok());
    EXPECT_EQ(c.ate, 0);
    EXPECT_FALSE(FileExists(registro.Arquivo())) << "a read makes no file";
    c.ate = 120;
    c.aguardando = {7, 99};
    ASSERT_TRUE(registro.DefineCursor("cupons", c).ok());
    TCursorVerificacao e;
    e.ate = 4;
    e.marca = std::string(kChave1) + "/135";
    ASSERT_TRUE(registro.DefineCursor("eventos", e).ok());
    c.aguardando = {99};
    c.ate = 130;
    ASSERT_TRUE(registro.DefineCursor("cupons", c).ok());
    TCursorVerificacao lido;
    ASSERT_TRUE(registro.Cursor("cupons", lido).ok());
    EXPECT_EQ(lido.ate, 130);
    EXPECT_EQ(lido.aguardando, std::vector<std::int64_t>{99});
    ASSERT_TRUE(registro.Cursor("eventos", lido).ok());
    EXPECT_EQ(lido.ate, 4);
    EXPECT_EQ(lido.marca, e.marca);
    EXPECT_TRUE(lido.aguardando.empty());
}

// Kept open for a series of operations: the copies made meanwhile share the
// one connection (the file stays locked for anyone else), a read still
// makes no file, and once closed every row is in the file for the next
// opener.
TEST(OperacoesPendentes, KeptOpenForASeriesSharedByItsCopiesUntilClosed) {
    pdv::testing::TempFolder pasta{"mantido"};
    TOperacoesPendentes registro(pasta.Path() + TOperacoesPendentes::NomeArquivo);
    registro.MantemAberto();
    std::vector<TCancelamentoPendente> lista;
    ASSERT_TRUE(registro.Cancelamentos(lista).ok());
    EXPECT_FALSE(FileExists(registro.Arquivo())) << "a read makes no file";
    TOperacoesPendentes copia = registro;
    ASSERT_TRUE(copia.RegistraCancelamento({.chave = kChave1, .numCupom = 11}).ok());
    TCursorVerificacao c;
    c.ate = 11;
    ASSERT_TRUE(registro.DefineCursor("cupons", c).ok());
    ASSERT_TRUE(registro.Cancelamentos(lista).ok());
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].chave, kChave1);
    EXPECT_FALSE(TOperacoesPendentes(registro.Arquivo()).Cancelamentos(lista).ok()) << "the file is held by the series";

    registro.Fecha();
    ASSERT_TRUE(copia.RegistraCancelamento({.chave = kChave2, .numCupom = 12}).ok()) << "opened for itself again";
    TOperacoesPendentes outro(registro.Arquivo());
    ASSERT_TRUE(outro.Cancelamentos(lista).ok());
    EXPECT_EQ(lista.size(), 2u);
    TCursorVerificacao lido;
    ASSERT_TRUE(outro.Cursor("cupons", lido).ok());
    EXPECT_EQ(lido.ate, 11);
}

// The log the record keeps beside its file from one opening to the next is
// read whole by each opening: however many operations open it, it stays
// within its bound, and nothing written is lost on the way.
TEST(OperacoesPendentes, LogKeptAcrossOpeningsStaysBounded) {
    pdv::testing::TempFolder pasta{"log"};
    TOperacoesPendentes registro(pasta.Path() + TOperacoesPendentes::NomeArquivo);
    ASSERT_TRUE(registro.RegistraResposta({"/x/a-nfe.xml", kChave1, "NFe", std::string(9000, 'x'), {}}).ok());
    long maior = 0;
    for (int i = 1; i <= 300; ++i) {
        TCursorVerificacao c;
        c.ate = i;
        c.marca = Format("%d", i);
        c.aguardando = {i / 2};
        ASSERT_TRUE(registro.DefineCursor(i % 2 ? "cupons" : "eventos", c).ok());
        struct stat st {};
        if (::stat((registro.Arquivo() + "-wal").c_str(), &st) == 0)
            maior = std::max<long>(maior, st.st_size);
    }
    EXPECT_LE(maior, SqlConnection::kLogMantidoBytes + 64 * 1024);
    TCursorVerificacao lido;
    ASSERT_TRUE(registro.Cursor("eventos", lido).ok());
    EXPECT_EQ(lido.ate, 300);
    EXPECT_EQ(lido.marca, "300");
    EXPECT_EQ(lido.aguardando, std::vector<std::int64_t>{150});
    ASSERT_TRUE(registro.Cursor("cupons", lido).ok());
    EXPECT_EQ(lido.ate, 299);
    std::vector<TRespostaPendente> respostas;
    ASSERT_TRUE(registro.Respostas(respostas).ok());
    ASSERT_EQ(respostas.size(), 1u);
    EXPECT_EQ(respostas[0].conteudo.size(), 9000u);
}

// The file stations hold beside their live database, as their earlier
// programs wrote it (with the cancellations' table alone, or with the
// answers' too): found under its name, its rows read, and the answers'
// table added to the older one.
TEST(OperacoesPendentes, AStationsExistingRecordOpensWithItsRows) {
    const char* kCancelamentos =
        "CREATE TABLE cancelamento_pendente (chave_acesso TEXT PRIMARY KEY, num_cupom INTEGER NOT NULL, justif "
        "INTEGER NOT NULL, justificativa TEXT NOT NULL, id_autoriz INTEGER NOT NULL, tpamb INTEGER NOT NULL, "
        "datahora INTEGER NOT NULL, situacao TEXT NOT NULL DEFAULT 'P', cstat INTEGER, xmotivo TEXT, "
        "datahora_recusa INTEGER)";
    const char* kRespostas =
        "CREATE TABLE resposta_pendente (arquivo TEXT PRIMARY KEY, chave_acesso TEXT NOT NULL, tipo TEXT NOT NULL, "
        "conteudo TEXT NOT NULL, datahora INTEGER NOT NULL)";
    const DateTime quando = *DateTime::Encode(2026, 11, 3, 18, 2, 40);
    for (const bool comRespostas : {false, true}) {
        SCOPED_TRACE(comRespostas ? "with answers" : "cancellations alone");
        pdv::testing::TempFolder pasta{"registro-antigo"};
        {
            SqlConnection con;
            con.SetPath(pasta.Path() + "cancelamentos.db3");
            con.Exec(kCancelamentos);
            con.Exec(
                Format("INSERT INTO cancelamento_pendente (chave_acesso, num_cupom, justif, justificativa, "
                       "id_autoriz, tpamb, datahora) VALUES ('%s', 11, 2007, 'Cliente desistiu', 99, 2, %lld)",
                       kChave1, static_cast<long long>(quando.ToUnixLocal())));
            if (comRespostas) {
                con.Exec(kRespostas);
                con.Exec(
                    Format("INSERT INTO resposta_pendente VALUES ('/x/a-nfe.xml', '%s', 'NFe', "
                           "'<nfeProc/>', %lld)",
                           kChave2, static_cast<long long>(quando.ToUnixLocal())));
            }
        }
        TOperacoesPendentes registro = TOperacoesPendentes::AoLadoDe(pasta.Path() + "pdv.db3");
        EXPECT_EQ(registro.Arquivo(), pasta.Path() + "cancelamentos.db3");
        std::vector<TCancelamentoPendente> cancelamentos;
        ASSERT_TRUE(registro.Cancelamentos(cancelamentos).ok());
        ASSERT_EQ(cancelamentos.size(), 1u);
        EXPECT_EQ(cancelamentos[0].chave, kChave1);
        EXPECT_EQ(cancelamentos[0].numCupom, 11);
        EXPECT_EQ(cancelamentos[0].justificativa, "Cliente desistiu");
        EXPECT_EQ(cancelamentos[0].dataHora, quando);
        std::vector<TRespostaPendente> respostas;
        if (!comRespostas)
            ASSERT_TRUE(registro.RegistraResposta({"/x/a-nfe.xml", kChave2, "NFe", "<nfeProc/>", quando}).ok());
        ASSERT_TRUE(registro.Respostas(respostas).ok());
        ASSERT_EQ(respostas.size(), 1u);
        EXPECT_EQ(respostas[0].chave, kChave2);
        EXPECT_EQ(respostas[0].conteudo, "<nfeProc/>");
    }
}

}  // namespace
}  // namespace pdv::teste
