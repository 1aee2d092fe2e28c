#pragma once

#include <cstdint>
#include <string>

#include "platform/datetime.h"

namespace pdv {

// The station's settings as the program holds them while it runs: the
// settings screen writes them from pdv.ini, the back-office client updates
// the build numbers and the contingency, and the parts that act on them
// read them here.
struct TConfigEstacao {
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
    // While set, no request reaches the back office.
    bool Contingencia = false;
    std::string MotivoContingencia;
    DateTime InicioContingencia;
    std::int32_t VersaoUltima = 0;
    std::int32_t VersaoMinima = 0;
};

}  // namespace pdv
