// The sale screen's cancellation against the SEFAZ simulator: the number of
// the open sale voided, an authorised sale cancelled, each confirmed by the
// supervisor on the authorisation panel, the sale marked 'X' and the stub
// asked for; a voiding SEFAZ refuses leaves the sale open; a voided sale
// whose mark the station did not store is finished at the next login, never
// reopened.
#include <gtest/gtest.h>

#include "checkout/servicoscancelamento.h"
#include "checkout/tests/e2e/telacancelamento.h"
#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/eventosteste.h"
#include "fiscal/issuing/verificacaoarquivos.h"
#include "platform/strutils.h"
#include "store/operacoespendentes.h"

namespace pdv::testes {
namespace {

constexpr std::int32_t kEmVenda = 4;

class DANFeMudo : public DANFeTeste {
public:
    void ImprimirDANFE(const TNFe*) override {}
    void ImprimirDANFEPDF(const TNFe*) override {}
    void ImprimirEVENTO(const TNFe*) override { ++eventos; }
    int eventos = 0;
};

class CancelamentoVenda : public EventosSefaz {
protected:
    void SetUp() override {
        EventosSefaz::SetUp();
        danfe_.SetVIRiNFe(&comp_.nfe);
        motivos_.tipos.Add() = TRetagMotivoTipo{1060, 2, "Cancelamento"};
        servicos_.CanhotoCancelamento = [this] { ++canhotos_; };
        tela_.Liga(servicos_);
    }
    // The voiding requests SEFAZ received.
    int Inutilizacoes() const {
        int n = 0;
        for (const sim::SefazRequisicao& r : sim_->Requisicoes())
            n += r.servico == "NfeInutilizacao" ? 1 : 0;
        return n;
    }
    std::string StatusVenda(int num) {
        return Texto("SELECT coalesce(status, '') FROM pdv_cupom_fiscal WHERE num_cupom = " + std::to_string(num));
    }

    DANFeMudo danfe_;
    TelaCancelamento tela_{dm_, emitente_, listas_, motivos_};
    TServicosCancelamento servicos_{eventos_, tela_.Cupom()};
    int canhotos_ = 0;
};

TEST_F(CancelamentoVenda, VendaAutorizadaCanceladaNaSefaz) {
    Venda(31);
    ASSERT_EQ(Autoriza(31).size(), 44u) << logComp_;
    EXPECT_EQ(tela_.Cancela("31"), "OK: CANCELAMENTO") << logComp_;
    EXPECT_EQ(StatusVenda(31), "X");
    EXPECT_EQ(Texto("SELECT tp_evento_fk || '|' || cstat_fk || '|' || justif FROM pdv_cupom_evento"),
              "110111|135|2007");
    EXPECT_EQ(canhotos_, 1);
    EXPECT_EQ(danfe_.eventos, 1);  // the cancellation receipt
}

TEST_F(CancelamentoVenda, NumeroDaVendaAbertaInutilizado) {
    Venda(32, 1, "");
    ASSERT_TRUE(tela_.Cupom().CarregaCupom(dm_.Comandos, 32).ok());
    tela_.DefineStatusCaixa(kEmVenda);
    // The panel shows the open sale's number between asterisks: a voiding.
    EXPECT_EQ(tela_.Cancela(""), "OK: CANCELAMENTO") << logComp_;
    EXPECT_EQ(StatusVenda(32), "X");
    EXPECT_EQ(Texto("SELECT cstat_fk FROM pdv_cupom_evento"), "102");
    EXPECT_EQ(canhotos_, 1);
    EXPECT_EQ(tela_.Cupom().num_cupom, 0);
    EXPECT_NE(tela_.StatusCaixa(), kEmVenda);  // no opening here: the panel's check says FALTA ABERTURA
}

TEST_F(CancelamentoVenda, NumeroJaUsadoDeixaAVendaAberta) {
    Venda(33);
    ASSERT_EQ(Autoriza(33).size(), 44u) << logComp_;
    Exec("UPDATE pdv_cupom_fiscal SET status = NULL WHERE num_cupom = 33");
    ASSERT_TRUE(tela_.Cupom().CarregaCupom(dm_.Comandos, 33).ok());
    tela_.DefineStatusCaixa(kEmVenda);
    EXPECT_EQ(tela_.Cancela(""), "[241] Rejeicao: Um numero da faixa ja foi utilizado");
    EXPECT_EQ(StatusVenda(33), "");
    EXPECT_EQ(canhotos_, 0);
    EXPECT_EQ(tela_.Cupom().num_cupom, 33);
}

// The open sale's number voided and its mark not stored (a trigger stands
// in for the full disk), then a new run: its login finishes the sale from
// what the station holds before the sale screen looks for an unfinished
// sale. The sale is 'X' and not reopened, so it is never paid and issued
// under a number SEFAZ voided (or may have); SEFAZ is asked again only for
// a grant the station did not store, and the voiding the synchronisation
// then asks for the 'X' sale is answered from the station. A sale of which
// a document left since (its key on the row) is the issuing's to settle:
// reopened as it was.
TEST_F(CancelamentoVenda, VendaInutilizadaSemAMarcaNaoReabreNoLogin) {
    const std::string cheio = "Disco cheio: libere espaço no disco";
    const auto recusa = [&](const std::string& quando) {
        return "CREATE TRIGGER disco_cheio " + quando + " BEGIN SELECT RAISE(ABORT, '" + cheio + "'); END";
    };
    const std::string semResposta = "Inutilização sem resposta da SEFAZ: ";
    const std::string naoGravada = "Inutilização registrada na SEFAZ, mas não gravada na estação: ";
    const struct {
        const char* caso;
        std::string gatilho;  // the write the full disk refuses
        bool sefazForaDoAr;  // from the voiding on, for good
        const std::string& dito;  // the cashier's line begins so
        bool marcadaNaHora;  // 'X' at once: SEFAZ granted the number
        bool chaveEnviada;  // a document of the sale left after the voiding
        int perguntasNoLogin;  // voidings sent to SEFAZ at the login
        bool marcada;  // 'X' after the login, not reopened
        std::size_t registradas;  // voidings left in the record
    } casos[] = {
        {"the sale's mark refused", recusa("BEFORE UPDATE OF status ON pdv_cupom_fiscal WHEN NEW.status = 'X'"), false,
         naoGravada, false, false, 0, true, 0},
        {"the voiding's row refused", recusa("BEFORE INSERT ON pdv_cupom_evento"), false, naoGravada, true, false, 1,
         true, 0},
        {"SEFAZ out of reach", "", true, semResposta, false, false, 0, true, 1},
        {"SEFAZ out of reach, an issue left since", "", true, semResposta, false, true, 0, false, 2},
    };
    int venda = 40;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        ++venda;
        const std::string numero = std::to_string(venda);
        Venda(venda, 1, "");
        Exec("UPDATE pdv_cupom_fiscal SET status = NULL WHERE num_cupom = " + numero);  // open
        ASSERT_TRUE(tela_.Cupom().CarregaCupom(dm_.Comandos, venda).ok());
        tela_.DefineStatusCaixa(kEmVenda);
        if (!c.gatilho.empty())
            Exec(c.gatilho);
        if (c.sefazForaDoAr)
            sim_->Stop();
        const std::string dito = tela_.Cancela("");
        EXPECT_TRUE(StartsWith(dito, c.dito)) << dito << logComp_;
        if (!c.gatilho.empty()) {
            EXPECT_NE(dito.find(cheio), std::string::npos) << dito;
            Exec("DROP TRIGGER disco_cheio");  // space back before the new run
        }
        EXPECT_EQ(StatusVenda(venda), c.marcadaNaHora ? "X" : "");
        if (c.chaveEnviada)
            Exec("UPDATE pdv_cupom_fiscal SET chave_acesso_fk = '35" + DateTime::Now().Format("yymm") +
                 "11222333000181650070000000" + numero + "1000000019' WHERE num_cupom = " + numero);

        // The new run: its login finishes what is pending, then the sale
        // screen looks for an unfinished sale.
        const int antes = Inutilizacoes();
        TEventosNFCe depois(comp_.nfe, fontes_);
        const Status concluido = TVerificacaoArquivos(depois).ConcluiOperacoesEArquivosFaltantes();
        EXPECT_EQ(concluido.ok(), !c.sefazForaDoAr) << concluido;
        EXPECT_EQ(Inutilizacoes() - antes, c.perguntasNoLogin);
        EXPECT_EQ(StatusVenda(venda), c.marcada ? "X" : "");
        TelaCancelamento novaTela(dm_, emitente_, listas_, motivos_);
        EXPECT_EQ(novaTela.VerificaPendencias("{ABERTURA-1}"), c.marcada);
        EXPECT_EQ(novaTela.Cupom().num_cupom, c.marcada ? 0 : venda);
        std::vector<TInutilizacaoPendente> registradas;
        ASSERT_TRUE(TOperacoesPendentes::AoLadoDe(dm_.conSQLite.Path()).Inutilizacoes(registradas).ok());
        EXPECT_EQ(registradas.size(), c.registradas);
        if (c.sefazForaDoAr)
            continue;
        EXPECT_EQ(
            Texto("SELECT count(*) FROM pdv_cupom_evento WHERE cstat_fk IN (102, 563) AND substr(chave_acesso_fk, "
                  "26, 9) = '" +
                  Format("%.9d", venda) + "'"),
            "1");
        // The synchronisation voids the numbers of the 'X' sales: this one
        // is answered from what the station holds.
        const int feitas = Requisicoes();
        TSQLCupom cupom;
        ASSERT_TRUE(cupom.CarregaCupom(dm_.Comandos, venda).ok());
        const Status sincronizada = depois.InutilizarNFCe(cupom, 1001, 0);
        EXPECT_TRUE(sincronizada.ok()) << sincronizada;
        EXPECT_EQ(Requisicoes(), feitas);
    }
}

}  // namespace
}  // namespace pdv::testes
