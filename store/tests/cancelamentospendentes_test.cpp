// The record of the cancellations started and not settled: its own file,
// made private by its first row, read without being made, kept across
// openings; a refusal takes the row out of the pending ones.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/fileutils.h"
#include "store/cancelamentospendentes.h"
#include "testsupport/tempfolder.h"

namespace pdv::teste {
namespace {

const char kChave1[] = "35240312345678000190650120000000111000000015";
const char kChave2[] = "35240312345678000190650120000000121000000012";

TEST(CancelamentosPendentes, RecordedOnItsOwnFileUntilSettledOrRefused) {
    pdv::testing::TempFolder pasta{"cancelamentos"};
    const std::string arquivo = pasta.Path() + TCancelamentosPendentes::NomeArquivo;
    std::vector<TCancelamentoPendente> lista;
    ASSERT_TRUE(TCancelamentosPendentes(arquivo).Pendentes(lista).ok());
    EXPECT_TRUE(lista.empty());
    EXPECT_FALSE(FileExists(arquivo)) << "a read makes no file";

    const DateTime antes = *DateTime::Encode(2026, 12, 15, 10, 30, 5);
    ASSERT_TRUE(TCancelamentosPendentes(arquivo)
                    .Registra({.chave = kChave2,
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
    TCancelamentosPendentes registro(arquivo);
    ASSERT_TRUE(registro.Registra({.chave = kChave1, .numCupom = 11, .dataHora = antes}).ok());
    ASSERT_TRUE(registro.Registra({.chave = kChave1, .numCupom = 11, .motivo = 2008, .dataHora = antes}).ok());

    ASSERT_TRUE(TCancelamentosPendentes(arquivo).Pendentes(lista).ok());
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(lista[0].chave, kChave1);  // same time: by key
    EXPECT_EQ(lista[0].motivo, 2008);
    EXPECT_EQ(lista[1].chave, kChave2);
    EXPECT_EQ(lista[1].numCupom, 12);
    EXPECT_EQ(lista[1].justificativa, "Cliente desistiu");
    EXPECT_EQ(lista[1].autorizador, 99);
    EXPECT_EQ(lista[1].ambiente, 1);
    EXPECT_EQ(lista[1].dataHora, antes);

    ASSERT_TRUE(registro.Recusa(kChave1, 501, "[501] Rejeicao: Prazo de cancelamento superior").ok());
    ASSERT_TRUE(registro.Conclui(kChave2).ok());
    ASSERT_TRUE(registro.Pendentes(lista).ok());
    EXPECT_TRUE(lista.empty());
}

// SEFAZ's answers whose file the disk did not take share the file with the
// cancellations, one row per file (the last text kept), oldest first, until
// the file is written.
TEST(CancelamentosPendentes, AnswersAreKeptWithTheirTextUntilTheirFileIsWritten) {
    pdv::testing::TempFolder pasta{"respostas"};
    TCancelamentosPendentes registro(pasta.Path() + TCancelamentosPendentes::NomeArquivo);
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
    ASSERT_TRUE(registro.Pendentes(cancelamentos).ok());
    EXPECT_TRUE(cancelamentos.empty());

    ASSERT_TRUE(registro.ConcluiResposta("/x/a-nfe.xml").ok());
    ASSERT_TRUE(registro.Respostas(respostas).ok());
    ASSERT_EQ(respostas.size(), 1u);
    EXPECT_EQ(respostas[0].arquivo, "/x/b-procEventoNFe.xml");
}

}  // namespace
}  // namespace pdv::teste
