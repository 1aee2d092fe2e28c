// The authorisation road end to end against the SEFAZ simulator over HTTPS
// with mutual TLS: synchronous and asynchronous sends, the refusals the
// simulated authoriser gives after checking each document, the protocol
// query of what it authorised or cancelled, and the scenario switches.
#include "fiscal/sefaz/enveventonfe.h"
#include "fiscal/sefaz/nfeconsulta.h"
#include "fiscal/sefaz/nfeenvevento.h"
#include "fiscal/sefaz/nferecepcao.h"
#include "fiscal/sefaz/tests/componente_teste.h"
#include "fiscal/sefaz/tests/eventoteste.h"
#include "fiscal/sefaz/tests/notasteste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/gzip.h"
#include "platform/httpclient.h"
#include "simulators/sefaz/autorizacao.h"
#include "simulators/sefaz/autorizados.h"
#include "simulators/sefaz/sefazsim.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace pdv::testes {
namespace {

// Two uppercase hex digits per byte, so the result has 40 characters. The %02X padding keeps a
// byte such as 0x0A as "0A"; without it the hash would shorten and no longer match. NovaNFCe uses
// it for the QR-code hash.
std::string Sha1Hex(const std::string& texto) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(texto.data()), texto.size(), d);
    std::string r;
    for (unsigned char b : d)
        r += Format("%02X", b);
    return r;
}

// The protNFe group of an answer body, as the simulator sent it.
std::string ProtNFeDe(const std::string& corpo) {
    // The opening tag is searched without its closing bracket, so attributes after the name do not
    // matter.
    const std::size_t a = corpo.find("<protNFe");
    const std::size_t b = corpo.find("</protNFe>");
    // The 10 is the length of "</protNFe>", so the slice ends just after the closing tag. If
    // either tag is absent the result is empty, which callers should check before using it in a
    // search: an empty text is found everywhere.
    return a == std::string::npos || b == std::string::npos ? std::string() : corpo.substr(a, b + 10 - a);
}

// Each test gets its own simulator, component, list of documents, folder and log. The usual path
// is NovaNFCe to build and sign a document into notas_, Enviar to send what notas_ holds, then
// checks on the service object, on the document's original text, on log_ and on the requests the
// simulator recorded.
class AutorizacaoSimulador : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = SimuladorSefaz();
        ASSERT_TRUE(sim_);
        // The folder carries the test's name, so tests do not see each other's files. It is
        // removed before it is created, so a file left by an earlier run cannot satisfy a
        // FileExists check.
        pasta_ = Pki().Folder() + "/autsim-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(pasta_);
        ForceDirectories(pasta_);

        // Model, state and environment chosen here must agree with the section name [NFCe_SP_H]
        // that Enderecos writes, since that is where the simulator's addresses are given.
        auto& conf = dfe_.Conf();
        conf.Geral().SetSSLLib(libOpenSSL);
        conf.Geral().SetModeloDF(moNFCe);
        conf.WebServices().SetUF("SP");
        conf.WebServices().Ambiente = taHomologacao;
        conf.WebServices().SetArquivoCA(Pki().CaCertFile());
        conf.WebServices().SetTimeOut(60000);  // the simulator checks every signature, under the sanitizers
        Enderecos();
        conf.Arquivos().SetPathSchemas(kSchemas);
        conf.Certificados().SetDadosPFX(PfxLoja());
        conf.Certificados().SetSenha(kSenha);
        conf.Arquivos().SetPathSalvar(pasta_ + "soap/");
        conf.Arquivos().PathNFe = pasta_ + "nfe/";
        conf.WebServices().Salvar = true;
        // Every log line goes through ConfereCodigosDoLog and is then kept in log_, where the
        // tests look for messages and for secrets that must not appear. The lambda holds this,
        // which is valid because dfe_ is a member of the same fixture.
        dfe_.OnGerarLog = [this](const std::string& l, const TVIRiDadosLog& dados, bool& tratado) {
            ConfereCodigosDoLog(l, dados);
            log_ += l + "\n";
            tratado = true;
        };
    }

    // An NFC-e of now for the homologation service, with the QR-code hash
    // of the test issuer's CSC; changed before it is written and signed.
    NotaTeste& NovaNFCe(int nNF, const std::function<void(TNFe&)>& alterar = nullptr,
                        const std::function<void(std::string&)>& alterarXml = nullptr) {
        // The order of the steps matters. Key and QR code are computed from the base fields first,
        // alterar changes the model next, the XML is generated and signed, and alterarXml touches
        // the signed text last. A field of the key changed in alterar therefore does not reach the
        // QR code unless alterar rebuilds it, as v3Offline does.
        TNFe nfe = teste::NFCeBase();
        nfe.ide.tpAmb = taHomologacao;
        nfe.ide.nNF = nNF;
        nfe.ide.dEmi = DateTime::Now();
        const std::string chave = teste::ChaveDe(nfe);
        // Version 2 of the QR code for the homologation environment: key|2|2|CSC id. The hash is
        // taken over this text with the CSC itself appended, and only the hash goes into the
        // address, so the CSC is not sent.
        const std::string dados = chave + "|2|2|" + sim::kIdCscTeste;
        nfe.infNFeSupl.qrCode = kQrCodeSPHomologacao + "?p=" + dados + "|" + Sha1Hex(dados + sim::kCscTeste);
        nfe.infNFeSupl.urlChave = kUrlChaveSPHomologacao;
        if (alterar)
            alterar(nfe);
        NotaTeste& nota = notas_.Adicionar(dfe_, nfe, pasta_);
        TNFeW w(nota.NFe());
        EXPECT_TRUE(w.GeraXmlNFe()) << Join(w.Gerador.ListaDeAlertas, "\n");
        std::string xml = w.Gerador.ArquivoFormatoXML;
        // Made on the first call and shared by the later ones, across tests too.
        static auto ssl = NovoSSL();
        nota.assinado = ssl->Assinar(xml, "NFe", "infNFe");
        if (alterarXml)
            alterarXml(nota.assinado);  // after signing
        // Starts as the signed text. A successful send turns it into the nfeProc with the
        // protocol, so looking for "<nfeProc" in it tells whether a protocol was joined to the
        // document.
        nota.original = nota.assinado;
        // The digest is copied from the signed XML into the model, where the tests compare it with
        // the digest the simulator kept and returned.
        nota.NFe().Signature.DigestValue = ConteudoEntre(nota.assinado, "DigestValue");
        return nota;
    }

    // The services at the simulator's port.
    void Enderecos() {
        // The port belongs to the running simulator, so this must be called again whenever sim_ is
        // replaced.
        const std::string base = "https://127.0.0.1:" + std::to_string(sim_->Port()) + "/ws/";
        dfe_.Conf().WebServices().SetParamsTexto(
            "[NFCe_SP_H]\nNfeAutorizacao_4.00=" + base + "NFeAutorizacao4.asmx\nNfeRetAutorizacao_4.00=" + base +
            "NFeRetAutorizacao4.asmx\nNfeConsultaProtocolo_4.00=" + base +
            "NFeConsultaProtocolo4.asmx\nRecepcaoEvento_1.00=" + base + "NFeRecepcaoEvento4.asmx\n");
        dfe_.CarregaIniServicos(false);  // read again: the component keeps the list it read
    }

    // The simulator stopped and started again on the memory of the file.
    void Reiniciar(const std::string& estado) {
        // The old simulator is destroyed before the new one is created, so that two of them never
        // hold the same state file at once. Assigning directly would build the new one while the
        // old one still ran.
        sim_.reset();
        sim_ = SimuladorSefaz(estado);
        // A failure here returns only from this helper; the test that called it goes on.
        ASSERT_TRUE(sim_);
        Enderecos();
    }

    // Returns what the service returns: true when the document was authorised, false for a refusal
    // and also for a lot merely received (103), so tests that expect those read cStat as well.
    bool Enviar(TNFeRecepcao& envio) {
        // The lot number becomes the prefix of the saved files, such as soap/1-env-lot.xml.
        envio.Lote = "1";
        return envio.ExecutarServico();
    }

    // Members are destroyed in reverse order, so notas_, whose documents were added with dfe_,
    // goes before dfe_, and the simulator goes last.
    std::unique_ptr<sim::SefazSim> sim_;
    TComponenteNFeTeste dfe_;
    NotasTeste notas_;
    std::string pasta_, log_;
};

// Follows one document through the whole synchronous road: sent, authorised, wrapped with its
// protocol, saved, kept by the simulator and refused when sent a second time.
TEST_F(AutorizacaoSimulador, SynchronousNFCeAuthorisedWrappedValidAndVerified) {
    NotaTeste& nota = NovaNFCe(100);
    TNFeRecepcao envio(&dfe_, notas_);
    ASSERT_TRUE(Enviar(envio)) << log_;
    EXPECT_EQ(envio.cStat, 100);
    EXPECT_EQ(envio.Msg, "Autorizado o uso da NF-e");
    EXPECT_EQ(envio.Protocolo.size(), 15u);

    const auto reqs = sim_->Requisicoes();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].schemaValido) << reqs[0].erroSchema;
    const std::string prot = ProtNFeDe(reqs[0].resposta);
    // Must hold before the next search: with an empty prot that search would be satisfied by any
    // "</nfeProc>" at all.
    ASSERT_FALSE(prot.empty()) << reqs[0].resposta;
    EXPECT_NE(nota.original.find(prot + "</nfeProc>"), std::string::npos);  // byte for byte
    EXPECT_TRUE(teste::ErrosSchema(nota.original, "procNFe_v4.00.xsd").empty())
        << Join(teste::ErrosSchema(nota.original, "procNFe_v4.00.xsd"), "\n");
    // The signature is verified again on the wrapped text, because putting the NFe inside nfeProc
    // must not disturb the bytes the digest covers.
    EXPECT_TRUE(XmlsecVerifica(nota.original));
    GravarArtefato("nfeproc-simulador.xml", nota.original);

    // What the simulator keeps answers the query.
    const auto guardada = sim::Autorizados(*sim_).Buscar(nota.ObterChaveNumerica());
    // The record is read from the simulator's own store, not from the answer, so protocol and
    // digest are compared from two sides. It also supplies the protocol and time expected in the
    // duplicate message below.
    ASSERT_TRUE(guardada);
    EXPECT_EQ(guardada->nProt, envio.Protocolo);
    EXPECT_EQ(guardada->digVal, nota.NFe().Signature.DigestValue);

    // Files under their names, nothing secret in them or in the log.
    for (const char* arquivo :
         {"soap/1-env-lot.xml", "soap/1-env-lot-soap.xml", "soap/1-pro-lot.xml", "soap/1-pro-lot-soap.xml"})
        EXPECT_TRUE(FileExists(pasta_ + arquivo)) << arquivo;
    // The file of the document holds the wrapped nfeProc after the send, not just the signed NFe.
    EXPECT_EQ(Ler(pasta_ + nota.ObterChaveNumerica() + "-nfe.xml"), nota.original);
    EXPECT_EQ(log_.find(kSenha), std::string::npos);
    EXPECT_EQ(log_.find(sim::kCscTeste), std::string::npos);

    // The same document again (its NFe taken out of the nfeProc): a
    // duplicate naming the protocol kept.
    TNFeRecepcao denovo(&dfe_, notas_);
    // The key is already in the simulator's store, so the second send gives 204 and names the
    // first protocol instead of issuing another.
    EXPECT_FALSE(Enviar(denovo));
    EXPECT_EQ(denovo.cStat, 204);
    EXPECT_EQ(denovo.Msg,
              "Rejeicao: Duplicidade de NF-e [nProt:" + guardada->nProt + "][dhAut:" + guardada->dhRecbto + "]");
}

TEST_F(AutorizacaoSimulador, DocumentsRefusedWithTheAuthorisersCodes) {
    // Each document is built on its own, so the checks before the one
    // broken pass.
    auto enviarUma = [this](const std::function<void(TNFe&)>& alterar, const std::function<void(std::string&)>& xml,
                            int cStat, const std::string& xMotivo, int nNF) {
        // The list must hold one document at a time: an NFC-e lot with two is stopped before it is
        // sent, as TwoNFCeAreNeverSent shows. The distinct nNF of each call keeps the documents'
        // keys apart.
        notas_.notas.clear();
        NotaTeste& nota = NovaNFCe(nNF, alterar, xml);
        TNFeRecepcao envio(&dfe_, notas_);
        EXPECT_FALSE(Enviar(envio)) << xMotivo;
        EXPECT_EQ(envio.cStat, cStat) << log_;
        EXPECT_EQ(envio.Msg, xMotivo);
        // A refused document must stay as it was signed, with no protocol joined to it.
        EXPECT_EQ(nota.original.find("<nfeProc"), std::string::npos);
    };

    // A value changed after signing: the signature no longer holds.
    enviarUma(
        nullptr, [](std::string& x) { x = ReplaceAll(x, "MERCADO EXEMPLO LTDA", "MERCADO OUTRO LTDA"); }, 297,
        "Rejeicao: Assinatura difere do calculado", 201);
    // Totals that do not add up.
    enviarUma([](TNFe& n) { n.total.ICMSTot.vNF = Money::FromInt(8); }, nullptr, 610,
              "Rejeicao: Total da NF difere do somatorio dos Valores compoe o valor Total da NF.", 202);
    // Only the payment changes, so the document's own totals still agree and the refusal is about
    // the payments.
    enviarUma([](TNFe& n) { n.pag[0].vPag = Money::FromInt(20); }, nullptr, 767,
              "Rejeicao: NFC-e com somatorio dos pagamentos diferente do total da Nota Fiscal", 203);
    // A QR-code hash of another CSC.
    enviarUma([](TNFe& n) { n.infNFeSupl.qrCode.back() = n.infNFeSupl.qrCode.back() == '0' ? '1' : '0'; }, nullptr, 464,
              "Rejeicao: Codigo de Hash no QR-Code difere do calculado", 204);
    // Issued too long ago for an NFC-e.
    enviarUma([](TNFe& n) { n.ide.dEmi = n.ide.dEmi.AddSeconds(-3600); }, nullptr, 704,
              "Rejeicao: NFC-e com Data-Hora de emissao atrasada", 205);
}

TEST_F(AutorizacaoSimulador, BadKeyDigitRefused) {
    // The key's check digit broken in the text, then signed: only the key is wrong.
    NotaTeste& nota = NovaNFCe(210);
    TNFeW w(nota.NFe());
    ASSERT_TRUE(w.GeraXmlNFe());
    std::string xml = w.Gerador.ArquivoFormatoXML;
    const std::string chave = nota.ObterChaveNumerica();
    // The key has 44 digits, so index 43 is the check digit. It moves to the next digit and 9
    // wraps to 0: 3 becomes 4, 9 becomes 0. The new digit is always different and the key stays
    // numeric.
    const char errado = chave[43] == '9' ? '0' : static_cast<char>(chave[43] + 1);
    // Matching the whole Id attribute limits the change to it; the same key inside the QR code
    // stays as it was.
    xml = ReplaceAll(xml, "Id=\"NFe" + chave + "\"", "Id=\"NFe" + chave.substr(0, 43) + errado + "\"");
    // Signed again over the changed text. Changing the Id after signing would break the signature,
    // and the answer could then be 297 as in the test above instead of 253.
    nota.assinado = NovoSSL()->Assinar(xml, "NFe", "infNFe");
    TNFeRecepcao envio(&dfe_, notas_);
    EXPECT_FALSE(Enviar(envio));
    EXPECT_EQ(envio.cStat, 253);
    EXPECT_EQ(envio.Msg, "Rejeicao: Digito Verificador da chave de acesso composta invalida");
    EXPECT_NE(log_.find("Status Código: 253"), std::string::npos) << log_;
}

// The QR code of version 3 (no CSC; off line, the day, total and recipient
// signed with the document's certificate) and the consultation address of
// the document's environment.
TEST_F(AutorizacaoSimulador, QrCodeVersion3AndThePublishedAddressesOfTheEnvironment) {
    const std::string base = kQrCodeSPHomologacao + "?p=";
    // The fields that go together when a document is issued off line. tpEmis is a digit of the
    // access key, so a key has to be computed after this runs.
    const auto offline = [](TNFe& n) {
        n.ide.tpEmis = teOffLine;
        n.ide.dhCont = n.ide.dEmi;
        n.ide.xJust = "Sem comunicacao com a SEFAZ autorizadora";
    };
    // Off line, signed over the fields before the signature; alterar may
    // change the signed text.
    const auto v3Offline = [&](const std::function<void(std::string&)>& alterar) {
        // alterar is captured by copy because the returned function is kept in the table and runs
        // after this call has ended. What is captured by reference, base and offline, belongs to
        // the test and outlives the table.
        return [&, alterar](TNFe& n) {
            offline(n);
            // Key, version 3, environment 2, day of issue, total, and two empty recipient fields.
            // On the 5th, with the signature added after one more bar, the text is
            // key|3|2|05|9.00|||signature.
            std::string dados = teste::ChaveDe(n) + "|3|2|" + n.ide.dEmi.Format("dd") + "|9.00||";
            // Taken before alterar runs. When that changes |9.00| to |8.00|, the QR code carries
            // the signature of the old total and the simulator answers 464.
            const std::string assinatura = NovoSSL()->CalcHash(dados, dgstSHA1, outBase64, true);
            if (alterar)
                alterar(dados);
            n.infNFeSupl.qrCode = base + dados + "|" + assinatura;
        };
    };
    // One variation of the base document; a cStat of 100 means it must be authorised, anything
    // else is the refusal expected.
    struct Caso {
        const char* nome;
        std::function<void(TNFe&)> alterar;
        int cStat;
    };
    // The address cases keep the QR-code parameters and their hash intact, since the hash covers
    // the parameters and not the address before them. A refusal is then about the address alone:
    // 878 for the consultation address, 395 for the QR-code one.
    const Caso casos[] = {
        {"v3 off line", v3Offline(nullptr), 100},
        {"v3 off line, signature of another total",
         v3Offline([](std::string& d) { d = ReplaceAll(d, "|9.00|", "|8.00|"); }), 464},
        {"v3 on line", [&](TNFe& n) { n.infNFeSupl.qrCode = base + teste::ChaveDe(n) + "|3|2"; }, 100},
        {"homologation consultation address",
         [](TNFe& n) { n.infNFeSupl.urlChave = "https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica"; },
         100},
        {"production consultation address in homologation",
         [](TNFe& n) { n.infNFeSupl.urlChave = "https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica"; }, 878},
        {"unknown consultation address",
         [](TNFe& n) { n.infNFeSupl.urlChave = "https://www.fazenda.exemplo.gov.br/nfce/consulta"; }, 878},
        {"another state's consultation address",
         [](TNFe& n) { n.infNFeSupl.urlChave = "www.sefaz.rs.gov.br/nfce/consulta"; }, 878},
        {"consultation address without scheme, case or closing slash",
         [](TNFe& n) { n.infNFeSupl.urlChave = "WWW.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/"; }, 100},
        {"production QR-code address in homologation",
         [](TNFe& n) { n.infNFeSupl.qrCode = ReplaceAll(n.infNFeSupl.qrCode, "www.homologacao.nfce", "www.nfce"); },
         395},
        {"unknown QR-code address",
         [](TNFe& n) { n.infNFeSupl.qrCode = ReplaceAll(n.infNFeSupl.qrCode, "/qrcode?", "/consulta?"); }, 395},
    };
    // Raised before each use, so the cases take 401, 402 and so on. A number used twice would meet
    // the duplicate checks once the first document was authorised.
    int nNF = 400;
    for (const Caso& c : casos) {
        notas_.notas.clear();
        NotaTeste& nota = NovaNFCe(++nNF, c.alterar);
        // Even the documents due to be refused must pass the schema, so that the refusal comes
        // from the rule under test and not from malformed XML.
        EXPECT_TRUE(teste::ErrosSchema(nota.assinado, "nfe_v4.00.xsd").empty())
            << c.nome << ": " << Join(teste::ErrosSchema(nota.assinado, "nfe_v4.00.xsd"), "\n");
        TNFeRecepcao envio(&dfe_, notas_);
        EXPECT_EQ(Enviar(envio), c.cStat == 100) << c.nome;
        EXPECT_EQ(envio.cStat, c.cStat) << c.nome << ": " << envio.Msg;
        if (c.cStat == 878)
            EXPECT_EQ(envio.Msg,
                      "Rejeicao: Endereco do site da UF da Consulta por chave de acesso diverge do previsto");
        if (c.cStat == 395)
            EXPECT_EQ(envio.Msg, "Rejeicao: Endereco do site da UF da Consulta via QR Code diverge do previsto");
    }
}

// The asynchronous road takes two services: the send brings only a receipt, and TNFeRetRecepcao
// asks for the result with it until the lot is processed. The second half makes the simulator
// return a protocol that does not belong to the document.
TEST_F(AutorizacaoSimulador, AsynchronousRoadAndWrongDigest) {
    sim::ConfigAutorizacao(*sim_).DefinirCenario(sim::CenarioAutorizacao::Assincrono);
    NotaTeste& nota = NovaNFCe(300);
    TNFeRecepcao envio(&dfe_, notas_);
    // False although nothing was refused: 103 means the lot was received, and the document has no
    // result yet.
    EXPECT_FALSE(Enviar(envio));
    EXPECT_EQ(envio.cStat, 103);
    ASSERT_EQ(envio.Recibo.size(), 15u);

    dfe_.Conf().WebServices().SetTentativas(2);
    dfe_.Conf().WebServices().SetIntervaloTentativas(500);
    std::vector<std::uint32_t> esperas;
    TNFeRetRecepcao retorno(&dfe_, notas_);
    // Stands in for the real pause, so the test does not sleep and can compare the waits
    // requested.
    retorno.Aguardar = [&esperas](std::uint32_t ms) { esperas.push_back(ms); };
    retorno.Recibo = envio.Recibo;
    ASSERT_TRUE(retorno.ExecutarServico()) << log_;
    // The interval was set to 500, but each wait comes out as 1000: values under a second are not
    // used as given. There are two waits, one after each answer that the lot is still in process.
    EXPECT_EQ(esperas, (std::vector<std::uint32_t>{1000, 1000}));
    std::vector<std::string> status;
    for (const auto& r : sim_->Requisicoes())
        status.push_back(ConteudoEntre(r.resposta, "cStat"));
    // One send and three queries: received, in process twice, processed. ConteudoEntre yields the
    // lot's own status, so the last entry is 104, while retorno.cStat below is the document's 100.
    EXPECT_EQ(status, (std::vector<std::string>{"103", "105", "105", "104"}));
    EXPECT_EQ(retorno.cStat, 100);
    EXPECT_NE(nota.original.find(ProtNFeDe(sim_->Requisicoes().back().resposta) + "</nfeProc>"), std::string::npos);
    EXPECT_TRUE(FileExists(pasta_ + "soap/" + envio.Recibo + "-pro-rec.xml"));

    // A protocol whose digest is not the document's.
    sim::ConfigAutorizacao(*sim_).DefinirCenario(sim::CenarioAutorizacao::DigValErrado);
    notas_.notas.clear();
    NotaTeste& outra = NovaNFCe(301);
    TNFeRecepcao digest(&dfe_, notas_);
    EXPECT_FALSE(Enviar(digest));
    // The component itself compares the protocol's digest with the document's. On a mismatch it
    // logs the key, reports failure and leaves the document unwrapped.
    EXPECT_NE(log_.find("DigestValue do documento " + outra.ObterChaveNumerica() + " não confere."), std::string::npos)
        << log_;
    EXPECT_EQ(outra.original.find("<nfeProc"), std::string::npos);
}

// The limit of one NFC-e per lot is enforced by the component before any connection, so the
// simulator must have recorded no request.
TEST_F(AutorizacaoSimulador, TwoNFCeAreNeverSent) {
    NovaNFCe(400);
    NovaNFCe(401);
    TNFeRecepcao envio(&dfe_, notas_);
    EXPECT_FALSE(Enviar(envio));
    EXPECT_TRUE(sim_->Requisicoes().empty());
    EXPECT_NE(log_.find("(máximo de 1 NFC-e) excedido. Quantidade atual: 2"), std::string::npos);
}

TEST_F(AutorizacaoSimulador, ProtocolQueryOfAuthorisedCancelledAndUnknownKeys) {
    NotaTeste& nota = NovaNFCe(500);
    TNFeRecepcao envio(&dfe_, notas_);
    ASSERT_TRUE(Enviar(envio)) << log_;
    const std::string chave = nota.ObterChaveNumerica();

    // A query by key needs no document loaded, so the list is left empty and AtribuiChave supplies
    // what to ask for.
    NotasTeste vazio;
    TNFeConsulta consulta(&dfe_, vazio);
    consulta.AtribuiChave(chave);
    ASSERT_TRUE(consulta.ExecutarServico()) << log_;
    EXPECT_EQ(consulta.cStat, 100);
    EXPECT_EQ(consulta.Protocolo, envio.Protocolo);
    EXPECT_EQ(consulta.protNFe.digVal, nota.NFe().Signature.DigestValue);

    // The event service cancels through the simulator's store.
    const std::string evento = ProcEventoCancelamento(
        chave, envio.Protocolo, "135240000009999", "2024-03-05T15:00:02-03:00", "Evento registrado e vinculado a NF-e");
    // Written straight into the simulator's store, without a request to the event service, so that
    // only the query is under test here.
    ASSERT_TRUE(sim::Autorizados(*sim_).Cancelar(chave, evento));
    ASSERT_TRUE(consulta.ExecutarServico()) << log_;
    // For a cancelled document the query still succeeds. Protocolo and Msg now come from the
    // cancellation event and XMotivo from the query's answer, while protNFe keeps the
    // authorisation's protocol.
    EXPECT_EQ(consulta.cStat, 101);
    EXPECT_EQ(consulta.XMotivo, "Cancelamento de NF-e homologado");
    EXPECT_EQ(consulta.Protocolo, "135240000009999");
    EXPECT_EQ(consulta.Msg, "Evento registrado e vinculado a NF-e");
    EXPECT_EQ(consulta.protNFe.nProt, envio.Protocolo);
    ASSERT_EQ(consulta.procEventoNFe->Count(), 1);

    // A key it never authorised.
    TNFe outra = teste::NFCeBase();
    outra.ide.nNF = 999;
    consulta.AtribuiChave(teste::ChaveDe(outra));
    EXPECT_FALSE(consulta.ExecutarServico());
    EXPECT_EQ(consulta.cStat, 217);
    EXPECT_EQ(consulta.Msg, "Rejeicao: NF-e nao consta na base de dados da SEFAZ");
    EXPECT_TRUE(FileExists(pasta_ + "soap/" + teste::ChaveDe(outra) + "-ped-sit.xml"));
    EXPECT_TRUE(FileExists(pasta_ + "soap/" + teste::ChaveDe(outra) + "-sit.xml"));
}

// The simulator is told through a file how to answer. The first table forces refusals of documents
// that would otherwise be accepted; the second loop breaks the exchange itself, and the last send
// shows that the component works normally afterwards.
TEST_F(AutorizacaoSimulador, ScenarioSwitches) {
    struct Caso {
        const char* cenario;
        int cStat;
        // Only a part of the message is compared, because some answers carry values that change,
        // such as the key in 539.
        const char* trecho;
    } casos[] = {
        {"204", 204, "Rejeicao: Duplicidade de NF-e"},
        {"539", 539, "[chNFe:"},
        {"656", 656, "Rejeicao: Consumo Indevido"},
        {"704", 704, "Rejeicao: NFC-e com Data-Hora de emissao atrasada"},
        {"999", 999, "Rejeicao: Erro nao catalogado"},
    };
    const std::string arquivo = pasta_ + "cenario.txt";
    sim::ConfigAutorizacao(*sim_).DefinirArquivoCenario(arquivo);
    int n = 600;
    for (const Caso& c : casos) {
        // The file is rewritten between sends with no restart and no new call to
        // DefinirArquivoCenario, so each send follows the scenario written just before it.
        ASSERT_TRUE(WriteFileAtomic(arquivo, c.cenario));
        notas_.notas.clear();
        NovaNFCe(++n);
        TNFeRecepcao envio(&dfe_, notas_);
        EXPECT_FALSE(Enviar(envio)) << c.cenario;
        EXPECT_EQ(envio.cStat, c.cStat) << c.cenario;
        EXPECT_NE(envio.Msg.find(c.trecho), std::string::npos) << c.cenario << ": " << envio.Msg;
    }

    // Transport faults: a delay past the time-out, a dropped connection, HTTP 500.
    dfe_.Conf().WebServices().SetTimeOut(1000);
    // The delay of 2500 ms is well past the 1000 ms time-out set above, so the component gives up
    // before the answer comes.
    for (const char* cenario : {"atraso:2500", "cortar", "http500"}) {
        ASSERT_TRUE(WriteFileAtomic(arquivo, cenario));
        notas_.notas.clear();
        NovaNFCe(++n);
        // Emptied so that the "ERRO: " found below belongs to this fault and not to the one
        // before.
        log_.clear();
        TNFeRecepcao envio(&dfe_, notas_);
        EXPECT_FALSE(Enviar(envio)) << cenario;
        // No answer of the authoriser was read, so there is no status code and cStat stays at 0.
        EXPECT_EQ(envio.cStat, 0) << cenario;
        EXPECT_NE(log_.find("ERRO: "), std::string::npos) << cenario << log_;
    }
    // The long time-out is put back before a normal send, since checking a signature may take
    // longer than the second allowed for the faults.
    dfe_.Conf().WebServices().SetTimeOut(60000);
    ASSERT_TRUE(WriteFileAtomic(arquivo, "100"));
    notas_.notas.clear();
    NovaNFCe(++n);
    TNFeRecepcao envio(&dfe_, notas_);
    EXPECT_TRUE(Enviar(envio)) << log_;
}

// What the simulator authorised and registered is its memory: stopped and
// started again on its file, it still finds the document, refuses a second
// key for its number, cancels it, and never gives a protocol number twice.
// A simulator on a fresh memory knows none of it.
TEST_F(AutorizacaoSimulador, WhatWasAuthorisedSurvivesARestartAndNoProtocolRepeats) {
    // The file lies in the test's folder, which SetUp emptied, so the first start finds no earlier
    // state.
    const std::string estado = pasta_ + "estado.db3";
    Reiniciar(estado);
    // Every protocol number given in this test, to documents and to the cancellation alike; a
    // failed insertion means a number came out twice.
    std::set<std::string> protocolos;
    // Sends one document and returns its key and status. The result of Enviar is not checked
    // because some calls expect a refusal. A cNF of 0 keeps the base document's code; another
    // value changes the key while the number stays the same.
    const auto autorizar = [&](int nNF, std::uint32_t cNF = 0) {
        notas_.notas.clear();
        NotaTeste& nota = NovaNFCe(nNF, [cNF](TNFe& n) {
            if (cNF)
                n.ide.cNF = cNF;
        });
        TNFeRecepcao envio(&dfe_, notas_);
        Enviar(envio);
        if (envio.cStat == 100)
            EXPECT_TRUE(protocolos.insert(envio.Protocolo).second) << "protocolo repetido: " << envio.Protocolo;
        return std::make_pair(nota.ObterChaveNumerica(), envio.cStat);
    };
    const auto [chave, cStat] = autorizar(600);
    ASSERT_EQ(cStat, 100) << log_;
    const std::string protocolo = *protocolos.begin();
    Reiniciar(estado);

    NotasTeste vazio;
    const auto consultar = [&] {
        // A new query object each time, returned on the heap so the caller can go on reading its
        // fields.
        auto consulta = std::make_unique<TNFeConsulta>(&dfe_, vazio);
        consulta->AtribuiChave(chave);
        consulta->ExecutarServico();
        return consulta;
    };
    auto consulta = consultar();
    EXPECT_EQ(consulta->cStat, 100) << log_;
    EXPECT_EQ(consulta->Protocolo, protocolo);
    // Three outcomes that depend on what was remembered: the same key again is a duplicate (204),
    // number 600 with another cNF is a second key for a number already used (539), and number 601
    // is free (100).
    EXPECT_EQ(autorizar(600).second, 204);
    EXPECT_EQ(autorizar(600, 87654321).second, 539);
    EXPECT_EQ(autorizar(601).second, 100);
    Reiniciar(estado);
    // The restart must not start the protocol numbering over; autorizar checks the new number
    // against all earlier ones.
    EXPECT_EQ(autorizar(602).second, 100);

    // Yesterday's sale cancelled after the restart, and found cancelled
    // after the next one.
    Reiniciar(estado);
    TEventoNFe eventos;
    NovoCancelamento(eventos, chave, protocolo, "Cliente desistiu da compra depois da troca");
    TNFeEnvEvento envio(&dfe_, eventos);
    envio.idLote = 1;
    ASSERT_TRUE(envio.ExecutarServico()) << log_;
    // ExecutarServico being true speaks for the lot; the fate of the event is in its own
    // RetInfEvento, where 135 means registered.
    ASSERT_EQ(eventos.Evento[0].RetInfEvento.cStat, 135) << eventos.Evento[0].RetInfEvento.xMotivo;
    EXPECT_TRUE(protocolos.insert(eventos.Evento[0].RetInfEvento.nProt).second);
    Reiniciar(estado);
    consulta = consultar();
    EXPECT_EQ(consulta->cStat, 101) << log_;
    EXPECT_EQ(consulta->Protocolo, eventos.Evento[0].RetInfEvento.nProt);
    // The same cancellation again is a duplicate, not a second registration.
    TNFeEnvEvento outraVez(&dfe_, eventos);
    outraVez.idLote = 2;
    // The lot is accepted again although its event is refused as a duplicate, so the 573 shows
    // only in the event's own answer.
    ASSERT_TRUE(outraVez.ExecutarServico()) << log_;
    EXPECT_EQ(eventos.Evento[0].RetInfEvento.cStat, 573);

    Reiniciar("");
    EXPECT_EQ(consultar()->cStat, 217);
}

// Every service of the simulator asked by raw SOAP under each operation
// name the states and the national environment publish for it, in SOAP 1.1
// (SOAPAction header) and SOAP 1.2 (action of the media type): each answer
// comes in the result element of the operation asked and its document
// passes the official schema of the answer.
TEST_F(AutorizacaoSimulador, EveryServiceAnswersEachPublishedOperationInBothSoapVersions) {
    const std::string ns = "http://www.portalfiscal.inf.br/nfe";
    const std::string cnpj = kCNPJ;
    static auto ssl = NovoSSL();
    // A signed NFC-e, authorised by the first request, for the queries and events.
    NotaTeste& autorizada = NovaNFCe(700);
    {
        TNFeRecepcao envio(&dfe_, notas_);
        ASSERT_TRUE(Enviar(envio)) << log_;
    }
    const std::string chaveAutorizada = autorizada.ObterChaveNumerica();
    const std::string protocolo = sim::Autorizados(*sim_).Buscar(chaveAutorizada)->nProt;
    // Shared by the functions below and raised for each document or number range, so no two
    // requests in this test use the same one.
    int numero = 710;
    // An XML declaration may stand only at the very start of a document, so it has to go before
    // the text is placed inside another element. "<?xml ...?><NFe>" becomes "<NFe>"; a text
    // without one passes unchanged.
    const auto semDeclaracao = [](std::string x) {
        if (x.rfind("<?xml", 0) == 0)
            x = x.substr(x.find("?>") + 2);
        return x;
    };
    // A batch with a freshly signed NFC-e. indSinc 1 asks for the result at once (104), 0 for a
    // receipt (103).
    const auto lote = [&](bool sincrono) {
        notas_.notas.clear();
        const std::string nfe = semDeclaracao(NovaNFCe(++numero).assinado);
        return "<enviNFe xmlns=\"" + ns + "\" versao=\"4.00\"><idLote>1</idLote><indSinc>" + (sincrono ? "1" : "0") +
               "</indSinc>" + nfe + "</enviNFe>";
    };
    // Each request cancels a document of its own, authorised just before.
    const auto cancelamento = [&] {
        notas_.notas.clear();
        NovaNFCe(++numero);
        TNFeRecepcao envio(&dfe_, notas_);
        EXPECT_TRUE(Enviar(envio)) << log_;
        const std::string chave = notas_.notas.back()->ObterChaveNumerica();
        // The event's Id joins "ID", the event type 110111, the 44-digit key and the sequence 01,
        // and must agree with tpEvento, chNFe and nSeqEvento inside it.
        const std::string evento =
            "<evento xmlns=\"" + ns + "\" versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
            "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>" + cnpj + "</CNPJ><chNFe>" + chave + "</chNFe><dhEvento>" +
            sim::SefazSim::DataHoraAgora() +
            "</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
            "<detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>" +
            envio.Protocolo +
            "</nProt><xJust>Cliente desistiu da compra no caixa</xJust></detEvento></infEvento></evento>";
        // The event is signed on its own, carrying its own xmlns, and only then placed in the
        // envelope, which declares the same namespace.
        return "<envEvento xmlns=\"" + ns + "\" versao=\"1.00\"><idLote>1</idLote>" +
               semDeclaracao(ssl->Assinar(evento, "evento", "infEvento")) + "</envEvento>";
    };
    const auto inutilizacao = [&] {
        // Characters 2 and 3 of the date and time are the two-digit year: "2024-03-05" gives "24".
        const std::string ano = sim::SefazSim::DataHoraAgora().substr(2, 2);
        // The counter is raised here, and the lines below reuse the raised value, so Id, nNFIni
        // and nNFFin agree. With numero going from 719 to 720, n is "000001620". Adding 900 keeps
        // the numbers away from those of the documents authorised in this test.
        const std::string n = Format("%09d", 900 + ++numero);
        // The Id joins state 35, year, CNPJ, model 65, series 001 and the first and last number in
        // nine digits each, the same values the elements inside repeat.
        const std::string inut = "<inutNFe xmlns=\"" + ns + "\" versao=\"4.00\"><infInut Id=\"ID35" + ano + cnpj +
                                 "65001" + n + n + "\"><tpAmb>2</tpAmb><xServ>INUTILIZAR</xServ><cUF>35</cUF><ano>" +
                                 ano + "</ano><CNPJ>" + cnpj + "</CNPJ><mod>65</mod><serie>1</serie><nNFIni>" +
                                 std::to_string(900 + numero) + "</nNFIni><nNFFin>" + std::to_string(900 + numero) +
                                 "</nNFFin><xJust>Numero pulado por falha do sistema</xJust></infInut></inutNFe>";
        return semDeclaracao(ssl->Assinar(inut, "inutNFe", "infInut"));
    };
    // Filled by the answers of the asynchronous send and read by the receipt query, so that
    // service must come earlier in the table.
    std::string recibo;
    // One service with the operation names to try on it. documento is a function and not a text,
    // so that each request can carry a new document: a repeated one would be answered as a
    // duplicate.
    struct Servico {
        const char* nome;
        const char* path;
        const char* operacao;  // WSDL service name
        std::vector<std::string> metodos;
        std::function<std::string()> documento;
        const char* schemaResposta;  // empty: none in the official package
        std::vector<int> cStats;  // answers expected
    };
    const std::vector<Servico> servicos = {
        {"status",
         "/ws/NFeStatusServico4.asmx",
         "NFeStatusServico4",
         {"nfeStatusServicoNF"},
         [&] {
             return "<consStatServ xmlns=\"" + ns +
                    "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ>";
         },
         "retConsStatServ_v4.00.xsd",
         {107}},
        {"autorizacao",
         "/ws/NFeAutorizacao4.asmx",
         "NFeAutorizacao4",
         {"nfeAutorizacaoLote", "nfeAutorizacaoLoteZip"},
         [&] { return lote(true); },
         "retEnviNFe_v4.00.xsd",
         {104}},
        {"autorizacao assincrona",
         "/ws/NFeAutorizacao4.asmx",
         "NFeAutorizacao4",
         {"nfeAutorizacaoLote"},
         [&] { return lote(false); },
         "retEnviNFe_v4.00.xsd",
         {103}},
        {"recibo",
         "/ws/NFeRetAutorizacao4.asmx",
         "NFeRetAutorizacao4",
         {"nfeRetAutorizacaoLote", "nfeRetAutorizacao"},
         [&] {
             return "<consReciNFe xmlns=\"" + ns + "\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>" + recibo +
                    "</nRec></consReciNFe>";
         },
         "retConsReciNFe_v4.00.xsd",
         {104}},
        {"consulta protocolo",
         "/ws/NFeConsultaProtocolo4.asmx",
         "NFeConsultaProtocolo4",
         {"nfeConsultaNF"},
         [&] {
             return "<consSitNFe xmlns=\"" + ns + "\" versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>" +
                    chaveAutorizada + "</chNFe></consSitNFe>";
         },
         "retConsSitNFe_v4.00.xsd",
         {100}},
        {"evento",
         "/ws/NFeRecepcaoEvento4.asmx",
         "NFeRecepcaoEvento4",
         {"nfeRecepcaoEvento", "nfeRecepcaoEventoNF"},
         cancelamento,
         "retEnvEvento_v1.00.xsd",
         {128}},
        {"inutilizacao",
         "/ws/NFeInutilizacao4.asmx",
         "NFeInutilizacao4",
         {"nfeInutilizacaoNF"},
         inutilizacao,
         "retInutNFe_v4.00.xsd",
         {102}},
        {"cadastro",
         "/ws/cadconsultacadastro4.asmx",
         "CadConsultaCadastro4",
         {"consultaCadastro", "consultaCadastro4"},
         [&] {
             return "<ConsCad xmlns=\"" + ns + "\" versao=\"2.00\"><infCons><xServ>CONS-CAD</xServ><UF>SP</UF><CNPJ>" +
                    cnpj + "</CNPJ></infCons></ConsCad>";
         },
         "retConsCad_v2.00.xsd",
         {111, 112, 259}},
        {"distribuicao",
         "/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx",
         "NFeDistribuicaoDFe",
         {"nfeDistDFeInteresse"},
         [&] {
             // Both 137 and 138 are accepted, so the test does not depend on whether the simulator
             // has documents to distribute.
             return "<distDFeInt xmlns=\"" + ns + "\" versao=\"1.01\"><tpAmb>2</tpAmb><cUFAutor>35</cUFAutor><CNPJ>" +
                    cnpj + "</CNPJ><distNSU><ultNSU>000000000000000</ultNSU></distNSU></distDFeInt>";
         },
         "retDistDFeInt_v1.01.xsd",
         {137, 138}},
        {"csc",
         "/nfe/services/v2/CscNFCe",
         "CscNFCe",
         {"admCscNFCe"},
         [&] {
             return "<admCscNFCe xmlns=\"" + ns + "\" versao=\"1.00\"><tpAmb>2</tpAmb><indOp>1</indOp><raizCNPJ>" +
                    cnpj.substr(0, 8) + "</raizCNPJ></admCscNFCe>";
         },
         "",
         {150}},
    };
    // Gives the wrapper and the result element expected for an operation. Most answer directly in
    // nfeResultMsg with no wrapper, shown by an empty first name; the two exceptions have result
    // elements named after the operation.
    const auto resultadoDe = [](const std::string& metodo) -> std::pair<std::string, std::string> {
        if (metodo == "nfeRecepcaoEventoNF")
            return {"", "nfeRecepcaoEventoNFResult"};
        if (metodo == "nfeDistDFeInteresse")
            return {"nfeDistDFeInteresseResponse", "nfeDistDFeInteresseResult"};
        return {"", "nfeResultMsg"};
    };
    for (const Servico& s : servicos) {
        for (const std::string& metodo : s.metodos) {
            for (const bool soap12 : {false, true}) {
                // Names the combination in failure messages and, further down, in the artefact's
                // file name.
                const std::string onde = std::string(s.nome) + " " + metodo + (soap12 ? " SOAP 1.2" : " SOAP 1.1");
                const std::string wsdl = "http://www.portalfiscal.inf.br/nfe/wsdl/" + std::string(s.operacao);
                const std::string acao = wsdl + "/" + metodo;
                // The distribution's binding wraps the message in its operation.
                std::string dados = "<nfeDadosMsg xmlns=\"" + wsdl + "\">" + s.documento() + "</nfeDadosMsg>";
                // The zipped operation takes the document gzipped, in Base64.
                if (metodo == "nfeAutorizacaoLoteZip")
                    dados = "<nfeDadosMsgZip xmlns=\"" + wsdl + "\">" + Base64Encode(Gzip(s.documento())) +
                            "</nfeDadosMsgZip>";
                if (metodo == "nfeDistDFeInteresse")
                    dados = "<" + metodo + " xmlns=\"" + wsdl + "\"><nfeDadosMsg>" + s.documento() +
                            "</nfeDadosMsg></" + metodo + ">";
                HttpRequest rq;
                rq.method = "POST";
                rq.url = "https://127.0.0.1:" + std::to_string(sim_->Port()) + s.path;
                rq.body =
                    std::string("<soap:Envelope xmlns:soap=\"") +
                    (soap12 ? "http://www.w3.org/2003/05/soap-envelope" : "http://schemas.xmlsoap.org/soap/envelope/") +
                    "\"><soap:Body>" + dados + "</soap:Body></soap:Envelope>";
                if (soap12) {
                    rq.contentType = "application/soap+xml; charset=utf-8; action=\"" + acao + "\"";
                } else {
                    rq.contentType = "text/xml; charset=utf-8";
                    // SOAP 1.1 defines the header value as a quoted string, so the quotes are part
                    // of what is sent.
                    rq.headers["SOAPAction"] = "\"" + acao + "\"";
                }
                rq.caFile = Pki().CaCertFile();
                // The client certificate for mutual TLS, given directly because these requests do
                // not go through the component.
                rq.clientPkcs12 = PfxLoja();
                rq.clientPkcs12Password = kSenha;
                rq.timeoutMs = 120000;  // every signature checked, under the sanitizers
                const HttpResponse r = HttpPerform(rq);
                ASSERT_TRUE(r.ok) << onde << ": " << r.error;
                ASSERT_EQ(r.status, 200) << onde << ": " << r.body;
                // The answer must use the SOAP version of the request. Searching from position 0
                // only makes this a prefix test, so a charset after the media type is allowed.
                EXPECT_EQ(r.headers.at("content-type").rfind(soap12 ? "application/soap+xml" : "text/xml", 0), 0u)
                    << onde;
                const auto [envoltorio, nome] = resultadoDe(metodo);
                if (!envoltorio.empty())
                    EXPECT_NE(r.body.find("<" + envoltorio + " xmlns=\"" + wsdl + "\"><" + nome + ">"),
                              std::string::npos)
                        << onde << ": " << r.body;
                // The opening tag is searched without its bracket because it may carry an xmlns.
                // The document then begins after the next '>' and ends where the closing tag
                // starts, which leaves just the answer for the schema check.
                const std::size_t abre = r.body.find("<" + nome);
                const std::size_t fecha = r.body.find("</" + nome + ">");
                ASSERT_TRUE(abre != std::string::npos && fecha != std::string::npos) << onde << ": " << r.body;
                const std::size_t inicio = r.body.find('>', abre) + 1;
                const std::string documento = r.body.substr(inicio, fecha - inicio);
                if (*s.schemaResposta)
                    EXPECT_TRUE(teste::ErrosSchema(documento, s.schemaResposta).empty())
                        << onde << ": " << Join(teste::ErrosSchema(documento, s.schemaResposta), "\n") << "\n"
                        << documento;
                const std::string cStat = ConteudoEntre(documento, "cStat");
                // A missing cStat becomes 0 through atoi, which is in none of the lists, so it
                // fails here too.
                EXPECT_NE(std::find(s.cStats.begin(), s.cStats.end(), std::atoi(cStat.c_str())), s.cStats.end())
                    << onde << ": " << documento;
                if (std::string(s.nome) == "autorizacao assincrona")
                    recibo = ConteudoEntre(documento, "nRec");
                if (std::string(s.nome) == "csc")  // the test issuer's code is listed
                    EXPECT_EQ(ConteudoEntre(documento, "idCsc"), "000001") << documento;
                // Spaces become dashes and dots are dropped: "status nfeStatusServicoNF SOAP 1.1"
                // is saved as simulador-status-nfeStatusServicoNF-SOAP-11.xml.
                GravarArtefato("simulador-" + ReplaceAll(ReplaceAll(onde, " ", "-"), ".", "") + ".xml", r.body);
            }
        }
    }
    // The refused operation name is refused as such, and logged so.
    sim_->LimparRequisicoes();
    HttpRequest rq;
    rq.method = "POST";
    rq.url = "https://127.0.0.1:" + std::to_string(sim_->Port()) + "/ws/NFeStatusServico4.asmx";
    rq.body =
        "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><nfeDadosMsg "
        "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\"><consStatServ xmlns=\"" +
        ns +
        "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ></consStatServ></nfeDadosMsg>"
        "</soap:Body></soap:Envelope>";
    rq.contentType = "text/xml; charset=utf-8";
    // The address and body are those of the status service, but the action names an operation of
    // the event service, so only the action is wrong.
    rq.headers["SOAPAction"] = "\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeRecepcaoEventoNF\"";
    rq.caFile = Pki().CaCertFile();
    rq.clientPkcs12 = PfxLoja();
    rq.clientPkcs12Password = kSenha;
    const HttpResponse r = HttpPerform(rq);
    // ok speaks for the exchange and not for the answer: it is true here although the status is
    // 500.
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 500);
    EXPECT_NE(r.body.find("SOAPAction desconhecida"), std::string::npos) << r.body;
    // A refused request is recorded as well, with the reason in recusa.
    ASSERT_EQ(sim_->Requisicoes().size(), 1u);
    EXPECT_NE(sim_->Requisicoes()[0].recusa.find("SOAPAction desconhecida"), std::string::npos);
}

}  // namespace
}  // namespace pdv::testes
