#pragma once
// The station's back-office client of the benchmarks pointed at the
// back-office simulator on 127.0.0.1 (its operator maria, the store's
// tenant; the reachability host is 127.0.0.1, which the system ping
// reaches) and logged in.

#include "backoffice/tretaguarda.h"
#include "platform/digest.h"
#include "platform/status.h"

#include <string>

namespace pdv::bench {

inline Status EntraNaRetaguarda(TRetaguarda& r, int porta, const std::string& arquivoCA, const std::string& uuid) {
    r.Servidor = "LocalHost";
    r.Porta = porta;
    r.ArquivoCA = arquivoCA;
    r.HostVerificacao = "127.0.0.1";
    r.TenantID = "LojaCentro";
    r.UserAgent = "PDV 1.0.00.1";
    r.SenhaMD5 = MD5Hex("SENHA1");
    r.PontoVenda->Empresa = 1;
    r.PontoVenda->Usuario = "maria";
    r.PontoVenda->UUID = uuid;
    TRetagLogin login;
    return r.WS_Login_Post(login, "10.0.0.5", 0);
}

}  // namespace pdv::bench
