/*
 * Implements the lookups shared by the conversion tables as plain linear scans without state. The
 * table lookups run to the end and keep the last match, while StrToIndiceEnumerado stops at the
 * first.
 */
#include "fiscal/codes/conversao.h"

#include "platform/strutils.h"

namespace pdv {

namespace {
// Reserved inside the reverse lookup: no entry matched. No table holds it.
constexpr std::int64_t kNenhumaEntrada = -1;
}  // namespace

std::string EnumParaCodigo(std::int64_t valor, TabelaCodigos tabela) {
    std::string_view codigo;
    for (const EntradaCodigo& e : tabela)
        if (e.valor == valor)
            codigo = e.codigo;  // no break: the last entry wins
    return std::string(codigo);
}

std::int64_t CodigoParaEnum(bool& ok, std::string_view texto, TabelaCodigos tabela) {
    std::int64_t valor = kNenhumaEntrada;
    for (const EntradaCodigo& e : tabela)
        if (SameText(e.codigo, texto))
            valor = e.valor;  // no break: the last entry wins
    ok = valor != kNenhumaEntrada;
    // The fallback is a real value of the table, so only ok reveals the failure; an empty table
    // gives 0.
    if (!ok)
        valor = tabela.empty() ? 0 : tabela.front().valor;
    return valor;
}

std::int64_t StrToIndiceEnumerado(bool& ok, std::string_view texto, std::span<const std::string_view> textos) {
    for (std::size_t i = 0; i < textos.size(); ++i) {
        if (SameText(textos[i], texto)) {
            ok = true;
            return static_cast<std::int64_t>(i);
        }
    }
    ok = false;
    return 0;
}

std::string IndiceEnumeradoToStr(std::int64_t valor, std::span<const std::string_view> textos) {
    if (valor < 0 || static_cast<std::uint64_t>(valor) >= textos.size())
        return {};
    return std::string(textos[static_cast<std::size_t>(valor)]);
}

std::string TextoParaHex(std::string_view texto) {
    static constexpr char kDigitos[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(texto.size() * 2);
    // Bytes are read as unsigned so that the shift cannot give a negative index: 0xC3 splits into
    // 12 and 3, giving "C3".
    for (unsigned char c : texto) {
        hex += kDigitos[c >> 4];
        hex += kDigitos[c & 0x0F];
    }
    return hex;
}

}  // namespace pdv
