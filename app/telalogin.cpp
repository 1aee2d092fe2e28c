#include "app/telalogin.h"

#include <exception>

#include "app/registrologin.h"

#include "backoffice/tpontovenda.h"
#include "backoffice/tretaguarda.h"
#include "checkout/duranteoperacao.h"
#include "checkout/sessaopdv.h"
#include "checkout/textoexcecao.h"
#include "platform/datetime.h"
#include "platform/digest.h"
#include "platform/log.h"
#include "platform/strutils.h"
#include "store/tdtmpdv.h"
#include "store/tsessaopdv.h"

namespace pdv {

namespace {

std::string HoraLocal() { return DateTime::Now().Format("hh:nn:ss"); }

}  // namespace

TTelaLogin::TTelaLogin(TContextoTelas& contexto, IVendaAposLogin& venda, TInicializaPDV inicializa)
    : ctx_(contexto), venda_(venda), inicializa_(std::move(inicializa)) {}

void TTelaLogin::Mostra() {
    if (AoMudar)
        AoMudar();
    if (ctx_.Navegacao)
        ctx_.Navegacao->ProcessaEventos();
}

void TTelaLogin::InicializaTela() { GravaLog(" * LOGIN"); }

void TTelaLogin::DefineUsuario(const std::string& texto) { visao_.Usuario = UpperCase(texto); }

std::string TTelaLogin::LeCampoUsuario() {
    const std::string usuario = Trim(visao_.Usuario);
    if (usuario.empty() && visao_.CredenciaisVisiveis)
        visao_.Foco = TVisaoLogin::TFoco::Usuario;
    return usuario;
}

void TTelaLogin::HabilitaLogin(bool mostra) {
    const TPontoVenda& pv = *Cliente().PontoVenda;
    visao_.Dados = Format("Loja: %.3d   PDV: %.3d", pv.Empresa, pv.NumPdv);
    visao_.RotuloUsuario = "Usuário:";
    visao_.CredenciaisVisiveis = mostra;
    if (mostra) {
        visao_.Usuario.clear();
        visao_.Senha.clear();
        visao_.Foco = TVisaoLogin::TFoco::Usuario;
        visao_.OkPadrao = true;
        if (ctx_.Navegacao) {
            ctx_.Navegacao->ZeraProgresso();
            ctx_.Navegacao->MostraIcone(TIconeStatus::Aplicacao, 4);
        }
    }
    visao_.MensagemVisivel = false;
    Mostra();
}

void TTelaLogin::MensagemLogin(const std::string& tag, const std::string& texto) {
    // A failed login step leaves nobody logged in; the typed name stays.
    const std::string usuario = visao_.Usuario;
    Estado().Operador.LimpaSessao();
    Mostra();
    visao_.Usuario = usuario;
    // The operator reads the sentence; the step's tag (a path, a routine)
    // goes to the log with it.
    visao_.Mensagem = Trim(texto).empty() ? std::string(kLoginNaoConcluido) : texto;
    visao_.MensagemErro = true;
    visao_.MensagemVisivel = true;
    GravaLog(tag.empty() ? visao_.Mensagem : tag + " " + visao_.Mensagem);
    visao_.Senha.clear();
    if (visao_.CredenciaisVisiveis)
        visao_.Foco = TVisaoLogin::TFoco::Senha;
    Mostra();
}

void TTelaLogin::MostraMensagem(const std::string& texto, bool erro) {
    visao_.Mensagem = texto;
    visao_.MensagemErro = erro;
    visao_.MensagemVisivel = true;
    Mostra();
}

void TTelaLogin::Legenda(const std::string& texto) {
    visao_.Mensagem = texto;
    visao_.MensagemErro = false;
    visao_.MensagemVisivel = true;
    Mostra();
}

void TTelaLogin::Passo() {
    visao_.ProgressoVisivel = true;
    if (visao_.Progresso < 30)
        ++visao_.Progresso;
    Mostra();
}

bool TTelaLogin::LeCredenciais() {
    const std::string usuario = LeCampoUsuario();
    if (usuario.empty())
        return false;
    if (visao_.Senha.empty()) {
        if (visao_.CredenciaisVisiveis)
            visao_.Foco = TVisaoLogin::TFoco::Senha;
        return false;
    }
    TRetaguarda& c = Cliente();
    c.PontoVenda->Usuario = usuario;
    c.SenhaMD5 = MD5Hex(UpperCase(visao_.Senha));
    const auto& v = ctx_.Versao;
    c.UserAgent = Format("PDV %d.%d.%.02d.%d", v[0], v[1], v[2], v[3]);
    return true;
}

bool TTelaLogin::Login() {
    if (!LeCredenciais()) {
        MensagemLogin("*", "Digite a senha");
        return false;
    }
    TRetaguarda& c = Cliente();
    TEstadoTelas& estado = Estado();
    TRetagLogin& login = estado.Operador.Login;
    TStatusCaixa& caixa = estado.Caixa;

    const Status resposta = c.WS_Login_Post(login, estado.IPCliente, estado.ContadorMercadorias, ctx_.Progresso);
    if (resposta.ok()) {
        // What a local login needs, kept on the disk before anything is done
        // with this login: however the program ends from here on, the next
        // login with the back office out of reach finds it.
        const std::string arquivo = ctx_.PastaConfig.empty() ? std::string() : ctx_.PastaConfig + "pdv.ini";
        if (const Status registro = RegistraLoginOnline(arquivo, login, c); !registro.ok())
            GravaLog("Registro do login on-line para o login local não gravado: " + registro.text());
    } else if (resposta.code() == Outcome::Offline) {
        login.token.clear();
        GravaLog("Login local (" + resposta.text() + ")");
        if (!ctx_.Dados) {
            MensagemLogin("", TLoginLoja::kSemBaseLocal);
            return false;
        }
        TSessaoPdv sessao = SessaoDe(c);
        if (const Status local = ctx_.Dados->LoginLocal(sessao, login, caixa.AberturaAtual); !local.ok()) {
            MensagemLogin("", local.text());
            return false;
        }
        TPontoVenda& pv = *c.PontoVenda;
        pv.IdUsuario = sessao.IdUsuario;
        pv.Usuario = sessao.Usuario;
        pv.Logado = sessao.Logado;
        login.user_id = sessao.IdUsuario;
        login.usuario = sessao.Usuario;
        // The back office answering again, the station opens its session
        // with this login: what the till sells meanwhile goes up then.
        c.LoginLocalFeito(estado.IPCliente, estado.ContadorMercadorias);
    } else {
        MensagemLogin("/login/", resposta.text());
        return false;
    }

    if (ctx_.Navegacao)
        ctx_.Navegacao->MostraIcone(TIconeStatus::Aplicacao, 5);
    Mostra();

    TRetagAbertura& nuvem = caixa.AberturaNuvem;
    nuvem = TRetagAbertura{};
    const Status aberturas = c.WS_Aberturas_Get(ctx_.Progresso, nuvem, "");
    if (aberturas.code() == Outcome::Offline) {
        nuvem.abertura.id_abertura.clear();
    } else if (!aberturas.ok()) {
        MensagemLogin("WS_Aberturas_Get", aberturas.text());
        return false;
    }

    if (ctx_.Dados && ctx_.Dados->VerificaTabelas()) {
        TCaixaLoja& dm = *ctx_.Dados;
        try {
            if (!nuvem.abertura.id_abertura.empty()) {
                if (nuvem.abertura.id_usuario_fk <= 0)
                    nuvem.abertura.id_usuario_fk = static_cast<std::int32_t>(login.user_id);
                const Status verifica = dm.VerificaAbertura(nuvem, 1);
                GravaLog("VerificaAbertura() = " + verifica.text());
                if (!verifica.ok()) {
                    MensagemLogin("VerificaAbertura()", verifica.text());
                    return false;
                }
            }
            const Status atual = dm.BuscaAberturaAtual(SessaoDe(c), caixa.AberturaAtual);
            if (!atual.ok()) {
                MensagemLogin("BuscaAberturaAtual()", atual.text());
                return false;
            }
            GravaLog(Format("[%s] AbertAtual (%s) = %s", HoraLocal().c_str(), atual.text().c_str(),
                            caixa.AberturaAtual.id_abertura.c_str()));
            dm.UltimoFechamento(caixa.UltimoFechamento);
        } catch (const std::exception& e) {
            MensagemLogin("", TextoParaOperador("BuscaAberturaAtual()", &e));
            return false;
        }
    }
    GravaLog(Format("[%s] UltimoCupom = %lld", HoraLocal().c_str(), static_cast<long long>(login.ultimo_cupom)));
    return true;
}

void TTelaLogin::ZeraBarra() {
    if (ctx_.Navegacao)
        ctx_.Navegacao->ZeraProgresso();
}

void TTelaLogin::OfereceCredenciais() {
    visao_.CredenciaisVisiveis = true;
    visao_.Senha.clear();
    visao_.Foco = Trim(visao_.Usuario).empty() ? TVisaoLogin::TFoco::Usuario : TVisaoLogin::TFoco::Senha;
    visao_.OkPadrao = true;
    visao_.OkHabilitado = true;
    visao_.ProgressoVisivel = false;
    if (ctx_.Navegacao)
        ctx_.Navegacao->RestauraLinhaAjuda();
}

bool TTelaLogin::FimDoLogoff(const Status& resposta) {
    const bool feito = resposta.ok();
    if (feito) {
        Estado().Caixa.AberturaAtual.Limpa();
        Estado().Operador.LimpaSessao();
    }
    // Whatever the back office answered, the page offers its fields and its
    // button: a login there opens a new session.
    HabilitaLogin(true);
    visao_.ProgressoVisivel = false;
    visao_.Progresso = 0;
    if (!feito)
        MostraMensagem(Format("Logoff não confirmado pela retaguarda (%s): o operador segue com login ativo. Faça "
                              "login para voltar à venda ou feche o programa.",
                              Trim(resposta.text()).c_str()),
                       true);
    else if (resposta.aviso())
        MostraMensagem(resposta.text());
    else
        Mostra();
    GravaLog(feito ? "Logoff concluído" : "Logoff não confirmado: " + resposta.text());
    return feito;
}

void TTelaLogin::ConfirmaLogin() {
    if (ocupado_)
        return;
    // What is typed on the page is a login, whoever is still logged in (a
    // log-off the back office did not confirm, a synchronisation that
    // failed): the session is the new one. Only OK with the fields hidden
    // runs the synchronisation again for the operator logged in.
    const bool digitado = visao_.CredenciaisVisiveis;
    if (!digitado)
        HabilitaLogin(true);
    if (digitado || !Estado().Operador.Logado()) {
        if (!Login()) {
            ZeraBarra();
            return;
        }
        HabilitaLogin(false);
    }
    {
        // Busy while the synchronisation runs and the sale page opens; the
        // page's button usable again however that ends, an exception too.
        const TDuranteOperacao ocupado(ocupado_, true);
        const TDuranteOperacao sincronizacao(Estado().Ocupado.Sincronizacao, true);
        const TDuranteOperacao ok(visao_.OkHabilitado, false);
        SincronizaEAbreVenda();
    }
    ZeraBarra();
    Mostra();
}

void TTelaLogin::SincronizaEAbreVenda() {
    Mostra();
    if (ctx_.Navegacao)
        ctx_.Navegacao->LinhaAjuda("AGUARDE");
    visao_.Progresso = 0;
    visao_.ProgressoVisivel = true;

    bool sincronizou = false;
    try {
        sincronizou = inicializa_ && inicializa_(*this);
    } catch (const std::exception& e) {
        Legenda("A sincronização parou: " + TextoParaOperador("InicializaPDV()", &e));
    }
    if (!sincronizou) {
        // The failing step's message stays, and the page offers its fields
        // and its button again: a new login runs the synchronisation again.
        GravaLog("InicializaPDV() falhou");
        visao_.MensagemErro = true;
        visao_.MensagemVisivel = true;
        OfereceCredenciais();
        return;
    }

    visao_.Mensagem = "Abrindo página de venda...";
    visao_.MensagemErro = false;
    visao_.MensagemVisivel = true;
    GravaLog(visao_.Mensagem);
    if (ctx_.Navegacao)
        ctx_.Navegacao->MostraPagina(Pagina::Venda);
    Mostra();
    const TRetagLogin& login = Estado().Operador.Login;
    venda_.PreparaNovaVenda(false, "");
    venda_.MostraPdvUsuario(Cliente().PontoVenda->NumPdv, login.usuario);
    venda_.EscondeAutorizacao();
    venda_.MostraHomologacao(!login.producao);
    if (venda_.VerificaPendencias(true))
        venda_.MostraItemVendaVazio();
}

}  // namespace pdv
