#pragma once
// Shared pieces of the issuing tests: an NF-e component set up as the
// checkout sets it up (OpenSSL and libxml2, the store's A1 from the test
// PKI, the schemas carried in resources/ (kSchemas), the services list built in, a
// test CSC) with its files in a private folder.

#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/nfe/tests/nfeteste.h"
#include "fiscal/sefaz/servicosembutidos.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/formatsettings.h"
#include "platform/strutils.h"
#include "records/retag_emitente.h"
#include "simulators/sefaz/autorizacao.h"
#include "testsupport/artifacts.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pdv::testes {

inline const std::string kCSCTeste = "0123456789ABCDEF0123456789ABCDEF";

// The store as the back office describes it: in São Paulo, normal regime,
// ICMS 18%, PIS 1.65%, COFINS 7.6%, layout 4.00; its CNPJ is the test A1's.
inline void EmitenteTeste(TRetagEmitente& emitente) {
    auto m = [](const char* t) { return *Money::Parse(t, FormatSettings::Machine()); };
    TRetagDadosPessoa& p = emitente.pessoa;
    p.cnpj_alfanum = kCNPJ;
    p.iestadual = "111222330045";
    p.xnome = kRazao;
    p.xfant = "LOJA TESTE";
    p.telef_com = "1133334444";
    p.cep_fk = "01001000";
    p.xlgr = "RUA DAS FLORES";
    p.nro = 100;
    p.xbairro = "CENTRO";
    p.cmun = 3550308;
    p.xmun = "SAO PAULO";
    p.uf = "SP";
    p.ibge = 35;
    emitente.crt = 3;
    emitente.icms = m("18");
    emitente.pis = m("1.65");
    emitente.cofins = m("7.6");
    emitente.versao_nfe = m("4.00");
}

// The signed documents a test left under pasta (NFC-e on line and in
// contingency, nfeProc, procEventoNFe, ProcInutNFe...), written to the
// artifacts folder under issuing/<suite>.<test>/ beside the test CA that
// verifies them; nothing when artifacts are not wanted. The issuing benches
// run it as they end, so every test that issues leaves its documents.
inline void GuardaDocumentosDoTeste(const std::string& pasta) {
    if (testing::ArtifactsFolder().empty())
        return;
    const ::testing::TestInfo* teste = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string nome = teste ? std::string(teste->test_suite_name()) + "." + teste->name() : "fora-de-teste";
    testing::WriteSignedDocumentArtifacts(pasta, "issuing/" + ReplaceAll(nome, "/", "_"), Pki().CaCertFile());
}

struct ComponenteEmissao {
    testing::TempFolder pasta{"issuing"};
    TVIRiNFe nfe;

    ~ComponenteEmissao() { GuardaDocumentosDoTeste(pasta.Path()); }

    explicit ComponenteEmissao(TpcnModeloDF modelo = moNFCe) {
        TConfiguracoesNFe& c = nfe.Configuracoes();
        c.Geral().SetSSLLib(libOpenSSL);
        c.Geral().SetModeloDF(modelo);
        c.Geral().VersaoDF = ve400;
        c.Geral().VersaoQRCode = veqr200;
        c.Geral().SetCSC(kCSCTeste);
        c.Geral().SetIdCSC("000001");
        c.Certificados().SetDadosPFX(PfxLoja());
        c.Certificados().SetSenha(kSenha);
        c.WebServices().SetUF("SP");
        c.WebServices().Ambiente = taHomologacao;
        c.Arquivos().SetPathSchemas(kSchemas);
        c.Arquivos().SetPathSalvar(pasta.Path() + "docs/");
        c.Arquivos().PathNFe = pasta.Path() + "nfe/";
    }

    // Points the component at the simulator: the services list built into
    // the program with São Paulo's homologation addresses moved to it, the
    // server checked against the test CA, the store's CSC registered there
    // and the documents saved under the issuer and day folders.
    void ApontaSimulador(sim::SefazSim& sim) {
        sim::ConfigAutorizacao(sim).RegistrarCsc(kCNPJ, "000001", kCSCTeste);
        TConfiguracoesNFe& conf = nfe.Configuracoes();
        conf.WebServices().SetArquivoCA(Pki().CaCertFile());
        // São Paulo's homologation, Amazonas' CSC administration and the
        // national distribution of both environments.
        const std::string url = "https://127.0.0.1:" + std::to_string(sim.Port()) + "/";
        std::string servicos = kServicosNFeEmbutidos;
        for (const char* host : {"https://homologacao.nfce.fazenda.sp.gov.br/",
                                 "https://homologacao.nfe.fazenda.sp.gov.br/", "https://homnfce.sefaz.am.gov.br/",
                                 "https://hom1.nfe.fazenda.gov.br/", "https://www1.nfe.fazenda.gov.br/"})
            servicos = ReplaceAll(servicos, host, url);
        conf.WebServices().SetParamsTexto(servicos);
        // The simulator checks every signature: give it time on a busy machine.
        conf.WebServices().SetTimeOut(120000);
        conf.Arquivos().SepararPorCNPJ = true;
        conf.Arquivos().SetSepararPorDia(true);
    }

    // A new entry holding the writer tests' NFC-e (or NF-e) of the store.
    NotaFiscal& NovaNota() {
        NotaFiscal& nota = nfe.NotasFiscais().NovaNota();
        nota.NFe() = nfe.Configuracoes().Geral().ModeloDF() == moNFCe ? teste::NFCeBase() : teste::NFeBase();
        nota.NFe().infNFeSupl = TinfNFeSupl{};
        nota.NFe().ide.tpAmb = taHomologacao;
        return nota;
    }
};

}  // namespace pdv::testes
