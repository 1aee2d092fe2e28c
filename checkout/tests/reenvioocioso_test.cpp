// The idle till's re-send of its off-line documents, on a fake clock with
// fake services: when the status check is made, when its answer starts the
// uploads (and whether they wait between attempts), what stops or defers it
// and what becomes of input that comes while the uploads run.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "backoffice/tpontovenda.h"
#include "checkout/reenvioocioso.h"
#include "testsupport/clockoverride.h"

namespace pdv {
namespace {

class ServicosFalsos : public IServicosReenvioOcioso {
public:
    int PendentesOffline() override { return pendentes; }
    bool Ocupado() override { return ocupado; }
    void PreparaConsulta() override { ++preparadas; }
    bool SefazEmOperacao(std::string& motivo) override {
        ++consultas;
        motivo = sefazNoAr ? "107 - Servico em Operacao" : "Falha de conexão";
        return sefazNoAr;
    }
    void ReenviaPendentes(bool semEspera) override {
        envios.push_back(semEspera);
        if (durante)
            durante();
    }

    int pendentes = 1;
    bool ocupado = false;
    std::atomic<bool> sefazNoAr{false};
    int preparadas = 0;
    std::atomic<int> consultas{0};
    std::vector<bool> envios;  // the wait lifted or not, per run
    std::function<void()> durante;  // while the uploads run
};

class ReenvioOcioso : public ::testing::Test {
protected:
    void SetUp() override {
        pv.Logado = true;
        estado.DefineEstacao(&pv);
        estado.Caixa.DefineStatus(TStatusCaixa::CaixaLivre);
    }
    // One tick of the window's timer, and the worker's answer awaited, as
    // the next tick would find it some seconds later.
    void Tick() {
        ocioso.Tick();
        ocioso.AguardaConsulta();
    }
    void Passa(int segundos) { agora = agora.AddSeconds(segundos); }

    DateTime agora = *DateTime::Encode(2026, 12, 15, 22, 0, 0);
    pdv::testing::ClockOverride relogio{[this] { return agora; }};
    TPontoVenda pv;
    TEstadoTelas estado;
    ServicosFalsos servicos;
    TReenvioOcioso ocioso{estado, servicos};
};

TEST_F(ReenvioOcioso, SendsAsSoonAsSefazAnswersAndOnlyTheFirstRunSkipsTheWait) {
    Tick();  // SEFAZ away
    EXPECT_EQ(servicos.consultas, 1);
    EXPECT_EQ(servicos.preparadas, 1);
    ocioso.Tick();
    EXPECT_TRUE(servicos.envios.empty());
    Passa(30);
    Tick();  // within the interval: no new check
    EXPECT_EQ(servicos.consultas, 1);

    servicos.sefazNoAr = true;
    Passa(30);
    Tick();
    ocioso.Tick();
    EXPECT_EQ(servicos.consultas, 2);
    // SEFAZ has just come back: the first run sends without waiting.
    EXPECT_EQ(servicos.envios, std::vector<bool>{true});

    // Still pending (refused, or the back office away): the next runs keep
    // the wait between two attempts of a document.
    Passa(60);
    Tick();
    ocioso.Tick();
    EXPECT_EQ(servicos.envios, (std::vector<bool>{true, false}));

    // A sale issued off line meanwhile: SEFAZ was away, so no wait either.
    servicos.pendentes = 2;
    Passa(60);
    Tick();
    ocioso.Tick();
    EXPECT_EQ(servicos.envios, (std::vector<bool>{true, false, true}));

    // SEFAZ away again and back: the wait is lifted once more.
    servicos.sefazNoAr = false;
    Passa(60);
    Tick();
    ocioso.Tick();
    servicos.sefazNoAr = true;
    Passa(60);
    Tick();
    ocioso.Tick();
    EXPECT_EQ(servicos.envios, (std::vector<bool>{true, false, true, true}));

    // Nothing pending: SEFAZ is not asked.
    servicos.pendentes = 0;
    Passa(60);
    Tick();
    ocioso.Tick();
    EXPECT_EQ(servicos.consultas, 6);
    EXPECT_EQ(servicos.envios.size(), 4u);
}

TEST_F(ReenvioOcioso, NoCheckUnlessTheTillIsIdle) {
    struct Caso {
        const char* nome;
        std::function<void(TEstadoTelas&, ServicosFalsos&)> muda;
    } casos[] = {
        {"venda aberta", [](TEstadoTelas& e, ServicosFalsos&) { e.Venda.Cupom.num_cupom = 12; }},
        {"em venda", [](TEstadoTelas& e, ServicosFalsos&) { e.Caixa.DefineStatus(TStatusCaixa::EmVenda); }},
        {"bloqueado", [](TEstadoTelas& e, ServicosFalsos&) { e.Caixa.DefineStatus(TStatusCaixa::Bloqueado); }},
        {"sem operador", [](TEstadoTelas& e, ServicosFalsos&) { e.Operador.Estacao->Logado = false; }},
        {"sincronizando", [](TEstadoTelas& e, ServicosFalsos&) { e.Ocupado.Sincronizacao = true; }},
        {"emitindo", [](TEstadoTelas& e, ServicosFalsos&) { e.Ocupado.Emissao = true; }},
        {"processando", [](TEstadoTelas& e, ServicosFalsos&) { e.Ocupado.Processamento = true; }},
        {"tela ocupada", [](TEstadoTelas&, ServicosFalsos& s) { s.ocupado = true; }},
        {"nada pendente", [](TEstadoTelas&, ServicosFalsos& s) { s.pendentes = 0; }},
    };
    for (const Caso& c : casos) {
        TPontoVenda estacao;
        estacao.Logado = true;
        TEstadoTelas e;
        e.DefineEstacao(&estacao);
        e.Caixa.DefineStatus(TStatusCaixa::CaixaLivre);
        ServicosFalsos s;
        s.sefazNoAr = true;
        c.muda(e, s);
        TReenvioOcioso r(e, s);
        r.Tick();
        EXPECT_FALSE(r.Consultando()) << c.nome;
        r.AguardaConsulta();
        r.Tick();
        EXPECT_EQ(s.consultas, 0) << c.nome;
        EXPECT_TRUE(s.envios.empty()) << c.nome;
    }
    // A till not yet opened (or waiting for its closing) is idle too.
    estado.Caixa.DefineStatus(TStatusCaixa::FaltaAbertura);
    Tick();
    EXPECT_EQ(servicos.consultas, 1);
}

TEST_F(ReenvioOcioso, ASaleStartedDuringTheCheckDefersTheRun) {
    servicos.sefazNoAr = true;
    ocioso.Tick();
    // The cashier scans while SEFAZ is asked: its answer is dropped.
    estado.Caixa.DefineStatus(TStatusCaixa::EmVenda);
    estado.Venda.Cupom.num_cupom = 7;
    ocioso.AguardaConsulta();
    ocioso.Tick();
    EXPECT_TRUE(servicos.envios.empty());
    Passa(120);
    Tick();
    EXPECT_EQ(servicos.consultas, 1);  // none during the sale
    // The sale over, the check is made again at once.
    estado.Venda.Cupom.num_cupom = 0;
    estado.Caixa.DefineStatus(TStatusCaixa::CaixaLivre);
    Tick();
    ocioso.Tick();
    EXPECT_EQ(servicos.consultas, 2);
    EXPECT_EQ(servicos.envios, std::vector<bool>{true});
}

TEST_F(ReenvioOcioso, InputDuringTheUploadsIsKeptAndHandedBackInOrder) {
    servicos.sefazNoAr = true;
    std::vector<std::string> ordem;
    servicos.durante = [&] {
        ordem.push_back("envio");
        EXPECT_TRUE(ocioso.Enviando());
        EXPECT_TRUE(ocioso.Adia([&] { ordem.push_back("7891000315507"); }));
        EXPECT_TRUE(ocioso.Adia([&] { ordem.push_back("F2"); }));
        // The window's timer, run by the uploads' own event pumping.
        Passa(600);
        ocioso.Tick();
        ordem.push_back("fim do envio");
    };
    Tick();
    ocioso.Tick();
    EXPECT_EQ(ordem, (std::vector<std::string>{"envio", "fim do envio", "7891000315507", "F2"}));
    EXPECT_EQ(servicos.envios.size(), 1u);
    EXPECT_FALSE(ocioso.Enviando());
    // Outside a run the caller acts at once.
    EXPECT_FALSE(ocioso.Adia([&] { ordem.push_back("nunca"); }));
    EXPECT_EQ(ordem.size(), 4u);
}

}  // namespace
}  // namespace pdv
