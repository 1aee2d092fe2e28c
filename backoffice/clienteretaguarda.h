#pragma once

#include <chrono>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/configconexao.h"
#include "backoffice/configestacao.h"
#include "backoffice/tpontovenda.h"
#include "records/iprogress.h"
#include "records/retag_login.h"
#include "records/retag_ping.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/httpclient.h"
#include "platform/jsonstream.h"
#include "platform/status.h"

namespace pdv {

// The core of the back-office client: the connection settings, the mirror
// of the station settings, the station record with the session, and the
// transport every endpoint goes through (login, log-off and ping too).
// The endpoint groups are built on it (recursosretaguarda.h,
// catalogoretaguarda.h, consultasretaguarda.h, enviosretaguarda.h,
// pagamentosretaguarda.h); TRetaguarda holds them all.
//
// Every exchange is an HTTPS request to Servidor with HTTP Basic
// authentication; the peer's certificate is always verified, against
// ArquivoCA when set, else against the system's trust store. Results are
// Status values: Ok, Offline (with a text beginning with "OFFLINE" when the
// request was not even sent), Refused (the back office said no, its
// message the text), DataError (an answer that does not decode) or Failure;
// the text is the operator's message: never an answer's raw body, a path or
// the peer's reason phrase, which go to the log.
class TClienteRetaguarda : public TConfigConexao, public TConfigEstacao {
public:
    TClienteRetaguarda();
    virtual ~TClienteRetaguarda();
    TClienteRetaguarda(const TClienteRetaguarda&) = delete;
    TClienteRetaguarda& operator=(const TClienteRetaguarda&) = delete;

    std::vector<std::string> Resposta;  // reply of the latest request, one line per line
    TRetagPing Ping;  // reads the resp of a refused login
    FormatSettings Formato;
    std::unique_ptr<TPontoVenda> PontoVenda;
    std::string SenhaMD5;
    std::string SenhaSupervisor;
    DateTime DataMovimento;  // business date: the local date at creation
    std::string UltimaResposta;
    std::string UltimoRecurso;

    // GET of path from the classic API (api 1) or the v2 API (api 2). No
    // token or contingency: an "OFFLINE" line in resposta and Offline with
    // it, nothing sent. Then up to six reachability pings (200 ms after each
    // failed one). Ok when the answer had a status from 100 to 299; its body
    // is in resposta. Otherwise the downloader's status: an error answer
    // keeps its body in resposta (a Failure with TextoErroHttp); no answer
    // leaves resposta empty (Offline with the cause). A 401 to the session's
    // token opens a new session (RenovaSessao) and the GET goes once more.
    Status WS_Get(const std::string& caminho, std::vector<std::string>& resposta, const std::string& token,
                  IProgress* progresso, int api);
    // POST (tipo 1 classic, 2 v2), PUT (tipo 3 v2) or DELETE (tipo 4 v2,
    // no body) of a form-typed body,
    // after one reachability ping. Ok only for status 200 with its body in
    // resposta; an error body under 250 bytes is kept, a longer one replaced
    // by "COMANDO %s: ERRO %d (%s)" (logged; a Failure with TextoErroHttp,
    // without the path or the peer's reason phrase); no answer
    // leaves resposta empty (Offline with the cause: HttpTextoDaFalha). A
    // 401 to the session's token opens a new session and the request goes
    // once more, as WS_Get.
    Status WS_Post(const std::string& caminho, const std::string& corpo, std::vector<std::string>& resposta,
                   const std::string& token, int tipo);

    // The back office forgot the station's session (its restart, an
    // expiry) and the station could not open a new one by itself: a
    // cashier has to log in. Set by a 401 that RenovaSessao could not mend,
    // cleared by the next login (or a log-off). Meanwhile every request
    // with that session's token waits for the login unsent: Refused with
    // kTextoLoginNecessario, as the 401 would have ended.
    bool LoginNecessario() const { return loginNecessario_; }
    // What the operator is told then (the Refused text of the request).
    static constexpr const char* kTextoLoginNecessario =
        "Login necessário: a retaguarda encerrou a sessão deste PDV. Saia pelo menu (Sair) e faça login novamente.";
    // Runs the system's "ping" once for host, for at most limiteMs; true
    // when it exited with 0.
    bool PingSistemaOperacional(const std::string& host, int limiteMs = 10000);
    // Starts now, in the background, the reachability ping of the next
    // WS_Post, so that it runs while the caller waits on something else
    // (the issuing starts it as it sends a document to SEFAZ, and uploads
    // the document once SEFAZ has authorised it). That WS_Post takes its
    // answer as its one ping when it comes within kValidadeVerificacao of
    // the start; a later one, or one for another host, pings again. A
    // check already started and still recent is left to run.
    void AntecipaVerificacao();
    static constexpr std::chrono::seconds kValidadeVerificacao{5};
    // A server given as "user:pass@host" without its user information: what
    // a command line or a log may show of it.
    static std::string HostSemUsuario(const std::string& servidor);
    void GravaLog(const std::string& texto);

    // Logs the operator in with Usuario and SenhaMD5: Ok (token and session
    // fields set) or the message to show; Offline with a text beginning with
    // "OFFLINE" when the back office is out of reach, or with the cause of
    // an exchange that brought no answer (HttpTextoDaFalha); DataError
    // naming an answer that cannot be read (RespostaIlegivel). The exchange is
    // bounded by TempoLimiteLogin; progresso, when given, is called while it
    // waits so the window keeps processing its events.
    Status WS_Login_Post(TRetagLogin& login, const std::string& ip, std::int32_t mercadorias,
                         IProgress* progresso = nullptr);
    // The login request itself: Ok for status 200 (body in resposta).
    Status WS_LoginPost(const std::string& caminho, std::vector<std::string>& resposta, const std::string& ip,
                        std::int32_t mercadorias, IProgress* progresso);
    // A cashier's login made locally (the back office out of reach), with
    // the operator and password digest it left in PontoVenda and SenhaMD5:
    // a login all the same, so LoginNecessario is cleared. It is a new
    // session, as a login on line is: a session still held (a log-off the
    // back office did not confirm, a login whose synchronisation failed,
    // another operator's) is dropped, and no request carries its token
    // again. The first WS_Get or WS_Post that finds the back office opens
    // the session with those credentials (address ip and catalogue count
    // mercadorias) and goes with its token, so what waited goes up without
    // another login, under this operator; a login the back office refuses
    // then sets LoginNecessario.
    void LoginLocalFeito(const std::string& ip, std::int32_t mercadorias);
    // Ok when the back office confirmed; then the session (and the token)
    // is cleared. A session the back office ended already (a 401 to it,
    // now or before: LoginNecessario) has nothing left to end: it is
    // cleared the same way, OkComAviso with kTextoSessaoJaEncerrada, and no
    // login is made to close it.
    Status WS_Logoff_Post();
    static constexpr const char* kTextoSessaoJaEncerrada =
        "Logoff concluído: a retaguarda já havia encerrado a sessão deste PDV. O que ainda não foi enviado segue "
        "após o próximo login.";
    // A log-off after a local login that opened no session: done, nothing
    // sent.
    static constexpr const char* kTextoLogoffSemSessao =
        "Logoff concluído: o login foi feito com a retaguarda fora do ar e não abriu sessão nela. O que ainda não "
        "foi enviado segue após o próximo login.";
    // Latest and minimum program builds into VersaoUltima and VersaoMinima;
    // Ok when the back office answered "OK".
    Status WS_Ping_Get(IProgress* progresso);

    // What the log may show of a request's or an answer's text: while a
    // request carries customer data, its CPF/CNPJ, e-mail and phone masked.
    std::string TextoLog(const std::string& texto) const;

    // The reply list as one text: every line followed by a line feed.
    std::string TextoResposta() const;
    static std::string TextoDe(const std::vector<std::string>& linhas);

protected:
    // The record's JSON: its own Json() when it writes itself (a record
    // whose texts come from its sub-objects), else its keys in order.
    template <JsonRecord R>
    static bool CodificaCorpo(const R& registro, std::string& corpo) {
        try {
            if constexpr (requires {
                              { registro.Json() } -> std::convertible_to<std::string>;
                          })
                corpo = registro.Json();
            else
                corpo = EncodeJson(registro);
            return true;
        } catch (const std::exception& e) {
            corpo = e.what();
            return false;
        }
    }

private:
    friend class SigiloDadosPessoais;
    bool sigiloso_ = false;  // the current request carries customer data
    std::string caminhoLog_;  // its path as the log may show it ("" = as it is)
    std::string Alvo(int porta, const std::string& caminho) const;
    bool Alcancavel(int tentativas, int esperaMs, int limiteMs = 10000);
    std::string HostAlcancavel() const;
    // The one ping of a POST: the one started ahead when it is recent,
    // else one run now.
    bool AlcancavelParaEnvio();
    std::future<bool> verificacao_;  // started by AntecipaVerificacao
    std::chrono::steady_clock::time_point inicioVerificacao_{};
    std::string hostVerificacao_;  // the host it pings
    // False (and a log line) when the answer's body with its decoding
    // would pass TamanhoMaximoResposta.
    bool CabeNoLimite(const std::string& corpo) const;
    // The login's deadline while one runs (TempoLimiteLogin from its start).
    std::chrono::steady_clock::time_point prazoLogin_{};
    HttpRequest NovoPedido(const std::string& token) const;
    // The cause of an exchange that brought no usable answer: the
    // transport's failure, or an answer past TamanhoMaximoResposta.
    std::string CausaSemResposta(HttpResponse r) const;

    // The exchanges themselves, with the answer's HTTP status (0: none).
    Status Get(const std::string& caminho, std::vector<std::string>& resposta, const std::string& token,
               IProgress* progresso, int api, long& codigo);
    Status Post(const std::string& caminho, const std::string& corpo, std::vector<std::string>& resposta,
                const std::string& token, int tipo, long& codigo);
    // What WS_Get and WS_Post share around their request (envia, given the
    // token it goes with, sets the answer's HTTP status): held unsent while
    // a login is needed (AguardaLogin), after a local login the session
    // opened first (AbreSessaoDoLoginLocal), and after a 401 to the
    // session's token a new session and the request once more
    // (ComNovaSessao).
    Status NaSessao(const std::string& caminho, const std::string& token, std::vector<std::string>& resposta,
                    const std::function<Status(const std::string&, long&)>& envia);
    // After a 401 to a request with the session's token: a new session
    // opened (RenovaSessao) and the request made once more by repete; when
    // none could be opened, resposta emptied and RenovaSessao's status.
    Status ComNovaSessao(std::vector<std::string>& resposta, const std::function<Status()>& repete);
    // The session the back office forgot, opened again with what the
    // station holds from the last login (operator, password digest kept in
    // memory, address and catalogue count): Ok with a new token. Offline
    // when the back office could not be reached (the next 401 tries
    // again). Otherwise Refused with kTextoLoginNecessario and
    // LoginNecessario set: no login held (none made on line, or a log-off
    // since), or the back office refused it; no new login is tried until a
    // cashier logs in, so a changed password is not sent over and over.
    // motivo opens its log lines. Also opens the session a local login
    // left to open (LoginLocalFeito).
    Status RenovaSessao(const std::string& motivo);
    // Before a request with an empty token, after a local login: the
    // session opened (aberta, Token set) when the back office answers; Ok
    // when the request may go (opened, or still out of reach), else the
    // login's refusal (kTextoLoginNecessario).
    Status AbreSessaoDoLoginLocal(const std::string& token, bool& aberta);
    // True (resposta emptied, a log line) when LoginNecessario holds and
    // the request carries the session's token: it is not sent.
    bool AguardaLogin(const std::string& caminho, const std::string& token, std::vector<std::string>& resposta);
    // The session's end, at the back office or found ended there: the
    // station record's session fields, the token and the marks cleared;
    // Ok with the back office's answer, or OkComAviso with aviso when given.
    Status EncerraSessao(const std::string& aviso);
    bool sessaoAberta_ = false;  // a login on line opened the session and no log-off closed it
    bool sessaoAAbrir_ = false;  // a local login left no session: one is opened when the back office answers
    bool loginNecessario_ = false;
    std::string ipLogin_;  // the last login's station address and catalogue count
    std::int32_t mercadoriasLogin_ = 0;
};

}  // namespace pdv
