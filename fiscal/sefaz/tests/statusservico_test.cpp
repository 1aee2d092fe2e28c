// The service-status call end to end against the SEFAZ simulator over
// HTTPS with mutual TLS, and the transport's refusals, time-outs and faults.
#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/nfewebservice.h"
#include "fiscal/sefaz/tests/componente_teste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/strutils.h"
#include "simulators/sefaz/sefazsim.h"
#include "testsupport/espera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <regex>
#include <thread>

namespace pdv::testes {
namespace {

using Relogio = std::chrono::steady_clock;

const std::string kEnvelopeSP =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
    "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\"><consStatServ "
    "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</"
    "xServ></consStatServ></nfeDadosMsg></soap12:Body></soap12:Envelope>";

// A SEFAZ simulator with a server certificate of its own choosing, trusting
// client certificates of the test CA.
std::unique_ptr<sim::SefazSim> NovoSimulador(const std::string& cert, const std::string& key) {
    sim::SefazSimConfig c;
    c.certFile = cert;
    c.keyFile = key;
    c.clientCaFile = Pki().CaCertFile();
    c.schemasDir = kSchemas;
    auto s = std::make_unique<sim::SefazSim>(c);
    EXPECT_TRUE(s->Start()) << s->Error();
    return s;
}

std::vector<std::string> Arquivos(const std::string& pasta) {
    std::vector<std::string> r;
    for (const auto& e : std::filesystem::directory_iterator(pasta))
        r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

class StatusServico : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = NovoSimulador(Pki().ServerCertFile(), Pki().ServerKeyFile());
        pasta_ = Pki().Folder() + "/docs-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(pasta_);
        dfe_ = NovoComponente();
    }
    void TearDown() override { DateTime::SetClockForTesting(nullptr); }

    std::unique_ptr<TComponenteNFeTeste> NovoComponente() {
        auto dfe = std::make_unique<TComponenteNFeTeste>();
        auto& c = dfe->Conf();
        c.Geral().SetSSLLib(libOpenSSL);
        c.Geral().SetModeloDF(moNFCe);
        c.WebServices().SetUF("SP");
        c.WebServices().SetArquivoCA(Pki().CaCertFile());
        c.WebServices().SetTimeOut(60000);  // a loaded machine under the sanitizers is slow
        c.WebServices().SetParamsTexto("[NFCe_SP_H]\nNfeStatusServico_4.00=" + Url() + "\n");
        c.Certificados().SetDadosPFX(PfxLoja());
        c.Certificados().SetSenha(kSenha);
        c.Arquivos().SetPathSalvar(pasta_);
        c.Arquivos().SetPathSchemas(kSchemas);
        dfe->OnGerarLog = [this](const std::string& l, const TVIRiDadosLog& dados, bool& tratado) {
            ConfereCodigosDoLog(l, dados);
            log_ += l + "\n";
            tratado = true;  // as the checkout's hook does
        };
        return dfe;
    }
    std::string Url() const {
        return "https://127.0.0.1:" + std::to_string(sim_->Port()) + "/ws/NFeStatusServico4.asmx";
    }

    std::unique_ptr<sim::SefazSim> sim_;
    std::unique_ptr<TComponenteNFeTeste> dfe_;
    std::string pasta_;
    std::string log_;
};

TEST_F(StatusServico, InOperationEndToEnd) {
    dfe_->Conf().WebServices().Salvar = true;
    TNFeStatusServico status(dfe_.get());
    ASSERT_TRUE(status.ExecutarServico()) << log_;
    EXPECT_EQ(status.cStat, 107);
    EXPECT_EQ(status.xMotivo, "Servico em Operacao");
    EXPECT_EQ(status.Msg, "Servico em Operacao\r\n");
    EXPECT_EQ(status.TMed, 1);
    EXPECT_TRUE(status.dhRetorno.IsZero());
    EXPECT_EQ(status.EnvelopeSoap, kEnvelopeSP);
    EXPECT_NE(log_.find("Status Código: 107\r\n"), std::string::npos) << log_;
    EXPECT_EQ(dfe_->Status(), stIdle);

    const auto reqs = sim_->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].schemaValido) << reqs[0].erroSchema;
    EXPECT_EQ(reqs[0].soapAction, "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF\"");
    EXPECT_EQ(reqs[0].contentType, "application/soap+xml; charset=utf-8");

    const auto nomes = Arquivos(pasta_);
    ASSERT_EQ(nomes.size(), 4u);
    const std::regex forma("\\d{14}-(ped-sta|ped-sta-soap|sta|sta-soap)\\.xml");
    for (const std::string& n : nomes)
        EXPECT_TRUE(std::regex_match(n, forma)) << n;
    const std::string declaracao = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    for (const std::string& n : nomes) {
        const std::string conteudo = Ler(pasta_ + n);
        if (EndsWith(n, "-ped-sta.xml")) {
            EXPECT_EQ(conteudo, declaracao + status.DadosMsg);
        }
        if (EndsWith(n, "-ped-sta-soap.xml")) {
            EXPECT_EQ(conteudo, kEnvelopeSP);
        }
        if (EndsWith(n, "-sta.xml") && !EndsWith(n, "-ped-sta.xml")) {
            EXPECT_EQ(conteudo, declaracao + status.RetWS);
        }
        EXPECT_EQ(Contar(conteudo, "<?xml"), 1) << n;
    }
}

TEST_F(StatusServico, PausedServiceAndPrefixedOrBrokenAnswers) {
    TNFeStatusServico status(dfe_.get());
    sim_->SetStatusServico(108);
    EXPECT_FALSE(status.ExecutarServico());
    EXPECT_EQ(status.cStat, 108);
    EXPECT_EQ(status.Msg, "Servico Paralisado Momentaneamente (curto prazo)\r\nManutencao programada");
    EXPECT_FALSE(status.dhRetorno.IsZero());

    sim_->SetStatusServico(107);
    for (const char* envelope : {"soap", "env", "soap12"}) {
        sim_->SetPrefixos(envelope, "ns2");
        EXPECT_TRUE(status.ExecutarServico()) << envelope << "\n" << log_;
        EXPECT_EQ(status.cStat, 107);
    }

    sim_->SetFalha(sim::SefazFalha::XmlMalformado);
    log_.clear();
    EXPECT_FALSE(status.ExecutarServico());
    EXPECT_EQ(status.cStat, 0);
    EXPECT_NE(log_.find("ERRO: WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.\n"),
              std::string::npos)
        << log_;
    // The answer cut halfway is named so, and no empty status block comes first.
    EXPECT_NE(log_.find("Erro ao obter resposta do webservice.\nResposta do webservice incompleta: o XML termina "
                        "antes de se fechar"),
              std::string::npos)
        << log_;
    EXPECT_EQ(log_.find("Status Código"), std::string::npos) << log_;
}

TEST_F(StatusServico, TwoCallsInTheSameSecondKeepBothCopies) {
    const DateTime agora = DateTime::Now();
    DateTime::SetClockForTesting([agora] { return agora; });
    TNFeStatusServico status(dfe_.get());
    ASSERT_TRUE(status.ExecutarServico()) << log_;
    ASSERT_TRUE(status.ExecutarServico()) << log_;
    const std::string p = agora.Format("yyyymmddhhnnss");
    EXPECT_EQ(Arquivos(pasta_),
              (std::vector<std::string>{p + "-ped-sta.xml", p + "-sta.xml", p + "_2-ped-sta.xml", p + "_2-sta.xml"}));
}

TEST_F(StatusServico, MissingAddressOrActionStopsTheCall) {
    struct SemURL : TNFeStatusServico {
        using TNFeStatusServico::TNFeStatusServico;
        void DefinirURL() override {
            TNFeStatusServico::DefinirURL();
            URL.clear();
        }
    };
    SemURL semUrl(dfe_.get());
    EXPECT_FALSE(semUrl.ExecutarServico());
    EXPECT_NE(log_.find("ERRO: URL não definida para: TNFeStatusServico"), std::string::npos) << log_;
    EXPECT_TRUE(sim_->Requisicoes().empty());

    // "*" in the list means a request without action.
    auto dfe = NovoComponente();
    dfe->Conf().WebServices().SetParamsTexto("[NFCe_SP_H]\nSoapAction=S\nNfeStatusServico_4.00=" + Url() +
                                             "\n[S]\nNfeStatusServico_4.00=*\n");
    TNFeStatusServico status(dfe.get());
    EXPECT_TRUE(status.ExecutarServico()) << log_;
    EXPECT_EQ(status.SoapAction, "");
    ASSERT_EQ(sim_->Requisicoes().size(), 1u);
    EXPECT_EQ(sim_->Requisicoes()[0].soapAction, "");
}

TEST_F(StatusServico, OlderLayoutCarriesTheSoapHeader) {
    dfe_->Conf().Geral().VersaoDF = ve310;
    dfe_->Conf().WebServices().SetParamsTexto("[NFCe_SP_H]\nNfeStatusServico_3.10=" + Url() + "\n");
    TNFeStatusServico status(dfe_.get());
    status.ExecutarServico();  // the simulator speaks 4.00 only
    EXPECT_NE(status.EnvelopeSoap.find("<soap12:Header><nfeCabecMsg "
                                       "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2\"><cUF>35</"
                                       "cUF><versaoDados>3.10</versaoDados></nfeCabecMsg></soap12:Header>"),
              std::string::npos)
        << status.EnvelopeSoap;
    EXPECT_EQ(status.ElementoCabecalho, "nfeCabecMsg");
}

TEST_F(StatusServico, ExpiredCertificateIsNotSent) {
    sim::TestPki::A1Request r;
    r.commonName = kRazao + ":" + kCNPJ;
    r.otherNameOid = "2.16.76.1.3.3";
    r.otherNameValue = kCNPJ;
    r.notBefore = "20200101000000Z";
    r.notAfter = "20210101120000Z";
    dfe_->Conf().Certificados().SetDadosPFX(Pki().MakeA1Pkcs12(r, kSenha, sim::TestPki::PfxForm::Default));
    TNFeStatusServico status(dfe_.get());
    EXPECT_FALSE(status.ExecutarServico());
    EXPECT_NE(log_.find("Data de Validade do Certificado já expirou: 01/01/2021"), std::string::npos) << log_;
    EXPECT_TRUE(sim_->Requisicoes().empty());
}

// ---- the facade's send ----

class Envio : public StatusServico {
protected:
    std::string Enviar(TDFeSSL& ssl) {
        std::string envelope = kEnvelopeSP;
        return ssl.Enviar(envelope, Url(),
                          "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
    }
    // The failure's text, its cause as the operator reads it, and the
    // transport's own words (for the log).
    struct Falha {
        std::string texto, motivo, detalhe;
    };
    Falha FalhaDoEnvio(TDFeSSL& ssl, const std::string& url = {}) {
        try {
            std::string envelope = kEnvelopeSP;
            ssl.Enviar(envelope, url.empty() ? Url() : url,
                       "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
        } catch (const EVIRiDFeException& e) {
            return {e.what(), e.Falha().motivo, e.Falha().detalhe};
        }
        return {"(sem erro)", {}, {}};
    }
    std::string Erro(TDFeSSL& ssl) { return FalhaDoEnvio(ssl).texto; }
};

TEST_F(Envio, ServerVerifiedAgainstTheConfiguredBundle) {
    sim::TestPki outraCA;
    const auto hostErrado = Pki().MakeServerPem("outro-host", "DNS:outro.example", -3600, 86400);
    const auto vencido = Pki().MakeServerPem("vencido", "IP:127.0.0.1,DNS:localhost", -2 * 86400, -86400);
    struct Caso {
        const char* nome;
        std::string cert, key;
        const char* motivo;  // what the operator reads
    };
    for (const Caso& c : {Caso{"outra CA", outraCA.ServerCertFile(), outraCA.ServerKeyFile(),
                               "Certificado do servidor recusado: emitido por autoridade não confiável. Confira"},
                          Caso{"host errado", hostErrado.cert, hostErrado.key,
                               "Certificado do servidor recusado: emitido para outro nome de servidor. Confira"},
                          Caso{"vencido", vencido.cert, vencido.key,
                               "Certificado do servidor recusado: certificado vencido. Confira a data e a hora"}}) {
        sim_ = NovoSimulador(c.cert, c.key);
        const Falha f = FalhaDoEnvio(dfe_->SSL());
        EXPECT_TRUE(StartsWith(f.texto, "Erro Interno: ")) << c.nome << ": " << f.texto;
        EXPECT_NE(f.texto.find("\n" + f.motivo), std::string::npos) << c.nome << ": " << f.texto;
        EXPECT_TRUE(StartsWith(f.motivo, c.motivo)) << c.nome << ": " << f.motivo;
        // The transport's words, for the log.
        EXPECT_NE(f.detalhe.find("certificate"), std::string::npos) << c.nome << ": " << f.detalhe;
        EXPECT_EQ(f.texto.find(f.detalhe), std::string::npos) << c.nome << ": " << f.texto;
        EXPECT_TRUE(sim_->Requisicoes().empty()) << c.nome;
    }
    // The system's trust store does not know the test CA either.
    sim_ = NovoSimulador(Pki().ServerCertFile(), Pki().ServerKeyFile());
    dfe_->Conf().WebServices().SetArquivoCA("");
    EXPECT_NE(FalhaDoEnvio(dfe_->SSL()).detalhe.find("certificate"), std::string::npos);
}

// The failures of the transport reach the operator in Portuguese, with
// what to do; libcurl's own words travel apart, for the log only.
TEST_F(Envio, TransportFailuresReadInPortuguese) {
    sim_->SetFalha(sim::SefazFalha::CortarConexao);
    Falha f = FalhaDoEnvio(dfe_->SSL());
    EXPECT_TRUE(StartsWith(f.motivo,
                           "Conexão interrompida durante a comunicação com o servidor. Confira a conexão de "
                           "rede (internet) e tente de novo"))
        << f.motivo;
    EXPECT_NE(f.texto.find("\n" + f.motivo), std::string::npos) << f.texto;
    EXPECT_FALSE(f.detalhe.empty());
    EXPECT_EQ(f.texto.find(f.detalhe), std::string::npos) << f.texto;
    // SEFAZ unreachable.
    const std::string url = Url();
    sim_.reset();
    f = FalhaDoEnvio(dfe_->SSL(), url);
    EXPECT_EQ(f.motivo,
              "Conexão recusada ou servidor inacessível. Confira a conexão de rede (internet) e tente de "
              "novo; se continuar, o servidor pode estar fora do ar");
    EXPECT_TRUE(StartsWith(f.texto, "Erro Interno: " + std::to_string(ECONNREFUSED) + "\n")) << f.texto;
    EXPECT_NE(f.texto.find("\n" + f.motivo), std::string::npos) << f.texto;
    EXPECT_NE(f.detalhe.find("onnect"), std::string::npos) << f.detalhe;  // libcurl's "Couldn't connect..."
    EXPECT_EQ(f.texto.find(f.detalhe), std::string::npos) << f.texto;
}

TEST_F(Envio, ClientWithoutCertificateIsRefusedBySefaz) {
    TDFeSSL& ssl = dfe_->SSL();
    ssl.UseCertificateHTTP = false;
    EXPECT_TRUE(StartsWith(Erro(ssl), "Erro Interno: "));
    EXPECT_TRUE(sim_->Requisicoes().empty());
    ssl.UseCertificateHTTP = true;
    EXPECT_NE(Enviar(ssl).find("<cStat>107</cStat>"), std::string::npos);
}

TEST_F(Envio, Http500GivesTheCodesTheDescriptionAndTheBody) {
    sim_->SetFalha(sim::SefazFalha::Http500);
    TDFeSSL& ssl = dfe_->SSL();
    const std::string direto = Erro(ssl);
    const std::string prefixo = "Erro Interno: 0\nErro HTTP: 500\nURL: " + Url() + "\n";
    EXPECT_TRUE(StartsWith(direto, prefixo)) << direto;
    EXPECT_NE(direto.find(":Fault>"), std::string::npos) << direto;
    ssl.TimeOutPorThread = true;
    const std::string thread = Erro(ssl);
    EXPECT_TRUE(StartsWith(thread, "Erro na thread de envio: " + prefixo)) << thread;

    sim_->SetFalha(sim::SefazFalha::CortarConexao);
    EXPECT_TRUE(StartsWith(Erro(ssl), "Erro na thread de envio: Erro Interno: "));
}

TEST_F(Envio, ThreadedTimeOutAbandonsTheSilentServer) {
    TDFeSSL& ssl = dfe_->SSL();
    ssl.TimeOutPorThread = true;
    // The server keeps silent far longer than any loaded machine takes to
    // give up after the time-out (the simulator's stop ends the wait).
    sim_->SetFalha(sim::SefazFalha::Atraso, 120000);
    for (const int timeOut : {1000, 800}) {  // below a second it still counts in milliseconds
        ssl.TimeOut = timeOut;
        const auto inicio = Relogio::now();
        EXPECT_EQ(Erro(ssl), "Timeout - Não foi possível obter a resposta do servidor");
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio).count();
        EXPECT_GE(ms, timeOut - 50) << timeOut;
        EXPECT_LT(ms, 60000) << timeOut;
    }

    // The next send gets its own answer once the abandoned ones gave way.
    sim_->SetFalha(sim::SefazFalha::Nenhuma);
    ssl.TimeOut = 60000;
    EXPECT_NE(Enviar(ssl).find("<cStat>107</cStat>"), std::string::npos);
    EXPECT_EQ(Erro(ssl).find("Timeout"), std::string::npos);
}

TEST_F(Envio, SendsOfOneFacadeNeverOverlap) {
    TDFeSSL& ssl = dfe_->SSL();
    // Callers live on one thread in the program; here the second caller is
    // another thread, so the certificate is loaded before both start.
    ssl.CarregarCertificadoSeNecessario();
    ssl.TimeOut = 60000;
    // The status service, telling when a request has reached it.
    std::atomic<int> chegadas{0};
    for (sim::SefazServicoDef def : sim::ServicosSefazRegistrados())
        if (def.servico == "NfeStatusServico") {
            def.responder = [&chegadas, original = def.responder](const sim::SefazChamada& chamada) {
                ++chegadas;
                return original(chamada);
            };
            sim_->RegistrarServico(def);
        }
    sim_->SetFalha(sim::SefazFalha::Atraso, 400);
    const auto inicio = Relogio::now();
    std::thread outra([&] { EXPECT_NE(Enviar(ssl).find("107"), std::string::npos); });
    // The other caller's request is at the server, held for its delay.
    ASSERT_TRUE(pdv::testing::EsperaAte([&] { return chegadas.load() == 1; }))
        << "the first send never reached the server";
    ssl.TimeOutPorThread = true;
    EXPECT_NE(Enviar(ssl).find("107"), std::string::npos);
    outra.join();
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Relogio::now() - inicio).count(), 800);
}

TEST_F(Envio, AbandonedSendOutlivesItsFacade) {
    // The status service holds each request it gets until the test lets it
    // answer, and tells when one has come: whether a send is abandoned then
    // rests on no race between its time-out and a delay at the server.
    // Shared with the server's threads, which may still ask after the test.
    struct Porta {
        std::mutex mutex;
        std::condition_variable mudou;
        bool aberta = false;
        int chegadas = 0;
    };
    const auto porta = std::make_shared<Porta>();
    for (sim::SefazServicoDef def : sim::ServicosSefazRegistrados())
        if (def.servico == "NfeStatusServico") {
            def.responder = [porta, original = def.responder](const sim::SefazChamada& chamada) {
                std::unique_lock<std::mutex> trava(porta->mutex);
                ++porta->chegadas;
                porta->mudou.wait(trava, [&] { return porta->aberta; });
                trava.unlock();
                return original(chamada);
            };
            sim_->RegistrarServico(def);
        }
    const auto abre = [&porta](bool aberta) {
        {
            std::lock_guard<std::mutex> trava(porta->mutex);
            porta->aberta = aberta;
        }
        porta->mudou.notify_all();
    };
    const auto chegadas = [&porta] {
        std::lock_guard<std::mutex> trava(porta->mutex);
        return porta->chegadas;
    };
    // Whatever the test's end, the simulator's stop finds no request held.
    struct Abre {
        std::function<void()> abre;
        ~Abre() { abre(); }
    } abreNoFim{[&abre] { abre(true); }};

    // Three sends abandoned at their time-out while their requests were at
    // the server, each facade gone at once. A busy machine may take longer
    // than a time-out to reach the server: that send was abandoned before
    // its request arrived, and the next is given twice as long.
    const std::size_t antes = sim_->Requisicoes().size();
    int abandonadas = 0;
    int timeOut = 200;
    for (int tentativa = 0; abandonadas < 3 && tentativa < 10; ++tentativa) {
        const int chegadasAntes = chegadas();
        auto dfe = NovoComponente();
        TDFeSSL& ssl = dfe->SSL();
        ssl.TimeOutPorThread = true;
        ssl.TimeOut = timeOut;
        const std::string erro = Erro(ssl);
        const bool noServidor = chegadas() > chegadasAntes;
        dfe.reset();  // the facade goes while its abandoned request is held at the server
        if (erro == "Timeout - Não foi possível obter a resposta do servidor" && noServidor) {
            ++abandonadas;
        } else {
            // Abandoned before the server had it, or the send's own time-out
            // (its connection's, as long) ended it before the wait looked.
            EXPECT_TRUE(erro == "Timeout - Não foi possível obter a resposta do servidor" ||
                        StartsWith(erro, "Erro na thread de envio: Erro Interno: 110\n"))
                << erro;
            timeOut = std::min(timeOut * 2, 60000);
        }
        // The held requests answer now, to nobody; each ends at the server
        // while nothing of its facade is left.
        abre(true);
        EXPECT_TRUE(pdv::testing::EsperaAte(
            [&] { return sim_->Requisicoes().size() >= antes + static_cast<std::size_t>(chegadas()); }));
        abre(false);
    }
    EXPECT_EQ(abandonadas, 3);
}

TEST_F(Envio, InvalidThreadParameters) {
    TDFeSSL& ssl = dfe_->SSL();
    ssl.TimeOutPorThread = true;
    std::string vazio;
    try {
        ssl.Enviar(vazio, Url(), "acao");
        ADD_FAILURE();
    } catch (const EVIRiDFeException& e) {
        EXPECT_STREQ(e.what(), "TDFeSendThread, parâmetros inválidos");
    }
}

TEST_F(Envio, OldTlsVersionsAreRefusedBeforeConnecting) {
    TDFeSSL& ssl = dfe_->SSL();
    ssl.SSLType = LT_TLSv1;
    const std::string erro = Erro(ssl);
    EXPECT_NE(erro.find(", não suporta LT_TLSv1"), std::string::npos) << erro;
    EXPECT_TRUE(sim_->Requisicoes().empty());
}

}  // namespace
}  // namespace pdv::testes
