#pragma once
// The data module: the station's two SQLite databases and the operations
// that every other part of the program reads and writes them through, one
// role a type of its own, so that a part takes the role it uses:
//   TBancoLoja      (bancoloja.h)      the databases and the queries on them;
//   TCaixaLoja      (caixaloja.h)      till openings, withdrawals, closings;
//   TCatalogoLoja   (catalogoloja.h)   the catalogue's look-ups;
//   TVendasLoja     (vendasloja.h)     sales, their items and payments;
//   TFiscalLoja     (fiscalloja.h)     fiscal and upload state, NF-e events;
//   TLoginLoja      (loginloja.h)      local login, users, permissions;
//   TManutencaoLoja (manutencaoloja.h) schema, rebuild, swap and audit.
//
// Own operations report a Status (Ok, or a code with the message for the
// operator and the log) and never raise, except InicializaDatabase, whose
// failing statement reaches the caller as SqlError.
// Scalar queries return the caller's default when they yield no row or fail.
#include "store/bancoloja.h"
#include "store/caixaloja.h"
#include "store/catalogoloja.h"
#include "store/fiscalloja.h"
#include "store/loginloja.h"
#include "store/manutencaoloja.h"
#include "store/tsqlcupom.h"
#include "store/vendasloja.h"

namespace pdv {

// The whole data module: every role over the one pair of databases.
class TdtmPdv final : public TManutencaoLoja, public TFiscalLoja, public TLoginLoja {
public:
    TdtmPdv();
    ~TdtmPdv() override;
};

}  // namespace pdv
