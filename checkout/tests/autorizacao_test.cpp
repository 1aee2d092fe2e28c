#include "checkout/autorizacao.h"
#include "checkout/iautorizacao.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "backoffice/tlistasconfiguracao.h"
#include "checkout/tests/vendateste.h"
#include "platform/digest.h"
#include "platform/fileutils.h"
#include "platform/jsonstream.h"
#include "platform/sqlconnection.h"
#include "records/retag_permissoes.h"
#include "platform/strutils.h"

namespace pdv::teste {
namespace {

// The authorisation panel with the permissions and reasons of the cache
// files in tests/dados and two users of the local table: supervisor 9
// (level 5, card 123456, password "Chefe") and operator 5 (level 1, card
// 555).
class AutorizacaoTeste : public ComSupervisor<VendaTeste> {
protected:
    void SetUp() override {
        ComSupervisor::SetUp();
        const std::string dados = std::string(PDV_SOURCE_DIR) + "/checkout/tests/dados/";
        ASSERT_TRUE(retaguarda.CarregaPermissoes(cfg.permissoes, dados + "permissoes.conf").ok());
        ASSERT_TRUE(retaguarda.CarregaMotivos(cfg.motivos, dados + "justificativas.conf").ok());
        NiveisDoBanco();
        Supervisora();
        Usuario(5, "MARIA", 1, "caixa", 555);
    }
};

// A key outside the fields while the till waits for its opening tells the
// cashier to open it; once the supervisor's panel of the opening holds the
// entry, it tells of the operation in progress.
TEST_F(AutorizacaoTeste, AKeyDuringTheOpeningTellsOfThePanelDoingIt) {
    venda.DefineStatusCaixa(TStatusCaixa::FaltaAbertura);
    EXPECT_FALSE(venda.EntradaRecebeTecla());
    EXPECT_EQ(venda.MsgTexto, "Caixa sem abertura: abra o caixa (F9, Abertura) antes de vender");
    auth.SolicitaAutorizacao("Abertura");
    ASSERT_TRUE(auth.Visivel);
    EXPECT_FALSE(venda.EntradaRecebeTecla());
    EXPECT_EQ(venda.MsgTexto,
              "Leitura recusada: conclua ou cancele (ESC) a operação em andamento e leia o código de novo");
    auth.Cancela();
    EXPECT_FALSE(venda.Entrada.retidaPorPainel);
}

// A step's text leaves the message line when its step ends (the next
// panel, the panel closed, the uploads over), unless another text took its
// place.
TEST_F(AutorizacaoTeste, AStepsTextEndsWithItsStep) {
    AberturaDeHoje();
    const struct {
        const char* nome;
        std::function<void()> etapa;  // shows the step's text
        std::function<void()> fim;  // ends the step
        const char* depois;
    } casos[] = {
        {"ESC, then a panel", [&] { venda.MensagemEtapa("Pressionou ESC", true); },
         [&] { auth.SolicitaAutorizacao("Retirada"); }, ""},
        {"the uploads", [&] { venda.MensagemEtapa("Enviando motivos (0)..."); }, [&] { venda.FimEtapa(); }, ""},
        {"the supervisor's name, then ESC",
         [&] {
             auth.SolicitaAutorizacao("Retirada");
             auth.Informacao = "10,00";
             auth.Codigo = "123456";
             auth.Confirma();  // the password is missing: the name is shown
         },
         [&] { auth.Cancela(); }, ""},
        {"replaced by an error", [&] { venda.MensagemEtapa("Enviando motivos (0)..."); },
         [&] {
             venda.MensagemErro("Falha na conexão");
             venda.FimEtapa();
         },
         "Falha na conexão"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        c.etapa();
        EXPECT_FALSE(venda.MsgTexto.empty());
        c.fim();
        EXPECT_EQ(venda.MsgTexto, c.depois);
        auth.Cancela();
        venda.Mensagem("");
    }
}

TEST_F(AutorizacaoTeste, EveryOperationOfTheTable) {
    struct Caso {
        const char* nome;
        std::int32_t codigo;
        const char* rotulo;
        bool infoHabilitada;
        const char* informacao;  // typed before OK (when the field is enabled)
        bool justificativas;
    };
    const Caso casos[] = {
        {"Abertura", 1040, "Dinheiro:", true, "150,00", false},
        {"Retirada", 1030, "Dinheiro:", true, "20,00", false},
        {"Fechamento", 1050, "Fechamento", false, "", false},
        {"Cancelamento", 1060, "Nº do Cupom:", true, "3", true},
        {"Desconto no Total", 1090, "Desconto no Total", true, "5", true},
        {"Limpar Pagamento", 1120, "Limpar Pagamento", false, "", false},
        {"Abrir Gaveta", 1120, "Abrir Gaveta", false, "", false},
        {"Leitura X", 1150, "Leitura X", false, "", false},
        {"Reimprimir Cupom", 1020, "Nº do Cupom:", true, "3", false},
        {"Liberar pagamento", 1300, "PIX", false, "", false},
        {"Liberar POS", 1105, "Liberar POS", false, "", false},
        {"Menu Gerencial SiTef", 1100, "SiTef", false, "", false},
        {"Operação SiTef", 1110, "SiTef", false, "", false},
    };
    ASSERT_EQ(std::size(casos), OperacoesSupervisor().size());
    std::map<std::string, int> passos;
    for (const TOperacaoSupervisor& op : OperacoesSupervisor())
        auth.Passos[UpperCase(op.nome)] = [&passos, nome = UpperCase(op.nome)] {
            ++passos[nome];
            return Status::Ok();
        };
    int sitef = 0;
    auth.MenuGerencialSitef = [&sitef] { ++sitef; };
    auth.RotuloLiberacao = "PIX";
    auth.CodigoLiberacao = 1300;
    AberturaDeHoje();

    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        auth.SolicitaAutorizacao(c.nome);
        EXPECT_TRUE(auth.Visivel);
        EXPECT_FALSE(venda.Entrada.habilitado);
        EXPECT_EQ(auth.Operacao, c.nome);
        EXPECT_EQ(auth.CodTrans, c.codigo);
        EXPECT_EQ(auth.RotuloInfo, c.rotulo);
        EXPECT_EQ(auth.InfoHabilitada, c.infoHabilitada);
        EXPECT_EQ(auth.JustificativasVisiveis, c.justificativas);
        EXPECT_EQ(auth.ContagemVisivel, c.codigo == 1050);
        EXPECT_EQ(auth.TipoDescontoVisivel, c.codigo == 1090);
        // Cash is typed as every money field of the till (the cents filter).
        EXPECT_EQ(auth.InfoEmReais, c.codigo == 1040 || c.codigo == 1030);
        if (c.codigo == 1050) {  // the count first, then the supervisor
            EXPECT_FALSE(auth.OkHabilitado);
            auth.ZeraContagem();
            auth.Proximo();
            auth.ZeraContagem();
            auth.Proximo();
            EXPECT_EQ(auth.Informacao, "0,00");
        }
        if (c.infoHabilitada)
            auth.Informacao = c.informacao;
        EXPECT_TRUE(auth.OkHabilitado);
        Supervisor();
        const std::int32_t nivel = cfg.listas.NivelPermissao(c.codigo);
        if (nivel > 5) {  // 1060 needs 7; 1150 is not in the list: 999
            EXPECT_EQ(venda.MsgTexto, "Permissão negada (Nível 5)");
            EXPECT_TRUE(auth.Visivel);
            EXPECT_TRUE(auth.OkHabilitado);  // the supervisor may try again
            EXPECT_TRUE(auth.Codigo.empty());
            EXPECT_TRUE(auth.Senha.empty());
            EXPECT_NE(log.find("Nível mínimo: " + std::to_string(nivel)), std::string::npos);
            auth.Cancela();
            continue;
        }
        EXPECT_EQ(venda.MsgTexto, "OK: " + UpperCase(c.nome));
        EXPECT_FALSE(auth.Visivel);
        EXPECT_TRUE(venda.Entrada.habilitado);
        EXPECT_EQ(retaguarda.PontoVenda->IdSupervisor, 9);
    }
    EXPECT_EQ(cfg.listas.NivelPermissao(1150), 999);
    // Every step ran once but those of the two refused operations; the two
    // SiTef operations run the payment screen's administrative entry instead.
    EXPECT_EQ(passos.size(), 9u);
    EXPECT_EQ(passos.count("LEITURA X"), 0u);
    EXPECT_EQ(passos.count("CANCELAMENTO"), 0u);
    for (const auto& [nome, vezes] : passos)
        EXPECT_EQ(vezes, 1) << nome;
    EXPECT_EQ(sitef, 2);
}

// However an operation of the panel ends with the panel open (refused for
// the supervisor's level, failed by its step or by the panel's own checks,
// thrown by its step), OK is usable again, the card and the password are to
// be typed again, the focus is on what to correct and the panel still holds
// the sale's entry; with the cause corrected, OK runs the operation once and
// the panel closes. A confirmation taken while a step runs (an ENTER
// processed meanwhile) runs nothing.
TEST_F(AutorizacaoTeste, OkIsUsableAgainHoweverTheOperationEnds) {
    for (TRetagTrans& p : permissoes.perm)
        p.id_nivel = 5;  // the supervisor may do every operation of the table
    permissoes.perm.Add() = TRetagTrans{1150, "Leitura X", 5, 0};
    auth.RotuloLiberacao = "PIX";
    auth.CodigoLiberacao = 1300;
    AberturaDeHoje();

    enum class Fim { Feito, Recusado, Falhou, ValorInvalido, Divergencia, LancouDoSistema, LancouOutra };
    Fim fim = Fim::Feito;
    std::map<std::string, int> feitos;
    bool okDuranteOPasso = true;
    int passosEmCurso = 0;
    const auto passo = [&](const std::string& nome) {
        okDuranteOPasso = auth.OkHabilitado;
        if (++passosEmCurso == 1)
            auth.Confirma();  // ENTER taken while the step runs
        --passosEmCurso;
        switch (fim) {
            case Fim::Falhou:
                return Status::Refused("Recusado: " + nome);
            case Fim::LancouDoSistema:
                throw SqlError("Não foi possível gravar a venda: Disco cheio: libere espaço no disco", 13);
            case Fim::LancouOutra:
                throw std::out_of_range("vector::_M_range_check: __n (which is 3)");
            default:
                ++feitos[nome];
                return Status::Ok();
        }
    };
    for (const TOperacaoSupervisor& op : OperacoesSupervisor())
        auth.Passos[UpperCase(op.nome)] = [&passo, nome = UpperCase(op.nome)] { return passo(nome); };
    auth.MenuGerencialSitef = [&] { (void)passo("SITEF"); };
    const auto sitef = [](const std::string& nome) { return nome.find("SiTef") != std::string::npos; };
    const auto informacao = [](const std::string& nome) {
        return nome == "Abertura" || nome == "Retirada" ? "150,00" : nome == "Desconto no Total" ? "5" : "3";
    };

    struct Caso {
        std::string operacao;
        Fim fim;
    };
    std::vector<Caso> casos;
    for (const TOperacaoSupervisor& op : OperacoesSupervisor())
        for (Fim f : {Fim::Recusado, Fim::Falhou, Fim::LancouDoSistema, Fim::LancouOutra})
            if (f != Fim::Falhou || !sitef(op.nome))  // the TEF function tells its own failures
                casos.push_back({op.nome, f});
    casos.push_back({"Abertura", Fim::ValorInvalido});
    casos.push_back({"Retirada", Fim::ValorInvalido});
    casos.push_back({"Fechamento", Fim::Divergencia});

    for (const Caso& c : casos) {
        SCOPED_TRACE(c.operacao + " " + std::to_string(static_cast<int>(c.fim)));
        const std::string nome = UpperCase(c.operacao);
        const std::string feito = sitef(c.operacao) ? "SITEF" : nome;
        const int antes = feitos[feito];
        auth.SolicitaAutorizacao(c.operacao);
        if (c.operacao == "Fechamento") {
            auth.ZeraContagem();
            auth.Proximo();
            auth.ZeraContagem();
            auth.Proximo();
        }
        if (auth.InfoHabilitada && !auth.InfoSomenteLeitura)
            auth.Informacao = informacao(c.operacao);
        ASSERT_TRUE(auth.OkHabilitado);

        fim = c.fim;
        std::string mensagem;
        switch (c.fim) {
            case Fim::Recusado:
                mensagem = "Permissão negada (Nível 1)";
                break;
            case Fim::Falhou:
                mensagem = "Recusado: " + nome;
                break;
            case Fim::ValorInvalido:
                auth.Informacao = "12.50";
                mensagem = "Valor inválido: [12.50]";
                break;
            case Fim::Divergencia:
                auth.Contagem.Campos()[3].texto = "dois";
                mensagem = "Contagem com divergência";
                break;
            case Fim::LancouDoSistema:
                mensagem = "Operação \"" + c.operacao +
                           "\" interrompida: Não foi possível gravar a venda: Disco cheio: libere espaço no disco";
                break;
            case Fim::LancouOutra:
                mensagem = "Operação \"" + c.operacao +
                           "\" interrompida por uma falha inesperada (detalhes no log): confira o resultado antes de "
                           "repeti-la";
                break;
            case Fim::Feito:
                break;
        }
        if (c.fim == Fim::Recusado)
            Supervisor("555", "caixa");  // the operator's own card: level 1
        else
            Supervisor();
        EXPECT_EQ(venda.MsgTexto, mensagem);
        EXPECT_TRUE(venda.MsgVermelha);
        EXPECT_TRUE(auth.Visivel);
        EXPECT_TRUE(auth.OkHabilitado);
        EXPECT_TRUE(auth.Codigo.empty());
        EXPECT_TRUE(auth.Senha.empty());
        const bool informacaoEditavel = auth.InfoHabilitada && !auth.InfoSomenteLeitura;
        EXPECT_EQ(auth.FocoAtual, c.fim != Fim::Recusado && informacaoEditavel ? TPainelAutorizacao::Foco::Informacao
                                                                               : TPainelAutorizacao::Foco::Codigo);
        EXPECT_FALSE(venda.Entrada.habilitado);
        EXPECT_TRUE(venda.Entrada.retidaPorPainel);
        EXPECT_EQ(feitos[feito], antes);
        if (c.fim == Fim::LancouOutra) {
            EXPECT_NE(log.find("vector::_M_range_check"), std::string::npos);
            log.clear();
        }

        // The cause corrected, the supervisor's card and password again.
        fim = Fim::Feito;
        if (c.fim == Fim::ValorInvalido)
            auth.Informacao = "12,50";
        if (c.fim == Fim::Divergencia)
            auth.Contagem.Campos()[3].texto = "0";
        okDuranteOPasso = true;
        Supervisor();
        EXPECT_EQ(venda.MsgTexto, "OK: " + nome);
        EXPECT_FALSE(auth.Visivel);
        EXPECT_TRUE(venda.Entrada.habilitado);
        EXPECT_EQ(feitos[feito], antes + 1);
        EXPECT_FALSE(okDuranteOPasso);
    }
}

TEST_F(AutorizacaoTeste, TheSupervisorCardAndPasswordAreChecked) {
    int feitos = 0;
    auth.Passos["ABRIR GAVETA"] = [&feitos] {
        ++feitos;
        return Status::Ok();
    };
    auth.SolicitaAutorizacao("Abrir Gaveta");
    EXPECT_EQ(auth.FocoAtual, TPainelAutorizacao::Foco::Codigo);

    Supervisor("", "chefe");  // no code: only the focus moves
    EXPECT_EQ(auth.FocoAtual, TPainelAutorizacao::Foco::Codigo);
    Supervisor("0", "chefe");
    EXPECT_EQ(auth.FocoAtual, TPainelAutorizacao::Foco::Codigo);

    Supervisor("999999", "chefe");
    EXPECT_EQ(venda.MsgTexto, "Supervisor inválido");
    EXPECT_TRUE(auth.Codigo.empty());
    EXPECT_EQ(retaguarda.PontoVenda->IdSupervisor, -1);

    Supervisor("123456", "");
    EXPECT_EQ(venda.MsgTexto, "Supervisor: 9 - SUPERVISORA");
    EXPECT_EQ(auth.FocoAtual, TPainelAutorizacao::Foco::Senha);

    Supervisor("123456", "errada");
    EXPECT_EQ(venda.MsgTexto, "Autorização incorreta");
    EXPECT_TRUE(auth.OkHabilitado);

    Supervisor("555", "caixa");  // the operator's own card: level 1
    EXPECT_EQ(venda.MsgTexto, "Permissão negada (Nível 1)");
    EXPECT_EQ(feitos, 0);

    Supervisor("123456", "CHEFE");  // the password is upper-cased before its digest
    EXPECT_EQ(feitos, 1);
    EXPECT_EQ(log.find("chefe"), std::string::npos);
    EXPECT_EQ(log.find("CHEFE"), std::string::npos);
}

TEST_F(AutorizacaoTeste, AmountsJustificationsAndTheSaleInProgress) {
    auth.SolicitaAutorizacao("Abertura");
    auth.Informacao = "";
    Supervisor();
    EXPECT_EQ(auth.FocoAtual, TPainelAutorizacao::Foco::Informacao);  // an empty amount
    auth.Informacao = "12.50";
    Supervisor();
    EXPECT_EQ(venda.MsgTexto, "Valor inválido: [12.50]");

    auth.SolicitaAutorizacao("Cancelamento");
    ASSERT_EQ(auth.Justificativas, (std::vector<std::string>{"1. Desistencia do cliente", "3. Erro de digitacao"}));
    EXPECT_EQ(auth.FocoAtual, TPainelAutorizacao::Foco::Justificativa);
    EXPECT_EQ(auth.JustificativaSelecionada, 0);
    auth.JustificativaEscolhida(1);
    EXPECT_EQ(auth.ChaveJustificativa, 1003);
    EXPECT_EQ(auth.FocoAtual, TPainelAutorizacao::Foco::Informacao);

    auth.SolicitaAutorizacao("Desconto no Total");
    EXPECT_EQ(auth.MotivoCupomDesconto, 4005);
    auth.JustificativaEscolhida(1);
    EXPECT_TRUE(auth.VoucherHabilitado);
    EXPECT_TRUE(auth.InfoSomenteLeitura);
    EXPECT_EQ(auth.CodigoJustificativa("sem ponto"), 0);

    AberturaDeHoje();
    venda.DefineStatusCaixa(TStatusCaixa::CaixaLivre);
    venda.ProcessaDigitacao("12");
    auth.SolicitaAutorizacao("Cancelamento");  // a sale in progress: its number is voided
    EXPECT_EQ(auth.RotuloInfo, "Inutilizar");
    EXPECT_EQ(auth.Informacao, "*1*");
    EXPECT_TRUE(auth.InfoSomenteLeitura);
    auth.SolicitaAutorizacao("Desconto no Total");
    EXPECT_EQ(auth.RotuloInfo, "Desconto (Em %)");
    auth.SolicitaAutorizacao("Reimprimir Cupom");
    EXPECT_EQ(auth.Informacao, "1");  // the highest sale number

    auth.SolicitaAutorizacao("Outra coisa");  // not in the table: OK does nothing
    EXPECT_EQ(auth.CodTrans, -1);
    auth.Informacao = "1";
    Supervisor();
    EXPECT_TRUE(auth.Visivel);
    EXPECT_EQ(log.find("ExecutaProcessoAutorizado: OUTRA COISA"), std::string::npos);
}

// The run's own permissions (the back-office simulator's data folder that
// scripts/station serves) let its supervisor, level 5, do every operation of
// the panel that has a transaction code of its own.
TEST(PermissoesDaEstacao, OSupervisorFazTodaOperacaoDoPainel) {
    const std::optional<std::string> texto =
        ReadFileText(std::string(PDV_SOURCE_DIR) + "/simulators/backoffice/dados/permissoes.json");
    ASSERT_TRUE(texto);
    TRetagPermissoes permissoes;
    ASSERT_TRUE(DecodeJson(*texto, permissoes).ok());
    for (const TOperacaoSupervisor& op : OperacoesSupervisor()) {
        if (op.codTrans <= 0)
            continue;  // the released method's own code
        bool pode = false;
        for (int i = 0; i < permissoes.perm.Count(); ++i)
            pode =
                pode || (permissoes.perm.Items(i).cod_trans == op.codTrans && permissoes.perm.Items(i).id_nivel <= 5);
        EXPECT_TRUE(pode) << op.nome << " (" << op.codTrans << ")";
    }
}

}  // namespace
}  // namespace pdv::teste
