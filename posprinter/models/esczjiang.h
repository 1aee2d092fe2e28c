#pragma once

// ZJiang printers: the Epson set with their own QR command, one cut and no
// page mode.

#include "posprinter/models/escposepson.h"

namespace pdv {

class TVIRiEscZJiang : public TVIRiEscPosEpson {
public:
    explicit TVIRiEscZJiang(TVIRiPosPrinter* aPosPrinter);

    std::string ComandoQrCode(const std::string& aCodigo) override;
    void VerificarKeyCodes() override;
};

// Raises unless the logo keys are KeyCode1 = 1 and KeyCode2 = 0, the only
// stored logo these models print.
void VerificarKeyCodesLegado(const TVIRiPosPrinterClass& driver);

}  // namespace pdv
