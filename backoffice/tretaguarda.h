#pragma once

#include "backoffice/catalogoretaguarda.h"
#include "backoffice/clienteretaguarda.h"
#include "backoffice/consultasretaguarda.h"
#include "backoffice/enviosretaguarda.h"
#include "backoffice/pagamentosretaguarda.h"
#include "backoffice/recursosretaguarda.h"
#include "platform/money.h"

namespace pdv {

// The one client of the back-office service for the whole run: the client
// core (connection settings, station settings, station record and session,
// transport) with every endpoint group on it. Parts of the program take the
// role they use: TConfigConexao, TConfigEstacao, TClienteRetaguarda,
// TRecursosRetaguarda, TCatalogoRetaguarda, TConsultasRetaguarda,
// TEnviosRetaguarda or TPagamentosRetaguarda.
class TRetaguarda final : public TRecursosRetaguarda,
                          public TCatalogoRetaguarda,
                          public TConsultasRetaguarda,
                          public TEnviosRetaguarda,
                          public TPagamentosRetaguarda {
public:
    TRetaguarda();
    ~TRetaguarda() override;
};

}  // namespace pdv
