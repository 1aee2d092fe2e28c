/*
 * Checks the TNFe document tree as a data model: what a new document, item and payment start with,
 * how CopiaDe carries one tree into another, and how a list treats a position outside it. The
 * lists hand out references to their items, so the tests fill an item in place right after
 * NovoItem or AdicionarItem. Copies are checked by address as well as by value, since a shared
 * item would pass a comparison of values alone.
 */
#include "fiscal/nfe/pcnnfe.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace pdv {
namespace {

TEST(TNFeModel, NewDocumentHasEveryGroupAndEmptyLists) {
    TNFe nfe;
    EXPECT_EQ(nfe.infNFe.Versao, 0.0);
    EXPECT_EQ(nfe.emit.enderEmit.cPais, 1058);
    EXPECT_EQ(nfe.emit.enderEmit.xPais, "BRASIL");
    EXPECT_EQ(nfe.dest.enderDest.cPais, 1058);
    EXPECT_EQ(nfe.dest.enderDest.xPais, "BRASIL");
    EXPECT_EQ(nfe.emit.CRT, crtRegimeNormal);
    EXPECT_EQ(nfe.det.Count(), 0);
    EXPECT_EQ(nfe.pag.Count(), 0);
    EXPECT_EQ(nfe.ide.NFref.Count(), 0);
    EXPECT_EQ(nfe.autXML.Count(), 0);
    EXPECT_TRUE(nfe.pag.vTroco.IsZero());
    EXPECT_TRUE(nfe.procNFe.nProt.empty());
}

TEST(TNFeModel, NewItemAndPaymentDefaults) {
    TNFe nfe;
    TDetCollectionItem& item = nfe.det.NovoItem();
    EXPECT_EQ(item.prod.nItem, 0);
    EXPECT_EQ(item.prod.indEscala, ieNenhum);
    EXPECT_EQ(item.imposto.ICMS.indDeduzDeson, tieNenhum);
    EXPECT_TRUE(item.obsCont.xCampo.empty());
    TpagCollectionItem& pag = nfe.pag.AdicionarItem();
    EXPECT_EQ(pag.indPag, ipNenhum);
    EXPECT_EQ(IndicadorPagamentoToStr(pag.indPag), "");
    // An unset brand is 255, not 0, and its conversion gives empty text instead of failing.
    EXPECT_EQ(static_cast<int>(pag.tBand), 255);
    EXPECT_EQ(BandeiraCartaoToStr(pag.tBand), "");
}

TEST(TNFeModel, CopyIsDeepAndKeepsTargetGroups) {
    TNFe origem;
    origem.ide.nNF = 42;
    auto& item = origem.det.NovoItem();
    item.prod.cProd = "A1";
    item.prod.DI.NovoItem().adi.NovoItem().cFabricante = "FAB";
    origem.pag.NovoItem().vPag = Money::FromInt(50);
    origem.pag.vTroco = Money::FromRaw(77000);
    origem.Signature.DigestValue = "dig";
    origem.procNFe.nProt = "135";

    TNFe copia;
    TIde* ideAntes = &copia.ide;
    copia.CopiaDe(origem);
    // The copy fills the group the target already has, so a pointer taken before CopiaDe still
    // leads to the current data.
    EXPECT_EQ(&copia.ide, ideAntes);
    EXPECT_EQ(copia.ide.nNF, 42);
    ASSERT_EQ(copia.det.Count(), 1);
    EXPECT_NE(&copia.det[0], &origem.det[0]);
    EXPECT_EQ(copia.det[0].prod.DI[0].adi[0].cFabricante, "FAB");
    EXPECT_EQ(copia.pag.vTroco, Money::FromRaw(77000));
    EXPECT_EQ(copia.Signature.DigestValue, "dig");
    EXPECT_EQ(copia.procNFe.nProt, "135");

    // Changing the copy, down to an item two lists deep, must leave the source as it was.
    copia.pag[0].vPag = Money::FromInt(1);
    copia.det[0].prod.DI[0].adi[0].cFabricante = "X";
    EXPECT_EQ(origem.pag[0].vPag, Money::FromInt(50));
    EXPECT_EQ(origem.det[0].prod.DI[0].adi[0].cFabricante, "FAB");
}

TEST(TNFeModel, PaymentListCopyCarriesChange) {
    TpagCollection a;
    a.NovoItem().tPag = fpPagamentoInstantaneo;
    a.vTroco = Money::FromInt(3);
    TpagCollection b;
    // Two items before the copy and one after it show that CopiaDe replaces the target's items and
    // does not append to them.
    b.NovoItem();
    b.NovoItem();
    b.CopiaDe(a);
    EXPECT_EQ(b.Count(), 1);
    EXPECT_EQ(b[0].tPag, fpPagamentoInstantaneo);
    EXPECT_EQ(b.vTroco, Money::FromInt(3));
    b.CopiaDe(b);  // copying onto itself changes nothing
    EXPECT_EQ(b.Count(), 1);
}

TEST(TNFeModel, IndexErrors) {
    TDetCollection det;
    det.NovoItem().prod.cProd = "1";
    EXPECT_THROW(det.ObterItem(1), std::out_of_range);
    EXPECT_THROW(det.ObterItem(-1), std::out_of_range);
    // The refused call must leave the list untouched, which the next two checks confirm.
    EXPECT_THROW(det.DefinirItem(1, std::make_unique<TDetCollectionItem>()), std::out_of_range);
    EXPECT_EQ(det.Count(), 1);
    EXPECT_EQ(det[0].prod.cProd, "1");

    auto novo = std::make_unique<TDetCollectionItem>();
    novo->prod.cProd = "2";
    det.DefinirItem(0, std::move(novo));
    EXPECT_EQ(det[0].prod.cProd, "2");
    det.Delete(0);
    EXPECT_EQ(det.Count(), 0);
}

}  // namespace
}  // namespace pdv
