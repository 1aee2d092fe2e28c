#pragma once
// Documents and a receipt-printer print-out shared by the DANFC-e tests:
// an authorised sale with a consumer, discounts, freight, several payments,
// change and a long product name; an off-line contingency sale; a
// homologation sale to a company; a cancellation event and a number voiding.

#include "fiscal/issuing/notasfiscais.h"
#include "fiscal/issuing/virinfe.h"
#include "fiscal/nfe/tests/nfeteste.h"
#include "posprinter/posprinter.h"
#include "printouts/danfeescpos.h"

#include <string>

namespace pdv::testes {

enum class DocumentoTeste { autorizado, offline, homologacao };
const char* NomeDocumento(DocumentoTeste d);

TNFe Documento(DocumentoTeste d);
// The authorised sale with 990 items (the most a document holds), each with
// a name that takes several lines at 32 columns: at 32 columns a receipt
// of over 18 m of paper, about 180 kB of bytes. The last item's code is
// "P990".
TNFe DocumentoDe990Itens();

// A fiscal component able to build the QR text (CSC set) and the print-out
// linked to it and to the printer.
struct ImpressaoTeste {
    TVIRiNFe nfe;
    TVIRiPosPrinter impressora;
    TVIRiNFeDANFeESCPOS danfce;

    ImpressaoTeste();
    // The cancellation event of the authorised document, registered.
    void DefinirCancelamento();
    // The voiding of numbers 101 to 105 (or the one number) in production.
    void DefinirInutilizacao(int inicial = 101, int final = 105);
};

}  // namespace pdv::testes
