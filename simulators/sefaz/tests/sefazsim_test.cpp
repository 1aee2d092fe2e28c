// The SEFAZ stand-in seen from a plain HTTPS client: mutual TLS, both SOAP
// bindings, routing by the published paths, WSDL, schema checks of the
// request, environment and state checks, the status answers, the fault
// switches and the program's options.
#include "platform/fileutils.h"
#include "platform/httpclient.h"
#include "platform/process.h"
#include "platform/strutils.h"
#include "simulators/pki/testpki.h"
#include "simulators/sefaz/sefazsim.h"
#include "testsupport/testprogram.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace pdv::sim {
namespace {

using namespace std::chrono_literals;

// Both the simulator under test and RespostaValida read this folder, so requests and answers are
// judged by the same set of schemas.
const std::string kSchemas = PDV_SOURCE_DIR "/resources/schemas/PL_009_V4";
const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
// NFC-e of São Paulo and of the states SVRS serves, in homologation.
const std::string kPathSP = "/ws/NFeStatusServico4.asmx";
// The two paths belong to different authorisers: a state's request is answered 107 only at the
// path that serves it, and 226 at the other one.
const std::string kPathSVRS = "/ws/NfeStatusServico/NfeStatusServico4.asmx";

// The document goes in as raw text, unescaped, which lets the tests send character references,
// CDATA and entities. The servico argument becomes the name-space of nfeDadosMsg; giving another
// service's name here is how a body that does not fit its path is made.
std::string Envelope(const std::string& doc, const std::string& servico = "NFeStatusServico4") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
           "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" +
           servico + "\">" + doc + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

// Differs from Envelope in the envelope's name-space, which is what decides the SOAP version of
// the answer. The service is fixed, since the SOAP 1.1 cases here ask for the status only.
std::string Envelope11(const std::string& doc) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><nfeDadosMsg "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">" +
           doc + "</nfeDadosMsg></soap:Body></soap:Envelope>";
}

// Both values are pasted in unescaped so that tests can pass "&#50;" or a CDATA section. The
// defaults ask for homologation (2) and São Paulo (35), which is what the fixture's simulator
// serves at kPathSP.
std::string Status(const std::string& tpAmb = "2", const std::string& cUF = "35") {
    return "<consStatServ xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>" + tpAmb + "</tpAmb><cUF>" + cUF +
           "</cUF><xServ>STATUS</xServ></consStatServ>";
}
// Built from kNs while the program's globals are initialised, so it has to stay below kNs: within
// one source file that order is the order of definition.
const std::string kStatus = Status();

// Takes the text between the first bare opening tag and the first closing tag. In
// "<cStat>107</cStat>" a is 0 and b is 10, so it copies 10 - 0 - 5 - 2 = 3 characters from
// position 7. A missing field and an empty one both give "", and a tag with a prefix or attributes
// is not found.
std::string Campo(const std::string& corpo, const std::string& tag) {
    const std::size_t a = corpo.find("<" + tag + ">");
    const std::size_t b = corpo.find("</" + tag + ">");
    return a == std::string::npos || b == std::string::npos ? ""
                                                            : corpo.substr(a + tag.size() + 2, b - a - tag.size() - 2);
}

// Relies on libxml2 returning no document for text that is not well-formed, as recovery is not
// asked for. The flags keep the parser off the network and silent, because some tests feed it
// broken text on purpose.
bool BemFormado(const std::string& texto) {
    xmlDocPtr d = xmlReadMemory(texto.data(), static_cast<int>(texto.size()), "x", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlFreeDoc(d);
    return d != nullptr;
}

// The answer document inside the envelope, valid or not against its schema.
bool RespostaValida(const std::string& corpo) {
    // The search leaves out the closing ">" because attributes follow the name. A prefixed root is
    // not found, so such an answer counts as not valid.
    const std::size_t a = corpo.find("<retConsStatServ");
    const std::size_t b = corpo.find("</retConsStatServ>");
    if (a == std::string::npos || b == std::string::npos)
        return false;
    // 18 is the length of "</retConsStatServ>", so the cut includes the closing tag. The piece is
    // parsed by itself, which means the answer must declare its name-space on its own root and not
    // lean on the envelope.
    const std::string doc = corpo.substr(a, b + 18 - a);
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt((kSchemas + "/retConsStatServ_v4.00.xsd").c_str());
    xmlSchemaPtr s = xmlSchemaParse(pc);
    // The parser context is needed only to build the schema and can go at once. The schema itself
    // must outlive the validation context made from it, hence the order of the calls that free
    // them below.
    xmlSchemaFreeParserCtxt(pc);
    xmlDocPtr d = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "r.xml", nullptr, XML_PARSE_NONET);
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(s);
    // Zero is the one result that means valid; libxml2 reports errors in the document as positive
    // numbers and its own failures as -1. The test of d comes first so that an unparsed answer is
    // simply false.
    const bool ok = d && xmlSchemaValidateDoc(vc, d) == 0;
    xmlSchemaFreeValidCtxt(vc);
    xmlFreeDoc(d);
    xmlSchemaFree(s);
    return ok;
}

// GoogleTest builds a new fixture for each test, so every one starts with its own PKI, its own
// running simulator and an empty list of requests. That is why tests can compare Requisicoes()
// with exact counts.
class SefazSimTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test's body from running, so the tests can take a started
    // simulator for granted. The server's files, the CA it accepts clients from and the client's
    // own certificate all come from the same TestPki.
    void SetUp() override {
        ASSERT_TRUE(pki_.Ok()) << pki_.Error();
        config_.certFile = pki_.ServerCertFile();
        config_.keyFile = pki_.ServerKeyFile();
        config_.clientCaFile = pki_.CaCertFile();
        config_.schemasDir = kSchemas;
        config_.logFile = pki_.Folder() + "/sefaz.log";
        sim_ = std::make_unique<SefazSim>(config_);
        // Start comes before any request is built, since Pedido asks the simulator for its port.
        // The config is passed with no port set, and the tests learn the real one from Port().
        ASSERT_TRUE(sim_->Start()) << sim_->Error();
        cliente_ = pki_.MakeClientPem("estacao");
    }

    // Builds the request without sending it, so a test can alter the certificate, headers, URL or
    // timeout before HttpPerform. An empty body makes it a GET with no content type, the form used
    // for the WSDL; anything else is a POST.
    HttpRequest Pedido(const std::string& corpo, const std::string& path = kPathSP,
                       const std::string& tipo = "application/soap+xml; charset=utf-8") {
        HttpRequest rq;
        rq.method = corpo.empty() ? "GET" : "POST";
        rq.url = "https://127.0.0.1:" + std::to_string(sim_->Port()) + path;
        rq.body = corpo;
        rq.contentType = corpo.empty() ? "" : tipo;
        // Trust runs both ways: the client checks the server's certificate against this CA and
        // presents its own, issued by the same CA.
        rq.caFile = pki_.CaCertFile();
        rq.clientCertFile = cliente_.cert;
        rq.clientKeyFile = cliente_.key;
        rq.timeoutMs = 60000;  // generous: a loaded machine under the sanitizers
        return rq;
    }
    HttpResponse Post(const std::string& corpo, const std::string& path = kPathSP) {
        return HttpPerform(Pedido(corpo, path));
    }

    // Members are destroyed in reverse order, so the simulator, declared last, goes before the
    // configuration and the PKI whose files it was given.
    TestPki pki_;
    TestPki::PemFiles cliente_;
    SefazSimConfig config_;
    std::unique_ptr<SefazSim> sim_;
};

TEST_F(SefazSimTest, StatusAnswersAsSwitchedWithSchemaValidAnswers) {
    for (int cStat : {107, 108, 109}) {
        // The switch acts on the running simulator, with no restart, and holds for the requests
        // that follow until it is set again.
        sim_->SetStatusServico(cStat);
        const HttpResponse r = Post(Envelope(kStatus));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(Campo(r.body, "cStat"), std::to_string(cStat)) << r.body;
        EXPECT_TRUE(RespostaValida(r.body)) << r.body;
    }
    // One entry per pass of the loop above, oldest first. The stored document must equal kStatus
    // character for character, so it is kept as sent and not written out again from the parsed
    // tree.
    const auto reqs = sim_->Requisicoes();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].servico, "NfeStatusServico");
    EXPECT_EQ(reqs[0].operacao, "NFeStatusServico4");
    EXPECT_TRUE(reqs[0].schemaValido) << reqs[0].erroSchema;
    EXPECT_EQ(reqs[0].documento, kStatus);
    EXPECT_NE(reqs[0].certificadoCliente.find("BEGIN CERTIFICATE"), std::string::npos);
}

// The check is on the whole exchange and not on the handshake alone: under TLS 1.3 a client may
// finish its side before the server turns it away. The empty list shows that the request did not
// get as far as a service.
TEST_F(SefazSimTest, ClientWithoutCertificateIsRefused) {
    HttpRequest rq = Pedido(Envelope(kStatus));
    rq.clientCertFile.clear();
    rq.clientKeyFile.clear();
    EXPECT_FALSE(HttpPerform(rq).ok);
    EXPECT_TRUE(sim_->Requisicoes().empty());
}

TEST_F(SefazSimTest, RequestOutsideItsSchemaIsRejectedAndLogged) {
    // Lacks xServ, which the schema requires, and is otherwise in order, so the error text has a
    // single element to name.
    const std::string semServ =
        "<consStatServ xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF></consStatServ>";
    // A schema failure is a rejection by the service and not a transport error: the exchange
    // succeeds and the answer, itself valid against its schema, carries cStat 215.
    const HttpResponse r = Post(Envelope(semServ));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Campo(r.body, "cStat"), "215");
    EXPECT_TRUE(RespostaValida(r.body)) << r.body;
    const auto reqs = sim_->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_FALSE(reqs[0].schemaValido);
    EXPECT_NE(reqs[0].erroSchema.find("xServ"), std::string::npos) << reqs[0].erroSchema;
    // An unreadable log becomes "", which then fails the search below instead of ending the test
    // with an exception.
    const std::string log = ReadFileText(pki_.Folder() + "/sefaz.log").value_or("");
    EXPECT_NE(log.find("schema=FALHA"), std::string::npos) << log;
}

TEST_F(SefazSimTest, BothSoapBindings) {
    // SOAP 1.1: text/xml with the SOAPAction header, answered in SOAP 1.1.
    HttpRequest rq = Pedido(Envelope11(kStatus), kPathSP, "text/xml; charset=utf-8");
    // The inner quotes are part of the header's value, as SOAP 1.1 writes it.
    rq.headers["SOAPAction"] = "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF\"";
    HttpResponse r = HttpPerform(rq);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_NE(r.body.find("xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\""), std::string::npos) << r.body;
    EXPECT_EQ(Campo(r.body, "cStat"), "107");
    EXPECT_TRUE(RespostaValida(r.body)) << r.body;
    // rfind with position 0 matches only at the start, so this asks whether the value begins with
    // text/xml and lets a charset follow. The response's headers are looked up by lower-case name.
    EXPECT_EQ(r.headers["content-type"].rfind("text/xml", 0), 0u) << r.headers["content-type"];
    EXPECT_FALSE(sim_->Requisicoes().back().soap12);

    // SOAP 1.2 with the action in its media type.
    r = HttpPerform(Pedido(Envelope(kStatus), kPathSP,
                           "application/soap+xml; charset=utf-8; "
                           "action=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF\""));
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(sim_->Requisicoes().back().soapAction,
              "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF\"");

    // The envelope's name-space decides the version, whatever the media
    // type says: a SOAP 1.2 envelope sent as text/xml with SOAPAction (as
    // some clients do) is answered in SOAP 1.2, and the other way round.
    const std::string acao = "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF";
    // The soap12 member is the version expected in the answer and in the simulator's record. It
    // follows the envelope in corpo, while tipo deliberately names the other version.
    struct Misto {
        std::string nome, corpo, tipo;
        bool soap12;
    };
    for (const Misto& m : {Misto{"1.2 envelope as text/xml", Envelope(kStatus), "text/xml; charset=utf-8", true},
                           Misto{"1.1 envelope as soap+xml", Envelope11(kStatus), "application/soap+xml", false}}) {
        rq = Pedido(m.corpo, kPathSP, m.tipo);
        // Sent in both cases, even with the SOAP 1.2 envelope, to show that the header does not
        // pull the answer towards SOAP 1.1.
        rq.headers["SOAPAction"] = "\"" + acao + "\"";
        r = HttpPerform(rq);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.status, 200) << m.nome << ": " << r.body;
        EXPECT_EQ(Campo(r.body, "cStat"), "107") << m.nome;
        EXPECT_NE(r.body.find(m.soap12 ? "http://www.w3.org/2003/05/soap-envelope"
                                       : "http://schemas.xmlsoap.org/soap/envelope/"),
                  std::string::npos)
            << m.nome << ": " << r.body;
        EXPECT_EQ(r.headers["content-type"].rfind(m.soap12 ? "application/soap+xml" : "text/xml", 0), 0u) << m.nome;
        EXPECT_EQ(sim_->Requisicoes().back().soap12, m.soap12) << m.nome;
    }

    // An empty acao means that no SOAPAction header is sent at all, which is different from
    // sending an empty one.
    struct Caso {
        std::string nome, corpo, tipo, acao;
        int status;
    };
    // Only the envelope is without a name-space. The nfeDadosMsg inside and its document are the
    // usual ones, so the refusal can come from nothing but the unknown SOAP version.
    const std::string semSoap =
        "<Envelope><Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
        "NFeStatusServico4\">" +
        kStatus + "</nfeDadosMsg></Body></Envelope>";
    // A media type of neither binding gives 415 even though its envelope is a good SOAP 1.2 one.
    // The other two cases have an acceptable media type and fail on their content, with 500.
    const Caso casos[] = {
        {"envelope of no SOAP version", semSoap, "text/xml", "", 500},
        {"another service's action", Envelope11(kStatus), "text/xml",
         "http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote", 500},
        {"neither binding", Envelope(kStatus), "application/xml", "", 415},
    };
    for (const Caso& c : casos) {
        rq = Pedido(c.corpo, kPathSP, c.tipo);
        if (!c.acao.empty())
            rq.headers["SOAPAction"] = c.acao;
        r = HttpPerform(rq);
        EXPECT_EQ(r.status, c.status) << c.nome;
        // Searching from the colon accepts whatever prefix the fault uses, as it depends on the
        // SOAP version the simulator answers in.
        EXPECT_NE(r.body.find(":Fault>"), std::string::npos) << c.nome << ": " << r.body;
        EXPECT_TRUE(BemFormado(r.body)) << c.nome;
    }
}

// Separates three outcomes: a path with no service is an HTTP 404, a body of another service is an
// HTTP 500, and a state the path does not serve is an ordinary 200 whose cStat is 226.
TEST_F(SefazSimTest, RoutesByThePublishedPaths) {
    // An empty cStat marks the cases that end in an HTTP error, for which the loop checks the
    // status alone, there being no status document to read.
    struct Caso {
        std::string path, envelope;
        int status;
        std::string cStat;
    };
    const Caso casos[] = {
        {kPathSP, Envelope(kStatus), 200, "107"},
        {"/WS/nfestatusservico4.ASMX", Envelope(kStatus), 200, "107"},  // the authorisers ignore case
        {kPathSVRS, Envelope(Status("2", "33")), 200, "107"},  // RJ's NFC-e goes to SVRS
        {kPathSVRS, Envelope(Status("2", "35")), 200, "226"},  // SP has its own
        {kPathSP, Envelope(Status("2", "33")), 200, "226"},
        {"/ws/NFeStatusServico9.asmx", Envelope(kStatus), 404, ""},  // not a published path
        {"/", Envelope(kStatus), 404, ""},
        {"/EPECws/RecepcaoEPEC.asmx", Envelope(kStatus), 404, ""},  // published, no service here (yet)
        {kPathSP, Envelope(kStatus, "NFeAutorizacao4"), 500, ""},  // another service's body
    };
    for (const Caso& c : casos) {
        const HttpResponse r = Post(c.envelope, c.path);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.status, c.status) << c.path << ": " << r.body;
        if (!c.cStat.empty()) {
            EXPECT_EQ(Campo(r.body, "cStat"), c.cStat) << c.path << ": " << r.body;
            EXPECT_TRUE(RespostaValida(r.body)) << r.body;
        }
    }
}

TEST_F(SefazSimTest, EnvironmentAndStateAreTheServices) {
    // Homologation under 127.0.0.1: production requests are refused and the
    // answer carries the service's own environment.
    HttpResponse r = Post(Envelope(Status("1", "35")));
    EXPECT_EQ(Campo(r.body, "cStat"), "252") << r.body;
    // The request said 1. The 2 therefore comes from the service, which does not echo the
    // environment it has just refused.
    EXPECT_EQ(Campo(r.body, "tpAmb"), "2");
    EXPECT_EQ(Campo(r.body, "cUF"), "35");
    EXPECT_TRUE(RespostaValida(r.body)) << r.body;

    // Under a published host name the host tells the environment.
    HttpRequest rq = Pedido(Envelope(Status("1", "35")));
    // Only the header changes; the connection still goes to 127.0.0.1. The simulator picks the
    // environment from this name, so the same port serves production here and homologation in the
    // requests above.
    rq.headers["Host"] = "nfce.fazenda.sp.gov.br";
    r = HttpPerform(rq);
    EXPECT_EQ(Campo(r.body, "cStat"), "107") << r.body;
    EXPECT_EQ(Campo(r.body, "tpAmb"), "1");
    // rq still carries the production host name, so now the homologation request is the one out of
    // place and gets 252.
    rq.body = Envelope(Status("2", "35"));
    r = HttpPerform(rq);
    EXPECT_EQ(Campo(r.body, "cStat"), "252") << r.body;
    EXPECT_EQ(sim_->Requisicoes().back().host, "nfce.fazenda.sp.gov.br");

    // A simulator standing for production under loopback names.
    SefazSimConfig c = config_;
    // Set on a copy, so the fixture's simulator stays in homologation while both run side by side.
    c.ambiente = 1;
    SefazSim producao(c);
    ASSERT_TRUE(producao.Start()) << producao.Error();
    rq = Pedido(Envelope(Status("1", "35")));
    // Pedido aimed the request at the fixture's simulator, so the URL is replaced. The
    // certificates in rq remain good, because both simulators share one PKI.
    rq.url = "https://127.0.0.1:" + std::to_string(producao.Port()) + kPathSP;
    EXPECT_EQ(Campo(HttpPerform(rq).body, "cStat"), "107");
}

TEST_F(SefazSimTest, AnswersAreBuiltFromParsedValues) {
    // Character references are values like any other.
    HttpResponse r = Post(Envelope(Status("&#50;", "3&#53;")));
    // "&#50;" is the character 2 and "3&#53;" is 35 once parsed. Comparing the raw text with "2"
    // or "35" would have refused this request.
    EXPECT_EQ(Campo(r.body, "cStat"), "107") << r.body;
    EXPECT_EQ(Campo(r.body, "cUF"), "35");

    // An entity of a DTD is refused with a well-formed fault, not echoed.
    const std::string comDtd =
        "<?xml version=\"1.0\"?><!DOCTYPE soap12:Envelope [<!ENTITY uf \"35\">]><soap12:Envelope "
        "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
        "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">" +
        Status("2", "&uf;") + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
    r = Post(comDtd);
    EXPECT_EQ(r.status, 500);
    EXPECT_TRUE(BemFormado(r.body)) << r.body;
    EXPECT_EQ(r.body.find("&uf;"), std::string::npos) << r.body;

    // Whatever the request holds, the answer is well-formed and carries no
    // request text.
    for (const std::string cUF : {"&lt;x&gt;", "<![CDATA[</cUF>]]>", "35&amp;"}) {
        r = Post(Envelope(Status("2", cUF)));
        EXPECT_TRUE(BemFormado(r.body)) << cUF << ": " << r.body;
        EXPECT_EQ(Campo(r.body, "cStat"), "215") << r.body;
        // The request's cUF is unusable here, yet the answer still needs a valid one, so this must
        // be the service's own state.
        EXPECT_EQ(Campo(r.body, "cUF"), "35") << r.body;
    }
}

TEST_F(SefazSimTest, WsdlPerService) {
    // The query is matched without regard to case, like the path.
    for (const std::string consulta : {"?wsdl", "?WSDL"}) {
        // The empty body is what makes Pedido send a GET.
        const HttpResponse r = HttpPerform(Pedido("", kPathSVRS + consulta));
        ASSERT_EQ(r.status, 200) << r.body;
        EXPECT_TRUE(BemFormado(r.body)) << r.body;
        EXPECT_NE(r.body.find("targetNamespace=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\""),
                  std::string::npos);
        EXPECT_NE(r.body.find("<wsdl:operation name=\"nfeStatusServicoNF\">"), std::string::npos);
        EXPECT_NE(r.body.find("soapAction=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/"
                              "nfeStatusServicoNF\""),
                  std::string::npos);
        // The address has to carry the port this run is listening on and the path asked for, so
        // that a client generated from the WSDL calls back to the same simulator.
        EXPECT_NE(r.body.find("<soap12:address location=\"https://127.0.0.1:" + std::to_string(sim_->Port()) +
                              kPathSVRS + "\"/>"),
                  std::string::npos)
            << r.body;
        EXPECT_NE(r.body.find("<soap:address "), std::string::npos);
    }
    // Without the query a GET on a known path is the wrong method, 405. On an unknown path even
    // "?wsdl" gives 404, so the path has to exist before a WSDL is served.
    EXPECT_EQ(HttpPerform(Pedido("", kPathSVRS)).status, 405);
    EXPECT_EQ(HttpPerform(Pedido("", "/nada?wsdl")).status, 404);
}

TEST_F(SefazSimTest, RefusesToStartWithoutSchemas) {
    SefazSimConfig c = config_;
    // Two failures are told apart: no folder configured at all, and below, a folder that exists
    // but holds no schema files. Everything else in the copied configuration works, so the schemas
    // alone stop the start.
    c.schemasDir.clear();
    SefazSim semPasta(c);
    EXPECT_FALSE(semPasta.Start());
    EXPECT_NE(semPasta.Error().find("schemas"), std::string::npos) << semPasta.Error();
    c.schemasDir = pki_.Folder();  // a folder without them
    SefazSim semArquivos(c);
    EXPECT_FALSE(semArquivos.Start());
    // A registered service's schema is named.
    EXPECT_NE(semArquivos.Error().find(".xsd do servico"), std::string::npos) << semArquivos.Error();
    EXPECT_NE(semArquivos.Error().find("ausente ou ilegivel"), std::string::npos) << semArquivos.Error();
}

// A port already listening belongs to whoever listens there: a second
// simulator on it, in-process or as the program, says so and does not
// start (the program ends with status 1), and every request reaches the
// first.
TEST_F(SefazSimTest, RefusesAPortInUse) {
    SefazSimConfig c = config_;
    c.port = sim_->Port();
    SefazSim segundo(c);
    EXPECT_FALSE(segundo.Start());
    // Built once and looked for both in Error() and in the program's output, which ties the two to
    // the same wording.
    const std::string emUso = "127.0.0.1:" + std::to_string(sim_->Port()) + " ja esta em uso";
    EXPECT_NE(segundo.Error().find(emUso), std::string::npos) << segundo.Error();
    const ProcessResult programa = pdv::testing::RunProgramToItsEnd(
        PDV_SEFAZ_SIM, {"--port", std::to_string(sim_->Port()), "--schemas", kSchemas});
    ASSERT_TRUE(programa.started) << programa.error;
    EXPECT_EQ(programa.exitCode, 1) << programa.output;
    EXPECT_NE(programa.output.find("sefaz_sim: ERRO: a porta " + emUso), std::string::npos) << programa.output;
    // One answer would prove little: if two listeners shared the port, connections could be
    // divided between them. Eight requests, all counted by the first simulator, make such a split
    // show.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Campo(Post(Envelope(kStatus)).body, "cStat"), "107");
    EXPECT_EQ(sim_->Requisicoes().size(), 8u) << "every request reaches the first simulator";
}

// Produces the content of nfeDadosMsgZip: the text compressed as gzip, then written as base64
// without line breaks.
std::string GzipBase64(const std::string& texto) {
    z_stream z{};
    // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer in place of its own
    // format.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the result can have, so the single deflate call with
    // Z_FINISH below has room to complete. It needs the initialised stream, and the buffer is cut
    // to total_out afterwards.
    std::string gz(deflateBound(&z, texto.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(texto.data()));
    z.avail_in = static_cast<uInt>(texto.size());
    z.next_out = reinterpret_cast<Bytef*>(gz.data());
    z.avail_out = static_cast<uInt>(gz.size());
    deflate(&z, Z_FINISH);
    gz.resize(z.total_out);
    deflateEnd(&z);
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // terminating zero that its result does not count. For 20 bytes that is 4 * 7 + 1 = 29
    // reserved and 28 kept.
    std::string b64(4 * ((gz.size() + 2) / 3) + 1, '\0');
    b64.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()),
                                                        reinterpret_cast<const unsigned char*>(gz.data()),
                                                        static_cast<int>(gz.size()))));
    return b64;
}

TEST_F(SefazSimTest, CompressedDocuments) {
    auto zip = [](const std::string& conteudo) {
        return "<soap12:Envelope xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsgZip "
               "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\">" +
               conteudo + "</nfeDadosMsgZip></soap12:Body></soap12:Envelope>";
    };
    HttpResponse r = Post(zip(GzipBase64(kStatus)));
    EXPECT_EQ(Campo(r.body, "cStat"), "107") << r.body;
    // The record holds the document after decompression, the same text a plain request would have
    // left.
    EXPECT_EQ(sim_->Requisicoes().back().documento, kStatus);
    // Each one breaks at a different stage: text that is not base64, a proper gzip whose XML is
    // not well-formed, and base64 that holds no gzip stream. All three must end in a fault that
    // names the element.
    for (const std::string& ruim : {std::string("nao-e-base64"), GzipBase64("<a>"), std::string("AAAA")}) {
        r = Post(zip(ruim));
        EXPECT_EQ(r.status, 500) << ruim;
        EXPECT_NE(r.body.find("nfeDadosMsgZip"), std::string::npos) << r.body;
    }
}

// How a further service joins: by its key, at its published paths, with the
// parsed document, the route's checks and a state of its own.
struct Contagem {
    // Atomic because the service adds to it while handling a request and the test reads it from
    // its own thread.
    std::atomic<int> chamadas{0};
};

TEST_F(SefazSimTest, ServicesJoinByTheirKey) {
    // Valid against the consultation's schema, and it names its state as UF and not cUF, which the
    // service registered below depends on.
    const std::string cad =
        "<ConsCad xmlns=\"" + kNs +
        "\" versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ><UF>SP</UF><CNPJ>11222333000181</CNPJ></infCons></ConsCad>";
    const std::string path = "/ws/cadconsultacadastro4.asmx";
    // The built-in register answers first (nobody registered); a service
    // registered on this simulator then takes its place.
    HttpResponse antes = Post(Envelope(cad, "CadConsultaCadastro4"), path);
    EXPECT_EQ(antes.status, 200) << antes.body;
    EXPECT_EQ(Campo(antes.body, "cStat"), "259");
    // The key ties the service to its published paths, next come the expected root element and the
    // schema file, and the function builds the answer document. The simulator has checked the
    // request and wraps the result in the envelope, so the function deals with neither.
    sim_->RegistrarServico({"NfeConsultaCadastro", "ConsCad", "consCad_v2.00.xsd", [](const SefazChamada& c) {
                                // State is found by its type: the test asks the simulator for
                                // Contagem below and gets this same counter.
                                ++c.sim.Estado<Contagem>().chamadas;
                                // The document has no infCons/cUF, so the state check yields a
                                // rejection and its 226 is answered. The 111 would appear only if
                                // the check passed.
                                const auto rejeicao = c.ConferirUf(c.Valor({"infCons", "cUF"}));
                                return "<retConsCad xmlns=\"" + std::string(SefazSim::NameSpaceNFe) + "\">" +
                                       ElementoXml("cStat", rejeicao ? std::to_string(rejeicao->cStat) : "111") +
                                       ElementoXml("versao", c.Atributo("versao")) + "</retConsCad>";
                            }});
    const HttpResponse r = Post(Envelope(cad, "CadConsultaCadastro4"), path);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Campo(r.body, "cStat"), "226");  // no cUF among the served states
    EXPECT_EQ(Campo(r.body, "versao"), "2.00");
    EXPECT_TRUE(sim_->Requisicoes().back().schemaValido) << sim_->Requisicoes().back().erroSchema;
    // One and not two, because the first request was answered before this service was registered.
    EXPECT_EQ(sim_->Estado<Contagem>().chamadas, 1);
}

// A TLS 1.3 client that keeps the session the server's ticket gives and
// offers it on its next connection, as long-lived clients do.
class ClienteTls13 {
public:
    // The minimum and maximum are both TLS 1.3, so the handshake fails rather than settle on an
    // older version, where sessions are resumed in another way.
    ClienteTls13(const TestPki& pki, const TestPki::PemFiles& cliente) : ctx_(SSL_CTX_new(TLS_client_method())) {
        SSL_CTX_set_min_proto_version(ctx_, TLS1_3_VERSION);
        SSL_CTX_set_max_proto_version(ctx_, TLS1_3_VERSION);
        SSL_CTX_load_verify_locations(ctx_, pki.CaCertFile().c_str(), nullptr);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        // Loaded before the key, so that OpenSSL can check the key against the certificate already
        // in place.
        SSL_CTX_use_certificate_file(ctx_, cliente.cert.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx_, cliente.key.c_str(), SSL_FILETYPE_PEM);
    }
    ~ClienteTls13() {
        // The object owns one reference to the kept session. SSL_SESSION_free accepts null, which
        // covers a client that was given no session.
        SSL_SESSION_free(sessao_);
        SSL_CTX_free(ctx_);
    }
    // A copy would hold the same two pointers and release them a second time.
    ClienteTls13(const ClienteTls13&) = delete;
    ClienteTls13& operator=(const ClienteTls13&) = delete;

    // One POST on a new connection; the status line, or what failed.
    std::string Post(int porta, const std::string& corpo, bool& retomada) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(porta));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return "connect";
        }
        // Thirty seconds limit each wait for data, so a server that stops answering ends the read
        // instead of hanging the thread.
        timeval limite{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limite, sizeof limite);
        SSL* ssl = SSL_new(ctx_);
        SSL_set_fd(ssl, fd);
        SSL_set_tlsext_host_name(ssl, "localhost");
        // The session must be offered before SSL_connect. On a client's first connection there is
        // none, so that handshake is a full one.
        if (sessao_)
            SSL_set_session(ssl, sessao_);
        std::string r;
        // OpenSSL keeps its errors in a queue per thread. Emptying it first makes the error read
        // after a failed handshake belong to this connection.
        ERR_clear_error();
        if (SSL_connect(ssl) != 1) {
            char erro[256];
            ERR_error_string_n(ERR_get_error(), erro, sizeof erro);
            r = std::string("handshake: ") + erro;
        } else {
            // Written only after a successful handshake, so the caller sets it to false
            // beforehand.
            retomada = SSL_session_reused(ssl) == 1;
            const std::string pedido = "POST " + kPathSP +
                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/soap+xml\r\n"
                                       "Connection: close\r\nContent-Length: " +
                                       std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
            SSL_write(ssl, pedido.data(), static_cast<int>(pedido.size()));
            char buf[4096];
            // Reads until the server closes, which "Connection: close" asks it to do. The loop
            // matters for resumption too: in TLS 1.3 the ticket comes after the handshake and is
            // processed while reading, so the session is fetched only afterwards.
            for (int n; (n = SSL_read(ssl, buf, sizeof buf)) > 0;)
                r.append(buf, static_cast<std::size_t>(n));
            // Keeps the first line. With no line break find gives npos and the text stays whole,
            // so an empty answer remains "".
            r = r.substr(0, r.find("\r\n"));
            // get1 hands over a reference of our own, which keeps the session usable after
            // SSL_free. The older session is released as the new one takes its place.
            if (SSL_SESSION* s = SSL_get1_session(ssl)) {
                SSL_SESSION_free(sessao_);
                sessao_ = s;
            }
            // Closed cleanly, or OpenSSL would not offer the session again.
            SSL_shutdown(ssl);
        }
        // SSL_free leaves the socket open, as SSL_set_fd does not take ownership of it, so the
        // descriptor is closed separately.
        SSL_free(ssl);
        ::close(fd);
        return r;
    }

private:
    SSL_CTX* ctx_;
    SSL_SESSION* sessao_ = nullptr;
};

TEST_F(SefazSimTest, ManyTls13RequestsInParallelWithResumedSessions) {
    constexpr int kClientes = 8, kPedidos = 6;
    // Sized before the threads start and not changed after. Each thread appends only to its own
    // inner vector, so no lock is needed.
    std::vector<std::vector<std::string>> respostas(kClientes);
    std::atomic<int> retomadas{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kClientes; ++i)
        threads.emplace_back([&, i] {
            // One client per thread, with a session of its own. Its first connection has nothing
            // to offer, so at most 5 of its 6 requests can resume, 40 of the 48 in all.
            ClienteTls13 cliente(pki_, cliente_);
            for (int k = 0; k < kPedidos; ++k) {
                bool retomada = false;
                respostas[i].push_back(cliente.Post(sim_->Port(), Envelope(kStatus), retomada));
                retomadas += retomada;
            }
        });
    // The answers and the simulator's list are read only once all threads have ended.
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < kClientes; ++i)
        for (int k = 0; k < kPedidos; ++k)
            EXPECT_EQ(respostas[i][k], "HTTP/1.1 200 OK") << "client " << i << ", request " << k;
    // The sessions were offered again, and the client certificate is known
    // on a resumed one too.
    EXPECT_GT(retomadas.load(), 0);
    for (const SefazRequisicao& r : sim_->Requisicoes())
        EXPECT_NE(r.certificadoCliente.find("BEGIN CERTIFICATE"), std::string::npos);
}

TEST_F(SefazSimTest, FaultSwitches) {
    // Each call replaces the fault set before it, so the cases follow one another on the same
    // simulator.
    sim_->SetFalha(SefazFalha::Http500);
    HttpResponse r = Post(Envelope(kStatus));
    EXPECT_EQ(r.status, 500);
    // Receiver is the SOAP 1.2 name for a failure on the server's side, in keeping with the SOAP
    // 1.2 envelope that was sent.
    EXPECT_NE(r.body.find("soap:Receiver"), std::string::npos);

    sim_->SetFalha(SefazFalha::CortarConexao);
    r = Post(Envelope(kStatus));
    EXPECT_FALSE(r.ok);

    sim_->SetFalha(SefazFalha::XmlMalformado);
    r = Post(Envelope(kStatus));
    // The exchange itself succeeds here, unlike the cut connection above; only the body is broken.
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(BemFormado(r.body));

    // The delay of 1500 ms is three times the client's limit of 500 ms, which leaves a full second
    // of margin before an answer could arrive in time.
    sim_->SetFalha(SefazFalha::Atraso, 1500);
    HttpRequest rq = Pedido(Envelope(kStatus));
    rq.timeoutMs = 500;
    r = HttpPerform(rq);
    EXPECT_TRUE(r.timedOut);
}

TEST_F(SefazSimTest, PrefixedAnswers) {
    // The first prefix goes to the envelope and the second to the answer document. The checks
    // search for literal text because Campo and RespostaValida look for tags without a prefix.
    sim_->SetPrefixos("env", "ns2");
    const HttpResponse r = Post(Envelope(kStatus));
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.body.find("<env:Envelope xmlns:env="), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("<ns2:retConsStatServ xmlns:ns2=\"" + kNs + "\""), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("<ns2:cStat>107</ns2:cStat>"), std::string::npos) << r.body;
}

// ---- the program ----

bool CertificadoServe(const std::string& arquivo, const std::string& host) {
    // A file that cannot be read leaves the text empty, no certificate is parsed and the result is
    // false. Only the first certificate in the file is looked at.
    const std::string pem = ReadFileText(arquivo).value_or("");
    // The BIO reads straight from pem without copying it, so the string has to outlive it.
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    // X509_check_host gives 1 for a match, 0 for none and a negative number on error, so the
    // comparison with 1 keeps an error from passing as a match.
    const bool ok = x && X509_check_host(x, host.c_str(), host.size(), 0, nullptr) == 1;
    X509_free(x);
    return ok;
}

TEST(SefazSimProgram, OptionsForThePkiAndTheFaults) {
    TestPki temporaria;
    // A folder inside the temporary one, left for the program to fill with its CA and the server's
    // certificate.
    const std::string pasta = temporaria.Folder() + "/ca";
    pdv::testing::TestProgram programa;
    ASSERT_TRUE(programa.Start(PDV_SEFAZ_SIM,
                               {"--port", "0", "--ca-dir", pasta, "--schemas", kSchemas, "--server-names",
                                "localhost,nfce.fazenda.sp.gov.br", "--fault", "http500"},
                               "\n"))
        << programa.Output();
    const std::string& texto = programa.Output();
    const std::size_t url = texto.find("https://127.0.0.1:");
    ASSERT_NE(url, std::string::npos) << texto;
    const int porta = StrToIntDef(texto.substr(url + 18, texto.find(' ', url) - url - 18), 0);

    // The CA kept in the folder is taken up again: certificates of a second
    // PKI on that folder are trusted by the running simulator.
    TestPki mesma(pasta, true);
    ASSERT_TRUE(mesma.Ok()) << mesma.Error();
    const TestPki::PemFiles cliente = mesma.MakeClientPem("estacao");
    EXPECT_TRUE(CertificadoServe(pasta + "/servidor.pem", "nfce.fazenda.sp.gov.br"));
    EXPECT_TRUE(CertificadoServe(pasta + "/servidor.pem", "localhost"));
    HttpRequest rq;
    rq.method = "POST";
    // Uses the name localhost, one of the two given to --server-names, so the server's certificate
    // is checked against a name it was asked to carry.
    rq.url = "https://localhost:" + std::to_string(porta) + kPathSP;
    rq.body = Envelope(kStatus);
    rq.contentType = "application/soap+xml";
    rq.caFile = pasta + "/ca.pem";
    rq.clientCertFile = cliente.cert;
    rq.clientKeyFile = cliente.key;
    rq.timeoutMs = 60000;
    const HttpResponse r = HttpPerform(rq);
    // The document is a good one and the client is accepted, so this 500 comes from the --fault
    // option.
    EXPECT_EQ(r.status, 500) << r.error;
    EXPECT_NE(r.body.find("Erro interno do servidor"), std::string::npos) << r.body;
    EXPECT_EQ(programa.Stop(), 0);

    // No schemas, an unknown fault: it does not start.
    EXPECT_EQ(RunProcess(PDV_SEFAZ_SIM, {"--port", "0", "--ca-dir", pasta}).exitCode, 1);
    // The exit status tells the causes apart: 2 for an option value it does not know, 1 for a
    // start that failed, as with the missing schemas above.
    EXPECT_EQ(RunProcess(PDV_SEFAZ_SIM, {"--port", "0", "--schemas", kSchemas, "--fault", "x"}).exitCode, 2);
}

}  // namespace
}  // namespace pdv::sim
