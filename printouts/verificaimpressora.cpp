#include "printouts/verificaimpressora.h"

#include "fiscal/issuing/virinfe.h"
#include "posprinter/posprinter.h"
#include "posprinter/tlibnaofiscal.h"
#include "printouts/danfeescpos.h"

namespace pdv {

std::string TEscolhaImpressora::VerificaImpressora() {
    if (Impressora == "PDF") {
        VIRiNFe->SetDANFE(DANFCePagina);
        return "OK";
    }
    VIRiNFe->SetDANFE(DANFCeESCPOS);
    TVIRiPosPrinter& impTermica = *DANFCeESCPOS->PosPrinter();
    impTermica.ArqLOG = PastaConfig + "printer.log";
    if (Gaveta) {
        // The status library opens the port itself.
        impTermica.Desativar();
        const Status status = LibNaoFiscal->StatusImpressora(true);
        if (!status.ok())
            return status.text();
    }
    impTermica.LinhasEntreCupons = 4;
    impTermica.Desativar();
    impTermica.SetPorta(Impressora);
    return "OK";
}

}  // namespace pdv
