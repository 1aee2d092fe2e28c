// The till's shift from the sale screen against the back-office simulator
// and the virtual receipt printer: opening, withdrawals and the closing with
// the double cash count, their rows, stubs and uploads.
#include "checkout/caixatela.h"

#include <gtest/gtest.h>

#include <map>

#include "checkout/contagemcaixa.h"
#include "checkout/servicoscaixa.h"
#include "checkout/tests/vendasimulador.h"
#include "printouts/canhotoscaixa.h"

namespace pdv::teste {
namespace {

class CaixaTelaTeste : public ComSupervisor<VendaNoSimulador> {
protected:
    void SetUp() override {
        ComSupervisor::SetUp();
        if (HasFatalFailure())
            return;
        artefato = "caixa/canhotos.png";
        Supervisora();
        permissoes.perm.Add() = TRetagTrans{1040, "Abertura", 5, 0};
        permissoes.perm.Add() = TRetagTrans{1030, "Retirada", 5, 0};
        permissoes.perm.Add() = TRetagTrans{1050, "Fechamento", 5, 0};
        TRetagConfigPagamento& dinheiro = cfg.layout.formas.Add();
        dinheiro.cod_tpag_fk = 1;
        dinheiro.rotulo = "DINHEIRO";
        PreencheAmbiente(canhotos.Ambiente());
        canhotos.Ambiente().Layout = &cfg.layout;
        servicosCaixa.Logoff = [this] { ++logoffs; };
    }

    // The panel of an operation confirmed by the supervisor.
    void Autoriza(const char* valor) {
        if (valor)
            auth.Informacao = valor;
        Supervisor();
    }
    void Conta(TContagemCaixa& c, const std::map<std::string, const char*>& contagens) {
        c.PreencheZeros();
        for (const auto& [campo, n] : contagens)
            c.Campo(campo)->texto = n;
    }

    TCanhotosCaixa canhotos{TAmbienteComprovantes{}};
    TServicosCaixa servicosCaixa{canhotos, sinc, impressora, venda};
    TCaixaTela caixa{venda, auth, dm, r, cfg.layout, servicosCaixa};
    int logoffs = 0;
};

// "Próximo" on a count with fields left empty or unreadable names the first
// of them in the order the panel shows them, which takes the focus.
TEST(ContagemCaixa, OMotivoNomeiaOPrimeiroCampoAPreencher) {
    const struct {
        const char* nome;
        std::map<std::string, const char*> contagens;  // the rest left empty
        const char* motivo;
        const char* foco;
    } casos[] = {
        {"nada", {}, "Informe a quantidade de R$ 200 (0 quando não houver)", "edtCedula200"},
        {"R$ 200 com 3",
         {{"edtCedula200", "3"}},
         "Informe a quantidade de R$ 100 (0 quando não houver)",
         "edtCedula100"},
        {"R$ 200 e R$ 50",
         {{"edtCedula200", "3"}, {"edtCedula50", "1"}},
         "Informe a quantidade de R$ 100 (0 quando não houver)",
         "edtCedula100"},
        {"em branco com espaços",
         {{"edtCedula200", " "}},
         "Informe a quantidade de R$ 200 (0 quando não houver)",
         "edtCedula200"},
        {"R$ 100 ilegível",
         {{"edtCedula200", "3"}, {"edtCedula100", "um"}},
         "Quantidade inválida de R$ 100: informe um número inteiro de 0 a 1000000",
         "edtCedula100"},
        {"R$ 100 negativo",
         {{"edtCedula200", "3"}, {"edtCedula100", "-1"}},
         "Quantidade inválida de R$ 100: informe um número inteiro de 0 a 1000000",
         "edtCedula100"},
        {"as cédulas contadas",
         {{"edtCedula200", "0"},
          {"edtCedula100", "0"},
          {"edtCedula50", "0"},
          {"edtCedula20", "1"},
          {"edtCedula10", "0"},
          {"edtCedula5", "0"},
          {"edtCedula2", "0"},
          {"edtCedula1", "0"}},
         "Informe a quantidade de 1 real (0 quando não houver)",
         "edtMoeda100"},
        {"só as moedas",
         {{"edtMoeda100", "2"}},
         "Informe a quantidade de R$ 200 (0 quando não houver)",
         "edtCedula200"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TContagemCaixa contagem;
        for (const auto& [campo, n] : c.contagens)
            contagem.Campo(campo)->texto = n;
        TRetagTroco numerario;
        Money total;
        EXPECT_EQ(contagem.Proximo(numerario, total), TContagemCaixa::Resultado::Invalida);
        EXPECT_EQ(contagem.MotivoInvalida(), c.motivo);
        EXPECT_STREQ(contagem.Campos()[static_cast<std::size_t>(contagem.Foco())].nome, c.foco);
        EXPECT_FALSE(contagem.Supervisor());
    }
    // The last coin alone empty; then the pass complete.
    TContagemCaixa contagem;
    contagem.PreencheZeros();
    contagem.Campo("edtMoeda1")->texto.clear();
    TRetagTroco numerario;
    Money total;
    EXPECT_EQ(contagem.Proximo(numerario, total), TContagemCaixa::Resultado::Invalida);
    EXPECT_EQ(contagem.MotivoInvalida(), "Informe a quantidade de 1 centavo (0 quando não houver)");
    contagem.Campo("edtMoeda1")->texto = "0";
    EXPECT_EQ(contagem.Proximo(numerario, total), TContagemCaixa::Resultado::PassaSupervisor);
    EXPECT_EQ(contagem.MotivoInvalida(), "");
}

// An amount left empty is asked for in words, whatever way the panel is
// confirmed, and is never taken as zero; each panel opens on a message line
// cleared of the operation before (fault: an empty withdrawal did nothing
// under the stale "OK: RETIRADA", an empty opening opened the till with
// R$ 0,00).
TEST_F(CaixaTelaTeste, ValorEmBrancoEPedidoEmPalavras) {
    venda.VerificaPendencias(false);
    ASSERT_EQ(estado.Caixa.Status(), TStatusCaixa::FaltaAbertura);
    const struct {
        const char* operacao;
        const char* valor;
        const char* resposta;
        int aberturas, retiradas;  // the rows after it
    } casos[] = {
        {"Abertura", "", "Valor em dinheiro em branco: digite o valor da abertura", 0, 0},
        {"Abertura", "  ", "Valor em dinheiro em branco: digite o valor da abertura", 0, 0},
        {"Abertura", "150,00", "OK: ABERTURA", 1, 0},
        {"Retirada", "", "Valor em dinheiro em branco: digite o valor da retirada", 1, 0},
        {"Retirada", "0,00", "Valor inválido: [0,00]", 1, 0},
        {"Retirada", "20,00", "OK: RETIRADA", 1, 1},
        {"Retirada", "", "Valor em dinheiro em branco: digite o valor da retirada", 1, 1},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.operacao) + " [" + c.valor + "]");
        if (std::string(c.operacao) == "Abertura")
            caixa.MenuAbertura();
        else
            caixa.MenuRetirada();
        ASSERT_TRUE(auth.Visivel);
        EXPECT_EQ(venda.MsgTexto, "");
        Autoriza(c.valor);
        EXPECT_EQ(venda.MsgTexto, c.resposta);
        EXPECT_TRUE(venda.MsgVermelha);
        EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_abertura"), c.aberturas);
        EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_retirada"), c.retiradas);
        if (auth.Visivel)
            EXPECT_EQ(auth.FocoAtual, TPainelAutorizacao::Foco::Informacao);
    }
    EXPECT_EQ(Texto("SELECT dinheiro_inicial FROM pdv_abertura"), "150");
}

TEST_F(CaixaTelaTeste, OpeningWithdrawalsAndTheClosingWithTheDoubleCount) {
    venda.VerificaPendencias(false);
    ASSERT_EQ(estado.Caixa.Status(), TStatusCaixa::FaltaAbertura);
    caixa.MenuRetirada();  // not offered without an opening
    EXPECT_FALSE(auth.Visivel);

    // Opening: the row, the stub, the upload.
    caixa.MenuAbertura();
    ASSERT_TRUE(auth.Visivel);
    Autoriza("150,00");
    ASSERT_EQ(venda.MsgTexto, "OK: ABERTURA");
    const std::string id = estado.Caixa.AberturaAtual.id_abertura;
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::CaixaLivre);
    EXPECT_EQ(Texto("SELECT dinheiro_inicial || '/' || id_usu_abertura FROM pdv_abertura"), "150/9");
    ASSERT_EQ(Enviados("aberturas").size(), 1u);
    EXPECT_EQ(Enviados("aberturas")[0].value("id_abertura", ""), id);
    EXPECT_EQ(Inteiro("SELECT enviada FROM pdv_abertura"), 1);

    // Withdrawals: nothing, more than the net value, then exactly it.
    caixa.MenuRetirada();
    Autoriza("0,00");
    EXPECT_EQ(venda.MsgTexto, "Valor inválido: [0,00]");
    EXPECT_TRUE(auth.Visivel);
    caixa.MenuRetirada();
    EXPECT_EQ(venda.MsgTexto, "") << "the panel opened on the answer of the attempt before";
    Autoriza("150,01");
    EXPECT_EQ(venda.MsgTexto, "Valor excede valor líquido!");
    EXPECT_EQ(Inteiro("SELECT count(*) FROM pdv_retirada"), 0);

    estado.Operador.Login.fechamento_requer_retirada = true;
    caixa.MenuFechamento();  // the initial cash must be withdrawn first
    EXPECT_EQ(venda.MsgTexto, "Faça primeiro uma retirada de 150,00");

    caixa.MenuRetirada();
    Autoriza("150,00");
    EXPECT_EQ(venda.MsgTexto, "OK: RETIRADA");
    EXPECT_EQ(Texto("SELECT sangria_dinheiro || '/' || eh_fechamento || '/' || id_supervisor FROM pdv_retirada"),
              "150/0/9");

    // The closing: the supervisor's count differs in two fields with the
    // same total, and is refused.
    caixa.MenuFechamento();
    ASSERT_TRUE(auth.ContagemVisivel);
    EXPECT_FALSE(auth.OkHabilitado);
    auth.Contagem.Campo("edtCedula50")->texto = "1";
    auth.Proximo();  // empty fields: the pass does not advance
    EXPECT_FALSE(auth.Contagem.Supervisor());
    EXPECT_STREQ(auth.Contagem.Campos()[auth.Contagem.Foco()].nome, "edtCedula200");
    // The operator is told which field to fill, and it has the focus.
    EXPECT_EQ(venda.MsgTexto, "Informe a quantidade de R$ 200 (0 quando não houver)");
    EXPECT_EQ(auth.FocoAtual, TPainelAutorizacao::Foco::Contagem);
    Conta(auth.Contagem, {{"edtCedula100", "um"}});
    auth.Proximo();
    EXPECT_EQ(venda.MsgTexto, "Quantidade inválida de R$ 100: informe um número inteiro de 0 a 1000000");
    Conta(auth.Contagem, {{"edtCedula100", "1"}, {"edtCedula50", "1"}, {"edtMoeda25", "2"}});
    auth.Proximo();
    ASSERT_TRUE(auth.Contagem.Supervisor());
    EXPECT_STREQ(auth.Contagem.RotuloPasso(), "Supervisor");
    EXPECT_EQ(venda.MsgTexto, "") << "the field's text ended with the cashier's pass";
    Conta(auth.Contagem, {{"edtCedula50", "3"}, {"edtMoeda25", "2"}});  // 150,50 as well
    auth.Proximo();
    EXPECT_EQ(venda.MsgTexto, "Contagem com divergência");
    EXPECT_TRUE(auth.Contagem.Campo("edtCedula100")->divergente);
    EXPECT_TRUE(auth.Contagem.Campo("edtCedula50")->divergente);
    EXPECT_FALSE(auth.Contagem.Campo("edtMoeda25")->divergente);
    EXPECT_FALSE(auth.OkHabilitado);
    EXPECT_FALSE(auth.Contagem.GruposHabilitados());

    auth.LimpaContagem();
    Conta(auth.Contagem, {{"edtCedula100", "1"}, {"edtCedula50", "1"}, {"edtMoeda25", "2"}});
    auth.Proximo();
    EXPECT_EQ(venda.MsgTexto, "") << "the divergence of the counts before is over";
    Conta(auth.Contagem, {{"edtCedula100", "1"}, {"edtCedula50", "1"}, {"edtMoeda25", "2"}});
    auth.Proximo();
    EXPECT_EQ(venda.MsgTexto, "");
    ASSERT_TRUE(auth.OkHabilitado);
    EXPECT_EQ(auth.Informacao, "150,50");
    EXPECT_EQ(auth.Contagem.RotuloSoma(TContagemCaixa::Grupo::Moedas), "M1: 0.50");
    Autoriza(nullptr);
    EXPECT_EQ(venda.MsgTexto, "OK: FECHAMENTO");

    const std::string trocoEsperado =
        R"({"troco":[{"cedula":true,"valor":100.0,"quant":1},{"cedula":true,"valor":50.0,"quant":1},)"
        R"({"cedula":false,"valor":0.25,"quant":2}]})";
    EXPECT_EQ(Texto("SELECT json_troco FROM pdv_retirada WHERE eh_fechamento = 1"), trocoEsperado);
    EXPECT_NE(std::find(visor.logConfig.begin(), visor.logConfig.end(), "json_troco = " + trocoEsperado),
              visor.logConfig.end());
    EXPECT_EQ(Texto("SELECT sangria_dinheiro FROM pdv_retirada WHERE eh_fechamento = 1"), "150.5");
    EXPECT_EQ(Inteiro("SELECT fechada FROM pdv_abertura"), 1);
    EXPECT_EQ(logoffs, 1);
    EXPECT_TRUE(estado.Caixa.AberturaAtual.id_abertura.empty());
    EXPECT_EQ(estado.Caixa.Status(), TStatusCaixa::FaltaAbertura);

    // The closed shift reached the back office with its closing (the
    // simulator keeps one row per opening: the closing replaced the
    // withdrawal posted before it).
    EXPECT_EQ(Enviados("aberturas").size(), 1u);
    EXPECT_EQ(Enviados("aberturas").back().value("fechada", false), true);
    const auto fechamentos = Enviados("fechamentos");
    ASSERT_FALSE(fechamentos.empty());
    EXPECT_EQ(fechamentos.back().value("eh_fechamento", false), true);
    EXPECT_EQ(fechamentos.back().value("id_abertura_fk", ""), id);
    EXPECT_EQ(fechamentos.back().value("json_troco", ""), trocoEsperado);
    EXPECT_EQ(Pedidos("/fechamentos"), 2);

    // The stubs on the receipt printer: opening, withdrawal, and the
    // closing's withdrawal and closing stubs.
    const std::string impresso = Impresso(4);
    std::size_t p = 0;
    for (const char* titulo : {"ABERTURA", "RETIRADA", "RETIRADA", "FECHAMENTO"}) {
        p = impresso.find(titulo, p);
        ASSERT_NE(p, std::string::npos) << titulo << log.Text();
        ++p;
    }
    int cortes = 0;
    impressoraVirtual.WithPrinter([&](pdvsim::EscPosPrinter& pr) { cortes = pr.Cuts(); });
    EXPECT_EQ(cortes, 4) << log.Text();
}

}  // namespace
}  // namespace pdv::teste
