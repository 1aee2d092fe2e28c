/*
 * Routes the fiscal component to the page or receipt print-out and readies or queries the receipt
 * printer, whose single object, reached through DANFCeESCPOS, both methods reconfigure.
 */
#include "printouts/verificaimpressora.h"

#include "fiscal/issuing/virinfe.h"
#include "posprinter/posprinter.h"
#include "posprinter/tlibnaofiscal.h"
#include "printouts/danfeescpos.h"

namespace pdv {

Status TEscolhaImpressora::VerificaImpressora() {
    if (Impressora == "PDF") {
        VIRiNFe->SetDANFE(DANFCePagina);
        return Status::Ok("OK");
    }
    VIRiNFe->SetDANFE(DANFCeESCPOS);
    TVIRiPosPrinter& impTermica = *DANFCeESCPOS->PosPrinter();
    impTermica.ArqLOG = PastaConfig + "printer.log";
    if (Gaveta) {
        // The status library opens the port itself.
        impTermica.Desativar();
        // A failure here returns with the receipt print-out already linked and the printer
        // deactivated, but before the line spacing and port below are set.
        const Status status = LibNaoFiscal->StatusImpressora(true);
        if (!status.ok())
            return status;
    }
    impTermica.LinhasEntreCupons = 4;
    // Repeated because stations without a drawer skip the earlier call.
    impTermica.Desativar();
    impTermica.SetPorta(Impressora);
    return Status::Ok("OK");
}

Status TEscolhaImpressora::EstadoImpressora() {
    if (Impressora == "PDF")
        return Status::Ok("OK");
    try {
        TVIRiPosPrinter& impTermica = *DANFCeESCPOS->PosPrinter();
        impTermica.Desativar();
        impTermica.SetPorta(Impressora);
        const std::string problema = impTermica.EstadoAntesDeReimprimir();
        // An empty text means ready; any other becomes the failure message.
        return problema.empty() ? Status::Ok("OK") : Status::Failure(problema);
    } catch (const std::exception& e) {
        return Status::Failure(e.what());
    }
}

}  // namespace pdv
