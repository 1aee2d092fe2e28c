#pragma once

// Datecs printers: the Epson set with their own beep, QR and identification.

#include "posprinter/models/escposepson.h"

namespace pdv {

class TVIRiEscDatecs : public TVIRiEscPosEpson {
public:
    explicit TVIRiEscDatecs(TVIRiPosPrinter* aPosPrinter);

    std::string ComandoQrCode(const std::string& aCodigo) override;
    std::string LerInfo() override;
    void VerificarKeyCodes() override;
};

}  // namespace pdv
