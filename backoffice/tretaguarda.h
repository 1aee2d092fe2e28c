#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/iprogress.h"
#include "records/retag_login.h"
#include "records/retag_ping.h"
#include "backoffice/tpontovenda.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"
#include "platform/httpclient.h"
#include "platform/status.h"

namespace pdv {

// The one client of the back-office service for the whole run. It owns the
// station record and holds the connection settings and the mirror of the
// station settings that other parts of the program read from it.
//
// Every exchange is an HTTPS request to Servidor with HTTP Basic
// authentication; the peer's certificate is always verified, against
// ArquivoCA when set, else against the system's trust store. Results are
// Status values: Ok, Offline (with a text beginning with "OFFLINE" when the
// request was not even sent), Refused (the back office said no), DataError
// (an answer that does not decode) or Failure; the text is the operator's
// message.
class TRetaguarda {
public:
    TRetaguarda();
    ~TRetaguarda();
    TRetaguarda(const TRetaguarda&) = delete;
    TRetaguarda& operator=(const TRetaguarda&) = delete;

    std::string Token;  // never logged, stored or shown
    std::vector<std::string> Resposta;  // reply of the latest request, one line per line
    TRetagPing Ping;  // reads the resp of a refused login
    HttpProxy Proxy;  // every request goes through it; its password is never logged or shown
    FormatSettings Formato;
    std::string UserAgent;
    std::unique_ptr<TPontoVenda> PontoVenda;
    std::string SenhaMD5;
    std::string SenhaSupervisor;
    DateTime DataMovimento;  // business date: the local date at creation
    std::string Servidor;
    std::string TenantID;
    std::int32_t Porta = 8080;
    std::string HostVerificacao;
    std::string UltimaResposta;
    std::string UltimoRecurso;
    std::string TextoAjuda;
    std::int32_t CodigoLoja = 0;
    std::string CorFonte;
    std::int64_t CupomInicial = 1;
    std::string SitefDemo;
    bool ConsultarStatus = false;
    bool RecriarCupom = false;
    bool SemGaveta = false;
    DateTime UltimoConsumoIndevido;
    std::int32_t EnviarCupons = 0;
    std::int32_t EnviarAberturas = 0;
    std::int32_t EnviarRecargas = 0;
    std::int32_t EnviarMotivos = 0;
    bool OfflineProducao = false;
    bool OfflineGaveta = false;
    bool OfflinePinpad = false;
    std::string OfflineResposta;
    bool Contingencia = false;
    std::string MotivoContingencia;
    DateTime InicioContingencia;
    std::int32_t VersaoUltima = 0;
    std::int32_t VersaoMinima = 0;
    std::string ArquivoCA;  // CA bundle trusted for the back office; empty = the system's
    // The whole login in ms: the reachability check, the exchange and the
    // reading of the answer.
    std::int32_t TempoLimiteLogin = 20000;
    // Every exchange is bounded whatever the server does: an answer whose
    // memory with its decoding (MemoriaDaResposta: about five times the
    // body) passes TamanhoMaximoResposta bytes (room for the whole
    // catalogue), or an exchange that runs past its deadline (ms, from the
    // connection to the last byte), ends as an exchange without an answer.
    std::int64_t TamanhoMaximoResposta = 256LL * 1024 * 1024;
    std::int32_t TempoLimiteDownload = 300000;  // GET
    std::int32_t TempoLimitePost = 30000;  // POST and PUT

    static constexpr int PortaV2 = 8091;  // the v2 API's port, whatever Porta says

    // GET of path from the classic API (api 1) or the v2 API (api 2). No
    // token or contingency: an "OFFLINE" line in resposta and Offline with
    // it, nothing sent. Then up to six reachability pings (200 ms after each
    // failed one). Ok when the answer had a status from 100 to 299; its body
    // is in resposta. Otherwise the downloader's status.
    Status WS_Get(const std::string& caminho, std::vector<std::string>& resposta, const std::string& token,
                  IProgress* progresso, int api);
    // POST (tipo 1 classic, 2 v2) or PUT (tipo 3 v2) of a form-typed body,
    // after one reachability ping. Ok only for status 200 with its body in
    // resposta; an error body under 250 bytes is kept, a longer one replaced
    // by "COMANDO %s: ERRO %d (%s)" (a Failure with that text); no answer
    // leaves resposta empty (Offline, empty text).
    Status WS_Post(const std::string& caminho, const std::string& corpo, std::vector<std::string>& resposta,
                   const std::string& token, int tipo);
    // Runs the system's "ping" once for host, for at most limiteMs; true
    // when it exited with 0.
    bool PingSistemaOperacional(const std::string& host, int limiteMs = 10000);
    // A server given as "user:pass@host" without its user information: what
    // a command line or a log may show of it.
    static std::string HostSemUsuario(const std::string& servidor);
    void GravaLog(const std::string& texto);

    // Logs the operator in with Usuario and SenhaMD5: Ok (token and session
    // fields set) or the message to show; Offline with a text beginning with
    // "OFFLINE" when the back office is out of reach. The exchange is
    // bounded by TempoLimiteLogin; progresso, when given, is called while it
    // waits so the window keeps processing its events.
    Status WS_Login_Post(TRetagLogin& login, const std::string& ip, std::int32_t mercadorias,
                         IProgress* progresso = nullptr);
    // The login request itself: Ok for status 200 (body in resposta).
    Status WS_LoginPost(const std::string& caminho, std::vector<std::string>& resposta, const std::string& ip,
                        std::int32_t mercadorias, IProgress* progresso);
    // Ok when the back office confirmed; then the session (and the token)
    // is cleared.
    Status WS_Logoff_Post();
    // Latest and minimum program builds into VersaoUltima and VersaoMinima;
    // Ok when the back office answered "OK".
    Status WS_Ping_Get(IProgress* progresso);

    // The reply list as one text: every line followed by a line feed.
    std::string TextoResposta() const;
    static std::string TextoDe(const std::vector<std::string>& linhas);

private:
    std::string Alvo(int porta, const std::string& caminho) const;
    bool Alcancavel(int tentativas, int esperaMs, int limiteMs = 10000);
    // False (and a log line) when the answer's body with its decoding
    // would pass TamanhoMaximoResposta.
    bool CabeNoLimite(const std::string& corpo) const;
    // The login's deadline while one runs (TempoLimiteLogin from its start).
    std::chrono::steady_clock::time_point prazoLogin_{};
    HttpRequest NovoPedido(const std::string& token) const;
};

}  // namespace pdv
