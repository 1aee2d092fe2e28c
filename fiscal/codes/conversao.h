#pragma once
// Conversion of the fiscal enumerations to and from their layout codes.
//
// Every enumerated field of the fiscal layouts is held in memory as a
// one-byte enumeration and written to XML, INI text or print-outs as a short
// code ("1", "02", "SN", "10part"). Each enumeration has a constant table of
// (code, value) entries, and one pair of generic lookups serves every table:
//
//  - EnumParaCodigo: the code of the LAST entry holding the value; a value
//    that no entry holds gives an empty text.
//  - CodigoParaEnum: the value of the LAST entry whose code equals the text,
//    ignoring ASCII letter case and trimming nothing; ok tells whether any
//    entry matched, and when none did the result is the value of the FIRST
//    entry of the table.
//
// Some enumerations also map the number 255, which is no declared value, to
// the empty code: a field holding 255 means that nothing was informed.
//
// Description tables have the same form, with a printable UTF-8 text in
// place of the code, and are read with EnumParaCodigo only.
//
// The tables are constants and the lookups keep no state: every operation
// here may run on any thread.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace pdv {

// Value that a field of some enumerations holds when nothing was informed.
inline constexpr std::uint8_t kNaoInformado = 255;

// One entry of a conversion or description table. The value is the
// enumeration's ordinal (or 255), widened so that one lookup serves every
// enumeration.
struct EntradaCodigo {
    std::string_view codigo;
    std::int64_t valor;
};

using TabelaCodigos = std::span<const EntradaCodigo>;

std::string EnumParaCodigo(std::int64_t valor, TabelaCodigos tabela);
std::int64_t CodigoParaEnum(bool& ok, std::string_view texto, TabelaCodigos tabela);

// Typed forms used by the XToStr / StrToX wrappers of each enumeration.
template <typename E>
requires std::is_enum_v<E> std::string EnumParaCodigo(E valor, TabelaCodigos tabela) {
    return EnumParaCodigo(static_cast<std::int64_t>(valor), tabela);
}

template <typename E>
requires std::is_enum_v<E> E CodigoParaEnum(bool& ok, std::string_view texto, TabelaCodigos tabela) {
    // Narrowed back to the enumeration's byte: 255 stays 255.
    return static_cast<E>(static_cast<std::uint8_t>(CodigoParaEnum(ok, texto, tabela)));
}

// Lookups over an array of texts indexed by ordinal (element i stands for the
// value of ordinal i).
//
// StrToIndiceEnumerado: the ordinal of the FIRST element equal to the text
// (ASCII letter case ignored, nothing trimmed) with ok true; ordinal 0 with
// ok false when no element is equal.
std::int64_t StrToIndiceEnumerado(bool& ok, std::string_view texto, std::span<const std::string_view> textos);

template <typename E>
requires std::is_enum_v<E> E StrToIndiceEnumerado(bool& ok, std::string_view texto,
                                                  std::span<const std::string_view> textos) {
    return static_cast<E>(StrToIndiceEnumerado(ok, texto, textos));
}

// IndiceEnumeradoToStr: the element at the value's ordinal, without searching.
// An ordinal outside the array gives an empty text.
std::string IndiceEnumeradoToStr(std::int64_t valor, std::span<const std::string_view> textos);

template <typename E>
requires std::is_enum_v<E> std::string IndiceEnumeradoToStr(E valor, std::span<const std::string_view> textos) {
    return IndiceEnumeradoToStr(static_cast<std::int64_t>(valor), textos);
}

// Hexadecimal form of a text: each byte, in order, as two upper-case digits.
std::string TextoParaHex(std::string_view texto);

}  // namespace pdv

// Defines the two conversions of an enumeration over its constant table:
//   std::string <Nome>ToStr(<Tipo> valor);
//   <Tipo> StrTo<Nome>(bool& ok, std::string_view texto);
// For use in .cpp files, after the table; the header declares the pair.
#define PDV_DEFINE_PAR_CODIGOS(Nome, Tipo, tabela)                                       \
    std::string Nome##ToStr(Tipo valor) { return ::pdv::EnumParaCodigo(valor, tabela); } \
    Tipo StrTo##Nome(bool& ok, std::string_view texto) { return ::pdv::CodigoParaEnum<Tipo>(ok, texto, tabela); }

// Defines <Nome>To<Saida>(<Tipo> valor), a one-way lookup of the value's text
// (a description, a group suffix) in a constant table.
#define PDV_DEFINE_TEXTO_DE_VALOR(Funcao, Tipo, tabela) \
    std::string Funcao(Tipo valor) { return ::pdv::EnumParaCodigo(valor, tabela); }
