#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backoffice/retag_ping.h"
#include "backoffice/tpontovenda.h"
#include "platform/datetime.h"
#include "platform/formatsettings.h"

namespace pdv {

// The one client of the back-office service for the whole run. It owns the
// station record and holds the connection settings and the mirror of the
// station settings that other parts of the program read from it.
// (The transports and endpoints are added on top of these fields.)
class TRetaguarda {
public:
    TRetaguarda();
    ~TRetaguarda();
    TRetaguarda(const TRetaguarda&) = delete;
    TRetaguarda& operator=(const TRetaguarda&) = delete;

    std::string Token;                     // never logged, stored or shown
    std::vector<std::string> Resposta;     // reply of the latest request, one line per line
    TRetagPing Ping;                       // reads the resp of a refused login
    std::string ProxyServer;
    std::string ProxyUser;
    std::string ProxyPass;                 // never logged or shown in clear
    std::int32_t ProxyPort = 0;
    FormatSettings Formato;
    std::string UserAgent;
    std::unique_ptr<TPontoVenda> PontoVenda;
    std::string SenhaMD5;
    std::string SenhaSupervisor;
    DateTime DataMovimento;                // business date: the local date at creation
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
};

} // namespace pdv
