/*
 * Overrides only the builders and read-backs in which this model differs from TVIRiEscPosEpson.
 * The component creates the driver for ppEscPosStar and owns it, so the PosPrinter it points to
 * outlives it.
 */
#pragma once

// Star printers in their ESC/POS mode.

#include "posprinter/models/escposepson.h"

namespace pdv {

class TVIRiEscPosStar : public TVIRiEscPosEpson {
public:
    explicit TVIRiEscPosStar(TVIRiPosPrinter* aPosPrinter);

    std::string ComandoQrCode(const std::string& aCodigo) override;
    std::string ComandoPaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) override;
    std::string ComandoGaveta(int numGaveta = 1) override;
    void LerStatus(TVIRiPosPrinterStatus& status) override;
    std::string LerInfo() override;
    std::string ComandoImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                               std::int32_t aHeight) override;
};

}  // namespace pdv
