// The product search screen's behaviour on a real catalogue.
#include <gtest/gtest.h>

#include "checkout/pesquisatela.h"
#include "checkout/tests/vendateste.h"

namespace pdv::teste {
namespace {

// Records what the screen asks of its window, so tests can check the order and arguments of the
// calls without any real display.
class VisorPesquisaFalso : public IVisorPesquisa {
public:
    void VoltaParaVenda(const std::string& codigo) override { voltas.push_back(codigo); }
    // The returned caption ends up as the screen's message, which the photo test checks.
    std::string CarregaFoto(const std::string& base, std::int32_t codigo, const std::string& extensao) override {
        fotos.push_back(base + "|" + std::to_string(codigo) + "|" + extensao);
        return "legenda " + std::to_string(codigo);
    }
    void FocaGrade() override { ++focosGrade; }
    void Cursor(bool ocupado) override { cursorOcupado = ocupado; }
    void GravaLog(const std::string& linha) override { log.push_back(linha); }

    std::vector<std::string> voltas, fotos, log;
    int focosGrade = 0;
    bool cursorOcupado = false;
};

// Adds four products to those of the base fixture, of which the tests use 12 (ARROZ) and the
// inactive 14 (CAFE).
class PesquisaTela : public VendaTeste {
protected:
    void SetUp() override {
        VendaTeste::SetUp();
        Produto(15, "AGUA MINERAL 500ML", "1.99");
        Produto(16, "AGUA MINERAL 1500ML", "3.49");
        Produto(17, "AGUA TONICA 999ML", "4.50");
        Produto(18, "MINERAL AGUA 500 PACOTE", "10.00");
        // Pointing id_sku at product 15 makes 18 a package of it, which is what the hide-packages
        // option filters out.
        dm.conSQLite.Exec("UPDATE pdv_mercadoria SET id_sku = 15 WHERE id_produto = 18");
        dm.conSQLite.Exec(
            "INSERT INTO pdv_codigo_barras (cod_barras, id_produto_fk, sku_ativo) VALUES "
            "(7890000000014, 14, 0), (7890000000016, 16, 1)");
        tela.InicializaTela();
    }
    // Column 0 of a grid row is the product code. Grid order is kept, so comparisons also check
    // the sorting.
    std::vector<std::string> Codigos() const {
        std::vector<std::string> c;
        for (const auto& l : tela.Grade)
            c.push_back(l[0]);
        return c;
    }
    void Busca(const std::string& texto) {
        tela.Texto = texto;
        tela.TextoConfirmado();
    }

    VisorPesquisaFalso visorPesquisa;
    TRetagEmitente emitente = [] {
        TRetagEmitente e;
        e.url_fotos = "http://fotos.test/";
        return e;
    }();
    TRetagLayout layout = [] {
        TRetagLayout l;
        l.ext_fotos = "jpg";
        return l;
    }();
    // Members are built in declaration order, so the window, issuer and layout passed here must
    // stay above this line.
    TPesquisaTela tela{dm, estado.Venda.Cupom, emitente, layout, visorPesquisa};
};

TEST_F(PesquisaTela, PalavrasEmQualquerOrdemComEmbalagensEInativos) {
    Busca("AGUA MINERAL 500");
    // The order fits the descriptions compared as text: 1500ML comes before 500ML because '1'
    // sorts before '5', and MINERAL AGUA comes last.
    EXPECT_EQ(Codigos(), (std::vector<std::string>{"16", "15", "18"}));  // 1500ML holds 500 too
    EXPECT_EQ(tela.Mensagem, "Encontrados: 3");
    EXPECT_TRUE(tela.Navegando);
    EXPECT_TRUE(tela.GradeHabilitada);
    EXPECT_FALSE(tela.TextoHabilitado);
    EXPECT_EQ(visorPesquisa.focosGrade, 1);
    EXPECT_FALSE(visorPesquisa.cursorOcupado);
    EXPECT_EQ(tela.Grade[1], (TPesquisaTela::TLinha{"15", "UN", "AGUA MINERAL 500ML", "", "1,99", "1"}));

    // Changing an option repeats the search with the current text, with no Busca needed. The first
    // flag lists inactive products, the second hides packages.
    tela.OpcoesAlteradas(false, true);  // packages hidden
    EXPECT_EQ(Codigos(), (std::vector<std::string>{"16", "15"}));

    // The only match is the inactive product 14, so nothing is listed and the text field stays
    // enabled for another try.
    Busca("CAFE");
    EXPECT_EQ(tela.Mensagem, "Encontrados: 0");
    EXPECT_TRUE(tela.TextoHabilitado);
    EXPECT_TRUE(tela.Grade.empty());
    tela.OpcoesAlteradas(true, false);  // inactive products listed, drawn grey
    ASSERT_EQ(Codigos(), (std::vector<std::string>{"14"}));
    EXPECT_TRUE(tela.LinhaInativa(0));
    Busca("AGUA");
    EXPECT_FALSE(tela.LinhaInativa(0));
}

TEST_F(PesquisaTela, TextoCurtoNaoApagaOsAcertosAnteriores) {
    Busca("ARROZ");
    ASSERT_EQ(Codigos(), (std::vector<std::string>{"12"}));
    // Surrounding blanks do not count: "  AR  " has six characters but only two letters, and is
    // refused like "AR". The earlier hit stays listed.
    for (const char* curto : {"AR", "  AR  ", ""}) {
        Busca(curto);
        EXPECT_EQ(tela.Mensagem, "Digite ao menos 3 letras") << curto;
        EXPECT_EQ(Codigos(), (std::vector<std::string>{"12"}));
        EXPECT_FALSE(visorPesquisa.cursorOcupado);
    }
    // Five characters pass the length check, but both words have two letters, so a later check
    // refuses it with a different message.
    Busca("AG UA");  // no word of three letters
    EXPECT_EQ(tela.Mensagem, "Informe ao menos três letras");
}

TEST_F(PesquisaTela, NumeroEhProcuradoComoCodigoOuBarrasAntesDasPalavras) {
    // A barcode finds exactly its product whatever the boxes say.
    Busca("7890000000016");
    EXPECT_EQ(Codigos(), (std::vector<std::string>{"16"}));
    tela.OpcoesAlteradas(true, true);
    EXPECT_EQ(Codigos(), (std::vector<std::string>{"16"}));
    // A package found by its code is listed even with packages hidden.
    Busca("000018");
    EXPECT_EQ(Codigos(), (std::vector<std::string>{"18"}));
    Busca("18");  // too short even as a code
    EXPECT_EQ(tela.Mensagem, "Digite ao menos 3 letras");
    Produto(180, "PRODUTO 180", "1.00");
    Busca("180");
    EXPECT_EQ(Codigos(), (std::vector<std::string>{"180"}));
    // A number that is no code is searched in the descriptions.
    Busca("999");
    EXPECT_EQ(Codigos(), (std::vector<std::string>{"17"}));
    Busca("7890000000099");
    EXPECT_EQ(tela.Mensagem, "Encontrados: 0");
}

TEST_F(PesquisaTela, DigitosSobreOsAcertosEEnterLevamAoCupom) {
    Busca("AGUA");
    ASSERT_EQ(tela.Grade.size(), 4u);
    // Digits typed over the hits, then ENTER: a new search by those digits.
    tela.TeclaGrade('7');
    for (char c : std::string("890000000016"))
        tela.TeclaGrade(c);
    tela.TeclaGrade('\r');
    EXPECT_EQ(tela.Texto, "7890000000016");
    EXPECT_TRUE(tela.Digitos.empty());
    EXPECT_EQ(Codigos(), (std::vector<std::string>{"16"}));
    // ENTER alone: the current hit's code goes to the sale screen.
    tela.TeclaGrade('\r');
    EXPECT_EQ(visorPesquisa.voltas, (std::vector<std::string>{"16"}));
    // A key that is neither a digit nor ENTER is only logged by its character code, 120 for 'x'.
    tela.TeclaGrade('x');
    EXPECT_EQ(visorPesquisa.log.back(), "Tecla 120");
}

TEST_F(PesquisaTela, VoltarSaiDaNavegacaoEDepoisParaOCupom) {
    Busca("AGUA");
    ASSERT_TRUE(tela.Navegando);
    // Going back takes two steps: the first leaves the grid for the text field, the second returns
    // to the sale with an empty code, meaning nothing was chosen.
    tela.Voltar();
    EXPECT_FALSE(tela.Navegando);
    EXPECT_FALSE(tela.GradeHabilitada);
    EXPECT_TRUE(tela.TextoHabilitado);
    EXPECT_EQ(tela.Grade.size(), 4u);  // the hits stay
    EXPECT_TRUE(visorPesquisa.voltas.empty());
    tela.Voltar();
    EXPECT_EQ(visorPesquisa.voltas, (std::vector<std::string>{""}));
    // The sale screen's search key in typing mode brings the typed entry.
    tela.Abre("agua");
    EXPECT_EQ(tela.Texto, "AGUA");
    EXPECT_EQ(tela.Mensagem, "#");
}

TEST_F(PesquisaTela, FotoDoProdutoClicado) {
    Busca("AGUA MINERAL");
    // Rows count from 0 and the hits are 16, 15 and 18, so row 1 is product 15. Row 7 is past the
    // end and asks for no photo.
    tela.LinhaClicada(1);
    EXPECT_EQ(visorPesquisa.fotos, (std::vector<std::string>{"http://fotos.test/|15|jpg"}));
    EXPECT_EQ(tela.Mensagem, "legenda 15");
    tela.LinhaClicada(7);  // no such row
    EXPECT_EQ(visorPesquisa.fotos.size(), 1u);
}

}  // namespace
}  // namespace pdv::teste
