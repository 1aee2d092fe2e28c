#pragma once
// The sale screen on the synchronisation's bench (the back-office simulator
// on 127.0.0.1, a logged-in client, the live database of its schema) with
// the virtual receipt printer connected: operator 7 logged in at station 3.
#include <string>

#include "checkout/tests/vendateste.h"
#include "posprinter/posprinter.h"
#include "printouts/comprovantes.h"
#include "simulators/escpos/escpossim.h"
#include "simulators/escpos/tests/escposteste.h"
#include "sync/tests/sincfixture.h"
#include "testsupport/artifacts.h"

namespace pdv::teste {

class VendaNoSimulador : public pdv::testing::SincFixture {
protected:
    void SetUp() override {
        SincFixture::SetUp();
        if (HasFatalFailure())
            return;
        r.PontoVenda->IdUsuario = 7;
        r.PontoVenda->Logado = true;
        r.PontoVenda->Impressora = "TCP:127.0.0.1:" + std::to_string(impressoraVirtual.Start());
        estado.DefineEstacao(r.PontoVenda.get());
        impressora.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
        impressora.ControlePorta = false;  // one connection, held from here to the end
        impressora.SetPorta(r.PontoVenda->Impressora);
        impressora.Ativar();
    }
    void TearDown() override {
        impressoraVirtual.Stop();
        SincFixture::TearDown();
    }

    // What the receipts print with: this printer, data module, station,
    // issuer, login and opening.
    void PreencheAmbiente(TAmbienteComprovantes& a) {
        a.PosPrinter = &impressora;
        a.Dados = &dm;
        a.PontoVenda = r.PontoVenda.get();
        a.Emitente = &sinc.Emitente;
        a.Login = &estado.Operador.Login;
        a.Abertura = &estado.Caixa.AberturaAtual;
        a.PastaConfig = cache.Path();
    }
    // What the virtual printer received once it made `cortes` cuts; its page
    // goes to the artifact of that name.
    std::string Impresso(int cortes) {
        impressora.Desativar();
        pdvsim::teste::EsperarCortes(impressoraVirtual, cortes);
        std::string png;
        impressoraVirtual.WithPrinter([&](pdvsim::EscPosPrinter& p) { png = p.PagePng(); });
        pdv::testing::WriteArtifact(artefato, png);
        return impressoraVirtual.Received();
    }

    std::string artefato = "venda/canhotos.png";
    TEstadoTelas estado;
    ServicosFalsos servicosVenda;
    PagamentoFalso pagamento;
    VisorFalso visor;
    TVendaTela venda{estado, dm, r, sinc.Emitente, servicosVenda, pagamento, visor};
    pdvsim::EscPosSimulator impressoraVirtual;
    TVIRiPosPrinter impressora;
};

}  // namespace pdv::teste
