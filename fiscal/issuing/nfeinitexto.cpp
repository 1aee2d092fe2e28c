/*
 * Turns values into the text that sits after "=" in an INI object and back again, around one
 * in-memory IniFile. On loading, Carregar rewrites each line so that the escapes left in it are
 * the ones Valor will decode later; on writing, Escrever escapes the value before it is stored.
 * The lookups that take a chain of keys all go through Valor, so their callers see decoded text.
 * The free functions below them convert numbers, money, integers and dates. Most report unreadable
 * text as nullopt, while the strict integer reader and the date reader throw, naming the section
 * and key.
 */
#include "fiscal/issuing/nfeinitexto.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "fiscal/codes/dfeexception.h"
#include "platform/formatsettings.h"
#include "platform/strutils.h"

namespace pdv {

namespace {

// The byte of the escape "\xHH" at i, or -1 when none starts there.
int EscapeEm(std::string_view s, std::size_t i) {
    // An escape takes four characters, so the last index it needs is i + 3. Adding to i rather
    // than subtracting from the size keeps the unsigned arithmetic from wrapping on short texts.
    if (i + 3 >= s.size())
        return -1;
    if (s[i] != '\\' || s[i + 1] != 'x')
        return -1;
    const int alto = HexDigitValue(s[i + 2]);
    const int baixo = HexDigitValue(s[i + 3]);
    return alto < 0 || baixo < 0 ? -1 : alto * 16 + baixo;
}

// Writes the byte as two upper-case digits, high half first: 0x0A gives 0 and 10, hence "\x0A".
void AcrescentaEscape(std::string& saida, unsigned char b) {
    static constexpr char kDigitos[] = "0123456789ABCDEF";
    saida += "\\x";
    saida += kDigitos[b >> 4];
    saida += kDigitos[b & 0x0F];
}

// Bytes that must stay escaped inside the INI object until a value is read:
// they would otherwise cut a line, be trimmed away or start an escape.
bool FicaEscapado(unsigned char b) { return b <= ' ' || b == '\\' || b == 0x7F; }

// One line made ready for the INI object: with decodificar, its escapes are
// decoded except those of the bytes above; every backslash left is escaped,
// so that reading a value decodes exactly what the line carried.
std::string NormalizaLinha(std::string_view linha, bool decodificar) {
    std::string saida;
    saida.reserve(linha.size());
    for (std::size_t i = 0; i < linha.size(); ++i) {
        const int b = decodificar ? EscapeEm(linha, i) : -1;
        if (b >= 0) {
            if (FicaEscapado(static_cast<unsigned char>(b)))
                AcrescentaEscape(saida, static_cast<unsigned char>(b));
            else
                saida += static_cast<char>(b);
            // Three more characters are skipped here and the loop's own step takes the fourth, so
            // a decoded escape is not scanned again.
            i += 3;
        } else if (linha[i] == '\\') {
            // A backslash that starts no decoded escape becomes "\x5C". Left bare, it could join
            // the characters after it and be decoded by Valor as an escape the line never had.
            AcrescentaEscape(saida, '\\');
        } else {
            saida += linha[i];
        }
    }
    return saida;
}

std::string SeparadoresNormalizados(std::string_view texto) {
    std::string t = Trim(texto);
    // Every "." and "," separates decimals; all but the last one are dropped.
    std::size_t ultimo = std::string::npos;
    // For "1.234,56" the last separator is the comma, so the point is dropped and the result is
    // "1234.56". A lone separator is always the decimal one: "1.234" stays 1.234, not one
    // thousand.
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i] == '.' || t[i] == ',')
            ultimo = i;
    std::string saida;
    saida.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '.' || t[i] == ',') {
            if (i == ultimo)
                saida += '.';
        } else {
            saida += t[i];
        }
    }
    return saida;
}

std::string Onde(std::string_view secao, std::string_view chave) {
    return "([" + std::string(secao) + "] " + std::string(chave) + ")";
}

}  // namespace

TextoININFe::TextoININFe() : ini_(std::string()) {}

void TextoININFe::Carregar(std::string_view texto) {
    const bool umaLinha = texto.find_first_of("\r\n") == std::string_view::npos;
    // A one-line text is decoded before the split, so NormalizaLinha must not decode it again:
    // "\x5Cx41" has already become "\x41", and a second pass would wrongly make it "A".
    std::vector<std::string> linhas = umaLinha ? SplitLines(DecodificarEscapesINI(texto)) : SplitLines(texto);
    std::string preparado;
    preparado.reserve(texto.size() + linhas.size());
    for (const std::string& linha : linhas) {
        preparado += NormalizaLinha(linha, !umaLinha);
        preparado += '\n';
    }
    ini_.LoadText(preparado);
}

bool TextoININFe::SecaoExiste(std::string_view secao) const { return ini_.SectionExists(secao); }

std::vector<std::string> TextoININFe::Secoes() const { return ini_.ReadSections(); }

bool TextoININFe::SecaoComChaves(std::string_view secao) const { return !ini_.ReadSection(secao).empty(); }

std::optional<std::string> TextoININFe::Valor(std::string_view secao, std::string_view chave) const {
    // Asking for existence first keeps an absent key (nullopt) apart from a key with nothing after
    // "=" (an empty string). PrimeiroPresente and Ler depend on that difference.
    if (!ini_.ValueExists(secao, chave))
        return std::nullopt;
    return DecodificarEscapesINI(ini_.ReadString(secao, chave, {}));
}

// Walks the chain from left to right. A key that is present but empty ends the search, so with
// "a>b" an empty a hides a filled b. On the last key fim is npos and substr takes all that
// remains.
std::optional<std::string> TextoININFe::PrimeiroPresente(std::string_view secao, std::string_view chaves) const {
    while (true) {
        const std::size_t fim = chaves.find('>');
        if (auto v = Valor(secao, chaves.substr(0, fim)))
            return v;
        if (fim == std::string_view::npos)
            return std::nullopt;
        chaves.remove_prefix(fim + 1);
    }
}

// Unlike PrimeiroPresente, a value that is no 32-bit integer does not end the search: with "a>b",
// a=abc and b=7 give 7.
std::optional<std::int32_t> TextoININFe::PrimeiroInteiro(std::string_view secao, std::string_view chaves) const {
    while (true) {
        const std::size_t fim = chaves.find('>');
        if (auto v = Valor(secao, chaves.substr(0, fim)))
            if (auto i = LerInteiroINI(*v))
                return i;
        if (fim == std::string_view::npos)
            return std::nullopt;
        chaves.remove_prefix(fim + 1);
    }
}

// The default stands in for absent keys alone; a key that is present with an empty value returns
// the empty text.
std::string TextoININFe::Ler(std::string_view secao, std::string_view chaves, std::string_view padrao) const {
    auto v = PrimeiroPresente(secao, chaves);
    return v ? *v : std::string(padrao);
}

void TextoININFe::Escrever(std::string_view secao, std::string_view chave, std::string_view valor) {
    ini_.WriteString(secao, chave, EscaparValorINI(valor));
}

// Collapsing blank lines cannot damage a value, because Escrever has already turned any line feed
// inside it into "\x0A".
std::string TextoININFe::Texto() const { return ReplaceAll(ini_.Text(), "\n\n", "\n"); }

// The width is a minimum: 7 with width 3 gives "007", but 1000 with width 3 gives "1000", one
// digit longer than its neighbours.
std::string SecaoNumerada(std::string_view prefixo, int numero, int largura) {
    return std::string(prefixo) + Format("%0*d", largura, numero);
}

std::string SecaoNumerada(std::string_view prefixo, int numero, int largura, int numero2, int largura2) {
    return std::string(prefixo) + Format("%0*d%0*d", largura, numero, largura2, numero2);
}

std::optional<double> LerNumeroINI(std::string_view texto) {
    std::string t = SeparadoresNormalizados(texto);
    std::string_view v = t;
    // from_chars refuses a leading "+", so one is removed. "+-5" keeps its plus and is therefore
    // rejected instead of being read as -5.
    if (v.size() > 1 && v[0] == '+' && v[1] != '-')
        v.remove_prefix(1);
    if (v.empty())
        return std::nullopt;
    double numero = 0;
    const auto [fim, erro] = std::from_chars(v.data(), v.data() + v.size(), numero, std::chars_format::general);
    // The whole text must be consumed, so "12abc" fails. The finite check is needed because
    // from_chars also accepts "inf" and "nan".
    if (erro != std::errc() || fim != v.data() + v.size() || !std::isfinite(numero))
        return std::nullopt;
    return numero;
}

std::optional<Money> LerDinheiroINI(std::string_view texto) {
    // Exact decimal first, so that halves round to even on the digits written.
    if (auto exato = Money::Parse(SeparadoresNormalizados(texto), FormatSettings::Machine()))
        return exato;
    // Reached when the exact parse gives nothing. LerNumeroINI also reads exponent forms such as
    // "1e3"; a number too large for Money ends as nullopt through the catch below.
    const auto numero = LerNumeroINI(texto);
    if (!numero)
        return std::nullopt;
    try {
        return Money::FromDouble(*numero);
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::string EscreverNumeroINI(double valor) {
    char buffer[64];
    // Fifteen digits hide binary noise: 0.1 + 0.2 is written as 0.3. Very large or small values
    // come out with an exponent, which LerNumeroINI reads back.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, valor, std::chars_format::general, 15);
    return std::string(buffer, r.ptr);
}

std::string EscreverDinheiroINI(Money valor) {
    const std::int64_t raw = valor.raw();
    // Negating in unsigned arithmetic keeps the smallest 64-bit value from overflowing. The sign
    // is taken from raw, so an amount between -1 and 0 still gets its "-".
    const std::uint64_t magnitude = raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    std::string texto = (raw < 0 ? "-" : "") + std::to_string(magnitude / Money::kScale);
    std::uint64_t fracao = magnitude % Money::kScale;
    if (fracao != 0) {
        // The fraction is padded to four places before its trailing zeros go: 500 becomes "0500"
        // and then "05". Without the padding it would read as .5.
        std::string casas = Format("%04llu", static_cast<unsigned long long>(fracao));
        while (casas.back() == '0')
            casas.pop_back();
        texto += "." + casas;
    }
    return texto;
}

std::optional<std::int32_t> LerInteiroINI(std::string_view texto) {
    std::int64_t v = 0;
    // The range is checked in 64 bits before narrowing, so 2147483648 is refused instead of
    // wrapping to a negative number.
    if (!TryStrToInt64(texto, v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::int32_t LerInteiroEstritoINI(std::string_view texto, std::string_view secao, std::string_view chave) {
    if (auto v = LerInteiroINI(texto))
        return *v;
    throw EVIRiDFeException("'" + std::string(texto) + "' não é um número inteiro válido " + Onde(secao, chave) + ".");
}

DateTime LerDataINI(std::string_view texto, std::string_view secao, std::string_view chave) {
    std::string t = Trim(texto);
    if (t.empty() || t == "0")
        return DateTime();
    const std::size_t n = t.size();
    auto digito = [&t](std::size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    // A zone suffix is cut off, not applied: "31/01/2024 10:00:00-03:00" keeps 10:00:00. This must
    // come before the separators are replaced, since that loop would turn the "-" of the offset
    // into "/".
    if (t.back() == 'Z') {
        t.pop_back();
    } else if (n >= 6 && (t[n - 6] == '+' || t[n - 6] == '-') && digito(n - 5) && digito(n - 4) && t[n - 3] == ':' &&
               digito(n - 2) && digito(n - 1)) {
        t.resize(n - 6);
    }
    for (char& c : t)
        if (c == '-' || c == '.')
            c = '/';
    // The date pattern and separators are fixed here, so the display settings in force cannot swap
    // day and month.
    FormatSettings formato = FormatSettings::Display();
    formato.shortDateFormat = "dd/mm/yyyy";
    formato.dateSeparator = '/';
    formato.timeSeparator = ':';
    if (auto data = DateTime::ParseDateTime(t, formato))
        return *data;
    throw EVIRiDFeException("'" + std::string(texto) + "' não é uma data válida " + Onde(secao, chave) + ".");
}

std::string EscreverDataINI(DateTime valor, bool comHora) {
    // A value outside the supported range is replaced by the default DateTime before it is split
    // into parts.
    if (!DateTime::InRange(valor.ToDays()))
        valor = DateTime();
    const DateTime::Parts p = valor.ToParts();
    std::string texto = Format("%02d/%02d/%04d", p.day, p.month, p.year);
    if (comHora && (p.hour != 0 || p.minute != 0 || p.second != 0))
        texto += Format(" %02d:%02d:%02d", p.hour, p.minute, p.second);
    return texto;
}

std::string EscaparValorINI(std::string_view valor) {
    std::size_t inicio = 0;
    // Finds the blanks at either end, which reading would trim away. In a value made of blanks
    // alone inicio reaches the end, so all of them are escaped.
    while (inicio < valor.size() && valor[inicio] == ' ')
        ++inicio;
    std::size_t fim = valor.size();
    while (fim > inicio && valor[fim - 1] == ' ')
        --fim;
    std::string saida;
    saida.reserve(valor.size());
    for (std::size_t i = 0; i < valor.size(); ++i) {
        const auto b = static_cast<unsigned char>(valor[i]);
        const bool blancoNaBorda = b == ' ' && (i < inicio || i >= fim);
        // A backslash is escaped just where it would read as an escape: "\x41" is stored as
        // "\x5Cx41", while the one in "C:\dir" stays. Inner blanks stay too, so " a b " becomes
        // "\x20a b\x20".
        if (b < ' ' || b == 0x7F || blancoNaBorda || EscapeEm(valor, i) >= 0)
            AcrescentaEscape(saida, b);
        else
            saida += valor[i];
    }
    return saida;
}

// Works in a single pass and never looks again at a byte it has produced, which is what makes
// "\x5Cx41" come back as "\x41" and not as "A".
std::string DecodificarEscapesINI(std::string_view texto) {
    std::string saida;
    saida.reserve(texto.size());
    for (std::size_t i = 0; i < texto.size(); ++i) {
        const int b = EscapeEm(texto, i);
        if (b >= 0) {
            saida += static_cast<char>(b);
            i += 3;
        } else {
            saida += texto[i];
        }
    }
    return saida;
}

}  // namespace pdv
