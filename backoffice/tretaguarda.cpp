#include "backoffice/tretaguarda.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "backoffice/codificaformulario.h"
#include "backoffice/dadospessoais.h"
#include "backoffice/retaguarda_interno.h"
#include "backoffice/thttpdownloader.h"
#include "platform/jsonstream.h"
#include "platform/log.h"
#include "platform/process.h"
#include "platform/strutils.h"
#include "records/resposta.h"

namespace pdv {

namespace {

const char* const kSemConexao = "OFFLINE: Sem conexão com a nuvem";

std::int32_t Milissegundos(std::chrono::steady_clock::time_point inicio) {
    return static_cast<std::int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count());
}

// Time left until prazo, in ms; at least 1 so that no wait reads it as "no limit".
int Restante(std::chrono::steady_clock::time_point prazo) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now()).count();
    return ms < 1 ? 1 : static_cast<int>(ms);
}

// A request made with the session's token; the ping's "*" is none.
bool TokenDaSessao(const std::string& token, const std::string& sessao) {
    return !token.empty() && token != "*" && token == sessao;
}

// Answers are at least five times their body in memory once held and
// decoded (MemoriaDaResposta): a longer body is cut as it arrives.
constexpr std::int64_t kFatorMemoria = 5;

}  // namespace

TClienteRetaguarda::TClienteRetaguarda()
    : PontoVenda(std::make_unique<TPontoVenda>()), DataMovimento(DateTime::Now().DatePart()) {}

TClienteRetaguarda::~TClienteRetaguarda() = default;

TRetaguarda::TRetaguarda() = default;

TRetaguarda::~TRetaguarda() = default;

void TClienteRetaguarda::GravaLog(const std::string& texto) { pdv::GravaLog(texto); }

std::string TClienteRetaguarda::TextoLog(const std::string& texto) const {
    return sigiloso_ ? MascaraDadosPessoais(texto) : texto;
}

std::string TClienteRetaguarda::TextoResposta() const { return TextoDe(Resposta); }

std::string TClienteRetaguarda::TextoDe(const std::vector<std::string>& linhas) {
    std::string texto;
    for (const std::string& linha : linhas)
        texto += linha + "\n";
    return texto;
}

// "https://server:port/path". The request's credentials travel apart from
// it, but the server's address may carry user information
// ("user:pass@host", UsuarioServidor and SenhaServidor, or an older
// Servidor written so): it is logged only through UrlWithoutUserInfo.
std::string TClienteRetaguarda::Alvo(int porta, const std::string& caminho) const {
    std::string usuario;
    if (!UsuarioServidor.empty() || !SenhaServidor.empty())
        usuario = UsuarioServidor + (SenhaServidor.empty() ? "" : ":" + SenhaServidor) + "@";
    return "https://" + usuario + Servidor + ":" + std::to_string(porta) + caminho;
}

// A request with the session's credentials (user: the operator id, password:
// the token, both lower-cased like the rest of the target), the TLS trust and
// the proxy.
HttpRequest TClienteRetaguarda::NovoPedido(const std::string& token) const {
    HttpRequest pedido;
    pedido.user = LowerCase(std::to_string(PontoVenda->IdUsuario));
    pedido.password = LowerCase(token);
    pedido.verifyPeer = true;
    pedido.caFile = ArquivoCA;
    pedido.maxBodyBytes =
        TamanhoMaximoResposta > 0 ? static_cast<std::size_t>(TamanhoMaximoResposta / kFatorMemoria) + 1 : 0;
    pedido.timeoutMs = TempoLimiteDownload;
    if (VelocidadeMinimaBytes > 0 && JanelaVelocidadeMinimaMs > 0) {
        pedido.lowSpeedBytes = static_cast<std::size_t>(VelocidadeMinimaBytes);
        pedido.lowSpeedTimeMs = JanelaVelocidadeMinimaMs;
    }
    pedido.proxy = Proxy;
    return pedido;
}

std::string TClienteRetaguarda::HostSemUsuario(const std::string& servidor) {
    const auto arroba = servidor.rfind('@');
    return arroba == std::string::npos ? servidor : servidor.substr(arroba + 1);
}

bool TClienteRetaguarda::CabeNoLimite(const std::string& corpo) const {
    if (TamanhoMaximoResposta <= 0 || MemoriaDaResposta(corpo) <= static_cast<std::size_t>(TamanhoMaximoResposta))
        return true;
    pdv::GravaLog(Format("Resposta de %zu bytes excede o limite de memória de %lld bytes", corpo.size(),
                         static_cast<long long>(TamanhoMaximoResposta)));
    return false;
}

namespace {

// Touches nothing of the client: it also runs on a thread of its own.
bool PingaHost(const std::string& host, int limiteMs) {
    // Only the host goes to the command line (which any local user can read)
    // and to the log.
    const std::string alvo = TClienteRetaguarda::HostSemUsuario(host);
    const ProcessResult r = RunProcess("ping", {"-q", "-w 3", "-c 1", alvo}, limiteMs);
    if (r.started && r.exitCode == 0)
        return true;
    pdv::GravaLog(">>> PING do sistema operacional falhou: " + LogExcerpt(alvo));
    pdv::GravaLog(">>> " + LogExcerpt(r.started ? r.output : r.error));
    return false;
}

constexpr int kLimitePing = 10000;  // ms

}  // namespace

bool TClienteRetaguarda::PingSistemaOperacional(const std::string& host, int limiteMs) {
    return PingaHost(host, limiteMs);
}

std::string TClienteRetaguarda::HostAlcancavel() const { return HostVerificacao.empty() ? Servidor : HostVerificacao; }

void TClienteRetaguarda::AntecipaVerificacao() {
    const std::string host = HostAlcancavel();
    const auto agora = std::chrono::steady_clock::now();
    if (verificacao_.valid() && host == hostVerificacao_ && agora - inicioVerificacao_ < kValidadeVerificacao)
        return;
    if (verificacao_.valid())
        verificacao_.wait();
    hostVerificacao_ = host;
    inicioVerificacao_ = agora;
    try {
        verificacao_ = std::async(std::launch::async, [host] { return PingaHost(host, kLimitePing); });
    } catch (const std::exception& e) {
        // No thread to spare: the POST pings by itself.
        verificacao_ = {};
        GravaLog(std::string("Verificação antecipada: ") + e.what());
    }
}

bool TClienteRetaguarda::AlcancavelParaEnvio() {
    if (verificacao_.valid()) {
        const bool valida = HostAlcancavel() == hostVerificacao_ &&
                            std::chrono::steady_clock::now() - inicioVerificacao_ < kValidadeVerificacao;
        const bool alcancou = verificacao_.get();
        if (valida)
            return alcancou;
    }
    return Alcancavel(1, 0, kLimitePing);
}

// The reachability check: HostVerificacao (Servidor when none is set) answers
// within the given number of tries, waiting esperaMs after each failed one.
bool TClienteRetaguarda::Alcancavel(int tentativas, int esperaMs, int limiteMs) {
    const std::string host = HostAlcancavel();
    for (int i = 0; i < tentativas; ++i) {
        if (PingSistemaOperacional(host, limiteMs))
            return true;
        if (esperaMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(esperaMs));
    }
    return false;
}

std::string TClienteRetaguarda::CausaSemResposta(HttpResponse r) const {
    if (r.ok) {  // an answer past the memory limit
        r.ok = false;
        r.tooLarge = true;
    }
    return HttpTextoDaFalha(r, TamanhoMaximoResposta > 0 ? static_cast<std::size_t>(TamanhoMaximoResposta) : 0);
}

Status TClienteRetaguarda::WS_Get(const std::string& caminho, std::vector<std::string>& resposta,
                                  const std::string& token, IProgress* progresso, int api) {
    return NaSessao(caminho, token, resposta, [&](const std::string& usado, long& codigo) {
        return Get(caminho, resposta, usado, progresso, api, codigo);
    });
}

Status TClienteRetaguarda::WS_Post(const std::string& caminho, const std::string& corpo,
                                   std::vector<std::string>& resposta, const std::string& token, int tipo) {
    return NaSessao(caminho, token, resposta, [&](const std::string& usado, long& codigo) {
        return Post(caminho, corpo, resposta, usado, tipo, codigo);
    });
}

Status TClienteRetaguarda::NaSessao(const std::string& caminho, const std::string& token,
                                    std::vector<std::string>& resposta,
                                    const std::function<Status(const std::string&, long&)>& envia) {
    if (AguardaLogin(caminho, token, resposta))
        return Status::Refused(kTextoLoginNecessario);
    bool aberta = false;
    if (const Status s = AbreSessaoDoLoginLocal(token, aberta); !s.ok()) {
        resposta.clear();
        return s;
    }
    const std::string& usado = aberta ? Token : token;
    long codigo = 0;
    const Status s = envia(usado, codigo);
    if (codigo != 401 || !TokenDaSessao(usado, Token))
        return s;
    return ComNovaSessao(resposta, [&] { return envia(Token, codigo); });
}

bool TClienteRetaguarda::AguardaLogin(const std::string& caminho, const std::string& token,
                                      std::vector<std::string>& resposta) {
    if (!loginNecessario_ || !TokenDaSessao(token, Token))
        return false;
    // The back office ended this session and refused the station's own
    // login: the request would only get 401 again. It waits for a cashier's
    // login, unsent.
    resposta.clear();
    GravaLog("Login necessário: " + LogExcerpt(caminhoLog_.empty() ? caminho : caminhoLog_) +
             " não enviado até o próximo login");
    return true;
}

void TClienteRetaguarda::LoginLocalFeito(const std::string& ip, std::int32_t mercadorias) {
    ipLogin_ = ip;
    mercadoriasLogin_ = mercadorias;
    loginNecessario_ = false;
    // A login on the page is a new session, as on line: the one held from
    // before (a log-off the back office did not confirm, another operator's)
    // is never used again, and its token goes with no request. The first
    // request that finds the back office opens the session with the
    // operator and password typed here.
    Token.clear();
    sessaoAberta_ = false;
    sessaoAAbrir_ = true;
}

Status TClienteRetaguarda::AbreSessaoDoLoginLocal(const std::string& token, bool& aberta) {
    aberta = false;
    if (!token.empty() || !sessaoAAbrir_ || Contingencia)
        return Status::Ok();
    const Status s = RenovaSessao("Sem sessão na retaguarda desde o login local");
    aberta = s.ok();
    // Still out of reach: the request goes (and says so); the next one
    // tries again.
    return s.ok() || s.code() == Outcome::Offline ? Status::Ok() : s;
}

Status TClienteRetaguarda::ComNovaSessao(std::vector<std::string>& resposta, const std::function<Status()>& repete) {
    const Status renovada = RenovaSessao("Sessão recusada pela retaguarda (401)");
    if (!renovada.ok()) {
        resposta.clear();
        return renovada;
    }
    return repete();
}

Status TClienteRetaguarda::RenovaSessao(const std::string& motivo) {
    if (loginNecessario_ || !(sessaoAberta_ || sessaoAAbrir_) || Trim(PontoVenda->Usuario).empty() ||
        SenhaMD5.empty()) {
        GravaLog(motivo + ": login necessário");
        loginNecessario_ = true;
        sessaoAAbrir_ = false;
        return Status::Refused(kTextoLoginNecessario);
    }
    GravaLog(motivo + ": novo login do PDV");
    // The request the session was renewed for is still the one to tell of.
    const std::string recurso = UltimoRecurso;
    TRetagLogin login;
    const Status s = WS_Login_Post(login, ipLogin_, mercadoriasLogin_);
    UltimoRecurso = recurso;
    if (s.ok() || s.code() == Outcome::Offline) {
        GravaLog("Novo login do PDV: " + s.text());
        return s;
    }
    GravaLog("Novo login do PDV recusado: " + s.text());
    loginNecessario_ = true;
    sessaoAAbrir_ = false;
    return Status::Refused(kTextoLoginNecessario);
}

Status TClienteRetaguarda::Get(const std::string& caminho, std::vector<std::string>& resposta, const std::string& token,
                               IProgress* progresso, int api, long& codigo) {
    codigo = 0;
    if (token.empty() || Contingencia) {
        resposta = {Contingencia ? "OFFLINE: Modo contingência" : "OFFLINE: Sem token de acesso"};
        return Status::Offline(resposta.front());
    }
    if (!Alcancavel(6, 200)) {
        resposta = {kSemConexao};
        return Status::Offline(kSemConexao);
    }
    // Scheme, server and port lower-cased; the path goes as it is.
    const std::string url = LowerCase(Alvo(api == 2 ? PortaV2 : Porta, "")) + caminho;
    resposta.clear();

    THttpDownloader downloader;
    downloader.HTTP = NovoPedido(token);
    downloader.HTTP.connectTimeoutMs = TempoLimiteConexao;
    downloader.LimiteMemoria = TamanhoMaximoResposta > 0 ? static_cast<std::size_t>(TamanhoMaximoResposta) : 0;
    if (!caminhoLog_.empty())
        downloader.UrlLog = LowerCase(Alvo(api == 2 ? PortaV2 : Porta, "")) + caminhoLog_;
    Status resultado = downloader.Download(url, resposta, progresso);
    codigo = downloader.CodigoHttp;
    if (progresso)
        progresso->AtualizaProgresso("", 0, 0);
    return resultado;
}

Status TClienteRetaguarda::Post(const std::string& caminho, const std::string& corpo,
                                std::vector<std::string>& resposta, const std::string& token, int tipo, long& codigo) {
    codigo = 0;
    resposta.clear();
    if (!AlcancavelParaEnvio() || token.empty() || Contingencia) {
        resposta = {kSemConexao};
        return Status::Offline(kSemConexao);
    }
    HttpRequest pedido = NovoPedido(token);
    pedido.url = LowerCase(Alvo(tipo == 1 ? Porta : PortaV2, caminho));
    pedido.method = tipo == 3 ? "PUT" : tipo == 4 ? "DELETE" : "POST";
    pedido.body = corpo;
    if (!corpo.empty())
        pedido.contentType = "application/x-www-form-urlencoded";
    pedido.readTimeoutMs = TempoLimiteLeituraPost;
    pedido.timeoutMs = TempoLimitePost;
    // Uploads come in runs (a sale's document, the uploads between sales):
    // the connection is kept for the next one. A kept connection that dies
    // once the request went out ends it unanswered (Offline), never sent
    // twice; whatever was not confirmed goes again with the next run.
    pedido.keepConnection = true;
    GravaLog(Format("Timeout=%d", pedido.readTimeoutMs));
    GravaLog(pedido.method + " " +
             UrlWithoutUserInfo(caminhoLog_.empty() ? pedido.url
                                                    : LowerCase(Alvo(tipo == 1 ? Porta : PortaV2, caminhoLog_))));

    const auto inicio = std::chrono::steady_clock::now();
    const HttpResponse r = HttpPerform(pedido);
    GravaLog(Format("Tempo: %d ms", Milissegundos(inicio)));
    if (!r.ok) {
        GravaLog(LogExcerpt(r.error));
        return Status::Offline(CausaSemResposta(r));
    }
    if (!CabeNoLimite(r.body))
        return Status::Offline(CausaSemResposta(r));
    codigo = r.status;
    if (r.status == 200) {
        resposta = SplitLines(r.body);
        // Only a bounded, visible prefix of the answer goes to the log.
        GravaLog(LogExcerpt(TextoLog(TextoDe(resposta))));
        return Status::Ok();
    }
    // The path and the peer's reason phrase are the log's; the operator
    // reads the status as a code (or the back office's message, which the
    // endpoints take from the body).
    const std::string mensagem =
        Format("COMANDO %s: ERRO %d (%s)", caminho.c_str(), static_cast<int>(r.status), r.reason.c_str());
    GravaLog(LogExcerpt(mensagem));
    if (r.body.size() >= 250) {
        resposta = {mensagem};
    } else {
        resposta = SplitLines(r.body);
        GravaLog(LogExcerpt(TextoLog(TextoDe(resposta))));
    }
    return Status::Failure(TextoErroHttp(r.status));
}

Status TClienteRetaguarda::WS_LoginPost(const std::string& caminho, std::vector<std::string>& resposta,
                                        const std::string& ip, std::int32_t mercadorias, IProgress* progresso) {
    try {
        HttpRequest pedido = NovoPedido("");
        pedido.url = Alvo(Porta, caminho);
        pedido.user = PontoVenda->Usuario;
        pedido.password = SenhaMD5;
        GravaLog(UrlWithoutUserInfo(pedido.url));
        pedido.method = "POST";
        pedido.userAgent = UserAgent;
        pedido.contentType = "application/x-www-form-urlencoded";
        pedido.body = Format("emp=%d&ip=%s&uuid=%s&merc=%d", PontoVenda->Empresa, ip.c_str(),
                             CodificaValorFormulario(PontoVenda->UUID).c_str(), mercadorias);
        GravaLog(pedido.body);
        // Bounded, so a silent server cannot hold the window; the progress
        // ticks let the window process its events while it waits.
        pedido.connectTimeoutMs = TempoLimiteConexao;
        pedido.timeoutMs =
            prazoLogin_ == std::chrono::steady_clock::time_point{} ? TempoLimiteLogin : Restante(prazoLogin_);
        if (progresso)
            pedido.onProgress = [progresso](std::int64_t recebidos, std::int64_t esperado) {
                progresso->AtualizaProgresso("", static_cast<std::int32_t>(recebidos),
                                             esperado < 0 ? -1 : static_cast<std::int32_t>(esperado));
            };
        const HttpResponse r = HttpPerform(pedido);
        if (!r.ok || !CabeNoLimite(r.body)) {
            GravaLog(LogExcerpt(r.error));
            GravaLog("POST falhou!");
            return Status::Offline(CausaSemResposta(r));
        }
        resposta = SplitLines(r.body);
        if (r.status == 200)
            return Status::Ok();
        // A refusal: the back office's message (resp) for the operator, the
        // status and the body for the log; a body without a message is
        // told by its status.
        const std::string texto = TextoDe(resposta);
        GravaLog(LogExcerpt(texto));
        Ping = TRetagPing{};
        if (const Status decodificacao = DecodeJson(texto, Ping); !decodificacao.ok())
            GravaLog(decodificacao.text());
        GravaLog(Format("ERRO %d: %s", static_cast<int>(r.status), LogExcerpt(Ping.resp).c_str()));
        return retaguarda::PeloTransporte(*this, Status::Refused(TextoErroHttp(r.status)), texto);
    } catch (const std::exception& e) {
        GravaLog(e.what());
        return Status::Failure(e.what());
    }
}

Status TClienteRetaguarda::WS_Login_Post(TRetagLogin& login, const std::string& ip, std::int32_t mercadorias,
                                         IProgress* progresso) {
    // One deadline for the whole login: the reachability check and the
    // exchange share it, and the answer is read within it.
    const auto prazo = std::chrono::steady_clock::now() + std::chrono::milliseconds(TempoLimiteLogin);
    if (!Alcancavel(1, 0, Restante(prazo)))
        return Status::Offline(kSemConexao);
    UltimoRecurso = "login";
    std::string caminho = "/login/" + TenantID + "/";
    if (PontoVenda->NumPdv > 0)
        caminho += std::to_string(PontoVenda->NumPdv);
    GravaLog(caminho);

    Resposta.clear();
    prazoLogin_ = prazo;
    Status envio = WS_LoginPost(caminho, Resposta, ip, mercadorias, progresso);
    prazoLogin_ = {};
    if (!envio.ok())
        return envio;

    // The reply carries the token: it is never written to the log.
    const Status decodificacao = DecodeJson(TextoResposta(), login);
    if (std::chrono::steady_clock::now() > prazo) {
        GravaLog(Format("Login excedeu o tempo limite de %d ms", TempoLimiteLogin));
        login = TRetagLogin{};
        HttpResponse semTempo;
        semTempo.timedOut = true;
        return Status::Offline(CausaSemResposta(semTempo));
    }
    // An answer that cannot be read is no refusal of the password: its
    // cause is told.
    if (!decodificacao.ok()) {
        GravaLog(decodificacao.text());
        return retaguarda::RespostaIlegivel();
    }
    const std::optional<DateTime> nuvem = DateTime::ParseDateTime(login.data_nuvem.substr(0, 19), Formato);
    if (!nuvem || !DateTime::InRange(nuvem->ToDays())) {
        GravaLog("Data da nuvem inválida: " + LogExcerpt(login.data_nuvem));
        return retaguarda::RespostaIlegivel();
    }
    // Whole minutes between the two clocks, in either direction (30 minutes
    // and 59 seconds still pass).
    const std::int64_t ms = std::llround(std::fabs(DateTime::Now().ToDays() - nuvem->ToDays()) * 86400000.0);
    if (ms / 60000 > 30)
        return Status::Refused("Verifique data e hora do seu computador");

    UltimaResposta = login.resp;
    if (!RespostaAceita(login.resp))
        return Status::Refused(login.resp);
    PontoVenda->IdUsuario = login.user_id;
    if (Trim(PontoVenda->Usuario).empty())
        PontoVenda->Usuario = login.usuario;
    PontoVenda->Logado = true;
    Token = login.token;
    sessaoAberta_ = true;
    sessaoAAbrir_ = false;
    loginNecessario_ = false;
    ipLogin_ = ip;
    mercadoriasLogin_ = mercadorias;
    GravaLog("DataNuvem: " + LogExcerpt(login.data_nuvem));
    return Status::Ok(login.resp);
}

Status TClienteRetaguarda::WS_Logoff_Post() {
    UltimoRecurso = "logoff";
    const std::string caminho = "/logoff/";
    GravaLog(caminho);
    // A log-off ends the station's session at the back office. One the
    // back office ended already has nothing left to end: it answered 401
    // to this token before (LoginNecessario), or it does so now (its
    // restart, an expiry). No new session is opened just to close it.
    if (loginNecessario_) {
        Resposta.clear();
        return EncerraSessao(kTextoSessaoJaEncerrada);
    }
    // A local login that opened no session yet: none to end either.
    if (sessaoAAbrir_) {
        Resposta.clear();
        return EncerraSessao(kTextoLogoffSemSessao);
    }
    long codigo = 0;
    const Status envio = Post(caminho, "", Resposta, Token, 1, codigo);
    if (codigo == 401)
        return EncerraSessao(kTextoSessaoJaEncerrada);
    if (!envio.ok())
        return retaguarda::PeloTransporte(*this, envio, TextoResposta());
    TRetagPing resposta;
    const Status decodificacao = DecodeJson(TextoResposta(), resposta);
    if (!decodificacao.ok()) {
        GravaLog(caminho + " " + LogExcerpt(TextoResposta()) + decodificacao.text());
        return retaguarda::RespostaIlegivel();
    }
    UltimaResposta = resposta.resp;
    if (!RespostaAceita(resposta.resp))
        return Status::Refused(resposta.resp);
    return EncerraSessao({});
}

Status TClienteRetaguarda::EncerraSessao(const std::string& aviso) {
    PontoVenda->LimpaSessao();
    sessaoAberta_ = false;
    sessaoAAbrir_ = false;
    loginNecessario_ = false;
    // The session is over at the back office: a token kept in memory would
    // only travel with later requests for nothing.
    Token.clear();
    if (aviso.empty())
        return Status::Ok(UltimaResposta);
    GravaLog(aviso);
    return Status::OkComAviso(aviso);
}

Status TClienteRetaguarda::WS_Ping_Get(IProgress* progresso) {
    if (!PingSistemaOperacional(Servidor))
        return Status::Offline(kSemConexao);
    UltimoRecurso = "ping";
    Status envio = WS_Get("/ping/", Resposta, "*", progresso, 1);
    if (!envio.ok()) {
        GravaLog(LogExcerpt(TextoResposta()));
        return envio;
    }
    TRetagPing resposta;
    Status decodificacao = DecodeJson(TextoResposta(), resposta);
    if (!decodificacao.ok()) {
        GravaLog(decodificacao.text());
        return retaguarda::RespostaIlegivel();
    }
    UltimaResposta = resposta.resp;
    if (!RespostaAceita(resposta.resp))
        return Status::Refused(resposta.resp);
    VersaoUltima = resposta.ultima;
    VersaoMinima = resposta.minima;
    GravaLog(LogExcerpt(TextoResposta()));
    return Status::Ok();
}

}  // namespace pdv
