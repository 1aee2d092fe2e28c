// The text-scanning reader: groups, typed fields and attributes.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fiscal/nfe/leitor.h"
#include "platform/exceptions.h"
#include "platform/fileutils.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

DateTime D(int a, int m, int d, int h = 0, int n = 0, int s = 0) { return *DateTime::Encode(a, m, d, h, n, s); }

// Reads one field with a new reader. SetGrupo supplies the text directly, so no document has to be
// loaded and no group extracted.
TValorLido Campo(const std::string& grupo, TpcnTipoCampo tipo, const std::string& tag, bool inteiros = false) {
    TLeitor l;
    l.FloatIsIntString = inteiros;
    l.SetGrupo(grupo);
    return l.LeCampo(tipo, tag);
}

TEST(Leitor, CamposPorTipo) {
    struct Caso {
        std::string grupo;
        TpcnTipoCampo tipo;
        const char* tag;
        TValorLido esperado;
        bool inteiros = false;
    };
    // Tag names match in either case. A comma is the decimal separator, and in "1.234,56" the
    // point merely groups thousands. The UTC offset is dropped, so 10:20:30-03:00 reads as
    // 10:20:30. A missing integer gives 0 and a missing date an empty DateTime. Where the last
    // member is true, the digits carry two implied decimals: 1234 is 12.34 and 5 is 0.05.
    const Caso casos[] = {
        {"<vProd>12.50</vProd>", tcDe2, "vProd", 12.5},
        {"<vProd>12,50</vProd>", tcDe2, "vProd", 12.5},
        {"<VPROD>12.50</VPROD>", tcDe2, "vProd", 12.5},
        {"<vProd>1.234,56</vProd>", tcDe2, "vProd", 1234.56},
        {"<x><vProd a=\"1\">abc</vProd></x>", tcStr, "vProd", "abc"},
        {"<dhEmi>2024-05-01T10:20:30-03:00</dhEmi>", tcDatHor, "dhEmi", D(2024, 5, 1, 10, 20, 30)},
        {"<dhEmi>01/05/2024 10:20:30</dhEmi>", tcDatHor, "dhEmi", D(2024, 5, 1, 10, 20, 30)},
        {"<dhEmi>01/05/202410:20:30</dhEmi>", tcDatHor, "dhEmi", D(2024, 5, 1, 10, 20, 30)},
        {"<dhEmi>2024-05-01T10:20</dhEmi>", tcDatHor, "dhEmi", D(2024, 5, 1, 10, 20)},
        {"<dEmi>2024-05-01</dEmi>", tcDat, "dEmi", D(2024, 5, 1)},
        {"<dVenc>01/05/2024</dVenc>", tcDatVcto, "dVenc", D(2024, 5, 1)},
        {"<d>01052024</d>", tcDatBol, "d", D(2024, 5, 1)},
        {"<d>20240501102030</d>", tcDatHorCFe, "d", D(2024, 5, 1, 10, 20, 30)},
        {"<nNF>-12</nNF>", tcInt, "nNF", std::int32_t{-12}},  // the sign is kept
        {"<nNF></nNF>", tcInt, "nNF", std::int32_t{0}},
        {"<x/>", tcInt, "nNF", std::int32_t{0}},
        {"<x/>", tcDat, "dEmi", DateTime()},
        {"<n>123456789012</n>", tcInt64, "n", std::int64_t{123456789012}},
        {"<xNome>A &amp; B</xNome>", tcStr, "xNome", "A & B"},
        {"<xNome>A &amp;lt; B</xNome>", tcStr, "xNome", "A &lt; B"},  // decoded once
        {"<xNome>A &amp; B</xNome>", tcEsp, "xNome", "A &amp; B"},
        {"<v>1234</v>", tcDe2, "v", 12.34, true},
        {"<v>5</v>", tcDe2, "v", 0.05, true},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Campo(c.grupo, c.tipo, c.tag, c.inteiros), c.esperado) << c.grupo;

    // A date and time field may lack its seconds, as in a row above, but not the whole time.
    EXPECT_THROW(Campo("<dhEmi>2024-05-01</dhEmi>", tcDatHor, "dhEmi"), EVIRiException);
    try {
        // Written as try and catch because the message itself is compared; FAIL covers the case
        // where nothing is thrown. The message shows the tag name in capitals.
        Campo("<vTag>9</vTag>", tcDe1, "vTag");
        FAIL();
    } catch (const EVIRiException& e) {
        EXPECT_STREQ(e.what(), "Tag <VTAG> com conteúdo inválido. 9");
    }
}

TEST(Leitor, TagParadaLimitaALeitura) {
    TLeitor l;
    l.SetGrupo("<dest><xNome>Cliente</xNome></dest><entrega><CNPJ>1</CNPJ></entrega>");
    // The third argument stops the search at that tag. The CNPJ lies inside entrega, so it is not
    // found until the stop is left out.
    EXPECT_EQ(l.LeCampo(tcStr, "CNPJ", "entrega").AsString(), "");
    EXPECT_EQ(l.LeCampo(tcStr, "CNPJ").AsString(), "1");
    // A CNPJ holding just a blank counts as absent, and the CPF is returned instead.
    l.SetGrupo("<emit><CNPJ> </CNPJ><CPF>12345678909</CPF></emit>");
    EXPECT_EQ(l.LeCampoCNPJCPF(), "12345678909");
}

TEST(Leitor, GruposPorNivelEOcorrencia) {
    TLeitor l;
    l.Arquivo =
        "<NFe><infNFe Id='NFe123' versao=\"4.00\"><ide><NFref><refNFe>1</refNFe></NFref><NFref><refNFe>2</refNFe>"
        "</NFref></ide><det nItem=\"1\"><prod><cProd>A</cProd></prod></det>\n"
        "<det nItem=\"2\"><prod><cProd>B</cProd></prod></det>  \n</infNFe></NFe>";
    // Level 1 is extracted first because the level 2 searches below look inside it.
    const std::string_view inf = l.ExtraiGrupo(1, "infNFe");
    ASSERT_FALSE(inf.empty());
    // The attribute name is accepted with or without its equals sign, and the value may stand in
    // single or double quotes.
    EXPECT_EQ(l.LeAtributo("Id=", "infNFe"), "NFe123");
    EXPECT_EQ(l.LeAtributo("versao", "infNFe"), "4.00");
    EXPECT_EQ(l.LeAtributo("nada=", "infNFe"), "");

    EXPECT_EQ(l.ExtraiGrupo(2, "NFref", "", 2), "<NFref><refNFe>2</refNFe></NFref>");
    // Asking past the last occurrence empties the current group but leaves the stored level as it
    // was.
    EXPECT_EQ(l.ExtraiGrupo(2, "NFref", "", 3), "");
    EXPECT_EQ(l.Grupo(), "");
    EXPECT_EQ(l.Niveis[2], "<NFref><refNFe>2</refNFe></NFref>");  // kept from before
    // Occurrence 0 gives the first group, like 1. Finding it also shows that the search goes back
    // to the parent level and not to the second NFref still stored at level 2.
    EXPECT_EQ(l.ExtraiGrupo(2, "NFref", "", 0), "<NFref><refNFe>1</refNFe></NFref>");

    // The opening name carries an attribute here, so the name of the closing tag has to be passed
    // separately.
    EXPECT_EQ(l.ExtraiGrupo(1, "det nItem=\"2\"", "det"), "<det nItem=\"2\"><prod><cProd>B</cProd></prod></det>");
    EXPECT_EQ(l.LeCampo(tcStr, "cProd").AsString(), "B");
    EXPECT_THROW(l.ExtraiGrupo(11, "x"), std::out_of_range);
}

TEST(Leitor, GrupoComElementoDeMesmoNomeFechaNoSeu) {
    TLeitor l;
    l.Arquivo = "<a><obs><obs>dentro</obs><x>1</x></obs><obs>segundo</obs></a>";
    // The first closing tag belongs to the inner obs, so the reader has to pair nested tags of the
    // same name to reach the right end.
    EXPECT_EQ(l.ExtraiGrupo(1, "obs"), "<obs><obs>dentro</obs><x>1</x></obs>");
    EXPECT_EQ(l.LeCampo(tcStr, "x").AsString(), "1");
    // The nested obs does not count as an occurrence: number 2 is the sibling that follows.
    EXPECT_EQ(l.ExtraiGrupo(1, "obs", "", 2), "<obs>segundo</obs>");
}

TEST(Leitor, AtributoComAspasSimplesEValorVazio) {
    TLeitor l;
    l.SetGrupo("<infNFe versao='4.00' Id='NFe1' x=\"\">");
    EXPECT_EQ(l.LeAtributo("Id=", "infNFe"), "NFe1");
    EXPECT_EQ(l.LeAtributo("x", "infNFe"), "");
    l.SetGrupo("<a b=\"A &amp; B\">");
    // Entities are decoded in attribute values as they are in text fields.
    EXPECT_EQ(l.LeAtributo("b", "a"), "A & B");
}

TEST(Leitor, TextoAcimaDoLimiteNaoELido) {
    // Used alone, the reader bounds what it takes: by default the largest
    // SEFAZ answer.
    {
        TLeitor l;
        EXPECT_EQ(l.TamanhoMaximo, 16u << 20);
        // The two tags take 3 and 4 bytes, hence the 7, and the text is exactly as long as the
        // limit.
        l.Arquivo = "<a>" + std::string((16u << 20) - 7, 'x') + "</a>";
        EXPECT_EQ(l.ExtraiGrupo(1, "a").size(), 16u << 20);
        // One blank after the root is enough: the limit applies to the whole text, not to the
        // group asked for.
        l.Arquivo += " ";
        EXPECT_THROW(l.ExtraiGrupo(1, "a"), EVIRiException);
    }
    TLeitor l;
    l.TamanhoMaximo = 1000;
    // The tags and the digit take 3, 8 and 4 bytes, so 15 are subtracted to reach exactly 1000.
    const std::string cabe = "<a><b>1</b>" + std::string(1000 - 15, ' ') + "</a>";
    ASSERT_EQ(cabe.size(), 1000u);
    l.Arquivo = cabe;
    EXPECT_EQ(l.ExtraiGrupo(1, "a").size(), 1000u);
    EXPECT_EQ(l.LeCampo(tcInt, "b").AsInteger(), 1);
    l.Arquivo = cabe + " ";
    EXPECT_THROW(l.ExtraiGrupo(1, "a"), EVIRiException);
    EXPECT_THROW(l.SetGrupo(cabe + " "), EVIRiException);
    try {
        // This repeats a call already known to throw, in order to compare the message. Arquivo
        // still holds the 1001 bytes assigned above.
        l.ExtraiGrupo(1, "a");
    } catch (const EVIRiException& e) {
        EXPECT_STREQ(e.what(), "Documento com 1001 bytes, acima do limite de 1000 bytes do leitor");
    }

    // A stream or file beyond the limit is not read whole.
    std::istringstream grande(std::string(10u << 20, 'x'));
    EXPECT_THROW(l.CarregaStream(grande), EVIRiException);
    // One byte past the limit is enough to tell that the stream is too long. If the stream had
    // failed, tellg would return -1, which becomes a huge number in the cast and fails this check.
    EXPECT_LE(static_cast<std::size_t>(grande.tellg()), 1001u);
    std::istringstream exato(cabe);
    EXPECT_TRUE(l.CarregaStream(exato));
    EXPECT_EQ(l.Arquivo, cabe);
    testing::TempFolder pasta("pdv-leitor");
    const std::string arquivo = pasta.File("grande.xml");
    ASSERT_TRUE(WriteFileAtomic(arquivo, std::string(5000, 'x')));
    EXPECT_THROW(l.CarregaArquivo(arquivo), EVIRiException);
    // The refused file did not replace the text loaded before it.
    EXPECT_EQ(l.Arquivo, cabe);
}

// A document above the reader's index size keeps where each name first
// appears: a group is found after tags of every other name, a name it
// does not hold is absent, and once the document has more names than the
// table has places, a group named after that is still found.
TEST(Leitor, DocumentoGrandeAchaCadaGrupoPeloNome) {
    // The larger count makes a text of a little over one million bytes, still below the reader's
    // default limit.
    for (const int nomes : {50, 5000}) {
        TLeitor l;
        std::string texto = "<doc><prim>0</prim>";
        for (int i = 0; i < nomes; ++i)
            texto += "<n" + std::to_string(i) + ">" + std::string(200, 'x') + "</n" + std::to_string(i) + ">";
        texto += "<alvo a=\"1\"><v>7</v></alvo><alvo><v>8</v></alvo></doc>";
        l.Arquivo = texto;
        // The plain tag is preferred over the earlier one with an attribute, so the value is 8 and
        // not 7. That leaves no second occurrence for the check below.
        EXPECT_EQ(l.ExtraiGrupo(1, "alvo"), "<alvo><v>8</v></alvo>") << nomes;
        EXPECT_EQ(l.LeCampo(tcInt, "v").AsInteger(), 8);
        EXPECT_EQ(l.ExtraiGrupo(1, "alvo", "", 2), "") << nomes;
        const std::string ultimo = "n" + std::to_string(nomes - 1);
        EXPECT_EQ(l.ExtraiGrupo(1, ultimo), "<" + ultimo + ">" + std::string(200, 'x') + "</" + ultimo + ">");
        // This group stands before the ones already found, so a search must not carry on from the
        // last match.
        EXPECT_EQ(l.ExtraiGrupo(1, "prim"), "<prim>0</prim>");
        EXPECT_EQ(l.ExtraiGrupo(1, "ausente"), "");
    }
}

TEST(Leitor, GruposSalvos) {
    TLeitor l;
    l.Arquivo = "<doc/>";
    l.SetGrupo("um");
    EXPECT_EQ(l.SalvaGrupo(), 0);
    l.SetGrupo("dois");
    // With true the saved group comes back; with false the current group becomes the whole
    // document.
    l.RestauraGrupo(true);
    EXPECT_EQ(l.Grupo(), "um");
    l.RestauraGrupo(false);
    EXPECT_EQ(l.Grupo(), "<doc/>");
}

}  // namespace
}  // namespace pdv
