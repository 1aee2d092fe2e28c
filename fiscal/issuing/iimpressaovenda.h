#pragma once
// What the NFC-e issuing of a sale asks of the print-outs besides the DANFC-e
// linked to the fiscal component: the printer check before issuing, the cash
// drawer and the sale's other receipts (card receipts and the pickup
// receipt). The print-outs implement it.

#include "platform/status.h"

#include <functional>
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
};

class IComprovantesVenda {
public:
    virtual ~IComprovantesVenda() = default;
    // Prints (or writes as text files, for the "PDF" printer) the card
    // receipts of the sale in progress and the pickup receipt; rotulo shows
    // what failed. May raise.
    virtual void ImprimeVinculados(const std::function<void(const std::string&)>& rotulo) = 0;
};

}  // namespace pdv
