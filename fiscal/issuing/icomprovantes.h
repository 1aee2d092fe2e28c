#pragma once
// What the issuing of a sale asks of the receipts printed after its DANFC-e
// (the print-outs implement it, a layer above): the establishment copies of
// the sale's card receipts and the pickup receipt of its order.

#include "platform/status.h"

#include <string>

namespace pdv {

class TSQLCupom;
class TRetagDadosPedido;

class IComprovantesVenda {
public:
    virtual ~IComprovantesVenda() = default;

    // Prints (or, on a "PDF" station, writes as text files) the card
    // receipts of the sale's payments, then the pickup receipt filled from
    // the order and the access key of the sale's NFC-e. Ok, or the failure
    // to show on the payment screen; the sale stays issued either way.
    virtual Status ImprimeVinculados(const TSQLCupom& cupom, const TRetagDadosPedido& pedido,
                                     const std::string& chNFe) = 0;
};

}  // namespace pdv
