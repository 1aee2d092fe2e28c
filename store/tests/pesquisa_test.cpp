// The product search by description words or id.
#include <gtest/gtest.h>

#include "store/tsqlpesquisa.h"
#include "store/tests/vendas_teste.h"

namespace pdv {
namespace {

using teste::VendasTeste;

class ProductSearchTest : public VendasTeste {
protected:
    void SetUp() override {
        VendasTeste::SetUp();
        Produto(1, "AGUA MINERAL CRYSTAL 500ML", "2.00");
        Produto(2, "MINERAL AGUA 500 GAS", "2.10");
        Produto(3, "AGUA MINERAL 1,5L", "3.00");
        Produto(4, "AGUA MINERAL 500 INATIVA", "2.00", 0);
        Produto(5, "AGUA MINERAL 500 FARDO", "12.00", 1, "2");
        Produto(6, "SUCO D'AGUA DE COCO", "5.00");
        Produto(7, "DESCONTO 50% OFF", "1.00");
        Produto(8, "DESCONTO 50 OFF", "1.00");
        Produto(9, "CAIXA_2", "1.00");
        Produto(10, "CAIXA 2", "1.00");
        Produto(11, "ágUA sem acento", "1.00");
    }
    std::string Busca(const std::string& texto, bool inativos = false, bool embalagens = false, int id = 0) {
        const Status s = pesquisa.PesquisaProdutos(dm.conSQLite, texto, inativos, embalagens, id);
        if (!s.ok())
            return s.text();
        std::string ids;
        for (const auto& p : pesquisa.Resultado)
            ids += (ids.empty() ? "" : ",") + std::to_string(p.id_produto);
        return ids;
    }
    TSQLPesquisa pesquisa;
};

TEST_F(ProductSearchTest, WordsFlagsAndIds) {
    struct Caso {
        const char* texto;
        bool inativos, embalagens;
        int id;
        const char* esperado;  // ids in description order, or the status text
    } casos[] = {
        {"AGUA MINERAL 500", false, false, 0, "5,1,2"},
        {"agua mineral 500", true, false, 0, "5,4,1,2"},
        {"AGUA MINERAL 500", true, true, 0, "4,1,2"},
        {"AGUA  MINERAL", false, false, 0, "3,5,1,2"},
        {" AGUA MINERAL ", false, false, 0, "3,5,1,2"},
        {"AG UA", false, false, 0, "Informe ao menos três letras"},
        {"   ", false, false, 0, "Informe ao menos três letras"},
        {"ÁGU", false, false, 0, ""},  // three letters; accents compared as stored
        {"D'AGUA", false, false, 0, "6"},
        {"50%", false, false, 0, "7"},
        {"A_2", false, false, 0, "9"},
        {"%%%", false, false, 0, ""},
        {"", false, false, 4, "4"},
        {"", false, true, 5, "5"},
        {"QUALQUER", false, false, 11, "11"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Busca(c.texto, c.inativos, c.embalagens, c.id), c.esperado) << "[" << c.texto << "]";
}

TEST_F(ProductSearchTest, RowsCarryTheProductFieldsAndAnEmptyTextChangesNothing) {
    ASSERT_EQ(Busca("CRYSTAL"), "1");
    const TSQLProduto& p = pesquisa.Resultado.Items(0);
    EXPECT_EQ(p.ean, 7890000000001);
    EXPECT_EQ(p.ucom, "UN");
    EXPECT_EQ(p.nome_marca, "MARCA");
    EXPECT_EQ(p.vuncom, M("2"));
    EXPECT_EQ(p.sku_ativo, 1);
    EXPECT_EQ(pesquisa.PesquisaProdutos(dm.conSQLite, "", false, false, 0), Status::Ok());
    EXPECT_EQ(pesquisa.Resultado.Count(), 1);
    EXPECT_EQ(Busca("AG"), "Informe ao menos três letras");
    EXPECT_EQ(pesquisa.PesquisaProdutos(dm.conSQLite, "", false, false, 0),
              Status::DataError("Informe ao menos três letras"));
    Executa("DROP TABLE pdv_mercadoria");
    EXPECT_EQ(pesquisa.PesquisaProdutos(dm.conSQLite, "AGUA", false, false, 0).code(), Outcome::Failure);
}

}  // namespace
}  // namespace pdv
