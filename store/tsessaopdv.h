#pragma once
// The values of the station's session that the till and login operations of
// the data module read and write. The local database does not know the
// back-office client: its owner copies these from the client's station
// record and settings before a call and takes back what a call changed.
#include <cstdint>
#include <string>

#include "platform/datetime.h"

namespace pdv {

struct TSessaoPdv {
    std::int32_t Empresa = 0;  // store number
    std::int32_t NumPdv = 0;  // station number
    std::string Usuario;  // login name of the operator
    std::int64_t IdUsuario = 0;  // operator
    std::int64_t IdSupervisor = 0;  // supervisor of the last authorisation
    bool Logado = false;
    std::string SenhaMD5;  // MD5 of the upper-cased password; never logged
    DateTime DataMovimento;  // business date: the day the program started
    // The answer and flags of the last successful back-office login, from
    // the station settings (section OFFLINE).
    std::string OfflineResposta;
    bool OfflineProducao = false;
    bool OfflineGaveta = false;
    bool OfflinePinpad = false;
};

}  // namespace pdv
