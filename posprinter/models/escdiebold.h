#pragma once

// Diebold printers: the Epson set with their own QR, logo and italic commands.

#include "posprinter/models/escposepson.h"

namespace pdv {

class TVIRiEscDiebold : public TVIRiEscPosEpson {
public:
    explicit TVIRiEscDiebold(TVIRiPosPrinter* aPosPrinter);

    std::string ComandoCodBarras(const std::string& aTag, const std::string& aCodigo) override;
    std::string ComandoQrCode(const std::string& aCodigo) override;
    std::string LerInfo() override;
    std::string ComandoLogo() override;
};

}  // namespace pdv
