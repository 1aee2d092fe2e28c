// The uploads between sales against the simulator and a real live database.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <string>

#include "platform/strutils.h"
#include "sync/tests/sincfixture.h"

namespace pdv::testing {
namespace {

// Seeds pending rows straight into the local database, runs the between-sales upload and checks
// what came of it. Each helper writes rows with the sent flag at 0. ProcessamentoEntreCupons then
// posts them to the simulator, where Falha makes chosen requests fail until ClearFault. A test
// reads the outcome from the flag columns, from the requests and records the simulator holds, and
// from the captions and the log. Request counts and captions add up across runs unless a test
// clears them, so many expected numbers are totals.
class EntreCupons : public SincFixture {
protected:
    // Writes a closed, unsent opening and its withdrawals, one per minute from 10:01, with the
    // last one marked as the closing. Withdrawal 2 gets data_hora 20261214100200, which a fault
    // can match. With retiradas at 0 no withdrawal is written.
    void Abertura(const std::string& id, int retiradas) {
        Exec(
            "INSERT INTO pdv_abertura (id_abertura, data_abertura, num_pdv, id_usuario_fk, fechada, enviada) "
            "VALUES ('" +
            id + "', '2026-12-14 08:00:00', 3, 7, 1, 0)");
        for (int i = 1; i <= retiradas; ++i)
            Exec(
                Format("INSERT INTO pdv_retirada (id_abertura_fk, data_hora, eh_fechamento, json_valores, "
                       "sangria_dinheiro) VALUES ('%s', 2026121410%02d00, %d, '{}', 10)",
                       id.c_str(), i, i == retiradas ? 1 : 0));
    }
    // The protocol is 900 + i, so Evento(2) is found as 902. Keep i between 1 and 9: the minute is
    // written as 0 followed by i.
    void Evento(int i) {
        Exec(
            Format("INSERT INTO pdv_cupom_evento (chave_acesso_fk, num_protocolo, tp_evento_fk, datahora_registro, "
                   "enviado) VALUES ('3526121122233300018165001000000%03d1000000%03d', %d, 110111, "
                   "'2026-12-14T10:0%d:00-03:00', 0)",
                   i, i, 900 + i, i));
    }
    // The top-up names opening {AB-1} without creating it, so a test can use it with no Abertura
    // call.
    void Recarga(int i) {
        Exec(
            Format("INSERT INTO pdv_recarga_celular (id_abertura_fk, data_recarga, id_recarga, nome_operadora, "
                   "numero_telefone, valor_recarga, trans_ok, enviada) VALUES ('{AB-1}', '2026-12-14', %d, "
                   "'OPERADORA', 1199990000%d, 20, 1, 0)",
                   i, i));
    }
    // The sale itself is marked as sent; what is left pending is its one item, which carries a
    // motivo.
    void VendaComMotivo(int num) {
        Exec(
            Format("INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, status, enviado, chave_acesso_fk) VALUES "
                   "(%d, 3, 'V', 1, '')",
                   num));
        Exec(
            Format("INSERT INTO pdv_cupom_item (num_cupom_fk, sequencia_item, id_produto_fk, motivo, enviado) "
                   "VALUES (%d, 1, 10, 2, 0)",
                   num));
    }
};

TEST_F(EntreCupons, AberturaCujaSegundaRetiradaFalhaVoltaInteiraEUmaSoNaRetaguarda) {
    Abertura("{AB-1}", 2);
    // The text is the data_hora of the second withdrawal, so the opening and the first withdrawal
    // are accepted before the failure.
    Falha("/fechamentos/", "20261214100200");
    sinc.ProcessamentoEntreCupons(false);
    // The opening keeps its flag at 0 although part of it was taken; that is what makes the next
    // run post it whole.
    EXPECT_EQ(Inteiro("SELECT enviada FROM pdv_abertura"), 0);
    // NoLog is true when the text is in the log.
    EXPECT_TRUE(NoLog("EnviaUmaAbertura() = "));
    EXPECT_EQ(Pedidos("/fechamentos/"), 2);
    // What was not sent and the back office's words, not its raw answer.
    EXPECT_NE(std::find(tela.legendas.begin(), tela.legendas.end(),
                        "Não foi possível enviar os fechamentos de caixa: Falha simulada"),
              tela.legendas.end())
        << Join(tela.legendas, "\n");

    simulador->ClearFault();
    sinc.ProcessamentoEntreCupons(false);
    EXPECT_EQ(Inteiro("SELECT enviada FROM pdv_abertura"), 1);
    EXPECT_EQ(Pedidos("/aberturas/"), 2);  // posted whole again ...
    // A total over both runs: two requests in the first (one taken, one failed) and two more in
    // the second.
    EXPECT_EQ(Pedidos("/fechamentos/"), 4);
    EXPECT_EQ(Enviados("aberturas").size(), 1u);  // ... and kept once by its id
    EXPECT_EQ(Enviados("fechamentos").size(), 2u);
    EXPECT_EQ(tela.legendas.front(), "Enviando aberturas...");
}

TEST_F(EntreCupons, EventoQueFalhaFicaPendenteEmQualquerEstacao) {
    for (int estacao : {12, 701}) {
        SCOPED_TRACE(estacao);
        // Both passes reuse protocols 901 to 903, so the rows of the pass before must go first, as
        // must its fault.
        Exec("DELETE FROM pdv_cupom_evento");
        simulador->ClearFault();
        for (int i = 1; i <= 3; ++i)
            Evento(i);
        r.PontoVenda->NumPdv = estacao;
        Falha("/eventos/", "\"num_protocolo\":902");
        // A failed event does not fail the run, and event 903 behind it still goes up. Top-ups
        // behave differently: there a failure ends the run with false.
        EXPECT_TRUE(sinc.ProcessamentoEntreCupons(false));
        // The subquery sorts the rows because group_concat sets no order of its own.
        EXPECT_EQ(Texto("SELECT group_concat(num_protocolo || ':' || enviado) FROM (SELECT * FROM pdv_cupom_evento "
                        "ORDER BY num_protocolo)"),
                  "901:1,902:0,903:1");
        // The failure may show up in the log or as a caption; either one satisfies the test.
        EXPECT_TRUE(NoLog("/eventos/ = ") || std::find_if(tela.legendas.begin(), tela.legendas.end(), [](auto& l) {
                                                 return StartsWith(l, "/eventos/ = ");
                                             }) != tela.legendas.end());
    }
}

// The back office forgets the station's session (its idle time ran out,
// both clocks moved on): the run logs the station in again with what it
// holds and the events land. Where the back office refuses that login (the
// password changed there), the status line says a login is needed, the
// events stay pending, and the next run tries no login of its own.
TEST_F(EntreCupons, SessaoEsquecidaAbreOutraOuOLoginEPedido) {
    // One offset feeds both the simulator's clock and the station's, so a single addition moves
    // them together and they never disagree.
    std::atomic<std::int64_t> desvio{0};
    simulador->SetClock([&desvio] { return std::time(nullptr) + desvio.load(); });
    const ClockOverride relogio([&desvio] { return DateTime::FromUnixLocal(std::time(nullptr) + desvio.load()); });
    const auto legendaDeLogin = [this] {
        return std::count(tela.legendas.begin(), tela.legendas.end(), TRetaguarda::kTextoLoginNecessario);
    };

    desvio += 3600;
    Evento(1);
    simulador->ClearRequests();
    EXPECT_TRUE(sinc.ProcessamentoEntreCupons(false));
    EXPECT_EQ(Texto("SELECT group_concat(enviado) FROM pdv_cupom_evento"), "1");
    EXPECT_EQ(Enviados("eventos").size(), 1u);
    EXPECT_EQ(Pedidos("/login/"), 1);
    EXPECT_EQ(legendaDeLogin(), 0);

    desvio += 3600;
    // The station now holds a digest the simulator does not accept, so the login it tries by
    // itself is refused.
    r.SenhaMD5 = MD5Hex("SENHA ANTIGA");
    for (int i = 2; i <= 4; ++i)
        Evento(i);
    simulador->ClearRequests();
    EXPECT_TRUE(sinc.ProcessamentoEntreCupons(false));
    EXPECT_EQ(tela.Ultima(), TRetaguarda::kTextoLoginNecessario);
    EXPECT_EQ(Texto("SELECT group_concat(enviado) FROM (SELECT * FROM pdv_cupom_evento ORDER BY num_protocolo)"),
              "1,0,0,0");
    // Requests were cleared just before this run, so this is its single login attempt; the one
    // event upload makes up the total of two below.
    EXPECT_EQ(Pedidos("/login/"), 1);
    // The first upload met the dead session; the others wait for the login
    // unsent (none with a session known dead).
    EXPECT_EQ(simulador->Requests().size(), 2u);
    // Clears the captions so that the login text checked next must come from this run. The
    // requests are kept on purpose: totals still at 1 and 2 show that nothing more was sent.
    tela.legendas.clear();
    EXPECT_TRUE(sinc.ProcessamentoEntreCupons(false));
    EXPECT_EQ(tela.Ultima(), TRetaguarda::kTextoLoginNecessario);
    EXPECT_EQ(Pedidos("/login/"), 1) << "no second try with the password refused";
    EXPECT_EQ(simulador->Requests().size(), 2u) << "a round sends nothing while a login is needed";

    // A cashier logs in: the next run sends what waited and says no more.
    r.SenhaMD5 = MD5Hex("SENHA1");
    TRetagLogin login;
    // An explicit login with the right password lifts the block; the run after it sends the three
    // waiting events.
    ASSERT_EQ(r.WS_Login_Post(login, "10.0.0.5", 0), Status::Ok());
    tela.legendas.clear();
    EXPECT_TRUE(sinc.ProcessamentoEntreCupons(false));
    EXPECT_EQ(Texto("SELECT group_concat(enviado) FROM pdv_cupom_evento"), "1,1,1,1");
    EXPECT_EQ(legendaDeLogin(), 0);
}

// A pending item goes up once, again when it changes (also when it is
// settled at last), and the back office keeps the latest word on the key
// across a restart.
TEST_F(EntreCupons, PendenciaFiscalVaiUmaVezEDeNovoQuandoMuda) {
    simulador->Stop();
    // The state file must be set before the simulator starts again, so that its records outlive
    // the second restart near the end of the test.
    estadoSimulador = dados.Path() + "/estado.sqlite";
    SobeSimulador(0);
    const std::string chave = "35261211222333000181650010000000071000000070";
    const TSubstituicaoNFCe s = dm.ReservaSubstituicao(7, 7, chave);
    ASSERT_TRUE(dm.DefineChaveSubstituta(s.numero, "35261211222333000181650010000000089000000081").ok());
    EXPECT_TRUE(sinc.ProcessamentoEntreCupons(false));
    EXPECT_EQ(Pedidos("/pendenciasfiscais/"), 0);  // a substitution still being settled is no pending item

    // Settling the substitution as F, with a reason, turns it into an item to upload.
    ASSERT_TRUE(dm.LiquidaSubstituicao(s.numero, "F", "", "110112: 501 Prazo excedido").ok());
    Falha("/pendenciasfiscais/");
    EXPECT_TRUE(sinc.ProcessamentoEntreCupons(false));  // the next ones still go
    EXPECT_EQ(Pedidos("/pendenciasfiscais/"), 1);
    simulador->ClearFault();
    EXPECT_TRUE(sinc.ProcessamentoEntreCupons(false));
    EXPECT_TRUE(sinc.ProcessamentoEntreCupons(false));
    // One failed attempt plus one accepted; the second of the two runs above added nothing.
    EXPECT_EQ(Pedidos("/pendenciasfiscais/"), 2);  // once taken, not again

    // A new outcome makes the item pending again even though it had already been taken, which
    // brings the total to 3.
    ASSERT_TRUE(dm.LiquidaSubstituicao(s.numero, "C", "135260000000099").ok());
    EXPECT_TRUE(sinc.ProcessamentoEntreCupons(false));
    EXPECT_EQ(Pedidos("/pendenciasfiscais/"), 3);

    simulador->Stop();
    SobeSimulador(0);
    const auto enviados = Enviados("pendenciasfiscais");
    // Two uploads were accepted, first F and then C, but they share the original key, so one
    // record remains.
    ASSERT_EQ(enviados.size(), 1u);
    EXPECT_EQ(enviados[0].value("chave_original", ""), chave);
    EXPECT_EQ(enviados[0].value("situacao", ""), "C");
    // The reason sent with F is gone: the later upload replaced the whole record instead of
    // merging into it.
    EXPECT_EQ(enviados[0].value("motivo", ""), "");
    EXPECT_EQ(enviados[0].value("protocolo", ""), "135260000000099");
    EXPECT_EQ(enviados[0].value("num_cupom_fk", 0), 7);
    EXPECT_EQ(Inteiro("SELECT enviado FROM est_nfce_substituicao"), 1);
}

TEST_F(EntreCupons, RecargaQueFalhaParaARodadaENaoEnviaMotivos) {
    for (int i = 1; i <= 3; ++i)
        Recarga(i);
    // Gives the run a pending motivo, so that zero requests for it below means the step was
    // skipped, not that it had nothing to send.
    VendaComMotivo(5);
    Falha("/recargas/", "\"id_recarga\":2");
    EXPECT_FALSE(sinc.ProcessamentoEntreCupons(false));
    // Top-up 1 was taken, 2 failed and 3 was never tried, since the loop stops at the first
    // failure.
    EXPECT_EQ(Texto("SELECT group_concat(id_recarga || ':' || enviada) FROM (SELECT * FROM pdv_recarga_celular "
                    "ORDER BY id_recarga)"),
              "1:1,2:0,3:0");
    EXPECT_TRUE(StartsWith(tela.Ultima(), "Não foi possível enviar as recargas de celular: ")) << tela.Ultima();
    EXPECT_EQ(Pedidos("/motivositens/"), 0);

    simulador->ClearFault();
    EXPECT_TRUE(sinc.ProcessamentoEntreCupons(false));
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_recarga_celular WHERE enviada = 1"), 3);
    EXPECT_EQ(Inteiro("SELECT enviado FROM pdv_cupom_item WHERE num_cupom_fk = 5"), 1);
    EXPECT_EQ(Enviados("motivositens").size(), 1u);
}

TEST_F(EntreCupons, LimiteZeroDeRecargasNaoCarregaNada) {
    Recarga(1);
    r.EnviarRecargas = 0;
    // Calls the step directly. With a limit of 0 it succeeds without a request, although a top-up
    // is pending.
    EXPECT_TRUE(sinc.EnviaRecargas());
    EXPECT_EQ(Pedidos("/recargas/"), 0);
    EXPECT_EQ(tela.Ultima(), "Enviando recargas (0)...");
}

TEST_F(EntreCupons, EmContingenciaNadaEEnviado) {
    Abertura("{AB-1}", 1);
    Evento(1);
    Recarga(1);
    // Drops earlier requests so that the empty list checked below speaks for this run alone.
    simulador->ClearRequests();
    r.Contingencia = true;
    EXPECT_FALSE(sinc.ProcessamentoEntreCupons(true));
    EXPECT_TRUE(simulador->Requests().empty());
    EXPECT_TRUE(NoLog("===> ProcessamentoEntreCupons() - Em modo contingência, pulando..."));
    EXPECT_EQ(Inteiro("SELECT enviada FROM pdv_abertura"), 0);
}

TEST_F(EntreCupons, VendasSoUmaHoraDepoisDoUltimo656) {
    Exec(
        "INSERT INTO pdv_cupom_fiscal (num_cupom, num_pdv, status, enviado, chave_acesso_fk) VALUES (1, 3, 'V', 0, "
        "'')");
    Evento(1);
    // Thirty minutes is inside the one-hour wait: the sales upload is skipped while the event
    // still goes up.
    r.UltimoConsumoIndevido = DateTime::Now().AddSeconds(-30 * 60);
    EXPECT_TRUE(sinc.ProcessamentoEntreCupons(false));
    EXPECT_FALSE(NoLog("*** EnviaCuponsParaNuvem() "));
    EXPECT_TRUE(NoLog("Minutos: 30"));
    EXPECT_EQ(Inteiro("SELECT enviado FROM pdv_cupom_evento"), 1);

    // Sixty-one minutes is just past the wait. What is checked is that the sales upload starts,
    // not how it ends.
    r.UltimoConsumoIndevido = DateTime::Now().AddSeconds(-61 * 60);
    sinc.ProcessamentoEntreCupons(false);
    EXPECT_TRUE(NoLog("*** EnviaCuponsParaNuvem() "));
}

TEST_F(EntreCupons, SegundaRodadaDuranteAPrimeiraERecusada) {
    Abertura("{AB-1}", 1);
    // Starts as true so that the final check passes only if the inner call really ran and was
    // refused.
    bool segunda = true;
    struct Reentra : TelaFalsa {
        std::function<void()> f;
        bool feito = false;
        void ProcessaEventos() override {
            if (f && !feito) {
                // Set before the call, so that events processed during the nested run cannot start
                // yet another one.
                feito = true;
                f();
            }
        }
    };
    // The screens process window events inside the loops: a timer may try
    // a second run then.
    Reentra t;
    TSincronizacao s(r, dm, estacao, fiscal, tef, t);
    // The hook needs s, which is itself built on t, so it can be set only after both exist.
    t.f = [&] { segunda = s.ProcessamentoEntreCupons(false); };
    EXPECT_TRUE(s.ProcessamentoEntreCupons(false));
    EXPECT_FALSE(segunda);
    EXPECT_TRUE(NoLog("****** PROCESSANDO EM OUTRA THREAD, ABORTANDO ******"));
    EXPECT_EQ(Enviados("aberturas").size(), 1u);
    // The busy mark is released once the outer run ends, so later runs are not refused.
    EXPECT_FALSE(s.ProcessandoEntreCupons());
}

}  // namespace
}  // namespace pdv::testing
