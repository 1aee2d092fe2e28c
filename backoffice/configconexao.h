#pragma once

#include <cstdint>
#include <string>

#include "platform/httpclient.h"

namespace pdv {

// How the station reaches the back office: server, ports, tenant, TLS trust,
// proxy and the bounds of every exchange, with the session's token. The
// settings screen writes them; the client's transport reads them.
struct TConfigConexao {
    std::string Token;  // never logged, stored or shown
    HttpProxy Proxy;  // every request goes through it; its password is never logged or shown
    std::string UserAgent;
    std::string Servidor;  // the host; an older settings file may give "user:pass@host"
    // The user information of the server's address ("user:pass@" before the
    // host), kept apart from Servidor: the station file holds the user in
    // RETAGUARDA UsuarioServidor and the password encrypted under the station
    // key (SenhaServidorCifrada). The password is never logged, stored in
    // clear or shown.
    std::string UsuarioServidor;
    std::string SenhaServidor;
    std::string TenantID;
    std::int32_t Porta = 8080;
    std::int32_t PortaV2 = 8091;  // the v2 API's port, whatever Porta says
    std::string HostVerificacao;
    std::string ArquivoCA;  // CA bundle trusted for the back office; empty = the system's
    // The whole login in ms: the reachability check, the exchange and the
    // reading of the answer.
    std::int32_t TempoLimiteLogin = 20000;
    // The connection and its TLS handshake in ms, within the deadlines.
    std::int32_t TempoLimiteConexao = 3000;
    // Every exchange is bounded whatever the server does: an answer whose
    // memory with its decoding (MemoriaDaResposta: about five times the
    // body) passes TamanhoMaximoResposta bytes (room for the whole
    // catalogue), or an exchange that runs past its deadline (ms, from the
    // connection to the last byte), ends as an exchange without an answer.
    std::int64_t TamanhoMaximoResposta = 256LL * 1024 * 1024;
    std::int32_t TempoLimiteDownload = 300000;  // GET
    std::int32_t TempoLimitePost = 30000;  // POST and PUT
    // The slowest answer taken: once an answer has begun, fewer than
    // VelocidadeMinimaBytes bytes in any JanelaVelocidadeMinimaMs end the
    // exchange as one without an answer (a server trickling a byte every
    // few seconds never idles the read long enough for its time-out, and
    // would hold a GET to its whole deadline). 0 in either: no such limit.
    // The station settings may change both (RETAGUARDA VelocidadeMinimaBytes,
    // JanelaVelocidadeMinimaMs).
    std::int32_t VelocidadeMinimaBytes = 1024;
    std::int32_t JanelaVelocidadeMinimaMs = 20000;
    // The longest silence (ms) while a POST or PUT waits for its answer.
    std::int32_t TempoLimiteLeituraPost = 3000;
};

}  // namespace pdv
