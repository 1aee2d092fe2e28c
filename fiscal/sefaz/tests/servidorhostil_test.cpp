// The status call against servers that misbehave: answers without end or
// trickled, TLS versions no side shares, a handshake never answered, and
// answers that cannot be read. Each ends as a failure that tells what
// happened, in bounded time and memory.
#include "fiscal/sefaz/nfewebservice.h"
#include "fiscal/sefaz/tests/componente_teste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "testsupport/loopback.h"

#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace pdv::testes {
namespace {

using Relogio = std::chrono::steady_clock;
using namespace std::chrono_literals;

class ServidorHostil : public ::testing::Test {
protected:
    // A TLS server of the test CA on loopback; ajustar may narrow its TLS.
    void Iniciar(const std::function<void(httplib::Server&)>& rotas,
                 const std::function<void(SSL_CTX*)>& ajustar = nullptr) {
        auto ssl = std::make_unique<httplib::SSLServer>(Pki().ServerCertFile().c_str(), Pki().ServerKeyFile().c_str());
        ASSERT_TRUE(ssl->is_valid());
        // One request a connection: a connection the client keeps would
        // hold the server's stop at the end of a case for the whole
        // keep-alive time.
        ssl->set_keep_alive_max_count(1);
        if (ajustar)
            ajustar(ssl->ssl_context());
        servidor_ = std::make_unique<pdv::testing::LoopbackServer>(std::move(ssl));
        rotas(**servidor_);
        ASSERT_TRUE(servidor_->Start());
        Configurar(servidor_->Url("https", "/ws/NFeStatusServico4.asmx"));
    }

    void Configurar(const std::string& url) {
        dfe_ = std::make_unique<TComponenteNFeTeste>();
        auto& c = dfe_->Conf();
        c.Geral().SetSSLLib(libOpenSSL);
        c.Geral().SetModeloDF(moNFCe);
        c.Geral().Salvar = false;
        c.Arquivos().SetPathSalvar(Pki().Folder() + "/docs-hostil/");
        c.WebServices().SetUF("SP");
        c.WebServices().SetArquivoCA(Pki().CaCertFile());
        c.WebServices().SetParamsTexto("[NFCe_SP_H]\nNfeStatusServico_4.00=" + url + "\n");
        c.Certificados().SetDadosPFX(PfxLoja());
        c.Certificados().SetSenha(kSenha);
        c.Arquivos().SetPathSchemas(kSchemas);
        dfe_->OnGerarLog = [this](const std::string& l, const TVIRiDadosLog& dados, bool& tratado) {
            ConfereCodigosDoLog(l, dados);
            log_ += l + "\n";
            tratado = true;
        };
    }

    // Runs the status call; false is expected of every server here.
    bool Executar(int timeOutMs) {
        dfe_->SSL().TimeOut = timeOutMs;
        TNFeStatusServico status(dfe_.get());
        const auto inicio = Relogio::now();
        const bool ok = status.ExecutarServico();
        decorrido_ = Relogio::now() - inicio;
        cStat_ = status.cStat;
        return ok;
    }

    // The call is classed as a time-out (ETIMEDOUT), and libcurl's text says
    // so. libcurl words it "... timed out after N milliseconds" or, when the
    // deadline is found passed inside the TLS handshake (a descheduled
    // process on a loaded machine), "SSL connection timeout".
    bool EndedAsTimeOut() const {
        return log_.find("Erro Interno: " + std::to_string(ETIMEDOUT) + "\n") != std::string::npos &&
               (log_.find("timed out") != std::string::npos || log_.find("connection timeout") != std::string::npos);
    }

    std::unique_ptr<pdv::testing::LoopbackServer> servidor_;
    std::unique_ptr<TComponenteNFeTeste> dfe_;
    std::string log_;
    Relogio::duration decorrido_{};
    int cStat_ = -1;
};

TEST_F(ServidorHostil, AnswerWithoutEndIsCutAtTheCap) {
    // 64 MiB of a body that never becomes XML, far beyond the cap.
    Iniciar([](httplib::Server& s) {
        s.Post(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/soap+xml", [](std::size_t enviado, httplib::DataSink& sink) {
                static const std::string bloco(1 << 16, 'x');
                if (enviado >= (64u << 20)) {
                    sink.done();
                    return true;
                }
                return sink.write(bloco.data(), bloco.size());
            });
        });
    });
    EXPECT_FALSE(Executar(30000));
    EXPECT_NE(log_.find("Resposta do servidor maior que 16777216 bytes"), std::string::npos) << log_.substr(0, 2000);
    EXPECT_LT(log_.size(), 10000u) << "no part of the answer is logged";
}

TEST_F(ServidorHostil, TrickledAnswerEndsAtTheDeadline) {
    // A byte every 100 ms for two minutes: every single wait is short.
    std::atomic<bool> parar{false};
    Iniciar([&parar](httplib::Server& s) {
        s.Post(".*", [&parar](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/soap+xml",
                                             [&parar](std::size_t enviado, httplib::DataSink& sink) {
                                                 if (enviado >= 1200 || parar) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 std::this_thread::sleep_for(100ms);  // deliberately slow
                                                 return sink.write("<", 1);
                                             });
        });
    });
    EXPECT_FALSE(Executar(1000));
    parar = true;
    EXPECT_LT(decorrido_, 60000ms);
    EXPECT_TRUE(EndedAsTimeOut()) << log_;
}

TEST_F(ServidorHostil, TlsFailuresTellWhatHappened) {
    struct Caso {
        const char* nome;
        TSSLType cliente;
        int minimo, maximo;
    };
    for (const Caso& c : {Caso{"server at TLS 1.2, client at 1.3", LT_TLSv1_3, TLS1_2_VERSION, TLS1_2_VERSION},
                          Caso{"server at TLS 1.0/1.1", LT_TLSv1_2, TLS1_VERSION, TLS1_1_VERSION}}) {
        log_.clear();
        Iniciar([](httplib::Server& s) { s.Post(".*", [](const httplib::Request&, httplib::Response&) {}); },
                [&c](SSL_CTX* ctx) {
                    SSL_CTX_set_security_level(ctx, 0);
                    SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
                    SSL_CTX_set_min_proto_version(ctx, c.minimo);
                    SSL_CTX_set_max_proto_version(ctx, c.maximo);
                });
        dfe_->SSL().SSLType = c.cliente;
        EXPECT_FALSE(Executar(60000)) << c.nome;
        EXPECT_EQ(log_.find("Certificado do servidor recusado"), std::string::npos) << c.nome << ": " << log_;
        EXPECT_NE(log_.find("version"), std::string::npos) << c.nome << ": " << log_;
        servidor_.reset();
    }
}

TEST_F(ServidorHostil, HandshakeNeverAnswered) {
    // A port that takes connections and says nothing.
    const pdv::testing::LoopbackListener mudo;
    ASSERT_NE(mudo.Port(), 0);
    Configurar("https://127.0.0.1:" + std::to_string(mudo.Port()) + "/ws/NFeStatusServico4.asmx");
    EXPECT_FALSE(Executar(800));
    EXPECT_LT(decorrido_, 60000ms);
    EXPECT_EQ(log_.find("Certificado do servidor recusado"), std::string::npos) << log_;
    EXPECT_TRUE(EndedAsTimeOut()) << log_;
}

TEST_F(ServidorHostil, HtmlPageWithStatus200IsNamedSo) {
    // A maintenance page a gateway gives in place of the service.
    Iniciar([](httplib::Server& s) {
        s.Post(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<!DOCTYPE html><html><body>Em manutencao</body></html>", "text/html");
        });
    });
    EXPECT_FALSE(Executar(5000));
    EXPECT_NE(log_.find("Erro ao obter resposta do webservice.\nO webservice respondeu com uma página HTML, não com "
                        "uma mensagem SOAP.\n<!DOCTYPE html>"),
              std::string::npos)
        << log_;
    EXPECT_EQ(log_.find("Status Código"), std::string::npos) << log_;
}

TEST_F(ServidorHostil, UnreadableAnswerIsAFailureWithItsReason) {
    struct Caso {
        const char* nome;
        std::string documento;
        const char* motivo;
        bool utf16 = false;  // the whole answer in UTF-16 (little-endian, with its mark)
    };
    const std::string ns = "http://www.portalfiscal.inf.br/nfe";
    // The answer document sent escaped, as the result element's text.
    const auto escapado = [&](const std::string& antes, const std::string& xMotivo) {
        return antes + "&lt;retConsStatServ xmlns=&quot;" + ns +
               "&quot; versao=&quot;4.00&quot;&gt;&lt;tpAmb&gt;2&lt;/tpAmb&gt;&lt;cStat&gt;107&lt;/"
               "cStat&gt;&lt;xMotivo&gt;" +
               xMotivo + "&lt;/xMotivo&gt;&lt;/retConsStatServ&gt;";
    };
    for (const Caso& c :
         {Caso{"malformed", "<retConsStatServ xmlns=\"" + ns + "\"><tpAmb>2</tpAmb><cStat>107</cStat>",
               "o documento não é XML bem formado: o documento termina antes de se fechar"},
          Caso{"DOCTYPE",
               "<!DOCTYPE r [<!ENTITY e \"107\">]><retConsStatServ xmlns=\"" + ns +
                   "\"><cStat>&e;</cStat></retConsStatServ>",
               "DOCTYPE"},
          Caso{"entidade sem DOCTYPE",
               "<retConsStatServ xmlns=\"" + ns + "\"><!ENTITY e \"107\"><cStat>&e;</cStat></retConsStatServ>",
               "entidades"},
          // The envelope's own document type declares what its result refers to.
          Caso{"DOCTYPE do envelope",
               "<!DOCTYPE soap:Envelope [<!ENTITY file SYSTEM \"file:///etc/passwd\">]>|<retConsStatServ xmlns=\"" +
                   ns + "\"><tpAmb>2</tpAmb><cStat>107</cStat><xMotivo>&file;</xMotivo></retConsStatServ>",
               "DOCTYPE"},
          Caso{"entidade nao declarada",
               "<retConsStatServ xmlns=\"" + ns +
                   "\"><tpAmb>2</tpAmb><cStat>107</cStat><xMotivo>&file;</xMotivo></retConsStatServ>",
               "referência à entidade &file;"},
          // Escaped, the document's own references are those its reader sees.
          Caso{"entidade nao declarada, escapada", escapado("", "&amp;ent;"), "referência à entidade &ent;"},
          Caso{"entidade nao declarada, escapada por codigo", escapado("", "&#38;ent;"), "referência à entidade &ent;"},
          Caso{"DOCTYPE escapado", escapado("&lt;!DOCTYPE r [&lt;!ENTITY ent &quot;107&quot;&gt;]&gt;", "&amp;ent;"),
               "DOCTYPE"},
          Caso{"DOCTYPE escapado por codigo",
               escapado("&#60;!DOCTYPE r [&#x3C;!ENTITY ent &quot;107&quot;&#62;]&gt;", "x"), "DOCTYPE"},
          // A reference to no character is never decoded into the document.
          Caso{"referencia invalida, escapada", escapado("", "a&#0;b"),
               "o documento veio escapado, e o texto não se lê: referência a um caractere que o XML não admite"},
          Caso{"surrogate, escapado", escapado("", "&#xD800;"), "referência a um caractere que o XML não admite"},
          Caso{"& solto, escapado", escapado("", "R & D"), "o texto não se lê: \"&\" ou \"<\" solto no texto"},
          Caso{"UTF-16",
               "<retConsStatServ xmlns=\"" + ns +
                   "\" versao=\"4.00\"><tpAmb>2</tpAmb><cStat>107</cStat><xMotivo>Servico em "
                   "Operacao</xMotivo></retConsStatServ>",
               "Resposta do webservice ilegível: veio em UTF-16, e só se leem respostas em UTF-8", true}}) {
        log_.clear();
        // Before "|": what stands ahead of the envelope.
        const std::size_t barra = c.documento.find("|<");
        const std::string antes = barra == std::string::npos ? "" : c.documento.substr(0, barra);
        const std::string documento = barra == std::string::npos ? c.documento : c.documento.substr(barra + 1);
        std::string corpo = antes +
                            "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body>"
                            "<nfeResultMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">" +
                            documento + "</nfeResultMsg></soap:Body></soap:Envelope>";
        if (c.utf16) {
            std::string utf16 = "\xFF\xFE";
            for (char ch : "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + corpo)
                utf16 += std::string{ch, '\0'};
            corpo = utf16;
        }
        const std::string tipo = c.utf16 ? "application/soap+xml; charset=utf-16" : "application/soap+xml";
        Iniciar([corpo, tipo](httplib::Server& s) {
            s.Post(".*", [corpo, tipo](const httplib::Request&, httplib::Response& res) {
                res.set_content(corpo, tipo.c_str());
            });
        });
        dfe_->Conf().WebServices().Ambiente = taHomologacao;
        EXPECT_FALSE(Executar(60000)) << c.nome;
        EXPECT_NE(log_.find("ERRO: "), std::string::npos) << c.nome << ": " << log_;
        EXPECT_NE(log_.find("Resposta do webservice ilegível: "), std::string::npos) << c.nome << ": " << log_;
        EXPECT_NE(log_.find(c.motivo), std::string::npos) << c.nome << ": " << log_;
        EXPECT_EQ(log_.find("Entity"), std::string::npos) << c.nome << ": " << log_;
        EXPECT_EQ(log_.find('\0'), std::string::npos) << c.nome << ": the answer's bytes are shown";
        // Named once, with no status block of empty fields before it (and
        // never taken for production).
        EXPECT_EQ(log_.find("Resposta do webservice ilegível: "), log_.rfind("Resposta do webservice ilegível: "))
            << c.nome << ": " << log_;
        EXPECT_EQ(log_.find("Status Código"), std::string::npos) << c.nome << ": " << log_;
        EXPECT_EQ(log_.find("Ambiente: 1"), std::string::npos) << c.nome << ": " << log_;
        servidor_.reset();
    }
}

}  // namespace
}  // namespace pdv::testes
