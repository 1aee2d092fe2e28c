#pragma once

// Sunmi printers: the Epson set with condensed text as font B in the print
// mode, their own QR and identification, and no stored logo.

#include "posprinter/models/escposepson.h"

namespace pdv {

class TVIRiEscSunmi : public TVIRiEscPosEpson {
public:
    explicit TVIRiEscSunmi(TVIRiPosPrinter* aPosPrinter);

    std::string ComandoQrCode(const std::string& aCodigo) override;
    std::string ComandoPaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) override;
    std::string ComandoFonte(TVIRiPosTipoFonte tipoFonte, bool ligar) override;
    std::string LerInfo() override;
    std::string ComandoImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                               std::int32_t aHeight) override;
    std::string ComandoLogo() override { return {}; }
    std::string ComandoGravarLogoRasterStr(const std::string&, std::int32_t, std::int32_t) override { return {}; }
    std::string ComandoApagarLogo() override { return {}; }
};

}  // namespace pdv
