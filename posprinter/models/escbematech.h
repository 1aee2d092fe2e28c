/*
 * Declares two printer classes that turn print requests into command bytes, one for the Bematech
 * set and an Elgin one derived from it. Both are used through the overrides of
 * TVIRiPosPrinterClass; whatever the Elgin class does not override runs the Bematech code, the
 * logo and picture commands included.
 */
#pragma once

// Bematech command set (the printer's own command mode) and the Elgin
// printers that share it.

#include "posprinter/posprinterclass.h"

namespace pdv {

class TVIRiEscBematech : public TVIRiPosPrinterClass {
public:
    explicit TVIRiEscBematech(TVIRiPosPrinter* aPosPrinter);

    std::string ComandoCodBarras(const std::string& aTag, const std::string& aCodigo) override;
    std::string ComandoQrCode(const std::string& aCodigo) override;
    std::string ComandoPaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) override;
    std::string ComandoGaveta(int numGaveta = 1) override;
    std::string ComandoInicializa() override;
    void LerStatus(TVIRiPosPrinterStatus& status) override;
    std::string LerInfo() override;
    std::string ComandoImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                               std::int32_t aHeight) override;
    std::string ComandoLogo() override;
    std::string ComandoGravarLogoRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                           std::int32_t aHeight) override;
    std::string ComandoApagarLogo() override;

    // Throws EPosPrinterException unless KeyCode1 is 1 and KeyCode2 is 0; storing and erasing a
    // logo call it before building any bytes.
    void VerificarKeyCodes();

protected:
    // The drawer pulse: the longer of the on and off times.
    std::uint8_t TempoPulsoGaveta() const;
};

class TVIRiEscElgin : public TVIRiEscBematech {
public:
    explicit TVIRiEscElgin(TVIRiPosPrinter* aPosPrinter);

    std::string ComandoQrCode(const std::string& aCodigo) override;
    std::string ComandoGaveta(int numGaveta = 1) override;
    void LerStatus(TVIRiPosPrinterStatus& status) override;
};

}  // namespace pdv
