#pragma once

// Custom printers: the Epson set with italic in the print mode, their own QR
// and identification commands, and no page mode or stored-logo writing.

#include "posprinter/models/escposepson.h"

namespace pdv {

class TVIRiEscCustomPos : public TVIRiEscPosEpson {
public:
    explicit TVIRiEscCustomPos(TVIRiPosPrinter* aPosPrinter);

    std::string ComandoQrCode(const std::string& aCodigo) override;
    std::string ComandoFonte(TVIRiPosTipoFonte tipoFonte, bool ligar) override;
    std::string ComandoConfiguraModoPagina() override { return {}; }
    std::string LerInfo() override;
    std::string ComandoImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                               std::int32_t aHeight) override;
    std::string ComandoGravarLogoRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                           std::int32_t aHeight) override;
    std::string ComandoApagarLogo() override;
    void VerificarKeyCodes() override;
};

// The page-mode tags of printers without page mode.
extern const char* const kTagsModoPagina[10];

}  // namespace pdv
