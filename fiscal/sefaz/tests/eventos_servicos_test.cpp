// The event and number-voiding services with the component's transmit hook
// standing in for SEFAZ: what is sent (or, for a request SEFAZ would have
// to refuse, that nothing is), how each answer is taken and the processed
// documents saved.
#include "fiscal/codes/chaveacesso.h"
#include "fiscal/sefaz/nfeenvevento.h"
#include "fiscal/sefaz/nfeinutilizacao.h"
#include "fiscal/sefaz/tests/componente_teste.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/strutils.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pdv::testes {
namespace {

// Both the canned answers and the expected XML prefixes are built from this one value, so a
// document in another namespace fails the comparisons.
const std::string kNS = "http://www.portalfiscal.inf.br/nfe";

// Wraps a result document as a SOAP answer. wsdl is only the last segment of the namespace on
// nfeResultMsg, and documento is pasted in as it stands, so it must already be well-formed and
// escaped.
std::string Envelope(const std::string& wsdl, const std::string& documento) {
    return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/" +
           wsdl + "\">" + documento + "</nfeResultMsg></soap:Body></soap:Envelope>";
}

// Builds one event's result for pasting inside Lote, from which it inherits its default namespace.
// xMotivo goes in unescaped, so callers write entities such as &amp; themselves. An empty nProt
// drops both the Id attribute and the nProt element, the shape the tests use for a rejected event;
// with "135260000000200" the Id becomes "ID135260000000200".
std::string RetEvento(const std::string& chave, int cStat, const std::string& xMotivo, int nSeq,
                      const std::string& tpEvento, const std::string& nProt = "") {
    return "<retEvento versao=\"1.00\"><infEvento" + (nProt.empty() ? "" : " Id=\"ID" + nProt + "\"") +
           "><tpAmb>2</tpAmb><verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>" + std::to_string(cStat) +
           "</cStat><xMotivo>" + xMotivo + "</xMotivo><chNFe>" + chave + "</chNFe><tpEvento>" + tpEvento +
           "</tpEvento><nSeqEvento>" + std::to_string(nSeq) +
           "</nSeqEvento><dhRegEvento>2026-07-10T15:00:00-03:00</dhRegEvento>" +
           (nProt.empty() ? "" : "<nProt>" + nProt + "</nProt>") + "</infEvento></retEvento>";
}

// cStat and xMotivo here belong to the batch as a whole; each event carries its own pair inside
// resultados. The idLote is fixed at 77, and one test sends 5 and still expects success.
std::string Lote(int cStat, const std::string& xMotivo, const std::string& resultados) {
    return Envelope("NFeRecepcaoEvento4", "<retEnvEvento versao=\"1.00\" xmlns=\"" + kNS +
                                              "\"><idLote>77</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS</"
                                              "verAplic><cOrgao>35</cOrgao><cStat>" +
                                              std::to_string(cStat) + "</cStat><xMotivo>" + xMotivo + "</xMotivo>" +
                                              resultados + "</retEnvEvento>");
}

// The model, series and number range repeat what Pedido asks for (65, 1, 10 to 12), so the answer
// fits that request. comProtocolo changes nothing but the presence of nProt.
std::string RetInut(int cStat, const std::string& xMotivo, bool comProtocolo) {
    return Envelope("NFeInutilizacao4",
                    "<retInutNFe versao=\"4.00\" xmlns=\"" + kNS +
                        "\"><infInut><tpAmb>2</tpAmb><verAplic>SP_NFCE</verAplic><cStat>" + std::to_string(cStat) +
                        "</cStat><xMotivo>" + xMotivo +
                        "</xMotivo><cUF>35</cUF><ano>26</ano><CNPJ>11222333000181</CNPJ><mod>65</mod><serie>1</"
                        "serie><nNFIni>10</nNFIni><nNFFin>12</nNFFin><dhRecbto>2026-07-10T10:00:00-03:00</"
                        "dhRecbto>" +
                        (comProtocolo ? "<nProt>135260000000001</nProt>" : "") + "</infInut></retInutNFe>");
}

// A test fills eventos_ through the helpers, sets resposta_, and runs a service built on dfe_; the
// hooks then leave the request in enviados_ and the log in log_. The members are public because
// the lambdas of the refusal table reach them through an EnvioEvento&, which protected access
// would not allow from the class TEST_F derives.
class EnvioEvento : public ::testing::Test {
public:
    void SetUp() override {
        // The folder is named after the running test, which keeps tests from seeing each other's
        // saved files.
        pasta_ = Pki().Folder() + "/eventos-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // Files left by an earlier run would otherwise satisfy the checks on saved documents.
        // Removing a folder that does not exist is no error.
        std::filesystem::remove_all(pasta_);
        auto& c = dfe_.Conf();
        c.Geral().SetSSLLib(libOpenSSL);
        c.Geral().SetModeloDF(moNFCe);
        // The processed documents are still expected on disk with this off: the tests read them
        // back by their file names.
        c.Geral().Salvar = false;
        c.WebServices().SetUF("SP");
        // The addresses point at the local machine because the answers come from OnTransmit; what
        // matters is that an entry exists for each service and version.
        c.WebServices().SetParamsTexto(
            "[NFCe_SP_H]\nRecepcaoEvento_1.00=https://127.0.0.1:1/ws/NFeRecepcaoEvento4\n"
            "NfeInutilizacao_4.00=https://127.0.0.1:1/ws/NFeInutilizacao4\n"
            "[NFCe_AN_H]\nRecepcaoEvento_1.00=https://127.0.0.1:1/ws/AN/RecepcaoEvento4\n");
        c.Certificados().SetDadosPFX(PfxLoja());
        c.Certificados().SetSenha(kSenha);
        c.Arquivos().SetPathSalvar(pasta_);
        c.Arquivos().SetPathSchemas(kSchemas);
        // tratado reports the error as handled or not. tratarErros_ is read at the time of each
        // call, so a test can switch between the two behaviours midway without installing the hook
        // again.
        dfe_.OnGerarLog = [this](const std::string& l, const TVIRiDadosLog& dados, bool& tratado) {
            ConfereCodigosDoLog(l, dados);
            log_ += l + "\n";
            tratado = tratarErros_;
        };
        // Records the request before answering, so an empty enviados_ proves that nothing reached
        // transmission. resposta_ is read when the call is made and so must be set before
        // ExecutarServico. The two integer results are left as the caller had them.
        dfe_.OnTransmit = [this](const std::string& envelope, const std::string&, const std::string& acao,
                                 const std::string&, std::string& resposta, int&, int&) {
            enviados_.push_back(envelope);
            acoes_.push_back(acao);
            resposta = resposta_;
        };
        // One key serves every event of a test, so events of the same type are told apart by their
        // sequence number alone. The 35 and 65 agree with the cOrgao, cUF and mod of the canned
        // answers.
        chave_ = MontarChaveAcesso(35, *DateTime::Encode(2026, 7, 10), kCNPJ, 1, 123, 1, 12345678, 65);
    }

    // Adds the event to eventos_ and returns a reference into that list, so callers can go on to
    // fill in the detail. The reference must not be used after Evento.Clear().
    TInfEvento& NovoEvento(TpcnTpEvento tipo, int seq) {
        TInfEvento& e = eventos_.Evento.NovoItem().InfEvento;
        e.tpAmb = taHomologacao;
        e.chNFe = chave_;
        e.CNPJ = kCNPJ;
        e.dhEvento = *DateTime::Encode(2026, 7, 10, 14, 30, 0);
        e.tpEvento = tipo;
        e.nSeqEvento = seq;
        e.versaoEvento = "1.00";
        return e;
    }
    // The default justification holds &, < and > on purpose, so that the whole path from request
    // to saved file has to escape them. The default protocol has the accepted form, fifteen
    // digits.
    TInfEvento& Cancelamento(const std::string& xJust = "Venda cancelada: cliente & loja <PDV>",
                             const std::string& nProt = "135260000000123") {
        TInfEvento& e = NovoEvento(teCancelamento, 1);
        e.detEvento->nProt = nProt;
        e.detEvento->xJust = xJust;
        return e;
    }
    // The sequence number is part of the text, so each letter has different content to sign. For
    // seq 1 the text has 29 characters, well clear of the short text that the refusal table
    // expects the schema to reject.
    TInfEvento& Carta(int seq) {
        TInfEvento& e = NovoEvento(teCCe, seq);
        e.detEvento->xCorrecao = "Correcao numero " + std::to_string(seq) + " do endereco";
        return e;
    }

    TComponenteNFeTeste dfe_;
    TEventoNFe eventos_;
    std::string pasta_, log_, resposta_, chave_;
    std::vector<std::string> enviados_, acoes_;
    bool tratarErros_ = true;
};

// Follows one accepted cancellation all the way: the request sent, the batch status 128, the
// event's own status 135, then the processed document in memory and on disk.
TEST_F(EnvioEvento, RegisteredCancellationGivesItsProcessedEvent) {
    resposta_ = Lote(128, "Lote de Evento Processado",
                     RetEvento(chave_, 135, "Evento registrado e vinculado a NF-e &amp; &lt;ok&gt;", 1, "110111",
                               "135260000000200"));
    Cancelamento();
    TNFeEnvEvento envio(&dfe_, eventos_);
    envio.idLote = 77;
    ASSERT_TRUE(envio.ExecutarServico()) << log_;
    EXPECT_EQ(envio.cStat, 128);
    EXPECT_EQ(envio.Msg, "Lote de Evento Processado");
    ASSERT_EQ(enviados_.size(), 1u);
    EXPECT_EQ(acoes_[0], "http://www.portalfiscal.inf.br/nfe/wsdl/NFeRecepcaoEvento4/nfeRecepcaoEvento");
    EXPECT_EQ(Contar(envio.DadosMsg, "<evento "), 1);
    EXPECT_EQ(Contar(envio.DadosMsg, "<Signature "), 1);
    EXPECT_TRUE(StartsWith(envio.DadosMsg, "<envEvento xmlns=\"" + kNS + "\" versao=\"1.00\"><idLote>77</idLote>"));
    EXPECT_TRUE(EndsWith(envio.DadosMsg, "</evento></envEvento>"));
    // The batch number set on the service is also written back to the event list it was given.
    EXPECT_EQ(eventos_.idLote, 77);

    const TInfEventoCollectionItem& item = eventos_.Evento[0];
    // The Id is "ID", the event type 110111, the access key and the sequence number padded to two
    // digits, so sequence 1 ends in "01".
    EXPECT_EQ(item.InfEvento.Id, "ID110111" + chave_ + "01");
    const TRetInfEvento& ret = item.RetInfEvento;
    EXPECT_EQ(ret.cStat, 135);
    EXPECT_EQ(ret.nProt, "135260000000200");
    // The field holds the decoded text, while the XML checked below keeps the entities.
    EXPECT_EQ(ret.xMotivo, "Evento registrado e vinculado a NF-e & <ok>");
    EXPECT_FALSE(ret.dhRegEvento.IsZero());
    // The processed event keeps every entity: it stays well-formed, passes
    // its schema and its signature still verifies.
    EXPECT_TRUE(StartsWith(ret.XML, "<procEventoNFe versao=\"1.00\" xmlns=\"" + kNS + "\"><evento versao=\"1.00\">"));
    EXPECT_NE(ret.XML.find("cliente &amp; loja &lt;PDV&gt;"), std::string::npos) << ret.XML;
    EXPECT_NE(ret.XML.find("NF-e &amp; &lt;ok&gt;"), std::string::npos) << ret.XML;
    auto ssl = NovoSSL();
    std::string erro;
    EXPECT_TRUE(ssl->Validar(ret.XML, kSchemas + "procEventoCancNFe_v1.00.xsd", erro)) << erro << "\n" << ret.XML;
    EXPECT_TRUE(XmlsecVerifica(ret.XML, "infEvento")) << ret.XML;
    EXPECT_EQ(ret.NomeArquivo, IncludeTrailingPathDelimiter(envio.CaminhoEvento(kCNPJ, "")) + "110111" + chave_ +
                                   "01-procEventoNFe.xml");
    // The file is ret.XML with the XML declaration in front; the string in memory goes without it.
    EXPECT_EQ(Ler(ret.NomeArquivo), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + ret.XML);
    EXPECT_NE(log_.find("Status Código: 128 \r\n"), std::string::npos) << log_;
    // The answer's 2026-07-10T15:00:00-03:00 is logged with its own clock time, not shifted to
    // another zone.
    EXPECT_NE(log_.find("Recebimento: 10/07/2026 15:00:00 \r\n"), std::string::npos) << log_;
    GravarArtefato("procEventoNFe.xml", ret.XML);
}

// All three letters share key and type, so the sequence number is what must pair a result with its
// event. Pairing by position would give the first event the 573 meant for the second.
TEST_F(EnvioEvento, SeveralEventsOfOneKeyEachTakeTheirOwnResult) {
    Carta(1);
    Carta(2);
    Carta(3);
    // The answer lists them out of order; the third was not answered.
    resposta_ =
        Lote(128, "Lote de Evento Processado",
             RetEvento(chave_, 573, "Rejeicao: Duplicidade de Evento", 2, "110110") +
                 RetEvento(chave_, 135, "Evento registrado e vinculado a NF-e", 1, "110110", "135260000000301"));
    TNFeEnvEvento envio(&dfe_, eventos_);
    envio.idLote = 5;
    ASSERT_TRUE(envio.ExecutarServico()) << log_;
    EXPECT_EQ(Contar(envio.DadosMsg, "<Signature "), 3);
    const TRetInfEvento& primeiro = eventos_.Evento[0].RetInfEvento;
    const TRetInfEvento& segundo = eventos_.Evento[1].RetInfEvento;
    const TRetInfEvento& terceiro = eventos_.Evento[2].RetInfEvento;
    EXPECT_EQ(primeiro.cStat, 135);
    EXPECT_EQ(primeiro.nProt, "135260000000301");
    // Shows that the processed document was built from the first event's own signed request, not
    // merely given the right status.
    EXPECT_NE(primeiro.XML.find("Id=\"ID110110" + chave_ + "01\""), std::string::npos) << primeiro.XML;
    EXPECT_TRUE(XmlsecVerifica(primeiro.XML, "infEvento")) << primeiro.XML;
    EXPECT_EQ(segundo.cStat, 573);
    EXPECT_EQ(segundo.xMotivo, "Rejeicao: Duplicidade de Evento");
    // A rejected event keeps its status and reason but gets no processed document and no file.
    EXPECT_TRUE(segundo.XML.empty());
    EXPECT_TRUE(segundo.NomeArquivo.empty());
    // Zero is the untouched value, which marks an event the answer did not mention.
    EXPECT_EQ(terceiro.cStat, 0);
    // Each signed evento of the request verifies on its own.
    std::size_t de = 0;
    // The 9 is the length of "</evento>", so b lies just past the closing tag: the slice takes in
    // the whole element, and the next search starts behind it.
    for (int i = 0; i < 3; ++i) {
        const std::size_t a = envio.DadosMsg.find("<evento ", de);
        const std::size_t b = envio.DadosMsg.find("</evento>", a) + 9;
        EXPECT_TRUE(XmlsecVerifica(envio.DadosMsg.substr(a, b - a), "infEvento")) << i;
        de = b;
    }
}

// A batch refused as a whole makes the call return false, yet its status and reason are still
// readable on the service. The events keep their initial values because the answer holds no result
// for them.
TEST_F(EnvioEvento, BatchNotProcessedLeavesTheEventsAlone) {
    Cancelamento();
    resposta_ = Lote(215, "Rejeicao: Falha no schema XML", "");
    TNFeEnvEvento envio(&dfe_, eventos_);
    EXPECT_FALSE(envio.ExecutarServico());
    EXPECT_EQ(envio.cStat, 215);
    EXPECT_EQ(envio.Msg, "Rejeicao: Falha no schema XML");
    EXPECT_EQ(eventos_.Evento[0].RetInfEvento.cStat, 0);
    EXPECT_TRUE(eventos_.Evento[0].RetInfEvento.XML.empty());
}

TEST_F(EnvioEvento, EventRequestsSefazWouldRefuseAreNotSent) {
    // montar prepares the bad request on the fixture, and mensagem is a fragment that the
    // resulting error must contain.
    struct Caso {
        const char* nome;
        std::function<void(EnvioEvento&)> montar;
        const char* mensagem;
    };
    // The cases fail at different stages: checks on the fields, signing, the schema of the event's
    // detail and the schema of the whole message. The two protocols separate length from content:
    // one has fourteen digits, the other fifteen characters ending in a letter.
    const std::vector<Caso> casos = {
        {"justificativa curta", [](EnvioEvento& s) { s.Cancelamento("Desistencia"); },
         "A Justificativa do Cancelamento da NF-e "},
        {"justificativa só de brancos", [](EnvioEvento& s) { s.Cancelamento("                    "); },
         "A Justificativa do Cancelamento da NF-e "},
        {"protocolo curto", [](EnvioEvento& s) { s.Cancelamento("Venda cancelada pelo cliente", "13526000000012"); },
         "Protocolo de Autorização inválido"},
        {"protocolo com letras",
         [](EnvioEvento& s) { s.Cancelamento("Venda cancelada pelo cliente", "13526000000012X"); },
         "Protocolo de Autorização inválido"},
        {"assinatura falha",
         [](EnvioEvento& s) {
             s.Cancelamento();
             // Renaming infEvento just before signing takes away the element the signature has to
             // refer to, which forces the signing to fail.
             s.dfe_.SetOnAntesDeAssinar([](std::string& xml, const std::string&, const std::string&, const std::string&,
                                           const std::string&,
                                           const std::string&) { xml = ReplaceAll(xml, "infEvento", "outroEvento"); });
         },
         "Falha ao assinar o Envio de Evento \n"},
        {"detalhe fora do schema", [](EnvioEvento& s) { s.Carta(1).detEvento->xCorrecao = "curta"; },
         "Falha na validação dos dados do Evento: "},
        {"tipo sem schema", [](EnvioEvento& s) { s.NovoEvento(teEncerramento, 1); },
         "Falha na validação da Mensagem do Evento: "},
    };
    // Each case runs with errors marked as handled and as not handled; in neither mode may the
    // request go out.
    for (const bool tratar : {true, false}) {
        for (const Caso& c : casos) {
            // SetUp runs once per test, not once per case, so whatever the previous case left has
            // to be cleared here.
            eventos_.Evento.Clear();
            enviados_.clear();
            log_.clear();
            // Without this, the hook from the signing case would break the cases after it before
            // they reach their own check.
            dfe_.SetOnAntesDeAssinar(nullptr);
            tratarErros_ = tratar;
            c.montar(*this);
            TNFeEnvEvento envio(&dfe_, eventos_);
            std::string lancado;
            bool resultado = true;
            try {
                resultado = envio.ExecutarServico();
            } catch (const EVIRiDFeException& e) {
                lancado = e.what();
                resultado = false;
            }
            EXPECT_TRUE(enviados_.empty()) << c.nome;
            EXPECT_FALSE(resultado) << c.nome;
            // The error may arrive as an exception or in Msg; either way the same text is
            // required.
            const std::string visto = lancado.empty() ? envio.Msg : lancado;
            EXPECT_NE(visto.find(c.mensagem), std::string::npos) << c.nome << ": " << visto;
        }
    }
}

// Reuses the hooks and configuration of the event fixture, so the same recording of requests and
// canned answer serve the voiding service.
class EnvioInutilizacao : public EnvioEvento {
protected:
    // Each call replaces inu_ with a new service, which invalidates references from earlier calls
    // but keeps a status or message from leaking into the next case. A test can alter one field of
    // this valid request to get a single fault.
    TNFeInutilizacao& Pedido(const std::string& justificativa = "Numeracao pulada & perdida no caixa") {
        inu_ = std::make_unique<TNFeInutilizacao>(&dfe_);
        inu_->CNPJ = kCNPJ;
        inu_->Modelo = 65;
        inu_->Serie = 1;
        inu_->Ano = 2026;
        inu_->NumeroInicial = 10;
        inu_->NumeroFinal = 12;
        inu_->AtribuiJustificativa(justificativa);
        return *inu_;
    }
    // Holds a pointer to dfe_. As a member of the derived class it is destroyed before the base's
    // dfe_, so the pointer stays valid for its whole life.
    std::unique_ptr<TNFeInutilizacao> inu_;
};

// The return value and the saved document are separate outcomes: 563 makes the call return false,
// yet its protocol is taken and a document is saved, as for 102. With 241 there is neither.
TEST_F(EnvioInutilizacao, GrantedAlreadyGrantedAndRefused) {
    struct Caso {
        int cStat;
        const char* xMotivo;
        bool protocolo;
        bool resultado;
        bool arquivo;
    };
    for (const Caso& c : {Caso{102, "Inutilizacao de numero homologado", true, true, true},
                          Caso{563, "Rejeicao: Ja existe pedido de Inutilizacao com a mesma faixa", true, false, true},
                          Caso{241, "Rejeicao: Um numero da faixa ja foi utilizado", false, false, false}}) {
        // All three cases ask for the same range and so give the same file name; a file left by
        // 102 would hide a missing one in 563 and fail the check for none in 241.
        std::filesystem::remove_all(pasta_);
        enviados_.clear();
        resposta_ = RetInut(c.cStat, c.xMotivo, c.protocolo);
        TNFeInutilizacao& inu = Pedido();
        EXPECT_EQ(inu.ExecutarServico(), c.resultado) << c.cStat << log_;
        ASSERT_EQ(enviados_.size(), 1u);
        // back() is used because acoes_ is not cleared between cases, unlike enviados_.
        EXPECT_EQ(acoes_.back(), "http://www.portalfiscal.inf.br/nfe/wsdl/NFeInutilizacao4/nfeInutilizacaoNF");
        EXPECT_EQ(inu.cStat, c.cStat);
        EXPECT_EQ(inu.Msg, c.xMotivo);
        // The parts are 35 for the state, 26 from the year 2026, the CNPJ, model 65, series 001,
        // and the numbers 000000010 and 000000012, padded to nine digits.
        EXPECT_EQ(inu.ID, std::string("ID3526") + kCNPJ + "65001000000010000000012");
        EXPECT_NE(inu.DadosMsg.find("<xJust>Numeracao pulada &amp; perdida no caixa</xJust>"), std::string::npos);
        EXPECT_TRUE(XmlsecVerifica(inu.DadosMsg, "infInut"));
        // substr(2) drops the leading "ID", leaving the digits as the file name.
        const std::string nome =
            IncludeTrailingPathDelimiter(inu.CaminhoInutilizacao()) + inu.ID.substr(2) + "-procInutNFe.xml";
        if (!c.arquivo) {
            EXPECT_TRUE(inu.XML_ProcInutNFe.empty());
            EXPECT_FALSE(FileExists(nome));
            continue;
        }
        EXPECT_EQ(inu.Protocolo, "135260000000001");
        EXPECT_EQ(inu.NomeArquivo, nome);
        // Unlike the processed event, this string already starts with the XML declaration, so file
        // and memory are compared directly.
        EXPECT_EQ(Ler(nome), inu.XML_ProcInutNFe);
        EXPECT_TRUE(StartsWith(inu.XML_ProcInutNFe,
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ProcInutNFe "
                               "versao=\"4.00\" xmlns=\"" +
                                   kNS + "\"><inutNFe "));
        auto ssl = NovoSSL();
        std::string erro;
        EXPECT_TRUE(ssl->Validar(inu.XML_ProcInutNFe, kSchemas + "procInutNFe_v4.00.xsd", erro)) << erro;
        EXPECT_TRUE(XmlsecVerifica(inu.XML_ProcInutNFe, "infInut"));
        // Keeps the artefact to the granted request, so the 563 case does not write to the same
        // name.
        if (c.cStat == 102)
            GravarArtefato("procInutNFe.xml", inu.XML_ProcInutNFe);
    }
}

TEST_F(EnvioInutilizacao, ARequestSefazWouldRefuseIsNotSent) {
    // The answer grants the request, so a bad one that slipped through would come back as a
    // success and fail the checks.
    resposta_ = RetInut(102, "Inutilizacao de numero homologado", true);
    for (const bool tratar : {true, false}) {
        tratarErros_ = tratar;
        // The first text has 16 characters as written but 12 once trimmed, so it is refused only
        // if the length is taken after trimming.
        for (const char* justificativa : {"  curta demais  ", ""}) {
            enviados_.clear();
            std::string lancado;
            bool resultado = true;
            try {
                // Pedido is called inside the try, so an error raised while the justification is
                // being set is caught as well as one from the service.
                resultado = Pedido(justificativa).ExecutarServico();
            } catch (const EVIRiDFeException& e) {
                lancado = e.what();
                resultado = false;
            }
            EXPECT_TRUE(enviados_.empty()) << justificativa;
            EXPECT_FALSE(resultado);
            const std::string visto = lancado.empty() ? inu_->Msg : lancado;
            EXPECT_NE(visto.find("Justificativa para Inutilização"), std::string::npos) << visto;
        }
    }
    // The loop ends with this set to false; the checks below expect a false return and a text in
    // Msg.
    tratarErros_ = true;
    // Fifteen characters once trimmed pass.
    enviados_.clear();
    EXPECT_TRUE(Pedido("  123456789012345  ").ExecutarServico()) << log_;
    EXPECT_EQ(inu_->Justificativa(), "123456789012345");
    EXPECT_EQ(enviados_.size(), 1u);

    // A signature that fails stops the call too.
    enviados_.clear();
    // Replaces the document with broken XML just before signing, so there is nothing that can be
    // signed.
    dfe_.SetOnAntesDeAssinar([](std::string& xml, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&) { xml = "<quebrado"; });
    EXPECT_FALSE(Pedido().ExecutarServico());
    EXPECT_TRUE(enviados_.empty());
    EXPECT_NE(inu_->Msg.find("Falha ao assinar Inutilização Nota Fiscal Eletrônica \n"), std::string::npos)
        << inu_->Msg;
    // Left in place, the hook would stop the next request at signing, before its schema check.
    dfe_.SetOnAntesDeAssinar(nullptr);

    // Nor does a request its schema refuses (a series of four digits).
    enviados_.clear();
    // Everything else in the request is valid, so the refusal can only come from the series.
    Pedido().Serie = 1000;
    EXPECT_FALSE(inu_->ExecutarServico());
    EXPECT_TRUE(enviados_.empty());
    EXPECT_NE(inu_->Msg.find("Falha na validação dos dados da Inutilização: "), std::string::npos) << inu_->Msg;

    // The message is taken here from the call itself through MensagemDe, not from Msg as in the
    // cases above.
    Pedido().Modelo = 57;
    EXPECT_EQ(MensagemDe([&] { inu_->ExecutarServico(); }), "Modelo Inválido: 57");
}

}  // namespace
}  // namespace pdv::testes
