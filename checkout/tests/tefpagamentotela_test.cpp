// The TEF client plugged into the payment screen: a card payment typed on
// the screen runs the TEF loop on the library's stand-in, its menu shows on
// the screen's list, the approved payment is stored and, the sale paid, the
// pending transaction is confirmed before the sale is issued.
#include <cstdlib>
#include <filesystem>

#include "backoffice/tretaguarda.h"
#include "checkout/tefinicializa.h"
#include "checkout/tefpagamento.h"
#include "checkout/tests/pagamentoteste.h"

namespace pdv::testing {
namespace {

namespace fs = std::filesystem;

class SupervisorAceita : public ITefSupervisor {
public:
    Status VerificaSenha(std::int64_t, const std::string&, std::int32_t) override { return Status::Ok(); }
};

class SemImpressao : public ITefImpressao {
public:
    Status ImprimeCanhotoAvulso(const std::string&, const std::string&) override { return Status::Ok(); }
    Status ImprimeCanhotoRecarga(const TSQLRecarga&, std::int32_t) override { return Status::Ok(); }
    void AbrirGaveta() override {}
};

class TefNaTela : public PagamentoTeste {
protected:
    void SetUp() override {
        PagamentoTeste::SetUp();
        fs::copy_file(PDV_CLISITEF_LIB, tef.File(TCliSiTef::NomeLib));
        fs::permissions(tef.File(TCliSiTef::NomeLib), fs::perms::owner_all);
        ::setenv("PDV_CLISITEF_CENARIO", tef.File("cenario.txt").c_str(), 1);
        ::setenv("PDV_CLISITEF_CHAMADAS", tef.File("chamadas.txt").c_str(), 1);
        ::setenv("PDV_CLISITEF_PENDENTES", tef.File("pendentes.txt").c_str(), 1);
        std::ofstream(tef.File("cenario.txt")) << "inicia=10000|3\n"
                                                  "passo=10000|21|-1|0|0|A Vista;Parcelado;|1\n"
                                                  "passo=10000|0|132|0|0|00002\n"
                                                  "passo=10000|0|135|0|0|AUT777\n"
                                                  "passo=10000|0|121|0|0|VIA CLIENTE\n"
                                                  "passo=0|0|0|0|0|\n";
        estado.Operador.Login.pinpad = true;
        estado.DefineEstacao(r.PontoVenda.get());
        r.PontoVenda->Empresa = 1;
        r.PontoVenda->NumPdv = 3;
        emitente.pessoa.cpf_cnpj = 11222333000181;
        estacao.login.pinpad = true;
        sitef =
            std::make_unique<TTefSitef>(lib, adaptador, adaptador, supervisor, impressao, dm, *r.PontoVenda, estacao);
        inicializa = std::make_unique<TInicializaTef>(*sitef, r, estacao, emitente, adaptador);
        inicializa->PastaConfig = tef.Path();
        pagamento = std::make_unique<TPagamento>(estado, estacao, dm, layout, emitente, *listas, *retaguarda, ambiente,
                                                 emissao, &adaptador);
        pagamento->InicializaTela();
        adaptador.Liga(*pagamento, *sitef, *inicializa, emissao);
        ASSERT_EQ(inicializa->InicializaTEF(), Status::Ok());
    }
    void TearDown() override {
        pagamento.reset();
        inicializa.reset();
        sitef.reset();
        ::unsetenv("PDV_CLISITEF_CENARIO");
        ::unsetenv("PDV_CLISITEF_CHAMADAS");
        ::unsetenv("PDV_CLISITEF_PENDENTES");
        PagamentoTeste::TearDown();
    }

    TempFolder tef{"checkout-tef"};
    TCliSiTef lib;
    SupervisorAceita supervisor;
    SemImpressao impressao;
    TTefDoPagamento adaptador{estado};
    std::unique_ptr<TTefSitef> sitef;
    std::unique_ptr<TInicializaTef> inicializa;
};

TEST_F(TefNaTela, CartaoPelaTelaDePagamentoAteAEmissao) {
    Venda("100.00");
    Paga("3", "100,00");
    // The library's menu on the screen's list; ENTER there answers the loop.
    EXPECT_TRUE(pagamento->SitefAtivo());
    EXPECT_EQ(pagamento->Tela.lbxSitefMenu.linhas, (std::vector<std::string>{"A Vista", "Parcelado"}));
    EXPECT_EQ(pagamento->Tela.lbxSitefMenu.tag, 21);
    // ENTER on the screen's list, as the frame forwards it.
    pagamento->CliqueLista(0);
    pagamento->EnterLista();

    EXPECT_EQ(Pagamentos("cod_tpag_fk, valor_parcela, card_caut, band_sitef"), "3|100|AUT777|2\n");
    EXPECT_FALSE(pagamento->SitefAtivo());
    EXPECT_EQ(Valor("SELECT pendente FROM pdv_cupom_fiscal"), "0");  // confirmed before the issuing
    EXPECT_EQ(emissao.emissoes, 1);
    std::ifstream f(tef.File("chamadas.txt"));
    std::stringstream chamadas;
    chamadas << f.rdbuf();
    EXPECT_NE(chamadas.str().find("FinalizaFuncaoSiTefInterativo(1, \"1003"), std::string::npos) << chamadas.str();
    EXPECT_EQ(chamadas.str().find("DIVERGENCIA"), std::string::npos) << chamadas.str();
    EXPECT_FALSE(estado.Pagamento.Falha_Sitef);
    // The transaction's own texts ended with it.
    for (const char* texto : {"SITEF Interativo", "Aguarde, em processamento..."})
        EXPECT_NE(Mensagem(), texto);
}

TEST_F(TefNaTela, SemComunicacaoOfereceOTerminalNaProxima) {
    std::ofstream(tef.File("cenario.txt"), std::ios::trunc) << "inicia=10000|3\npasso=-5|0|0|0|0|\n";
    Venda("100.00");
    Paga("3", "100,00");
    EXPECT_TRUE(estado.Pagamento.Falha_Sitef);
    EXPECT_EQ(Pagamentos("count(*)"), "0\n");
    // The next card payment asks whether to use the card terminal.
    ambiente.resposta = 0;
    Paga("3", "100,00");
    ASSERT_FALSE(ambiente.perguntas.empty());
    EXPECT_EQ(ambiente.perguntas.back().rfind("Falha TEF: ", 0), 0u);
    EXPECT_EQ(pagamento->Tela.aba, TAbaPagamento::POS);
}

}  // namespace
}  // namespace pdv::testing
