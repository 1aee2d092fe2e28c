// What the simulated authoriser decides when requests meet: the same number
// or document or event sent by several clients at the same instant gets what
// sending them one after the other would (one authorised, the others
// duplicates naming what it kept), a kill between an event's writes leaves
// nothing half done, a receipt given before a restart is answered after it,
// and the distribution hands the documents and events it keeps to the
// parties they name. Real threads, signed documents, HTTPS on loopback.
#include "platform/digest.h"
#include "platform/gzip.h"
#include "platform/httpclient.h"
#include "platform/process.h"
#include "platform/strutils.h"
#include "simulators/pki/testpki.h"
#include "simulators/sefaz/autorizados.h"
#include "simulators/sefaz/eventos.h"
#include "simulators/sefaz/sefazsim.h"
#include "simulators/sefaz/tests/documentoteste.h"
#include "testsupport/tempfolder.h"
#include "testsupport/testprogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <latch>
#include <map>
#include <thread>

namespace pdv::sim {
namespace {

const std::string kSchemas = PDV_SOURCE_DIR "/resources/schemas/PL_009_V4";
const std::string kNs = "http://www.portalfiscal.inf.br/nfe";
const std::string kAutorizacao = "/ws/NFeAutorizacao4.asmx";
const std::string kRetAutorizacao = "/ws/NFeRetAutorizacao4.asmx";
const std::string kEvento = "/ws/NFeRecepcaoEvento4.asmx";
const std::string kConsulta = "/ws/NFeConsultaProtocolo4.asmx";
const std::string kDistribuicao = "/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx";

std::string Envelope(const std::string& servico, const std::string& doc) { return teste::EnvelopeSoap12(servico, doc); }

// The text of the first tag inside the first element named dentro (the
// whole text when dentro is empty).
std::string Campo(const std::string& corpo, const std::string& tag, const std::string& dentro = "") {
    const std::size_t de = dentro.empty() ? 0 : corpo.find("<" + dentro);
    if (de == std::string::npos)
        return "";
    const std::size_t a = corpo.find("<" + tag + ">", de);
    const std::size_t b = corpo.find("</" + tag + ">", a);
    return a == std::string::npos || b == std::string::npos ? ""
                                                            : corpo.substr(a + tag.size() + 2, b - a - tag.size() - 2);
}

std::string EnviNFe(const std::string& nfe, bool sincrono = true) {
    return "<enviNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>" + (sincrono ? "1" : "0") +
           "</indSinc>" + nfe + "</enviNFe>";
}

std::string EnvEvento(const std::string& evento) {
    return "<envEvento xmlns=\"" + kNs + "\" versao=\"1.00\"><idLote>1</idLote>" + evento + "</envEvento>";
}

std::string ConsSitNFe(const std::string& chave) {
    return "<consSitNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>" + chave +
           "</chNFe></consSitNFe>";
}

// A client of the simulator at a port, with a certificate of its CA.
struct Cliente {
    int porta = 0;
    std::string ca;
    TestPki::PemFiles certificado;

    std::string Post(const std::string& path, const std::string& servico, const std::string& doc) const {
        HttpRequest rq;
        rq.method = "POST";
        rq.url = "https://127.0.0.1:" + std::to_string(porta) + path;
        rq.body = Envelope(servico, doc);
        rq.contentType = "application/soap+xml; charset=utf-8";
        rq.caFile = ca;
        rq.clientCertFile = certificado.cert;
        rq.clientKeyFile = certificado.key;
        rq.timeoutMs = 120000;  // generous: a loaded machine under the sanitizers
        const HttpResponse r = HttpPerform(rq);
        return r.ok ? r.body : "erro: " + r.error;
    }
    std::string Autorizar(const std::string& nfe) const { return Post(kAutorizacao, "NFeAutorizacao4", EnviNFe(nfe)); }
    std::string Cancelar(const std::string& evento) const {
        return Post(kEvento, "NFeRecepcaoEvento4", EnvEvento(evento));
    }
    std::string Consultar(const std::string& chave) const {
        return Post(kConsulta, "NFeConsultaProtocolo4", ConsSitNFe(chave));
    }
};

// Every text sent by its own thread, all released at the same instant; the
// answers in the order of the texts.
std::vector<std::string> AoMesmoTempo(const std::vector<std::string>& textos,
                                      const std::function<std::string(const std::string&)>& enviar) {
    std::vector<std::string> respostas(textos.size());
    std::latch largada(static_cast<std::ptrdiff_t>(textos.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < textos.size(); ++i)
        threads.emplace_back([&, i] {
            largada.arrive_and_wait();
            respostas[i] = enviar(textos[i]);
        });
    for (std::thread& t : threads)
        t.join();
    return respostas;
}

class DecisoesSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pki_.Ok()) << pki_.Error();
        emissor_ = teste::CertificadoEmissor(pki_);
        Iniciar();
    }
    void Iniciar() {
        SefazSimConfig c;
        c.certFile = pki_.ServerCertFile();
        c.keyFile = pki_.ServerKeyFile();
        c.clientCaFile = pki_.CaCertFile();
        c.schemasDir = kSchemas;
        // On a file, synced at every commit, as the desk runs it.
        c.estadoArquivo = pasta_.File("estado.db3");
        sim_.reset();
        sim_ = std::make_unique<SefazSim>(c);
        ASSERT_TRUE(sim_->Start()) << sim_->Error();
        cliente_ = {sim_->Port(), pki_.CaCertFile(), pki_.MakeClientPem("estacao")};
    }
    // A client whose certificate stands for the party: the ICP-Brasil
    // common name "NAME:CNPJ" or "NAME:CPF".
    Cliente ClienteDe(const std::string& nome, const std::string& documento) {
        return {sim_->Port(), pki_.CaCertFile(), pki_.MakeClientPem(nome + ":" + documento)};
    }
    // A document authorised before the test goes on; its protocol.
    std::string Autorizada(const teste::NotaAssinada& nota) {
        const std::string r = cliente_.Autorizar(nota.xml);
        EXPECT_EQ(Campo(r, "cStat", "protNFe"), "100") << r;
        return Campo(r, "nProt", "protNFe");
    }

    pdv::testing::TempFolder pasta_{"sefazsim-decisoes"};
    TestPki pki_;
    std::string emissor_;
    std::unique_ptr<SefazSim> sim_;
    Cliente cliente_;
};

// Rounds enough to catch a check and its write apart (they were, in a
// round out of five), few enough for a short test.
constexpr int kRodadas = 12;

// Four keys for one number at the same instant (another cNF each): one is
// authorised, the others are duplicates naming its key, and the number
// keeps that key alone.
TEST_F(DecisoesSimTest, FourKeysOfOneNumberAtOnceAuthoriseOne) {
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        const int nNF = 100 + rodada;
        std::vector<teste::NotaAssinada> notas;
        std::vector<std::string> xmls;
        for (int i = 0; i < 4; ++i) {
            notas.push_back(teste::AssinarNota({.nNF = nNF, .cNF = 20000000 + 1000 * rodada + i}, emissor_));
            xmls.push_back(notas.back().xml);
        }
        const auto respostas = AoMesmoTempo(xmls, [&](const std::string& x) { return cliente_.Autorizar(x); });
        std::string autorizada;
        int duplicadas = 0;
        for (std::size_t i = 0; i < respostas.size(); ++i) {
            const std::string cStat = Campo(respostas[i], "cStat", "protNFe");
            if (cStat == "100") {
                EXPECT_TRUE(autorizada.empty()) << "rodada " << rodada << ": duas chaves autorizadas";
                autorizada = notas[i].chave;
            } else {
                EXPECT_EQ(cStat, "539") << respostas[i];
                ++duplicadas;
            }
        }
        ASSERT_FALSE(autorizada.empty()) << "rodada " << rodada;
        EXPECT_EQ(duplicadas, 3);
        for (const std::string& r : respostas)
            if (Campo(r, "cStat", "protNFe") == "539")
                EXPECT_NE(Campo(r, "xMotivo", "protNFe").find("[chNFe:" + autorizada + "]"), std::string::npos) << r;
        EXPECT_EQ(Autorizados(*sim_).ChaveDoNumero("11222333000181", 65, 1, nNF), autorizada);
    }
}

// The same document from four clients at once: one protocol, the others
// duplicates (204) naming the protocol the authoriser keeps.
TEST_F(DecisoesSimTest, OneDocumentFromFourClientsAtOnceGetsOneProtocol) {
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        const teste::NotaAssinada nota = teste::AssinarNota({.nNF = 300 + rodada, .cNF = 30000000 + rodada}, emissor_);
        const auto respostas = AoMesmoTempo(std::vector<std::string>(4, nota.xml),
                                            [&](const std::string& x) { return cliente_.Autorizar(x); });
        const auto guardada = Autorizados(*sim_).Buscar(nota.chave);
        ASSERT_TRUE(guardada) << "rodada " << rodada;
        std::map<std::string, int> porStatus;
        for (const std::string& r : respostas) {
            const std::string cStat = Campo(r, "cStat", "protNFe");
            ++porStatus[cStat];
            if (cStat == "100")
                EXPECT_EQ(Campo(r, "nProt", "protNFe"), guardada->nProt) << "rodada " << rodada;
            else
                EXPECT_NE(Campo(r, "xMotivo", "protNFe").find("[nProt:" + guardada->nProt + "]"), std::string::npos)
                    << r;
        }
        EXPECT_EQ(porStatus, (std::map<std::string, int>{{"100", 1}, {"204", 3}})) << "rodada " << rodada;
    }
}

// The same cancellation twice at once: one registered (135), the other a
// duplicate (573); the key cancelled with that one event.
TEST_F(DecisoesSimTest, SameCancellationTwiceAtOnceRegistersOne) {
    for (int rodada = 0; rodada < kRodadas; ++rodada) {
        const teste::NotaAssinada nota = teste::AssinarNota({.nNF = 500 + rodada, .cNF = 50000000 + rodada}, emissor_);
        const std::string nProt = Autorizada(nota);
        const std::string evento = teste::AssinarCancelamento(nota.chave, nProt, emissor_);
        const auto respostas = AoMesmoTempo(std::vector<std::string>(2, evento),
                                            [&](const std::string& x) { return cliente_.Cancelar(x); });
        std::vector<std::string> status;
        for (const std::string& r : respostas)
            status.push_back(Campo(r, "cStat", "retEvento"));
        std::sort(status.begin(), status.end());
        EXPECT_EQ(status, (std::vector<std::string>{"135", "573"})) << "rodada " << rodada << "\n"
                                                                    << respostas[0] << "\n"
                                                                    << respostas[1];
        const auto guardada = Autorizados(*sim_).Buscar(nota.chave);
        ASSERT_TRUE(guardada);
        EXPECT_EQ(guardada->cStat, 101);
        EXPECT_EQ(guardada->eventos.size(), 1u);
    }
}

// A receipt given with 103 is answered after a restart: 104 with the
// document's protocol, not 106.
TEST_F(DecisoesSimTest, ReceiptIsAnsweredAfterARestart) {
    const teste::NotaAssinada nota = teste::AssinarNota({.nNF = 700, .cNF = 70000000}, emissor_);
    const std::string r = cliente_.Post(kAutorizacao, "NFeAutorizacao4", EnviNFe(nota.xml, false));
    ASSERT_EQ(Campo(r, "cStat"), "103") << r;
    const std::string nRec = Campo(r, "nRec");
    ASSERT_EQ(nRec.size(), 15u);
    Iniciar();
    const std::string consulta = cliente_.Post(
        kRetAutorizacao, "NFeRetAutorizacao4",
        "<consReciNFe xmlns=\"" + kNs + "\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>" + nRec + "</nRec></consReciNFe>");
    EXPECT_EQ(Campo(consulta, "cStat"), "104") << consulta;
    EXPECT_EQ(Campo(consulta, "chNFe", "protNFe"), nota.chave);
    EXPECT_EQ(Campo(consulta, "cStat", "protNFe"), "100");
}

// A docZip's document: Base64 of a gzip stream ("" when it is none).
std::string Descompactar(const std::string& base64) {
    std::string bytes;
    if (!pdv::Base64Decode(base64, bytes))
        return "";
    try {
        return pdv::GunzipLimited(bytes, std::size_t{1} << 24);
    } catch (const std::exception&) {
        return "";
    }
}

struct DocZip {
    std::string nsu, schema, xml;
};

// The documents of an answer of the distribution, unpacked.
std::vector<DocZip> Documentos(const std::string& corpo) {
    std::vector<DocZip> r;
    for (std::size_t p = corpo.find("<docZip "); p != std::string::npos; p = corpo.find("<docZip ", p + 1)) {
        const std::size_t fim = corpo.find('>', p);
        const std::string abertura = corpo.substr(p, fim - p);
        auto atributo = [&](const std::string& nome) {
            const std::size_t a = abertura.find(nome + "=\"") + nome.size() + 2;
            return abertura.substr(a, abertura.find('"', a) - a);
        };
        r.push_back({atributo("NSU"), atributo("schema"),
                     Descompactar(corpo.substr(fim + 1, corpo.find("</docZip>", fim) - fim - 1))});
    }
    return r;
}

std::string DistDFeInt(const std::string& tag, const std::string& parte, const std::string& consulta) {
    return "<distDFeInt xmlns=\"" + kNs + "\" versao=\"1.01\"><tpAmb>2</tpAmb><cUFAutor>35</cUFAutor><" + tag + ">" +
           parte + "</" + tag + ">" + consulta + "</distDFeInt>";
}

// The distribution hands a party the documents naming it: the recipient
// the summary, the party authorised to read the XML the document with its
// protocol, both the later cancellation; by the last NSU received or by
// one NSU, on and after a restart; 137 to a party named nowhere. Each asks
// with a certificate of its own.
TEST_F(DecisoesSimTest, DistributionHandsTheNamedPartiesTheirDocuments) {
    const std::string contador = "44555666000199";
    const std::string cpf = "52998224725";
    const teste::NotaAssinada nota =
        teste::AssinarNota({.nNF = 800, .cNF = 80000000, .destCpf = cpf, .autXml = {contador}}, emissor_);
    const std::string nProt = Autorizada(nota);
    ASSERT_EQ(Campo(cliente_.Cancelar(teste::AssinarCancelamento(nota.chave, nProt, emissor_)), "cStat", "retEvento"),
              "135");
    Iniciar();
    auto distribuir = [&](const Cliente& cliente, const std::string& tag, const std::string& parte,
                          const std::string& consulta) {
        return cliente.Post(kDistribuicao, "NFeDistribuicaoDFe", DistDFeInt(tag, parte, consulta));
    };
    const Cliente escritorio = ClienteDe("ESCRITORIO CONTABIL LTDA", contador);
    const Cliente consumidor = ClienteDe("FULANO DE TAL", cpf);

    const std::string doContador =
        distribuir(escritorio, "CNPJ", contador, "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>");
    EXPECT_EQ(Campo(doContador, "cStat"), "138") << doContador;
    EXPECT_EQ(Campo(doContador, "ultNSU"), "000000000000002");
    EXPECT_EQ(Campo(doContador, "maxNSU"), "000000000000002");
    const std::vector<DocZip> docs = Documentos(doContador);
    ASSERT_EQ(docs.size(), 2u) << doContador;
    EXPECT_EQ(docs[0].schema, "procNFe_v4.00.xsd");
    EXPECT_EQ(docs[0].nsu, "000000000000001");
    EXPECT_EQ(docs[0].xml.rfind("<nfeProc", 0), 0u) << docs[0].xml;
    EXPECT_NE(docs[0].xml.find("Id=\"NFe" + nota.chave + "\""), std::string::npos);
    EXPECT_EQ(Campo(docs[0].xml, "nProt", "protNFe"), nProt);
    EXPECT_EQ(docs[1].schema, "procEventoNFe_v1.00.xsd");
    EXPECT_EQ(Campo(docs[1].xml, "cStat", "retEvento"), "135");

    const std::string doDestinatario =
        distribuir(consumidor, "CPF", cpf, "<consNSU><NSU>000000000000001</NSU></consNSU>");
    const std::vector<DocZip> resumo = Documentos(doDestinatario);
    ASSERT_EQ(resumo.size(), 1u) << doDestinatario;
    EXPECT_EQ(resumo[0].schema, "resNFe_v1.01.xsd");
    EXPECT_EQ(Campo(resumo[0].xml, "chNFe"), nota.chave);
    EXPECT_EQ(Campo(resumo[0].xml, "nProt"), nProt);
    EXPECT_EQ(
        Documentos(distribuir(consumidor, "CPF", cpf, "<distNSU><ultNSU>000000000000001</ultNSU></distNSU>"))[0].schema,
        "resEvento_v1.01.xsd");

    const std::string depois =
        distribuir(escritorio, "CNPJ", contador, "<distNSU><ultNSU>000000000000002</ultNSU></distNSU>");
    EXPECT_EQ(Campo(depois, "cStat"), "137") << depois;
    EXPECT_EQ(Campo(distribuir(ClienteDe("OUTRA EMPRESA SA", "11444777000161"), "CNPJ", "11444777000161",
                               "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>"),
                    "cStat"),
              "137");
}

// A certificate gets only what concerns the party it stands for: its own
// CNPJ root (any establishment of it) or its own CPF. Another company's
// CNPJ (593), a consumer's CPF (472), or any party asked for by a
// certificate naming none, gets the published refusal, with no document,
// NSU or key of that party in it; by the last NSU, by one NSU and by key
// alike.
TEST_F(DecisoesSimTest, DistributionRefusesThePartiesOfAnotherCertificate) {
    const std::string contador = "44555666000199";
    const std::string cpf = "52998224725";
    const teste::NotaAssinada nota =
        teste::AssinarNota({.nNF = 810, .cNF = 81000000, .destCpf = cpf, .autXml = {contador}}, emissor_);
    Autorizada(nota);
    const Cliente escritorio = ClienteDe("ESCRITORIO CONTABIL LTDA", contador);
    const Cliente consumidor = ClienteDe("FULANO DE TAL", cpf);
    const Cliente loja = ClienteDe("LOJA TESTE LTDA", "11222333000181");
    const Cliente outraEmpresa = ClienteDe("OUTRA EMPRESA SA", "11444777000161");
    const Cliente semParte = cliente_;  // a certificate that names no CNPJ or CPF
    const std::string porUltimo = "<distNSU><ultNSU>000000000000000</ultNSU></distNSU>";
    const std::string porNsu = "<consNSU><NSU>000000000000001</NSU></consNSU>";
    const std::string porChave = "<consChNFe><chNFe>" + nota.chave + "</chNFe></consChNFe>";
    struct Caso {
        const char* nome;
        const Cliente& cliente;
        const char* tag;
        std::string parte;
        std::string consulta;
        const char* cStat;
    };
    const Caso casos[] = {
        {"the company's own CNPJ", escritorio, "CNPJ", contador, porUltimo, "138"},
        {"its own CNPJ, by key", escritorio, "CNPJ", contador, porChave, "138"},
        {"another establishment of its root", escritorio, "CNPJ", "44555666000270", porUltimo, "137"},
        {"the person's own CPF", consumidor, "CPF", cpf, porNsu, "138"},
        {"another company's CNPJ", outraEmpresa, "CNPJ", contador, porUltimo, "593"},
        {"another company's CNPJ, by NSU", outraEmpresa, "CNPJ", contador, porNsu, "593"},
        {"another company's CNPJ, by key", outraEmpresa, "CNPJ", contador, porChave, "593"},
        {"the issuer asking for the party it named", loja, "CNPJ", contador, porChave, "593"},
        {"a company asking for a consumer's CPF", escritorio, "CPF", cpf, porUltimo, "472"},
        {"the issuer asking for its consumer's CPF", loja, "CPF", cpf, porChave, "472"},
        {"a person asking for a company", consumidor, "CNPJ", contador, porUltimo, "593"},
        {"a person asking for another CPF", consumidor, "CPF", "11144477735", porUltimo, "472"},
        {"a certificate naming no party", semParte, "CNPJ", contador, porUltimo, "593"},
    };
    for (const Caso& c : casos) {
        const std::string r =
            c.cliente.Post(kDistribuicao, "NFeDistribuicaoDFe", DistDFeInt(c.tag, c.parte, c.consulta));
        EXPECT_EQ(Campo(r, "cStat"), c.cStat) << c.nome << ": " << r;
        if (std::string(c.cStat) != "593" && std::string(c.cStat) != "472")
            continue;
        EXPECT_EQ(Campo(r, "xMotivo"), std::string(c.tag) == "CNPJ"
                                           ? "Rejeicao: CNPJ-Base consultado difere do CNPJ-Base do Certificado Digital"
                                           : "Rejeicao: CPF consultado difere do CPF do Certificado Digital")
            << c.nome;
        EXPECT_EQ(r.find("<docZip"), std::string::npos) << c.nome << ": " << r;
        EXPECT_EQ(r.find(nota.chave), std::string::npos) << c.nome << ": " << r;
        EXPECT_EQ(Campo(r, "maxNSU"), "000000000000000") << c.nome;
    }
}

// The check digit of the access keys, anchored on keys known from outside
// this code (published examples, authorised NF-e, one worked by hand): the
// test documents' helper gives each its own digit, and the simulator takes
// each known key of its state as well formed (217: never authorised here)
// and refuses it with another digit (236).
TEST_F(DecisoesSimTest, CheckDigitOfTheKnownKeys) {
    for (const teste::ChaveConhecida& k : teste::ChavesConhecidas()) {
        const std::string chave = k.chave;
        EXPECT_EQ(teste::DigitoDaChave(chave.substr(0, 43)), chave[43] - '0') << chave;
        if (chave.rfind("35", 0) != 0)
            continue;  // another state's key: another authoriser's
        EXPECT_EQ(Campo(cliente_.Consultar(chave), "cStat"), "217") << chave;
        const std::string outroDigito = chave.substr(0, 43) + static_cast<char>('0' + (chave[43] - '0' + 1) % 10);
        EXPECT_EQ(Campo(cliente_.Consultar(outroDigito), "cStat"), "236") << outroDigito;
    }
}

// The program killed between an event's writes (its test hook ends it
// there): after a restart the key is as before the event, authorised and
// cancellable, and the cancellation sent again is registered.
TEST(DecisoesSimProgram, KillBetweenAnEventsWritesLeavesTheKeyCancellable) {
    TestPki temporaria;
    const std::string pasta = temporaria.Folder() + "/ca";
    auto iniciar = [&](pdv::testing::TestProgram& programa, bool morrer) {
        std::vector<std::string> args = {"--port", "0", "--ca-dir", pasta, "--schemas", kSchemas};
        if (morrer)
            args.push_back("--teste-morrer-no-evento");
        EXPECT_TRUE(programa.Start(PDV_SEFAZ_SIM, args, "\n")) << programa.Output();
        const std::string& texto = programa.Output();
        const std::size_t url = texto.find("https://127.0.0.1:");
        return url == std::string::npos ? 0 : StrToIntDef(texto.substr(url + 18, texto.find(' ', url) - url - 18), 0);
    };
    pdv::testing::TestProgram primeiro;
    const int porta = iniciar(primeiro, true);
    ASSERT_GT(porta, 0);
    TestPki mesma(pasta, true);
    ASSERT_TRUE(mesma.Ok()) << mesma.Error();
    const std::string emissor = teste::CertificadoEmissor(mesma);
    Cliente cliente{porta, pasta + "/ca.pem", mesma.MakeClientPem("estacao")};
    const teste::NotaAssinada nota = teste::AssinarNota({.nNF = 900, .cNF = 90000000}, emissor);
    const std::string autorizacao = cliente.Autorizar(nota.xml);
    ASSERT_EQ(Campo(autorizacao, "cStat", "protNFe"), "100") << autorizacao;
    const std::string nProt = Campo(autorizacao, "nProt", "protNFe");
    const std::string evento = teste::AssinarCancelamento(nota.chave, nProt, emissor);
    EXPECT_EQ(cliente.Cancelar(evento).rfind("erro: ", 0), 0u);  // no answer: the process ended
    EXPECT_EQ(primeiro.Stop(), kSaidaMorteNoEvento);

    pdv::testing::TestProgram segundo;
    cliente.porta = iniciar(segundo, false);
    ASSERT_GT(cliente.porta, 0);
    EXPECT_EQ(Campo(cliente.Consultar(nota.chave), "cStat"), "100");
    const std::string cancelamento = cliente.Cancelar(evento);
    EXPECT_EQ(Campo(cancelamento, "cStat", "retEvento"), "135") << cancelamento;
    EXPECT_EQ(Campo(cliente.Consultar(nota.chave), "cStat"), "101");
    EXPECT_EQ(segundo.Stop(), 0);
}

// --help prints the usage with the published codes of the substitution's
// and the distribution's refusals, and ends well.
TEST(DecisoesSimProgram, HelpNamesThePublishedCodes) {
    const ProcessResult ajuda = RunProcess(PDV_SEFAZ_SIM, {"--help"}, 60000);
    ASSERT_TRUE(ajuda.started) << ajuda.error;
    EXPECT_EQ(ajuda.exitCode, 0);
    EXPECT_EQ(ajuda.output.rfind("uso: sefaz_sim", 0), 0u) << ajuda.output;
    for (const char* codigo : {"455", "910", "911", "912", "913", "914", "915", "916", "917", "918", "919", "920",
                               "921", "472", "593", "640", "641"})
        EXPECT_NE(ajuda.output.find(codigo), std::string::npos) << codigo;
    for (const char* antigo : {"880", "881", "883", "887", "888", "890", "891", "892", "893"})
        EXPECT_EQ(ajuda.output.find(antigo), std::string::npos) << antigo;
}

// The program, as the desk runs it, with its own CA in a folder; a test
// PKI on that CA signs as the test issuer.
class ProgramaSefaz : public ::testing::Test {
protected:
    void SetUp() override {
        pasta_ = ca_.Folder() + "/programa";
        ASSERT_TRUE(programa_.Start(PDV_SEFAZ_SIM, {"--port", "0", "--ca-dir", pasta_, "--schemas", kSchemas}, "\n"))
            << programa_.Output();
        const std::string& texto = programa_.Output();
        const std::size_t url = texto.find("https://127.0.0.1:");
        ASSERT_NE(url, std::string::npos) << texto;
        const int porta = StrToIntDef(texto.substr(url + 18, texto.find(' ', url) - url - 18), 0);
        ASSERT_GT(porta, 0) << texto;
        pki_ = std::make_unique<TestPki>(pasta_, true);
        ASSERT_TRUE(pki_->Ok()) << pki_->Error();
        emissor_ = teste::CertificadoEmissor(*pki_);
        loja_ = {porta, pasta_ + "/ca.pem", pki_->MakeClientPem("LOJA TESTE LTDA:11222333000181")};
    }
    void TearDown() override { EXPECT_EQ(programa_.Stop(), 0); }

    Cliente ClienteDe(const std::string& nome, const std::string& documento) const {
        return {loja_.porta, loja_.ca, pki_->MakeClientPem(nome + ":" + documento)};
    }
    // Authorised, its protocol; empty (and a failure) when it was not.
    std::string Autorizada(const teste::NotaAssinada& nota) {
        const std::string r = loja_.Autorizar(nota.xml);
        EXPECT_EQ(Campo(r, "cStat", "protNFe"), "100") << r;
        return Campo(r, "nProt", "protNFe");
    }

    TestPki ca_;
    std::string pasta_, emissor_;
    pdv::testing::TestProgram programa_;
    std::unique_ptr<TestPki> pki_;
    Cliente loja_;
};

// The key with some of its digits replaced at a position and its check
// digit worked again: a well-formed key of another state, issuer, model,
// month or emission.
std::string OutraChave(std::string chave, std::size_t posicao, const std::string& digitos) {
    chave.replace(posicao, digitos.size(), digitos);
    return chave.substr(0, 43) + std::to_string(teste::DigitoDaChave(chave.substr(0, 43)));
}

// Each refusal of a cancellation by substitution with its code of NT
// 2018.004, the program answering a client over HTTPS: the event's author
// state (455), the substitute's key (910, 911), the emission of each
// (920, 921), the substitute unknown, cancelled, or issued more than two
// hours apart (912 to 914), its totals, recipient and items (915 to 919),
// each item compared, the last one too. A refused event changes nothing:
// the document stays authorised, and the same sale's substitute is taken.
TEST_F(ProgramaSefaz, CancellationBySubstitutionAnswersThePublishedCodes) {
    const std::string cpf = "52998224725";
    int numero = 1000;
    const auto nota = [&](int tpEmis, teste::NotaTeste n = {}) {
        n.nNF = ++numero;
        n.cNF = 40000000 + numero;
        n.tpEmis = tpEmis;
        if (n.dhEmi.empty() && tpEmis == 9)
            n.dhEmi = SefazSim::DataHora(std::time(nullptr) - 60);
        if (n.destCpf == "-")
            n.destCpf.clear();
        else if (n.destCpf.empty())
            n.destCpf = cpf;
        return teste::AssinarNota(n, emissor_);
    };
    const std::vector<teste::ItemTeste> ultimo = {{"(292 - X0031D) -ROLAMENTO RODA DIANTEIRO SEM ABS UN", "53.78"}};
    struct Caso {
        const char* nome;
        std::function<std::string(const std::string& chave, const std::string& ref)> chNFeRef;
        teste::NotaTeste substituta;
        int cStat;
        const char* motivo;  // the text's start
        int tpEmisOriginal = 1, tpEmisSubstituta = 9;
        bool autorizarSubstituta = true, cancelarSubstituta = false;
        std::string cOrgaoAutor = "35";
    };
    const auto propria = [](const std::string&, const std::string& ref) { return ref; };
    const std::vector<Caso> casos = {
        {"outro orgao autor",
         propria,
         {},
         455,
         "Rejeicao: Orgao Autor do evento diferente da UF da Chave de Acesso",
         1,
         9,
         true,
         false,
         "43"},
        {"digito da substituta",
         [](const std::string&, const std::string& ref) {
             return ref.substr(0, 43) + static_cast<char>('0' + (ref[43] - '0' + 1) % 10);
         },
         {},
         910,
         "Rejeicao: Chave de Acesso da NFC-e substituta invalida"},
        {"a mesma chave",
         [](const std::string& chave, const std::string&) { return chave; },
         {},
         911,
         "Rejeicao: Chave de Acesso da NFC-e substituta incorreta"},
        {"outra UF",
         [](const std::string&, const std::string& ref) { return OutraChave(ref, 0, "43"); },
         {},
         911,
         "Rejeicao: Chave de Acesso da NFC-e substituta incorreta"},
        {"outro emitente",
         [](const std::string&, const std::string& ref) { return OutraChave(ref, 6, "11444777000161"); },
         {},
         911,
         "Rejeicao: Chave de Acesso da NFC-e substituta incorreta"},
        {"modelo 55",
         [](const std::string&, const std::string& ref) { return OutraChave(ref, 20, "55"); },
         {},
         911,
         "Rejeicao: Chave de Acesso da NFC-e substituta incorreta"},
        {"tres meses antes",
         [](const std::string&, const std::string& ref) {
             const int mes = std::stoi(ref.substr(2, 2)) * 12 + std::stoi(ref.substr(4, 2)) - 1 - 3;
             char aamm[32];
             std::snprintf(aamm, sizeof aamm, "%02d%02d", mes / 12, mes % 12 + 1);
             return OutraChave(ref, 2, aamm);
         },
         {},
         911,
         "Rejeicao: Chave de Acesso da NFC-e substituta incorreta"},
        {"cancelada emitida off-line",
         propria,
         {},
         920,
         "Rejeicao: NFC-e a ser cancelada nao foi emitida em modo normal",
         9},
        {"substituta on-line",
         propria,
         {},
         921,
         "Rejeicao: NFC-e substituta nao foi emitida em contingencia off-line",
         1,
         1},
        {"substituta nunca autorizada", propria, {}, 912, "Rejeicao: NFC-e substituta inexistente", 1, 9, false},
        {"substituta cancelada",
         propria,
         {},
         913,
         "Rejeicao: NFC-e substituta denegada ou cancelada",
         1,
         9,
         true,
         true},
        {"substituta emitida 3 horas antes",
         propria,
         {.dhEmi = SefazSim::DataHora(std::time(nullptr) - 3 * 3600)},
         914,
         "Rejeicao: NFC-e substituta emitida mais de 2 horas"},
        {"outro valor total",
         propria,
         {.ultimosItens = {{ultimo[0].xProd, "53.77"}}},
         915,
         "Rejeicao: Valor total da NFC-e substituta difere"},
        {"outro ICMS", propria, {.vICMS = "1.00"}, 916, "Rejeicao: Valor do ICMS da NFC-e substituta difere"},
        {"outro destinatario",
         propria,
         {.destCpf = "11144477735"},
         917,
         "Rejeicao: Destinatario da NFC-e substituta difere"},
        {"substituta sem destinatario",
         propria,
         {.destCpf = "-"},
         917,
         "Rejeicao: Destinatario da NFC-e substituta difere"},
        {"o ultimo item em dois",
         propria,
         {.ultimosItens = {{ultimo[0].xProd, "26.89"}, {ultimo[0].xProd, "26.89"}}},
         918,
         "Rejeicao: Quantidade de itens da NFC-e substituta difere"},
        // Only the last item differs, in its name: totals and count agree.
        {"o ultimo item difere",
         propria,
         {.ultimosItens = {{"(292 - X0031T) -ROLAMENTO RODA TRASEIRO SEM ABS UN", "53.78"}}},
         919,
         "Rejeicao: Item da NFC-e substituta difere do mesmo item da NFC-e a ser cancelada [nItem: 2]"},
        {"a mesma venda", propria, {.ultimosItens = ultimo}, 135, "Evento registrado e vinculado a NF-e"},
    };
    for (const Caso& c : casos) {
        const teste::NotaAssinada original = nota(c.tpEmisOriginal);
        const std::string nProt = Autorizada(original);
        const teste::NotaAssinada substituta = nota(c.tpEmisSubstituta, c.substituta);
        if (c.autorizarSubstituta) {
            const std::string protocolo = Autorizada(substituta);
            if (c.cancelarSubstituta)
                ASSERT_EQ(Campo(loja_.Cancelar(teste::AssinarCancelamento(substituta.chave, protocolo, emissor_)),
                                "cStat", "retEvento"),
                          "135")
                    << c.nome;
        }
        const std::string ref = c.chNFeRef(original.chave, substituta.chave);
        const std::string r =
            loja_.Cancelar(teste::AssinarSubstituicao(original.chave, nProt, ref, emissor_, c.cOrgaoAutor));
        EXPECT_EQ(Campo(r, "cStat", "retEvento"), std::to_string(c.cStat)) << c.nome << ": " << r;
        EXPECT_EQ(Campo(r, "xMotivo", "retEvento").rfind(c.motivo, 0), 0u) << c.nome << ": " << r;
        EXPECT_EQ(Campo(loja_.Consultar(original.chave), "cStat"), c.cStat == 135 ? "101" : "100") << c.nome;
    }
}

// The distribution by key answers NT 2014.002's codes, the program
// answering each party over HTTPS with a certificate of its own: the
// key's issuer 641, a party the key does not name 640, a person asking
// for another CPF (or a company for a CPF) 472, a company for another
// root's CNPJ 593; the parties it names get it, and a key the
// authoriser does not know is nothing to find (137).
TEST_F(ProgramaSefaz, DistributionByKeyAnswersThePublishedCodes) {
    const std::string contador = "44555666000199";
    const std::string cpf = "52998224725";
    const teste::NotaAssinada nota =
        teste::AssinarNota({.nNF = 820, .cNF = 82000000, .destCpf = cpf, .autXml = {contador}}, emissor_);
    Autorizada(nota);
    const Cliente escritorio = ClienteDe("ESCRITORIO CONTABIL LTDA", contador);
    const Cliente consumidor = ClienteDe("FULANO DE TAL", cpf);
    const Cliente outraEmpresa = ClienteDe("OUTRA EMPRESA SA", "11444777000161");
    const Cliente filial = ClienteDe("LOJA TESTE LTDA", "11222333000262");
    const std::string desconhecida = OutraChave(nota.chave, 25, "000009999");
    const auto porChave = [](const std::string& chave) {
        return "<consChNFe><chNFe>" + chave + "</chNFe></consChNFe>";
    };
    struct Caso {
        const char* nome;
        const Cliente& cliente;
        const char* tag;
        std::string parte, chave;
        const char* cStat;
        const char* xMotivo;  // empty: not a refusal
    };
    const Caso casos[] = {
        {"the issuer", loja_, "CNPJ", "11222333000181", nota.chave, "641",
         "Rejeicao: NF-e indisponivel para o emitente"},
        {"a party it does not name", outraEmpresa, "CNPJ", "11444777000161", nota.chave, "640",
         "Rejeicao: CNPJ/CPF do interessado nao possui permissao para consultar esta NF-e"},
        {"another establishment of the issuer", filial, "CNPJ", "11222333000262", nota.chave, "640",
         "Rejeicao: CNPJ/CPF do interessado nao possui permissao para consultar esta NF-e"},
        {"a person asking for another CPF", consumidor, "CPF", "11144477735", nota.chave, "472",
         "Rejeicao: CPF consultado difere do CPF do Certificado Digital"},
        {"a company asking for a CPF", escritorio, "CPF", cpf, nota.chave, "472",
         "Rejeicao: CPF consultado difere do CPF do Certificado Digital"},
        {"a company asking for another root", outraEmpresa, "CNPJ", contador, nota.chave, "593",
         "Rejeicao: CNPJ-Base consultado difere do CNPJ-Base do Certificado Digital"},
        {"the party reading the XML", escritorio, "CNPJ", contador, nota.chave, "138", ""},
        {"the recipient", consumidor, "CPF", cpf, nota.chave, "138", ""},
        {"a key nobody authorised", outraEmpresa, "CNPJ", "11444777000161", desconhecida, "137", ""},
    };
    for (const Caso& c : casos) {
        const std::string r =
            c.cliente.Post(kDistribuicao, "NFeDistribuicaoDFe", DistDFeInt(c.tag, c.parte, porChave(c.chave)));
        EXPECT_EQ(Campo(r, "cStat"), c.cStat) << c.nome << ": " << r;
        if (*c.xMotivo == '\0')
            continue;
        EXPECT_EQ(Campo(r, "xMotivo"), c.xMotivo) << c.nome;
        EXPECT_EQ(r.find("<docZip"), std::string::npos) << c.nome << ": " << r;
    }
}

}  // namespace
}  // namespace pdv::sim
