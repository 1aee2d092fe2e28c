// The event model's three rules: receiving authority, descriptions and the
// correction letter's conditions of use.
#include <gtest/gtest.h>

#include "fiscal/nfe/eventonfe.h"

namespace pdv {
namespace {

TEST(EventoNFe, OrgaoRecebedor) {
    TInfEvento e;
    // No cOrgao is set here, and the expected 35 is what the key starts with.
    e.chNFe = "35240512345678000195650010000000011000000010";
    EXPECT_EQ(e.ObtemcOrgao(), 35);
    // An explicit authority wins over the 35 in the key.
    e.cOrgao = 91;
    EXPECT_EQ(e.ObtemcOrgao(), 91);
    e.cOrgao = 0;
    e.chNFe = "";
    EXPECT_EQ(e.ObtemcOrgao(), 0);
    // A prefix that is not a number gives 0, the same as an empty key, and does not throw.
    e.chNFe = "NF";
    EXPECT_EQ(e.ObtemcOrgao(), 0);
}

TEST(EventoNFe, DescricoesECodigos) {
    TInfEvento e;
    // Two types share the text "EPEC", and the last two rows expect an empty description.
    const std::pair<TpcnTpEvento, const char*> casos[] = {
        {teCCe, "Carta de Correcao"},
        {teCancelamento, "Cancelamento"},
        {teEPEC, "EPEC"},
        {teEPECNFe, "EPEC"},
        {teComprEntrega, "Comprovante de Entrega do CT-e"},
        {teComprEntregaNFe, "Comprovante de Entrega da NF-e"},
        {teCancSubst, "Cancelamento por substituicao"},
        {teNaoMapeado, ""},
        {tePrestDesacordo, ""},
    };
    for (const auto& [tipo, texto] : casos) {
        e.tpEvento = tipo;
        EXPECT_EQ(e.ObtemDescricaoEvento(), texto) << static_cast<int>(tipo);
    }
    e.tpEvento = teCancelamento;
    EXPECT_EQ(e.ObtemTipoEventoStr(), "110111");
    e.tpEvento = teCCe;
    EXPECT_EQ(e.ObtemTipoEventoStr(), "110110");
    // The unmapped type still yields a text, not an empty string.
    e.tpEvento = teNaoMapeado;
    EXPECT_EQ(e.ObtemTipoEventoStr(), "-99999");
}

TEST(EventoNFe, CondicoesDeUsoEListas) {
    TDetEvento d;
    d.DefinirxCondUso("");
    // An empty argument fills in the standard wording. Its length and opening words stand in for
    // the full text here.
    EXPECT_EQ(d.xCondUso.size(), 525u);
    EXPECT_EQ(d.xCondUso.substr(0, 28), "A Carta de Correcao e discip");
    d.DefinirxCondUso("outra");
    EXPECT_EQ(d.xCondUso, "outra");

    d.itemPedido->NovoItem().numItem = 3;
    auto outra = std::make_unique<TitemPedidoCollection>();
    outra->NovoItem().numItem = 7;
    outra->NovoItem().numItem = 8;
    // The list passed in replaces the old one: item 3 is gone and 7 comes first.
    d.DefinirItemPedido(std::move(outra));
    ASSERT_EQ(d.itemPedido->Count(), 2);
    EXPECT_EQ(d.itemPedido->ObterItem(0).numItem, 7);

    TRetInfEvento r;
    r.chNFePend->NovoItem().chNFePend = "1";
    EXPECT_EQ(r.chNFePend->Count(), 1);
}

}  // namespace
}  // namespace pdv
