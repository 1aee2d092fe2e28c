// The simulated authorisation road seen from a plain HTTPS client: the
// answers it gives without a document to authorise are valid against their
// schemas, the scenario names, and the store of authorised keys that the
// event service changes.
#include "platform/httpclient.h"
#include "platform/process.h"
#include "simulators/pki/testpki.h"
#include "simulators/sefaz/autorizacao.h"
#include "simulators/sefaz/autorizados.h"
#include "simulators/sefaz/cscservico.h"
#include "simulators/sefaz/sefazsim.h"
#include "simulators/sefaz/tests/documentoteste.h"
#include "testsupport/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <sqlite3.h>

namespace pdv::sim {
namespace {

// Checks the simulator in three ways: over HTTPS on loopback, by direct calls to its stores
// without starting a server, and by running the program with options it must refuse. Over HTTPS, a
// case's text goes through Envelope and Post, then Campo reads the code from the answer and
// ErroDeSchema validates the element cut out of it. The tests on a state file open it with one
// simulator after another, and the earlier one is destroyed before the next opens the file. What
// the second one finds therefore came from the disk.
const std::string kSchemas = PDV_SOURCE_DIR "/resources/schemas/PL_009_V4";
const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

std::string Envelope(const std::string& servico, const std::string& doc) { return teste::EnvelopeSoap12(servico, doc); }

// The answer document (root raiz) of a body, checked against its schema.
std::string ErroDeSchema(const std::string& corpo, const std::string& raiz, const std::string& schema) {
    // The opening tag is searched without its ">" so that it matches when attributes follow the
    // name. The element is cut out of the SOAP envelope, so it must declare its own namespace to
    // validate.
    const std::size_t a = corpo.find("<" + raiz);
    const std::size_t b = corpo.find("</" + raiz + ">");
    if (a == std::string::npos || b == std::string::npos)
        return "sem " + raiz;
    // The 3 counts the "</" and ">" of the closing tag: for retEnviNFe, 10 letters, the cut ends
    // 13 characters after b.
    const std::string doc = corpo.substr(a, b + raiz.size() + 3 - a);
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt((kSchemas + "/" + schema).c_str());
    xmlSchemaPtr s = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
    xmlDocPtr d = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "r.xml", nullptr, XML_PARSE_NONET);
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(s);
    // Malformed text gives a null d, which counts as invalid before the validator sees it.
    // xmlSchemaValidateDoc returns 0 for a valid document, a positive code for an invalid one and
    // -1 for an internal error.
    const bool ok = d && xmlSchemaValidateDoc(vc, d) == 0;
    // The validation context refers to the schema, so it is freed before it.
    xmlSchemaFreeValidCtxt(vc);
    xmlFreeDoc(d);
    xmlSchemaFree(s);
    // Empty means valid, so callers compare with "" and a failed test prints the whole document.
    return ok ? "" : "invalida: " + doc;
}

// Takes the first element of that name whose tag has no attributes, at whatever depth it stands. A
// missing tag and an empty element both give "".
std::string Campo(const std::string& corpo, const std::string& tag) {
    const std::size_t a = corpo.find("<" + tag + ">");
    const std::size_t b = corpo.find("</" + tag + ">");
    // In "<cStat>225</cStat>" a is 0 and b is 10: the text starts at 0 + 5 + 2 = 7 and has 10 - 0
    // - 5 - 2 = 3 characters, "225".
    return a == std::string::npos || b == std::string::npos ? ""
                                                            : corpo.substr(a + tag.size() + 2, b - a - tag.size() - 2);
}

// Gives each test its own PKI and a running simulator with no state file set, so nothing
// authorised in one test reaches another.
class AutorizacaoSimTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use sim_ and
    // cliente_ unchecked. The PKI is checked first because the config takes its file paths from
    // it.
    void SetUp() override {
        ASSERT_TRUE(pki_.Ok()) << pki_.Error();
        SefazSimConfig c;
        c.certFile = pki_.ServerCertFile();
        c.keyFile = pki_.ServerKeyFile();
        // One CA serves both sides: the simulator checks clients against it, and Post checks the
        // server against the same file.
        c.clientCaFile = pki_.CaCertFile();
        c.schemasDir = kSchemas;
        sim_ = std::make_unique<SefazSim>(c);
        ASSERT_TRUE(sim_->Start()) << sim_->Error();
        cliente_ = pki_.MakeClientPem("estacao");
    }
    // The port is asked of the running simulator, as the config sets none. Transport failures come
    // back in the response, so callers test ok before they look at status or body.
    HttpResponse Post(const std::string& path, const std::string& corpo) {
        HttpRequest rq;
        rq.method = "POST";
        rq.url = "https://127.0.0.1:" + std::to_string(sim_->Port()) + path;
        rq.body = corpo;
        rq.contentType = "application/soap+xml; charset=utf-8";
        rq.caFile = pki_.CaCertFile();
        rq.clientCertFile = cliente_.cert;
        rq.clientKeyFile = cliente_.key;
        rq.timeoutMs = 60000;  // generous: a loaded machine under the sanitizers
        return HttpPerform(rq);
    }

    // Declared before sim_, so it is destroyed after it: the PKI whose certificate paths the
    // simulator was given outlives it.
    TestPki pki_;
    TestPki::PemFiles cliente_;
    std::unique_ptr<SefazSim> sim_;
};

// The last two cases send the same unknown key and differ in tpAmb alone: 2 gets 217 and 1 gets
// 252, so the wrong environment is answered ahead of the missing key.
TEST_F(AutorizacaoSimTest, AnswersWithoutADocumentToAuthoriseAreValid) {
    const std::string chave = "35240311222333000181650010000001001123456786";
    struct Caso {
        std::string path, servico, doc, raiz, schema, cStat;
    } casos[] = {
        {"/ws/NFeAutorizacao4.asmx", "NFeAutorizacao4",
         "<enviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>1</indSinc></enviNFe>",
         "retEnviNFe", "retEnviNFe_v4.00.xsd", "225"},
        {"/ws/NFeRetAutorizacao4.asmx", "NFeRetAutorizacao4",
         "<consReciNFe xmlns=\"" + kNs +
             "\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>351000000000001</nRec></consReciNFe>",
         "retConsReciNFe", "retConsReciNFe_v4.00.xsd", "106"},
        {"/ws/NFeConsultaProtocolo4.asmx", "NFeConsultaProtocolo4",
         "<consSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>" + chave +
             "</chNFe></consSitNFe>",
         "retConsSitNFe", "retConsSitNFe_v4.00.xsd", "217"},
        {"/ws/NFeConsultaProtocolo4.asmx", "NFeConsultaProtocolo4",
         "<consSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>1</tpAmb><xServ>CONSULTAR</xServ><chNFe>" + chave +
             "</chNFe></consSitNFe>",
         "retConsSitNFe", "retConsSitNFe_v4.00.xsd", "252"},
    };
    for (const Caso& c : casos) {
        const HttpResponse r = Post(c.path, Envelope(c.servico, c.doc));
        ASSERT_TRUE(r.ok) << r.error;
        // A refusal is still HTTP 200; it is told in cStat, inside the answer document.
        EXPECT_EQ(r.status, 200) << r.body;
        EXPECT_EQ(Campo(r.body, "cStat"), c.cStat) << r.body;
        EXPECT_EQ(ErroDeSchema(r.body, c.raiz, c.schema), "");
    }
}

// The limit is inclusive: 512000 bytes still get the service's usual code and 512001 get 214. The
// document is the same in both requests, so size alone explains the change.
TEST_F(AutorizacaoSimTest, MessageAbove500KBIsRefusedWith214ByEachService) {
    const std::string chave = "35240311222333000181650010000001001123456786";
    struct Caso {
        std::string path, servico, doc, raiz, schema, cStatNoLimite;
    } casos[] = {
        {"/ws/NFeAutorizacao4.asmx", "NFeAutorizacao4",
         "<enviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>1</indSinc></enviNFe>",
         "retEnviNFe", "retEnviNFe_v4.00.xsd", "225"},
        {"/ws/NFeConsultaProtocolo4.asmx", "NFeConsultaProtocolo4",
         "<consSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>" + chave +
             "</chNFe></consSitNFe>",
         "retConsSitNFe", "retConsSitNFe_v4.00.xsd", "217"},
        {"/ws/NFeStatusServico4.asmx", "NFeStatusServico4",
         "<consStatServ xmlns=\"" + kNs +
             "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>",
         "retConsStatServ", "retConsStatServ_v4.00.xsd", "107"},
    };
    for (const Caso& c : casos) {
        const std::string envelope = Envelope(c.servico, c.doc);
        // Padded with a comment after the envelope to 500 KB, then one byte more.
        for (const std::size_t tamanho : {std::size_t{500 * 1024}, std::size_t{500 * 1024 + 1}}) {
            // The 7 is the length of "<!--" and "-->" together: an envelope of 600 bytes takes
            // 511393 letters to reach 512000. XML allows a comment after the root element, so the
            // padded body stays well formed, and the filler must not contain "--".
            const std::string corpo = envelope + "<!--" + std::string(tamanho - envelope.size() - 7, 'x') + "-->";
            ASSERT_EQ(corpo.size(), tamanho);
            const HttpResponse r = Post(c.path, corpo);
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.status, 200) << c.servico;
            EXPECT_EQ(Campo(r.body, "cStat"), tamanho > 500 * 1024 ? "214" : c.cStatNoLimite) << c.servico;
            if (tamanho > 500 * 1024)
                EXPECT_EQ(Campo(r.body, "xMotivo"), "Rejeicao: Tamanho da mensagem excedeu o limite estabelecido");
            // The refusal for size comes in the service's own answer element, so the same root and
            // schema hold for both sizes.
            EXPECT_EQ(ErroDeSchema(r.body, c.raiz, c.schema), "") << c.servico;
        }
    }
}

// Blanks and a line end around a name are accepted, as in " 103\n"; a delay without its number and
// an unlisted code are refused.
TEST(AutorizacaoSim, ScenarioNames) {
    struct Caso {
        const char* texto;
        bool ok;
        CenarioAutorizacao cenario;
        int atraso;
    } casos[] = {
        {"100", true, CenarioAutorizacao::Normal, 0},          {" 103\n", true, CenarioAutorizacao::Assincrono, 0},
        {"DIGVAL", true, CenarioAutorizacao::DigValErrado, 0}, {"atraso:4000", true, CenarioAutorizacao::Atraso, 4000},
        {"http500", true, CenarioAutorizacao::Http500, 0},     {"atraso:", false, CenarioAutorizacao::Normal, 0},
        {"205", false, CenarioAutorizacao::Normal, 0}};
    for (const Caso& c : casos) {
        CenarioAutorizacao cenario = CenarioAutorizacao::Normal;
        // Starts at -1 so that a name without a delay passes only if the parser writes the 0
        // itself.
        int atraso = -1;
        EXPECT_EQ(LerCenarioAutorizacao(c.texto, cenario, atraso), c.ok) << c.texto;
        // For a refused name just the return value is checked; the scenario and delay in those
        // rows are fillers.
        if (c.ok) {
            EXPECT_EQ(cenario, c.cenario) << c.texto;
            EXPECT_EQ(atraso, c.atraso) << c.texto;
        }
    }
}

// Number 100 of series 1 of the test issuer's NFC-e.
SefazNotaAutorizada NotaDeTeste() {
    SefazNotaAutorizada nota;
    // The key repeats the fields below: 35, 2403, CNPJ 11222333000181, model 65, series 001,
    // number 000000100, then 1, 12345678 and the check digit 6. Change them together.
    nota.chave = "35240311222333000181650010000001001123456786";
    nota.cnpj = "11222333000181";
    nota.modelo = 65;
    nota.serie = 1;
    nota.nNF = 100;
    return nota;
}

TEST(AutorizacaoSim, StoreKeepsKeysAndNumbersAndCancelsOnce) {
    // Never started, so it needs no certificates or schemas; the stores work without the server.
    SefazSim sim{SefazSimConfig{}};
    SefazAutorizados& store = Autorizados(sim);
    SefazNotaAutorizada nota = NotaDeTeste();
    nota.nProt = store.NovoProtocolo(35);
    EXPECT_EQ(nota.nProt.size(), 15u);
    // Each call uses up a number, whether or not a document is registered with it.
    EXPECT_NE(store.NovoProtocolo(35), nota.nProt);
    EXPECT_TRUE(store.Registrar(nota));
    EXPECT_FALSE(store.Registrar(nota));
    EXPECT_EQ(store.ChaveDoNumero("11222333000181", 65, 1, 100), nota.chave);
    EXPECT_FALSE(store.ChaveDoNumero("11222333000181", 65, 1, 101));
    EXPECT_FALSE(store.Cancelar("35240311222333000181650010000009991123456786", "<procEventoNFe/>"));
    // The two events differ in their text, so the list read below shows that the first was kept
    // and the refused second one was not added.
    EXPECT_TRUE(store.Cancelar(nota.chave, "<procEventoNFe>1</procEventoNFe>"));
    EXPECT_FALSE(store.Cancelar(nota.chave, "<procEventoNFe>2</procEventoNFe>"));
    const auto lida = store.Buscar(nota.chave);
    ASSERT_TRUE(lida);
    EXPECT_EQ(lida->cStat, 101);
    EXPECT_EQ(lida->eventos, std::vector<std::string>{"<procEventoNFe>1</procEventoNFe>"});
}

// The authoriser's memory on a file outlives the simulator: the next one on
// the file finds the documents, their state and events, the numbers they
// hold, the registered events and the CSCs, and carries the protocol
// sequence on; a simulator without a file starts fresh.
TEST(AutorizacaoSim, MemoryOnFileOutlivesTheSimulator) {
    pdv::testing::TempFolder pasta("sefazsim-estado");
    SefazSimConfig config;
    config.estadoArquivo = pasta.File("estado.db3");
    SefazNotaAutorizada nota = NotaDeTeste();
    nota.dest = "CPF:12345678909";
    // The empty item in the middle must come back in its place; storage that dropped blanks would
    // return two items and shift P3.
    nota.itens = {"P1|UN|2.0000|", "", "P3|KG|0.5000|"};
    std::string ultimo;
    {
        SefazSim sim(config);
        // Start is not called in this test, so an error with the state file has to be asked for
        // here.
        ASSERT_TRUE(sim.Base().Erro().empty()) << sim.Base().Erro();
        nota.nProt = Autorizados(sim).NovoProtocolo(35);
        ASSERT_TRUE(Autorizados(sim).Registrar(nota));
        ASSERT_TRUE(Autorizados(sim).Cancelar(nota.chave, "<procEventoNFe>1</procEventoNFe>"));
        // The event's protocol is kept apart from the event text given to Cancelar, and is found
        // again by key, event type and sequence number.
        Autorizados(sim).GuardarEvento(nota.chave, "110111", 1, "135240000000002");
        // The test issuer's code revoked, another one asked.
        EXPECT_EQ(Cscs(sim).Ativos("11222333").size(), 1u);
        ASSERT_TRUE(Cscs(sim).Revogar("11222333", 1, kCscTeste));
        Cscs(sim).Novo("11222333", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
        // Taken last, so it is the highest protocol the file has to remember.
        ultimo = Autorizados(sim).NovoProtocolo(35);
    }
    SefazSim sim(config);
    const auto lida = Autorizados(sim).Buscar(nota.chave);
    ASSERT_TRUE(lida);
    EXPECT_EQ(lida->nProt, nota.nProt);
    EXPECT_EQ(lida->cStat, 101);
    EXPECT_EQ(lida->dest, nota.dest);
    EXPECT_EQ(lida->itens, nota.itens);
    EXPECT_TRUE(lida->todosOsItens);
    EXPECT_EQ(lida->eventos, std::vector<std::string>{"<procEventoNFe>1</procEventoNFe>"});
    EXPECT_EQ(Autorizados(sim).ChaveDoNumero(nota.cnpj, 65, 1, 100), nota.chave);
    EXPECT_EQ(Autorizados(sim).ProtocoloDoEvento(nota.chave, "110111", 1), "135240000000002");
    const std::string seguinte = Autorizados(sim).NovoProtocolo(35);
    // This compares strings; protocols of equal length, as the 15 characters checked above, sort
    // as their numbers do: 135240000000001 before 135240000000002.
    EXPECT_GT(seguinte, ultimo);  // same state and year: the sequence goes on
    const auto cscs = Cscs(sim).Ativos("11222333");
    // One code, not two: the revoked test code must not come back when the file is opened again.
    // The id above 1 shows that the new code did not take over the revoked one's number.
    ASSERT_EQ(cscs.size(), 1u);
    EXPECT_EQ(cscs[0].codigo, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    EXPECT_GT(cscs[0].id, 1);

    // Built while sim is still alive in the same process, so it also shows that the stores are not
    // shared between simulators.
    SefazSim fresco{SefazSimConfig{}};
    EXPECT_FALSE(Autorizados(fresco).Buscar(nota.chave));
    EXPECT_EQ(Cscs(fresco).Codigo("11222333", 1), kCscTeste);
}

// A state file of a simulator that kept each document's first item alone
// is taken up with its documents: the items column is added, and each of
// its documents knows that it holds its first item only.
TEST(AutorizacaoSim, MemoryOfBeforeTheItemsKeepsItsDocuments) {
    pdv::testing::TempFolder pasta("sefazsim-estado");
    const std::string arquivo = pasta.File("estado.db3");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(arquivo.c_str(), &db), SQLITE_OK);
    // The INSERT names no columns, so its values follow the table's order: 65, 1, 100, 100 are
    // modelo, serie, nNF and cStat.
    const char* const antes =
        "CREATE TABLE notas (chave TEXT PRIMARY KEY, nProt TEXT NOT NULL, digVal TEXT NOT NULL,"
        " dhRecbto TEXT NOT NULL, dhEmi TEXT NOT NULL, protNFe TEXT NOT NULL, cnpj TEXT NOT NULL,"
        " modelo INTEGER NOT NULL, serie INTEGER NOT NULL, nNF INTEGER NOT NULL, cStat INTEGER NOT NULL,"
        " substituta TEXT NOT NULL, dest TEXT NOT NULL, vNF TEXT NOT NULL, vICMS TEXT NOT NULL,"
        " primeiroItem TEXT NOT NULL);"
        "INSERT INTO notas VALUES ('35240311222333000181650010000001001123456786', '135240000000001', 'd=',"
        " '2024-03-05T14:07:20-03:00', '', '<protNFe/>', '11222333000181', 65, 1, 100, 100, '', '', '9.00',"
        " '0.00', 'P1|UN|2.0000|');";
    ASSERT_EQ(sqlite3_exec(db, antes, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // Closed before a simulator opens the file, so this connection holds no lock on it.
    sqlite3_close(db);

    SefazSimConfig config;
    config.estadoArquivo = arquivo;
    // SQLite refuses to add a column that already exists, so the second opening fails if the
    // upgrade is not skipped.
    for (int vez = 0; vez < 2; ++vez) {  // and again, once the column is there
        SefazSim sim(config);
        ASSERT_TRUE(sim.Base().Erro().empty()) << sim.Base().Erro();
        const auto lida = Autorizados(sim).Buscar("35240311222333000181650010000001001123456786");
        ASSERT_TRUE(lida);
        EXPECT_EQ(lida->nProt, "135240000000001");
        EXPECT_EQ(lida->itens, std::vector<std::string>{"P1|UN|2.0000|"});
        EXPECT_FALSE(lida->todosOsItens);
        SefazNotaAutorizada nova = NotaDeTeste();
        nova.chave = "35240311222333000181650010000001011123456786";
        // The old row already holds number 100 of this series, so the new document needs a key and
        // number of its own.
        nova.nNF = 101;
        nova.itens = {"P1|UN|2.0000|", "P2|UN|1.0000|"};
        // In the second round the file already holds this key, so the result is not checked; the
        // items read next are those stored in the first round.
        Autorizados(sim).Registrar(nova);
        EXPECT_EQ(Autorizados(sim).Buscar(nova.chave)->itens, nova.itens);
    }
}

// A file that is not an SQLite database stops the simulator from starting:
// it would otherwise answer as if it had authorised nothing.
TEST(AutorizacaoSim, UnreadableMemoryStopsTheStart) {
    pdv::testing::TempFolder pasta("sefazsim-estado");
    {
        std::FILE* f = std::fopen(pasta.File("estado.db3").c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("isto nao e um banco SQLite, mas um texto qualquer com tamanho suficiente", f);
        std::fclose(f);
    }
    SefazSimConfig config;
    config.schemasDir = kSchemas;
    config.estadoArquivo = pasta.File("estado.db3");
    SefazSim sim(config);
    EXPECT_FALSE(sim.Start());
    // The config names no certificates either, so a failed Start alone would not prove the cause;
    // the message must name the state file.
    EXPECT_NE(sim.Error().find("estado do simulador"), std::string::npos) << sim.Error();
}

TEST(AutorizacaoSim, ProgramRefusesUnknownScenarioAndCscOptions) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--schemas", kSchemas, "--cenario", "205"},
          std::vector<std::string>{"--schemas", kSchemas, "--csc", "11222333000181:1"}}) {
        // The program normally runs until stopped, so an accepted option would show as a run
        // without exit code 2 instead of a quick end. args[3] is the refused value, printed to
        // tell the two runs apart.
        const ProcessResult r = RunProcess(PDV_SEFAZ_SIM, args, 60000);
        ASSERT_TRUE(r.started) << r.error;
        EXPECT_EQ(r.exitCode, 2) << args[3];
    }
}

}  // namespace
}  // namespace pdv::sim
