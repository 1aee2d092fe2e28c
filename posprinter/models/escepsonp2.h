#pragma once

// Epson printers driven in ESC/P, the dot-matrix command language: text
// attributes only.

#include "posprinter/posprinterclass.h"

namespace pdv {

class TVIRiEscEpsonP2 : public TVIRiPosPrinterClass {
public:
    explicit TVIRiEscEpsonP2(TVIRiPosPrinter* aPosPrinter);
};

}  // namespace pdv
