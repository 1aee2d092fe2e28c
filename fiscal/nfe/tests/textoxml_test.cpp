// One set of XML text rules: the decoding of an answer's text, of a field
// the text reader finds and of an element libxml2 reads all agree, and a
// document that is not well formed is named in the same words.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/nfe/leitor.h"
#include "fiscal/nfe/textoxml.h"
#include "fiscal/nfe/virixmlbase.h"
#include "fiscal/nfe/virixmldocument.h"

namespace pdv {
namespace {

const char* const kReferencia = "referência a um caractere que o XML não admite";
const char* const kSolto = "\"&\" ou \"<\" solto no texto";
const char* const kEntidade = "referência a entidade não declarada";
const char* const kBytes = "bytes que não são UTF-8";
const char* const kCaractere = "caractere que o XML não admite";

struct Caso {
    std::string texto;
    std::optional<std::string> lido;  // the decoded text
    const char* motivo = "";  // why it is refused, when lido is empty
    // Markup: an element of the DOM, which reads its children's text; a
    // field of the text reader, which reads no markup.
    bool elementos = false;
};

// The answer decoder (DecodificarEntidades), the field decoder
// (ReverterFiltroTextoXML), the text reader's field (TLeitor) and
// libxml2's own reading of the element (the DOM's field) give the same
// text, or refuse it alike; the two readers trim the field, as readers do.
TEST(TextoXml, FieldAndAnswerDecodersAgree) {
    const Caso casos[] = {
        {"&lt;a&gt;&quot;&apos;&amp;&#39;", "<a>\"'&'"},
        {"Servi&#231;o &#xE7;&#xe3;o &#8211; &#x1F600;", "Servi\u00E7o \u00E7\u00E3o \u2013 \U0001F600"},
        {"A\u00E7\u00FAcar 1kg", "A\u00E7\u00FAcar 1kg"},  // nothing to decode
        {"&amp;lt;b&amp;gt; &amp;amp; &amp;#xE7;", "&lt;b&gt; &amp; &#xE7;"},  // once only
        {"  a  b  ", "  a  b  "},  // blanks are the reader's to trim, not the decoder's
        {"&#32;x&#9;", " x\t"},
        {"<![CDATA[a &amp; <b>]]>-<![CDATA[ c ]]>", "a &amp; <b>- c "},  // both sections
        {"a\r\nb\rc&#13;", "a\nb\nc\r"},  // line ends as XML reads them
        {"", ""},
        {"&#0;", std::nullopt, kReferencia},
        {"a&#xD800;b", std::nullopt, kReferencia},
        {"&#x110000;", std::nullopt, kReferencia},
        {"&#1;", std::nullopt, kReferencia},
        {"x&#xZZ;y", std::nullopt, kReferencia},
        {"&#x41", std::nullopt, kReferencia},
        {"&#X41;", std::nullopt, kReferencia},
        {"&nbsp;", std::nullopt, kEntidade},
        {"R & D", std::nullopt, kSolto},
        {"a &amp b", std::nullopt, kSolto},
        {"a < b", std::nullopt, kSolto},
        {"a]]>b", std::nullopt, "\"]]>\" fora de uma seção CDATA"},
        {"texto <b>marcado</b>", std::nullopt, "marcação no meio do texto", true},
        {"Servi\xE7o", std::nullopt, kBytes},
        {"\xFF\xFE\xC3\x28", std::nullopt, kBytes},
        {"a\x01z", std::nullopt, kCaractere},
        {"a\xEF\xBF\xBEz", std::nullopt, kCaractere},  // U+FFFE
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        std::string erro;
        const std::optional<std::string> resposta = DecodificarEntidades(c.texto, &erro);
        EXPECT_EQ(resposta, c.lido);
        EXPECT_EQ(erro, c.lido ? "" : c.motivo);

        std::optional<std::string> campo;
        std::string recusaDoCampo;
        try {
            campo = ReverterFiltroTextoXML(c.texto);
        } catch (const EVIRiException& e) {
            recusaDoCampo = e.what();
        }
        EXPECT_EQ(campo, resposta);
        EXPECT_EQ(recusaDoCampo, resposta ? "" : "Texto que não se lê como XML: " + erro);

        const std::string documento = "<r><x>" + c.texto + "</x></r>";
        TLeitor leitor;
        leitor.Arquivo = documento;
        leitor.SetGrupoVista(leitor.Arquivo);
        std::optional<std::string> lidoPeloLeitor;
        try {
            lidoPeloLeitor = leitor.LeCampo(tcStr, "x").AsString();
        } catch (const EVIRiException&) {
        }
        EXPECT_EQ(lidoPeloLeitor, resposta ? std::optional<std::string>(Trim(*resposta)) : std::nullopt);

        std::optional<std::string> lidoPeloLibXml2;
        try {
            TVIRiXmlDocument dom;
            dom.CarregaXml(documento);
            lidoPeloLibXml2 = LeCampoNo(dom.Raiz()->Filhos.BuscaPorNome("x"), TVIRiTipoCampo::tcStr).AsString();
        } catch (const EVIRiException&) {
        }
        if (!c.elementos)
            EXPECT_EQ(lidoPeloLibXml2, lidoPeloLeitor);
    }
}

// The DANFC-e and the voiding take a text through the filter's rules
// alone: what the writer's filter and a reader of its field would give.
TEST(TextoXml, FilterWithoutEntitiesReadsAsTheWrittenField) {
    for (const char* texto : {"R&D <teste> 'a' \"b\"", "&lt; já escrito", "  5 &amp; 6  ", "&#xE7;", "linha1\r\nlinha2",
                              "A\u00E7\u00E3o   \u00C9 \u00DAtil"})
        for (bool espacos : {false, true})
            for (bool acentos : {false, true})
                EXPECT_EQ(pcnAuxiliar::FiltrarTexto(espacos, texto, acentos, true, ";"),
                          ReverterFiltroTextoXML(pcnAuxiliar::FiltrarTextoXML(espacos, texto, acentos, true, ";")))
                    << texto << espacos << acentos;
}

// A document is checked whole, with the decoder's words for what is wrong
// in its text, and libxml2's words, with the place, kept apart.
TEST(TextoXml, DocumentCheckNamesWhatIsWrong) {
    struct Documento {
        std::string texto;
        const char* motivo;  // empty: well formed
        const char* detalhe = "";  // a part of the detail
    };
    const auto motivo = [](const std::string& xMotivo) {
        return "<ret><cStat>1</cStat><xMotivo>" + xMotivo + "</xMotivo></ret>";
    };
    const Documento documentos[] = {
        {motivo("a &lt; b &amp; &#231;"), ""},
        {" <ns2:ret xmlns:ns2=\"urn:x\"><![CDATA[<a>]]></ns2:ret>\n", ""},
        {"<p:ret>sem namespace declarado</p:ret>", ""},  // a namespace fault is no fault of the XML
        {motivo("R & D"), kSolto, "xmlParseEntityRef: no name (linha 1, coluna "},
        {motivo("a&#0;b"), kReferencia, "xmlParseCharRef"},
        {motivo("&#xD800;"), kReferencia},
        {motivo("x\xFF\xFE\xC3\x28y"), kBytes, "byte 0xFF na linha 1, coluna 32"},
        {"<ret>\n<x>\x01</x></ret>", kCaractere, "byte 0x01 na linha 2, coluna 4"},
        {motivo("&nbsp;"), kEntidade},
        {"&lt;ret/&gt;", "não há um elemento XML no início do documento"},
        {"texto", "não há um elemento XML no início do documento"},
        {"<ret/><ret/>", "há conteúdo depois do fim do documento"},
        {"<ret><cStat>1</cStat>", "o documento termina antes de se fechar"},
        {"<ret><a></b></ret>", "um elemento se fecha com o nome de outro"},
        {"<!DOCTYPE ret [<!ENTITY e \"1\">]><ret>&e;</ret>", "declaração de tipo (DOCTYPE) não é aceita"},
    };
    for (const Documento& d : documentos)
        for (bool comArvore : {false, true}) {
            SCOPED_TRACE(d.texto + (comArvore ? " (árvore)" : ""));
            TVIRiXmlDocument arvore("vazio");
            const std::optional<TXmlMalFormado> falha = ConfereXml(d.texto, comArvore ? &arvore : nullptr);
            if (*d.motivo == '\0') {
                EXPECT_EQ(falha, std::nullopt);
                if (comArvore)
                    EXPECT_NE(arvore.Raiz()->NomeLocal(), "vazio");
                continue;
            }
            ASSERT_TRUE(falha);
            EXPECT_EQ(falha->motivo, d.motivo);
            EXPECT_NE(falha->detalhe.find(d.detalhe), std::string::npos) << falha->detalhe;
            EXPECT_EQ(arvore.Raiz()->Nome(), "vazio");  // the old tree stays
        }

    // The tree is the document read: its reader parses nothing again.
    TVIRiXmlDocument arvore;
    ASSERT_EQ(ConfereXml(motivo("a &lt; b &amp; &#231;"), &arvore), std::nullopt);
    EXPECT_EQ(LeCampoNo(arvore.Raiz()->Filhos.BuscaPorNome("xMotivo"), TVIRiTipoCampo::tcStr).AsString(),
              "a < b & \u00E7");
    // Over the DOM's limit a tree is not built; the text alone is checked.
    const std::string grande = "<ret>" + std::string(kTamanhoMaximoXml, 'x') + "</ret>";
    EXPECT_EQ(ConfereXml(grande), std::nullopt);
    const auto falha = ConfereXml(grande, &arvore);
    ASSERT_TRUE(falha);
    EXPECT_NE(falha->motivo.find("acima do limite"), std::string::npos) << falha->motivo;
}

}  // namespace
}  // namespace pdv
