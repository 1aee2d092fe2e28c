/*
 * Resets the session fields; the constructor uses it, so ids start at -1, not 0.
 */
#include "backoffice/tpontovenda.h"

namespace pdv {

TPontoVenda::TPontoVenda() { LimpaSessao(); }

void TPontoVenda::LimpaSessao() {
    IdUsuario = -1;
    IdSupervisor = -1;
    Usuario.clear();
    StatusTexto.clear();
    Logado = false;
    Status = 2;
}

}  // namespace pdv
