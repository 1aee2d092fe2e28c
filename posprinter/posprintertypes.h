/*
 * Holds plain data for the printer drivers, with no printing logic. The set template turns an
 * enumerator's ordinal into a bit number, so the order of the status and font enumerators decides
 * the words that Word and FromWord exchange. The structs carry their defaults as member
 * initialisers and check nothing on assignment. The QR code settings are a class instead, whose
 * setters force each value into range.
 */
#pragma once

// Types shared by the receipt-printer component and its model drivers:
// enumerations, the status and font sets, the command table and the settings
// records the drivers read when they build each command.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pdv {

class EPosPrinterException : public std::runtime_error {
public:
    explicit EPosPrinterException(const std::string& message) : std::runtime_error(message) {}
};

enum class TVIRiPosTipoFonte : std::uint8_t {
    ftNormal,
    ftCondensado,
    ftExpandido,
    ftNegrito,
    ftSublinhado,
    ftInvertido,
    ftItalico,
    ftFonteB,
    ftAlturaDupla,
};

enum class TVIRiPosPaginaCodigo : std::uint8_t { pcNone, pc437, pc850, pc852, pc860, pcUTF8, pc1252 };

enum class TVIRiPosDirecao : std::uint8_t {
    dirEsquerdaParaDireita,
    dirTopoParaBaixo,
    dirDireitaParaEsquerda,
    dirBaixoParaTopo,
};

// The ordinal is the bit number in TVIRiPosPrinterStatus, from stErro at bit 0 to stBOF at bit 13.
// Inserting or reordering values changes what an existing word means; two bits are still free.
enum class TVIRiPosTipoStatus : std::uint8_t {
    stErro,
    stApenasEscrita,
    stPoucoPapel,
    stSemPapel,
    stGavetaAberta,
    stImprimindo,
    stOffLine,
    stTampaAberta,
    stErroLeitura,
    stSlip,
    stMICR,
    stAguardandoSlip,
    stTOF,
    stBOF,
};

enum class TVIRiPosPrinterModelo : std::uint8_t {
    ppTexto,
    ppEscPosEpson,
    ppEscBematech,
    ppEscDaruma,
    ppEscVox,
    ppEscDiebold,
    ppEscEpsonP2,
    ppCustomPos,
    ppEscPosStar,
    ppEscZJiang,
    ppEscGPrinter,
    ppEscDatecs,
    ppEscSunmi,
    ppExterno,
};

enum class TVIRiPosTipoCorte : std::uint8_t { ctTotal, ctParcial };
enum class TVIRiPosTipoAlinhamento : std::uint8_t { alEsquerda, alCentro, alDireita };
enum class TVIRiPosOperacaoCheque : std::uint8_t { agcCancelado, agcConcluido, agcSleep, agcImpressao, agcLerCMC7 };

// A set of a small enumeration held as a 16-bit word, bit n for ordinal n.
template <typename E>
class TVIRiSet {
public:
    constexpr TVIRiSet() = default;
    // A repeated item has no further effect, and an empty list leaves the set empty.
    constexpr TVIRiSet(std::initializer_list<E> items) {
        for (E e : items)
            Include(e);
    }
    // Takes the word as it is: bits that match no enumerator are kept and count in Empty and in
    // comparisons.
    static constexpr TVIRiSet FromWord(std::uint16_t w) {
        TVIRiSet s;
        s.bits_ = w;
        return s;
    }
    constexpr std::uint16_t Word() const { return bits_; }
    constexpr bool Has(E e) const { return (bits_ & Bit(e)) != 0; }
    constexpr void Include(E e) { bits_ = static_cast<std::uint16_t>(bits_ | Bit(e)); }
    constexpr void Exclude(E e) { bits_ = static_cast<std::uint16_t>(bits_ & ~Bit(e)); }
    constexpr void Clear() { bits_ = 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool operator==(const TVIRiSet&) const = default;

private:
    // For an ordinal from 16 to 31 the cast would leave 0, so Include would do nothing and Has
    // would return false. Example: stPoucoPapel (2) and stTampaAberta (7) together give 4 + 128 =
    // 132.
    static constexpr std::uint16_t Bit(E e) { return static_cast<std::uint16_t>(1u << static_cast<unsigned>(e)); }
    std::uint16_t bits_ = 0;
};

using TVIRiPosPrinterStatus = TVIRiSet<TVIRiPosTipoStatus>;
using TVIRiPosFonteStatus = TVIRiSet<TVIRiPosTipoFonte>;

// Identifiers as the log writes them ("stPoucoPapel", "ppEscPosEpson").
std::string_view TipoStatusToStr(TVIRiPosTipoStatus s);
std::string_view ModeloToStr(TVIRiPosPrinterModelo m);

// Command bytes of one model; an empty field is a command the model lacks.
struct TVIRiPosComandos {
    // A std::string can hold zero bytes, but assigning a plain literal stops at the first one, so
    // a command containing a zero needs an explicit length.
    std::string Beep;
    std::string AlinhadoCentro;
    std::string AlinhadoDireita;
    std::string AlinhadoEsquerda;
    std::string CorteParcial;
    std::string DesligaAlturaDupla;
    std::string DesligaInvertido;
    std::string DesligaModoPagina;
    std::string EspacoEntreLinhasPadrao;
    std::string ImprimePagina;
    std::string LigaAlturaDupla;
    std::string LigaInvertido;
    std::string FonteNormal;
    std::string LigaCondensado;
    std::string CorteTotal;
    std::string DefineEspacoEntreLinhas;
    std::string LigaExpandido;
    std::string DesligaCondensado;
    std::string DesligaExpandido;
    std::string DesligaItalico;
    std::string DesligaNegrito;
    std::string DesligaSublinhado;
    std::string FonteA;
    std::string FonteB;
    std::string LigaItalico;
    std::string LigaModoPagina;
    std::string LigaNegrito;
    std::string LigaSublinhado;
    // This field and the next start filled, unlike the rest, so a model that lacks one has to
    // assign it an empty string.
    std::string PuloDeLinha = "\x0A";
    std::string PuloDePagina = "\x0C";
    std::string Zera;
};

struct TVIRiPosRazaoColunaFonte {
    double Condensada = 0.75;
    double Expandida = 2.0;
};

struct TVIRiConfigModoPagina {
    TVIRiPosDirecao Direcao = TVIRiPosDirecao::dirEsquerdaParaDireita;
    std::uint8_t EspacoEntreLinhas = 0;
    std::int32_t Largura = 0;
    std::int32_t Altura = 0;
    std::int32_t Esquerda = 0;
    std::int32_t Topo = 0;
};

struct TVIRiConfigGaveta {
    bool SinalInvertido = false;
    // Both times are one byte, so a value above 255 wraps: 300 becomes 44.
    std::uint8_t TempoOFF = 200;
    std::uint8_t TempoON = 50;
};

struct TVIRiConfigLogo {
    std::uint8_t FatorX = 1;
    std::uint8_t FatorY = 1;
    bool IgnorarLogo = false;
    std::uint8_t KeyCode1 = 32;
    std::uint8_t KeyCode2 = 32;
};

// Setters clamp; nothing raises.
class TVIRiConfigQRCode {
public:
    std::int32_t ErrorLevel() const { return errorLevel_; }
    std::int32_t LarguraModulo() const { return larguraModulo_; }
    std::int32_t Tipo() const { return tipo_; }
    // Values outside 0 to 3 go to the nearer bound: 7 becomes 3 and -1 becomes 0.
    void SetErrorLevel(std::int32_t v) { errorLevel_ = v >= 3 ? 3 : (v <= 0 ? 0 : v); }
    void SetLarguraModulo(std::int32_t v) { larguraModulo_ = v >= 16 ? 16 : (v <= 1 ? 1 : v); }
    // 2 or more gives 2; anything lower, 0 and negatives included, gives 1.
    void SetTipo(std::int32_t v) { tipo_ = v >= 2 ? 2 : 1; }

private:
    std::int32_t errorLevel_ = 0;
    std::int32_t larguraModulo_ = 4;
    std::int32_t tipo_ = 2;
};

struct TVIRiECFConfigBarras {
    bool MostrarCodigo = false;
    std::int32_t LarguraLinha = 0;
    std::int32_t Altura = 0;
    std::int32_t Margem = 0;
};

struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};

}  // namespace pdv
