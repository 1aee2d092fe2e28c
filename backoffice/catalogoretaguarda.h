#pragma once

#include <cstdint>

#include "backoffice/clienteretaguarda.h"
#include "records/iprogress.h"
#include "records/retag_barcodes.h"
#include "records/retag_comandos.h"
#include "records/retag_mercadorias.h"
#include "records/retag_plu.h"
#include "records/retag_schema.h"
#include "records/retag_skus.h"
#include "records/retag_usuarios.h"
#include "platform/datetime.h"
#include "platform/status.h"

namespace pdv {

// Remote commands, the database schema and the catalogue (not cached). The
// Status text is the answer's resp (Ok only for "OK"), the reply text when
// the answer did not come, or the one that names an answer that cannot be
// read (RespostaIlegivel, DataError).
class TCatalogoRetaguarda : public virtual TClienteRetaguarda {
public:
    Status WS_Comandos_Get(IProgress* progresso, TRetagComandos& comandos);
    Status WS_Schema_Get(IProgress* progresso, TRetagSchema& schema);
    Status WS_Usuarios_Get(IProgress* progresso, TRetagUsuarios& usuarios);
    // One product (id > 0), else the batch (lote), else all (todos), else
    // those changed since dataHora; how many came is the answer's contador.
    Status WS_Mercadorias_Get(IProgress* progresso, TRetagMercadorias& mercadorias, bool todos, bool lote,
                              std::int32_t id, const DateTime& dataHora);
    Status WS_Barcodes_Get(IProgress* progresso, TRetagCodBarras& barcodes);
    Status WS_Skus_Get(IProgress* progresso, TRetagSkus& skus);
    Status WS_PriceLookup_Get(IProgress* progresso, TRetagPlu& plu);
};

}  // namespace pdv
