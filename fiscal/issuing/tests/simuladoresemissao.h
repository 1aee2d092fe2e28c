#pragma once
// The peers of the issuing bench when a test needs them whole: the SEFAZ
// simulator as a program of its own (for drills whose children it must
// outlive) and the back-office simulator the bench's station is logged in
// to, so that the uploads of what it issues land there.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/digest.h"
#include "simulators/backoffice/backofficesim.h"
#include "testsupport/pingstub.h"
#include "testsupport/tempfolder.h"
#include "testsupport/testprogram.h"

namespace pdv::testes {

struct SefazPrograma {
    testing::TempFolder pasta{"drill-sefaz"};
    testing::TestProgram programa;
    int porta = 0;
    std::string ca;

    // The simulator's program (its build path), on a free port with the
    // bench's CSC and client CA; each request it answered is a line of the
    // file registro (when given), written before the answer goes.
    bool Iniciar(const std::string& executavel, const std::string& registro = "") {
        std::vector<std::string> argumentos{
            "--schemas",  kSchemas,      "--port",           "0",     "--ca-dir",
            pasta.Path(), "--client-ca", Pki().CaCertFile(), "--csc", kCNPJ + ":000001:" + kCSCEmissao};
        if (!registro.empty())
            argumentos.insert(argumentos.end(), {"--log", registro});
        const bool ok = programa.Start(executavel, argumentos, "environment");
        const std::string& saida = programa.Output();
        const std::size_t p = saida.find("https://127.0.0.1:");
        if (!ok || p == std::string::npos)
            return false;
        porta = std::atoi(saida.c_str() + p + 18);
        ca = pasta.Path() + "ca.pem";
        return porta > 0;
    }
};

class RetaguardaDaBancada {
public:
    testing::PingStub ping;
    std::unique_ptr<sim::BackofficeSimulator> sim;

    // Starts the simulator and logs the bench's station in under uuid: the
    // failure's text, empty when done.
    std::string Liga(BancadaEmissao& b, const std::string& uuid) {
        sim::BackofficeSimConfig bo;
        bo.v2Port = -1;
        bo.certFile = Pki().ServerCertFile();
        bo.keyFile = Pki().ServerKeyFile();
        bo.tenant = "LojaCentro";
        bo.operators = {{7, "maria", MD5Hex("SENHA1")}};
        sim = std::make_unique<sim::BackofficeSimulator>(bo);
        if (!sim->Start())
            return "back office: " + sim->Error();
        TRetaguarda& r = b.retaguarda;
        r.Servidor = "LocalHost";
        r.Porta = sim->Port();
        r.ArquivoCA = Pki().CaCertFile();
        r.HostVerificacao = "gateway.test";
        r.TenantID = "LojaCentro";
        r.UserAgent = "PDV 1.0.00.1";
        r.SenhaMD5 = MD5Hex("SENHA1");
        r.PontoVenda->Empresa = 1;
        r.PontoVenda->Usuario = "maria";
        r.PontoVenda->UUID = uuid;
        TRetagLogin login;
        const Status s = r.WS_Login_Post(login, "10.0.0.5", 0);
        return s.ok() ? std::string() : "login: " + s.text();
    }
};

}  // namespace pdv::testes
