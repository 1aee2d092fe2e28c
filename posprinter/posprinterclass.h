#pragma once

// Model driver base: the command table, the column ratios and the virtual
// command builders every model overrides. The base itself is the plain-text
// model: barcode and QR contents print as text, every other command is empty.

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "posprinter/posprintertypes.h"

namespace pdv {

class TVIRiPosPrinter;

class TVIRiPosPrinterClass {
public:
    explicit TVIRiPosPrinterClass(TVIRiPosPrinter* aPosPrinter);
    virtual ~TVIRiPosPrinterClass() = default;
    TVIRiPosPrinterClass(const TVIRiPosPrinterClass&) = delete;
    TVIRiPosPrinterClass& operator=(const TVIRiPosPrinterClass&) = delete;

    TVIRiPosComandos Cmd;
    TVIRiPosRazaoColunaFonte RazaoColunaFonte;
    std::vector<std::string> TagsNaoSuportadas;
    std::vector<std::string> Info;  // Name=Value lines
    std::string Nome = "Texto";
    TVIRiPosPrinter* PosPrinter;

    virtual void PreProcessarTexto(std::string& texto) {}
    virtual void ProcessarTrecho(const std::string& trecho) {}
    virtual void PosProcessarTexto(std::string& texto) {}
    virtual bool TraduzirTagEspecifica(const std::string& tag, std::string& result) { return false; }
    virtual bool TraduzirTagBlocoEspecifica(const std::string& tag, const std::string& conteudo, std::string& result) {
        return false;
    }
    virtual std::string ComandoCodBarras(const std::string& aTag, const std::string& aCodigo) { return aCodigo; }
    virtual std::string ComandoQrCode(const std::string& aCodigo) { return aCodigo; }
    virtual std::string ComandoEspacoEntreLinhas(std::uint8_t espacos);
    // The character table command of a code page the model offers; empty
    // for one it cannot print (its texts then go without accents).
    virtual std::string ComandoPaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) { return {}; }
    bool OferecePaginaCodigo(TVIRiPosPaginaCodigo aPagCodigo) {
        return aPagCodigo == TVIRiPosPaginaCodigo::pcNone || !ComandoPaginaCodigo(aPagCodigo).empty();
    }
    virtual std::string ComandoGaveta(int numGaveta = 1) { return {}; }
    virtual std::string ComandoInicializa();
    virtual std::string ComandoPuloLinhas(int nLinhas);
    virtual std::string ComandoFonte(TVIRiPosTipoFonte tipoFonte, bool ligar);
    virtual std::string ComandoConfiguraModoPagina() { return {}; }
    virtual std::string ComandoPosicionaModoPagina(TPoint aPoint) { return {}; }
    virtual std::string ComandoCarregaCheque(bool lerCMC7 = true, std::uint8_t segundosEspera = 5) { return {}; }
    virtual std::string ComandoEjetarCheque() { return {}; }
    virtual void Configurar() {}
    // Adds the printer's state to the set; never raises: a read that failed
    // adds stErroLeitura and keeps why in FalhaLeitura (FalhaNaLeitura).
    virtual void LerStatus(TVIRiPosPrinterStatus& status) {}
    // Why the last status read failed, as the port (or the driver) said it:
    // empty when it did not fail (the component clears it before a read).
    // FalhaDaPorta: the port itself failed (a hand-over that stopped, a
    // connection closed or broken), as opposed to a printer that did not
    // answer in time or answered what the driver could not read.
    // PedidoNaoRecebido: of those, the printer stopped taking what it was
    // sent (its buffer full, or the cable pulled), the request among it.
    std::string FalhaLeitura;
    bool FalhaDaPorta = false;
    bool PedidoNaoRecebido = false;
    virtual std::string LerInfo() { return {}; }
    virtual std::string ComandoLerCMC7(std::uint8_t segundosEspera = 0) { return {}; }
    virtual std::string LeituraCheque() { return {}; }
    virtual std::string ComandoImprimirImagemRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                                       std::int32_t aHeight) {
        return {};
    }
    virtual std::string ComandoLogo() { return {}; }
    virtual std::string ComandoGravarLogoRasterStr(const std::string& rasterStr, std::int32_t aWidth,
                                                   std::int32_t aHeight) {
        return {};
    }
    virtual std::string ComandoApagarLogo() { return {}; }

    std::string ComandoImprimirImagemArquivo(const std::string& arquivoBMP);
    std::string ComandoImprimirImagemStream(std::string_view aBMPStream);
    std::string ComandoGravarLogoArquivo(const std::string& arquivoBMP);
    std::string ComandoGravarLogoStream(std::string_view aBMPStream);
    static void ArquivoImagemToRasterStr(const std::string& arquivo, std::int32_t& aWidth, std::int32_t& aHeight,
                                         std::string& rasterStr);

    // Deletes the tag from TagsNaoSuportadas when it is there.
    void RemoverTagNaoSuportada(std::string_view tag);

    void AdicionarInfo(std::string_view nome, std::string_view valor);
    void AdicionarInfoBool(std::string_view nome, bool valor) { AdicionarInfo(nome, valor ? "1" : "0"); }
    std::string InfoText() const;  // one Name=Value line per entry, each ended by a line break

protected:
    // A status read that failed: stErroLeitura in the set, and the failure
    // kept in FalhaLeitura.
    void FalhaNaLeitura(TVIRiPosPrinterStatus& status, const std::exception& e);
};

}  // namespace pdv
