#pragma once
// The INI text form of an NF-e: the in-memory INI object that the reader and
// the writer of the form share, and how each kind of value is read from and
// written to it.
//
// Escapes. A text given in one line may carry any byte as "\x" and two
// hexadecimal digits; such a text is decoded first and then cut into lines,
// so "\x0A" there starts a new line. In a text of several lines (and in a
// file) the escapes are decoded line by line: an escaped line break or blank
// stays inside the value that holds it. The writer escapes every control
// character of a value, its blanks at either end and a backslash that would
// read as an escape, so that every value reads back as written.
//
// Numbers are read with "." and "," both taken as the decimal separator
// (1.234,56 and 1,234.56 are 1234.56) and always written with "."; dates are
// read and written as DD/MM/YYYY, date-times with " HH:NN:SS" after the date.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/datetime.h"
#include "platform/inifile.h"
#include "platform/money.h"

namespace pdv {

class TextoININFe {
public:
    TextoININFe();

    // Replaces the content with the INI text (see the escapes above).
    void Carregar(std::string_view texto);

    bool SecaoExiste(std::string_view secao) const;
    std::vector<std::string> Secoes() const;  // the section names, in the text's order
    // The section exists and holds at least one key (comments do not count).
    bool SecaoComChaves(std::string_view secao) const;
    // The value of the key, decoded; nullopt when the key is absent.
    std::optional<std::string> Valor(std::string_view secao, std::string_view chave) const;
    // The value of the first key of "a>b>c" that is present; nullopt when none is.
    std::optional<std::string> PrimeiroPresente(std::string_view secao, std::string_view chaves) const;
    // The first key of "a>b>c" that holds a 32-bit integer.
    std::optional<std::int32_t> PrimeiroInteiro(std::string_view secao, std::string_view chaves) const;
    std::string Ler(std::string_view secao, std::string_view chaves, std::string_view padrao) const;

    // Writes the value escaped; the section comes into being with its first key.
    void Escrever(std::string_view secao, std::string_view chave, std::string_view valor);
    // The written text: one line per section and per key, each ending with a
    // single line feed, no blank line.
    std::string Texto() const;

private:
    IniFile ini_;
};

// "Identificacao" + number with leading zeros to the width: Numerada("NFref", 1, 3) is "NFref001".
std::string SecaoNumerada(std::string_view prefixo, int numero, int largura);
std::string SecaoNumerada(std::string_view prefixo, int numero, int largura, int numero2, int largura2);

// Decimal numbers: nullopt for an empty or unreadable text.
std::optional<double> LerNumeroINI(std::string_view texto);
std::optional<Money> LerDinheiroINI(std::string_view texto);
std::string EscreverNumeroINI(double valor);  // shortest form, up to 15 significant digits
std::string EscreverDinheiroINI(Money valor);  // exact, without trailing zeros

// Integers: nullopt for an empty text or one that is no 32-bit integer.
std::optional<std::int32_t> LerInteiroINI(std::string_view texto);
// The same, failing with EVIRiDFeException where the caller gives no default.
std::int32_t LerInteiroEstritoINI(std::string_view texto, std::string_view secao, std::string_view chave);

// "0" and the empty text give no date (0); a text that is not a date fails
// with EVIRiDFeException.
DateTime LerDataINI(std::string_view texto, std::string_view secao, std::string_view chave);
// "DD/MM/YYYY", with " HH:NN:SS" when comHora and the time is not midnight.
std::string EscreverDataINI(DateTime valor, bool comHora);

// A value as the writer puts it after "=": see the escapes above.
std::string EscaparValorINI(std::string_view valor);
// Every "\x" + two hexadecimal digits replaced by its byte.
std::string DecodificarEscapesINI(std::string_view texto);

}  // namespace pdv
