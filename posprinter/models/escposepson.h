#pragma once

// Epson ESC/POS command set, and the builders other ESC/POS models share.

#include "posprinter/posprinterclass.h"

namespace pdv {

class TVIRiEscPosEpson : public TVIRiPosPrinterClass {
public:
    explicit TVIRiEscPosEpson(TVIRiPosPrinter* aPosPrinter);

    std::string ComandoFonte(TVIRiPosTipoFonte tipoFonte, bool ligar) override;
    std::string ComandoCodBarras(const std::string& aTag, const std::string& aCodigo) override;
    std::string ComandoQrCode(const std::string& aCodigo) override;
    std::string ComandoPaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) override;
    std::string ComandoGaveta(int numGaveta = 1) override;
    std::string ComandoConfiguraModoPagina() override;
    std::string ComandoPosicionaModoPagina(TPoint aPoint) override;
    std::string ComandoCarregaCheque(bool lerCMC7 = true, std::uint8_t segundosEspera = 5) override;
    std::string ComandoEjetarCheque() override;
    void LerStatus(TVIRiPosPrinterStatus& status) override;
    std::string LerInfo() override;
    std::string ComandoLerCMC7(std::uint8_t segundosEspera = 0) override;
    std::string LeituraCheque() override;
    std::string ComandoImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                               std::int32_t aHeight) override;
    std::string ComandoLogo() override;
    std::string ComandoGravarLogoRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                           std::int32_t aHeight) override;
    std::string ComandoApagarLogo() override;
    virtual void VerificarKeyCodes();

    std::string ComandoEsperaCheque(std::uint8_t segundosEspera);

protected:
    // The component's font state with tipoFonte turned on or off.
    TVIRiPosFonteStatus NovoEstadoFonte(TVIRiPosTipoFonte tipoFonte, bool ligar) const;
    // ESC ! with the print-mode byte of the state (ModoImpressaoEscPos), then
    // white-on-black when it is on.
    std::string ComandoModoImpressao(TVIRiPosFonteStatus fontes, bool comItalico, bool fonteBCondensada) const;
    // GS I n, its reply read up to the NUL that ends it.
    std::string LerInfoAte00(unsigned char n);
    // GS I 2 (the printer's type: cutter, cheque unit, authentication), one
    // byte; empty when the printer does not answer, so that what was
    // identified before is kept.
    std::string LerTipoImpressora();
    // Adds the type byte's entries to Info; nothing when no byte came.
    void AdicionarInfoTipo(const std::string& tipo, bool comAutenticacao);
};

std::string ComandoCodBarrasEscPosEpson(const std::string& aTag, const std::string& aCodigo, bool aMostrarCodigo,
                                        std::int32_t aAltura, std::int32_t aLarguraLinha);
std::string ComandoCodBarrasEscPosNo128ABC(const std::string& aTag, const std::string& aCodigo, bool aMostrarCodigo,
                                           std::int32_t aAltura, std::int32_t aLarguraLinha);
std::string ComandoImprimirImagemColumnStr(TVIRiPosPrinter& aPosPrinter, const std::string& rasterStr,
                                           std::int32_t aWidth, std::int32_t aHeight, bool addLF = true);
std::string ComandoGravarLogoColumnStr(const std::string& rasterStr, std::int32_t aWidth, std::int32_t aHeight,
                                       std::uint8_t keyCode);
std::uint8_t KeyCodeToByte(std::uint8_t keyCode);
// ESC t n, the character code table of ESC/POS (0 PC437, 2 PC850, 3 PC860,
// 16 WPC1252, 18 PC852); empty for a page without a table (none, UTF-8).
std::string ComandoTabelaCaracteres(TVIRiPosPaginaCodigo aPagCodigo);
// The ESC ! print-mode byte for a font state: 01 condensed, 08 bold, 10
// double height, 20 expanded, 80 underline; 40 italic and font B as 01 on the
// models that print them so.
std::uint8_t ModoImpressaoEscPos(TVIRiPosFonteStatus fontes, bool comItalico, bool fonteBCondensada);

}  // namespace pdv
