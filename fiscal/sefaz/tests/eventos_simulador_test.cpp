// Cancellation and number voiding end to end against the SEFAZ simulator
// over HTTPS with mutual TLS: what the program sends passes the official
// schemas and xmlsec1, what the simulated authoriser answers comes back on
// each event and range, and its refusals are reported.
#include "fiscal/codes/chaveacesso.h"
#include "fiscal/sefaz/nfeconsulta.h"
#include "fiscal/sefaz/nfeenvevento.h"
#include "fiscal/sefaz/nfeinutilizacao.h"
#include "fiscal/sefaz/nferecepcao.h"
#include "fiscal/sefaz/tests/componente_teste.h"
#include "fiscal/sefaz/tests/eventoteste.h"
#include "fiscal/sefaz/tests/notasteste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/strutils.h"
#include "simulators/sefaz/autorizacao.h"
#include "simulators/sefaz/autorizados.h"
#include "simulators/sefaz/eventos.h"
#include "simulators/sefaz/sefazsim.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <set>

namespace pdv::testes {
namespace {

const std::string kNS = "http://www.portalfiscal.inf.br/nfe";
// Default protocol on both sides: NovaChave registers a note under it and Cancelamento quotes it,
// so a plain cancellation matches. A case that wants refusal 222 has to pass another number.
const std::string kProtocolo = "135260000000123";

// The check is an EXPECT, so a document that breaks its schema fails the test but lets it run on.
// Each call validates with an SSL object of its own, apart from the one inside dfe_.
bool Valido(const std::string& xml, const std::string& schema) {
    auto ssl = NovoSSL();
    std::string erro;
    const bool ok = ssl->Validar(xml, kSchemas + schema, erro);
    EXPECT_TRUE(ok) << schema << ": " << erro << "\n" << xml;
    return ok;
}

// The answer document of the simulator's last answer (root element named).
std::string UltimaResposta(const sim::SefazSim& sim, const std::string& raiz) {
    // Needs at least one request already received, since back() is called on the list.
    const std::string corpo = sim.Requisicoes().back().resposta;
    const std::size_t a = corpo.find("<" + raiz);
    const std::size_t b = corpo.find("</" + raiz + ">");
    // The 3 counts the characters "</" and ">" around the name: for retInutNFe the closing tag is
    // 10 + 3 = 13 characters long. The opening tag is searched without its ">", so attributes on
    // the root do no harm. If either tag is absent the result is an empty text.
    return a == std::string::npos || b == std::string::npos ? std::string() : corpo.substr(a, b + raiz.size() + 3 - a);
}

// Each signed evento of a request, verified by xmlsec1 on its own.
void CadaEventoVerifica(const std::string& dadosMsg) {
    std::size_t de = 0;
    int n = 0;
    // The space after the name keeps the search to elements called exactly evento that carry
    // attributes.
    for (std::size_t a = dadosMsg.find("<evento ", de); a != std::string::npos; a = dadosMsg.find("<evento ", de)) {
        // 9 is the length of "</evento>", so the cut text includes the closing tag and the next
        // search starts right behind it.
        const std::size_t b = dadosMsg.find("</evento>", a) + 9;
        EXPECT_TRUE(XmlsecVerifica(dadosMsg.substr(a, b - a), "infEvento")) << ++n;
        de = b;
    }
}

// Fixture that ties a simulator, a component configured to talk to it and one event set together.
// GoogleTest builds a new object for each test, so events, log and keys do not carry over. A test
// fills eventos_ through Cancelamento, sends it with Enviar, and reads the answers back from the
// same eventos_ items and from the simulator's store.
class SimuladorEventos : public ::testing::Test {
public:
    // The order matters: Configurar needs the simulator's port and the folder name, and NovaChave
    // needs the simulator to register the note in.
    void SetUp() override {
        sim_ = SimuladorSefaz();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may
        // dereference sim_ freely.
        ASSERT_TRUE(sim_);
        pasta_ =
            Pki().Folder() + "/sim-eventos-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // The folder is named after the test and emptied first, so a file left by an earlier run
        // cannot satisfy a check that reads one back.
        std::filesystem::remove_all(pasta_);
        Configurar("SP");
        chave_ = NovaChave(123);
    }

    // The services of São Paulo and Rio Grande do Sul at their published
    // paths on the simulator.
    void Configurar(const std::string& uf) {
        // May be called again in the middle of a test to move the same component to another state,
        // as the voiding test does with RS and then SP.
        auto& c = dfe_.Conf();
        const std::string base = "https://127.0.0.1:" + std::to_string(sim_->Port());
        c.Geral().SetSSLLib(libOpenSSL);
        c.Geral().SetModeloDF(moNFCe);
        // With this off the processed event and voiding documents are still written: the tests
        // read them back through NomeArquivo.
        c.Geral().Salvar = false;
        c.WebServices().SetUF(uf);
        // The simulator's server certificate comes from the test authority, so the client has to
        // be given that authority to accept the HTTPS connection.
        c.WebServices().SetArquivoCA(Pki().CaCertFile());
        // The simulated authoriser checks every signature of a batch: with
        // sanitizers on a busy machine that may take more than the default.
        c.WebServices().SetTimeOut(60000);
        // INI text with one section per state and one service_version key per address. The RS
        // section holds just events and voiding, so a test that authorises or queries a note has
        // to stay on SP.
        c.WebServices().SetParamsTexto("[NFCe_SP_H]\nRecepcaoEvento_1.00=" + base +
                                       "/ws/NFeRecepcaoEvento4.asmx\nNfeInutilizacao_4.00=" + base +
                                       "/ws/NFeInutilizacao4.asmx\nNfeAutorizacao_4.00=" + base +
                                       "/ws/NFeAutorizacao4.asmx\nNfeRetAutorizacao_4.00=" + base +
                                       "/ws/NFeRetAutorizacao4.asmx\nNfeConsultaProtocolo_4.00=" + base +
                                       "/ws/NFeConsultaProtocolo4.asmx\n[NFCe_RS_H]\nRecepcaoEvento_1.00=" + base +
                                       "/ws/recepcaoevento/recepcaoevento4.asmx\nNfeInutilizacao_4.00=" + base +
                                       "/ws/nfeinutilizacao/nfeinutilizacao4.asmx\n");
        // The store's certificate serves twice: it identifies the client in the mutual TLS
        // handshake and its key signs the events and voiding requests.
        c.Certificados().SetDadosPFX(PfxLoja());
        c.Certificados().SetSenha(kSenha);
        c.Arquivos().SetPathSalvar(pasta_);
        c.Arquivos().SetPathSchemas(kSchemas);
        c.Arquivos().PathNFe = pasta_ + "nfe/";
        // Each log line has its codes checked on arrival and is gathered in log_, which the
        // assertions print when they fail. Setting tratado reports the line as handled. The lambda
        // holds this, which is sound because dfe_ is a member and does not outlive the fixture.
        dfe_.OnGerarLog = [this](const std::string& l, const TVIRiDadosLog& dados, bool& tratado) {
            ConfereCodigosDoLog(l, dados);
            log_ += l + "\n";
            tratado = true;
        };
    }

    // An NFC-e of the store that the authoriser keeps as authorised at that
    // time (Brasília time, as the authoriser writes it).
    // An issue time is kept only when given.
    std::string NovaChave(int numero, std::time_t autorizadaEm = std::time(nullptr) - 60, std::time_t emitidaEm = 0) {
        // The numeric code is derived from the number, so 123 gives 10000123 and two numbers never
        // share a key. The key is dated now even when the authorisation time passed in lies days
        // back; the age of the note is carried by dhRecbto alone.
        const std::string chave = MontarChaveAcesso(35, DateTime::Now(), kCNPJ, 1, numero, 1, 10000000 + numero, 65);
        const auto texto = sim::SefazSim::DataHora;
        sim::SefazNotaAutorizada nota;
        nota.chave = chave;
        nota.nProt = kProtocolo;
        nota.dhRecbto = texto(autorizadaEm);
        if (emitidaEm != 0)
            nota.dhEmi = texto(emitidaEm);
        nota.cnpj = kCNPJ;
        nota.modelo = 65;
        nota.serie = 1;
        nota.nNF = numero;
        sim::Autorizados(*sim_).Registrar(nota);
        return chave;
    }

    // Returns the event inside eventos_, so a caller can still change it before Enviar; the
    // reference must not be used after Evento.Clear(). The "&" in the justification has to be
    // escaped for the message to stay valid XML. The signature test replaces the words "Cliente
    // desistiu" on the wire, so changing them here would leave that test altering nothing.
    TInfEvento& Cancelamento(const std::string& chave, const std::string& nProt = kProtocolo) {
        return NovoCancelamento(eventos_, chave, nProt, "Cliente desistiu da compra & pediu estorno");
    }

    // True means the batch was processed, not that its events were accepted: the tests get true
    // together with refusals such as 573 or 501. The verdict on each event is in its RetInfEvento.
    bool Enviar(std::int64_t lote) {
        TNFeEnvEvento envio(&dfe_, eventos_);
        envio.idLote = lote;
        const bool ok = envio.ExecutarServico();
        // The sender is local to this call, so the message sent and the text returned are copied
        // out before it is destroyed.
        dadosMsg_ = envio.DadosMsg;
        msg_ = envio.Msg;
        return ok;
    }

    // Declared before dfe_, and members are destroyed in reverse order, so the simulator outlives
    // the component that talks to it.
    std::unique_ptr<sim::SefazSim> sim_;
    TComponenteNFeTeste dfe_;
    TEventoNFe eventos_;
    std::string pasta_, log_, chave_, dadosMsg_, msg_;
};

// The whole road: the simulator authorises a signed NFC-e, the program
// cancels it, and the protocol query then says cancelled, with the event.
TEST_F(SimuladorEventos, CancellationOfAnNfceTheSimulatorAuthorisedAndTheLaterQuery) {
    TNFe nfe = teste::NFCeBase();
    nfe.ide.tpAmb = taHomologacao;
    nfe.ide.nNF = 700;
    nfe.ide.dEmi = DateTime::Now();
    const std::string chave = teste::ChaveDe(nfe);
    // The hash of the QR code is taken over these fields followed directly by the CSC, but the
    // address carries just the fields and the hash. The CSC itself must never appear in qrCode.
    const std::string dados = chave + "|2|2|" + sim::kIdCscTeste;
    unsigned char d[SHA_DIGEST_LENGTH];
    const std::string comCsc = dados + sim::kCscTeste;
    SHA1(reinterpret_cast<const unsigned char*>(comCsc.data()), comCsc.size(), d);
    std::string hash;
    // Two upper-case digits per byte, zero-padded, turn the 20-byte SHA-1 into 40 characters;
    // without the padding a byte below 16 would shorten the hash.
    for (unsigned char b : d)
        hash += Format("%02X", b);
    nfe.infNFeSupl.qrCode = kQrCodeSPHomologacao + "?p=" + dados + "|" + hash;
    nfe.infNFeSupl.urlChave = kUrlChaveSPHomologacao;
    NotasTeste notas;
    NotaTeste& nota = notas.Adicionar(dfe_, nfe, pasta_);
    // Signing comes after every field is set, since a later change to the signed part would break
    // the signature.
    nota.Assinar(dfe_.SSL());
    TNFeRecepcao envio(&dfe_, notas);
    envio.Lote = "1";
    ASSERT_TRUE(envio.ExecutarServico()) << log_;
    ASSERT_EQ(envio.cStat, 100);

    // The protocol has to be the one the simulator has just issued; kProtocolo belongs to notes
    // registered by NovaChave and would be refused here as a different protocol.
    Cancelamento(chave, envio.Protocolo);
    ASSERT_TRUE(Enviar(9)) << log_;
    const TRetInfEvento& ret = eventos_.Evento[0].RetInfEvento;
    ASSERT_EQ(ret.cStat, 135) << ret.xMotivo;
    Valido(ret.XML, "procEventoCancNFe_v1.00.xsd");
    EXPECT_TRUE(XmlsecVerifica(ret.XML, "infEvento"));

    // The query goes by key alone, so it is given an empty set of notes.
    NotasTeste vazio;
    TNFeConsulta consulta(&dfe_, vazio);
    consulta.AtribuiChave(chave);
    ASSERT_TRUE(consulta.ExecutarServico()) << log_;
    EXPECT_EQ(consulta.cStat, 101);
    EXPECT_EQ(consulta.XMotivo, "Cancelamento de NF-e homologado");
    // For a cancelled note the query reports the protocol of the cancellation event, not the one
    // of the authorisation.
    EXPECT_EQ(consulta.Protocolo, ret.nProt);
    ASSERT_EQ(consulta.procEventoNFe->Count(), 1);
}

TEST_F(SimuladorEventos, CancellationOfAnAuthorisedNfce) {
    Cancelamento(chave_);
    ASSERT_TRUE(Enviar(1)) << log_ << msg_;
    const auto reqs = sim_->Requisicoes();
    // One call to Enviar makes exactly one request; the event is not sent twice or followed by a
    // query.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].schemaValido) << reqs[0].erroSchema;
    EXPECT_EQ(reqs[0].servico, "RecepcaoEvento");
    Valido(dadosMsg_, "envEvento_v1.00.xsd");
    CadaEventoVerifica(dadosMsg_);
    GravarArtefato("ped-eve-cancelamento.xml", dadosMsg_);
    Valido(UltimaResposta(*sim_, "retEnvEvento"), "retEnvEvento_v1.00.xsd");

    const TRetInfEvento& ret = eventos_.Evento[0].RetInfEvento;
    EXPECT_EQ(ret.cStat, 135) << ret.xMotivo;
    EXPECT_EQ(ret.nProt.size(), 15u);
    // The name is the event type 110111, the 44-digit key and the sequence in two digits, here 01.
    const std::string nome = "110111" + chave_ + "01-procEventoNFe.xml";
    EXPECT_EQ(ExtractFileName(ret.NomeArquivo), nome);
    // The file is the returned XML with the declaration in front; ret.XML itself holds none.
    EXPECT_EQ(Ler(ret.NomeArquivo), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + ret.XML);
    Valido(ret.XML, "procEventoCancNFe_v1.00.xsd");
    EXPECT_TRUE(XmlsecVerifica(ret.XML, "infEvento"));
    GravarArtefato(nome, ret.XML);

    // The authoriser now holds the key as cancelled; again, it is a duplicate.
    const auto nota = sim::Autorizados(*sim_).Buscar(chave_);
    ASSERT_TRUE(nota);
    EXPECT_EQ(nota->cStat, 101);
    ASSERT_EQ(nota->eventos.size(), 1u);
    // eventos_ is left as it was, so the same key, type and sequence go out again, which is what
    // makes it a duplicate (573). The XML of the first answer must be gone afterwards, or a
    // refused event would look registered.
    ASSERT_TRUE(Enviar(2));
    EXPECT_EQ(eventos_.Evento[0].RetInfEvento.cStat, 573);
    EXPECT_TRUE(eventos_.Evento[0].RetInfEvento.XML.empty());
}

TEST_F(SimuladorEventos, RefusalsAndLateCancellations) {
    // One row per answer. The key is a function, not a value, so that its note is registered when
    // the row runs, with its age counted from that moment.
    struct Caso {
        const char* nome;
        std::function<std::string(SimuladorEventos&)> chave;
        std::string nProt;
        int minutosNoPrazo, horasForaDoPrazo;
        int cStat;
    };
    // With 30 minutes and 24 hours as limits, a note authorised 3600 s (60 minutes) ago is past
    // the first but inside the second and is registered as late, 155. One authorised 2 * 86400 s
    // (48 hours) ago is past both and gets 501. The unknown key is well formed but never
    // registered, hence 217.
    const std::vector<Caso> casos = {
        {"fora do prazo", [](SimuladorEventos& s) { return s.NovaChave(201, std::time(nullptr) - 3600); }, kProtocolo,
         30, 24, 155},
        {"prazo vencido", [](SimuladorEventos& s) { return s.NovaChave(202, std::time(nullptr) - 2 * 86400); },
         kProtocolo, 30, 24, 501},
        {"chave desconhecida",
         [](SimuladorEventos&) { return MontarChaveAcesso(35, DateTime::Now(), kCNPJ, 1, 203, 1, 10000203, 65); },
         kProtocolo, 30, 24, 217},
        {"protocolo diferente", [](SimuladorEventos& s) { return s.NovaChave(204); }, "135269999999999", 30, 24, 222},
    };
    for (const Caso& c : casos) {
        // Without this the events of earlier rows would be sent again and index 0 would still be
        // the first row's.
        eventos_.Evento.Clear();
        // Taken by reference, because the limits must change in the simulator's own state before
        // the event arrives.
        auto& prazos = sim_->Estado<sim::SefazPrazosEventos>();
        prazos.minutosNoPrazo = c.minutosNoPrazo;
        prazos.horasForaDoPrazo = c.horasForaDoPrazo;
        Cancelamento(c.chave(*this), c.nProt);
        ASSERT_TRUE(Enviar(3)) << c.nome << log_;
        const TRetInfEvento& ret = eventos_.Evento[0].RetInfEvento;
        EXPECT_EQ(ret.cStat, c.cStat) << c.nome << ": " << ret.xMotivo;
        // A processed document exists just for a registered event, which in this table is the late
        // one, 155.
        EXPECT_EQ(ret.XML.empty(), c.cStat != 155) << c.nome;
        if (c.cStat == 155)
            Valido(ret.XML, "procEventoCancNFe_v1.00.xsd");
    }
}

// Cancellation by substitution of an NFC-e: the substitute must be an
// NFC-e of the same issuer and state issued off line under another key;
// once registered, the substitute may be authorised under the same number.
// A cancellation by substitution is registered only when both NFC-e are
// authorised and the substitute stands for the same sale: issued off line
// within two hours of the substituted (on line) one, for the same
// recipient, vNF, vICMS and items, within the deadline. Each refusal has
// its own code of NT 2018.004 and text; a refused one changes nothing.
TEST_F(SimuladorEventos, CancellationBySubstitutionOnlyBetweenTwoAuthorisedDocumentsOfOneSale) {
    // Read once, so that all ages in the table are measured from the same instant and the gaps
    // between two documents are exact.
    const std::time_t agora = std::time(nullptr);
    // The defaults describe the same sale on both sides, so a row spells out only what it varies.
    struct Documento {
        int tpEmis = 1;
        std::time_t autorizadaEm = 0, emitidaEm = 0;
        std::string dest = "CPF:12345678909", vNF = "150.00", vICMS = "0.00";
        std::vector<std::string> itens = {"10015300336|UN|1.0000|", "10029200332|UN|1.0000|"};
        int cStat = 100;  // 0: never authorised
        int modelo = 65;
        std::string cnpj = kCNPJ;
    };
    // The substituted document: on line, issued and authorised 3 minutes ago.
    const auto substituida = [&](Documento d = {}) {
        // Zero stands for "not given": the default age is filled in, while a time set by the row
        // is kept.
        d.autorizadaEm = d.autorizadaEm ? d.autorizadaEm : agora - 180;
        d.emitidaEm = d.emitidaEm ? d.emitidaEm : agora - 180;
        return d;
    };
    // Its substitute: off line, issued 2 minutes ago, authorised a minute ago.
    const auto substituta = [&](Documento d = {}) {
        // Set without looking at what was passed, so a tpEmis given as argument would be lost. The
        // row with an on-line substitute therefore changes it afterwards, through mudar.
        d.tpEmis = 9;
        d.autorizadaEm = d.autorizadaEm ? d.autorizadaEm : agora - 60;
        d.emitidaEm = d.emitidaEm ? d.emitidaEm : agora - 120;
        return d;
    };
    // Works on a copy and runs after the defaults are filled in, so it can override any of them.
    const auto mudar = [](Documento d, const std::function<void(Documento&)>& f) {
        f(d);
        return d;
    };
    struct Caso {
        const char* nome;
        Documento original, nova;
        int cStat;
        int horasPrazo = 168;
    };
    // Rows are built so that one rule decides. For 914 the issues lie 3 hours and 1 minute back, a
    // gap of 179 minutes against the 120 allowed. In the deadline rows the substitute is issued
    // 600 s after the original, well inside the two hours, so that only the age counts: 169 hours
    // fails against 168, 167 passes, and 25 fails when the limit is cut to 24. An extra item gives
    // 918, the same count with different content 919.
    const std::vector<Caso> casos = {
        {"mesma venda", substituida(), substituta(), 135},
        {"prazo do estado cortado para 24 h", substituida(), substituta(), 135, 24},
        {"substituta nunca autorizada", substituida(), mudar(substituta(), [](Documento& d) { d.cStat = 0; }), 912},
        {"substituta cancelada", substituida(), mudar(substituta(), [](Documento& d) { d.cStat = 101; }), 913},
        {"substituida emitida off-line", mudar(substituida(), [](Documento& d) { d.tpEmis = 9; }), substituta(), 920},
        {"substituta on-line", substituida(), mudar(substituta(), [](Documento& d) { d.tpEmis = 1; }), 921},
        {"substituta de outro emitente", substituida(),
         mudar(substituta(), [](Documento& d) { d.cnpj = "11444777000161"; }), 911},
        {"substituta NF-e", substituida(), mudar(substituta(), [](Documento& d) { d.modelo = 55; }), 911},
        {"substituta emitida mais de 2 horas depois",
         mudar(substituida(), [&](Documento& d) { d.emitidaEm = agora - 3 * 3600; }),
         mudar(substituta(), [&](Documento& d) { d.emitidaEm = agora - 60; }), 914},
        {"outro destinatario", substituida(), mudar(substituta(), [](Documento& d) { d.dest = "CPF:98765432100"; }),
         917},
        {"sem destinatario na substituta", substituida(), mudar(substituta(), [](Documento& d) { d.dest.clear(); }),
         917},
        {"outro vNF", substituida(), mudar(substituta(), [](Documento& d) { d.vNF = "149.99"; }), 915},
        {"outro vICMS", substituida(), mudar(substituta(), [](Documento& d) { d.vICMS = "1.00"; }), 916},
        {"outro primeiro item", substituida(),
         mudar(substituta(), [](Documento& d) { d.itens.front() = "10029200332|UN|1.0000|"; }), 919},
        {"outro ultimo item", substituida(),
         mudar(substituta(), [](Documento& d) { d.itens.back() = "10029200333|UN|1.0000|"; }), 919},
        {"um item a mais", substituida(), mudar(substituta(), [](Documento& d) { d.itens.push_back("P3|UN|1|"); }),
         918},
        {"depois de 168 h", substituida({.autorizadaEm = agora - 169 * 3600, .emitidaEm = agora - 169 * 3600}),
         substituta({.emitidaEm = agora - 169 * 3600 + 600}), 501},
        {"depois do prazo cortado de 24 h",
         substituida({.autorizadaEm = agora - 25 * 3600, .emitidaEm = agora - 25 * 3600}),
         substituta({.emitidaEm = agora - 25 * 3600 + 600}), 501, 24},
        {"antes do prazo de 168 h", substituida({.autorizadaEm = agora - 167 * 3600, .emitidaEm = agora - 167 * 3600}),
         substituta({.emitidaEm = agora - 167 * 3600 + 600}), 135},
    };
    const auto texto = sim::SefazSim::DataHora;
    // Shared by all rows and raised before each use, so the first document gets 501 and no two
    // documents have the same number, key or protocol.
    int numero = 500;
    const auto registrar = [&](const Documento& d) {
        ++numero;
        const std::string chave =
            MontarChaveAcesso(35, DateTime::Now(), d.cnpj, 1, numero, d.tpEmis, 30000000 + numero, d.modelo);
        // The key is still well formed, so its check digit passes and the refusal is the one for a
        // document not found, 912.
        if (d.cStat == 0)
            return chave;
        sim::SefazNotaAutorizada nota;
        nota.chave = chave;
        // Ten fixed digits and five of the number make the 15 of a protocol: 501 gives
        // 135260000000501.
        nota.nProt = Format("1352600000%05d", numero);
        nota.dhRecbto = texto(d.autorizadaEm);
        nota.dhEmi = texto(d.emitidaEm);
        nota.cnpj = d.cnpj;
        nota.modelo = d.modelo;
        nota.serie = 1;
        nota.nNF = numero;
        nota.dest = d.dest;
        nota.vNF = d.vNF;
        nota.vICMS = d.vICMS;
        nota.itens = d.itens;
        EXPECT_TRUE(sim::Autorizados(*sim_).Registrar(nota));
        // The note is first registered as authorised and then moved to the wanted status, 101 in
        // the table, which leads to 913.
        if (d.cStat != 100)
            sim::Autorizados(*sim_).Cancelar(chave, "<procEventoNFe/>", d.cStat);
        return chave;
    };
    // Needs a registered key, because the protocol is read from the stored note without a check.
    // The reference returned points into eventos_ and dies with the Clear() of the next call.
    const auto substituir = [&](const std::string& chave, const std::string& ref) -> const TRetInfEvento& {
        eventos_.Evento.Clear();
        TInfEvento& e = Cancelamento(chave, sim::Autorizados(*sim_).Buscar(chave)->nProt);
        // Cancelamento prepares an ordinary cancellation; the type is switched here and the fields
        // that only a substitution carries are added.
        e.tpEvento = teCancSubst;
        e.detEvento->cOrgaoAutor = 35;
        e.detEvento->verAplic = "PDV 42";
        e.detEvento->xJust = "NFC-e emitida em contingencia off-line";
        e.detEvento->chNFeRef = ref;
        EXPECT_TRUE(Enviar(4)) << log_;
        return eventos_.Evento[0].RetInfEvento;
    };
    std::set<int> codigos;
    // First text seen for each code, cut at " [" because what follows may differ from row to row.
    std::map<int, std::string> textos;
    for (const Caso& c : casos) {
        // Set again for every row, so a limit cut to 24 hours does not leak into the next one.
        sim_->Estado<sim::SefazPrazosEventos>().horasSubstituicao = c.horasPrazo;
        const std::string chave = registrar(c.original);
        const std::string ref = registrar(c.nova);
        const TRetInfEvento& ret = substituir(chave, ref);
        EXPECT_EQ(ret.cStat, c.cStat) << c.nome << ": " << ret.xMotivo;
        const auto nota = sim::Autorizados(*sim_).Buscar(chave);
        ASSERT_TRUE(nota) << c.nome;
        // Read from the simulator's store rather than from the answer: a registered event turns
        // the original to 101 and links the substitute, while after a refusal it must still be 100
        // with no link.
        EXPECT_EQ(nota->cStat, c.cStat == 135 ? 101 : 100) << c.nome;
        EXPECT_EQ(nota->substituta, c.cStat == 135 ? ref : std::string()) << c.nome;
        // One text per code, and each refusal of the table a code of its own.
        if (c.cStat != 135) {
            // rfind with position 0 tests that the text starts with the prefix.
            EXPECT_EQ(ret.xMotivo.rfind("Rejeicao: ", 0), 0u) << c.nome << ": " << ret.xMotivo;
            // The first row with a code stores its text; codes met twice, such as 911 or 501, have
            // to repeat it.
            const auto [it, novo] = textos.emplace(ret.cStat, ret.xMotivo.substr(0, ret.xMotivo.find(" [")));
            if (!novo)
                EXPECT_EQ(it->second, ret.xMotivo.substr(0, ret.xMotivo.find(" ["))) << c.nome;
            codigos.insert(ret.cStat);
        }
    }
    // Compares whole sets, so both a code that never came up and an unexpected one fail.
    EXPECT_EQ(codigos, (std::set<int>{501, 911, 912, 913, 914, 915, 916, 917, 918, 919, 920, 921}));

    // The substitute's check digit, before anything else of it.
    const std::string chave = registrar(substituida());
    std::string ref = registrar(substituta());
    // Index 43 is the last of the 44 digits. Adding one, with 9 turning to 0, yields a different
    // digit whatever the original was. The altered key is not registered either, so getting 910
    // and not 912 shows that the digit is checked before the lookup.
    ref[43] = ref[43] == '9' ? '0' : static_cast<char>(ref[43] + 1);
    EXPECT_EQ(substituir(chave, ref).cStat, 910);
}

TEST_F(SimuladorEventos, CancellationDatedAgainstTheDocumentsIssue) {
    const std::time_t agora = std::time(nullptr);
    struct Caso {
        const char* nome;
        int numero;
        std::time_t emitidaEm, autorizadaEm;
        // Counted back from now, like the two times before it: 120 with an issue 60 s ago puts the
        // event a minute before the note.
        int eventoSegundosAtras;
        int cStat;
    };
    for (const Caso& c : {
             // Two minutes before its issue, authorised a minute after it.
             Caso{"antes da emissao", 401, agora - 60, agora - 30, 120, 577},
             // Off line: issued two hours ago, authorised a minute ago; the
             // cancellation comes between the two.
             Caso{"off-line, depois da emissao", 402, agora - 7200, agora - 60, 3600, 135},
         }) {
        eventos_.Evento.Clear();
        // NovoCancelamento dates the event now, so the date is overwritten afterwards. In the
        // second row the event, 3600 s back, precedes the authorisation at 60 s but follows the
        // issue at 7200 s, and is accepted: the limit is the issue time.
        Cancelamento(NovaChave(c.numero, c.autorizadaEm, c.emitidaEm)).dhEvento =
            DateTime::Now().AddSeconds(-c.eventoSegundosAtras);
        ASSERT_TRUE(Enviar(6)) << c.nome << log_;
        const TRetInfEvento& ret = eventos_.Evento[0].RetInfEvento;
        EXPECT_EQ(ret.cStat, c.cStat) << c.nome << ": " << ret.xMotivo;
        if (c.cStat == 577)
            EXPECT_EQ(ret.xMotivo, "Rejeicao: A data do evento nao pode ser menor que a data de emissao da NF-e");
    }
}

// The events are judged in the order they were added. The first cancels chave_, so the second
// finds it cancelled; with sequence 2 it is no duplicate and gets 218 instead of 573. Refusals in
// between must not disturb the answer to the third event.
TEST_F(SimuladorEventos, SeveralEventsOfOneKeyInOneCallEachGetTheirOwnAnswer) {
    const std::string outra = NovaChave(301);
    Cancelamento(chave_);
    Cancelamento(chave_).nSeqEvento = 2;  // the key is cancelled by then
    Cancelamento(outra);
    TInfEvento& carta = eventos_.Evento.NovoItem().InfEvento;  // no correction letter for an NFC-e
    carta.tpAmb = taHomologacao;
    carta.chNFe = chave_;
    carta.CNPJ = kCNPJ;
    carta.dhEvento = DateTime::Now();
    carta.tpEvento = teCCe;
    carta.nSeqEvento = 1;
    carta.detEvento->xCorrecao = "Endereco do cliente corrigido";
    ASSERT_TRUE(Enviar(4)) << log_ << msg_;
    Valido(dadosMsg_, "envEvento_v1.00.xsd");
    CadaEventoVerifica(dadosMsg_);
    const auto& ev = eventos_.Evento;
    EXPECT_EQ(ev[0].RetInfEvento.cStat, 135) << ev[0].RetInfEvento.xMotivo;
    EXPECT_EQ(ev[1].RetInfEvento.cStat, 218) << ev[1].RetInfEvento.xMotivo;
    EXPECT_EQ(ev[2].RetInfEvento.cStat, 135) << ev[2].RetInfEvento.xMotivo;
    EXPECT_EQ(ev[3].RetInfEvento.cStat, 491) << ev[3].RetInfEvento.xMotivo;
    EXPECT_NE(ev[0].RetInfEvento.nProt, ev[2].RetInfEvento.nProt);
    // The Id is "ID", the type, the key and the two-digit sequence, so it shows that each answer
    // landed on the event it belongs to.
    EXPECT_NE(ev[0].RetInfEvento.XML.find("Id=\"ID110111" + chave_ + "01\""), std::string::npos);
    EXPECT_NE(ev[2].RetInfEvento.XML.find("Id=\"ID110111" + outra + "01\""), std::string::npos);
    EXPECT_TRUE(ev[1].RetInfEvento.XML.empty());
    Valido(UltimaResposta(*sim_, "retEnvEvento"), "retEnvEvento_v1.00.xsd");
    EXPECT_TRUE(ev[3].RetInfEvento.XML.empty());
    EXPECT_TRUE(XmlsecVerifica(ev[2].RetInfEvento.XML, "infEvento"));
}

TEST_F(SimuladorEventos, ASignatureBrokenOnTheWayIsRefused) {
    // A justification changed after signing, on the wire.
    dfe_.OnTransmit = [this](const std::string& envelope, const std::string& url, const std::string& acao,
                             const std::string& mime, std::string& resposta, int&, int&) {
        // This hook takes over the sending, so it has to pass the envelope on itself and fill
        // resposta. It serves both requests of the test: the first replacement hits the
        // cancellation, the second the voiding, and each leaves the other message as it is.
        std::string alterado = ReplaceAll(envelope, "Cliente desistiu", "Cliente insistiu");
        alterado = ReplaceAll(alterado, "Numeracao pulada", "Numeracao saltada");
        resposta = dfe_.SSL().Enviar(alterado, url, acao, mime);
    };
    Cancelamento(chave_);
    ASSERT_TRUE(Enviar(5)) << log_;
    EXPECT_EQ(eventos_.Evento[0].RetInfEvento.cStat, 297);
    // An event with a bad signature must not touch the note, which is still authorised.
    EXPECT_EQ(sim::Autorizados(*sim_).Buscar(chave_)->cStat, 100);

    TNFeInutilizacao inu(&dfe_);
    inu.CNPJ = kCNPJ;
    inu.Modelo = 65;
    inu.Serie = 1;
    inu.Ano = 2026;
    inu.NumeroInicial = 500;
    inu.NumeroFinal = 501;
    inu.AtribuiJustificativa("Numeracao pulada por falha no caixa");
    // Voiding reports a refusal through its return value, unlike Enviar, which is true for a batch
    // whose event was refused.
    EXPECT_FALSE(inu.ExecutarServico());
    EXPECT_EQ(inu.cStat, 297);
}

TEST_F(SimuladorEventos, VoidingOfANumberRange) {
    // The range of the example: Rio Grande do Sul, 2024, NFC-e, 10 to 12.
    Configurar("RS");
    // Builds a fresh request each time, so no status, protocol or file name of an earlier one can
    // pass for a new answer.
    auto pedido = [this](int ini, int fin, int ano = 2024) {
        auto inu = std::make_unique<TNFeInutilizacao>(&dfe_);
        inu->CNPJ = kCNPJ;
        inu->Modelo = 65;
        inu->Serie = 1;
        inu->Ano = ano;
        inu->NumeroInicial = ini;
        inu->NumeroFinal = fin;
        inu->AtribuiJustificativa("Numeracao pulada por falha no caixa");
        return inu;
    };
    auto inu = pedido(10, 12);
    ASSERT_TRUE(inu->ExecutarServico()) << log_ << inu->Msg;
    EXPECT_EQ(inu->cStat, 102);
    // Built from state 43, year 24, the CNPJ, the model, the series in three digits and both
    // numbers in nine.
    EXPECT_EQ(inu->ID, std::string("ID4324") + kCNPJ + "65" + "001" + "000000010" + "000000012");
    Valido(inu->DadosMsg, "inutNFe_v4.00.xsd");
    EXPECT_TRUE(XmlsecVerifica(inu->DadosMsg, "infInut"));
    EXPECT_TRUE(sim_->Requisicoes().back().schemaValido);
    // Dropping the first two characters removes "ID" and leaves the digits for the file name.
    const std::string nome = inu->ID.substr(2) + "-procInutNFe.xml";
    EXPECT_EQ(ExtractFileName(inu->NomeArquivo), nome);
    EXPECT_EQ(Ler(inu->NomeArquivo), inu->XML_ProcInutNFe);
    Valido(inu->XML_ProcInutNFe, "procInutNFe_v4.00.xsd");
    Valido(UltimaResposta(*sim_, "retInutNFe"), "retInutNFe_v4.00.xsd");
    GravarArtefato(nome, inu->XML_ProcInutNFe);
    const std::string protocolo = inu->Protocolo;
    EXPECT_EQ(protocolo.size(), 15u);

    // The same range again: already voided, the file still made.
    std::filesystem::remove(inu->NomeArquivo);
    auto again = pedido(10, 12);
    EXPECT_FALSE(again->ExecutarServico());
    EXPECT_EQ(again->cStat, 563);
    // The refusal 563 brings back the protocol of the first voiding, from which the processed
    // document is made again.
    EXPECT_EQ(again->Protocolo, protocolo);
    EXPECT_EQ(Ler(again->NomeArquivo), again->XML_ProcInutNFe);
    Valido(again->XML_ProcInutNFe, "procInutNFe_v4.00.xsd");

    // The authoriser's range rules: a number voided before inside the range,
    // the start above the end, more than 10,000 numbers (nNFFin - nNFIni + 1).
    struct Faixa {
        int ini, fin, cStat;
        const char* xMotivo;
    };
    // 11 to 13 overlaps 10 to 12 without repeating it, hence 256 and not 563. 100 to 10100 is
    // 10100 - 100 + 1 = 10001 numbers, one too many, while 20000 to 29999 is exactly 10000 and
    // passes.
    for (const Faixa& f :
         {Faixa{11, 13, 256, "Rejeicao: Uma NF-e da faixa ja esta inutilizada na Base de dados da SEFAZ"},
          Faixa{30, 20, 224, "Rejeicao: A faixa inicial e maior que a faixa final"},
          Faixa{100, 10100, 201, "Rejeicao: O numero maximo de numeracao a inutilizar ultrapassou o limite"},
          Faixa{20000, 29999, 102, "Inutilizacao de numero homologado"}}) {
        auto inu2 = pedido(f.ini, f.fin);
        EXPECT_EQ(inu2->ExecutarServico(), f.cStat == 102) << f.ini << "-" << f.fin;
        EXPECT_EQ(inu2->cStat, f.cStat) << f.ini << "-" << f.fin << ": " << inu2->Msg;
        EXPECT_EQ(inu2->Msg, f.xMotivo);
        Valido(UltimaResposta(*sim_, "retInutNFe"), "retInutNFe_v4.00.xsd");
    }

    // A range holding a number already used is refused and reported.
    Configurar("SP");
    // Registers number 21 in series 1, model 65, for the same issuer, so it falls inside the range
    // 20 to 22 requested next.
    NovaChave(21);
    auto usado = pedido(20, 22, 2026);
    // Emptied so that the status searched for below can come only from this request.
    log_.clear();
    EXPECT_FALSE(usado->ExecutarServico());
    EXPECT_EQ(usado->cStat, 241);
    EXPECT_EQ(usado->Msg, "Rejeicao: Um numero da faixa ja foi utilizado");
    EXPECT_TRUE(usado->XML_ProcInutNFe.empty());
    Valido(UltimaResposta(*sim_, "retInutNFe"), "retInutNFe_v4.00.xsd");
    EXPECT_NE(log_.find("Status Código: 241 \r\n"), std::string::npos) << log_;
}

}  // namespace
}  // namespace pdv::testes
