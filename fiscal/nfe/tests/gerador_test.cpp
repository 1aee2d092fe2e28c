/*
 * Checks the text and the alerts that TGerador produces. A table of single fields runs through one
 * parameterised test, which compares the appended XML and the alert lines for each row. The
 * separate tests cover what a single field cannot show: raw text, suppressed decimals,
 * independence from the locale, the choice between CPF and CNPJ, the group path in alerts,
 * indentation and saving to a file. Every test starts from a new generator, because output, alerts
 * and group path pile up in the object.
 */
#include "fiscal/nfe/gerador.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/formatsettings.h"

namespace pdv {
namespace {

struct CasoCampo {
    // Also becomes part of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores, as GoogleTest requires.
    const char* nome;
    TpcnTipoCampo tipo;
    int min;
    int max;
    int ocorrencias;
    TValorCampo valor;
    std::string xml;  // text appended
    std::vector<std::string> alertas;  // message part of each alert line
};

// GoogleTest finds this by argument lookup and prints the row's name; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const CasoCampo& c, std::ostream* os) { *os << c.nome; }

// The result of Encode is dereferenced without a check, so the arguments must form a valid date
// and time.
DateTime Data(int a, int m, int d, int h = 0, int n = 0, int s = 0) { return *DateTime::Encode(a, m, d, h, n, s); }

// With ocorrencias -1 nothing is written, even for a text outside its limits; with 0 an empty or
// zero value is left out; with 1 it is written, and an empty text or date raises an alert if min
// is above 0. A value that breaks a limit is still written next to its alert. Raw Money counts
// ten-thousandths, so 12345 is 1.2345 and prints as 1.23 with two decimals.
std::vector<CasoCampo> CasosCampo() {
    // The rows for the two size messages add the offending value in brackets, as it was before
    // filtering: the accented text is written as aaaa but quoted with its accents.
    const std::string maior = "Tamanho maior que o máximo permitido";
    const std::string menor = "Tamanho menor que o mínimo permitido";
    const std::string vazio = "Nenhum valor informado";
    return {
        {"ocorrencia_negativa", tcStr, 5, 2, -1, std::string_view("abcdefgh"), "", {}},
        {"texto_opcional_vazio", tcStr, 1, 60, 0, std::string_view(""), "", {}},
        {"texto_obrigatorio_vazio", tcStr, 1, 60, 1, std::string_view("  "), "<x/>", {vazio}},
        {"texto_obrigatorio_vazio_min0", tcStr, 0, 60, 1, std::string_view(""), "<x/>", {}},
        {"texto_longo", tcStr, 1, 2, 1, std::string_view("abc"), "<x>abc</x>", {maior + " [abc]"}},
        {"texto_curto", tcStr, 3, 9, 0, std::string_view("ab"), "<x>ab</x>", {menor + " [ab]"}},
        {"texto_filtrado",
         tcStr,
         1,
         60,
         1,
         std::string_view("São  Paulo & <Cia>"),
         "<x>Sao Paulo &amp; &lt;Cia&gt;</x>",
         {}},
        {"texto_quebra_linha", tcStr, 1, 60, 1, std::string_view("linha 1\r\nlinha 2"), "<x>linha 1linha 2</x>", {}},
        {"texto_bytes_utf8", tcStr, 1, 4, 1, std::string_view("ãããã"), "<x>aaaa</x>", {maior + " [ãããã]"}},  // 8 bytes
        {"texto_original", tcStrOrig, 1, 10, 1, std::string_view(" a "), "<x>a</x>", {}},
        {"numstr", tcNumStr, 4, 4, 1, std::string_view("7"), "<x>0007</x>", {}},
        {"esp_invalido", tcEsp, 4, 4, 1, std::string_view("12a4"), "<x>12a4</x>", {"Conteúdo inválido"}},
        {"int_opcional_zero", tcInt, 1, 3, 0, std::int64_t{0}, "", {}},
        {"int_obrigatorio_zero", tcInt, 2, 2, 1, std::int64_t{0}, "<x>00</x>", {}},
        {"int_texto_invalido", tcInt, 1, 9, 1, std::string_view("12a"), "<x>0</x>", {}},
        {"int_texto_invalido_opcional", tcInt, 1, 9, 0, std::string_view("12a"), "", {}},
        {"int_longo", tcInt, 1, 2, 1, std::int64_t{123}, "<x>123</x>", {maior + " [123]"}},
        {"de2_opcional_zero", tcDe2, 1, 15, 0, Money(), "", {}},
        {"de2_obrigatorio_zero", tcDe2, 1, 15, 1, Money(), "<x>0.00</x>", {}},
        {"de2_arredonda", tcDe2, 1, 15, 1, Money::FromRaw(12345), "<x>1.23</x>", {}},
        {"de2_treze_digitos", tcDe2, 0, 15, 1, Money::FromInt(1234567890123), "<x>1234567890123.00</x>", {}},
        {"de2_catorze_digitos",
         tcDe2,
         0,
         15,
         1,
         Money::FromInt(12345678901234),
         "<x>12345678901234.00</x>",
         {maior + " [12345678901234]"}},
        {"de4_negativo", tcDe4, 1, 15, 1, Money::FromRaw(-55000), "<x>-5.5000</x>", {}},
        {"de10_double", tcDe10, 0, 21, 1, 1.5, "<x>1.5000000000</x>", {}},
        {"de3_texto_invalido", tcDe3, 1, 15, 1, std::string_view("abc"), "<x>0.00</x>", {}},
        {"data", tcDat, 10, 10, 1, Data(2024, 3, 5), "<x>2024-03-05</x>", {}},
        {"data_vazia_obrigatoria", tcDat, 10, 10, 1, DateTime(), "<x/>", {vazio}},
        {"data_vazia_opcional", tcDat, 10, 10, 0, DateTime(), "", {}},
        {"datahora_sem_fuso", tcDatHor, 19, 19, 1, Data(2024, 3, 5, 14, 7, 9), "<x>2024-03-05T14:07:09</x>", {}},
        {"datahora_cfe", tcDatHorCFe, 14, 14, 1, Data(2024, 3, 5, 14, 7, 9), "<x>20240305140709</x>", {}},
        {"data_vencimento", tcDatVcto, 10, 10, 1, Data(2024, 3, 5), "<x>05/03/2024</x>", {}},
        {"hora", tcHor, 8, 8, 1, Data(2024, 3, 5, 8, 5, 1), "<x>08:05:01</x>", {}},
        {"hora_zero_opcional", tcHor, 8, 8, 0, Data(2024, 3, 5), "", {}},
        {"logico", tcBoolStr, 4, 5, 1, true, "<x>true</x>", {}},
    };
}

class CamposGerador : public ::testing::TestWithParam<CasoCampo> {};

TEST_P(CamposGerador, FormataEAlerta) {
    const CasoCampo& c = GetParam();
    TGerador g;
    g.GravaCampo(c.tipo, "X01", "x", c.min, c.max, c.ocorrencias, c.valor, "Descricao");
    EXPECT_EQ(g.ArquivoFormatoXML, c.xml);
    // The sizes must agree before the loop indexes the alerts, so a mismatch stops the test here.
    ASSERT_EQ(g.ListaDeAlertas.size(), c.alertas.size());
    for (std::size_t i = 0; i < c.alertas.size(); ++i) {
        // No group is open, so the path between "TAG:" and "ID:" is empty, and the generator ends
        // the message with a full stop.
        EXPECT_EQ(g.ListaDeAlertas[i], "TAG: ID:X01/x(Descricao) - " + c.alertas[i] + ".");
    }
}

INSTANTIATE_TEST_SUITE_P(Gerador, CamposGerador, ::testing::ValuesIn(CasosCampo()),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST(Gerador, TextoCruNaoEscapa) {
    TGerador g;
    // The final false turns escaping off; with it on, the ampersand and the angle brackets would
    // be replaced and the CDATA section would be lost.
    g.GravaCampo(tcStr, "Z", "q", 1, 60, 1, std::string_view("<![CDATA[a&b<c]]>"), "", false);
    EXPECT_EQ(g.ArquivoFormatoXML, "<q><![CDATA[a&b<c]]></q>");
}

TEST(Gerador, SuprimirDecimaisMantemOLimite) {
    TGerador g;
    g.Opcoes.SuprimirDecimais = true;
    g.GravaCampo(tcDe2, "X", "v", 1, 15, 1, Money::FromInt(5));
    g.GravaCampo(tcDe2, "X", "w", 1, 3, 1, Money::FromRaw(12500));
    EXPECT_EQ(g.ArquivoFormatoXML, "<v>5</v><w>1.25</w>");
    ASSERT_EQ(g.ListaDeAlertas.size(), 1u);  // 4 characters: no room for the separator
}

TEST(Gerador, PontoDecimalMesmoComFormatoEAmbienteEmVirgula) {
    // A copy, not a reference, because the next line overwrites the process-wide settings and the
    // later tests need the old ones back.
    FormatSettings antes = FormatSettings::ProcessDefault();
    FormatSettings::ProcessDefault() = FormatSettings::Display();
    // If the locale is missing, setlocale returns null and changes nothing, so the test then
    // covers the format settings alone.
    std::setlocale(LC_ALL, "pt_BR.UTF-8");  // when installed
    TGerador g;
    // Raw 12345678 is 1234.5678, which rounds to 1234.57.
    g.GravaCampo(tcDe2, "X", "v", 1, 15, 1, Money::FromRaw(12345678));
    g.GravaCampo(tcDe10, "X", "u", 1, 21, 1, 1234.5);
    std::setlocale(LC_ALL, "C");
    FormatSettings::ProcessDefault() = antes;
    EXPECT_EQ(g.ArquivoFormatoXML, "<v>1234.57</v><u>1234.5000000000</u>");
}

TEST(Gerador, CNPJCPFPorQuantidadeDeDigitos) {
    struct Caso {
        const char* valor;
        bool obrigatorio;
        bool zeros;
        const char* xml;
        std::size_t alertas;
    };
    // Eleven digits make a CPF and the other lengths a CNPJ, with punctuation dropped first. An
    // empty value is written as zeros when mandatory and left out when optional. A number that
    // fails its check is still written, together with an alert.
    const Caso casos[] = {
        {"123.456.789-09", true, true, "<CPF>12345678909</CPF>", 0},
        {"11.222.333/0001-81", true, true, "<CNPJ>11222333000181</CNPJ>", 0},
        {"123456789012", true, false, "<CNPJ>123456789012</CNPJ>", 2},  // CNPJ check and digit count
        {"", true, true, "<CNPJ>00000000000000</CNPJ>", 1},  // fourteen zeros, check fails
        {"", false, true, "", 0},
        {"12345678900", true, true, "<CPF>12345678900</CPF>", 1},
    };
    for (const Caso& c : casos) {
        TGerador g;
        g.GravaCampoCNPJCPF("E02", "E03", c.valor, c.obrigatorio, c.zeros);
        EXPECT_EQ(g.ArquivoFormatoXML, c.xml) << c.valor;
        EXPECT_EQ(g.ListaDeAlertas.size(), c.alertas) << c.valor;
    }
}

TEST(Gerador, CaminhoDosGruposNoAlerta) {
    TGerador g;
    // The entry holds the group's text up to the equals sign. A group listed here is written as
    // usual but stays out of the path, so the alert below starts at det.
    g.TagsSemNivel = "|infNFe versao|";
    g.GravaGrupo("infNFe versao=\"4.00\"");
    g.GravaGrupo("det nItem=\"1\"", "H01");
    g.GravaGrupo("prod", "I01");
    g.GravaCampo(tcStr, "I02", "cProd", 1, 60, 1, std::string_view(""), "Código");
    EXPECT_EQ(g.ListaDeAlertas.at(0), "TAG:<det nItem=\"1\"><prod> ID:I02/cProd(Código) - Nenhum valor informado.");
    g.GravaGrupo("/det");  // closing the item cuts the path at the item
    EXPECT_EQ(g.TagNivel, "");
    g.GravaGrupo("/infNFe");
    // The prod group was never closed by the caller, and the generator does not add the missing
    // end tag.
    EXPECT_EQ(g.ArquivoFormatoXML, "<infNFe versao=\"4.00\"><det nItem=\"1\"><prod><cProd/></det></infNFe>");
}

TEST(Gerador, IndentacaoComQuebrasDeLinha) {
    TGerador g;
    g.Opcoes.IdentarXML = true;
    g.GravaGrupo("a");
    g.GravaGrupo("b");
    g.GravaCampo(tcStr, "X", "c", 1, 9, 1, std::string_view("v"));
    g.GravaGrupo("/b");
    g.GravaGrupo("/a");
    // Each open level indents by three spaces. Group lines end in CR LF while the field line ends
    // in LF alone, so the expected text has to keep that mix.
    EXPECT_EQ(g.ArquivoFormatoXML, "<a>\r\n   <b>\r\n      <c>v</c>\n   </b>\r\n</a>\r\n");
}

TEST(Gerador, SalvaArquivoComQuebraDeLinhaAoFimDeCadaLinha) {
    TGerador g;
    g.ArquivoFormatoXML = "<a>\r\n<b/>\r\n</a>";
    std::string caminho = (std::filesystem::temp_directory_path() / "gerador_salva_test.xml").string();
    EXPECT_TRUE(g.SalvaArquivo(caminho));
    // Binary mode keeps the stream from translating line endings, which are what this test
    // compares.
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    // Each CR LF is saved as LF, and the last line gains the line end it did not have.
    EXPECT_EQ(s.str(), "<a>\n<b/>\n</a>\n");
    std::filesystem::remove(caminho);
}

}  // namespace
}  // namespace pdv
