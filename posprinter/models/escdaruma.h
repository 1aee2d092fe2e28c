#pragma once

// Daruma command set. The only model that sets the printer up when the
// component is activated: it adopts the printer's column count and sends a
// set-up block.

#include "posprinter/posprinterclass.h"

namespace pdv {

class TVIRiEscDaruma : public TVIRiPosPrinterClass {
public:
    explicit TVIRiEscDaruma(TVIRiPosPrinter* aPosPrinter);

    std::string ComandoCodBarras(const std::string& aTag, const std::string& aCodigo) override;
    std::string ComandoQrCode(const std::string& aCodigo) override;
    std::string ComandoGaveta(int numGaveta = 1) override;
    // ESC t n of the Daruma's ESC/POS command set, the tables numbered as
    // ESC/POS numbers them.
    std::string ComandoPaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) override;
    std::string ComandoInicializa() override;
    void Configurar() override;
    void LerStatus(TVIRiPosPrinterStatus& status) override;
    std::string LerInfo() override;
    std::string ComandoLogo() override;

    std::string ComandoConfiguraDaruma(char byte30);

    // The set-up block has gone to the printer during this activation.
    bool Configurado = false;
};

}  // namespace pdv
