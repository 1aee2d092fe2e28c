#include "fiscal/codes/servicosschemas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace pdv {
namespace {

TEST(ServicosTest, LayoutNamesAndSchemas) {
  bool ok = false;
  EXPECT_EQ(StrToLayOut(ok, "nferecepcao"), LayNfeRecepcao);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrToLayOut(ok, "RecepcaoEvento"), LayNFeEventoAN);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrToLayOut(ok, "URL-QRCode"), LayNfeRecepcao);
  EXPECT_FALSE(ok);
  EXPECT_EQ(LayOutToStr(LayNFeCCe), "RecepcaoEvento");
  EXPECT_EQ(LayOutToStr(LayNfeConsulta), "NfeConsultaProtocolo");
  EXPECT_EQ(LayOutToStr(LayDistDFeInt), "NFeDistribuicaoDFe");
  EXPECT_EQ(LayOutToStr(LayURLConsultaNFCe), "");
  EXPECT_EQ(LayOutToSchemaNFe(LayNfeAutorizacao), schNfe);
  EXPECT_EQ(LayOutToSchemaNFe(LayNfeRetAutorizacao), schretEnviNFe);
  EXPECT_EQ(LayOutToSchemaNFe(LayNFeURLQRCode), schErro);
  EXPECT_EQ(SchemaNFeToStr(LayOutToSchemaNFe(LayNfeStatusServico)), "consStatServ");
  EXPECT_EQ(SchemaNFeToStr(schCancInsucessoEntregaNFe), "CancInsucessoEntregaNFe");
}

TEST(ServicosTest, SchemaNamesReadBack) {
  EXPECT_EQ(SchemaEventoToStr(schcancNFe), "e110111");
  EXPECT_EQ(SchemaEventoToStr(schCancInsucessoEntregaNFe), "e110193");
  EXPECT_EQ(SchemaEventoToStr(schEnvEventoCancNFe), "");
  EXPECT_EQ(SchemaEventoToStr(schNfe), "");
  EXPECT_EQ(SchemaDFeToStr(schprocGTVe), "procGTVe");

  EXPECT_EQ(StrToSchemaDFe("procEventoNFe_v1.00.xsd"), schprocEventoNFe);
  EXPECT_EQ(StrToSchemaDFe("resnfe"), schresNFe);
  EXPECT_EQ(StrToSchemaDFe("schresEvento"), schresEvento);
  EXPECT_EQ(StrToSchemaNFe("consStatServ_v4.00.xsd"), schconsStatServ);

  struct Erro {
    const char* texto;
    const char* mensagem;
    bool nfe;
  };
  const Erro erros[] = {
      {"SCHresNFe", "\"schSCHresNFe\" não é um valor TSchemaDFe válido.", false},
      {"", "\"sch\" não é um valor TSchemaDFe válido.", false},
      {"procNFe_v4.00.xsd", "\"schprocNFe\" não é um valor TSchemaNFe válido.", true},
  };
  for (const Erro& e : erros) {
    try {
      if (e.nfe)
        StrToSchemaNFe(e.texto);
      else
        StrToSchemaDFe(e.texto);
      ADD_FAILURE() << e.texto;
    } catch (const std::runtime_error& ex) {
      EXPECT_STREQ(ex.what(), e.mensagem);
    }
  }
}

TEST(ServicosTest, ModelsAndVersions) {
  bool ok = false;
  EXPECT_EQ(StrToModeloDF(ok, "65"), moNFCe);
  EXPECT_TRUE(ok);
  EXPECT_EQ(StrToModeloDF(ok, "99"), moNFe);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ModeloDFToPrefixo(moNFe), "NFe");
  EXPECT_EQ(ModeloDFToPrefixo(moNFCe), "NFCe");

  struct Caso {
    double numero;
    TpcnVersaoDF versao;
  };
  for (const Caso& c : {Caso{3.1, ve310}, Caso{3.05, ve300}, Caso{1, ve200}, Caso{4.5, ve400},
                        Caso{3.0, ve300}, Caso{4.0, ve400}}) {
    EXPECT_EQ(DblToVersaoDF(ok, c.numero), c.versao) << c.numero;
    EXPECT_TRUE(ok);
  }
  EXPECT_EQ(DblToVersaoDF(ok, std::nan("")), ve310);
  EXPECT_FALSE(ok);
  EXPECT_DOUBLE_EQ(VersaoDFToDbl(ve310), 3.1);
  EXPECT_EQ(VersaoDFToStr(ve310), "3.10");
  EXPECT_EQ(StrToVersaoDF(ok, "3.1"), ve200);
  EXPECT_FALSE(ok);
  EXPECT_EQ(StrToVersaoDF(ok, "4.00"), ve400);
  EXPECT_TRUE(ok);
  EXPECT_DOUBLE_EQ(VersaoQrCodeToDbl(veqr200), 2.0);
  EXPECT_EQ(VersaoQrCodeToStr(veqr200), "2");
  EXPECT_EQ(StrToVersaoQrCode(ok, "1"), veqr100);
}

}  // namespace
}  // namespace pdv
