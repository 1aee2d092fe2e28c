// The register query, the CSC administration, the distribution and the free
// call end to end against the SEFAZ simulator over mutual TLS.
#include "fiscal/sefaz/servicosdfe.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fiscal/sefaz/tests/componente_teste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/strutils.h"
#include "simulators/sefaz/cadastro.h"
#include "simulators/sefaz/cscservico.h"
#include "simulators/sefaz/distribuicao.h"
#include "simulators/sefaz/sefazsim.h"

namespace pdv::testes {
namespace {

// Runs the services against a SEFAZ simulator started for each test, so registrations and recorded
// requests start from nothing. The fixture points the component's services list at the simulator's
// port, gives it the store's certificate and collects the log. A test first fills the simulator's
// state where it needs some, then runs the service object, and finally compares the parsed answer
// with the log, the saved files and the requests the simulator recorded. Service objects are often
// run twice, which also shows that the second answer replaces the first.
const char* const kCnpj = "11222333000181";
// Digits 7 to 20 of this key are kCnpj, so the key and the issuer in the test documents agree.
const char* const kChave = "35240311222333000181650010000001001351274060";

// The folder is checked first because the iterator throws on a missing one, which here simply
// means nothing was saved. Sorting is needed since directory order is unspecified.
std::vector<std::string> ArquivosSob(const std::string& pasta) {
    std::vector<std::string> r;
    if (!std::filesystem::exists(pasta))
        return r;
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta))
        if (e.is_regular_file())
            r.push_back(e.path().string());
    std::sort(r.begin(), r.end());
    return r;
}

// The simulator is declared before the component, so it is destroyed after it and outlives its
// client.
class ServicosDFe : public ::testing::Test {
protected:
    void SetUp() override {
        sim::SefazSimConfig c;
        c.certFile = Pki().ServerCertFile();
        c.keyFile = Pki().ServerKeyFile();
        c.clientCaFile = Pki().CaCertFile();
        c.schemasDir = kSchemas;
        sim_ = std::make_unique<sim::SefazSim>(c);
        // A fatal failure here keeps the test body from running. The simulator must be started
        // before its port goes into the addresses below.
        ASSERT_TRUE(sim_->Start()) << sim_->Error();
        pasta_ = Pki().Folder() + "/dfe-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // Removes what an earlier run may have left, so the files found later come from this test.
        std::filesystem::remove_all(pasta_);
        dfe_ = std::make_unique<TComponenteNFeTeste>();
        auto& conf = dfe_->Conf();
        conf.Geral().SetSSLLib(libOpenSSL);
        conf.Geral().SetModeloDF(moNFe);
        conf.WebServices().SetUF("SP");
        // The component has to trust the test CA to accept the simulator's server certificate; the
        // PFX set below is its own side of the mutual TLS.
        conf.WebServices().SetArquivoCA(Pki().CaCertFile());
        const std::string base = "https://127.0.0.1:" + std::to_string(sim_->Port());
        // The sections end in _H, for homologation, which the tests use without setting an
        // environment. Each key carries the version of its own service, such as 2.00 for the
        // register query and 1.01 for the distribution.
        conf.WebServices().SetParamsTexto(
            "[NFe_SP_H]\nNfeConsultaCadastro_2.00=" + base + "/ws/cadconsultacadastro4.asmx\n" +
            "[NFe_MT_H]\nNfeConsultaCadastro_2.00=" + base + "/nfews/v2/services/CadConsultaCadastro4\n" +
            "[NFCe_AM_H]\nAdministrarCSCNFCe_1.00=" + base + "/nfce-services/services/CscNFCe\n" +
            "[NFe_AN_H]\nNFeDistribuicaoDFe_1.01=" + base + "/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx\n");
        conf.Certificados().SetDadosPFX(PfxLoja());
        conf.Certificados().SetSenha(kSenha);
        conf.Arquivos().SetPathSalvar(pasta_);
        conf.Arquivos().SetPathSchemas(kSchemas);
        // Checks the codes passed with each log text, keeps the text for the tests to search, and
        // marks it as handled.
        dfe_->OnGerarLog = [this](const std::string& l, const TVIRiDadosLog& dados, bool& tratado) {
            ConfereCodigosDoLog(l, dados);
            log_ += l + "\n";
            tratado = true;
        };
    }

    std::string Url(const std::string& caminho) const {
        return "https://127.0.0.1:" + std::to_string(sim_->Port()) + caminho;
    }

    std::unique_ptr<sim::SefazSim> sim_;
    std::unique_ptr<TComponenteNFeTeste> dfe_;
    std::string pasta_;
    std::string log_;
};

TEST_F(ServicosDFe, RegisterQueryFindsTheTaxpayerOrSaysItIsNotThere) {
    sim::SefazContribuinte mercado;
    mercado.cnpj = kCnpj;
    mercado.ie = "111222330045";
    mercado.xNome = "MERCADO EXEMPLO LTDA";
    sim_->Estado<sim::SefazCadastro>().Adicionar(mercado);

    TNFeConsultaCadastro cad(dfe_.get());
    cad.SetCNPJ(kCnpj);
    ASSERT_TRUE(cad.ExecutarServico()) << log_;
    EXPECT_EQ(cad.cStat, 111);
    ASSERT_EQ(cad.RetConsCad->InfCad.Count(), 1);
    EXPECT_EQ(cad.RetConsCad->InfCad[0].xNome, "MERCADO EXEMPLO LTDA");
    EXPECT_EQ(cad.RetConsCad->InfCad[0].cMun, 3550308);
    EXPECT_NE(log_.find("Status Código: 111 \r\n"), std::string::npos) << log_;
    auto reqs = sim_->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].schemaValido) << reqs[0].erroSchema;

    // Setting the state registration clears the CNPJ, so the second query goes by this number
    // alone. It ends in 46 where the registered one ends in 45, so nobody is found, and the
    // taxpayer from the first answer must be gone.
    cad.SetIE("111222330046");
    EXPECT_EQ(cad.CNPJ(), "");
    EXPECT_FALSE(cad.ExecutarServico());
    EXPECT_EQ(cad.cStat, 261);
    EXPECT_EQ(cad.RetConsCad->InfCad.Count(), 0);
}

TEST_F(ServicosDFe, MatoGrossoWrapsTheMessageInTheOperation) {
    TNFeConsultaCadastro cad(dfe_.get());
    // The state set on the query takes the place of the configured SP, so the address comes from
    // the NFe_MT_H section.
    cad.UF = "MT";
    cad.SetCPF("12345678909");
    // Kept to show at the end that the extra wrapping for Mato Grosso lasts for one call only and
    // leaves the object's body element as it was.
    const std::string elemento = cad.ElementoCorpo;
    EXPECT_FALSE(cad.ExecutarServico());  // nobody registered in Mato Grosso
    EXPECT_EQ(cad.cStat, 264) << log_;
    auto reqs = sim_->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].schemaValido) << reqs[0].erroSchema;
    EXPECT_NE(cad.EnvelopeSoap.find("<consultaCadastro xmlns="), std::string::npos) << cad.EnvelopeSoap;
    EXPECT_NE(cad.EnvelopeSoap.find("<nfeDadosMsg><ConsCad"), std::string::npos) << cad.EnvelopeSoap;
    EXPECT_EQ(cad.ElementoCorpo, elemento);
}

TEST_F(ServicosDFe, CscAdministrationNeverShowsTheCode) {
    dfe_->Conf().Geral().SetModeloDF(moNFCe);
    dfe_->Conf().WebServices().SetUF("AM");
    // Turns on saving of the messages; without files on disk the search at the end would have
    // nothing to look through.
    dfe_->Conf().WebServices().Salvar = true;
    sim_->Estado<sim::SefazCscs>().Registrar("11222333", 1, "A1B2C3D4E5F6G7H8");

    TAdministrarCSCNFCe csc(dfe_.get());
    csc.RaizCNPJ = "11222333";
    csc.indOp = ioConsultaCSC;
    ASSERT_TRUE(csc.ExecutarServico()) << log_;
    EXPECT_EQ(csc.retAdmCscNFCe->cStat, 150);
    ASSERT_EQ(csc.retAdmCscNFCe->dadosCsc.Count(), 1);
    EXPECT_EQ(csc.retAdmCscNFCe->dadosCsc[0].codigoCsc, "A1B2C3D4E5F6G7H8");

    // The query received the code in its answer, and the revocation sends it in the request, so
    // both directions are covered by the searches below.
    csc.indOp = ioRevogaCSC;
    csc.idCsc = 1;
    csc.codigoCsc = "A1B2C3D4E5F6G7H8";
    ASSERT_TRUE(csc.ExecutarServico()) << log_;
    EXPECT_EQ(csc.retAdmCscNFCe->cStat, 152);
    for (const auto& r : sim_->Requisicoes())
        EXPECT_TRUE(r.schemaValido) << r.erroSchema;
    EXPECT_TRUE(sim_->Estado<sim::SefazCscs>().Ativos("11222333").empty());

    EXPECT_EQ(log_.find("A1B2C3D4E5F6G7H8"), std::string::npos) << log_;
    const auto arquivos = ArquivosSob(pasta_);
    // An empty list would let the loop pass without having read a file.
    EXPECT_FALSE(arquivos.empty());
    for (const std::string& arquivo : arquivos) {
        const std::string conteudo = Ler(arquivo);
        EXPECT_EQ(conteudo.find("A1B2C3D4E5F6G7H8"), std::string::npos) << arquivo;
    }
}

// Two documents are queued for the store, a full invoice and an event summary, and fetched from
// NSU 0. The names are built from the content: the event's is type 110111, the access key and the
// sequence number 1 padded to 01.
TEST_F(ServicosDFe, DistributionNamesAndSavesTheDocuments) {
    auto& dist = sim_->Estado<sim::SefazDistribuicao>();
    dist.Adicionar(kCnpj, "procNFe_v4.00.xsd", kChave,
                   std::string("<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe><infNFe "
                               "Id=\"NFe") +
                       kChave +
                       "\" versao=\"4.00\"><ide><tpNF>1</tpNF><dhEmi>2024-03-05T14:07:09-03:00</dhEmi></ide>"
                       "<emit><CNPJ>11222333000181</CNPJ><xNome>MERCADO</xNome></emit>"
                       "<total><ICMSTot><vNF>9.00</vNF></ICMSTot></total></infNFe></NFe><protNFe><infProt>"
                       "<nProt>135240000000002</nProt><cStat>100</cStat></infProt></protNFe></nfeProc>");
    dist.Adicionar(kCnpj, "resEvento_v1.01.xsd", kChave,
                   std::string("<resEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\">"
                               "<cOrgao>35</cOrgao><CNPJ>11222333000181</CNPJ><chNFe>") +
                       kChave +
                       "</chNFe><dhEvento>2024-03-05T15:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
                       "<nSeqEvento>1</nSeqEvento><xEvento>Cancelamento</xEvento></resEvento>");

    TDistribuicaoDFe d(dfe_.get());
    d.cUFAutor = 35;
    d.CNPJCPF = kCnpj;
    d.ultNSU = "0";
    ASSERT_TRUE(d.ExecutarServico()) << log_;
    EXPECT_EQ(d.retDistDFeInt->cStat, 138);
    ASSERT_EQ(d.ListaArqs.size(), 2u);
    EXPECT_TRUE(EndsWith(d.ListaArqs[0], std::string(kChave) + "-nfe.xml")) << d.ListaArqs[0];
    EXPECT_TRUE(EndsWith(d.ListaArqs[1], "110111" + std::string(kChave) + "01-resEventoNFe.xml")) << d.ListaArqs[1];
    EXPECT_TRUE(std::filesystem::exists(d.ListaArqs[0]));
    EXPECT_FALSE(std::filesystem::exists(d.ListaArqs[1]));  // events are saved only when asked
    EXPECT_NE(log_.find("Máximo NSU: 000000000000002 \r\n"), std::string::npos) << log_;
    for (const auto& r : sim_->Requisicoes())
        EXPECT_TRUE(r.schemaValido) << r.erroSchema;

    // NSU 2 is already the highest, so there is nothing new. The call still succeeds, with status
    // 137, and the names from the first call are cleared.
    d.ultNSU = "2";
    ASSERT_TRUE(d.ExecutarServico());
    EXPECT_EQ(d.retDistDFeInt->cStat, 137);
    EXPECT_TRUE(d.ListaArqs.empty());
}

TEST_F(ServicosDFe, FreeCallPostsTheDocumentAsGivenAndTakesTheBody) {
    dfe_->Conf().Geral().SetModeloDF(moNFCe);
    TNFeEnvioWebService envio(dfe_.get());
    // The address is given directly; the fixture's services list has no status service to look up.
    envio.URLEnvio = Url("/ws/NFeStatusServico4.asmx");
    // The action doubles as the body's name-space, which the simulator, as
    // the authorisers, does not take for an operation: it answers with a
    // SOAP fault, whose body is the call's answer.
    envio.SoapAction = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4";
    // With this check off, the SOAP fault counts as an answer and the call succeeds.
    envio.ValidarRetornoHTTP = false;
    envio.XMLEnvio =
        "<consStatServ xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
        "<xServ>STATUS</xServ></consStatServ>";
    ASSERT_TRUE(envio.ExecutarServico()) << log_;
    // The test sets no version; 4.00 is the versao attribute of the document sent.
    EXPECT_EQ(envio.Versao, "4.00");
    EXPECT_EQ(envio.DadosMsg, envio.XMLEnvio);
    EXPECT_NE(envio.RetWS.find("Fault"), std::string::npos) << envio.RetWS;
    ASSERT_EQ(sim_->Requisicoes().size(), 1u);
    // Searches within the header instead of comparing it whole, so other text around the action
    // does not matter.
    EXPECT_NE(sim_->Requisicoes()[0].soapAction.find(envio.SoapAction), std::string::npos);
}

}  // namespace
}  // namespace pdv::testes
