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

}  // namespace
}  // namespace pdv::teste
