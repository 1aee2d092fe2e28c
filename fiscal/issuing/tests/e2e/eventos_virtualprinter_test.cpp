// A sale authorised by the SEFAZ simulator, reprinted and then cancelled,
// each receipt printed by the receipt-printer DANFC-e over TCP to the
// virtual printer and read back from its page.

#include "fiscal/issuing/tests/eventosteste.h"
#include "posprinter/posprinter.h"
#include "printouts/danfeescpos.h"
#include "simulators/escpos/escpossim.h"
#include "testsupport/artifacts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace pdv::testes {
namespace {

// Fixture that puts a real receipt printer object and DANFC-e between the fiscal component and a
// simulated printer listening on a local port. SetUp wires them together, the test issues a
// receipt, and Pagina waits for it, returns its text and empties the page for the next one.
class EventosImpressora : public EventosSefaz {
protected:
    void SetUp() override {
        EventosSefaz::SetUp();
        impressora_.SetModelo(TVIRiPosPrinterModelo::ppEscPosEpson);
        // Start() gives the port number, so the simulator must be started before the printer's
        // address can be written.
        impressora_.SetPorta("TCP:127.0.0.1:" + std::to_string(virtual_.Start()));
        danfce_.SetPosPrinter(&impressora_);
        danfce_.SetTipoDANFE(tiNFCe);
        danfce_.MostraPreview = false;
        danfce_.Sistema = "Belvarin PDV";
        comp_.nfe.SetDANFE(&danfce_);
        estacao_.impressora = impressora_.Porta();
    }
    void TearDown() override {
        // danfce_ belongs to this class and is destroyed before the base's members, so the
        // component must let go of it first.
        comp_.nfe.SetDANFE(nullptr);
        EventosSefaz::TearDown();
    }

    // The text lines of the page once the printer made `cortes` cuts.
    std::string Pagina(int cortes, const std::string& nome) {
        impressora_.Desativar();
        std::string texto, png;
        for (int i = 0; i < 6000; ++i) {  // up to a minute on a loaded machine
            bool pronto = false;
            // Read through WithPrinter on every turn. If the minute runs out nothing fails here:
            // the text gathered so far is returned and the caller's searches report it.
            virtual_.WithPrinter([&](pdvsim::EscPosPrinter& p) { pronto = p.Cuts() >= cortes; });
            if (pronto)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        virtual_.WithPrinter([&](pdvsim::EscPosPrinter& p) {
            for (const auto& l : p.Lines())
                texto += l.text + "\n";
            png = p.PagePng();
        });
        testing::WriteArtifact("eventos/" + nome + ".png", png);
        // Both calls in the test ask for one cut, which counts on the first receipt being gone by
        // the second.
        virtual_.Clear();
        return texto;
    }

    pdvsim::EscPosSimulator virtual_;
    TVIRiPosPrinter impressora_;
    TVIRiNFeDANFeESCPOS danfce_;
    TSQLCupom cupom_;
};

TEST_F(EventosImpressora, ReprintThenCancellationReceipt) {
    Venda(41);
    const std::string chave = Autoriza(41);
    ASSERT_EQ(chave.size(), 44u) << logComp_;

    const pdv::Status reimpresso = eventos_.ReimprimirCupom(41);
    ASSERT_TRUE(reimpresso.ok()) << reimpresso;
    const std::string danfce = Pagina(1, "reimpressao");
    // Sale 41 is printed with its number padded to nine digits.
    for (const char* trecho : {"LOJA TESTE LTDA", "Valor total R$", "NFC-e nº 000000041", "Protocolo de Autoriza"})
        EXPECT_NE(danfce.find(trecho), std::string::npos) << trecho << "\n" << danfce;

    const pdv::Status cancelado = eventos_.CancelarNFCe(cupom_, 41, 2007, 99);
    ASSERT_TRUE(cancelado.ok()) << cancelado << logComp_;
    const std::string evento = Pagina(1, "cancelamento");
    // The event protocol is read from cupom_ after the cancellation, so this list cannot be built
    // earlier.
    for (const std::string& trecho :
         {std::string("EVENTO"), std::string("Cancelamento"), std::string("Evento registrado e vinculado a NF-e"),
          std::to_string(cupom_.protocolo_evento), std::string("Cliente desistiu")})
        EXPECT_NE(evento.find(trecho), std::string::npos) << trecho << "\n" << evento;
}

}  // namespace
}  // namespace pdv::testes
