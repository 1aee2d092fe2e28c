#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/dfessl.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/strutils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pdv::testes {
namespace {

TEST(ValidarSchema, ValidAndInvalidDocuments) {
    auto ssl = NovoSSL();
    const std::string assinado = ssl->Assinar(Documento("nfce.xml"), "NFe", "infNFe");
    std::string erro;
    EXPECT_TRUE(ssl->Validar(assinado, kSchemas + "nfe_v4.00.xsd", erro)) << erro;
    EXPECT_EQ(erro, "");

    // The unsigned document lacks its Signature; a wrong value is refused.
    EXPECT_FALSE(ssl->Validar(Documento("nfce.xml"), kSchemas + "nfe_v4.00.xsd", erro));
    EXPECT_EQ(erro.rfind(" --> 1871 - ", 0), 0u) << erro;
    EXPECT_NE(erro.find("Signature"), std::string::npos) << erro;
    EXPECT_FALSE(
        ssl->Validar(ReplaceAll(assinado, "<mod>65</mod>", "<mod>66</mod>"), kSchemas + "nfe_v4.00.xsd", erro));
    EXPECT_NE(erro.find("mod"), std::string::npos) << erro;

    EXPECT_FALSE(ssl->Validar("<NFe>", kSchemas + "nfe_v4.00.xsd", erro));
    EXPECT_EQ(erro.rfind("Erro: Falha ao interpretar o XML \"xmlParseDoc\" --> ", 0), 0u) << erro;
}

TEST(ValidarSchema, SchemaFileProblems) {
    auto ssl = NovoSSL();
    std::string erro;
    EXPECT_EQ(MensagemDe([&] { ssl->Validar("<a/>", "", erro); }), "Arquivo de Schema não especificado");
    const std::string falta = Pki().Folder() + "/falta.xsd";
    EXPECT_EQ(MensagemDe([&] { ssl->Validar("<a/>", falta, erro); }), "Arquivo \n" + falta + "\nNão encontrado");
    const std::string ruim = Pki().Folder() + "/ruim.xsd";
    ASSERT_TRUE(
        WriteFileAtomic(ruim, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:nada/></xs:schema>"));
    EXPECT_FALSE(ssl->Validar("<a/>", ruim, erro));
    EXPECT_EQ(erro.rfind("Erro: Schema inválido --> ", 0), 0u) << erro;
}

// Each schema file is parsed once per run: a copy spoiled after its first
// use keeps validating as before.
TEST(ValidarSchema, SchemaParsedOncePerRun) {
    const std::string pasta = Pki().Folder() + "/schemas/";
    std::filesystem::copy(kSchemas, pasta, std::filesystem::copy_options::recursive);
    auto ssl = NovoSSL();
    const std::string assinado = ssl->Assinar(Documento("nfe.xml"), "NFe", "infNFe");
    std::string erro;
    ASSERT_TRUE(ssl->Validar(assinado, pasta + "nfe_v4.00.xsd", erro)) << erro;
    std::filesystem::permissions(pasta + "nfe_v4.00.xsd", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    ASSERT_TRUE(WriteFileAtomic(pasta + "nfe_v4.00.xsd", "estragado"));
    EXPECT_TRUE(ssl->Validar(assinado, pasta + "nfe_v4.00.xsd", erro)) << erro;
    // A schema file not used before is read now.
    ASSERT_TRUE(WriteFileAtomic(pasta + "outro.xsd", "estragado"));
    EXPECT_FALSE(ssl->Validar(assinado, pasta + "outro.xsd", erro));
}

TEST(AuxiliaresAssinatura, TextLevelHelpers) {
    TDFeSSL ssl;
    TDFeSSLXmlSignClass& base = ssl.SSLXmlSignClass();
    EXPECT_EQ(MensagemDe([&] { base.InserirModeloAssinatura("<NFe><infNFe Id=\"NFe1\"/>", true, "NFe", "", "", ""); }),
              "Não encontrei final do elemento: </NFe>");
    const std::string comModelo =
        base.InserirModeloAssinatura("<NFe><infNFe Id=\"NFe1\"/></NFe>", true, "NFe", "", "", "");
    EXPECT_NE(comModelo.find("<Reference URI=\"#NFe1\">"), std::string::npos);
    EXPECT_NE(comModelo.find("</Signature></NFe>"), std::string::npos);

    EXPECT_EQ(TDFeSSLXmlSignClass::LerDigestAssinatura(comModelo), dgstSHA1);
    ssl.SSLDgst = dgstSHA256;
    EXPECT_EQ(TDFeSSLXmlSignClass::LerDigestAssinatura(
                  base.InserirModeloAssinatura("<NFe><infNFe Id=\"NFe1\"/></NFe>", true, "NFe", "", "", "")),
              dgstSHA256);
    EXPECT_EQ(MensagemDe([&] {
                  TDFeSSLXmlSignClass::LerDigestAssinatura(
                      "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha384\" />");
              }),
              "Digest Algorithm, \"rsa-sha384\" não suportado");
    EXPECT_EQ(MensagemDe([&] { TDFeSSLXmlSignClass::LerDigestAssinatura("<a/>"); }),
              "Não foi possivel recuperar o \"Digest Algorithm\" do XML");

    const std::string ajustado = TDFeSSLXmlSignClass::AjustarXMLAssinado(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\r\n<SignatureValue> A B </SignatureValue><KeyInfo>"
        "<X509Data><X509Certificate>velho</X509Certificate></X509Data></KeyInfo></a>",
        "NOVO");
    EXPECT_EQ(ajustado,
              "<a><SignatureValue>AB</SignatureValue><KeyInfo><X509Data><X509Certificate>NOVO</X509Certificate>"
              "</X509Data></KeyInfo></a>");
    EXPECT_EQ(TDFeSSLXmlSignClass::AjustarXMLAssinado(
                  "<SignatureValue>v</SignatureValue><KeyInfo><X509Data><X509Certificate>a</X509Certificate>"
                  "<X509Certificate>b</X509Certificate></X509Data></KeyInfo>",
                  ""),
              "<SignatureValue>v</SignatureValue><KeyInfo><X509Data><X509Certificate>b</X509Certificate></X509Data>"
              "</KeyInfo>");
}

TEST(RequisicaoHttp, ResultCheckAndErrorText) {
    TDFeSSL ssl;
    HttpFixo& ref = Transporte(ssl, 500, "<soap:Fault/>");
    EXPECT_EQ(MensagemDe([&] { ref.EnviarRequisicao("<env/>", "https://127.0.0.1/ws", "acao", "", "Bearer x", true); }),
              "Erro Interno: 0\nErro HTTP: 500\nURL: https://127.0.0.1/ws\ndescricao\n<soap:Fault/>");
    EXPECT_EQ(ref.metodo, "POST");
    ASSERT_EQ(ref.cabecalho.size(), 1u);
    EXPECT_EQ(ref.cabecalho[0], "Authorization: Bearer x");
    // Without the check the body comes back; without a body it is a GET.
    EXPECT_EQ(ref.EnviarRequisicao("", "https://127.0.0.1/ws", "", "", "", false), "<soap:Fault/>");
    EXPECT_EQ(ref.metodo, "GET");
    // An address given with a user and password names neither.
    EXPECT_EQ(
        MensagemDe([&] { ref.EnviarRequisicao("<env/>", "https://sefaz:segredo@127.0.0.1/ws", "acao", "", "", true); }),
        "Erro Interno: 0\nErro HTTP: 500\nURL: https://127.0.0.1/ws\ndescricao\n<soap:Fault/>");
}

}  // namespace
}  // namespace pdv::testes
