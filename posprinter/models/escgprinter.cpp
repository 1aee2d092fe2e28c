/*
 * Keeps the whole Epson behaviour and replaces only the name and the beep sequence.
 */
#include "posprinter/models/escgprinter.h"

#include "posprinter/models/comandobytes.h"

namespace pdv {

TVIRiEscGPrinter::TVIRiEscGPrinter(TVIRiPosPrinter* aPosPrinter) : TVIRiEscPosEpson(aPosPrinter) {
    Nome = "EscGPrinter";
    Cmd.Beep = Bytes({0x1B, 0x42, 0x01, 0x03});
}

}  // namespace pdv
