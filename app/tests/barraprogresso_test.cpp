// The status bar's progress bar as long operations drive it: the steps it
// moves by, the maximum, a count that ends or starts again.
#include <gtest/gtest.h>

#include "app/barraprogresso.h"

namespace pdv {
namespace {

TEST(BarraProgresso, MoveDeMilEmMilEEsvaziaAoFimDaContagem) {
    TBarraProgresso barra;
    int mudancas = 0;
    bool eventos = false;
    barra.AoMudar = [&](bool e) {
        ++mudancas;
        eventos = e;
    };
    const struct {
        const char* nome;
        std::int32_t posicao, maximo;
        std::int32_t barraMaximo, barraPosicao;
        bool eventos;  // pending window events run
    } passos[] = {
        {"a count of 5000 starts", 0, 5000, 5000, 0, false},
        {"less than a step", 999, -1, 5000, 0, false},
        {"a step", 1000, -1, 5000, 1000, true},
        {"half a step more", 1500, -1, 5000, 1000, false},
        {"another step", 2001, -1, 5000, 2001, true},
        {"past the maximum: full", 6000, -1, 5000, 5000, true},
        {"a download that ended (maximum 0): empty, not busy", 0, 0, 5000, 0, false},
        {"a small count: nothing shown below a step", 200, 300, 300, 0, false},
        {"a large one", 50000, 60000, 60000, 50000, true},
        {"a new count below the last shown: shown at once", 10, 20, 20, 10, false},
        {"a maximum below -1 is no maximum", 7, -7, 20, 7, false},
    };
    for (const auto& p : passos) {
        SCOPED_TRACE(p.nome);
        const int antes = mudancas;
        eventos = !p.eventos;
        barra.AtualizaProgresso("texto", p.posicao, p.maximo);
        EXPECT_EQ(mudancas, antes + 1);
        EXPECT_EQ(eventos, p.eventos);
        EXPECT_EQ(barra.Maximo(), p.barraMaximo);
        EXPECT_EQ(barra.Posicao(), p.barraPosicao);
    }

    // Emptied by hand (a login that ended): the next count shows from its
    // start.
    barra.AtualizaProgresso("", 3, -1);
    ASSERT_EQ(barra.Posicao(), 3);
    barra.Zera();
    EXPECT_TRUE(barra.Vazia());
    EXPECT_FALSE(eventos);
    barra.AtualizaProgresso("", 1000, 4000);
    EXPECT_EQ(barra.Posicao(), 1000);
    EXPECT_EQ(barra.Maximo(), 4000);
}

}  // namespace
}  // namespace pdv
