/*
 * Checks that the operator and till parts of the screen state work on the attached station record,
 * and that status numbers map to their texts.
 */
#include "checkout/estadotela.h"

#include <gtest/gtest.h>

namespace pdv {
namespace {

TEST(EstadoTelas, OperatorAndTillStatusLiveInTheStationRecord) {
    TPontoVenda estacao;
    TEstadoTelas estado;
    EXPECT_FALSE(estado.Operador.Logado());
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::Indefinido);

    // Before this call there is no record to read, and the state answers logged out and
    // Indefinido.
    estado.DefineEstacao(&estacao);
    estacao.Usuario = "MARIA";
    estacao.IdUsuario = 7;
    estacao.Logado = true;
    estado.Caixa.DefineStatus(TStatusCaixa::CaixaLivre);
    EXPECT_TRUE(estado.Operador.Logado());
    EXPECT_EQ(estado.Operador.Usuario(), "MARIA");
    EXPECT_EQ(estacao.Status, 3);
    EXPECT_EQ(estado.Caixa.StatusTexto(), "CAIXA LIVRE");

    estado.Operador.Login.usuario = "Maria";
    estado.Operador.LimpaSessao();
    EXPECT_FALSE(estado.Operador.Logado());
    EXPECT_EQ(estado.Operador.IdUsuario(), -1);
    // Clearing the session also takes the till from 3 (CAIXA LIVRE) back to 2 (INDEFINIDO).
    EXPECT_EQ(estado.Caixa.Status(), 2);
    EXPECT_EQ(estado.Operador.Login.usuario, "Maria");  // the last answer is kept
}

TEST(EstadoTelas, TillStatusTexts) {
    // 9 is no known status and falls back to the text of 2.
    const std::pair<int, const char*> casos[] = {{0, "FALTA ABERTURA"}, {1, "FALTA FECHAMENTO"}, {2, "INDEFINIDO"},
                                                 {3, "CAIXA LIVRE"},    {4, "EM VENDA"},         {5, "BLOQUEADO"},
                                                 {9, "INDEFINIDO"}};
    for (const auto& [status, texto] : casos)
        EXPECT_EQ(TStatusCaixa::TextoStatus(status), texto) << status;
}

}  // namespace
}  // namespace pdv
