/*
 * Builds a printer model's default command strings from its Cmd table and turns images into raster
 * bytes for it. Commands are returned to the caller, and nothing here writes to the port. Images
 * from a file or from memory become a raster first, which then goes to the virtual raster
 * builders, so a model that overrides those two gets both sources. Settings are read through
 * PosPrinter at call time, so a later change shows in the next command.
 */
#include "posprinter/posprinterclass.h"

#include <algorithm>
#include <filesystem>

#include "platform/device.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "posprinter/posprinter.h"
#include "posprinter/viriimage.h"

namespace pdv {

TVIRiPosPrinterClass::TVIRiPosPrinterClass(TVIRiPosPrinter* aPosPrinter) : PosPrinter(aPosPrinter) {}

void TVIRiPosPrinterClass::FalhaNaLeitura(TVIRiPosPrinterStatus& status, const std::exception& e) {
    status.Include(TVIRiPosTipoStatus::stErroLeitura);
    FalhaLeitura = e.what();
    // A printer that was merely silent does not count as a port failure, nor does an exception
    // from outside the device. Both flags are assigned on every failure, so none lingers from an
    // earlier one.
    FalhaDaPorta = dynamic_cast<const EVIRiDeviceException*>(&e) != nullptr &&
                   dynamic_cast<const EVIRiDeviceSemResposta*>(&e) == nullptr;
    PedidoNaoRecebido = dynamic_cast<const EVIRiDeviceNaoRecebeu*>(&e) != nullptr;
}

std::string TVIRiPosPrinterClass::ComandoEspacoEntreLinhas(std::uint8_t espacos) {
    // Zero asks for the model's default spacing. Other values travel as one raw byte, so 30 is
    // appended as 0x1E; without a defining command that byte would go out alone, hence the empty
    // result.
    if (espacos == 0)
        return Cmd.EspacoEntreLinhasPadrao;
    if (Cmd.DefineEspacoEntreLinhas.empty())
        return {};
    return Cmd.DefineEspacoEntreLinhas + static_cast<char>(espacos);
}

std::string TVIRiPosPrinterClass::ComandoInicializa() {
    // The effective page is used, not the configured one, so the selected table matches the
    // encoding of the texts.
    return ComandoEspacoEntreLinhas(PosPrinter->EspacoEntreLinhas) + ComandoPaginaCodigo(PosPrinter->PaginaEfetiva());
}

std::string TVIRiPosPrinterClass::ComandoPuloLinhas(int nLinhas) {
    std::string r;
    // Each line is a space followed by the feed command: 3 gives three such pairs, and zero or
    // less gives an empty string.
    for (int i = 0; i < nLinhas; ++i)
        r += ' ' + Cmd.PuloDeLinha;
    return r;
}

std::string TVIRiPosPrinterClass::ComandoFonte(TVIRiPosTipoFonte tipoFonte, bool ligar) {
    using F = TVIRiPosTipoFonte;
    switch (tipoFonte) {
        case F::ftCondensado:
            return ligar ? Cmd.LigaCondensado : Cmd.DesligaCondensado;
        case F::ftExpandido:
            return ligar ? Cmd.LigaExpandido : Cmd.DesligaExpandido;
        case F::ftNegrito:
            return ligar ? Cmd.LigaNegrito : Cmd.DesligaNegrito;
        case F::ftSublinhado:
            return ligar ? Cmd.LigaSublinhado : Cmd.DesligaSublinhado;
        case F::ftInvertido:
            return ligar ? Cmd.LigaInvertido : Cmd.DesligaInvertido;
        case F::ftItalico:
            return ligar ? Cmd.LigaItalico : Cmd.DesligaItalico;
        case F::ftFonteB:
            // Font B has no off command; leaving it means selecting font A.
            return ligar ? Cmd.FonteB : Cmd.FonteA;
        case F::ftAlturaDupla:
            return ligar ? Cmd.LigaAlturaDupla : Cmd.DesligaAlturaDupla;
        case F::ftNormal:
            break;
    }
    return {};
}

void TVIRiPosPrinterClass::ArquivoImagemToRasterStr(const std::string& arquivo, std::int32_t& aWidth,
                                                    std::int32_t& aHeight, std::string& rasterStr) {
    // Cleared before the blank-path return, so that case yields an empty 0 by 0 raster and no
    // exception.
    aWidth = 0;
    aHeight = 0;
    rasterStr.clear();
    if (Trim(arquivo).empty())
        return;
    // With an error code the check returns false on a filesystem error, so that too ends in
    // EPosPrinterException.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(arquivo, ec)) {
        throw EPosPrinterException(Format("Arquivo: %s não encontrado", arquivo.c_str()));
    }
    const std::optional<std::string> data = ReadFileText(arquivo);
    if (!data)
        throw EPosPrinterException(Format("Arquivo: %s não encontrado", arquivo.c_str()));
    const TVIRiBitmap bmp = CarregarBitmap(*data);
    BitmapToRasterStr(bmp, true, aWidth, aHeight, rasterStr, 127);
}

namespace {

struct Raster {
    std::int32_t largura = 0;
    std::int32_t altura = 0;
    std::string bytes;
};

Raster RasterDoArquivo(const std::string& arquivo) {
    Raster r;
    TVIRiPosPrinterClass::ArquivoImagemToRasterStr(arquivo, r.largura, r.altura, r.bytes);
    return r;
}

// A monochrome BMP, inverted so that black pixels print.
Raster RasterDoStream(std::string_view bmp) {
    Raster r;
    BMPMonoToRasterStr(bmp, true, r.largura, r.altura, r.bytes);
    return r;
}

}  // namespace

std::string TVIRiPosPrinterClass::ComandoImprimirImagemArquivo(const std::string& arquivoBMP) {
    const Raster r = RasterDoArquivo(arquivoBMP);
    return ComandoImprimirImagemRasterStr(r.bytes, r.largura, r.altura);
}

std::string TVIRiPosPrinterClass::ComandoImprimirImagemStream(std::string_view aBMPStream) {
    const Raster r = RasterDoStream(aBMPStream);
    return ComandoImprimirImagemRasterStr(r.bytes, r.largura, r.altura);
}

std::string TVIRiPosPrinterClass::ComandoGravarLogoArquivo(const std::string& arquivoBMP) {
    const Raster r = RasterDoArquivo(arquivoBMP);
    return ComandoGravarLogoRasterStr(r.bytes, r.largura, r.altura);
}

std::string TVIRiPosPrinterClass::ComandoGravarLogoStream(std::string_view aBMPStream) {
    const Raster r = RasterDoStream(aBMPStream);
    return ComandoGravarLogoRasterStr(r.bytes, r.largura, r.altura);
}

void TVIRiPosPrinterClass::RemoverTagNaoSuportada(std::string_view tag) {
    // Removes the first match, so a tag listed twice would remain once.
    const auto it = std::find(TagsNaoSuportadas.begin(), TagsNaoSuportadas.end(), tag);
    if (it != TagsNaoSuportadas.end())
        TagsNaoSuportadas.erase(it);
}

void TVIRiPosPrinterClass::AdicionarInfo(std::string_view nome, std::string_view valor) {
    std::string v = Trim(valor);
    // A blank value leaves an existing entry alone, while a lone ":" becomes empty below and
    // erases it. ":1.05" is stored as "1.05".
    if (v.empty())
        return;
    if (v.front() == ':' || v.front() == '_')
        v.erase(0, 1);
    // The "=" keeps one name from matching a longer one that starts with it.
    const std::string prefixo = std::string(nome) + "=";
    for (auto it = Info.begin(); it != Info.end(); ++it) {
        if (StartsWith(*it, prefixo)) {
            if (v.empty()) {
                Info.erase(it);
            } else {
                *it = prefixo + v;
            }
            return;
        }
    }
    if (!v.empty())
        Info.push_back(prefixo + v);
}

std::string TVIRiPosPrinterClass::InfoText() const {
    std::string r;
    for (const std::string& l : Info)
        r += l + "\n";
    return r;
}

}  // namespace pdv
