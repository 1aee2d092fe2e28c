// The framework of the NF-e INI text: values of each form, escapes, names,
// the argument (text or file) and the shape of the written text.
#include <gtest/gtest.h>

#include <locale>
#include <string>

#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/pcnauxiliardatas.h"
#include "fiscal/issuing/danfenfe.h"
#include "fiscal/issuing/nfeinitexto.h"
#include "nfeiniteste.h"
#include "nfeteste.h"
#include "platform/fileutils.h"
#include "platform/formatsettings.h"
#include "platform/strutils.h"
#include "platform/timezone.h"
#include "testsupport/tempfolder.h"

namespace pdv::teste {
namespace {

// Checks how single values and whole documents pass into and out of the INI text. The ValoresINI
// tests call the value readers and writers and TextoININFe directly, without a document. The
// FormatoINI tests start from NFCeBase or NFeBase, turn the document into text with GeraINI or
// GerarININFe and hold a ModoFusoPCN for the length of the test. The framework builds a new
// fixture for each of them, so no document passes from one to the next. The test that changes
// process-wide settings puts them back before it ends.
class FormatoINI : public ::testing::Test {
protected:
    ModoFusoPCN fuso;
};

TEST(ValoresINI, DecimaisAceitamOsDoisSeparadoresEMilhares) {
    // The expected raw is the value times 10000, so "1.234,56" gives 12345600. When both
    // separators occur the last one is the decimal. Digits past the fourth are rounded: 0,00005 is
    // half a unit and gives 0, 0.00015 is one and a half and gives 2. "1e300" is a number, but its
    // raw would not fit in 64 bits, so it counts as unreadable.
    const struct {
        const char* texto;
        std::optional<std::int64_t> raw;  // money, four decimals
    } casos[] = {
        {"1.234,56", 12345600}, {"1,234.56", 12345600}, {"1234.56", 12345600}, {"12,5", 125000},
        {" 12.5 ", 125000},     {"-3,25", -32500},      {"+7", 70000},         {"0,00005", 0},
        {"0.00015", 2},         {"1e3", 10000000},      {"", std::nullopt},    {"abc", std::nullopt},
        {"1,2x", std::nullopt}, {"nan", std::nullopt},  {"inf", std::nullopt}, {"1e300", std::nullopt},
    };
    for (const auto& c : casos) {
        const auto lido = LerDinheiroINI(c.texto);
        // This has to stop the test on a mismatch, since the lines below dereference c.raw, which
        // is empty for the unreadable texts.
        ASSERT_EQ(lido.has_value(), c.raw.has_value()) << c.texto;
        if (lido) {
            EXPECT_EQ(lido->raw(), *c.raw) << c.texto;
        }
    }
    EXPECT_DOUBLE_EQ(*LerNumeroINI("1.234,5678"), 1234.5678);
    EXPECT_FALSE(LerNumeroINI("1..2a"));
}

TEST(ValoresINI, DecimaisSaemComPontoSejaQualForOFormatoDoProcesso) {
    FormatSettings& processo = FormatSettings::ProcessDefault();
    const FormatSettings antes = processo;
    // Both the process settings and the global C++ locale get a decimal comma, so a writer that
    // consulted either of them would give "12,5" and fail here.
    processo.decimalSeparator = ',';
    processo.thousandSeparator = '.';
    struct Virgula : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale takes ownership of the facet and deletes it with its last reference, so the new
    // needs no delete.
    const std::locale localeAntes = std::locale::global(std::locale(std::locale::classic(), new Virgula));
    EXPECT_EQ(EscreverDinheiroINI(Money::FromRaw(125000)), "12.5");
    EXPECT_EQ(EscreverDinheiroINI(Money::FromRaw(-1)), "-0.0001");
    EXPECT_EQ(EscreverDinheiroINI(Money::FromInt(10)), "10");
    EXPECT_EQ(EscreverNumeroINI(4.5), "4.5");
    // As a double the sum is 0.30000000000000004; the writer has to round that tail away instead
    // of printing every digit.
    EXPECT_EQ(EscreverNumeroINI(0.1 + 0.2), "0.3");
    EXPECT_EQ(EscreverNumeroINI(4.0), "4");
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches these two restores
    // and later tests do not inherit the comma.
    std::locale::global(localeAntes);
    processo = antes;
}

TEST(ValoresINI, DatasEmDiaMesAnoComOuSemHoraEFuso) {
    // One expected value serves all five texts: an offset or a Z at the end is accepted but does
    // not shift the clock time.
    const DateTime esperado = *DateTime::Encode(2024, 1, 31, 13, 45, 10);
    for (const char* texto : {"31/01/2024 13:45:10", "31-01-2024 13:45:10", "31.01.2024 13:45:10",
                              "31/01/2024 13:45:10-03:00", "31/01/2024 13:45:10Z"}) {
        EXPECT_EQ(LerDataINI(texto, "ide", "dhEmi"), esperado) << texto;
    }
    EXPECT_EQ(LerDataINI("31/01/2024", "ide", "dhEmi"), *DateTime::Encode(2024, 1, 31));
    EXPECT_TRUE(LerDataINI("0", "ide", "dhEmi").IsZero());
    EXPECT_TRUE(LerDataINI("", "ide", "dhEmi").IsZero());
    EXPECT_TRUE(LerDataINI("30/12/1899", "ide", "dhEmi").IsZero());
    // Refused are the year-first order, month 13, a word, hour 25 and a T between date and time.
    // The error names the section and key passed by the caller, so those arguments must match
    // where the text came from.
    for (const char* texto : {"2024-01-31", "31/13/2024", "hoje", "31/01/2024 25:00:00", "31/01/2024T13:45:10"}) {
        try {
            LerDataINI(texto, "Identificacao", "dhEmi");
            ADD_FAILURE() << texto;
        } catch (const EVIRiDFeException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(texto) + "' não é uma data válida ([Identificacao] dhEmi).");
        }
    }
    EXPECT_EQ(EscreverDataINI(esperado, true), "31/01/2024 13:45:10");
    EXPECT_EQ(EscreverDataINI(esperado, false), "31/01/2024");
    // A time of midnight is left out even when the time is asked for, so such a value reads back
    // the same from the date alone.
    EXPECT_EQ(EscreverDataINI(*DateTime::Encode(2024, 1, 31), true), "31/01/2024");
    // A date without value is written as day 0, which the reader above turns back into zero.
    EXPECT_EQ(EscreverDataINI(DateTime(), true), "30/12/1899");
}

TEST(ValoresINI, InteirosComESemPadrao) {
    EXPECT_EQ(LerInteiroINI(" 42 "), 42);
    EXPECT_EQ(LerInteiroINI("-7"), -7);
    EXPECT_FALSE(LerInteiroINI("4.2"));
    EXPECT_FALSE(LerInteiroINI(""));
    // This value is above 2147483647, the 32-bit limit, and gives no value instead of a wrapped
    // one.
    EXPECT_FALSE(LerInteiroINI("99999999999"));
    // The strict reader throws where LerInteiroINI returns empty.
    EXPECT_THROW(LerInteiroEstritoINI("1a", "forDia001", "dia"), EVIRiDFeException);
}

// Values that a plain key=value line could not hold come back as written.
TEST(ValoresINI, TextosVoltamComoForamEscritos) {
    // "C:\x41\novo" and "\x" look like escapes but are plain text, so the writer must escape the
    // backslash itself; otherwise the first would come back with an A in it.
    const std::string valores[] = {"linha 1\nlinha 2",
                                   "com\r\nCR LF",
                                   "  brancos nas pontas  ",
                                   "tab\tno meio",
                                   "C:\\x41\\novo",
                                   "\\x",
                                   "=[Secao]=",
                                   "; não é comentário",
                                   "ção",
                                   "\n[Emitente]\nxNome=INTRUSO"};
    for (const std::string& v : valores) {
        TextoININFe escrito;
        escrito.Escrever("dados", "valor", v);
        escrito.Escrever("dados", "depois", "fim");
        const std::string texto = escrito.Texto();
        // Three line ends are the section line and the two keys. A fourth would mean that a break
        // inside the value was written raw, and the last value could then open an [Emitente]
        // section of its own.
        EXPECT_EQ(std::count(texto.begin(), texto.end(), '\n'), 3) << texto;
        TextoININFe lido;
        lido.Carregar(texto);
        EXPECT_EQ(lido.Valor("dados", "valor"), v);
        EXPECT_EQ(lido.Valor("dados", "depois"), "fim");
        EXPECT_FALSE(lido.SecaoExiste("Emitente"));
    }
}

// A text in one line carries its line breaks as escapes.
TEST(ValoresINI, TextoDeUmaLinhaComEscapes) {
    TextoININFe ini;
    // The text has no real line break, so \x0A and \x0D\x0A split it into lines. Each escape is
    // decoded once: \x5Cx41 becomes \x41 and is not turned into A.
    ini.Carregar("[ide]\\x0AnatOp=VENDA\\x20DE\\x20\\x5Cx41\\x0D\\x0A[emit]\\x0AxNome=Jo\\xC3\\xA3o");
    EXPECT_EQ(ini.Valor("ide", "natOp"), "VENDA DE \\x41");
    EXPECT_EQ(ini.Valor("emit", "xNome"), "João");
    // In a text of several lines an escape stays in its value.
    ini.Carregar("[ide]\nnatOp=A\\x0AB\\x20\n[emit]\nxNome=\\x20X");
    // Here \x0A becomes a break inside the value, and the blank from the final \x20 survives
    // although plain blanks at the ends are trimmed.
    EXPECT_EQ(ini.Valor("ide", "natOp"), "A\nB ");
    EXPECT_EQ(ini.Valor("emit", "xNome"), " X");
}

TEST(ValoresINI, NomesSemCaixaComentariosEPrimeiraOcorrencia) {
    TextoININFe ini;
    ini.Carregar(
        "antes=ignorado\n[IDENTIFICACAO]\n;natOp=comentario\nTPEMIS = 9 \nnatOp=\"A\"\nnatop=B\n"
        "=sem chave\n[Identificacao]\nnatOp=C\n");
    // Names match in any case, and the first occurrence wins: neither natop=B nor the C of the
    // second [Identificacao] replaces the quoted "A", whose quotes stay part of the value.
    EXPECT_EQ(ini.Valor("Identificacao", "tpEmis"), "9");
    EXPECT_EQ(ini.Valor("identificacao", "NATOP"), "\"A\"");
    EXPECT_FALSE(ini.Valor("Identificacao", ";natOp"));
    EXPECT_FALSE(ini.SecaoExiste("antes"));
    // The names between > are tried from left to right; xNome is absent, so natOp answers. The
    // default comes back only when none of them exists.
    EXPECT_EQ(ini.Ler("Identificacao", "xNome>natOp", "x"), "\"A\"");
    EXPECT_EQ(ini.Ler("Identificacao", "xNome>Razao", "padrao"), "padrao");
}

TEST_F(FormatoINI, ArgumentoTextoOuArquivo) {
    testing::TempFolder pasta("nfeini");
    TNFe nfe = NFCeBase();
    const std::string texto = GeraINI(nfe);
    const std::string arquivo = pasta.Path() + "nota.ini";
    ASSERT_TRUE(WriteFileAtomic(arquivo, texto, 0600));
    EXPECT_EQ(TextoDoArgumentoINI(arquivo), texto);
    EXPECT_EQ(LeINI(arquivo).emit.xNome, "MERCADO EXEMPLO LTDA");
    EXPECT_EQ(TextoDoArgumentoINI("[a]\nb=c"), "[a]\nb=c");

    // Returns the error text, or a marker when nothing is thrown, so a missing exception shows up
    // as a plain mismatch below.
    const auto mensagem = [](const std::string& argumento) {
        try {
            TextoDoArgumentoINI(argumento);
        } catch (const EVIRiDFeException& e) {
            return std::string(e.what());
        }
        return std::string("(sem exceção)");
    };
    EXPECT_EQ(mensagem(""), "String INI informada não é válida.");
    EXPECT_EQ(mensagem("<NFe>x</NFe>"), "String INI informada não é válida.");
    // A long run of letters is reported as a bad INI text, not as a file that was not found.
    EXPECT_EQ(mensagem(std::string(255, 'a')), "String INI informada não é válida.");
    EXPECT_EQ(mensagem(pasta.Path() + "falta.ini"), "Arquivo: " + pasta.Path() + "falta.ini não encontrado.");
    // The folder exists, but only a file will do, so it gets the same message as a missing one.
    EXPECT_EQ(mensagem(pasta.Path()), "Arquivo: " + pasta.Path() + " não encontrado.");
}

TEST_F(FormatoINI, TextoEscritoSemLinhaEmBrancoNaOrdemDasSecoes) {
    TNFe nfe = NFeBase();
    const std::string texto = GeraINI(nfe);
    // Searching backwards from position 0 can match only at the very start, so this checks the
    // opening lines and not just their presence.
    EXPECT_EQ(texto.rfind("[infNFe]\nID=NFe" + ChaveDe(nfe) + "\nVersao=4\n[Identificacao]\ncUF=35\n", 0), 0u)
        << texto.substr(0, 200);
    EXPECT_EQ(texto.find("\n\n"), std::string::npos);
    EXPECT_EQ(texto.back(), '\n');
    std::vector<std::string> secoes;
    for (const std::string& linha : SplitLines(texto)) {
        if (!linha.empty() && linha[0] == '[') {
            secoes.push_back(linha);
        }
    }
    const std::vector<std::string> esperadas = {
        "[infNFe]",      "[Identificacao]",   "[Emitente]",      "[Destinatario]", "[Produto001]",
        "[ICMS001]",     "[ICMSUFDEST001]",   "[PIS001]",        "[COFINS001]",    "[Total]",
        "[ISSQNtot]",    "[retTrib]",         "[Transportador]", "[Fatura]",       "[pag001]",
        "[infIntermed]", "[DadosAdicionais]", "[cana]",          "[infRespTec]",   "[procNFe]"};
    EXPECT_EQ(secoes, esperadas);
    // Keys in their table's order, dates of no date as day 0, money without zeros.
    EXPECT_NE(texto.find("dhEmi=05/03/2024 14:07:09\ndhSaiEnt=05/03/2024 16:00:00\ntpNF=1\n"), std::string::npos);
    EXPECT_NE(texto.find("dhCont=30/12/1899\n"), std::string::npos);
    EXPECT_NE(texto.find("[Emitente]\nCNPJCPF=11.222.333/0001-81\n"), std::string::npos);
    EXPECT_NE(texto.find("pICMS=18\nvICMS=1.62\n"), std::string::npos);
    EXPECT_NE(texto.find("tpemis=1\n"), std::string::npos);
    EXPECT_NE(texto.find("Modelo=55\n"), std::string::npos);
    EXPECT_EQ(texto.find("idEstrangeiro"), std::string::npos);
}

TEST_F(FormatoINI, EscreverSemChaveValidaFalhaSemProduzirNada) {
    TNFe nfe = NFCeBase();  // never written: no key yet
    ConfiguracaoININFe conf = ConfINI();
    try {
        GerarININFe(nfe, conf);
        ADD_FAILURE();
    } catch (const EVIRiNFeException& e) {
        EXPECT_STREQ(e.what(), "NFCe Inconsistente para gerar INI. Chave Inválida.");
    }
    // The message takes the document's name from the configured model, so the same document is now
    // reported as NFe.
    conf.ModeloDF = moNFe;
    nfe.infNFe.ID = "NFe35240311222333000181650010000001001123456780";  // wrong check digit
    EXPECT_THROW(
        {
            try {
                GerarININFe(nfe, conf);
            } catch (const EVIRiNFeException& e) {
                EXPECT_STREQ(e.what(), "NFe Inconsistente para gerar INI. Chave Inválida.");
                // The inner catch checks the message and throws again, so that EXPECT_THROW can
                // still check the type.
                throw;
            }
        },
        EVIRiNFeException);
}

TEST_F(FormatoINI, ListaMaiorQueSuaNumeracaoERecusada) {
    TNFe nfe = NFCeBase();
    for (int i = 0; i < 100; ++i) {
        nfe.autXML.NovoItem().CNPJCPF = "11222333000181";
    }
    // Writing the XML gives the document its key. Without it GerarININFe would fail on the key and
    // never reach the list limits.
    Escreve(nfe);
    EXPECT_THROW(GerarININFe(nfe, ConfINI()), EVIRiDFeException);
    // The section number of autXML has two digits: 100 entries are refused, and removing one
    // leaves 99, which fit.
    nfe.autXML.Delete(0);
    EXPECT_NO_THROW(GerarININFe(nfe, ConfINI()));
    // gCred has one digit after the item's three, as in [gCred0011], so its tenth entry is already
    // too many.
    for (int i = 0; i < 10; ++i) {
        nfe.det[0].prod.gCred.NovoItem().cCredPresumido = "SP000001";
    }
    EXPECT_THROW(GerarININFe(nfe, ConfINI()), EVIRiDFeException);
}

}  // namespace
}  // namespace pdv::teste
