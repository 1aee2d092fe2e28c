// The SEFAZ stand-in seen from a plain HTTPS client: mutual TLS, SOAP 1.2,
// schema checks of the request, the status answers and the fault switches.
#include "platform/fileutils.h"
#include "platform/httpclient.h"
#include "simulators/pki/testpki.h"
#include "simulators/sefaz/sefazsim.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

namespace pdv::sim {
namespace {

const std::string kSchemas = PDV_SOURCE_DIR "/resources/schemas/PL_009_V4";
const std::string kNs = "http://www.portalfiscal.inf.br/nfe";

std::string Envelope(const std::string& doc, const std::string& servico = "NFeStatusServico4") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soap12:Envelope "
           "xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\"><soap12:Body><nfeDadosMsg "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" +
           servico + "\">" + doc + "</nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

const std::string kStatus = "<consStatServ xmlns=\"" + kNs +
                            "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";

// The answer document inside the envelope, valid or not against its schema.
bool RespostaValida(const std::string& corpo) {
    const std::size_t a = corpo.find("<retConsStatServ");
    const std::size_t b = corpo.find("</retConsStatServ>");
    if (a == std::string::npos || b == std::string::npos)
        return false;
    const std::string doc = corpo.substr(a, b + 18 - a);
    xmlSchemaParserCtxtPtr pc = xmlSchemaNewParserCtxt((kSchemas + "/retConsStatServ_v4.00.xsd").c_str());
    xmlSchemaPtr s = xmlSchemaParse(pc);
    xmlSchemaFreeParserCtxt(pc);
    xmlDocPtr d = xmlReadMemory(doc.data(), static_cast<int>(doc.size()), "r.xml", nullptr, XML_PARSE_NONET);
    xmlSchemaValidCtxtPtr vc = xmlSchemaNewValidCtxt(s);
    const bool ok = d && xmlSchemaValidateDoc(vc, d) == 0;
    xmlSchemaFreeValidCtxt(vc);
    xmlFreeDoc(d);
    xmlSchemaFree(s);
    return ok;
}

class SefazSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki_.Ok()) << pki_.Error();
        SefazSimConfig c;
        c.certFile = pki_.ServerCertFile();
        c.keyFile = pki_.ServerKeyFile();
        c.clientCaFile = pki_.CaCertFile();
        c.schemasDir = kSchemas;
        c.logFile = pki_.Folder() + "/sefaz.log";
        sim_ = std::make_unique<SefazSim>(c);
        ASSERT_TRUE(sim_->Start()) << sim_->Error();
        cliente_ = pki_.MakeClientPem("estacao");
    }

    HttpResponse Post(const std::string& corpo, bool comCertificado = true,
                      const std::string& tipo = "application/soap+xml; charset=utf-8") {
        HttpRequest rq;
        rq.method = "POST";
        rq.url = "https://127.0.0.1:" + std::to_string(sim_->Port()) + "/ws/NFeStatusServico4.asmx";
        rq.body = corpo;
        rq.contentType = tipo;
        rq.caFile = pki_.CaCertFile();
        if (comCertificado) {
            rq.clientCertFile = cliente_.cert;
            rq.clientKeyFile = cliente_.key;
        }
        rq.timeoutMs = 5000;
        return HttpPerform(rq);
    }

    TestPki pki_;
    TestPki::PemFiles cliente_;
    std::unique_ptr<SefazSim> sim_;
};

TEST_F(SefazSimTest, StatusAnswersAsSwitchedWithSchemaValidAnswers) {
    for (int cStat : {107, 108, 109}) {
        sim_->SetStatusServico(cStat);
        const HttpResponse r = Post(Envelope(kStatus));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.status, 200);
        EXPECT_NE(r.body.find("<cStat>" + std::to_string(cStat) + "</cStat>"), std::string::npos) << r.body;
        EXPECT_TRUE(RespostaValida(r.body)) << r.body;
    }
    const auto reqs = sim_->Requisicoes();
    ASSERT_EQ(reqs.size(), 3u);
    EXPECT_EQ(reqs[0].servico, "NFeStatusServico4");
    EXPECT_TRUE(reqs[0].schemaValido) << reqs[0].erroSchema;
    EXPECT_EQ(reqs[0].documento, kStatus);
}

TEST_F(SefazSimTest, ClientWithoutCertificateIsRefused) {
    const HttpResponse r = Post(Envelope(kStatus), false);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(sim_->Requisicoes().empty());
}

TEST_F(SefazSimTest, RequestOutsideItsSchemaIsRejectedAndLogged) {
    const std::string semServ =
        "<consStatServ xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF></consStatServ>";
    const HttpResponse r = Post(Envelope(semServ));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NE(r.body.find("<cStat>215</cStat>"), std::string::npos);
    const auto reqs = sim_->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_FALSE(reqs[0].schemaValido);
    EXPECT_NE(reqs[0].erroSchema.find("xServ"), std::string::npos) << reqs[0].erroSchema;
    const std::string log = ReadFileText(pki_.Folder() + "/sefaz.log").value_or("");
    EXPECT_NE(log.find("schema=FALHA"), std::string::npos) << log;
}

TEST_F(SefazSimTest, OnlySoap12EnvelopesOfKnownServicesAreServed) {
    EXPECT_EQ(Post(Envelope(kStatus), true, "text/xml; charset=utf-8").status, 415);
    const HttpResponse desconhecido = Post(Envelope(kStatus, "NFeServicoInexistente"));
    EXPECT_EQ(desconhecido.status, 500);
    EXPECT_NE(desconhecido.body.find(":Fault>"), std::string::npos);
    EXPECT_EQ(Post("<nao-e-soap/>").status, 500);
}

TEST_F(SefazSimTest, FaultSwitches) {
    sim_->SetFalha(SefazFalha::Http500);
    HttpResponse r = Post(Envelope(kStatus));
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.body.find("soap:Receiver"), std::string::npos);

    sim_->SetFalha(SefazFalha::CortarConexao);
    r = Post(Envelope(kStatus));
    EXPECT_FALSE(r.ok);

    sim_->SetFalha(SefazFalha::XmlMalformado);
    r = Post(Envelope(kStatus));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(xmlReadMemory(r.body.data(), static_cast<int>(r.body.size()), "x", nullptr,
                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
              nullptr);

    sim_->SetFalha(SefazFalha::Atraso, 1500);
    HttpRequest rq;
    rq.method = "POST";
    rq.url = "https://127.0.0.1:" + std::to_string(sim_->Port()) + "/";
    rq.body = Envelope(kStatus);
    rq.contentType = "application/soap+xml";
    rq.caFile = pki_.CaCertFile();
    rq.clientCertFile = cliente_.cert;
    rq.clientKeyFile = cliente_.key;
    rq.timeoutMs = 500;
    r = HttpPerform(rq);
    EXPECT_TRUE(r.timedOut);
}

TEST_F(SefazSimTest, PrefixedAnswers) {
    sim_->SetPrefixos("env", "ns2");
    const HttpResponse r = Post(Envelope(kStatus));
    ASSERT_TRUE(r.ok);
    EXPECT_NE(r.body.find("<env:Envelope xmlns:env="), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("<ns2:retConsStatServ xmlns:ns2=\"" + kNs + "\""), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("<ns2:cStat>107</ns2:cStat>"), std::string::npos) << r.body;
}

}  // namespace
}  // namespace pdv::sim
