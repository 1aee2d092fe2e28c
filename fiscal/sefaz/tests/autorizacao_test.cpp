// The batch authorisation, receipt and protocol query services with the
// component's transmit hook standing in for SEFAZ: what they send, how they
// read the answers and what they do to the documents and files.
#include "fiscal/codes/dfeexception.h"
#include "fiscal/sefaz/nfeconsulta.h"
#include "fiscal/sefaz/nferecepcao.h"
#include "fiscal/sefaz/tests/componente_teste.h"
#include "fiscal/sefaz/tests/eventoteste.h"
#include "fiscal/sefaz/tests/notasteste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/digest.h"
#include "platform/fileutils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <deque>
#include <filesystem>

namespace pdv::testes {
namespace {

const std::string kNS = "http://www.portalfiscal.inf.br/nfe";

// Wraps an answer in a SOAP 1.2 envelope. The result element carries the authorisation's
// name-space for the receipt and protocol queries too, so these tests depend on the readers not
// being strict about it.
std::string Soap(const std::string& corpo) {
    return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
           "xmlns=\"" +
           kNS + "/wsdl/NFeAutorizacao4\">" + corpo + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

// Builds a protocol as SEFAZ would answer it. An empty nProt or digVal leaves its element out,
// which is how the refusals here are written. The reason goes in unescaped, so a caller can make
// the answer malformed by putting a bare ampersand in it.
std::string Prot(const std::string& chave, int cStat, const std::string& nProt, const std::string& digVal,
                 const std::string& xMotivo) {
    return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400</verAplic><chNFe>" + chave +
           "</chNFe><dhRecbto>2024-03-05T14:07:20-03:00</dhRecbto>" +
           (nProt.empty() ? "" : "<nProt>" + nProt + "</nProt>") +
           (digVal.empty() ? "" : "<digVal>" + digVal + "</digVal>") + "<cStat>" + std::to_string(cStat) +
           "</cStat><xMotivo>" + xMotivo + "</xMotivo></infProt></protNFe>";
}

// Builds the root of an answer around the status of the batch or query, which is separate from the
// status inside a protocol passed in resto. The receipt number appears only in the answer to a
// receipt query.
std::string Raiz(const std::string& nome, int cStat, const std::string& xMotivo, const std::string& resto) {
    return "<" + nome + " xmlns=\"" + kNS +
           "\" versao=\"4.00\"><tpAmb>2</tpAmb><verAplic>SP_NFCE_PL_009_V400"
           "</verAplic>" +
           (nome == "retConsReciNFe" ? "<nRec>351000000012345</nRec>" : "") + "<cStat>" + std::to_string(cStat) +
           "</cStat><xMotivo>" + xMotivo + "</xMotivo><cUF>35</cUF><dhRecbto>2024-03-05T14:07:20-03:00</dhRecbto>" +
           resto + "</" + nome + ">";
}

std::string Gunzip(const std::string& dados) {
    z_stream z{};
    // 15 is the largest window and the added 16 makes zlib expect a gzip header and trailer rather
    // than a zlib one.
    inflateInit2(&z, 15 + 16);
    // inflate is called once with Z_FINISH, so the whole output has to fit here: 1000 compressed
    // bytes leave room for 21024. The string is cut to the real length afterwards.
    std::string saida(dados.size() * 20 + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = static_cast<uInt>(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = static_cast<uInt>(saida.size());
    inflate(&z, Z_FINISH);
    saida.resize(z.total_out);
    inflateEnd(&z);
    return saida;
}

// One message as handed to the transmit hook, kept so that a test can inspect it after the service
// has run.
struct Envio {
    std::string envelope, url, action;
};

// Runs the services without a network. A test queues answers in respostas_, the transmit hook
// hands them out in order and records each message in enviados_, and the log text gathers in log_.
// The notes live in notas_, which the services receive and update, so a test reads the outcome
// there.
class Autorizacao : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder bears the name of the running test and is emptied first, so files left by an
        // earlier run cannot satisfy the FileExists checks.
        pasta_ = Pki().Folder() + "/aut-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(pasta_);
        ForceDirectories(pasta_);
        auto& c = dfe_.Conf();
        c.Geral().SetModeloDF(moNFCe);
        c.WebServices().SetUF("SP");
        c.WebServices().Ambiente = taHomologacao;
        std::string servicos;
        // SP and homologation select the sections ending in _SP_H. Both models get one, because
        // the batch size test switches from NFC-e to NF-e halfway.
        for (const char* modelo : {"NFCe", "NFe"})
            servicos += std::string("[") + modelo +
                        "_SP_H]\nNfeAutorizacao_4.00=https://sefaz/aut\nNfeRetAutorizacao_4.00=https://sefaz/ret\n"
                        "NfeConsultaProtocolo_4.00=https://sefaz/cons\n";
        c.WebServices().SetParamsTexto(servicos);
        c.Arquivos().SetPathSalvar(pasta_ + "soap/");
        c.Arquivos().PathNFe = pasta_ + "nfe/";
        dfe_.OnGerarLog = [this](const std::string& l, const TVIRiDadosLog& dados, bool& tratado) {
            ConfereCodigosDoLog(l, dados);
            log_ += l + "\n";
            tratado = true;
        };
        // Stands in for the transmission. With the queue empty, resposta is left as it came, so a
        // test must queue one answer per message it expects to be answered.
        dfe_.OnTransmit = [this](const std::string& dados, const std::string& url, const std::string& action,
                                 const std::string&, std::string& resposta, int&, int&) {
            // Recorded before the answer is looked up, so a message nobody prepared for still
            // shows in enviados_.
            enviados_.push_back({dados, url, action});
            if (!respostas_.empty()) {
                resposta = respostas_.front();
                respostas_.pop_front();
            }
        };
    }

    NotaTeste& NovaNFCe(int nNF = 100) {
        TNFe nfe = teste::NFCeBase();
        // Environment and number are set before the QR code and the signature are made: a later
        // change to signed content would no longer match the digest.
        nfe.ide.tpAmb = taHomologacao;
        nfe.ide.nNF = nNF;
        teste::DefineQRCode(nfe);
        NotaTeste& nota = notas_.Adicionar(dfe_, nfe, pasta_);
        // Created on the first call and shared by the tests that follow in the same process.
        static auto ssl = NovoSSL();
        nota.Assinar(*ssl);
        return nota;
    }
    // An NF-e entry that is never signed here: its text stands for it.
    NotaTeste& NovaNFeSimples(int nNF, const std::string& texto) {
        TNFe nfe = teste::NFeBase();
        nfe.ide.tpAmb = taHomologacao;
        nfe.ide.nNF = nNF;
        NotaTeste& nota = notas_.Adicionar(dfe_, nfe, pasta_);
        nota.assinado = texto;
        return nota;
    }
    std::string Chave(int i = 0) { return notas_.Nota(i).ObterChaveNumerica(); }
    // The tests send this value back as digVal, since a protocol is accepted only when its digest
    // equals the one in the note's signature.
    std::string Digest(int i = 0) { return notas_.Nota(i).NFe().Signature.DigestValue; }

    TComponenteNFeTeste dfe_;
    NotasTeste notas_;
    std::deque<std::string> respostas_;
    std::vector<Envio> enviados_;
    std::string pasta_, log_;
};

TEST_F(Autorizacao, SynchronousNFCeAuthorisedBecomesNfeProcWithTheProtocolAsReceived) {
    NovaNFCe();
    notas_.Nota(0).NFe().infNFe.ID = "NFe" + teste::ChaveDe(notas_.Nota(0).NFe());
    const std::string prot = Prot(Chave(), 100, "135240000000001", Digest(), "Autorizado o uso da NF-e");
    // Two statuses are at play: 104 says that the batch was processed, while the 100 inside the
    // protocol says that the note was authorised.
    respostas_.push_back(Soap(Raiz("retEnviNFe", 104, "Lote processado", prot)));
    TNFeRecepcao envio(&dfe_, notas_);
    envio.Lote = "42";
    ASSERT_TRUE(envio.ExecutarServico()) << log_;
    // The test did not set this: sending an NFC-e makes the service synchronous by itself.
    EXPECT_TRUE(envio.Sincrono);
    // Status, protocol and message come from the note's protocol and not from the 104 of the batch
    // around it.
    EXPECT_EQ(envio.cStat, 100);
    EXPECT_EQ(envio.Protocolo, "135240000000001");
    EXPECT_EQ(envio.Msg, "Autorizado o uso da NF-e");
    ASSERT_EQ(enviados_.size(), 1u);
    EXPECT_EQ(enviados_[0].url, "https://sefaz/aut");
    EXPECT_EQ(enviados_[0].action, kNS + "/wsdl/NFeAutorizacao4/nfeAutorizacaoLote");
    // The NFe element follows indSinc directly, so an XML declaration at the start of the signed
    // text must not be carried into the batch.
    EXPECT_NE(enviados_[0].envelope.find("<enviNFe xmlns=\"" + kNS +
                                         "\" versao=\"4.00\"><idLote>42</idLote><indSinc>1</indSinc><NFe xmlns="),
              std::string::npos);
    EXPECT_NE(log_.find("Status Código: 100 \r\n"), std::string::npos) << log_;

    NotaTeste& nota = notas_.Nota(0);
    EXPECT_EQ(nota.NFe().procNFe.nProt, "135240000000001");
    EXPECT_EQ(nota.NFe().procNFe.cStat, 100);
    EXPECT_EQ(Contar(nota.original, "<nfeProc"), 1);
    // The protocol must stand in the document character for character as it was received, right
    // before the closing nfeProc tag.
    EXPECT_NE(nota.original.find(prot + "</nfeProc>"), std::string::npos);
    // The signature covers infNFe, so wrapping the note in nfeProc and adding the protocol must
    // leave it valid.
    EXPECT_TRUE(XmlsecVerifica(nota.original));
    EXPECT_EQ(Ler(pasta_ + Chave() + "-nfe.xml"), nota.original);
    // The request and the answer are both kept, named after the batch number 42.
    EXPECT_TRUE(FileExists(pasta_ + "soap/42-env-lot.xml"));
    EXPECT_TRUE(FileExists(pasta_ + "soap/42-pro-lot.xml"));
}

TEST_F(Autorizacao, SynchronousRefusalsAndAReceiptInstead) {
    NovaNFCe();
    // Three answers that leave the note without authorisation. In the first the batch is processed
    // but the protocol refuses the note, so 204 and its reason win over 104. In the second the
    // batch itself is refused and there is no protocol, so the root's 225 counts. In the third a
    // receipt comes instead of a result: its number is kept in Recibo, yet the call returns false
    // because nothing has been authorised.
    struct Caso {
        std::string resposta;
        int cStat;
        std::string msg, recibo;
    } casos[] = {
        {Soap(Raiz("retEnviNFe", 104, "Lote processado",
                   Prot(Chave(), 204, "", "", "Rejeicao: Duplicidade de NF-e [chNFe:" + Chave() + "]"))),
         204, "Rejeicao: Duplicidade de NF-e [chNFe:" + Chave() + "]", ""},
        {Soap(Raiz("retEnviNFe", 225, "Rejeicao: Falha no Schema XML do lote de NFe", "")), 225,
         "Rejeicao: Falha no Schema XML do lote de NFe", ""},
        {Soap(Raiz("retEnviNFe", 103, "Lote recebido com sucesso",
                   "<infRec><nRec>351000000012345</nRec><tMed>1</tMed></infRec>")),
         103, "Lote recebido com sucesso", "351000000012345"},
    };
    for (const Caso& c : casos) {
        respostas_ = {c.resposta};
        TNFeRecepcao envio(&dfe_, notas_);
        envio.Lote = "7";
        EXPECT_FALSE(envio.ExecutarServico()) << c.cStat;
        EXPECT_EQ(envio.cStat, c.cStat);
        EXPECT_EQ(envio.Msg, c.msg);
        EXPECT_EQ(envio.Recibo, c.recibo);
        // The same note goes through the three cases, so none of them may have turned it into an
        // authorised document.
        EXPECT_EQ(notas_.Nota(0).original.find("<nfeProc"), std::string::npos);
    }
}

TEST_F(Autorizacao, UnreadableAnswersAreFailuresWithTheirReason) {
    NovaNFCe();
    // Only an answer whose root is the authorisation's is read: another
    // service's, even one that holds a protocol of the note, or one with
    // the authorisation's element inside, gives the note no protocol.
    const std::string prot = Prot(Chave(), 100, "135240000000001", Digest(), "Autorizado o uso da NF-e");
    for (const std::string& resposta : {std::string("<retOutro versao=\"4.00\"><cStat>104</cStat></retOutro>"),
                                        Raiz("retConsSitNFe", 104, "Lote processado", prot),
                                        "<retOutro xmlns=\"" + std::string(kNS) + "\">" +
                                            Raiz("retEnviNFe", 104, "Lote processado", prot) + "</retOutro>"}) {
        // Cleared in each round, so that the message searched for below comes from this answer and
        // not from the one before.
        log_.clear();
        respostas_ = {Soap(resposta)};
        TNFeRecepcao envio(&dfe_, notas_);
        EXPECT_FALSE(envio.ExecutarServico()) << resposta;
        EXPECT_TRUE(envio.Sincrono);
        // The 104 inside the foreign answer must not leak out: the status stays 0 when the root is
        // not the expected one.
        EXPECT_EQ(envio.cStat, 0) << resposta;
        EXPECT_EQ(envio.Protocolo, "") << resposta;
        EXPECT_NE(log_.find("Resposta do webservice ilegível: retEnviNFe ausente ou inválido"), std::string::npos)
            << log_;
        EXPECT_EQ(notas_.Nota(0).NFe().procNFe.nProt, "") << resposta;
    }

    // An authorisation whose text is no XML gives the note no protocol,
    // however plainly it reads as one.
    log_.clear();
    // The bare ampersand in the reason is what makes this answer malformed; the key, the digest
    // and the status 100 are those of an authorisation.
    respostas_ = {Soap(Raiz("retEnviNFe", 104, "Lote processado",
                            Prot(Chave(), 100, "135240000000001", Digest(), "Autorizado o uso da NF-e & pronto")))};
    TNFeRecepcao malFormada(&dfe_, notas_);
    EXPECT_FALSE(malFormada.ExecutarServico());
    EXPECT_EQ(malFormada.cStat, 0);
    EXPECT_NE(log_.find("Resposta do webservice ilegível: o documento não é XML bem formado: \"&\" ou \"<\" solto "
                        "no texto"),
              std::string::npos)
        << log_;
    EXPECT_EQ(notas_.Nota(0).original.find("<nfeProc"), std::string::npos);
    EXPECT_EQ(notas_.Nota(0).NFe().procNFe.nProt, "");

    // The protocol query makes the same check with its own root element, retConsSitNFe.
    respostas_ = {Soap("<retOutro/>")};
    TNFeConsulta consulta(&dfe_, notas_);
    consulta.AtribuiChave(Chave());
    EXPECT_FALSE(consulta.ExecutarServico());
    EXPECT_NE(log_.find("retConsSitNFe ausente ou inválido"), std::string::npos) << log_;
}

TEST_F(Autorizacao, DigestMustMatchExactly) {
    NovaNFCe();
    std::string outro = Digest();
    // Swaps the case of every letter, so "aB3=" would become "Ab3=". Base64 distinguishes case, so
    // this is a different digest, yet a comparison that ignores case would take it for the same.
    for (char& ch : outro)
        if (std::isalpha(static_cast<unsigned char>(ch)))
            ch = std::islower(static_cast<unsigned char>(ch)) ? std::toupper(ch) : std::tolower(ch);
    // A digest without letters would come out unchanged and the test would prove nothing, so it
    // stops here in that case.
    ASSERT_NE(outro, Digest());
    respostas_.push_back(Soap(Raiz("retEnviNFe", 104, "Lote processado",
                                   Prot(Chave(), 100, "135240000000001", outro, "Autorizado o uso da NF-e"))));
    TNFeRecepcao envio(&dfe_, notas_);
    EXPECT_FALSE(envio.ExecutarServico());
    EXPECT_NE(log_.find("DigestValue do documento " + Chave() + " não confere."), std::string::npos) << log_;
    // The answer says 100, but with a foreign digest the protocol must not be attached to the
    // note.
    EXPECT_EQ(notas_.Nota(0).original.find("<nfeProc"), std::string::npos);
}

TEST_F(Autorizacao, OversizedBatchesAreNeverSent) {
    NovaNFCe(100);
    NovaNFCe(101);
    TNFeRecepcao envio(&dfe_, notas_);
    // Set to false to show that the service overrules it for NFC-e: it reads true again below,
    // even though the batch was refused.
    envio.Sincrono = false;
    EXPECT_FALSE(envio.ExecutarServico());
    EXPECT_TRUE(envio.Sincrono);
    EXPECT_TRUE(enviados_.empty());
    EXPECT_NE(log_.find("ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. Quantidade atual: 2"),
              std::string::npos)
        << log_;

    // NF-e: 50 go, 51 do not; a message over 500 KB does not either.
    dfe_.Conf().Geral().SetModeloDF(moNFe);
    notas_.notas.clear();
    for (int i = 0; i < 51; ++i)
        NovaNFeSimples(200 + i, "<NFe xmlns=\"" + kNS + "\"><infNFe/></NFe>");
    // This answer has to survive the refused batch of 51 and serve the batch of 50 after it.
    respostas_ = {Soap(Raiz("retEnviNFe", 103, "Lote recebido com sucesso", "<infRec><nRec>1</nRec></infRec>"))};
    TNFeRecepcao lote(&dfe_, notas_);
    EXPECT_FALSE(lote.ExecutarServico());
    EXPECT_TRUE(enviados_.empty());
    EXPECT_NE(log_.find("(máximo de 50 NF-e) excedido. Quantidade atual: 51"), std::string::npos) << log_;
    // The service object is not rebuilt: it works on the collection as it stands at each call, so
    // removing one note brings the batch to the limit of 50.
    notas_.notas.pop_back();
    // A receipt with status 103 counts as success for this NF-e batch, while the same status made
    // the NFC-e send return false.
    EXPECT_TRUE(lote.ExecutarServico()) << log_;
    EXPECT_EQ(enviados_.size(), 1u);

    notas_.notas.clear();
    // 520 * 1024 gives 532480 characters of text. The tags around them add too little to reach the
    // next Kbyte, so the log reports 520.
    NovaNFeSimples(300, "<NFe xmlns=\"" + kNS + "\"><infNFe>" + std::string(520 * 1024, 'x') + "</infNFe></NFe>");
    // Forgets the batch of 50 that was sent, so that the empty list below speaks for the oversized
    // message alone.
    enviados_.clear();
    EXPECT_FALSE(lote.ExecutarServico());
    EXPECT_TRUE(enviados_.empty());
    EXPECT_NE(log_.find("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: 520 Kbytes"), std::string::npos)
        << log_;
}

TEST_F(Autorizacao, ZippedBatch) {
    NovaNFCe();
    respostas_.push_back(Soap(Raiz("retEnviNFe", 104, "Lote processado",
                                   Prot(Chave(), 100, "135240000000001", Digest(), "Autorizado o uso da NF-e"))));
    // Copied before the call, to have the text as it stood when the batch was built.
    const std::string assinado = notas_.Nota(0).assinado;
    TNFeRecepcao envio(&dfe_, notas_);
    envio.Lote = "1";
    envio.Zipado = true;
    ASSERT_TRUE(envio.ExecutarServico()) << log_;
    ASSERT_EQ(enviados_.size(), 1u);
    // A zipped batch goes to a SOAP action of its own, with ZIP at the end.
    EXPECT_EQ(enviados_[0].action, kNS + "/wsdl/NFeAutorizacao4/nfeAutorizacaoLoteZIP");
    const std::string& env = enviados_[0].envelope;
    const std::string abre = "<nfeDadosMsgZip xmlns=\"" + kNS + "/wsdl/NFeAutorizacao4\">";
    const std::size_t a = env.find(abre);
    ASSERT_NE(a, std::string::npos) << env;
    const std::size_t f = env.find("</nfeDadosMsgZip>");
    std::string gz;
    // The content runs from the end of the opening tag to f. With a = 100, an opening tag of 80
    // characters and f = 500, that is 500 - 100 - 80 = 320 characters of Base64, which decode to
    // gzip data.
    ASSERT_TRUE(Base64Decode(env.substr(a + abre.size(), f - a - abre.size()), gz));
    const std::string xml = Gunzip(gz);
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><enviNFe xmlns=", 0), 0u) << xml.substr(0, 100);
    // The signed note must come out of the compression unchanged from its NFe tag on, and close
    // the batch. Its own declaration is cut off here because the batch has one at the front.
    EXPECT_NE(xml.find(assinado.substr(assinado.find("<NFe")) + "</enviNFe>"), std::string::npos);
}

TEST_F(Autorizacao, ReceiptQueriedUntilProcessedWithTheConfiguredAttemptsAndInterval) {
    NovaNFCe(100);
    std::vector<std::uint32_t> esperas;
    // Traces with two retries set, which allow three queries at most. With 105, 105, 104 the third
    // query brings the result after two waits, and the interval of 500 is raised to 1000. With
    // 105, 104 there is one wait, of the configured 3000. With 105 three times the attempts run
    // out, the call returns false and the fourth answer, 104, stays in the queue.
    struct Caso {
        std::uint32_t intervalo;
        std::vector<int> status;
        bool resultado;
        std::size_t consultas;
        std::uint32_t espera;
    } casos[] = {{500, {105, 105, 104}, true, 3, 1000},
                 {3000, {105, 104}, true, 2, 3000},
                 {1000, {105, 105, 105, 104}, false, 3, 1000}};
    for (const Caso& c : casos) {
        respostas_.clear();
        enviados_.clear();
        esperas.clear();
        for (int s : c.status)
            respostas_.push_back(Soap(
                Raiz("retConsReciNFe", s, s == 104 ? "Lote processado" : "Lote em processamento",
                     s == 104 ? Prot(Chave(), 100, "135240000000002", Digest(), "Autorizado o uso da NF-e") : "")));
        dfe_.Conf().WebServices().SetTentativas(2);
        dfe_.Conf().WebServices().SetIntervaloTentativas(c.intervalo);
        TNFeRetRecepcao retorno(&dfe_, notas_);
        // Replaces the real wait: the intervals are noted down and the test does not sleep.
        retorno.Aguardar = [&esperas](std::uint32_t ms) { esperas.push_back(ms); };
        retorno.Recibo = "351000000012345";
        EXPECT_EQ(retorno.ExecutarServico(), c.resultado) << log_;
        EXPECT_EQ(enviados_.size(), c.consultas);
        // There is one wait fewer than there are queries: none before the first and none after the
        // last, not even when the attempts run out.
        EXPECT_EQ(esperas, std::vector<std::uint32_t>(c.consultas - 1, c.espera));
        // The component must be back at idle after running out of attempts as well as after
        // success.
        EXPECT_EQ(dfe_.Status(), stIdle);
        if (c.resultado) {
            EXPECT_EQ(retorno.Protocolo, "135240000000002");
            EXPECT_EQ(retorno.cStat, 100);
            EXPECT_NE(notas_.Nota(0).original.find("<nfeProc"), std::string::npos);
            EXPECT_NE(enviados_[0].envelope.find("<consReciNFe xmlns=\"" + kNS +
                                                 "\" versao=\"4.00\"><tpAmb>2</tpAmb><nRec>351000000012345</nRec>"),
                      std::string::npos);
            // The files of the receipt query are named after the receipt number, where the batch
            // files use the batch number.
            EXPECT_TRUE(FileExists(pasta_ + "soap/351000000012345-ped-rec.xml"));
            EXPECT_TRUE(FileExists(pasta_ + "soap/351000000012345-pro-rec.xml"));
        }
    }
}

TEST_F(Autorizacao, ReceiptWithOneRefusedDocumentNamesIt) {
    NovaNFCe(100);
    NovaNFCe(101);
    respostas_.push_back(Soap(Raiz("retConsReciNFe", 104, "Lote processado",
                                   Prot(Chave(0), 100, "135240000000003", Digest(0), "Autorizado o uso da NF-e") +
                                       Prot(Chave(1), 204, "", "", "Rejeicao: Duplicidade de NF-e"))));
    TNFeRetRecepcao retorno(&dfe_, notas_);
    retorno.Aguardar = [](std::uint32_t) {};
    retorno.Recibo = "351000000012345";
    // The call succeeds even though one of the two notes was refused, so the caller has to read
    // Msg to learn about the other.
    EXPECT_TRUE(retorno.ExecutarServico()) << log_;
    // A refused note gives one line made of its number, the status and the reason: here nNF 101,
    // then 204, then the text.
    EXPECT_EQ(retorno.Msg, "Nota(s) não confirmadas:\r\n101->204-Rejeicao: Duplicidade de NF-e\r\n");
    EXPECT_EQ(retorno.ChaveNFe, Chave(0));
    EXPECT_NE(notas_.Nota(0).original.find("<nfeProc"), std::string::npos);
    EXPECT_EQ(notas_.Nota(1).original.find("<nfeProc"), std::string::npos);

    // The single receipt query reports and touches nothing.
    respostas_.push_back(Soap(Raiz("retConsReciNFe", 104, "Lote processado",
                                   Prot(Chave(1), 100, "135240000000004", Digest(1), "Autorizado o uso da NF-e"))));
    TNFeRecibo recibo(&dfe_, notas_);
    recibo.Recibo = "351000000012345";
    EXPECT_TRUE(recibo.ExecutarServico());
    EXPECT_EQ(recibo.NFeRetorno->ProtDFe.Count(), 1);
    // The protocol is good and its digest matches the second note, so a service that updates
    // documents would have attached it.
    EXPECT_EQ(notas_.Nota(1).original.find("<nfeProc"), std::string::npos);
}

TEST_F(Autorizacao, ProtocolQuery) {
    NovaNFCe();
    // One object serves all the queries below, so each run has to replace what the previous one
    // left in it.
    TNFeConsulta consulta(&dfe_, notas_);
    const std::string chave = Chave();
    // Without its first digit the key has 43 digits instead of 44 and is refused, with the
    // rejected text quoted in the message.
    EXPECT_EQ(MensagemDe([&] { consulta.AtribuiChave(chave.substr(1)); }),
              "Chave \"" + chave.substr(1) + "\" inválida.");
    // Blanks and points between the digits are dropped, so a key copied from a printed document is
    // accepted.
    consulta.AtribuiChave(chave.substr(0, 10) + " " + chave.substr(10, 10) + "." + chave.substr(20));
    EXPECT_EQ(consulta.NFeChave(), chave);

    // 100: the protocol is embedded as SEFAZ sent it, apostrophes included.
    const std::string prot = Prot(chave, 100, "135240000000001", Digest(), "Autorizado o uso da NF-e 'ok'");
    respostas_.push_back(
        Soap(Raiz("retConsSitNFe", 100, "Autorizado o uso da NF-e", "<chNFe>" + chave + "</chNFe>" + prot)));
    ASSERT_TRUE(consulta.ExecutarServico()) << log_;
    EXPECT_EQ(consulta.Protocolo, "135240000000001");
    EXPECT_NE(notas_.Nota(0).original.find(prot + "</nfeProc>"), std::string::npos);
    EXPECT_EQ(enviados_.back().url, "https://sefaz/cons");
    EXPECT_NE(enviados_.back().envelope.find("<consSitNFe xmlns=\"" + kNS +
                                             "\" versao=\"4.00\"><tpAmb>2</tpAmb><xServ>CONSULTAR</xServ><chNFe>" +
                                             chave + "</chNFe></consSitNFe>"),
              std::string::npos);
    // Request and answer are filed under the key of the note.
    EXPECT_TRUE(FileExists(pasta_ + "soap/" + chave + "-ped-sit.xml"));
    EXPECT_TRUE(FileExists(pasta_ + "soap/" + chave + "-sit.xml"));

    // 101 with the cancellation event: the event's protocol, and the history file.
    respostas_.push_back(
        Soap(Raiz("retConsSitNFe", 101, "Cancelamento de NF-e homologado",
                  "<chNFe>" + chave + "</chNFe>" + prot +
                      ProcEventoCancelamento(chave, "135240000000001", "135240000000077", "2024-03-05T15:00:05-03:00",
                                             "Evento registrado e vinculado a NF-e"))));
    ASSERT_TRUE(consulta.ExecutarServico()) << log_;
    EXPECT_EQ(consulta.cStat, 101);
    // Number and message come from the cancellation event, ending in 77, and not from the
    // authorisation ending in 01 that the same answer contains; the status is the 101 of the root.
    EXPECT_EQ(consulta.Protocolo, "135240000000077");
    EXPECT_EQ(consulta.Msg, "Evento registrado e vinculado a NF-e");
    EXPECT_EQ(consulta.protNFe.nProt, "135240000000001");  // the authorisation stays itself
    EXPECT_EQ(consulta.procEventoNFe->Count(), 1);
    // The note keeps its authorisation protocol: the cancellation does not overwrite it.
    EXPECT_EQ(notas_.Nota(0).NFe().procNFe.nProt, "135240000000001");
    EXPECT_FALSE(consulta.NFeDFe.empty());
    bool achou = false;
    // The search goes through the subfolders, so the test does not depend on how the folders below
    // PathNFe are laid out.
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta_ + "nfe/"))
        achou = achou || e.path().filename() == chave + "-NFeDFe.xml";
    EXPECT_TRUE(achou);

    // 217: nothing touched.
    const std::string antes = notas_.Nota(0).original;
    respostas_.push_back(Soap(Raiz("retConsSitNFe", 217, "Rejeicao: NF-e nao consta na base de dados da SEFAZ", "")));
    EXPECT_FALSE(consulta.ExecutarServico());
    EXPECT_EQ(consulta.Msg, "Rejeicao: NF-e nao consta na base de dados da SEFAZ");
    // The note already carries its authorisation from the first query, and a refusal that does not
    // know the key must not remove or rewrite it.
    EXPECT_EQ(notas_.Nota(0).original, antes);

    // A digest that differs in case only is not the document's.
    std::string outro = Digest();
    // Lower case throughout keeps the same letters, so only a comparison that respects case can
    // tell this digest from the real one.
    for (char& ch : outro)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    respostas_.push_back(Soap(Raiz("retConsSitNFe", 100, "Autorizado o uso da NF-e",
                                   Prot(chave, 100, "135240000000001", outro, "Autorizado o uso da NF-e"))));
    EXPECT_FALSE(consulta.ExecutarServico());
    EXPECT_NE(log_.find("DigestValue do documento " + chave + " não confere."), std::string::npos);
}

}  // namespace
}  // namespace pdv::testes
