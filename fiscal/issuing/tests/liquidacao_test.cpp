// The settlement of the numbers an off-line substitute replaced, against
// the SEFAZ simulator: the cancellation by substitution and the roads left
// when SEFAZ refuses it (the ordinary cancellation, else a fiscal pending
// item), a sale cancelled before its substitution was settled, the event
// rows written as SEFAZ answers, failures told as failures and nothing sent
// twice after a stop.

#include "fiscal/issuing/eventosnfce.h"
#include "fiscal/issuing/substituicaonfce.h"

#include "fiscal/issuing/tests/emissaoteste.h"
#include "fiscal/issuing/webservices.h"
#include "fiscal/sefaz/tests/sefaz_test_util.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "simulators/sefaz/autorizados.h"
#include "simulators/sefaz/eventos.h"
#include "testsupport/clockoverride.h"
#include "testsupport/esquemavendas.h"
#include "testsupport/logcapture.h"
#include "testsupport/loopback.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pdv::testes {
namespace {

class Liquidacao : public ::testing::Test {
protected:
    void SetUp() override {
        b.nfe.SetDANFE(&danfce);
        fontes = b.FontesEventos();
        fontes.Contingencia = [] { return false; };
    }
    void TearDown() override {
        Prazos().horasSubstituicao = 168;
        Prazos().horasForaDoPrazo = 24;
        b.nfe.SetDANFE(nullptr);
    }

    sim::SefazPrazosEventos& Prazos() { return b.sefaz->Estado<sim::SefazPrazosEventos>(); }
    std::string Chave() { return b.nfe.NotasFiscais().Count() ? b.nfe.NotasFiscais()[0].ObterChaveNumerica() : ""; }
    Status Liquida() {
        TEventosNFCe eventos(b.nfe, fontes);
        return TLiquidacaoSubstituicoes(b.nfe, eventos, b.dm).Liquida();
    }
    int Requisicoes(const std::string& servico) {
        int n = 0;
        for (const auto& r : b.sefaz->Requisicoes())
            n += r.servico == servico ? 1 : 0;
        return n;
    }
    int CStat(const std::string& chave) {
        const auto nota = sim::Autorizados(*b.sefaz).Buscar(chave);
        return nota ? nota->cStat : 0;
    }
    std::int64_t Eventos(const std::string& chave, int tipo) {
        return b.dm.ConsultaInteiro(Format("SELECT count(*) FROM pdv_cupom_evento WHERE chave_acesso_fk = '%s' AND "
                                           "tp_evento_fk = %d AND cstat_fk IN (135, 155) AND enviado = 0",
                                           chave.c_str(), tipo),
                                    -1);
    }
    // The off-line document of sale 1 under the substitute's number, signed
    // at emissao (the store's clock), its key on the sale's row as the
    // issuing leaves it.
    void AssinaSubstituta(const TSubstituicaoNFCe& s, DateTime emissao) {
        testing::ClockOverride relogio(emissao);
        ASSERT_TRUE(b.cupom.CarregaCupom(b.dm.Comandos, 1).ok());
        b.fontes.justificativaContingencia = "Falha de Internet";
        b.fontes.dataHoraContingencia = emissao;
        b.emissao->Gerador().numeroDocumento = s.numero;
        ASSERT_TRUE(b.emissao->Gerador().GeraAssinaValidaNFCe([](const std::string&) {}, true).ok()) << log.Text();
        b.emissao->Gerador().numeroDocumento = 0;
        substituta = Chave();
        ASSERT_TRUE(b.dm.DefineChaveSubstituta(s.numero, substituta).ok());
        ASSERT_TRUE(b.dm.GravaChaveEnvio(1, substituta).ok());
    }
    // Sale 1 authorised on line (its answer taken as lost, as the issuing
    // records it) and its substitute signed at emissaoSubstituta, sent and
    // authorised.
    void Substituida(DateTime emissaoSubstituta) {
        b.NovaVenda(1);
        ASSERT_TRUE(b.Emitir(1).ok()) << log.Text();
        online = Chave();
        ASSERT_EQ(CStat(online), 100);
        substituicao = b.dm.ReservaSubstituicao(1, 1, online);
        ASSERT_NO_FATAL_FAILURE(AssinaSubstituta(substituicao, emissaoSubstituta));
        ASSERT_TRUE(b.Emitir(1, b.ArquivoDaChave(substituta)).ok()) << log.Text();
        ASSERT_EQ(CStat(substituta), 100);
        substituicao = *b.dm.SubstituicaoDoCupom(1);
    }
    static DateTime HorasAntes(int horas) {
        return DateTime::FromUnixLocal(DateTime::Now().ToUnixLocal() - horas * 3600);
    }

    testing::LogCapture log;
    BancadaEmissao b;
    DANFCeImpressos danfce;
    TFontesEventosNFCe fontes;
    std::string online, substituta;
    TSubstituicaoNFCe substituicao;
};

struct Fechamento {
    const char* nome;
    int horasSubstituta;  // the substitute signed this many hours before the on-line document
    int horasSubstituicao, horasForaDoPrazo;  // SEFAZ's deadlines (-1: past)
    const char* situacao;
    int tipoEvento;  // the event row of the on-line key (0: none)
    int cStatOnline;  // at SEFAZ afterwards
};

void PrintTo(const Fechamento& f, std::ostream* os) { *os << f.nome; }

class LiquidacaoFechamentos : public Liquidacao, public ::testing::WithParamInterface<Fechamento> {};

// clang-format off
const Fechamento kFechamentos[] = {
    {"substituicao", 0, 168, 24, "S", 110112, 101},
    {"janela_de_2h_cancelamento_comum", 3, 168, 24, "C", 110111, 101},
    {"prazo_de_168h_cancelamento_comum", 0, -1, 24, "C", 110111, 101},
    {"prazo_de_168h_e_do_cancelamento_pendencia", 0, -1, -1, "F", 0, 100},
    {"janela_de_2h_e_prazo_do_cancelamento_pendencia", 3, 168, -1, "F", 0, 100},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Sefaz, LiquidacaoFechamentos, ::testing::ValuesIn(kFechamentos),
                         [](const ::testing::TestParamInfo<Fechamento>& i) { return std::string(i.param.nome); });

// Where SEFAZ refuses the cancellation by substitution for good, the
// on-line key goes by the ordinary cancellation while it is allowed; where
// nothing is, a fiscal pending item is recorded and the run says so. The
// event row is written as SEFAZ answers, for the next upload.
TEST_P(LiquidacaoFechamentos, RefusedSubstitutionFallsBackOrRecordsAPendingItem) {
    const Fechamento& f = GetParam();
    ASSERT_NO_FATAL_FAILURE(Substituida(HorasAntes(f.horasSubstituta)));
    Prazos().horasSubstituicao = f.horasSubstituicao;
    Prazos().horasForaDoPrazo = f.horasForaDoPrazo;

    const Status s = Liquida();
    const bool pendencia = std::string(f.situacao) == "F";
    EXPECT_EQ(s.ok(), !pendencia) << s << "\n" << log.Text();
    if (pendencia) {
        EXPECT_EQ(s.code(), Outcome::Refused);
        EXPECT_TRUE(Contem(s.text(), "Pendência fiscal")) << s;
    } else {
        EXPECT_EQ(s.text(), "OK: 1");
    }
    const TSubstituicaoNFCe depois = *b.dm.SubstituicaoDoCupom(1);
    EXPECT_EQ(depois.situacao, f.situacao);
    EXPECT_EQ(CStat(online), f.cStatOnline);
    EXPECT_EQ(CStat(substituta), 100) << "the printed key stands";
    for (const int tipo : {110111, 110112})
        EXPECT_EQ(Eventos(online, tipo), tipo == f.tipoEvento ? 1 : 0) << tipo;
    const std::vector<TSubstituicaoNFCe> pendencias = b.dm.PendenciasFiscais();
    ASSERT_EQ(pendencias.size(), pendencia ? 1u : 0u);
    if (pendencia) {
        EXPECT_EQ(pendencias[0].chaveOriginal, online);
        EXPECT_TRUE(Contem(pendencias[0].motivo, "cancelamento: [501]")) << pendencias[0].motivo;
    }
    // Settled either way: the next run has nothing to send.
    const int eventos = Requisicoes("RecepcaoEvento");
    EXPECT_EQ(Liquida().text(), "OK: 0");
    EXPECT_EQ(Requisicoes("RecepcaoEvento"), eventos);
}

// A failed write of the settlement's own table is a failure, not "OK"; the
// next run settles from the event row the station holds, sending nothing.
TEST_F(Liquidacao, FailedWriteIsReportedAndTheNextRunSendsNothing) {
    ASSERT_NO_FATAL_FAILURE(Substituida(DateTime::Now()));
    b.dm.conSQLite.Exec(std::string("CREATE TRIGGER falha BEFORE UPDATE ON ") + TVendasLoja::kTabelaSubstituicoes +
                        " BEGIN SELECT RAISE(ABORT, 'disco cheio'); END");
    const Status s = Liquida();
    EXPECT_EQ(s.code(), Outcome::Failure) << s;
    EXPECT_TRUE(Contem(s.text(), "0 liquidada(s), 1 com falha")) << s;
    EXPECT_TRUE(Contem(s.text(), "disco cheio")) << s;
    EXPECT_EQ(CStat(online), 101);
    EXPECT_EQ(Eventos(online, 110112), 1) << "the row is written as SEFAZ answers";
    EXPECT_EQ(b.dm.SubstituicaoDoCupom(1)->situacao, "P");

    b.dm.conSQLite.Exec("DROP TRIGGER falha");
    EXPECT_EQ(Liquida().text(), "OK: 1") << log.Text();
    EXPECT_EQ(b.dm.SubstituicaoDoCupom(1)->situacao, "S");
    EXPECT_EQ(Requisicoes("RecepcaoEvento"), 1);
    EXPECT_EQ(Requisicoes("NfeConsultaProtocolo") > 0, true);
}

// A number the table does not hold settles nothing.
TEST_F(Liquidacao, SettlingAnUnknownNumberFails) {
    TFiscalLoja::CriaTabelaSubstituicoes(b.dm.conSQLite);
    EXPECT_EQ(b.dm.LiquidaSubstituicao(77, "S", "1").code(), Outcome::Failure);
}

struct CancelamentoVenda {
    const char* nome;
    int horasSubstituicao;
    const char* situacao;
    int tipoEvento;
};

void PrintTo(const CancelamentoVenda& c, std::ostream* os) { *os << c.nome; }

class LiquidacaoCancelamentos : public Liquidacao, public ::testing::WithParamInterface<CancelamentoVenda> {};

INSTANTIATE_TEST_SUITE_P(Sefaz, LiquidacaoCancelamentos,
                         ::testing::Values(CancelamentoVenda{"substituicao_primeiro", 168, "S", 110112},
                                           CancelamentoVenda{"substituicao_recusada", -1, "C", 110111}),
                         [](const ::testing::TestParamInfo<CancelamentoVenda>& i) {
                             return std::string(i.param.nome);
                         });

// A sale cancelled before its substitution was settled leaves no key
// authorised at SEFAZ: the on-line one is cancelled by substitution first
// (or by the ordinary cancellation when SEFAZ refuses that), the printed
// one by the sale's cancellation.
TEST_P(LiquidacaoCancelamentos, CancelledSaleLeavesNoAuthorisedKey) {
    const CancelamentoVenda& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Substituida(DateTime::Now()));
    Prazos().horasSubstituicao = c.horasSubstituicao;
    TEventosNFCe eventos(b.nfe, fontes);
    TSQLCupom cupom;
    const Status s = eventos.CancelarNFCe(cupom, 1, 1001, 7);
    ASSERT_TRUE(s.ok()) << s << "\n" << log.Text();
    EXPECT_FALSE(s.aviso()) << s;
    EXPECT_EQ(CStat(substituta), 101);
    EXPECT_EQ(CStat(online), 101);
    EXPECT_EQ(b.Linha(1).status, "X");
    EXPECT_EQ(b.dm.SubstituicaoDoCupom(1)->situacao, c.situacao);
    EXPECT_EQ(Eventos(online, c.tipoEvento), 1);
    EXPECT_EQ(Eventos(substituta, 110111), 1);
    EXPECT_EQ(Liquida().text(), "OK: 0");
}

// A sale whose on-line key is a fiscal pending item (SEFAZ refused its
// cancellation by substitution and the ordinary one): cancelling the sale
// cancels the printed key, tells the cashier which key stays authorised at
// SEFAZ and why, and keeps the pending item.
TEST_F(Liquidacao, CancellingASaleWithAFiscalPendingItemSaysWhichKeyStaysAuthorised) {
    ASSERT_NO_FATAL_FAILURE(Substituida(HorasAntes(3)));
    Prazos().horasForaDoPrazo = -1;
    ASSERT_EQ(Liquida().code(), Outcome::Refused) << log.Text();
    const TSubstituicaoNFCe pendencia = *b.dm.SubstituicaoDoCupom(1);
    ASSERT_EQ(pendencia.situacao, "F");
    ASSERT_FALSE(pendencia.motivo.empty());
    // The printed key, authorised well after the on-line one, is still
    // within the cancellation's deadline.
    Prazos().horasForaDoPrazo = 24;
    const int eventos = Requisicoes("RecepcaoEvento");

    TEventosNFCe cancelamento(b.nfe, fontes);
    TSQLCupom cupom;
    const Status s = cancelamento.CancelarNFCe(cupom, 1, 1001, 7);
    ASSERT_TRUE(s.ok()) << s << "\n" << log.Text();
    EXPECT_TRUE(s.aviso()) << s;
    EXPECT_TRUE(
        Contem(s.text(), "Pendência fiscal: NFC-e " + online + " segue autorizada na SEFAZ: " + pendencia.motivo))
        << s;
    EXPECT_EQ(CStat(substituta), 101);
    EXPECT_EQ(CStat(online), 100);
    EXPECT_EQ(Requisicoes("RecepcaoEvento"), eventos + 1) << "only the printed key's cancellation went";
    EXPECT_EQ(b.Linha(1).status, "X");
    EXPECT_EQ(b.dm.SubstituicaoDoCupom(1)->situacao, "F");
    const std::vector<TSubstituicaoNFCe> pendencias = b.dm.PendenciasFiscais();
    ASSERT_EQ(pendencias.size(), 1u);
    EXPECT_EQ(pendencias[0].chaveOriginal, online);
    EXPECT_EQ(pendencias[0].motivo, pendencia.motivo);
}

// The substitute cancelled while the on-line key stayed authorised (the
// sale's cancellation went before the settlement could run): the
// settlement cancels the on-line key instead of stopping on every run.
TEST_F(Liquidacao, SettlementCancelsTheOnLineKeyOfACancelledSubstitute) {
    ASSERT_NO_FATAL_FAILURE(Substituida(DateTime::Now()));
    std::string xMotivo, nProt;
    const auto protocolo = sim::Autorizados(*b.sefaz).Buscar(substituta)->nProt;
    ASSERT_EQ(EnviaCancelamentoDaChave(b.nfe, substituta, protocolo, "Venda cancelada pelo cliente", 1, xMotivo, nProt),
              135)
        << xMotivo;
    EXPECT_EQ(Liquida().text(), "OK: 1") << log.Text();
    EXPECT_EQ(CStat(online), 101);
    EXPECT_EQ(b.dm.SubstituicaoDoCupom(1)->situacao, "C");
    EXPECT_EQ(Eventos(online, 110111), 1);
}

// The voiding of a number SEFAZ never received, cut short after SEFAZ's
// answer (before the substitution was marked): the next run reads what
// the station holds, the event row or else the answer's file, and sends
// nothing again.
TEST_F(Liquidacao, HeldVoidingIsNotSentAgain) {
    for (const bool soArquivo : {false, true}) {
        SCOPED_TRACE(soArquivo ? "only the answer's file" : "the event row");
        if (soArquivo)
            b.dm.conSQLite.Exec("DELETE FROM pdv_cupom_evento");
        const int venda = soArquivo ? 3 : 1;
        // The on-line document signed and never sent.
        b.NovaVenda(venda);
        ASSERT_TRUE(b.cupom.CarregaCupom(b.dm.Comandos, venda).ok());
        b.nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
        ASSERT_TRUE(b.emissao->Gerador().GeraAssinaValidaNFCe([](const std::string&) {}, false).ok());
        const std::string nuncaEnviada = Chave();
        (void)b.dm.GravaChaveEnvio(venda, nuncaEnviada);
        const TSubstituicaoNFCe s = b.dm.ReservaSubstituicao(venda, venda, nuncaEnviada);
        ASSERT_FALSE(s.numero == venda);
        // Its substitute stands in its place (the table's key is all the
        // settlement needs before the voiding).
        ASSERT_TRUE(b.dm.DefineChaveSubstituta(s.numero, std::string(44, '1')).ok());
        const int antes = Requisicoes("NfeInutilizacao");
        EXPECT_TRUE(Liquida().ok()) << log.Text();
        EXPECT_EQ(Requisicoes("NfeInutilizacao"), antes + 1);
        EXPECT_EQ(b.dm.SubstituicaoDoCupom(venda)->situacao, "I");

        // Killed before the mark (and, second case, before the row).
        b.dm.conSQLite.Exec(
            Format("UPDATE %s SET situacao = 'P' WHERE numero = %d", TVendasLoja::kTabelaSubstituicoes, s.numero));
        if (soArquivo)
            b.dm.conSQLite.Exec("DELETE FROM pdv_cupom_evento");
        log.Clear();
        EXPECT_TRUE(Liquida().ok()) << log.Text();
        EXPECT_EQ(Requisicoes("NfeInutilizacao"), antes + 1) << "no voiding sent again\n" << log.Text();
        EXPECT_EQ(b.dm.SubstituicaoDoCupom(venda)->situacao, "I");
        EXPECT_EQ(b.dm.ConsultaInteiro("SELECT count(*) FROM pdv_cupom_evento WHERE cstat_fk = 102", -1), 1);
    }
}

// A voiding without SEFAZ's answer names the cause.
TEST_F(Liquidacao, OffLineVoidingNamesItsCause) {
    testing::LoopbackListener mudo;
    ASSERT_GT(mudo.Port(), 0);
    b.ApontaSefaz(mudo.Port(), Pki().CaCertFile());
    b.nfe.CarregaIniServicos(false);
    b.nfe.Configuracoes().WebServices().SetTimeOut(500);
    TEventosNFCe eventos(b.nfe, fontes);
    TSQLCupom numero;
    numero.num_cupom = 5;
    const Status s = eventos.InutilizarNFCe(numero, 1001, 0);
    EXPECT_EQ(s.code(), Outcome::Offline) << s;
    EXPECT_TRUE(StartsWith(s.text(), "Inutilização sem resposta da SEFAZ: ")) << s;
    EXPECT_NE(s.text(), "Inutilização sem resposta da SEFAZ: sem resposta");
}

}  // namespace
}  // namespace pdv::testes
