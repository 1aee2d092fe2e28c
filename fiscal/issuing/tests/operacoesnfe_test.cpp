#include "fiscal/codes/chaveacesso.h"
#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/issuing_teste.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/servicosembutidos.h"
#include "platform/fileutils.h"
#include "simulators/sefaz/autorizacao.h"
#include "simulators/sefaz/sefazsim.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

namespace pdv::testes {
namespace {

// A print-out that counts what it is asked to print.
class DANFeContador : public DANFeTeste {
public:
    void ImprimirDANFE(const TNFe* nfe) override { impressos.push_back(nfe); }
    void ImprimirEVENTO(const TNFe*) override { ++eventos; }

    std::vector<const TNFe*> impressos;
    int eventos = 0;
};

// The fiscal component of the checkout against the SEFAZ simulator: the
// services list built into the program with São Paulo's homologation
// addresses moved to the simulator, the server checked against the test
// CA, every error handled by the log hook as the checkout's hook does.
class OperacoesNFe : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = SimuladorSefaz();
        ASSERT_TRUE(sim_);
        comp_.ApontaSimulador(*sim_);
        comp_.nfe.Configuracoes().WebServices().SetIntervaloTentativas(1000);
        comp_.nfe.OnGerarLog = [this](const std::string& linha, bool& tratado) {
            log_ += linha + "\n";
            tratado = true;
        };
    }

    // Documents of the store issued a minute ago, numbered from 100.
    void Notas(int quantas) {
        for (int i = 0; i < quantas; ++i) {
            TNFe& nfe = comp_.NovaNota().NFe();
            nfe.ide.nNF = 100 + i;
            nfe.ide.dEmi = DateTime::Now().AddSeconds(-60);
        }
    }
    // Where the authorised document of the key is saved: the documents'
    // folder, the issuer's CNPJ, the month and the day.
    std::string ArquivoAutorizado(const std::string& chave) const {
        return comp_.pasta.Path() + "nfe/" + kCNPJ + "/" + DateTime::Now().Format("yyyymm/dd") + "/" + chave +
               "-nfe.xml";
    }
    // NFC-e authorised by the simulated SEFAZ one by one (an NFC-e batch
    // holds one document), the set holding them afterwards.
    void NotasAutorizadas(int quantas) {
        TNotasFiscais& notas = comp_.nfe.NotasFiscais();
        std::vector<std::string> autorizadas;
        for (int i = 0; i < quantas; ++i) {
            notas.Clear();
            Notas(1);
            notas[0].NFe().ide.nNF = 200 + i;
            ASSERT_TRUE(comp_.nfe.Enviar("9", false, true)) << log_;
            ASSERT_EQ(notas[0].ObterCStat(), 100);
            autorizadas.push_back(notas[0].XMLOriginal());
        }
        notas.Clear();
        for (const std::string& xml : autorizadas)
            ASSERT_TRUE(notas.CarregarTextoXML(xml));
        sim_->LimparRequisicoes();
        log_.clear();
    }
    int Requisicoes(const std::string& servico) const {
        int n = 0;
        for (const auto& r : sim_->Requisicoes())
            n += r.servico == servico;
        return n;
    }
    std::string UltimoDocumento(const std::string& servico) const {
        std::string doc;
        for (const auto& r : sim_->Requisicoes())
            if (r.servico == servico)
                doc = r.documento;
        return doc;
    }

    ComponenteEmissao comp_;
    std::unique_ptr<sim::SefazSim> sim_;
    std::string log_;
};

TEST_F(OperacoesNFe, SynchronousBatchAuthorisedAndSavedUnderTheIssuerAndDay) {
    Notas(1);
    DANFeContador danfe;
    comp_.nfe.SetDANFE(&danfe);
    ASSERT_TRUE(comp_.nfe.Enviar(std::int64_t{1}, true, true)) << log_;
    NotaFiscal& n = comp_.nfe.NotasFiscais()[0];
    EXPECT_EQ(n.ObterCStat(), 100) << n.ObterMotivo();
    EXPECT_TRUE(n.EstaConfirmada());
    EXPECT_EQ(comp_.nfe.WebServices().Enviar.Lote, "1");
    ASSERT_EQ(danfe.impressos.size(), 1u);
    EXPECT_EQ(danfe.impressos[0], &n.NFe());

    const std::string arquivo = ArquivoAutorizado(n.ObterChaveNumerica());
    ASSERT_TRUE(FileExists(arquivo)) << arquivo;
    const std::string salvo = *ReadFileText(arquivo);
    EXPECT_NE(salvo.find("<nfeProc"), std::string::npos);
    EXPECT_NE(salvo.find("<cStat>100</cStat>"), std::string::npos);
    EXPECT_TRUE(XmlsecVerifica(salvo));
    EXPECT_TRUE(teste::ErrosSchema(salvo, "procNFe_v4.00.xsd").empty())
        << teste::Juntar(teste::ErrosSchema(salvo, "procNFe_v4.00.xsd"));
    GravarArtefato("nfce-autorizada.xml", salvo);

    // The authorised file loads back as an authorised document.
    TVIRiNFe leitor;
    ASSERT_TRUE(leitor.NotasFiscais().CarregarArquivoXML(arquivo));
    EXPECT_TRUE(leitor.NotasFiscais()[0].EstaConfirmada());
}

// NF-e (model 55) go in batches of up to 50, asynchronous or not.
TEST_F(OperacoesNFe, AsynchronousBatchQueriedByItsReceipt) {
    comp_.nfe.Configuracoes().Geral().SetModeloDF(moNFe);
    Notas(2);
    ASSERT_TRUE(comp_.nfe.Enviar("000001000000002", false, false)) << log_;
    EXPECT_EQ(comp_.nfe.WebServices().Enviar.cStat, 103);
    EXPECT_FALSE(comp_.nfe.WebServices().Enviar.Recibo.empty());
    for (int i = 0; i < 2; ++i) {
        NotaFiscal& n = comp_.nfe.NotasFiscais()[i];
        EXPECT_EQ(n.ObterCStat(), 100) << i << n.ObterMotivo();
        EXPECT_TRUE(FileExists(ArquivoAutorizado(n.ObterChaveNumerica())));
    }
    EXPECT_EQ(Requisicoes("NfeRetAutorizacao"), 1);
}

// Fifty documents pass the limit and go in one batch (the simulated SEFAZ
// answers it at once, without checking each document).
TEST_F(OperacoesNFe, FiftyDocumentsGoInOneBatch) {
    comp_.nfe.Configuracoes().Geral().SetModeloDF(moNFe);
    sim::ConfigAutorizacao(*sim_).DefinirCenario(sim::CenarioAutorizacao::Erro999);
    Notas(50);
    EXPECT_FALSE(comp_.nfe.Enviar("3", false, false));  // refused: an answer, not a success
    EXPECT_EQ(log_.find("excedido"), std::string::npos);
    EXPECT_EQ(comp_.nfe.WebServices().Enviar.cStat, 999);
    EXPECT_EQ(Requisicoes("NfeAutorizacao"), 1);
    EXPECT_EQ(Contar(UltimoDocumento("NfeAutorizacao"), "<NFe "), 50);
}

TEST_F(OperacoesNFe, BatchOfMoreThanFiftyIsRefused) {
    EXPECT_FALSE(comp_.nfe.Enviar("1", false, true));
    EXPECT_NE(log_.find("ERRO: Nenhuma NF-e adicionada ao Lote"), std::string::npos) << log_;
    Notas(51);
    log_.clear();
    EXPECT_FALSE(comp_.nfe.Enviar("1", false, true));
    EXPECT_NE(log_.find("Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51"),
              std::string::npos)
        << log_;
    EXPECT_TRUE(sim_->Requisicoes().empty());
    EXPECT_TRUE(comp_.nfe.NotasFiscais()[0].XMLAssinado().empty());  // nothing was signed
}

TEST_F(OperacoesNFe, MoreThanTwentyEventsAreRefused) {
    EXPECT_FALSE(comp_.nfe.EnviarEvento(1));
    EXPECT_NE(log_.find("ERRO: Nenhum Evento adicionado ao Lote"), std::string::npos);
    for (int i = 0; i < 21; ++i)
        comp_.nfe.EventoNFe().Evento.NovoItem().InfEvento.tpEvento = teCCe;
    EXPECT_FALSE(comp_.nfe.EnviarEvento(1));
    EXPECT_NE(log_.find("ERRO: Conjunto de Eventos transmitidos (máximo de 20) excedido. Quantidade atual: 21"),
              std::string::npos)
        << log_;
    EXPECT_TRUE(sim_->Requisicoes().empty());
}

// An event completed from the document set: sequence 1, environment,
// issuer, key and, for a cancellation, the document's own protocol (no
// query to SEFAZ).
TEST_F(OperacoesNFe, EventCompletedFromTheDocument) {
    NotasAutorizadas(1);
    NotaFiscal& n = comp_.nfe.NotasFiscais()[0];
    const std::string nProt = n.NFe().procNFe.nProt;
    ASSERT_EQ(nProt.size(), 15u);
    TInfEvento& e = comp_.nfe.EventoNFe().Evento.NovoItem().InfEvento;
    e.tpEvento = teCancelamento;
    e.cOrgao = 35;
    e.dhEvento = DateTime::Now();
    e.versaoEvento = "1.00";
    e.detEvento->xJust = "Cancelamento pedido pelo cliente no caixa";
    ASSERT_EQ(e.nSeqEvento, 0);
    EXPECT_TRUE(comp_.nfe.EnviarEvento(7)) << log_;
    EXPECT_EQ(e.nSeqEvento, 1);
    EXPECT_EQ(e.tpAmb, taHomologacao);
    EXPECT_EQ(e.CNPJ, n.NFe().emit.CNPJCPF);
    EXPECT_EQ(e.chNFe, n.ObterChaveNumerica());
    EXPECT_EQ(e.detEvento->nProt, nProt);
    EXPECT_EQ(Requisicoes("NfeConsultaProtocolo"), 0);
    const std::string doc = UltimoDocumento("RecepcaoEvento");
    EXPECT_NE(doc.find("<nSeqEvento>1</nSeqEvento>"), std::string::npos) << doc;
    EXPECT_NE(doc.find("<idLote>7</idLote>"), std::string::npos);
    const TRetInfEvento& ret = comp_.nfe.EventoNFe().Evento[0].RetInfEvento;
    EXPECT_EQ(ret.cStat, 135) << ret.xMotivo;

    // An event naming a key the set does not hold is reported and sent as it is.
    comp_.nfe.EventoNFe().Evento.Clear();
    TInfEvento& outro = comp_.nfe.EventoNFe().Evento.NovoItem().InfEvento;
    outro.tpEvento = teCCe;
    outro.chNFe = "35240311222333000181650010000009991123456780";
    outro.cOrgao = 35;
    outro.dhEvento = DateTime::Now();
    outro.versaoEvento = "1.00";
    outro.detEvento->xCorrecao = "Correcao do endereco do destinatario";
    log_.clear();
    comp_.nfe.EnviarEvento(8);
    EXPECT_NE(log_.find("Não existe NFe com a chave [35240311222333000181650010000009991123456780] carregada"),
              std::string::npos)
        << log_;
    EXPECT_TRUE(outro.CNPJ.empty());
}

TEST_F(OperacoesNFe, CancellationOfTheSet) {
    EXPECT_FALSE(comp_.nfe.Cancelamento("Cancelamento pedido pelo cliente", 1));
    EXPECT_NE(log_.find("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!"), std::string::npos);
    NotasAutorizadas(1);
    NotaFiscal& n = comp_.nfe.NotasFiscais()[0];
    EXPECT_TRUE(comp_.nfe.Cancelamento("Cancelamento pedido pelo cliente", 3)) << log_;
    EXPECT_EQ(Requisicoes("NfeConsultaProtocolo"), 1);
    const TInfEventoCollectionItem& item = comp_.nfe.EventoNFe().Evento[0];
    EXPECT_EQ(item.InfEvento.chNFe, n.ObterChaveNumerica());
    EXPECT_EQ(item.InfEvento.cOrgao, 35);
    EXPECT_EQ(item.InfEvento.detEvento->nProt, n.NFe().procNFe.nProt);
    EXPECT_EQ(item.RetInfEvento.cStat, 135) << item.RetInfEvento.xMotivo;

    // Once cancelled, SEFAZ refuses a second cancellation: the result says so.
    EXPECT_FALSE(comp_.nfe.Cancelamento("Cancelamento pedido pelo cliente", 4));
    EXPECT_NE(comp_.nfe.EventoNFe().Evento[0].RetInfEvento.cStat, 135);
}

TEST_F(OperacoesNFe, NumberVoidingGivesTheRealOutcome) {
    const int ano = DateTime::Now().ToParts().year % 100;
    EXPECT_TRUE(comp_.nfe.Inutilizar(kCNPJ, "Numeracao pulada por falha do sistema", ano, 1, 500, 510)) << log_;
    TNFeInutilizacao& inut = comp_.nfe.WebServices().Inutilizacao;
    EXPECT_EQ(inut.cStat, 102) << inut.xMotivo;
    EXPECT_FALSE(inut.Protocolo.empty());
    EXPECT_NE(UltimoDocumento("NfeInutilizacao").find("<mod>65</mod>"), std::string::npos);

    // A justification too short is never sent, and the call says it failed.
    const std::size_t antes = sim_->Requisicoes().size();
    EXPECT_FALSE(comp_.nfe.Inutilizar(kCNPJ, "curta", ano, 1, 600, 601));
    EXPECT_EQ(sim_->Requisicoes().size(), antes);
}

TEST_F(OperacoesNFe, QueryGivesTheRealOutcome) {
    EXPECT_FALSE(comp_.nfe.Consultar());
    EXPECT_NE(log_.find("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!"), std::string::npos);

    // Every document of the set in turn.
    NotasAutorizadas(2);
    const std::string chave = comp_.nfe.NotasFiscais()[0].ObterChaveNumerica();
    const std::string protocolo = comp_.nfe.NotasFiscais()[0].NFe().procNFe.nProt;
    EXPECT_TRUE(comp_.nfe.Consultar()) << log_;
    EXPECT_EQ(Requisicoes("NfeConsultaProtocolo"), 2);
    EXPECT_EQ(comp_.nfe.WebServices().Consulta.Protocolo, comp_.nfe.NotasFiscais()[1].NFe().procNFe.nProt);

    // By key: the set is emptied first.
    EXPECT_TRUE(comp_.nfe.Consultar(chave)) << log_;
    EXPECT_EQ(comp_.nfe.NotasFiscais().Count(), 0);
    EXPECT_EQ(comp_.nfe.WebServices().Consulta.cStat, 100);
    EXPECT_EQ(comp_.nfe.WebServices().Consulta.Protocolo, protocolo);

    // A key SEFAZ does not know is no success.
    const std::string desconhecida = MontarChaveAcesso(35, DateTime::Now(), kCNPJ, 1, 999, 1, 12345678, 65);
    EXPECT_FALSE(comp_.nfe.Consultar(desconhecida));
    EXPECT_NE(comp_.nfe.WebServices().Consulta.cStat, 100);
}

}  // namespace
}  // namespace pdv::testes
