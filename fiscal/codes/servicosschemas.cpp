#include "fiscal/codes/servicosschemas.h"

#include "fiscal/codes/conversao.h"
#include "platform/strutils.h"

#include <array>
#include <cmath>
#include <iterator>
#include <span>
#include <stdexcept>

namespace pdv {

namespace {

// A conversion table whose codes are the first N texts of a published
// array, entry i holding the value of ordinal i.
template <std::size_t N, std::size_t M>
constexpr std::array<EntradaCodigo, N> TabelaPorOrdinal(const std::string_view (&textos)[M]) {
    static_assert(N <= M);
    std::array<EntradaCodigo, N> tabela{};
    for (std::size_t i = 0; i < N; ++i)
        tabela[i] = {textos[i], static_cast<std::int64_t>(i)};
    return tabela;
}

// The three URL layouts have no service name.
constexpr auto kLayOut = TabelaPorOrdinal<LayNFCeEPEC + 1>(kTextosLayOut);
constexpr auto kModeloDF = TabelaPorOrdinal<moNFCe + 1>(kTextosModeloDF);
constexpr auto kVersaoDF = TabelaPorOrdinal<ve400 + 1>(kTextosVersaoDF);
constexpr auto kVersaoQrCode = TabelaPorOrdinal<veqr200 + 1>(kTextosVersaoQrCode);

// Schema base names, by ordinal. The published array names the two
// failed-delivery schemas without their "NFe" ending; their schema files
// keep it.
constexpr auto kNomesSchemaNFe = [] {
    std::array<std::string_view, std::size(kTextosSchemaNFe)> nomes{};
    for (std::size_t i = 0; i < nomes.size(); ++i)
        nomes[i] = kTextosSchemaNFe[i];
    nomes[schInsucessoEntregaNFe] = "InsucessoEntregaNFe";
    nomes[schCancInsucessoEntregaNFe] = "CancInsucessoEntregaNFe";
    return nomes;
}();

// The schema named by a file or attribute text; throws when none.
template <typename E>
E IndiceSchema(std::string_view texto, std::span<const std::string_view> nomes, const char* tipo) {
    std::string nome(texto.substr(0, texto.find('_')));
    if (!StartsWith(nome, "sch"))
        nome = "sch" + nome;
    bool ok = false;
    const E valor = StrToIndiceEnumerado<E>(ok, std::string_view(nome).substr(3), nomes);
    if (!ok)
        throw std::runtime_error("\"" + nome + "\" não é um valor " + tipo + " válido.");
    return valor;
}

}  // namespace

PDV_DEFINE_PAR_CODIGOS(LayOut, TLayOut, kLayOut)
PDV_DEFINE_PAR_CODIGOS(ModeloDF, TpcnModeloDF, kModeloDF)
PDV_DEFINE_PAR_CODIGOS(VersaoDF, TpcnVersaoDF, kVersaoDF)
PDV_DEFINE_PAR_CODIGOS(VersaoQrCode, TpcnVersaoQrCode, kVersaoQrCode)

TSchemaNFe LayOutToSchemaNFe(TLayOut valor) {
    return valor < std::size(kSchemasLayOut) ? kSchemasLayOut[valor] : schErro;
}

std::string SchemaNFeToStr(TSchemaNFe valor) { return IndiceEnumeradoToStr(valor, kNomesSchemaNFe); }

std::string SchemaDFeToStr(TSchemaDFe valor) { return IndiceEnumeradoToStr(valor, kTextosSchemaDFe); }

std::string SchemaEventoToStr(TSchemaNFe valor) { return IndiceEnumeradoToStr(valor, kTextosSchemaEvento); }

TSchemaNFe StrToSchemaNFe(std::string_view texto) {
    return IndiceSchema<TSchemaNFe>(texto, kNomesSchemaNFe, "TSchemaNFe");
}

TSchemaDFe StrToSchemaDFe(std::string_view texto) {
    return IndiceSchema<TSchemaDFe>(texto, kTextosSchemaDFe, "TSchemaDFe");
}

std::string ModeloDFToPrefixo(TpcnModeloDF valor) { return valor == moNFCe ? "NFCe" : "NFe"; }

double VersaoDFToDbl(TpcnVersaoDF valor) { return valor < std::size(kNumerosVersaoDF) ? kNumerosVersaoDF[valor] : 0.0; }

TpcnVersaoDF DblToVersaoDF(bool& ok, double numero) {
    ok = true;
    if (numero < 3.0)
        return ve200;
    if (numero < 3.1)
        return ve300;
    if (numero < 4.0)
        return ve310;
    if (numero >= 4.0)
        return ve400;
    ok = false;  // only NaN fails every comparison
    return ve310;
}

double VersaoQrCodeToDbl(TpcnVersaoQrCode valor) {
    return valor < std::size(kNumerosVersaoQrCode) ? kNumerosVersaoQrCode[valor] : 0.0;
}

}  // namespace pdv
