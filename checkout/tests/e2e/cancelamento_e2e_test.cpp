// The sale screen's cancellation against the SEFAZ simulator: the number of
// the open sale voided, an authorised sale cancelled, each confirmed by the
// supervisor on the authorisation panel, the sale marked 'X' and the stub
// asked for; a voiding SEFAZ refuses leaves the sale open.
#include <gtest/gtest.h>

#include "checkout/servicoscancelamento.h"
#include "checkout/tests/e2e/telacancelamento.h"
#include "fiscal/issuing/tests/danfeteste.h"
#include "fiscal/issuing/tests/eventosteste.h"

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

}  // namespace
}  // namespace pdv::testes
