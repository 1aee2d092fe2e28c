#pragma once

#include <string>

namespace pdv {

// What the operator reads as the name of a resource of the back office (the
// name in its path: "mercadorias", "emitente"), with its article:
// "as mercadorias", "os dados do emitente"; "os dados da retaguarda" for
// a name it does not know. The one name of a resource in a message.
std::string NomeDoRecurso(const std::string& recurso);

}  // namespace pdv
