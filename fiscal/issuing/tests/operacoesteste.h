#pragma once
// The fiscal component of the checkout against the SEFAZ simulator, shared
// by the tests of its SEFAZ operations and of its service set.

#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/issuing_teste.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/servicosembutidos.h"
#include "platform/fileutils.h"
#include "simulators/sefaz/autorizacao.h"
#include "simulators/sefaz/sefazsim.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pdv::testes {

// A print-out that counts what it is asked to print.
class DANFeContador : public DANFeTeste {
public:
    void ImprimirDANFE(const TNFe* nfe) override { impressos.push_back(nfe); }
    void ImprimirEVENTO(const TNFe*) override { ++eventos; }

    std::vector<const TNFe*> impressos;
    int eventos = 0;
};

// The fiscal component of the checkout against the SEFAZ simulator: the
// services list built into the program with some addresses moved to the
// simulator, the server checked against the test CA, every error handled by
// the log hook as the checkout's hook does.
class OperacoesNFe : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = SimuladorSefaz();
        ASSERT_TRUE(sim_);
        comp_.ApontaSimulador(*sim_);
        comp_.nfe.Configuracoes().WebServices().SetIntervaloTentativas(1000);
        comp_.nfe.OnGerarLog = [this](const std::string& linha, const TVIRiDadosLog&, bool& tratado) {
            log_ += linha + "\n";
            tratado = true;
        };
    }

    // Documents of the store issued a minute ago, numbered from 100.
    void Notas(int quantas) {
        for (int i = 0; i < quantas; ++i) {
            TNFe& nfe = comp_.NovaNota().NFe();
            nfe.ide.nNF = 100 + i;
            nfe.ide.dEmi = DateTime::Now().AddSeconds(-60);
        }
    }
    // Where the authorised document of the key is saved: the documents'
    // folder, the issuer's CNPJ, the month and the day (the day before when
    // midnight fell since it was saved).
    std::string ArquivoAutorizado(const std::string& chave) const {
        const auto arquivo = [&](const DateTime& dia) {
            return comp_.pasta.Path() + "nfe/" + kCNPJ + "/" + dia.Format("yyyymm/dd") + "/" + chave + "-nfe.xml";
        };
        const DateTime agora = DateTime::Now();
        return FileExists(arquivo(agora.AddDays(-1))) ? arquivo(agora.AddDays(-1)) : arquivo(agora);
    }
    // NFC-e authorised by the simulated SEFAZ one by one (an NFC-e batch
    // holds one document), the set holding them afterwards.
    void NotasAutorizadas(int quantas) {
        TNotasFiscais& notas = comp_.nfe.NotasFiscais();
        std::vector<std::string> autorizadas;
        for (int i = 0; i < quantas; ++i) {
            notas.Clear();
            Notas(1);
            notas[0].NFe().ide.nNF = 200 + i;
            ASSERT_TRUE(comp_.nfe.Enviar("9", false, true)) << log_;
            ASSERT_EQ(notas[0].ObterCStat(), 100);
            autorizadas.push_back(notas[0].XMLOriginal());
        }
        notas.Clear();
        for (const std::string& xml : autorizadas)
            ASSERT_TRUE(notas.CarregarTextoXML(xml));
        sim_->LimparRequisicoes();
        log_.clear();
    }
    int Requisicoes(const std::string& servico) const {
        int n = 0;
        for (const auto& r : sim_->Requisicoes())
            n += r.servico == servico;
        return n;
    }
    std::string UltimoDocumento(const std::string& servico) const {
        std::string doc;
        for (const auto& r : sim_->Requisicoes())
            if (r.servico == servico)
                doc = r.documento;
        return doc;
    }

    ComponenteEmissao comp_;
    std::unique_ptr<sim::SefazSim> sim_;
    std::string log_;
};

}  // namespace pdv::testes
