/*
 * Exercises the base of the print-outs without a printer: its link to the document component, its
 * print entries, the PDF folder, and the texts and amounts it derives from a document.
 * DANFeAnotado takes the place of a real print-out and records what reaches ImprimirDANFE, so the
 * tests can see which document was passed and how the cancelled flag stood at that moment.
 * MensagemDe turns a thrown exception into its message, which lets failures be compared as plain
 * texts. DocumentoDeTextos supplies the single item behind the detail and amount checks.
 */
#include "printouts/danfereport.h"

#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/nfe/tests/nfeteste.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace pdv {
namespace {

// Runs the call and returns the message of the exception. If nothing is thrown it returns a fixed
// text that matches no expected message, so the comparison fails and says why. Exceptions outside
// the EVIRiDFeException family pass through and fail the test.
std::string MensagemDe(const std::function<void()>& f) {
    try {
        f();
    } catch (const EVIRiDFeException& e) {
        return e.what();
    }
    return "(nada lançado)";
}

// A component of the document family that is not the NF-e one.
class OutroComponente : public TVIRiDFe {
public:
    OutroComponente() { Inicializar(); }
};

// A print-out that notes what it was asked to print.
class DANFeAnotado : public TVIRiDFeDANFeReport {
public:
    // The base puts this name into its "não implementado em" messages, which a PDF test below
    // relies on.
    std::string NomeClasse() const override { return "DANFeAnotado"; }
    // Everything is recorded before the optional throw, so a failed print can still be examined.
    // The flag is copied because the caller resets it before a test could look at it.
    void ImprimirDANFE(const TNFe* nfe) override {
        impresso = nfe;
        canceladoAoImprimir = DocumentoCancelado;
        if (falhar)
            throw EVIRiNFeException("papel acabou");
    }
    // Holds just the address, to compare with the document that was passed; it isn't owned and
    // must not be followed once that document is gone.
    const TNFe* impresso = nullptr;
    bool canceladoAoImprimir = false;
    bool falhar = false;
};

TEST(DANFeLink, BothEndsAlwaysNameEachOther) {
    TVIRiNFe a, b;
    DANFeAnotado r;
    a.SetDANFE(&r);
    EXPECT_EQ(r.VIRiNFe(), &a);
    // Linking to another component must also clear the old one's side, or both would believe they
    // own the same print-out.
    r.SetVIRiNFe(&b);
    EXPECT_EQ(a.DANFE(), nullptr);
    EXPECT_EQ(b.DANFE(), &r);
    r.SetVIRiNFe(nullptr);
    EXPECT_EQ(b.DANFE(), nullptr);

    DANFeAnotado s;
    b.SetDANFE(&r);
    // Here the change starts from the component: a second print-out pushes the first one out, and
    // the first must notice it.
    b.SetDANFE(&s);
    EXPECT_EQ(r.VIRiNFe(), nullptr);
    EXPECT_EQ(s.VIRiNFe(), &b);
    {
        TVIRiNFe c;
        // Both ends are tested for destruction. Here the component goes first and the print-out
        // must forget it; in the next block the print-out goes first. Without this, the survivor
        // would keep a pointer to a destroyed object.
        s.SetVIRiNFe(&c);
        EXPECT_EQ(b.DANFE(), nullptr);
    }
    EXPECT_EQ(s.VIRiNFe(), nullptr);  // the component went away
    {
        DANFeAnotado t;
        b.SetDANFE(&t);
    }
    EXPECT_EQ(b.DANFE(), nullptr);  // the print-out went away
}

TEST(DANFeLink, OnlyTheNFeComponentIsAccepted) {
    TVIRiNFe nfe;
    OutroComponente outro;
    DANFeAnotado r;
    r.SetVIRiNFe(&nfe);
    // The wrong type has to be refused before the current link is touched, since the checks that
    // follow expect the earlier link intact on both ends.
    EXPECT_EQ(MensagemDe([&] { r.SetVIRiNFe(&outro); }), "VIRiDANFE.NFE deve ser do tipo TVIRiNFe");
    EXPECT_EQ(r.VIRiNFe(), &nfe);
    EXPECT_EQ(nfe.DANFE(), &r);
}

TEST(DANFeEntries, NotImplementedInTheBase) {
    TVIRiDFeDANFeReport r;
    std::string pdf;
    // Pairs each entry with the operation its message must name. The cancelled print reports
    // ImprimirDANFE because it goes through that entry, and both forms of a PDF call report the
    // same name.
    const struct {
        const char* operacao;
        std::function<void()> chamar;
    } casos[] = {
        {"ImprimirDANFE", [&] { r.ImprimirDANFE(nullptr); }},
        {"ImprimirDANFE", [&] { r.ImprimirDANFECancelado(nullptr); }},
        {"ImprimirDANFEResumido", [&] { r.ImprimirDANFEResumido(nullptr); }},
        {"ImprimirDANFEPDF", [&] { r.ImprimirDANFEPDF(nullptr); }},
        {"ImprimirDANFEPDF", [&] { r.ImprimirDANFEPDF(pdf, nullptr); }},
        {"ImprimirDANFEResumidoPDF", [&] { r.ImprimirDANFEResumidoPDF(nullptr); }},
        {"ImprimirDANFEResumidoPDF", [&] { r.ImprimirDANFEResumidoPDF(pdf, nullptr); }},
        {"ImprimirEVENTO", [&] { r.ImprimirEVENTO(nullptr); }},
        {"ImprimirEVENTOPDF", [&] { r.ImprimirEVENTOPDF(nullptr); }},
        {"ImprimirEVENTOPDF", [&] { r.ImprimirEVENTOPDF(pdf, nullptr); }},
        {"ImprimirINUTILIZACAO", [&] { r.ImprimirINUTILIZACAO(nullptr); }},
        {"ImprimirINUTILIZACAOPDF", [&] { r.ImprimirINUTILIZACAOPDF(nullptr); }},
        {"ImprimirINUTILIZACAOPDF", [&] { r.ImprimirINUTILIZACAOPDF(pdf, nullptr); }},
    };
    for (const auto& c : casos)
        EXPECT_EQ(MensagemDe(c.chamar), std::string(c.operacao) + " não implementado em: TVIRiDFeDANFeReport");
    // The cancelled print in the table raised the flag and then failed, so this also checks that
    // it was lowered again.
    EXPECT_FALSE(r.DocumentoCancelado);
}

TEST(DANFeEntries, CancelledPrintSetsTheFlagOnlyWhilePrinting) {
    TNFe nfe;
    DANFeAnotado r;
    r.ImprimirDANFECancelado(&nfe);
    EXPECT_EQ(r.impresso, &nfe);
    EXPECT_TRUE(r.canceladoAoImprimir);
    EXPECT_FALSE(r.DocumentoCancelado);
    // The flag must fall on the failing path too; left raised, it would make the next ordinary
    // print come out as a cancelled one.
    r.falhar = true;
    EXPECT_EQ(MensagemDe([&] { r.ImprimirDANFECancelado(&nfe); }), "papel acabou");
    EXPECT_FALSE(r.DocumentoCancelado);
}

TEST(DANFeEntries, TheDocumentSetPrintsThroughTheLinkedPrintOut) {
    TVIRiNFe componente;
    componente.Configuracoes().Geral().SetModeloDF(moNFCe);
    NotaFiscal& nota = componente.NotasFiscais().NovaNota();
    // With the model set to NFC-e the message speaks of the DANFCe, so SetModeloDF has to come
    // before this check.
    EXPECT_EQ(MensagemDe([&] { nota.ImprimirDANFE(); }), "Componente DANFCe não associado.");
    DANFeAnotado r;
    // The kind is set before linking, and a document created after the link receives it as its
    // tpImp.
    r.SetTipoDANFE(tiNFCe);
    componente.SetDANFE(&r);
    nota.ImprimirDANFE();
    EXPECT_EQ(r.impresso, &nota.NFe());
    EXPECT_EQ(componente.NotasFiscais().NovaNota().NFe().ide.tpImp, tiNFCe);
    // Starts with old content so that the clearing can be seen: even when the PDF can't be made,
    // the caller must not be left with a previous one.
    std::string pdf = "antigo";
    EXPECT_EQ(MensagemDe([&] { nota.ImprimirDANFEPDF(pdf); }), "ImprimirDANFEPDF não implementado em: DANFeAnotado");
    EXPECT_TRUE(pdf.empty());
}

TEST(DANFePathPDF, FollowsTheFileSeparationOfTheFirstDocument) {
    const testing::TempFolder pasta("printouts");
    TVIRiNFe componente;
    DANFeAnotado r;
    r.SetVIRiNFe(&componente);
    r.SetPathPDF(pasta.Path());
    r.UsaSeparadorPathPDF = true;
    // The extra folders come from the first document, so without one the plain folder is returned
    // although the separator is on.
    EXPECT_EQ(r.PathPDF(), pasta.Path());  // no document yet

    TArquivosConfNFe& arquivos = componente.Configuracoes().Arquivos();
    arquivos.SepararPorCNPJ = true;
    arquivos.SepararPorModelo = true;
    arquivos.SetSepararPorMes(true);
    arquivos.EmissaoPathNFe = true;
    NotaFiscal& nota = componente.NotasFiscais().NovaNota();
    nota.NFe() = teste::NFCeBase();
    // Emitter's CNPJ, model and year with month follow each other in that order. The month is the
    // document's, not today's, so the expected path doesn't change with the clock.
    EXPECT_EQ(r.PathPDF(), pasta.Path() + "11222333000181/NFCe/202403/");
    // The path is worked out again on each call, so a changed model shows at once. With
    // OrdenacaoPath emptied, the folders must still come out in the same order.
    nota.NFe().ide.mod = 55;
    arquivos.OrdenacaoPath.clear();
    EXPECT_EQ(r.PathPDF(), pasta.Path() + "11222333000181/NFe/202403/");
}

// One item whose parts all have different amounts, so a wrong result points to the part that was
// added or left out. The totals are filled in by hand and have to match the item's discount and
// ICMS. The blanks around infAdProd are there to be trimmed.
TNFe DocumentoDeTextos() {
    TNFe nfe;
    TDetCollectionItem& item = nfe.det.NovoItem();
    item.prod.xProd = "ARROZ 5KG";
    item.prod.vProd = Money::FromInt(100);
    item.prod.vDesc = Money::FromInt(10);
    item.prod.vOutro = Money::FromInt(3);
    item.prod.vFrete = Money::FromInt(5);
    item.prod.vSeg = Money::FromInt(2);
    item.imposto.ICMS.vICMSDeson = Money::FromInt(4);
    item.infAdProd = " Lote 5;Val 12/25 ";
    item.prod.xPed = "PED-9";
    item.prod.nItemPed = "3";
    nfe.total.ICMSTot.vDesc = Money::FromInt(10);
    nfe.total.ICMSTot.vICMSDeson = Money::FromInt(4);
    return nfe;
}

TEST(DANFeTexts, ProductCodeAndNames) {
    DANFeAnotado r;
    EXPECT_EQ(r.TextoCodigoProduto("7891234567895", " 123 "), "123");
    r.ImprimeCodigoEan = true;
    // The bar code is used only if it is a real one: "SEM GTIN", recognized after trimming, and an
    // empty value both fall back to the shop's own code.
    EXPECT_EQ(r.TextoCodigoProduto("  SEM GTIN  ", "123"), "123");
    EXPECT_EQ(r.TextoCodigoProduto("", "123"), "123");
    EXPECT_EQ(r.TextoCodigoProduto(" 7891234567895 ", "123"), "7891234567895");

    EXPECT_EQ(r.TextoNomeEmitente("LOJA LTDA", "LOJA"), "LOJA LTDA");
    r.ImprimeNomeFantasia = true;
    EXPECT_EQ(r.TextoNomeEmitente("LOJA LTDA", "LOJA"), "LOJA");
    EXPECT_EQ(r.TextoNomeEmitente("LOJA LTDA", ""), "LOJA LTDA");

    EXPECT_EQ(r.TextoDuasLinhas(" a ", " b "), "a\nb");
    // A blank second text adds no line break, and in the same way a second quantity of zero isn't
    // printed below.
    EXPECT_EQ(r.TextoDuasLinhas(" a ", "  "), "a");
    EXPECT_EQ(r.TextoQuantidades(2, 0), "2,00");
    EXPECT_EQ(r.TextoQuantidades(2, 1.5), "2,00\n1,50");
    EXPECT_EQ(r.TextoValoresUnitarios(3.5, 7), "3,50\n7,00");

    EXPECT_EQ(r.TextoDocumento(""), "");
    // The number of digits decides: 11 are formatted as a CPF and 14 as a CNPJ, while an empty
    // document gives no label at all.
    EXPECT_EQ(r.TextoDocumento("12345678909"), " CPF: 123.456.789-09");
    EXPECT_EQ(r.TextoDocumento("11222333000181"), " CNPJ: 11.222.333/0001-81");
}

TEST(DANFeTexts, ItemDetails) {
    DANFeAnotado r;
    const TNFe nfe = DocumentoDeTextos();
    r.QuebraLinhaEmDetalhamentos = false;
    // Semicolons split the text into parts, each trimmed at the outer ends and preceded by " - ",
    // or by a line break once QuebraLinhaEmDetalhamentos is on.
    EXPECT_EQ(r.TextoInfAdProd(nfe, 0), " - Lote 5 - Val 12/25");
    EXPECT_EQ(r.TextoDescricaoProduto(nfe, 0), "ARROZ 5KG - Lote 5 - Val 12/25");
    r.QuebraLinhaEmDetalhamentos = true;
    EXPECT_EQ(r.TextoInfAdProd(nfe, 0), "\nLote 5\nVal 12/25");
    r.ImprimeXPedNItemPed = true;
    EXPECT_EQ(r.TextoPedidoItem(nfe, 0), "\nN.Pedido = PED-9  N.Item = 3");
    r.ExibeInforAdicProduto = infSeparadamente;
    EXPECT_EQ(r.TextoInfAdProd(nfe, 0), "");
    // These are the positions just before and just after the only item. Both must give empty texts
    // and zero amounts instead of reading outside the list.
    for (int fora : {-1, 1}) {
        EXPECT_EQ(r.TextoInfAdProd(nfe, fora), "");
        EXPECT_EQ(r.TextoPedidoItem(nfe, fora), "");
        EXPECT_EQ(r.TextoDescricaoProduto(nfe, fora), "");
        EXPECT_EQ(r.ValorItem(nfe, fora, pviTodas), 0);
        EXPECT_EQ(r.ValorDescontoItem(nfe, fora), 0);
    }
}

TEST(DANFeTexts, AdditionalInformation) {
    DANFeAnotado r;
    TNFe nfe;
    nfe.infAdic.infAdFisco = "FISCO;";
    nfe.infAdic.infCpl = "COMPLEMENTO";
    EXPECT_EQ(r.TextoInfAdFisco(nfe), "FISCO;");
    nfe.infAdic.infAdFisco = "FISCO";
    // The "; " only separates this text from the one after it. It is added when infCpl has content
    // and the text doesn't already end in a semicolon, so "FISCO;" stays as it is.
    EXPECT_EQ(r.TextoInfAdFisco(nfe), "FISCO; ");
    nfe.infAdic.infCpl.clear();
    EXPECT_EQ(r.TextoInfAdFisco(nfe), "FISCO");
    EXPECT_EQ(r.TextoInfCpl(nfe), "");

    auto& a = nfe.infAdic.obsCont.NovoItem();
    a.xCampo = "A";
    a.xTexto = "x";
    auto& b = nfe.infAdic.obsCont.NovoItem();
    b.xCampo = "B";
    b.xTexto = "y";
    EXPECT_EQ(r.TextoObsContribuinte(nfe), "A: x;B: y; ");
    // The switch covers the contributor's notes only: the authority's notes added next are printed
    // while it is still off.
    r.ImprimeInfContr = false;
    EXPECT_EQ(r.TextoObsContribuinte(nfe), "");
    auto& f = nfe.infAdic.obsFisco.NovoItem();
    f.xCampo = "F";
    f.xTexto = "z";
    EXPECT_EQ(r.TextoObsFisco(nfe), "F: z; ");

    EXPECT_EQ(r.TextoProcessosReferenciados(nfe), "");
    auto& p = nfe.infAdic.procRef.NovoItem();
    p.nProc = "123";
    p.indProc = ipSEFAZ;
    auto& q = nfe.infAdic.procRef.NovoItem();
    q.nProc = "456";
    q.indProc = ipOutros;
    EXPECT_EQ(r.TextoProcessosReferenciados(nfe),
              "PROCESSO OU ATO CONCESSÓRIO Nº: 123 - ORIGEM: SEFAZ;PROCESSO OU ATO CONCESSÓRIO Nº: 456 - ORIGEM: "
              "OUTROS; ");
}

TEST(DANFeTexts, AmountsAndTaxCodes) {
    DANFeAnotado r;
    // The second amount is the discount, and it counts only when the net total is asked for:
    // 1234.5 - 34.5 gives 1.200,00.
    EXPECT_EQ(r.TextoValorTotalItem(1234.5, 34.5), "1.234,50");
    r.ImprimeTotalLiquido = true;
    EXPECT_EQ(r.TextoValorTotalItem(1234.5, 34.5), "1.200,00");
    EXPECT_EQ(r.TextoTributosItem(7.5), "0,00");
    r.ExibeTotalTributosItem = true;
    EXPECT_EQ(r.TextoTributosItem(7.5), "7,50");

    EXPECT_EQ(r.TextoCstCsosn(true, csosn102, cst00), "00");
    EXPECT_EQ(r.TextoCstCsosn(false, csosn102, cst00), "102");
    // These four codes are printed even where the CSOSN would normally be chosen.
    for (TpcnCSTIcms monofasico : {cst02, cst15, cst53, cst61})
        EXPECT_EQ(r.TextoCstCsosn(false, csosn102, monofasico), CSTIcmsToStr(monofasico));
}

TEST(DANFeValues, PartBitsOfAnItemsValue) {
    DANFeAnotado r;
    const TNFe nfe = DocumentoDeTextos();
    // From a base of 100, freight and insurance add 5 + 2, the discount takes 10 and the other
    // costs add 3. All together give 100 + 7 - 10 + 3 = 100, the same as no part at all, so
    // freight and insurance must be counted once there.
    const struct {
        unsigned partes;
        double esperado;
    } casos[] = {
        {0, 100}, {pviFreteSeguro, 107}, {pviFreteSeguro2, 107}, {pviDesconto, 90}, {pviOutros, 103}, {pviTodas, 100},
    };
    for (const auto& c : casos)
        EXPECT_DOUBLE_EQ(r.ValorItem(nfe, 0, c.partes), c.esperado) << c.partes;
    EXPECT_DOUBLE_EQ(r.ValorLiquidoItem(nfe, 0), 100);
    EXPECT_DOUBLE_EQ(r.ValorDescontoItem(nfe, 0), 10);
    EXPECT_DOUBLE_EQ(r.ValorDescontoTotal(nfe), 10);
    // From here the 4 of relieved ICMS counts as discount: 10 + 4 = 14, both for the item and in
    // the total, and the item's value falls to 100 - 14 = 86.
    r.ExibeICMSDesoneradoComoDesconto = true;
    EXPECT_DOUBLE_EQ(r.ValorDescontoItem(nfe, 0), 14);
    EXPECT_DOUBLE_EQ(r.ValorDescontoTotal(nfe), 14);
    EXPECT_DOUBLE_EQ(r.ValorItem(nfe, 0, pviDesconto), 86);
}

}  // namespace
}  // namespace pdv
