// The services list: every published address found through the embedded
// list with its redirections, and the look-up rules on small lists.
#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/tests/componente_teste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/strutils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pdv::testes {
namespace {

// Checks the look-up that turns model, state, environment, service and version into a web-service
// address. The first tests compare published addresses, read from CSV files, with what the
// component finds in its embedded list. The BuscaServico fixture loads small hand-written lists
// instead, to pin down version fallback, redirection and error texts. The last two tests add a
// schema folder, whose files also decide the version. The version is passed by reference and may
// be rewritten, so it is set again before the next look-up.
const std::string kDadosSefaz = PDV_SOURCE_DIR "/resources/sefaz/";

// Splits at plain commas, with no support for quoted fields. Trimming before the split also drops
// a carriage return that getline leaves at the end of a row. A missing file gives an empty list,
// because Ler answers with empty text.
std::vector<std::vector<std::string>> LerCsv(const std::string& arquivo) {
    std::vector<std::vector<std::string>> linhas;
    std::istringstream in(Ler(kDadosSefaz + arquivo));
    std::string linha;
    std::getline(in, linha);  // header
    while (std::getline(in, linha))
        if (!Trim(linha).empty())
            linhas.push_back(Split(Trim(linha), ','));
    return linhas;
}

// The CSV and the services list name two services differently; the other names serve as keys
// unchanged.
std::string Chave(const std::string& servico) {
    if (servico == "CscNFCe")
        return "AdministrarCSCNFCe";
    if (servico == "RecepcaoEPEC")
        return "EventoEPEC";
    return servico;
}

TEST(ServicosEmbutidos, EveryPublishedAddressResolves) {
    TComponenteNFeTeste dfe;
    const auto linhas = LerCsv("webservices.csv");
    // Guards against a missing or truncated CSV, with which the loop below would pass having
    // checked little or nothing.
    ASSERT_GT(linhas.size(), 300u);
    for (const auto& l : linhas) {
        ASSERT_GE(l.size(), 7u);
        const std::string modelo = l[0] == "65" ? "NFCe" : "NFe";
        std::string uf = l[1];
        if (uf == "SVCAN")
            uf = "SVC-AN";
        if (uf == "SVCRS")
            uf = "SVC-RS";
        // Declared inside the loop because the look-up may rewrite it; each row has to ask for its
        // own version.
        double versao = std::stod(l[4]);
        std::string url, servico, acao;
        if (l.size() == 7 || l[7].empty()) {
            // No published address: the look-up says so instead of giving an empty one.
            EXPECT_THROW(
                dfe.BuscarServicoNoIni(modelo, uf, l[2] == "1" ? taProducao : taHomologacao, Chave(l[3]), versao, url),
                EVIRiDFeException)
                << Join(l, ",");
            continue;
        }
        dfe.BuscarServicoNoIni(modelo, uf, l[2] == "1" ? taProducao : taHomologacao, Chave(l[3]), versao, url, servico,
                               acao);
        EXPECT_EQ(url, l[7]) << Join(l, ",");
        EXPECT_EQ(servico, "http://www.portalfiscal.inf.br/nfe/wsdl/" + l[5]) << Join(l, ",");
        EXPECT_EQ(acao, "http://www.portalfiscal.inf.br/nfe/wsdl/" + l[5] + "/" + l[6]) << Join(l, ",");
    }
}

// Each expected address is read straight from the section named in the case, so the test checks
// which section is chosen and not the address text. São Paulo is the contrast: its NFC-e look-up
// ends in its own section, NFCe_SP_P.
TEST(ServicosEmbutidos, StatesWithoutTheirOwnServersUseTheSharedAuthorisers) {
    TComponenteNFeTeste dfe;
    struct Caso {
        const char* modelo;
        const char* uf;
        TpcnTipoAmbiente amb;
        const char* autorizador;
    };
    for (const Caso& c : {Caso{"NFe", "AC", taProducao, "NFe_SVRS_P"}, Caso{"NFe", "MA", taHomologacao, "NFe_SVAN_H"},
                          Caso{"NFCe", "BA", taHomologacao, "NFCe_SVRS_H"},
                          Caso{"NFCe", "AC", taProducao, "NFCe_SVRS_P"}, Caso{"NFCe", "SP", taProducao, "NFCe_SP_P"}}) {
        double v = 4;
        std::string url;
        dfe.BuscarServicoNoIni(c.modelo, c.uf, c.amb, "NfeStatusServico", v, url);
        EXPECT_EQ(url, dfe.IniParams().ReadString(c.autorizador, "NfeStatusServico_4.00", "?")) << c.uf;
        // Two empty strings would pass the comparison above, so an empty address is ruled out
        // separately.
        EXPECT_FALSE(url.empty());
        EXPECT_EQ(v, 4);
    }
}

TEST(ServicosEmbutidos, NfceAddressesOfEveryStateAndEnvironment) {
    TComponenteNFeTeste dfe;
    for (const auto& l : LerCsv("nfce-qrcode.csv"))
        EXPECT_EQ(dfe.URLDoServicoNoIni("NFCe", l[0], l[1] == "1" ? taProducao : taHomologacao, "URL-QRCode", 4), l[3])
            << l[0];
    for (const auto& l : LerCsv("nfce-consulta.csv"))
        EXPECT_EQ(dfe.URLDoServicoNoIni("NFCe", l[0], l[1] == "1" ? taProducao : taHomologacao, "URL-ConsultaNFCe", 4),
                  l[2])
            << l[0];
    // Answered by the state's own plain key: the version found is 0, so the
    // caller's stays.
    EXPECT_EQ(dfe.VersaoDoServicoNoIni("NFCe", "AC", taProducao, "URL-QRCode", 4), 4);
}

class BuscaServico : public ::testing::Test {
protected:
    void Carregar(const std::string& ini) { dfe_.Conf().WebServices().SetParamsTexto(ini); }
    // Runs a look-up expected to fail, in production and at version 4, so the sections it needs
    // end in _P. When nothing is raised, the text from MensagemDe makes the comparison fail.
    std::string Erro(const std::string& modelo, const std::string& uf, const std::string& servico) {
        return MensagemDe([&] {
            double v = 4;
            std::string url;
            dfe_.BuscarServicoNoIni(modelo, uf, taProducao, servico, v, url);
        });
    }
    TComponenteNFeTeste dfe_;
};

TEST_F(BuscaServico, VersionFallback) {
    Carregar(
        "[NFe_XX_P]\nNfeConsultaCadastro_3.10=u310\nNfeConsultaCadastro_2.00=u200\n"
        "[NFe_YY_P]\nNfeConsultaCadastro_2.00=u200\nNfeConsultaCadastro=plana\n");
    double v = 4;
    std::string url;
    // Version 4 is not listed for XX, so the highest one below it wins: 3.10 over 2.00, and v
    // drops from 4 to 3.1.
    dfe_.BuscarServicoNoIni("NFe", "XX", taProducao, "NfeConsultaCadastro", v, url);
    EXPECT_EQ(url, "u310");
    EXPECT_DOUBLE_EQ(v, 3.1);
    v = 1.5;
    // With 1.5 asked, the 2.00 entry is too high and the key without a version answers, leaving v
    // at 1.5. The lower-case service name shows that keys match regardless of case.
    dfe_.BuscarServicoNoIni("NFe", "YY", taProducao, "nfeconsultacadastro", v, url);
    EXPECT_EQ(url, "plana");
    EXPECT_DOUBLE_EQ(v, 1.5);
}

// AA only redirects to BB. There, WSDL and SoapAction name further sections, W and S, in which the
// same versioned key gives the name-space and the action.
TEST_F(BuscaServico, RedirectionTakesNamesFromTheSectionThatHoldsTheUrl) {
    Carregar(
        "[NFe_AA_P]\nUsar=NFe_BB_P\n[NFe_BB_P]\nWSDL=W\nSoapAction=S\nNfeStatusServico_4.00=url-b\n"
        "[W]\nNfeStatusServico_4.00=ns-b\n[S]\nNfeStatusServico_4.00=*\n");
    double v = 4;
    std::string url, servico, acao;
    dfe_.BuscarServicoNoIni("NFe", "AA", taProducao, "NfeStatusServico", v, url, servico, acao);
    EXPECT_EQ(url, "url-b");
    EXPECT_EQ(servico, "ns-b");
    EXPECT_EQ(acao, "*");
}

TEST_F(BuscaServico, Failures) {
    Carregar(
        "[NFe_AA_P]\nUsar=NFe_BB_P\n[NFe_BB_P]\nUsar=NFe_AA_P\n[NFe_CC_P]\nOutro_4.00=x\n"
        "[NFe_DD_P]\nUsar=NFe_ZZ_P\n");
    // AA leads to BB and back to AA; the error names the section reached for the second time.
    EXPECT_EQ(Erro("NFe", "AA", "NfeStatusServico"),
              "Redirecionamento circular detectado: Sessão \"NFe_AA_P\" no arquivo \"VIRiNFeServicos\"");
    EXPECT_EQ(Erro("NFe", "CC", "NfeStatusServico"),
              "URL para o serviço \"NfeStatusServico\" não encontrada na sessão \"NFe_CC_P\" no arquivo "
              "\"VIRiNFeServicos\"");
    // The message names the missing target ZZ, not DD, which redirects to it.
    EXPECT_EQ(Erro("NFe", "DD", "NfeStatusServico"),
              "Sessão \"NFe_ZZ_P\", não encontrada no arquivo \"VIRiNFeServicos\"");
    EXPECT_EQ(Erro("", "SP", "NfeStatusServico"), "ModeloDFe não pode ser vazio");
    EXPECT_EQ(Erro("NFe", "", "NfeStatusServico"), "UF não pode ser vazia");
}

TEST(BuscaServicoComSchemas, SchemaFolderDecidesTheVersion) {
    TComponenteNFeTeste dfe(true);
    dfe.Conf().Arquivos().SetPathSchemas(kSchemas);
    double v = 4;
    std::string url;
    dfe.BuscarServicoNoIni("NFCe", "AC", taProducao, "NfeStatusServico", v, url);
    EXPECT_EQ(url, dfe.IniParams().ReadString("NFCe_SVRS_P", "NfeStatusServico_4.00", "?"));
    EXPECT_EQ(v, 4);

    const std::string vazia = Pki().Folder() + "/schemas-vazia";
    std::filesystem::create_directories(vazia);
    TComponenteNFeTeste semSchemas(true);
    semSchemas.Conf().Arquivos().SetPathSchemas(vazia);
    v = 4;
    try {
        // The embedded list does have this São Paulo service, as an earlier test shows, so the
        // error comes from the empty folder. The message shows the path with a closing slash
        // although it was set without one.
        semSchemas.BuscarServicoNoIni("NFCe", "SP", taProducao, "NfeStatusServico", v, url);
        ADD_FAILURE() << "no error";
    } catch (const EVIRiDFeException& e) {
        EXPECT_EQ(std::string(e.what()), "Nenhum arquivo de Schema encontrado na pasta: \n" + vazia + "/");
    }
}

TEST(LocalizarArquivoSchema, BestVersionNotAboveTheOneAsked) {
    const std::string pasta = Pki().Folder() + "/schemas-310/";
    std::filesystem::create_directories(pasta);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // look-up.
    std::ofstream(pasta + "consSitNFe_v3.10.xsd") << "<x/>";
    TComponenteNFeTeste dfe;
    dfe.Conf().Arquivos().SetPathSchemas(pasta);
    double v = 4;
    // Version 4 is asked and only 3.10 exists, so that file is returned and v becomes 3.1. Asking
    // for 0 finds nothing low enough: the path is empty and v stays 0.
    EXPECT_EQ(dfe.LocalizarArquivoSchema("consSitNFe", v), pasta + "consSitNFe_v3.10.xsd");
    EXPECT_DOUBLE_EQ(v, 3.1);
    v = 0;
    EXPECT_EQ(dfe.LocalizarArquivoSchema("consSitNFe", v), "");
    EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace pdv::testes
