// The writer over a table of whole documents built from small fixtures: every
// document validates against the official 4.00 schema and gives no alert,
// and shows the groups that make it what it is.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fiscal/codes/pcnauxiliardatas.h"
#include "platform/formatsettings.h"
#include "platform/timezone.h"
#include "nfeteste.h"
#include "nfeteste_documentos.h"
#include "testsupport/artifacts.h"

namespace pdv::teste {
namespace {

// Runs the table of CasosDocumentos() as one parameterized test: an entry builds its document,
// Escreve writes it, and the alerts, the ok flag, the schema result and the text fragments are
// compared with what that entry expects. A separate test covers the item limit, where the exact
// alert text matters.
class DocumentosTabela : public ::testing::TestWithParam<CasoDocumento> {
protected:
    void SetUp() override { pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN); }
};

TEST_P(DocumentosTabela, ValidaNoSchemaSemAlertasEComOsGruposEsperados) {
    const CasoDocumento& caso = GetParam();
    TNFe nfe = caso.monta();
    ResultadoEscrita r = Escreve(nfe);
    testing::WriteArtifact(caso.nome + ".xml", r.xml);

    EXPECT_EQ(r.alertas.size(), static_cast<std::size_t>(caso.alertas)) << Juntar(r.alertas);
    // The ok flag must agree with the alerts: true when none is expected, false otherwise. The
    // schema result is a separate expectation.
    EXPECT_EQ(r.ok, caso.alertas == 0);
    std::vector<std::string> erros = ErrosSchemaNFe(r.xml);
    if (caso.valido) {
        EXPECT_TRUE(erros.empty()) << Juntar(erros);
    } else {
        EXPECT_FALSE(erros.empty());
    }
    for (const std::string& trecho : caso.contem) {
        EXPECT_NE(r.xml.find(trecho), std::string::npos) << "missing: " << trecho;
    }
    for (const std::string& trecho : caso.naoContem) {
        EXPECT_EQ(r.xml.find(trecho), std::string::npos) << "unexpected: " << trecho;
    }
    EXPECT_EQ(r.xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
    // The XML must come out with no line break or blank between tags.
    EXPECT_EQ(r.xml.find(">\n"), std::string::npos);
    EXPECT_EQ(r.xml.find("> <"), std::string::npos);
}

// The case name becomes part of the test name, so it must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Documentos, DocumentosTabela, ::testing::ValuesIn(CasosDocumentos()),
                         [](const auto& info) { return info.param.nome; });

TEST(DocumentosTabela, NoventaENoveCentosEUmItensDaoUmAlertaComOLimite) {
    // A plain TEST does not run the SetUp of the fixture with the same name.
    pcnAuxiliar::TimeZoneConf().SetModoDeteccao(tzPCN);
    // One item above the limit of 990.
    TNFe nfe = ComItens(991);
    ResultadoEscrita r = Escreve(nfe);
    ASSERT_EQ(r.alertas.size(), 1u);
    EXPECT_EQ(r.alertas[0],
              "TAG: ID:H02/nItem(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 990.");
}

}  // namespace
}  // namespace pdv::teste
