#pragma once
// The printer choice before a DANFC-e: links the fiscal component to the page
// print-out when the station prints to "PDF", otherwise to the receipt-printer
// print-out, prepares the receipt printer and, on stations with a cash
// drawer, refuses to go on when the status library finds the printer (or the
// drawer) not ready.

#include <string>

#include "platform/status.h"

namespace pdv {

class IVIRiDANFe;
class TVIRiNFe;
class TVIRiNFeDANFeESCPOS;
class TLibNaoFiscal;

struct TEscolhaImpressora {
    TVIRiNFe* VIRiNFe = nullptr;
    IVIRiDANFe* DANFCePagina = nullptr;  // the page report (PDF)
    TVIRiNFeDANFeESCPOS* DANFCeESCPOS = nullptr;  // the receipt printer
    TLibNaoFiscal* LibNaoFiscal = nullptr;
    std::string Impressora;  // the station's printer: "PDF" or the receipt printer's port
    bool Gaveta = false;  // the station has a cash drawer
    std::string PastaConfig;  // with its trailing delimiter

    // Ok, or the status library's answer when the printer is not ready.
    // Errors of the components reach the caller.
    Status VerificaImpressora();
    // The receipt printer's state asked before a DANFC-e whose print failed
    // is printed again: Ok when it answers ready (or cannot be asked, or
    // the station prints to "PDF"); otherwise a failure with what the
    // cashier is to do. Never raises.
    Status EstadoImpressora();
};

}  // namespace pdv
