#include "fiscal/issuing/tests/issuing_teste.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/servicosembutidos.h"
#include "platform/fileutils.h"
#include "simulators/sefaz/notasconhecidas.h"
#include "simulators/sefaz/sefazsim.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

namespace pdv::testes {
namespace {

// The fiscal component of the checkout against the SEFAZ simulator: the
// services list built into the program with São Paulo's homologation
// addresses moved to the simulator, the server checked against the test
// CA, every error handled by the log hook as the checkout's hook does.
class OperacoesNFe : public ::testing::Test {
protected:
    void SetUp() override {
        sim::SefazSimConfig c;
        c.certFile = Pki().ServerCertFile();
        c.keyFile = Pki().ServerKeyFile();
        c.clientCaFile = Pki().CaCertFile();
        c.schemasDir = kSchemasRecursos;
        sim_ = std::make_unique<sim::SefazSim>(c);
        ASSERT_TRUE(sim_->Start()) << sim_->Error();
        TConfiguracoesNFe& conf = comp_.nfe.Configuracoes();
        conf.WebServices().SetArquivoCA(Pki().CaCertFile());
        conf.WebServices().SetParamsTexto(ReplaceAll(kServicosNFeEmbutidos,
                                                     "https://homologacao.nfce.fazenda.sp.gov.br/",
                                                     "https://127.0.0.1:" + std::to_string(sim_->Port()) + "/"));
        conf.WebServices().SetIntervaloTentativas(1000);
        conf.Arquivos().SepararPorCNPJ = true;
        conf.Arquivos().SetSepararPorDia(true);
        comp_.nfe.OnGerarLog = [this](const std::string& linha, bool& tratado) {
            log_ += linha + "\n";
            tratado = true;
        };
    }

    // Signed documents of the store, numbered from 100.
    void Notas(int quantas) {
        for (int i = 0; i < quantas; ++i)
            comp_.NovaNota().NFe().ide.nNF = 100 + i;
    }
    // A document that the simulated authoriser knows as authorised.
    NotaFiscal& NotaAutorizada(const std::string& nProt) {
        NotaFiscal& n = comp_.NovaNota();
        n.Assinar();
        sim::AnotarAutorizacao(*sim_, n.ObterChaveNumerica(), nProt, std::time(nullptr) - 60);
        return n;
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
    NotaFiscal& n = NotaAutorizada("135240000000321");
    n.NFe().procNFe.nProt = "135240000000321";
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
    EXPECT_EQ(e.detEvento->nProt, "135240000000321");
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

TEST_F(OperacoesNFe, DISABLED_CancellationOfTheSet) {
    EXPECT_FALSE(comp_.nfe.Cancelamento("Cancelamento pedido pelo cliente", 1));
    EXPECT_NE(log_.find("ERRO: Nenhuma Nota Fiscal Eletrônica Informada!"), std::string::npos);
    NotaFiscal& n = NotaAutorizada("135240000000777");
    EXPECT_TRUE(comp_.nfe.Cancelamento("Cancelamento pedido pelo cliente", 3)) << log_;
    EXPECT_EQ(Requisicoes("NfeConsultaProtocolo"), 1);
    const TInfEventoCollectionItem& item = comp_.nfe.EventoNFe().Evento[0];
    EXPECT_EQ(item.InfEvento.chNFe, n.ObterChaveNumerica());
    EXPECT_EQ(item.InfEvento.cOrgao, 35);
    EXPECT_EQ(item.InfEvento.detEvento->nProt, "135240000000777");
    EXPECT_EQ(item.RetInfEvento.cStat, 135) << item.RetInfEvento.xMotivo;

    // Once cancelled, SEFAZ refuses a second cancellation: the result says so.
    EXPECT_FALSE(comp_.nfe.Cancelamento("Cancelamento pedido pelo cliente", 4));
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

TEST_F(OperacoesNFe, DISABLED_QueryByKeyEmptiesTheSet) {
    EXPECT_FALSE(comp_.nfe.Consultar());
    EXPECT_NE(log_.find("ERRO: Nenhuma Nota Fiscal Eletrônica ou Chave Informada!"), std::string::npos);
    NotaFiscal& n = NotaAutorizada("135240000000999");
    const std::string chave = n.ObterChaveNumerica();
    comp_.nfe.Consultar(chave);
    EXPECT_EQ(comp_.nfe.NotasFiscais().Count(), 0);
    EXPECT_EQ(Requisicoes("NfeConsultaProtocolo"), 1);
}

}  // namespace
}  // namespace pdv::testes
