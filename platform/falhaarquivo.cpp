/*
 * Composes the failure's words once, so the returned line and the logged one differ only by the
 * path.
 */
#include "platform/falhaarquivo.h"

#include "platform/log.h"

namespace pdv {

std::string FalhaDeArquivo(const std::string& oQue, const std::string& caminho, const std::string& motivo) {
    const std::string inicio = "Não foi possível " + oQue;
    GravaLog(inicio + " (" + caminho + "): " + motivo);
    return inicio + ": " + motivo;
}

}  // namespace pdv
