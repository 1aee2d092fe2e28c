// Typed reading of DOM nodes, code conversions, the text helpers and the
// document of an answer.
#include <string>

#include <gtest/gtest.h>

#include "fiscal/nfe/virixmlbase.h"

namespace pdv {
namespace {

using T = TVIRiTipoCampo;

// The date must be one that Encode accepts, because its result is dereferenced without a test.
DateTime D(int a, int m, int d, int h = 0, int n = 0, int s = 0) { return *DateTime::Encode(a, m, d, h, n, s); }

// One element holding the text, read with the type.
TValorLido Le(const std::string& conteudo, T tipo) {
    TVIRiXmlDocument doc;
    // The content goes in as markup, so an entity such as &amp; is decoded by the parser before
    // the typed reading.
    doc.CarregaXml("<a>" + conteudo + "</a>");
    return LeCampoNo(doc.Raiz(), tipo);
}

TEST(LeCampoNo, CadaTipo) {
    // Integers drop letters, so "12a3" is 123, and text with no digits is 0. 99999999999 does not
    // fit in 32 bits and reads as 0 with tcInt, but whole with tcInt64.
    struct Caso {
        const char* conteudo;
        T tipo;
        TValorLido esperado;
    };
    // A date and time keeps its clock reading and drops the offset. "05/03/2024" is 5 March for
    // tcDatVcto and 3 May for tcDatUSA, a missing day becomes 1, and a time alone falls on
    // 1899-12-30. A lone point is decimal, but before a comma it separates thousands: "1.234,56"
    // is 1234.56.
    const Caso casos[] = {
        {"  100  ", T::tcInt, std::int32_t{100}},
        {"-5", T::tcInt, std::int32_t{-5}},  // the sign is kept
        {"12a3", T::tcInt, std::int32_t{123}},
        {"abc", T::tcInt, std::int32_t{0}},
        {"99999999999", T::tcInt, std::int32_t{0}},
        {"99999999999", T::tcInt64, std::int64_t{99999999999}},
        {" texto &amp; mais ", T::tcStr, "texto & mais"},
        {"2024-03-05T14:07:09-03:00", T::tcDatHor, D(2024, 3, 5, 14, 7, 9)},
        {"2024-03-05T14:07:09.123Z", T::tcDatHor, D(2024, 3, 5, 14, 7, 9)},
        {"2024-03-05", T::tcDat, D(2024, 3, 5)},
        {"0000-00-00", T::tcDat, DateTime()},
        {"05/03/2024", T::tcDatVcto, D(2024, 3, 5)},
        {"05/03/2024", T::tcDatUSA, D(2024, 5, 3)},
        {"20240305", T::tcDatCFe, D(2024, 3, 5)},
        {"2024-03", T::tcDat, D(2024, 3, 1)},
        {"05/03/24", T::tcDatVcto, D(2024, 3, 5)},
        {"14:07:09", T::tcHor, *DateTime::Encode(1899, 12, 30, 14, 7, 9)},
        {"1407", T::tcHorCFe, *DateTime::Encode(1899, 12, 30, 14, 7, 0)},
        {"1,5", T::tcDe2, 1.5},
        {"1.5", T::tcDe2, 1.5},
        {"1.234,56", T::tcDe2, 1234.56},
        {"x", T::tcDe4, 0.0},
        {"TRUE", T::tcBool, true},
        {"1", T::tcBool, false},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Le(c.conteudo, c.tipo), c.esperado) << c.conteudo;

    // Unlike a bad number, which reads as 0, a time or date that can't be read throws.
    EXPECT_THROW(Le("ab:cd", T::tcHor), EVIRiException);
    EXPECT_THROW(Le("2024-13-45", T::tcDat), EVIRiException);
}

TEST(LeCampoNo, NoAusenteEGancho) {
    // An absent node is no error: each type asked for here gives its own empty value.
    EXPECT_EQ(LeCampoNo(nullptr, T::tcStr), TValorLido(""));
    EXPECT_EQ(LeCampoNo(nullptr, T::tcInt), TValorLido(std::int32_t{0}));
    EXPECT_EQ(LeCampoNo(nullptr, T::tcDatHor), TValorLido(DateTime()));
    EXPECT_EQ(LeCampoNo(nullptr, T::tcBool), TValorLido(false));

    // The hook may answer with another type than the one asked for, here text for tcInt. Where it
    // leaves tratado false, the normal reading stands, as for tcStr below.
    OnLeCampoNo = [](const TVIRiXmlNode*, T tipo, const std::string& conteudo, TValorLido& r, bool& tratado) {
        if (tipo == T::tcInt) {
            r = TValorLido("gancho:" + conteudo);
            tratado = true;
        }
    };
    EXPECT_EQ(Le("7", T::tcInt), TValorLido("gancho:7"));
    EXPECT_EQ(Le("7", T::tcStr), TValorLido("7"));
    // The hook is global, so left in place it would change the integer readings of later tests.
    OnLeCampoNo = nullptr;
}

TEST(LeituraDeNos, AtributoCnpjCpfEAssinatura) {
    TVIRiXmlDocument doc;
    doc.CarregaXml(
        "<r versao=\" 4.00 \"><emit><CPF>12345678909</CPF><CNPJ> </CNPJ></emit>"
        "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo><ds:Reference "
        "URI=\"#NFe1\"><ds:DigestValue>abc=</ds:DigestValue></ds:Reference></ds:SignedInfo>"
        "<ds:SignatureValue>sig==</ds:SignatureValue></ds:Signature></r>");
    EXPECT_EQ(LeConteudoNo(doc.Raiz()->Atributos.BuscaPorNome("versao")), "4.00");
    EXPECT_EQ(LeConteudoNo(nullptr), "");
    // The CNPJ is present but blank, so the CPF is the one returned.
    EXPECT_EQ(LeCNPJCPFNo(doc.Raiz()->Filhos.BuscaPorNome("emit")), "12345678909");
    TSignature s;
    // The old value shows that the reading clears a field the signature does not bring.
    s.X509Certificate = "antigo";
    LeAssinaturaNo(doc.Raiz()->Filhos.BuscaPorNomeLocal("Signature"), s);
    EXPECT_EQ(s.URI, "#NFe1");
    EXPECT_EQ(s.DigestValue, "abc=");
    EXPECT_EQ(s.SignatureValue, "sig==");
    EXPECT_EQ(s.X509Certificate, "");  // no KeyInfo
}

TEST(ConversoesDeCodigo, AmbienteEEmissao) {
    bool ok = false;
    EXPECT_EQ(StrParaTipoAmbiente(ok, "2"), TVIRiTipoAmbiente::taHomologacao);
    EXPECT_TRUE(ok);
    // An unknown code still returns a usable value, taProducao, so only ok tells the caller that
    // "3" was not recognised.
    EXPECT_EQ(StrParaTipoAmbiente(ok, "3"), TVIRiTipoAmbiente::taProducao);
    EXPECT_FALSE(ok);
    EXPECT_EQ(TipoEmissaoParaStr(TVIRiTipoEmissao::teOffLine), "9");
    EXPECT_EQ(StrParaTipoEmissao(ok, "6"), TVIRiTipoEmissao::teSVCAN);
    EXPECT_TRUE(ok);
    // The last match wins, in both directions.
    const char* const codigos[] = {"a", "A", "b"};
    // Codes and values pair up by position. "a" matches both "a" and "A", as case is ignored, and
    // the later gives 2; the value 1 stands beside "a" and "b", and the later gives "b".
    const int valores[] = {1, 2, 1};
    EXPECT_EQ(StrParaEnumerado<int>(ok, "a", codigos, valores), 2);
    EXPECT_EQ(EnumeradoParaStr<int>(1, codigos, valores), "b");
    EXPECT_EQ(EnumeradoParaStr<int>(7, codigos, valores), "");
}

TEST(Textos, Ajudantes) {
    EXPECT_EQ(RetirarCDATA(InserirCDATA("x")), "x");
    // The prefix goes from the opening and closing tags, but the attribute ns2:a keeps its own.
    EXPECT_EQ(RetirarPrefixosConhecidos("<ns2:retConsStatServ ns2:a=\"1\">x</ns2:retConsStatServ>"),
              "<retConsStatServ ns2:a=\"1\">x</retConsStatServ>");
    EXPECT_EQ(RetirarPrefixos("", {"a:"}), "");
    EXPECT_EQ(TextoBooleano("tRuE"), "True");
    EXPECT_EQ(TextoBooleano("1"), "False");
}

// A result's content as elements is the document as it stands; escaped,
// its text decoded once, without the declaration and blanks around it.
TEST(TextosDeResposta, DocumentoDaRespostaEscapadaOuNao) {
    const std::string elementos = " <ret><xMotivo>a &lt; b &amp; &#231;</xMotivo></ret>";
    const TDocumentoDaResposta simples = DocumentoDaResposta(elementos);
    EXPECT_FALSE(simples.escapado);
    EXPECT_EQ(simples.texto, elementos);
    EXPECT_EQ(simples.erro, "");

    // One decoding turns &amp;lt; into &lt;, which stays escaped inside the inner document, while
    // &#231; becomes the character itself. The declaration names UTF-16, which the decoded text no
    // longer is, and it is dropped.
    const TDocumentoDaResposta escapado = DocumentoDaResposta(
        "\n &lt;?xml version=&quot;1.0&quot; encoding=&quot;UTF-16&quot;?&gt;\n&lt;ret&gt;&lt;xMotivo&gt;a &amp;lt; b "
        "&amp;amp; &#231;&lt;/xMotivo&gt;&lt;/ret&gt;\r\n");
    EXPECT_TRUE(escapado.escapado);
    EXPECT_EQ(escapado.texto, "<ret><xMotivo>a &lt; b &amp; \u00E7</xMotivo></ret>");
    EXPECT_EQ(escapado.erro, "");

    // A CDATA section counts as escaped too, but its content is taken literally, so the &amp;
    // inside it stays.
    const TDocumentoDaResposta cdata = DocumentoDaResposta("<![CDATA[<?xml version=\"1.0\"?><ret>&amp;</ret>]]>");
    EXPECT_TRUE(cdata.escapado);
    EXPECT_EQ(cdata.texto, "<ret>&amp;</ret>");

    const TDocumentoDaResposta invalido = DocumentoDaResposta("&lt;ret&gt;&#0;&lt;/ret&gt;");
    EXPECT_TRUE(invalido.escapado);
    EXPECT_EQ(invalido.erro,
              "o documento veio escapado, e o texto não se lê: referência a um caractere que o XML não admite");

    // Escaped twice: decoded once, it is still text, never a document.
    for (const char* duasVezes : {"&amp;lt;ret&amp;gt;&amp;lt;/ret&amp;gt;", " <![CDATA[ &lt;ret&gt;&lt;/ret&gt;]]>",
                                  "&lt;?xml version=&quot;1.0&quot;?&gt;&amp;lt;ret/&amp;gt;"}) {
        // After one decoding, and past any declaration, each of these texts starts with &lt;
        // instead of an element. It is refused with an error and an empty texto, not decoded
        // again.
        const TDocumentoDaResposta r = DocumentoDaResposta(duasVezes);
        EXPECT_TRUE(r.escapado) << duasVezes;
        EXPECT_EQ(r.erro, "o documento veio escapado duas vezes") << duasVezes;
        EXPECT_EQ(r.texto, "") << duasVezes;
    }
}

}  // namespace
}  // namespace pdv
