#pragma once
// The back-office client against the simulator on 127.0.0.1: a test CA made
// once per suite, the simulator with two operators (the client's, and
// another one at the same station), a ping stand-in and a client set up as
// the main window and the login screen leave it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testsupport/logcapture.h"
#include "testsupport/pingstub.h"
#include "backoffice/tretaguarda.h"
#include "platform/digest.h"
#include "simulators/backoffice/backofficesim.h"
#include "simulators/pki/testpki.h"

namespace pdv::testing {

class SimFixture : public sim::WithSuitePki<::testing::Test> {
protected:
    // v2Port: -1 no v2 server, 0 a free port. dataDir:
    // the simulator's data folder ("" = none). port: 0 a free one. estado:
    // the file of what it was sent ("" = memory only).
    void StartSimulator(int v2Port = -1, const std::string& dataDir = "", std::int32_t generatedProducts = 0,
                        int port = 0, const std::string& estado = "") {
        ASSERT_TRUE(pki_->Ok()) << pki_->Error();
        sim::BackofficeSimConfig config;
        config.port = port;
        config.v2Port = v2Port;
        config.dataDir = dataDir;
        config.generatedProducts = generatedProducts;
        config.estadoArquivo = estado;
        config.certFile = pki_->ServerCertFile();
        config.keyFile = pki_->ServerKeyFile();
        config.tenant = "LojaCentro";
        config.operators = {{7, "maria", MD5Hex("SENHA1")}, {8, "joao", MD5Hex("SENHA2")}};
        sim = std::make_unique<sim::BackofficeSimulator>(config);
        ASSERT_TRUE(sim->Start()) << sim->Error();

        r.Servidor = "LocalHost";
        r.Porta = sim->Port();
        r.TempoLimiteLeituraPost = 60000;  // a loaded machine under the sanitizers answers slowly
        r.TempoLimiteConexao = 60000;  // and its TLS handshakes too
        if (v2Port >= 0)
            r.PortaV2 = sim->V2Port();
        r.ArquivoCA = pki_->CaCertFile();
        r.HostVerificacao = "gateway.test";
        r.TenantID = "LojaCentro";
        r.UserAgent = "PDV 1.0.00.1";
        r.SenhaMD5 = MD5Hex("SENHA1");
        r.PontoVenda->Empresa = 12;
        r.PontoVenda->NumPdv = 3;
        r.PontoVenda->UUID = "{AB-12 cd}/é";
        r.PontoVenda->Usuario = "maria";
    }
    void SetUp() override { StartSimulator(); }
    void TearDown() override {
        if (sim)
            sim->Stop();
    }

    Status Login() {
        TRetagLogin login;
        return r.WS_Login_Post(login, "10.0.0.5", 345);
    }
    sim::SimRequest LastRequest() const {
        const auto all = sim->Requests();
        return all.empty() ? sim::SimRequest{} : all.back();
    }

    PingStub ping;
    LogCapture log;
    std::unique_ptr<sim::BackofficeSimulator> sim;
    TRetaguarda r;
};

}  // namespace pdv::testing
