#pragma once
// The login screen's behaviour: the credentials, the back-office login with
// its local fall-back, the till-opening checks, the post-login
// synchronisation and the hand-over to the sale screen. The frame only
// shows TVisaoLogin and forwards the fields and the OK button. No Qt.
#include <functional>
#include <string>

#include "app/contextotelas.h"
#include "platform/status.h"
#include "records/retag_abertura.h"

namespace pdv {

class TSQLRetirada;

// What the login screen shows.
struct TVisaoLogin {
    enum class TFoco { Nenhum, Usuario, Senha };

    std::string Dados;  // "Loja: %.3d   PDV: %.3d"
    std::string RotuloUsuario = "Usuário:";
    std::string RotuloSenha = "Senha:";
    bool CredenciaisVisiveis = false;  // the two labels, the two fields and OK
    std::string Usuario;  // the user field's text (upper case)
    std::string Senha;  // the password field's text
    bool OkHabilitado = true;
    bool OkPadrao = false;  // OK is the default button
    std::string Mensagem;  // lblLoginErro
    bool MensagemVisivel = false;
    bool MensagemErro = false;  // red on white
    bool ProgressoVisivel = false;  // the synchronisation's bar (maximum 30)
    int Progresso = 0;
    TFoco Foco = TFoco::Nenhum;
};

// The sale screen as the login leaves it.
class IVendaAposLogin {
public:
    virtual ~IVendaAposLogin() = default;
    virtual void PreparaNovaVenda(bool livre, const std::string& mensagem) = 0;
    virtual void MostraPdvUsuario(std::int32_t numPdv, const std::string& usuario) = 0;
    virtual void EscondeAutorizacao() = 0;
    // The test-environment label: red with bold white text, shown or hidden.
    virtual void MostraHomologacao(bool visivel) = 0;
    // False when an unfinished sale or top-up was reopened.
    virtual bool VerificaPendencias(bool recupera) = 0;
    // The current sale with no product and zero amounts.
    virtual void MostraItemVendaVazio() = 0;
};

class TTelaLogin {
public:
    // The synchronisation after login: false when it stopped (its own
    // message already shown through Legenda).
    using TInicializaPDV = std::function<bool(TTelaLogin& tela)>;

    TTelaLogin(TContextoTelas& contexto, IVendaAposLogin& venda, TInicializaPDV inicializa);

    const TVisaoLogin& Visao() const { return visao_; }
    // Called whenever the shown state changed, before pending events run.
    std::function<void()> AoMudar;

    // Input forwarded by the frame.
    void DefineUsuario(const std::string& texto);
    void DefineSenha(const std::string& texto) { visao_.Senha = texto; }

    void InicializaTela();
    void FinalizaTela() {}

    void btnLoginOKClick() { ConfirmaLogin(); }
    void ConfirmaLogin();
    bool Login();
    bool LeCredenciais();
    std::string LeCampoUsuario();
    void HabilitaLogin(bool mostra);
    // A failed login step: the text, one sentence for the operator (a step
    // that gave none: kLoginNaoConcluido); the log gets "<tag> <text>", the
    // tag (the request's path, the routine) for the log only.
    void MensagemLogin(const std::string& tag, const std::string& texto);
    static constexpr const char* kLoginNaoConcluido =
        "Login não concluído: tente de novo; se continuar, chame o suporte.";
    // The end of a log-off, with the back office's answer to it (the main
    // window ran the uploads and the log-off): done (Ok), the till opening
    // and the operator are cleared and a remark of the answer is shown;
    // otherwise the operator stays logged in and the message says so and
    // why. Either way the fields and the button are offered again. True
    // when done.
    bool FimDoLogoff(const Status& resposta);
    // The message line without touching the logged-in state (the main
    // window's close request and log-off use it).
    void MostraMensagem(const std::string& texto, bool erro = false);

    // The synchronisation's status line and step bar.
    void Legenda(const std::string& texto);
    void Passo();

    bool Ocupado() const { return ocupado_; }

private:
    void Mostra();  // AoMudar, then pending events
    // The fields and the button offered again after a failure whose message
    // stays: the typed name kept, the password to type again.
    void OfereceCredenciais();
    // ConfirmaLogin's synchronisation and, once it is done, the sale page.
    void SincronizaEAbreVenda();
    // The status bar's progress bar emptied as a login ends, however it
    // ends: what the exchanges and the synchronisation's steps left on it
    // (a load that ended full) is over.
    void ZeraBarra();
    TRetaguarda& Cliente() const { return *ctx_.Retaguarda; }
    TEstadoTelas& Estado() const { return *ctx_.Estado; }

    TContextoTelas& ctx_;
    IVendaAposLogin& venda_;
    TInicializaPDV inicializa_;
    TVisaoLogin visao_;
    bool ocupado_ = false;  // the synchronisation runs from this screen
};

}  // namespace pdv
