#pragma once
// What the NFC-e issuing of a sale asks of the print-outs besides the DANFC-e
// linked to the fiscal component: the printer check before issuing and the
// cash drawer; the sale's other receipts (card receipts and the pickup
// receipt) through IComprovantesVenda. The print-outs implement them.

#include "fiscal/issuing/icomprovantes.h"
#include "platform/status.h"

#include <string>

namespace pdv {

class IImpressoraVenda {
public:
    virtual ~IImpressoraVenda() = default;
    // Chooses and prepares the DANFC-e print-out; Ok, or the printer's
    // answer when it is not ready.
    virtual Status VerificaImpressora() = 0;
    // Opens drawer 1 through the receipt printer; raises on failure.
    virtual void AbrirGaveta() = 0;
    // Asks the printer its state before a DANFC-e whose print failed is
    // printed again: Ok when it answers ready (or cannot be asked);
    // otherwise what the cashier is to do. Prints nothing, never raises.
    virtual Status EstadoImpressora() = 0;
};

}  // namespace pdv
