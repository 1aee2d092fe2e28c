#pragma once
// The session values the data module's till and login operations read,
// taken from the back-office client's station record and settings.
#include "store/tsessaopdv.h"

namespace pdv {

class TClienteRetaguarda;

TSessaoPdv SessaoDe(const TClienteRetaguarda& retaguarda);

}  // namespace pdv
