// Look-ups and registrations during a sale, the uploads, the vouchers and
// the PIX charges, against the simulator on both APIs (free ports).
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <thread>

#include "backoffice/codificaformulario.h"
#include "platform/fileutils.h"
#include "simulators/backoffice/tests/simfixture.h"
#include "store/tsqlabertura.h"
#include "store/tsqldiagnostico.h"
#include "store/tsqlevento.h"
#include "store/tsqlmotivositem.h"
#include "store/tsqlpedido.h"
#include "store/tsqlrecarga.h"
#include "store/tsqlretirada.h"
#include "testsupport/tempfolder.h"

namespace pdv {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Runs the back-office client against a live simulator and checks four things after a call: the
// returned Status, the request as the simulator received it, the data each side then holds, and
// what the log says. SetUp writes the seed files into a temporary folder, starts the simulator on
// it and logs in, so a test body starts with a session open. From there a test calls a WS_ method
// on r, reads LastRequest() for what went out, and asks sim what it stored. Faults set on sim by
// path prefix and hosts marked down on ping produce the error and offline answers. A test that
// restarts the simulator logs in again before it goes on.
class RetaguardaEndpoints : public testing::SimFixture {
protected:
    void SetUp() override {
        // A failed ASSERT returns from this lambda and not from SetUp, so the remaining files are
        // still written and the simulator still starts; the test is marked failed all the same.
        const auto write = [this](const std::string& name, const std::string& text) {
            ASSERT_TRUE(WriteFileAtomic(data.File(name), text));
        };
        // The one seeded customer. Tests rely on its id: a registration is expected to get 11, the
        // number after 10.
        write("pessoas.json", R"([{"id_pessoa":10,"cpf_cnpj":1234567890,"xnome":"JOSÉ DA SILVA",)"
                              R"("email":"jose@exemplo.com.br","telef_com":"11987654321","plu_id":4}])");
        // The highest order number here is 500, which is why a new order is expected to come back
        // as 501.
        write("pedidos.json", R"([{"numero_pedido":500,"id_pessoa":10,"itens":[{"seq":1,"idprod":2,"qcom":1.0}]}])");
        write("contasbancarias.json", R"({"1234567890":[{"id_conta":1,"ccomp":18,"nome_banco":"BANCO"}]})");
        // Vouchers 7 and 8 belong to person 42 and 9 to person 1, so a search by person 42 must
        // find two. The code of voucher 7 mixes a quote, #, &, % and an accented letter, the
        // characters that a query string would damage if they went out raw.
        write("vouchers.json", R"([{"id":7,"codigo":"A \"#&%é","id_pessoa":42,"situacao":"RESE",)"
                               R"("observacoes":"venda 12"},{"id":8,"codigo":"V8","id_pessoa":42},)"
                               R"({"id":9,"codigo":"V9","id_pessoa":1}])");
        // Plan 2 allows 4 instalments at most, against the 12 options that are expected when no
        // plan is sent; the difference shows whether the plan reached the simulator.
        write("planos.json", R"({"formas":[{"id_plano":2,"tpag":3,"max_parcelas":4}]})");
        StartSimulator(0, data.Path());
        // A fatal failure in SetUp keeps the test body from running, so no request is made by a
        // test when the v2 port is still 8091 or the login below fails.
        ASSERT_NE(r.PortaV2, 8091);
        ASSERT_EQ(Login(), Status::Ok());
    }
    // A member and not a local of SetUp, because the tests that restart the simulator pass this
    // folder again. Each test has its own fixture object and therefore its own folder.
    testing::TempFolder data{"pdv-simdados"};
};

TEST_F(RetaguardaEndpoints, CustomerLookUpsAndRegistrationKeepCustomerDataOutOfTheLog) {
    TRetagPessoa pessoa;
    // The last argument chooses what the number means: false asks by the customer's id, true by
    // CPF, which adds "?tipo=cpf" to the path.
    EXPECT_EQ(r.WS_Pessoa_Get(nullptr, pessoa, 10, false), Status::Ok());
    EXPECT_EQ(LastRequest().path, "/pessoa/10");
    EXPECT_EQ(pessoa.pessoa.xnome, "JOSÉ DA SILVA");
    // A CPF with a leading zero travels as a number.
    EXPECT_EQ(r.WS_Pessoa_Get(nullptr, pessoa, 1234567890, true), Status::Ok());
    EXPECT_EQ(LastRequest().path, "/pessoa/1234567890?tipo=cpf");
    EXPECT_EQ(r.UltimoRecurso, "pessoa");

    // A 404 with a JSON body: its message, and the record cleared first.
    pessoa.pessoa.xnome = "ANTERIOR";
    const Status ausente = r.WS_Pessoa_Get(nullptr, pessoa, 99, false);
    EXPECT_EQ(ausente, Status::Refused("Cliente não encontrado"));
    EXPECT_EQ(pessoa.pessoa.xnome, "");

    TRetagPessoa novo;
    EXPECT_EQ(r.WS_Pessoa_Post(0, "MARIA", "maria@exemplo.com", "21999998888", 98765432100, false, novo), Status::Ok());
    sim::SimRequest rq = LastRequest();
    EXPECT_EQ(rq.method, "POST");
    EXPECT_EQ(rq.path, "/pessoa/");
    EXPECT_EQ(rq.contentType, "application/x-www-form-urlencoded");
    // The expected body starts from a default record with just the four given fields set.
    // Comparing the whole encoded text also checks the order of the keys and the values of the
    // fields nobody filled in.
    TRetagDadosPessoa esperado;
    esperado.xnome = "MARIA";
    esperado.email = "maria@exemplo.com";
    esperado.telef_com = "21999998888";
    esperado.cpf_cnpj = 98765432100;
    EXPECT_EQ(rq.body, EncodeJson(esperado)) << "every key, the others at their initial values";
    EXPECT_EQ(novo.pessoa.id_pessoa, 11);
    ASSERT_TRUE(sim->Customer(11));

    // Taken after both look-ups and the registration, so it covers data that came in replies
    // (José's) as well as data that went out in a body (Maria's).
    const std::string texto = log.Text();
    for (const char* dado :
         {"1234567890", "98765432100", "maria@exemplo.com", "21999998888", "jose@exemplo.com.br", "11987654321"})
        EXPECT_EQ(texto.find(dado), std::string::npos) << dado << " in the log:\n" << texto;
    // The label must be there, otherwise the absence of personal data above could simply mean that
    // the request was not logged at all.
    EXPECT_NE(texto.find("params (post) => "), std::string::npos);
    // The mask writes six asterisks and the last two digits: 1234567890 becomes ******90. The
    // length of the number is not kept.
    EXPECT_NE(texto.find("/pessoa/******90?tipo=cpf"), std::string::npos);

    // A refusal with its message; an error whose body says "OK" is no success.
    EXPECT_EQ(r.WS_Pessoa_Post(0, "", "", "", 0, false, novo), Status::Refused("Nome obrigatório"));
    // The fault stays in force until it is replaced or cleared, and its prefix matches both the
    // POST to /pessoa/ and the GET of /pessoa/10, so one call here serves the two checks below.
    sim->SetFault({.pathPrefix = "/pessoa/", .status = 500, .body = "{\"resp\":\"OK\"}"});
    EXPECT_EQ(r.WS_Pessoa_Post(0, "ANA", "", "", 1, false, novo).code(), Outcome::Failure);
    EXPECT_EQ(r.WS_Pessoa_Get(nullptr, pessoa, 10, false).code(), Outcome::Failure);
    // A body that is not the back office's message goes to the log (masked,
    // as every text of a request with customer data); the operator reads the
    // error's status (fault: the page's HTML on screen).
    sim->SetFault({.pathPrefix = "/pessoa/", .status = 502, .notJson = true});
    // Emptied so that the ERRO 502 line looked for below can only come from the next call.
    log.Clear();
    EXPECT_EQ(
        r.WS_Pessoa_Post(0, "ANA", "", "", 1, false, novo),
        Status::Failure(
            "A retaguarda respondeu com o erro HTTP 502: tente de novo; se continuar, chame o suporte da retaguarda."));
    EXPECT_NE(log.Text().find("COMANDO /pessoa/: ERRO 502 (Bad Gateway)"), std::string::npos) << log.Text();
}

TEST_F(RetaguardaEndpoints, OrdersAccountsInstalmentsAndTheOpening) {
    TRetagPedido pedido;
    EXPECT_EQ(r.WS_Pedido_Get(nullptr, pedido, 500), Status::Ok());
    EXPECT_EQ(LastRequest().path, "/pedido/500");
    EXPECT_EQ(pedido.numero, 500);
    // The back office's message, not its raw body.
    EXPECT_EQ(r.WS_Pedido_Get(nullptr, pedido, 1), Status::Refused("Pedido não encontrado"));

    TSQLPedido novo;
    novo.num_loja = 12;
    novo.id_pessoa = 10;
    // A number that no order has, so that the check after the refusal can tell an untouched output
    // from one reset to zero.
    std::int64_t numero = -5;
    EXPECT_EQ(r.WS_Pedido_Post(novo, numero), Status::Refused("Pedido sem itens"));
    EXPECT_EQ(numero, -5) << "a refused order leaves the number";
    // Add() hands back the element inside the list, and the reference is needed: filling in a copy
    // would send an item with its initial values.
    auto& item = novo.itens.Add();
    item.seq = 1;
    item.idprod = 2;
    item.qcom = Money::FromInt(3);
    EXPECT_EQ(r.WS_Pedido_Post(novo, numero), Status::Ok());
    // novo is encoded again after the call and must still match what was sent; the number given by
    // the back office comes back through numero.
    EXPECT_EQ(LastRequest().body, EncodeJson(novo));
    EXPECT_EQ(LastRequest().path, "/pedido/");
    EXPECT_EQ(numero, 501) << "the back office numbers it";

    TRetagListaContas contas;
    EXPECT_EQ(r.WS_ContasBancarias_Get(nullptr, contas, 1234567890), Status::Ok());
    EXPECT_EQ(LastRequest().path, "/contasbancarias/1234567890");
    ASSERT_EQ(contas.contas.Count(), 1);
    EXPECT_EQ(contas.contas[0].ccomp, 18);
    // The path that was sent carries the whole number, as checked above, while the log must not
    // hold it even there.
    EXPECT_EQ(log.Text().find("1234567890"), std::string::npos);

    TRetagParcelamento parcelas;
    // The plan goes under the name "?plano", its "?" escaped: a bare one
    // inside the query is refused (400) before the back office reads it.
    // The answer is the plan's: its 4 instalments at most, and the
    // schedule of the 4 asked, adding up to the amount.
    EXPECT_EQ(r.WS_Parcelas_Get(nullptr, parcelas, 10, 3, Money::FromDouble(150.5), 2, 4), Status::Ok());
    // Worked from the arguments: customer 10, payment type 3, 150.5 written with two decimals,
    // plan 2, 4 instalments. The plan and the number of instalments go together or not at all, as
    // the two calls further down show.
    const std::string comPlano = "/parcelas/10?tpag=3&valor=150.50&%3Fplano=2&vezes=4";
    EXPECT_EQ(LastRequest().path, comPlano);
    EXPECT_NE(log.Text().find(comPlano), std::string::npos) << "the path as sent, in the log";
    EXPECT_EQ(r.UltimoRecurso, "parcelas");
    EXPECT_EQ(parcelas.parcelamento.antes.plano, 2);
    EXPECT_EQ(parcelas.parcelamento.antes.opcoes.Count(), 4);
    ASSERT_EQ(parcelas.parcelamento.depois.parcelas.Count(), 4);
    // The sum is compared and not each instalment, since 150.50 / 4 is 37.625, which is no whole
    // number of cents: four equal amounts in cents could not add up to the total.
    Money agendado;
    for (int i = 0; i < parcelas.parcelamento.depois.parcelas.Count(); ++i)
        agendado += parcelas.parcelamento.depois.parcelas[i].val;
    EXPECT_EQ(agendado, Money::FromDouble(150.5));
    // Plan 0 drops both the plan and the number of instalments from the path, although 4 were
    // asked for, and the options go back from 4 to 12.
    EXPECT_EQ(r.WS_Parcelas_Get(nullptr, parcelas, 10, 3, Money::FromDouble(150.5), 0, 4), Status::Ok());
    EXPECT_EQ(LastRequest().path, "/parcelas/10?tpag=3&valor=150.50");
    EXPECT_EQ(parcelas.parcelamento.antes.opcoes.Count(), 12);
    // The options count from one instalment, so index 1 is payment in two: 150.50 / 2 = 75.25.
    EXPECT_EQ(parcelas.parcelamento.antes.opcoes[1].val, Money::FromDouble(75.25));
    EXPECT_EQ(r.WS_Parcelas_Get(nullptr, parcelas, 10, 3, Money::FromDouble(150.5), 2, 0), Status::Ok());
    EXPECT_EQ(LastRequest().path, "/parcelas/10?tpag=3&valor=150.50") << "no number of instalments: no plan group";

    TRetagAbertura abertura;
    // Having no opening is a success with an empty id_abertura. A caller has to look at the id, as
    // the status does not tell the two situations apart.
    EXPECT_EQ(r.WS_Aberturas_Get(nullptr, abertura, ""), Status::Ok()) << "none open";
    EXPECT_TRUE(abertura.abertura.id_abertura.empty());
    EXPECT_EQ(LastRequest().path, "/aberturas/");
    TSQLAbertura local;
    local.id_abertura = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    local.num_pdv = 3;
    local.dinheiro_inicial = Money::FromInt(100);
    EXPECT_EQ(r.WS_Aberturas_Post(local), Status::Ok());
    // The same request as before the POST now returns the opening just uploaded, which shows that
    // the simulator keeps it and serves it back.
    EXPECT_EQ(r.WS_Aberturas_Get(nullptr, abertura, ""), Status::Ok());
    EXPECT_EQ(abertura.abertura.id_abertura, local.id_abertura);
    EXPECT_EQ(abertura.abertura.num_pdv, 3);
}

// One table drives the seven uploads through the same checks: path, body, last resource, stored
// record and log line. The error answers follow on a single upload, with the offline one on
// another.
TEST_F(RetaguardaEndpoints, EveryUploadSendsItsRecordToItsPath) {
    TSQLAbertura abertura;
    abertura.id_abertura = "{A}";
    TSQLRetirada retirada;
    retirada.id_abertura_fk = "{A}";
    retirada.eh_fechamento = true;
    retirada.sangria_dinheiro = Money::FromInt(50);
    TSQLEvento evento;
    evento.chave_acesso_fk = std::string(44, '3');
    evento.tp_evento_fk = 110111;
    TSQLRecarga recarga;
    recarga.numero_telefone = 11999990000;
    TSQLMotivosItem motivo;
    motivo.num_cupom_fk = 12;
    TSQLDiagnostico diagnostico;
    TSQLDiagCupom diagCupom;
    diagCupom.cupons.Add().num_cupom = 12;
    // corpo is encoded while the table is built, before anything is sent, whereas envia reads the
    // record by reference when it runs. A record changed in between would make the two differ.
    struct Case {
        const char* recurso;
        std::function<Status()> envia;
        std::string corpo;
        const char* rotulo;
    };
    // Two rows stand out. The opening is logged under "params (post) => " while the others use
    // "params => ", and the closing is encoded by the record's own Json() instead of EncodeJson.
    const Case cases[] = {
        {"aberturas", [&] { return r.WS_Aberturas_Post(abertura); }, EncodeJson(abertura), "params (post) => "},
        {"fechamentos", [&] { return r.WS_Fechamentos_Post(retirada); }, retirada.Json(), "params => "},
        {"eventos", [&] { return r.WS_Eventos_Post(evento); }, EncodeJson(evento), "params => "},
        {"recargas", [&] { return r.WS_Recargas_Post(recarga); }, EncodeJson(recarga), "params => "},
        {"motivositens", [&] { return r.WS_MotivosItens_Post(motivo); }, EncodeJson(motivo), "params => "},
        {"diagnostico", [&] { return r.WS_Diagnostico_Post(diagnostico); }, EncodeJson(diagnostico), "params => "},
        {"diagnosticocupom", [&] { return r.WS_DiagnosticoCupom_Post(diagCupom); }, EncodeJson(diagCupom),
         "params => "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.envia(), Status::Ok()) << c.recurso;
        const sim::SimRequest rq = LastRequest();
        EXPECT_EQ(rq.method, "POST") << c.recurso;
        EXPECT_EQ(rq.path, "/" + std::string(c.recurso) + "/");
        EXPECT_EQ(rq.body, c.corpo) << c.recurso;
        EXPECT_EQ(r.UltimoRecurso, c.recurso);
        // One record per resource: the simulator was started for this test and each row uploads
        // once.
        EXPECT_EQ(sim->Uploads(c.recurso).size(), 1u) << c.recurso;
        EXPECT_NE(log.Text().find(c.rotulo + c.corpo), std::string::npos) << c.recurso;
    }
    const std::string texto = log.Text();
    // find() gives npos, the largest value, for a missing text. A missing first text therefore
    // fails this comparison, and the second is known to be present because the loop has just found
    // it.
    EXPECT_LT(texto.find("fech.id_abertura_fk={A}"), texto.find("params => " + retirada.Json()));

    // Off line, a refusal, an error body, a long error body.
    // An error is told by its status, the path and the peer's reason phrase
    // in the log, whatever its body says.
    sim->SetFault({.pathPrefix = "/eventos/", .status = 500, .body = "{\"resp\":\"OK\"}"});
    EXPECT_EQ(
        r.WS_Eventos_Post(evento),
        Status::Failure(
            "A retaguarda respondeu com o erro HTTP 500: tente de novo; se continuar, chame o suporte da retaguarda."));
    // The same answer expected for a body of 300 bytes as for the short one above. WS_Cupom_Post
    // differs here: its own table expects a DataError with no text for such a body.
    sim->SetFault({.pathPrefix = "/eventos/", .status = 500, .bodyBytes = 300});
    log.Clear();
    EXPECT_EQ(
        r.WS_Eventos_Post(evento),
        Status::Failure(
            "A retaguarda respondeu com o erro HTTP 500: tente de novo; se continuar, chame o suporte da retaguarda."));
    EXPECT_NE(log.Text().find("COMANDO /eventos/: ERRO 500 (Internal Server Error)"), std::string::npos) << log.Text();
    // Status 200 is not enough for success: a "resp" other than OK is a refusal, and its text
    // becomes the operator's message.
    sim->SetFault({.pathPrefix = "/eventos/", .status = 200, .body = "{\"resp\":\"Evento duplicado\"}"});
    EXPECT_EQ(r.WS_Eventos_Post(evento), Status::Refused("Evento duplicado"));
    // Marking the host down is enough to get the offline status. Its text ends in a line feed for
    // this upload, while that of WS_Cupom_Post has none, and the comparison takes in the whole
    // text.
    ping.Down("gateway.test");
    EXPECT_EQ(r.WS_Recargas_Post(recarga), Status::Offline("OFFLINE: Sem conexão com a nuvem\n"));
}

// A sale uploaded again (a retry after a kill, or its document replaced)
// carries its identity, and the back office stores it once, under the
// latest document.
TEST_F(RetaguardaEndpoints, SalesUploadCarriesTheSaleIdentityAndARepeatIsStoredOnce) {
    // Both keys are for note 12. They differ in two digits, the 1 or 9 that follows the note
    // number and the last one, so a store that went by key alone would count two sales.
    const std::string chave1 = "35261212345678000199650030000000121000000128";
    const std::string chave9 = "35261212345678000199650030000000129000000125";
    // Builds a small document with its key, number and protocol. The protocol matters: a document
    // without one is refused, as the byte-exact test below shows.
    auto doc = [](const std::string& chave) {
        return "<NFe><infNFe Id=\"NFe" + chave + "\"><ide><nNF>12</nNF></ide>" + std::string(80, ' ') +
               "</infNFe></NFe><protNFe><infProt><nProt>135260000000001</nProt></infProt></protNFe>";
    };
    // The identity is the station's UUID, a colon and the sale's number; sale 12 gives
    // "{PDV-3}:12".
    r.PontoVenda->UUID = "{PDV-3}";
    const std::string venda = r.IdentidadeVenda(12);
    EXPECT_EQ(venda, "{PDV-3}:12");
    EXPECT_EQ(r.WS_Cupom_Post(doc(chave1), venda), Status::Ok());
    EXPECT_EQ(LastRequest().form.at("id_venda"), venda);
    EXPECT_EQ(r.WS_Cupom_Post(doc(chave1), venda), Status::Ok());
    // The third upload has the same identity and another key. It must replace the entry, which
    // leaves one sale that points to chave9.
    EXPECT_EQ(r.WS_Cupom_Post(doc(chave9), venda), Status::Ok());
    const auto vendas = sim->Sales();
    ASSERT_EQ(vendas.size(), 1u);
    EXPECT_EQ(vendas.at(venda), chave9);
    EXPECT_FALSE(sim->Document(chave1)) << "the sale's earlier document is not a second sale";
    EXPECT_TRUE(sim->Document(chave9));
    // With no UUID the identity falls back to company and station number joined by a hyphen: 1 and
    // 3 give "1-3", and sale 12 gives "1-3:12".
    r.PontoVenda->UUID.clear();
    r.PontoVenda->Empresa = 1;
    r.PontoVenda->NumPdv = 3;
    EXPECT_EQ(r.IdentidadeVenda(12), "1-3:12");
}

// What the station sent is kept across the back office's restart, in the
// file of its state: the sale's document (answered by its key, not "Cupom
// não encontrado"), the records uploaded, a customer registered, a voucher
// used; a fresh file starts empty.
TEST_F(RetaguardaEndpoints, WhatTheStationSentOutlivesARestart) {
    const std::string chave = "35261212345678000199650030000000121000000128";
    const std::string doc = "<NFe><infNFe Id=\"NFe" + chave +
                            "\"><ide><nNF>12</nNF></ide></infNFe></NFe><protNFe><infProt><nProt>135260000000001</nProt>"
                            "</infProt></protNFe>";
    // Starts the simulator again on the same seed folder with the given state file, then logs in.
    // A failed ASSERT in here leaves the lambda alone, and the test goes on.
    const auto reiniciar = [&](const std::string& estado) {
        sim->Stop();
        StartSimulator(0, data.Path(), 0, 0, estado);
        ASSERT_EQ(Login(), Status::Ok());
    };
    // The simulator from SetUp was started without this state file, so it has to be replaced
    // before the first upload for that upload to be kept.
    reiniciar(data.File("estado.db3"));
    ASSERT_EQ(r.WS_Cupom_Post(doc, "{PDV-3}:12"), Status::Ok());
    TSQLAbertura abertura;
    abertura.id_abertura = "{A}";
    ASSERT_EQ(r.WS_Aberturas_Post(abertura), Status::Ok());
    TSQLEvento evento;
    evento.chave_acesso_fk = chave;
    evento.tp_evento_fk = 110111;
    ASSERT_EQ(r.WS_Eventos_Post(evento), Status::Ok());
    TRetagPessoa novo;
    ASSERT_EQ(r.WS_Pessoa_Post(0, "MARIA", "maria@exemplo.com", "21999998888", 98765432100, false, novo), Status::Ok());
    // The simulator's own view is taken before the restart and compared after it, so the check
    // needs no knowledge of how a record is laid out.
    const std::vector<sim::BackofficeData::Json> eventos = sim->Uploads("eventos");
    const std::optional<sim::BackofficeData::Json> pessoa = sim->Customer(novo.pessoa.id_pessoa);
    // Without this check, a customer missing both before and after the restart would compare equal
    // further down and pass.
    ASSERT_TRUE(pessoa);

    reiniciar(data.File("estado.db3"));
    TRetagCupom cupom;
    EXPECT_EQ(r.WS_Cupom_Get(nullptr, chave, cupom), Status::Ok()) << "the document kept";
    EXPECT_EQ(cupom.protocolo, 135260000000001);
    EXPECT_EQ(sim->Document(chave), doc);
    // The outer parentheses are required: the preprocessor would otherwise split the macro's
    // arguments at the comma between the template arguments.
    EXPECT_EQ(sim->Sales(), (std::map<std::string, std::string>{{"{PDV-3}:12", chave}}));
    EXPECT_EQ(sim->Uploads("eventos"), eventos);
    EXPECT_EQ(sim->Uploads("aberturas").size(), 1u);
    EXPECT_EQ(sim->Customer(novo.pessoa.id_pessoa), pessoa);

    // The counter-check: same seed folder, other state file. What was found after the first
    // restart is gone here, so it came from the state file and not from the seeds.
    reiniciar(data.File("outro.db3"));
    EXPECT_EQ(r.WS_Cupom_Get(nullptr, chave, cupom).text(), "FALHA no GET /cupons/" + chave);
    EXPECT_TRUE(sim->Uploads("eventos").empty());
    EXPECT_FALSE(sim->Customer(novo.pessoa.id_pessoa));
}

// Uploads in a row ride one connection; one the back office closed while
// it was kept (here: a restart) is not used again, and the upload goes
// through on a new one.
TEST_F(RetaguardaEndpoints, UploadsInARowRideOneConnectionAndAClosedOneIsNotReused) {
    const std::string doc =
        "<NFe><infNFe Id=\"NFe35261212345678000199650030000000121000000128\"><ide><nNF>12</nNF>"
        "</ide></infNFe></NFe><protNFe><infProt><nProt>135260000000001</nProt></infProt>"
        "</protNFe>";
    ASSERT_EQ(r.WS_Cupom_Post(doc, "{PDV-3}:12"), Status::Ok());
    // The client's port as the simulator sees it. Two requests that show the same one came over
    // the same connection.
    const int conexao = LastRequest().remotePort;
    ASSERT_EQ(r.WS_Cupom_Post(doc, "{PDV-3}:12"), Status::Ok());
    EXPECT_EQ(LastRequest().remotePort, conexao);

    // Read before the stop, because the restarted simulator must listen on the same port. On
    // another port the client would have to connect anew in any case, and the test would prove
    // nothing about the connection it had kept.
    const int porta = sim->Port();
    sim->Stop();
    StartSimulator(0, data.Path(), 0, porta);
    ASSERT_EQ(sim->Port(), porta);
    ASSERT_EQ(Login(), Status::Ok());
    EXPECT_EQ(r.WS_Cupom_Post(doc, "{PDV-3}:12"), Status::Ok()) << log.Text();
    // The uploads all carry the identity "{PDV-3}:12", so the sale counts once.
    EXPECT_EQ(sim->Sales().size(), 1u);
}

// The reachability ping of an upload may be started ahead (the issuing
// starts it while SEFAZ answers): the upload then takes that answer as its
// one ping. A down host keeps the upload off the wire; a check made for
// another host does not count.
TEST_F(RetaguardaEndpoints, UploadTakesThePingStartedAheadAsItsOnePing) {
    const std::string doc =
        "<NFe><infNFe Id=\"NFe35261212345678000199650030000000121000000128\"><ide><nNF>12</nNF>"
        "</ide></infNFe></NFe><protNFe><infProt><nProt>135260000000001</nProt></infProt>"
        "</protNFe>";
    // pings lists the hosts expected to be checked, in order, over the early start and the upload
    // together.
    struct Caso {
        const char* nome;
        bool antecipa;
        bool fora;  // the host is down
        const char* outroHost;  // the reachability host changed after the start
        Outcome esperado;
        std::vector<std::string> pings;
    };
    // The last row needs two pings: gateway.test is checked ahead, then the host changes and the
    // upload has to check outro.test itself. The first two rows expect one ping each, whether it
    // was started early or not.
    const std::vector<Caso> casos = {
        {"pinged ahead", true, false, nullptr, Outcome::Ok, {"gateway.test"}},
        {"pinged at the post", false, false, nullptr, Outcome::Ok, {"gateway.test"}},
        {"down ahead", true, true, nullptr, Outcome::Offline, {"gateway.test"}},
        {"host changed", true, false, "outro.test", Outcome::Ok, {"gateway.test", "outro.test"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Set again for each row, since a row may leave another host behind. The host is marked
        // down before the early check starts, so that this check is the one that finds it down.
        r.HostVerificacao = "gateway.test";
        if (c.fora)
            ping.Down("gateway.test");
        // Both records are emptied so that the counts below belong to this row; the login of SetUp
        // also left a request in the simulator.
        ping.ClearCalls();
        sim->ClearRequests();
        if (c.antecipa)
            r.AntecipaVerificacao();
        // This has to come after the early start. Changed before it, the check would already be
        // for the new host and one ping would be enough.
        if (c.outroHost)
            r.HostVerificacao = c.outroHost;
        EXPECT_EQ(r.WS_Cupom_Post(doc, "{PDV-3}:12").code(), c.esperado);
        std::vector<std::string> hosts;
        for (const std::string& chamada : ping.Calls())
            hosts.push_back(chamada.substr(chamada.rfind('|') + 1));
        EXPECT_EQ(hosts, c.pings);
        // An offline result has to leave the simulator without any request, not merely return the
        // right status.
        EXPECT_EQ(sim->Requests().size(), c.esperado == Outcome::Ok ? 1u : 0u);
        ping.Up("gateway.test");
    }
}

TEST_F(RetaguardaEndpoints, SalesUploadCarriesTheXmlByteExactAndOnlyA200Succeeds) {
    const std::string chave = "35261212345678000199650030000000121000000128";
    // The text holds a CRLF, a tab, an accented letter and the signs &, =, + and /, which a form
    // body changes or misreads if they are not encoded.
    const std::string semProtocolo = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<NFe><infNFe Id=\"NFe" + chave +
                                     "\"><ide><nNF>12</nNF></ide><emit><xNome>Pão & Cia = 1+1/2</xNome>"
                                     "</emit>\t<total><vNF>10.50</vNF></total></infNFe></NFe>";
    const std::string autorizado = semProtocolo +
                                   "<protNFe><infProt><nProt>135260000000001</nProt></infProt>"
                                   "</protNFe>";
    EXPECT_EQ(r.WS_Cupom_Post(semProtocolo).code(), Outcome::Refused) << "a back office's [SEMPROT] refusal";
    EXPECT_EQ(r.WS_Cupom_Post(autorizado), Status::Ok());
    const sim::SimRequest rq = LastRequest();
    EXPECT_EQ(rq.path, "/cupons/");
    EXPECT_EQ(rq.contentType, "application/x-www-form-urlencoded");
    // The body is compared whole, which also shows that a call without a sale identity sends no
    // id_venda field.
    EXPECT_EQ(rq.body, "xml=" + CodificaValorFormulario(autorizado));
    // A space becomes %20 and a plus sign %2B, so the two cannot be confused when decoded; the
    // letter ã goes out as its two UTF-8 bytes, C3 and A3.
    EXPECT_NE(rq.body.find("P%C3%A3o%20%26%20Cia%20%3D%201%2B1%2F2"), std::string::npos);
    // Stops here if the field is missing, because at() on the next line would throw instead of
    // reporting a failed check.
    ASSERT_EQ(rq.form.count("xml"), 1u);
    EXPECT_EQ(rq.form.at("xml"), autorizado) << "the decoded field is the file's bytes";
    EXPECT_EQ(sim->Document(chave), autorizado);
    EXPECT_EQ(log.Text().find("Pão"), std::string::npos) << "the document is not logged";

    TRetagCupom cupom;
    EXPECT_EQ(r.WS_Cupom_Get(nullptr, chave, cupom), Status::Ok());
    EXPECT_EQ(LastRequest().path, "/cupons/" + chave);
    EXPECT_EQ(cupom.numero, 12);
    EXPECT_EQ(cupom.protocolo, 135260000000001);
    EXPECT_EQ(r.WS_Cupom_Get(nullptr, std::string(44, '1'), cupom).text(),
              "FALHA no GET /cupons/" + std::string(44, '1'));

    struct Case {
        const char* name;
        sim::SimFault fault;
        Outcome code;
        const char* text;
    };
    // The rows fix how an answer is ranked. A "resp" with a message is a Refused with that text,
    // even under status 500; a "resp" of OK under 500 is a Failure told by its status; a blank
    // body falls back to the text with verb and path. The last row answers 204, which is not taken
    // as success either.
    const Case cases[] = {
        {"500 saying OK",
         {.pathPrefix = "/cupons/", .status = 500, .body = "{\"resp\":\"OK\"}"},
         Outcome::Failure,
         "A retaguarda respondeu com o erro HTTP 500: tente de novo; se continuar, chame o suporte da retaguarda."},
        {"500 short",
         {.pathPrefix = "/cupons/", .status = 500, .body = "{\"resp\":\"Falhou\"}"},
         Outcome::Refused,
         "Falhou"},
        {"500 long", {.pathPrefix = "/cupons/", .status = 500, .bodyBytes = 300}, Outcome::DataError, ""},
        {"500 empty",
         {.pathPrefix = "/cupons/", .status = 500, .body = " "},
         Outcome::Failure,
         "FALHA no POST /cupons/"},
        {"200 empty", {.pathPrefix = "/cupons/", .status = 204}, Outcome::Failure, "FALHA no POST /cupons/"},
    };
    for (const Case& c : cases) {
        sim->SetFault(c.fault);
        const Status s = r.WS_Cupom_Post(autorizado);
        EXPECT_EQ(s.code(), c.code) << c.name << ": " << s;
        EXPECT_EQ(s.text(), c.text) << c.name;
    }
    // The last fault would otherwise still be in force; cleared, the offline status below can only
    // come from the ping.
    sim->ClearFault();
    ping.Down("gateway.test");
    EXPECT_EQ(r.WS_Cupom_Post(autorizado), Status::Offline("OFFLINE: Sem conexão com a nuvem"));
}

// Every request that a back-office error answers, on both APIs: the back
// office's message ("resp", "message" on the v2 API) is the operator's
// text; a body that carries none (a proxy's page, JSON without a message)
// goes to the log, and the error is told by its status in one Portuguese
// sentence (fault: the raw body, "{"resp":"..."}" or the page's HTML, on
// the screen).
TEST_F(RetaguardaEndpoints, AnErrorAnswerReadsAsTheBackOfficesMessageOrItsStatus) {
    TRetagPessoa pessoa;
    TRetagPedido pedido;
    TRetagListaContas contas;
    TRetagParcelamento parcelas;
    TRetagAbertura abertura;
    TRetagListaVouchers vouchers;
    TRetagVoucher voucher;
    voucher.id = 8;
    TRetagPixCharge cobranca;
    cobranca.pix_amount = Money::FromInt(10);
    TSQLAbertura aberturaLocal;
    aberturaLocal.id_abertura = "{A}";
    // Twelve requests, each tried with three bodies. caminho is the prefix on which the fault is
    // set, so it must match the path that pede requests; v2 tells which key carries the message.
    const struct {
        const char* nome;
        const char* caminho;
        bool v2;
        std::function<Status()> pede;
        bool dadosPessoais = false;  // the log masks the texts of the request
    } pedidos[] = {
        {"customer", "/pessoa/", false, [&] { return r.WS_Pessoa_Get(nullptr, pessoa, 10, false); }, true},
        {"order", "/pedido/", false, [&] { return r.WS_Pedido_Get(nullptr, pedido, 500); }},
        {"cheque accounts", "/contasbancarias/", false,
         [&] { return r.WS_ContasBancarias_Get(nullptr, contas, 1234567890); }, true},
        {"instalments", "/parcelas/", false,
         [&] { return r.WS_Parcelas_Get(nullptr, parcelas, 10, 3, Money::FromInt(100), 0, 0); }},
        {"opening", "/aberturas/", false, [&] { return r.WS_Aberturas_Get(nullptr, abertura, ""); }},
        {"opening upload", "/aberturas/", false, [&] { return r.WS_Aberturas_Post(aberturaLocal); }},
        {"vouchers", "/v2/vouchers", true, [&] { return r.WS_Vouchers_Get(nullptr, vouchers, "V8", 0); }, true},
        {"voucher update", "/v2/vouchers/", true, [&] { return r.WS_Vouchers_Put(nullptr, voucher); }, true},
        {"voucher release", "/v2/bulkvouchers", true, [&] { return r.WS_BulkVouchers_Post(nullptr, {"8"}); }},
        {"PIX charge", "/v2/pixcharges", true, [&] { return r.WS_PixCharges_Post(nullptr, cobranca); }},
        {"PIX poll", "/v2/pixcharges/", true, [&] { return r.WS_PixCharges_Get(nullptr, cobranca, 1); }},
        {"PIX cancel", "/v2/pixcharges/", true, [&] { return r.WS_PixCharges_Delete(nullptr, cobranca, 1); }},
    };
    const std::string status503 =
        "A retaguarda respondeu com o erro HTTP 503: tente de novo; se continuar, chame o suporte da retaguarda.";
    for (const auto& p : pedidos) {
        SCOPED_TRACE(p.nome);
        // Built inside the loop because the first body depends on the API: "message" on v2, "resp"
        // on the other. A null noLog marks the body that has a message, and it also decides below
        // between Refused and Failure.
        const struct {
            std::string corpo;
            std::string texto;
            const char* noLog;  // what the log keeps of a body without a message
        } respostas[] = {
            {Json{{p.v2 ? "message" : "resp", "Sistema em manutenção"}}.dump(), "Sistema em manutenção", nullptr},
            {"<html><body><h1>503 Service Unavailable</h1></body></html>", status503, "503 Service Unavailable"},
            {"{\"erro\":\"manutencao\",\"codigo\":17}", status503, "manutencao"},
        };
        for (const auto& resposta : respostas) {
            SCOPED_TRACE(resposta.corpo);
            log.Clear();
            sim->SetFault({.pathPrefix = p.caminho, .status = 503, .body = resposta.corpo});
            const Status s = p.pede();
            EXPECT_EQ(s.code(), resposta.noLog ? Outcome::Failure : Outcome::Refused) << s;
            EXPECT_EQ(s.text(), resposta.texto);
            // Requests with personal data are left out, since their texts are masked in the log
            // and the words of the body cannot be expected there.
            if (resposta.noLog && !p.dadosPessoais)
                EXPECT_NE(log.Text().find(resposta.noLog), std::string::npos) << log.Text();
        }
    }
    sim->ClearFault();
}

TEST_F(RetaguardaEndpoints, VoucherFilterTravelsEncodedAndArrivesByteExact) {
    const std::string codigo = "A \"#&%é";
    // The code wins over the person: with both given, 42 does not appear in the filter, and the
    // quote inside the code is escaped as JSON requires. The person is used when the code is
    // empty.
    EXPECT_EQ(TRetaguarda::FiltroVouchers(codigo, 42), "{\"pdv\":true,\"tela\":\"pdv\",\"codigo\":\"A \\\"#&%é\"}");
    EXPECT_EQ(TRetaguarda::FiltroVouchers("", 42), "{\"pdv\":true,\"tela\":\"pdv\",\"id_pessoa\":42}");

    TRetagListaVouchers vouchers;
    EXPECT_EQ(r.WS_Vouchers_Get(nullptr, vouchers, codigo, 42), Status::Ok());
    sim::SimRequest rq = LastRequest();
    EXPECT_EQ(rq.port, sim->V2Port());
    // Looks from "filter=" onwards for characters that must not be there raw: a # would end the
    // query and an & would end the parameter. The percent sign is not in the list, because the
    // encoding itself writes it.
    EXPECT_EQ(rq.path.find_first_of(" \"#&é", rq.path.find("filter=")), std::string::npos) << rq.path;
    // The simulator's decoded value is compared with the filter before encoding. The operator []
    // gives an empty text for a missing parameter, so that too fails as a plain mismatch; it is
    // also why rq is not const.
    EXPECT_EQ(rq.query["filter"], TRetaguarda::FiltroVouchers(codigo, 42));
    ASSERT_EQ(vouchers.vouchers.Count(), 1);
    EXPECT_EQ(vouchers.vouchers[0].id, 7);
    EXPECT_EQ(r.UltimoRecurso, "/v2/vouchers");

    EXPECT_EQ(r.WS_Vouchers_Get(nullptr, vouchers, "", 42), Status::Ok());
    EXPECT_EQ(LastRequest().query["filter"], "{\"pdv\":true,\"tela\":\"pdv\",\"id_pessoa\":42}");
    // Vouchers 7 and 8; number 9 belongs to person 1 and has to be left out.
    EXPECT_EQ(vouchers.vouchers.Count(), 2);

    // An answer that does not decode is no success, and shows no earlier vouchers.
    sim->SetFault({.pathPrefix = "/v2/vouchers", .status = 200, .notJson = true});
    EXPECT_EQ(r.WS_Vouchers_Get(nullptr, vouchers, "", 42).code(), Outcome::DataError);
    EXPECT_EQ(vouchers.vouchers.Count(), 0);
    sim->ClearFault();
    // The fault is cleared first, so the offline status comes from the contingency flag. The host
    // is not marked down here, and the text names the mode instead of the connection.
    r.Contingencia = true;
    EXPECT_EQ(r.WS_Vouchers_Get(nullptr, vouchers, "", 42), Status::Offline("OFFLINE: Modo contingência\n"));
}

TEST_F(RetaguardaEndpoints, AnswerNestedThirtyThousandDeepIsAnErrorNotACrash) {
    // 58 KiB of nesting (and the line feed the reply list adds): the look-ups that keep customer data out of the log
    // mask what they log, and the masking must not walk it.
    const std::string fundo = std::string(30000, '[') + std::string(30000, ']');
    // Faults on different prefixes stand side by side, so the three can be set before the first
    // look-up.
    for (const char* caminho : {"/v2/vouchers", "/pessoa/", "/contasbancarias/"})
        sim->SetFault({.pathPrefix = caminho, .status = 200, .body = fundo});
    TRetagListaVouchers vouchers;
    TRetagPessoa pessoa;
    TRetagListaContas contas;
    const struct {
        const char* nome;
        std::function<Status()> consulta;
    } casos[] = {
        {"vouchers", [&] { return r.WS_Vouchers_Get(nullptr, vouchers, "V8", 0); }},
        {"pessoa", [&] { return r.WS_Pessoa_Get(nullptr, pessoa, 1234567890, true); }},
        {"contas", [&] { return r.WS_ContasBancarias_Get(nullptr, contas, 1234567890); }},
    };
    for (const auto& c : casos) {
        log.Clear();
        const Status s = c.consulta();
        EXPECT_EQ(s.code(), Outcome::DataError) << c.nome << ": " << s.text();
        // The log gives the size and the reason in place of the body: 30000 + 30000 brackets and
        // one line feed are 60001 bytes. The output on failure is cut to 2000 characters.
        EXPECT_NE(log.Text().find("(60001 bytes, JSON com mais de 1024 níveis)"), std::string::npos)
            << c.nome << ":\n"
            << log.Text().substr(0, 2000);
    }
    EXPECT_EQ(vouchers.vouchers.Count(), 0);
}

TEST_F(RetaguardaEndpoints, VoucherUpdateAndBulkRelease) {
    TRetagVoucher voucher;
    voucher.id = 8;
    voucher.codigo = "V8";
    voucher.situacao = "USAD";
    voucher.cpf_cnpj = 52998224725;
    // Encoded before the call, because the reply overwrites the record: id_pessoa, not set here,
    // comes back as 42. Encoded afterwards, it would no longer be what was sent.
    const std::string corpo = EncodeJson(voucher);
    EXPECT_EQ(r.WS_Vouchers_Put(nullptr, voucher), Status::Ok("OK"));
    sim::SimRequest rq = LastRequest();
    EXPECT_EQ(rq.method, "PUT");
    EXPECT_EQ(rq.path, "/v2/vouchers/8");
    EXPECT_EQ(rq.port, sim->V2Port());
    EXPECT_EQ(rq.body, corpo);
    EXPECT_EQ(voucher.id_pessoa, 42) << "the back office's view replaces the local one";
    EXPECT_EQ(sim->Voucher(8)->at("situacao"), "USAD");
    EXPECT_EQ(log.Text().find("52998224725"), std::string::npos) << "the holder's CPF is masked in the log";

    voucher.id = 77;
    EXPECT_EQ(r.WS_Vouchers_Put(nullptr, voucher), Status::Refused("Voucher não encontrado"));
    sim->SetFault({.pathPrefix = "/v2/vouchers/", .status = 400, .body = "{\"message\":\"Voucher vencido\"}"});
    voucher.id = 8;
    EXPECT_EQ(r.WS_Vouchers_Put(nullptr, voucher), Status::Refused("Voucher vencido"));
    // A refusal also leaves the back office's message in the record, besides the one in the
    // status.
    EXPECT_EQ(voucher.message, "Voucher vencido");
    sim->ClearFault();

    // The ids are given as texts and travel as JSON numbers, in the order given.
    EXPECT_EQ(r.WS_BulkVouchers_Post(nullptr, {"7", "8", "9"}), Status::Ok("OK"));
    rq = LastRequest();
    EXPECT_EQ(rq.path, "/v2/bulkvouchers");
    EXPECT_EQ(rq.body, "{\"ids\":[7,8,9],\"situacao\":\"DISP\",\"limpar_obs\":true,\"pdv\":true}");
    // Voucher 7 was seeded as RESE with the note "venda 12"; the release sets its state to DISP
    // and, through limpar_obs, blanks the note.
    EXPECT_EQ(sim->Voucher(7)->at("situacao"), "DISP");
    EXPECT_EQ(sim->Voucher(7)->at("observacoes"), "");
    // An empty list is not skipped: the request still goes out with an empty "ids" and succeeds.
    EXPECT_EQ(r.WS_BulkVouchers_Post(nullptr, {}), Status::Ok("OK"));
    EXPECT_EQ(LastRequest().body, "{\"ids\":[],\"situacao\":\"DISP\",\"limpar_obs\":true,\"pdv\":true}");
    EXPECT_EQ(r.UltimoRecurso, "/v2/bulkvouchers");
}

TEST_F(RetaguardaEndpoints, PixChargeGoesFromActiveToLiquidatedOrRejected) {
    for (const char* desfecho : {"LIQUIDATED", "REJECTED"}) {
        // The charge stays ACTIVE for 300 ms before it takes this outcome, which leaves time to
        // see it active right after it is created.
        sim->SetPixOutcome(desfecho, 300ms);
        TRetagPixCharge cobranca;
        cobranca.pix_amount = Money::FromDouble(25.9);
        cobranca.pix_description = "Venda 12";
        cobranca.id_abertura = "{A}";
        cobranca.numero_cupom = 12;
        // Encoded before the POST, since the reply fills in the id, the status and the txid of the
        // same record.
        const std::string corpo = EncodeJson(cobranca);
        ASSERT_EQ(r.WS_PixCharges_Post(nullptr, cobranca), Status::Ok("OK")) << desfecho;
        EXPECT_EQ(LastRequest().path, "/v2/pixcharges");
        EXPECT_EQ(LastRequest().body, corpo);
        EXPECT_EQ(LastRequest().port, sim->V2Port());
        EXPECT_EQ(cobranca.status, "ACTIVE");
        EXPECT_GT(cobranca.id, 0);
        EXPECT_FALSE(cobranca.pix_txid.empty());

        std::string visto = cobranca.status;
        // A limit for a charge that stays ACTIVE: the loop then ends after 60 s and the check
        // below fails, instead of hanging. Normally the 300 ms delay takes a handful of polls of
        // 50 ms.
        const auto limite = std::chrono::steady_clock::now() + 60s;
        while (visto == "ACTIVE" && std::chrono::steady_clock::now() < limite) {
            std::this_thread::sleep_for(50ms);
            ASSERT_TRUE(r.WS_PixCharges_Get(nullptr, cobranca, cobranca.id).ok());
            EXPECT_EQ(LastRequest().path, "/v2/pixcharges/" + std::to_string(cobranca.id));
            visto = cobranca.status;
        }
        EXPECT_EQ(visto, desfecho);
    }
    // A body that is neither JSON nor an error: the charge stays, the answer
    // is said unreadable (its path is the log's, not the operator's).
    TRetagPixCharge cobranca;
    cobranca.status = "ACTIVE";
    sim->SetFault({.pathPrefix = "/v2/pixcharges/", .status = 200, .notJson = true});
    EXPECT_EQ(r.WS_PixCharges_Get(nullptr, cobranca, 1),
              Status::DataError("Resposta ilegível da retaguarda: tente de novo; se continuar, chame o suporte da "
                                "retaguarda."));
    EXPECT_EQ(cobranca.status, "ACTIVE");
    // The prefix has no final slash this time: the POST goes to "/v2/pixcharges", which the prefix
    // with the slash would not match.
    sim->SetFault({.pathPrefix = "/v2/pixcharges", .status = 400, .body = "{\"message\":\"Valor inválido\"}"});
    EXPECT_EQ(r.WS_PixCharges_Post(nullptr, cobranca), Status::Refused("Valor inválido"));
}

// A charge given up: DELETE cancels it while ACTIVE (and answers the same
// again); one the payer's bank answered first is refused with its state,
// so a payment that came meanwhile is seen and taken.
TEST_F(RetaguardaEndpoints, PixChargeCancelledWhileActiveOrAnsweredAsItEnded) {
    // The first row is cancelled before the bank answers, so its LIQUIDATED never comes about. In
    // the other two the outcome arrives first, and the cancellation is refused with a text that
    // depends on it.
    const struct {
        const char* desfecho;
        bool bancoRespondeu;
        Status resultado;
        const char* status;
    } casos[] = {
        {"LIQUIDATED", false, Status::Ok("OK"), "CANCELLED"},
        {"LIQUIDATED", true, Status::Refused("Cobrança já liquidada"), "LIQUIDATED"},
        {"REJECTED", true, Status::Refused("Cobrança já encerrada"), "REJECTED"},
    };
    for (const auto& c : casos) {
        // With 600 s the outcome does not arrive by itself while the row runs; SettlePixCharges
        // brings it at once in the rows that need it.
        sim->SetPixOutcome(c.desfecho, 600s);
        TRetagPixCharge cobranca;
        cobranca.pix_amount = Money::FromDouble(12.5);
        ASSERT_EQ(r.WS_PixCharges_Post(nullptr, cobranca), Status::Ok("OK"));
        const std::int64_t id = cobranca.id;
        if (c.bancoRespondeu)
            sim->SettlePixCharges();
        // A new record, so that the id and status checked below come from the reply to the DELETE.
        // They are expected even when the cancellation is refused, which is how a caller learns
        // that the payment was made.
        TRetagPixCharge cancelada;
        EXPECT_EQ(r.WS_PixCharges_Delete(nullptr, cancelada, id), c.resultado) << c.desfecho;
        EXPECT_EQ(LastRequest().method, "DELETE");
        EXPECT_EQ(LastRequest().path, "/v2/pixcharges/" + std::to_string(id));
        EXPECT_EQ(LastRequest().port, sim->V2Port());
        EXPECT_EQ(cancelada.id, id);
        EXPECT_EQ(cancelada.status, c.status);
        EXPECT_EQ(r.UltimoRecurso, "/v2/pixcharges");
        // The charge stays as the cancellation left it, and a second one
        // answers the same.
        ASSERT_TRUE(r.WS_PixCharges_Get(nullptr, cobranca, id).ok());
        EXPECT_EQ(cobranca.status, c.status);
        EXPECT_EQ(r.WS_PixCharges_Delete(nullptr, cancelada, id), c.resultado);
    }
    TRetagPixCharge nenhuma;
    EXPECT_EQ(r.WS_PixCharges_Delete(nullptr, nenhuma, 999), Status::Refused("Cobrança não encontrada"));
}

}  // namespace
}  // namespace pdv
