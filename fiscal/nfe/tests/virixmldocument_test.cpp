// The DOM over libxml2: loading, finding, editing and the parser's limits.
#include <atomic>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fiscal/nfe/virixmldocument.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "testsupport/loopback.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

// Each test builds its own TVIRiXmlDocument, from text or from a root name, then edits or reloads
// it and compares counts, values or the exact XML written back. Nodes are reached through the
// Filhos, Atributos and Namespaces lists, whose entries have to stay in step with the libxml2 tree
// beneath, so several tests check both the list and the serialised text. Failed loads are expected
// to throw EVIRiXmlException, leaving an earlier tree in place or the root null when there was
// none. The last two tests feed hostile or oversized input.
const char* const kRespostaSoap =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
    "<soap:Body><nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">"
    "<retConsStatServ versao=\" 4.00 \" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
    "<cStat>107</cStat><xMotivo>Servico em Operacao &amp; ok</xMotivo><!-- nota --></retConsStatServ>"
    "</nfeResultMsg></soap:Body></soap:Envelope>";

// The answer mixes a prefixed envelope with two default namespaces, so a lookup by local name
// finds Body whatever prefix the sender chose.
TEST(XmlDocumento, RespostaComPrefixosAchaOsFilhosPeloNomeLocal) {
    TVIRiXmlDocument doc;
    doc.CarregaXml(kRespostaSoap);
    ASSERT_NE(doc.Raiz(), nullptr);
    EXPECT_EQ(doc.Raiz()->Nome(), "Envelope");
    TVIRiXmlNode* body = doc.Raiz()->Filhos.BuscaPorNomeLocal("Body");
    ASSERT_NE(body, nullptr);
    // Items(0) is nfeResultMsg, taken by position; retConsStatServ is then sought among its
    // children, since a search looks at one list and not at the whole subtree.
    TVIRiXmlNode* ret = body->Filhos.Items(0)->Filhos.BuscaPorNomeLocal("retConsStatServ");
    ASSERT_NE(ret, nullptr);
    EXPECT_EQ(ret->Filhos.Count(), 3u);  // the comment is not an element
    EXPECT_EQ(ret->Filhos.BuscaPorNome("xMotivo")->Conteudo(), "Servico em Operacao & ok");
    EXPECT_EQ(ret->Filhos.BuscaPorNome("cStat")->ComoInteiro(), 107);
    EXPECT_EQ(ret->Filhos.BuscaPorNome("cStat")->Filhos.Count(), 0u);
    // The blanks around 4.00 are part of the expected value: Conteudo does not trim, so trimming
    // is left to the caller.
    EXPECT_EQ(ret->Atributos.BuscaPorNome("versao")->Conteudo(), " 4.00 ");
    EXPECT_EQ(ret->Filhos.BuscaPorNome("nada"), nullptr);
    EXPECT_TRUE(ret->Filhos.BuscaTodosPorNome("nada").empty());
    EXPECT_EQ(ret->Filhos.BuscaTodosPorNomeLocal("tpAmb").size(), 1u);
}

TEST(XmlDocumento, TextoMalFormadoMantemAArvoreAnterior) {
    TVIRiXmlDocument doc;
    doc.CarregaXml("<a><b>1</b></a>");
    try {
        // Here b is still open when a closes. The second load has to fail before it touches the
        // tree of the first, which the checks after the catch read again.
        doc.CarregaXml("<a><b></a>");
        FAIL();
    } catch (const EVIRiXmlException& e) {
        EXPECT_STRNE(e.what(), "");  // libxml2's own message
    }
    ASSERT_NE(doc.Raiz(), nullptr);
    EXPECT_EQ(doc.Raiz()->Filhos.BuscaPorNome("b")->Conteudo(), "1");
}

TEST(XmlDocumento, CargaSubstituiARaizCriada) {
    // The old root has a namespace, a prefix and a wrapped child, so the load has more than a bare
    // element to replace.
    TVIRiXmlDocument doc("velho", "urn:x", "p");
    doc.Raiz()->AdicionaFilho("filho");
    doc.CarregaXml("<novo><x/></novo>");
    EXPECT_EQ(doc.Raiz()->Nome(), "novo");
    EXPECT_EQ(doc.Xml().find("velho"), std::string::npos);
}

TEST(XmlDocumento, DocumentoNovoSalvaComDeclaracaoEFormatado) {
    TVIRiXmlDocument doc("a");
    // The whole string is compared, so the declaration, the line break after it and the one at the
    // end are all part of the contract. Xml() of a single node, further down, carries none of
    // these.
    EXPECT_EQ(doc.Xml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a/>\n");
    TVIRiXmlNode* b = doc.Raiz()->AdicionaFilho("b");
    b->AdicionaAtributo("x", "1");
    b->AdicionaAtributo("x", "2");  // same attribute: one wrapper
    EXPECT_EQ(b->Atributos.Count(), 1u);
    // Content goes in as XML text and comes out decoded: &lt; is stored as one "<" and escaped
    // again only when written.
    b->SetConteudo("a &lt; b &amp; c");  // entity references are read
    EXPECT_EQ(b->Conteudo(), "a < b & c");
    EXPECT_EQ(b->Xml(), "<b x=\"2\">a &lt; b &amp; c</b>");
    doc.Raiz()->AdicionaNamespace("urn:ns", "");
    EXPECT_EQ(doc.Raiz()->Namespaces.Items(0)->Namespace(), "urn:ns");
    // Changing the prefix through the wrapper has to reach the tree itself, which the search for
    // xmlns:q in the saved text proves.
    doc.Raiz()->Namespaces.Items(0)->SetPrefixo("q");
    EXPECT_EQ(doc.Raiz()->Namespaces.Items(0)->Prefixo(), "q");
    EXPECT_NE(doc.Xml().find("xmlns:q=\"urn:ns\""), std::string::npos);
    EXPECT_THROW(doc.Raiz()->AdicionaNamespace("  ", "p"), EVIRiXmlException);
    EXPECT_THROW(b->SetNome(""), EVIRiXmlException);
}

TEST(XmlDocumento, ConteudoCDataETextoSimples) {
    TVIRiXmlDocument doc("a");
    TVIRiXmlNode* a = doc.Raiz();
    // Text wrapped in CDATA marks becomes a real CDATA section, so its "<" is written back
    // unescaped.
    a->SetConteudo("<![CDATA[a<b]]>");
    EXPECT_EQ(a->Xml(), "<a><![CDATA[a<b]]></a>");
    a->SetConteudo("<![CDATA[c]]>");  // replaces the earlier section
    EXPECT_EQ(a->Xml(), "<a><![CDATA[c]]></a>");
    a->SetConteudo("texto");
    EXPECT_EQ(a->Xml(), "<a>texto</a>");
    // Content over wrapped children takes their wrappers away with them.
    a->AdicionaFilho("b");
    a->SetConteudo("so texto");
    EXPECT_EQ(a->Filhos.Count(), 0u);
    EXPECT_EQ(a->Xml(), "<a>so texto</a>");
}

TEST(XmlDocumento, ProximoFilhoVoltaAoComecoDepoisDoFim) {
    TVIRiXmlDocument doc;
    doc.CarregaXml("<a><b/><c/></a>");
    // The same pointer is passed to every call: b, c, then false with n set to null, after which
    // the next call starts at b again.
    TVIRiXmlNode* n = nullptr;
    ASSERT_TRUE(doc.Raiz()->ProximoFilho(n));
    EXPECT_EQ(n->Nome(), "b");
    ASSERT_TRUE(doc.Raiz()->ProximoFilho(n));
    EXPECT_EQ(n->Nome(), "c");
    EXPECT_FALSE(doc.Raiz()->ProximoFilho(n));
    EXPECT_EQ(n, nullptr);
    ASSERT_TRUE(doc.Raiz()->ProximoFilho(n));
    EXPECT_EQ(n->Nome(), "b");
}

TEST(XmlDocumento, RemoverDoMeioLiberaOElemento) {
    TVIRiXmlDocument doc;
    doc.CarregaXml("<a><b/><c x=\"1\"><d/></c><e/></a>");
    TVIRiXmlNode* raiz = doc.Raiz();
    // The removed element owns an attribute and a child, so the whole subtree must go and the
    // later sibling e moves from index 2 to index 1.
    raiz->Filhos.Remove(raiz->Filhos.Items(1));
    ASSERT_EQ(raiz->Filhos.Count(), 2u);
    EXPECT_EQ(raiz->Filhos.Items(0)->Nome(), "b");
    EXPECT_EQ(raiz->Filhos.Items(1)->Nome(), "e");
    EXPECT_EQ(raiz->Xml(), "<a><b/><e/></a>");
    // A node of another document is in no list of this one, and Remove must refuse it instead of
    // unlinking it from its own tree.
    TVIRiXmlDocument outro("z");
    try {
        raiz->Filhos.Remove(outro.Raiz());
        FAIL();
    } catch (const EVIRiXmlException& e) {
        EXPECT_STREQ(e.what(), "Item não se encontra na lista.");
    }
    raiz->Filhos.Items(0)->AdicionaAtributo("y", "2");
    raiz->Filhos.Items(0)->Atributos.Remove(raiz->Filhos.Items(0)->Atributos.Items(0));
    EXPECT_EQ(raiz->Xml(), "<a><b/><e/></a>");
}

TEST(XmlDocumento, FilhosDeUmFragmento) {
    TVIRiXmlDocument doc("a");
    // Of the three top-level pieces only the elements x and y are added; the loose text between
    // them is dropped.
    doc.Raiz()->AdicionaFilhosXml("<x>1</x>texto<y><z/></y>");
    ASSERT_EQ(doc.Raiz()->Filhos.Count(), 2u);
    EXPECT_EQ(doc.Raiz()->Xml(), "<a><x>1</x><y><z/></y></a>");
    // A fragment that does not parse adds nothing, so the count is still 2 afterwards.
    EXPECT_THROW(doc.Raiz()->AdicionaFilhosXml("<x>"), EVIRiXmlException);
    EXPECT_EQ(doc.Raiz()->Filhos.Count(), 2u);
}

TEST(XmlDocumento, SemRedeSemDtdSemExpansaoDeEntidades) {
    // A local server that counts what it is asked: an external entity or
    // DTD that the parser fetched would show up here.
    std::atomic<int> pedidos{0};
    testing::LoopbackServer sonda;
    // The handler runs on the server's threads, hence the atomic counter. It is declared before
    // the server, so it outlives every handler that refers to it.
    sonda->Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++pedidos;
        res.set_content("<!ENTITY x \"vazou\">", "text/plain");
    });
    ASSERT_TRUE(sonda.Start());
    const std::string url = sonda.Url("http", "/x");
    // In order: an external entity over HTTP, an external DTD, an entity naming a local file, and
    // a parameter entity used inside the subset. The file one never reaches the server, so only
    // the exception and the null root speak for it.
    const std::string sondas[] = {
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + url + "\">]><a>&e;</a>",
        "<!DOCTYPE a SYSTEM \"" + url + "\"><a/>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + url + "\"> %p;]><a/>",
    };
    for (const auto& texto : sondas) {
        TVIRiXmlDocument doc;
        EXPECT_THROW(doc.CarregaXml(texto), EVIRiXmlException) << texto;
        EXPECT_EQ(doc.Raiz(), nullptr);
    }
    EXPECT_EQ(pedidos.load(), 0);

    // Nested entities ("billion laughs"): refused before anything grows.
    std::string bomba = "<!DOCTYPE a [<!ENTITY l0 \"rir\">";
    // First pass: l1 to l10 are declared with ten bare "&" as placeholders.
    for (int i = 1; i <= 10; ++i)
        bomba += "<!ENTITY l" + std::to_string(i) + " \"" + std::string(10, '&') + "\">";
    // Second pass: each placeholder becomes ten references to the level below, so l1 holds &l0;
    // ten times. Fully expanded, l10 would be 10^10 copies of "rir", some 30 GB from a text of a
    // few hundred bytes.
    for (int i = 1; i <= 10; ++i) {
        std::string ref;
        for (int k = 0; k < 10; ++k)
            ref += "&l" + std::to_string(i - 1) + ";";
        const std::string de = "<!ENTITY l" + std::to_string(i) + " \"" + std::string(10, '&') + "\">";
        bomba.replace(bomba.find(de), de.size(), "<!ENTITY l" + std::to_string(i) + " \"" + ref + "\">");
    }
    bomba += "]><a>&l10;</a>";
    TVIRiXmlDocument doc;
    EXPECT_THROW(doc.CarregaXml(bomba), EVIRiXmlException);
}

// Texts above the limit are refused with a clear error, from memory, file
// or stream, and the tree in place stays; one at the limit still loads.
TEST(XmlDocumento, TextoAlemDoLimiteERecusado) {
    // The 7 is the length of the two tags, 3 for the opening and 4 for the closing one, so the
    // text has exactly the size asked for.
    const auto texto = [](std::size_t tamanho) { return "<a>" + std::string(tamanho - 7, 'x') + "</a>"; };
    const std::string noLimite = texto(kTamanhoMaximoXml);
    const std::string alem = texto(kTamanhoMaximoXml + 1);
    ASSERT_EQ(alem.size(), kTamanhoMaximoXml + 1);
    testing::TempFolder pasta("pdv-xml");
    ASSERT_TRUE(WriteFileAtomic(pasta.File("alem.xml"), alem));

    TVIRiXmlDocument doc;
    doc.CarregaXml(noLimite);
    ASSERT_NE(doc.Raiz(), nullptr);
    const std::string esperado =
        Format("Documento XML com %zu bytes excede o limite de %zu bytes", kTamanhoMaximoXml + 1, kTamanhoMaximoXml);
    // Runs one load that must fail, compares the whole message, then checks that the root is still
    // there. ASSERT_NE returns from this lambda only, so the remaining cases still run.
    const auto recusa = [&](const std::function<void()>& carrega, const std::string& mensagem) {
        try {
            carrega();
            ADD_FAILURE() << "accepted";
        } catch (const EVIRiXmlException& e) {
            EXPECT_EQ(std::string(e.what()), mensagem);
        }
        ASSERT_NE(doc.Raiz(), nullptr);
        EXPECT_EQ(doc.Raiz()->Nome(), "a");
    };
    recusa([&] { doc.CarregaXml(alem); }, esperado);
    recusa([&] { doc.CarregaArquivo(pasta.File("alem.xml")); }, esperado);
    std::istringstream fluxo(alem);
    // The stream's message gives only the limit, while those for memory and file also give the
    // document's size.
    recusa([&] { doc.CarregaStream(fluxo); }, Format("Documento XML excede o limite de %zu bytes", kTamanhoMaximoXml));
}

}  // namespace
}  // namespace pdv
