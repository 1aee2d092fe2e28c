// The service set's batch send and number voiding, and the component's CSC
// administration and document distribution, against the SEFAZ simulator.
#include "fiscal/codes/chaveacesso.h"
#include "fiscal/issuing/tests/operacoesteste.h"
#include "platform/fileutils.h"
#include "platform/validador.h"
#include "simulators/sefaz/cscservico.h"
#include "simulators/sefaz/distribuicao.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pdv::testes {
namespace {

// Every file under a folder, with its content.
std::vector<std::pair<std::string, std::string>> Arquivos(const std::string& pasta) {
    std::vector<std::pair<std::string, std::string>> r;
    if (!std::filesystem::exists(pasta))
        return r;
    for (const auto& e : std::filesystem::recursive_directory_iterator(pasta))
        if (e.is_regular_file())
            r.emplace_back(e.path().string(), ReadFileText(e.path().string()).value_or(""));
    return r;
}

// The batch send takes the road SEFAZ's answer asks for and says whether
// the batch was authorised; the answers stay readable either way, and
// nothing of an earlier batch's receipt query is left behind.
TEST_F(OperacoesNFe, BatchSendTakesEachRoadAndAnswersTheRealOutcome) {
    struct Caso {
        const char* nome;
        TpcnModeloDF modelo;
        bool sincrono;
        sim::CenarioAutorizacao cenario;
        bool autorizado;
        int cStatEnvio;
        int consultasRecibo;
        int cStatNota;
    };
    const Caso casos[] = {
        {"synchronous, authorised", moNFCe, true, sim::CenarioAutorizacao::Normal, true, 100, 0, 100},
        {"asynchronous", moNFe, false, sim::CenarioAutorizacao::Normal, true, 103, 1, 100},
        {"synchronous answered 103", moNFCe, true, sim::CenarioAutorizacao::Assincrono, true, 103, 2, 100},
        // A synchronous refusal stays on the submission's answer only.
        {"synchronous, refused", moNFCe, true, sim::CenarioAutorizacao::Duplicidade204, false, 204, 0, 0},
        {"asynchronous, refused", moNFe, false, sim::CenarioAutorizacao::Duplicidade204, false, 103, 1, 204},
        {"batch refused", moNFe, false, sim::CenarioAutorizacao::Erro999, false, 999, 0, 0},
    };
    sim::ConfigAutorizacao(*sim_).ConsultasEmProcessamento = 1;
    TWebServices& ws = comp_.nfe.WebServices();
    ws.Retorno.Aguardar = [](std::uint32_t) {};
    TNotasFiscais& notas = comp_.nfe.NotasFiscais();
    int numero = 300;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        sim::ConfigAutorizacao(*sim_).DefinirCenario(c.cenario);
        comp_.nfe.Configuracoes().Geral().SetModeloDF(c.modelo);
        notas.Clear();
        Notas(1);
        notas[0].NFe().ide.nNF = ++numero;
        notas.Assinar();
        notas.Validar();
        sim_->LimparRequisicoes();
        log_.clear();

        EXPECT_EQ(ws.EnviaLote(std::int64_t{numero}, c.sincrono), c.autorizado) << log_;
        EXPECT_EQ(ws.Enviar.Lote, std::to_string(numero));
        EXPECT_EQ(ws.Enviar.cStat, c.cStatEnvio) << ws.Enviar.xMotivo;
        EXPECT_EQ(Requisicoes("NfeAutorizacao"), 1);
        EXPECT_EQ(Requisicoes("NfeRetAutorizacao"), c.consultasRecibo);
        if (c.consultasRecibo == 0) {
            EXPECT_EQ(ws.Retorno.cStat, 0);
        }
        EXPECT_EQ(notas[0].ObterCStat(), c.cStatNota);
        EXPECT_EQ(notas[0].EstaConfirmada(), c.autorizado);
        EXPECT_EQ(log_.find("ERRO: ") != std::string::npos, !c.autorizado) << log_;
    }
}

TEST_F(OperacoesNFe, VoidingChecksTheCnpjDigitsAndAnswersTheRealOutcome) {
    const int ano = DateTime::Now().ToParts().year % 100;
    TWebServices& ws = comp_.nfe.WebServices();
    const std::string justificativa = "Numeracao pulada por falha do sistema";
    EXPECT_TRUE(ws.Inutiliza("11.222.333/0001-81", justificativa, ano, 65, 1, 700, 705)) << log_;
    EXPECT_EQ(ws.Inutilizacao.cStat, 102) << ws.Inutilizacao.xMotivo;
    EXPECT_NE(UltimoDocumento("NfeInutilizacao").find("<CNPJ>11222333000181</CNPJ>"), std::string::npos);

    // The same range again: SEFAZ refuses it, and the call says so.
    EXPECT_FALSE(ws.Inutiliza(kCNPJ, justificativa, ano, 65, 1, 700, 705));
    EXPECT_NE(ws.Inutilizacao.cStat, 102);
    EXPECT_NE(log_.find("ERRO: "), std::string::npos);

    // A CNPJ whose check digits are wrong never reaches SEFAZ.
    const std::size_t antes = sim_->Requisicoes().size();
    for (const char* cnpj : {"11.222.333/0001-82", "", "123"}) {
        try {
            ws.Inutiliza(cnpj, justificativa, ano, 65, 1, 800, 801);
            ADD_FAILURE() << cnpj;
        } catch (const EVIRiNFeException& e) {
            EXPECT_EQ(std::string(e.what()), "CNPJ: " + OnlyNumber(cnpj) + ", inválido.");
        }
    }
    EXPECT_THROW(comp_.nfe.Inutilizar("11222333000182", justificativa, ano, 1, 800, 801), EVIRiNFeException);
    EXPECT_EQ(sim_->Requisicoes().size(), antes);
}

// The CSC administration round trip; neither the code asked about nor one
// SEFAZ hands out reaches the log, a saved copy or an error text.
TEST_F(OperacoesNFe, CscAdministrationRoundTripKeepsTheCodeSecret) {
    const std::string raiz = kCNPJ.substr(0, 8);
    const std::string codigo = "A1B2C3D4E5F6G7H8", errado = "Z9Y8X7W6V5U4T3S2";
    TConfiguracoesNFe& conf = comp_.nfe.Configuracoes();
    conf.WebServices().SetUF("AM");
    conf.WebServices().Salvar = true;
    conf.Geral().Salvar = true;
    sim_->Estado<sim::SefazCscs>().Registrar(raiz, 1, codigo);
    const TAdministrarCSCNFCe& csc = comp_.nfe.WebServices().AdministrarCSCNFCe;

    ASSERT_TRUE(comp_.nfe.AdministrarCSC(raiz, ioConsultaCSC)) << log_;
    EXPECT_EQ(csc.retAdmCscNFCe->cStat, 150);
    ASSERT_EQ(csc.retAdmCscNFCe->dadosCsc.Count(), 1);
    EXPECT_EQ(csc.retAdmCscNFCe->dadosCsc[0].codigoCsc, codigo);

    EXPECT_FALSE(comp_.nfe.AdministrarCSC(raiz, ioRevogaCSC, 1, errado));
    EXPECT_EQ(csc.retAdmCscNFCe->cStat, 464);
    EXPECT_NE(log_.find("ERRO: Rejeicao: CSC informado nao cadastrado"), std::string::npos) << log_;

    ASSERT_TRUE(comp_.nfe.AdministrarCSC(raiz, ioNovoCSC)) << log_;
    EXPECT_EQ(csc.retAdmCscNFCe->cStat, 151);
    ASSERT_EQ(csc.retAdmCscNFCe->dadosCsc.Count(), 1);
    const std::string novo = csc.retAdmCscNFCe->dadosCsc[0].codigoCsc;
    ASSERT_FALSE(novo.empty());

    ASSERT_TRUE(comp_.nfe.AdministrarCSC(raiz, ioRevogaCSC, 1, codigo)) << log_;
    EXPECT_EQ(csc.retAdmCscNFCe->cStat, 152);
    ASSERT_EQ(sim_->Estado<sim::SefazCscs>().Ativos(raiz).size(), 1u);
    EXPECT_EQ(sim_->Estado<sim::SefazCscs>().Ativos(raiz)[0].codigo, novo);
    for (const auto& r : sim_->Requisicoes())
        EXPECT_TRUE(r.schemaValido) << r.erroSchema;

    // Unhandled, the failure raises: its text has no code either.
    comp_.nfe.OnGerarLog = [this](const std::string& linha, const TVIRiDadosLog&, bool&) { log_ += linha + "\n"; };
    try {
        comp_.nfe.AdministrarCSC(raiz, ioRevogaCSC, 7, errado);
        ADD_FAILURE() << "a refusal raises without a log hook that handles it";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("CSC informado nao cadastrado"), std::string::npos) << e.what();
        for (const std::string& segredo : {codigo, errado, novo})
            EXPECT_EQ(std::string(e.what()).find(segredo), std::string::npos) << e.what();
    }

    for (const std::string& segredo : {codigo, errado, novo})
        EXPECT_EQ(log_.find(segredo), std::string::npos) << log_;
    const auto arquivos = Arquivos(comp_.pasta.Path());
    EXPECT_GE(arquivos.size(), 8u);  // request and answer, document and envelope, of each call
    for (const auto& [arquivo, conteudo] : arquivos)
        for (const std::string& segredo : {codigo, errado, novo})
            EXPECT_EQ(conteudo.find(segredo), std::string::npos) << arquivo;
}

// An NF-e authorised by the simulator is handed out again by the national
// distribution (from the last NSU, by its NSU and by its key), then a
// summary and an event of it; each document gets the file name of its kind.
TEST_F(OperacoesNFe, DistributionRoundTripByLastNsuNsuAndKey) {
    comp_.nfe.Configuracoes().Geral().SetModeloDF(moNFe);
    Notas(1);
    ASSERT_TRUE(comp_.nfe.Enviar("1", false, true)) << log_;
    NotaFiscal& nota = comp_.nfe.NotasFiscais()[0];
    const std::string chave = nota.ObterChaveNumerica();
    sim_->Estado<sim::SefazDistribuicao>().Adicionar(kCNPJ, "procNFe_v4.00.xsd", chave, nota.XMLOriginal());
    sim_->LimparRequisicoes();
    const TDistribuicaoDFe& dist = comp_.nfe.WebServices().DistribuicaoDFe;

    ASSERT_TRUE(comp_.nfe.DistribuicaoDFePorUltNSU(35, kCNPJ, "0")) << log_;
    EXPECT_EQ(dist.retDistDFeInt->cStat, 138);
    ASSERT_EQ(dist.ListaArqs.size(), 1u);
    EXPECT_TRUE(EndsWith(dist.ListaArqs[0], chave + "-nfe.xml")) << dist.ListaArqs[0];
    ASSERT_TRUE(FileExists(dist.ListaArqs[0]));
    EXPECT_NE(ReadFileText(dist.ListaArqs[0])->find(nota.NFe().procNFe.nProt), std::string::npos);

    ASSERT_TRUE(comp_.nfe.DistribuicaoDFePorNSU(35, kCNPJ, "1")) << log_;
    EXPECT_EQ(dist.retDistDFeInt->docZip.Count(), 1);

    // Nothing after the last NSU: still a success, with no files.
    ASSERT_TRUE(comp_.nfe.DistribuicaoDFePorUltNSU(35, kCNPJ, "1")) << log_;
    EXPECT_EQ(dist.retDistDFeInt->cStat, 137);
    EXPECT_TRUE(dist.ListaArqs.empty());

    // A summary and an event: both named, the event saved only when asked.
    const std::string ns = " xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
    sim_->Estado<sim::SefazDistribuicao>().Adicionar(
        kCNPJ, "resNFe_v1.01.xsd", chave,
        "<resNFe versao=\"1.01\"" + ns + "><chNFe>" + chave + "</chNFe><CNPJ>" + kCNPJ +
            "</CNPJ><xNome>LOJA TESTE LTDA</xNome><IE>111222330045</IE><dhEmi>2024-03-05T14:07:09-03:00</dhEmi>"
            "<tpNF>1</tpNF><vNF>9.00</vNF><digVal>abc=</digVal><dhRecbto>2024-03-05T14:08:00-03:00</dhRecbto>"
            "<nProt>135240000000001</nProt><cSitNFe>1</cSitNFe></resNFe>");
    const std::string idEvento = "ID110111" + chave + "01";
    sim_->Estado<sim::SefazDistribuicao>().Adicionar(
        kCNPJ, "procEventoNFe_v1.00.xsd", chave,
        "<procEventoNFe versao=\"1.00\"" + ns + "><evento versao=\"1.00\"><infEvento Id=\"" + idEvento +
            "\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>" + kCNPJ + "</CNPJ><chNFe>" + chave +
            "</chNFe><dhEvento>2024-03-05T15:00:00-03:00</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1"
            "</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>Cancelamento"
            "</descEvento><nProt>135240000000001</nProt><xJust>Cancelamento pedido pelo cliente</xJust></detEvento>"
            "</infEvento></evento><retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><cStat>135</cStat>"
            "<chNFe>" +
            chave +
            "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento>"
            "<nProt>135240000000009</nProt></infEvento></retEvento></procEventoNFe>");
    ASSERT_TRUE(comp_.nfe.DistribuicaoDFePorUltNSU(35, kCNPJ, "1")) << log_;
    ASSERT_EQ(dist.ListaArqs.size(), 2u);
    EXPECT_TRUE(EndsWith(dist.ListaArqs[0], chave + "-resNFe.xml")) << dist.ListaArqs[0];
    EXPECT_TRUE(EndsWith(dist.ListaArqs[1], OnlyNumber(idEvento) + "-procEventoNFe.xml")) << dist.ListaArqs[1];
    EXPECT_TRUE(FileExists(dist.ListaArqs[0]));
    EXPECT_FALSE(FileExists(dist.ListaArqs[1]));
    comp_.nfe.Configuracoes().Arquivos().SalvarEvento = true;
    ASSERT_TRUE(comp_.nfe.DistribuicaoDFePorNSU(35, kCNPJ, "3")) << log_;
    ASSERT_EQ(dist.ListaArqs.size(), 1u);
    EXPECT_TRUE(FileExists(dist.ListaArqs[0])) << dist.ListaArqs[0];

    // By key: a document naming the store (another issuer's, the store in
    // its autXML) comes whole; the store's own key is not handed to its
    // issuer (641), a refusal with SEFAZ's reason, not "nothing found".
    const std::string outra = MontarChaveAcesso(35, DateTime::Now(), "11444777000161", 1, 77, 1, 10000077, 55);
    sim_->Estado<sim::SefazDistribuicao>().DocumentoAutorizado(outra, {{kCNPJ, true}},
                                                               ReplaceAll(nota.XMLOriginal(), chave, outra), "");
    ASSERT_TRUE(comp_.nfe.DistribuicaoDFePorChaveNFe(35, kCNPJ, outra)) << log_;
    ASSERT_EQ(dist.ListaArqs.size(), 1u);
    EXPECT_TRUE(EndsWith(dist.ListaArqs[0], outra + "-nfe.xml")) << dist.ListaArqs[0];
    EXPECT_NE(UltimoDocumento("NfeDistribuicaoDFe").find("<consChNFe><chNFe>" + outra + "</chNFe></consChNFe>"),
              std::string::npos)
        << UltimoDocumento("NfeDistribuicaoDFe");
    EXPECT_FALSE(comp_.nfe.DistribuicaoDFePorChaveNFe(35, kCNPJ, chave));
    EXPECT_EQ(dist.retDistDFeInt->cStat, 641);
    EXPECT_EQ(dist.Msg, "Rejeicao: NF-e indisponivel para o emitente");
    EXPECT_TRUE(dist.ListaArqs.empty());

    EXPECT_EQ(Requisicoes("NfeDistribuicaoDFe"), 7);
    for (const auto& r : sim_->Requisicoes())
        EXPECT_TRUE(r.schemaValido) << r.erroSchema;

    // The simulator stands for homologation: a production request is refused.
    comp_.nfe.Configuracoes().WebServices().Ambiente = taProducao;
    log_.clear();
    EXPECT_FALSE(comp_.nfe.DistribuicaoDFe(35, kCNPJ, "0", "", ""));
    EXPECT_NE(log_.find("ERRO: "), std::string::npos) << log_;
}

}  // namespace
}  // namespace pdv::testes
