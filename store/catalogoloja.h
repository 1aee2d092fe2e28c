#pragma once
// The catalogue as the sale and the product search read it.
#include <cstdint>

#include "platform/status.h"
#include "store/bancoloja.h"

namespace pdv {

class TRetagProduto;

class TCatalogoLoja : public virtual TBancoLoja {
public:
    // The product of a code (below 10000000 a product id, else a barcode)
    // with its price in the price list: the list's customer price when above
    // 0 and below the standard price, otherwise the standard price. An
    // inactive product or barcode is not sold.
    Status LocalizaProduto(std::int64_t plu, std::int64_t codigo, TRetagProduto& produto);
    // The smallest active barcode of a product; -1 when none.
    std::int64_t CodigoBarrasProduto(std::int64_t idProduto);
};

}  // namespace pdv
