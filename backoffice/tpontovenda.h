#pragma once

#include <cstdint>
#include <string>

#include "platform/datetime.h"

namespace pdv {

// The station record: store and station numbers, the logged-in operator and
// the till status that the checkout screens read and write.
class TPontoVenda {
public:
    TPontoVenda();

    std::int32_t Empresa = 0;
    std::int32_t NumPdv = 0;
    std::string UUID;
    std::string Usuario;
    std::int64_t IdUsuario = 0;
    std::int64_t IdSupervisor = 0;
    bool Logado = false;
    std::string Impressora;
    std::string PortaImpressora;
    std::string ModeloImpressora;
    std::string RawPrinter;
    DateTime DataLogin;
    bool GavetaSinalInvertido = false;
    std::int32_t Status = 0;
    std::string StatusTexto;

    // Nobody logged in: operator and supervisor ids -1, operator name and
    // status text empty, logged-in off, till status 2. Store, station,
    // printer and date fields are left alone.
    void LimpaSessao();
};

}  // namespace pdv
