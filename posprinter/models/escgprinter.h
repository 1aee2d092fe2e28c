#pragma once

// GPrinter printers: the Epson set with their own beep.

#include "posprinter/models/escposepson.h"

namespace pdv {

class TVIRiEscGPrinter : public TVIRiEscPosEpson {
public:
    explicit TVIRiEscGPrinter(TVIRiPosPrinter* aPosPrinter);
};

}  // namespace pdv
