/*
 * Builds, checks, takes apart and searches for the 44-digit access key of fiscal documents.
 * MontarChaveAcesso joins fixed-width fields into 43 digits and appends the Modulo11 check digit;
 * the extractors strip a key to its digits and read those same fields by 1-based position, so a
 * change of layout must be made on both sides. Numeric codes are drawn by Sortear until
 * CodigoNumericoValido accepts one. The source of those draws is the one shared state, guarded by
 * a mutex. The Localizar functions scan free text and pass each candidate of the right length to a
 * validator.
 */
#include "fiscal/codes/chaveacesso.h"

#include "fiscal/codes/codigosuf.h"
#include "fiscal/codes/dfeexception.h"
#include "platform/strutils.h"
#include "platform/validador.h"

#include <openssl/rand.h>

#include <array>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace pdv {

namespace {

// Pascal-style copy: count characters from the 1-based position, cut at the end.
std::string Copia(std::string_view s, std::size_t pos1, std::size_t n) {
    // A position past the end gives an empty text instead of the exception substr would throw, so
    // short keys can be read.
    if (pos1 == 0 || pos1 > s.size())
        return {};
    return std::string(s.substr(pos1 - 1, n));
}

// Text that is not a number counts as 0, which the range checks of the callers then judge.
std::int64_t NumeroOuZero(std::string_view s) { return StrToInt64Def(s, 0); }

// Decimal digits of a non-negative number in a field of fixed width;
// refuses a value that does not fit rather than cutting it.
std::string CampoNumerico(std::int64_t valor, int largura, const char* campo) {
    std::string texto = std::to_string(valor);
    // This check also keeps the unsigned subtraction below from wrapping. A 7 in a field of 3
    // becomes "007".
    if (valor < 0 || static_cast<int>(texto.size()) > largura)
        throw EVIRiDFeException::Create(
            Format("%s %s não cabe em %d dígito(s) da chave de acesso", campo, texto.c_str(), largura));
    return std::string(largura - texto.size(), '0') + texto;
}

std::uint64_t SorteioDoSistema(std::uint64_t limite) {
    // Rejection sampling keeps the draw uniform over 0 .. limite-1.
    const std::uint64_t maximo = std::numeric_limits<std::uint64_t>::max();
    // aceito is a multiple of limite, which must not be zero. On a smaller scale, with a maximum
    // of 15 and a limite of 10, aceito is 10 and 10 to 15 are drawn again; otherwise 0 to 5 would
    // come up twice as often as 6 to 9.
    const std::uint64_t aceito = maximo - (maximo % limite);
    for (;;) {
        std::uint64_t valor = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&valor), sizeof valor) != 1)
            throw EVIRiDFeException::Create("Não foi possível obter números aleatórios do sistema");
        if (valor < aceito)
            return valor % limite;
    }
}

std::mutex gMutexFonte;
FonteAleatoria gFonte;

std::uint64_t Sortear(std::uint64_t limite) {
    FonteAleatoria fonte;
    {
        std::lock_guard<std::mutex> trava(gMutexFonte);
        // The source is copied under the lock and called after its release, so it may itself call
        // DefinirFonteAleatoria without a deadlock. Threads can therefore run the same source at
        // once.
        fonte = gFonte;
    }
    return fonte ? fonte(limite) : SorteioDoSistema(limite);
}

// The result fits 64 bits up to n = 18; zero or a negative n gives 1.
std::int64_t Potencia10(int n) {
    std::int64_t p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

bool EntreInclusive(std::int64_t v, std::int64_t a, std::int64_t b) { return v >= a && v <= b; }

template <typename Checagem>
std::string Localizar(std::string_view texto, std::size_t tamanho, Checagem checa) {
    std::size_t pos = 0;  // 1-based position of the character being looked at
    while (pos < texto.size()) {
        ++pos;
        if (texto[pos - 1] < '0' || texto[pos - 1] > '9')
            continue;
        // A window holding other characters yields fewer digits than tamanho and is refused, so
        // the digits must be contiguous.
        std::string candidato = OnlyNumber(Copia(texto, pos, tamanho));
        // Moves past as many characters as there were digits, accepted or not: after 44 refused
        // digits the search resumes at the 45th. The character at pos is a digit, so the size is
        // at least 1 and the subtraction does not wrap.
        pos += candidato.size() - 1;
        if (candidato.size() == tamanho && checa(candidato))
            return candidato;
    }
    return {};
}

}  // namespace

void DefinirFonteAleatoria(FonteAleatoria fonte) {
    std::lock_guard<std::mutex> trava(gMutexFonte);
    // An empty function brings back the system's random generator, since Sortear tests for it.
    gFonte = std::move(fonte);
}

std::string MontarChaveAcesso(int cUF, DateTime dataEmissao, std::string_view cnpjCpf, std::int64_t serie,
                              std::int64_t numero, int tpEmis, std::int64_t cNF, int modelo, int digitoExtra) {
    // The numeric code fills 8 digits, or 7 when the extra digit takes the first.
    const int digitosCodigo = digitoExtra == -1 ? 8 : 7;
    // A cNF of -1 or 0 asks for a drawn code, and -2 or less for a code of zeros. The order
    // matters: the last test comes after the draw, so its zero is not replaced.
    if (cNF == -1)
        cNF = 0;
    if (cNF == 0)
        cNF = GerarCodigoNumerico(numero, digitosCodigo);
    if (cNF <= -2)
        cNF = 0;

    std::string documento = OnlyNumber(cnpjCpf);
    // OnlyNumber drops letters as it drops a mask, which would leave a different, shorter
    // document, so letters are refused.
    for (char c : cnpjCpf) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            throw EVIRiDFeException::Create("CNPJ/CPF " + std::string(cnpjCpf) +
                                            " não pode ser escrito na chave de acesso numérica");
    }
    if (documento.size() > 14)
        throw EVIRiDFeException::Create("CNPJ/CPF " + documento + " não cabe em 14 dígitos da chave de acesso");

    // The widths are 2 + 4 + 14 + 2 + 3 + 9 + 1 = 36 digits before the 8 taken by the code, less
    // one where the fields end: the state, date, document, model, series and number fill positions
    // 1 to 34 and the emission type is position 35. An 11-digit document gets three zeros in
    // front.
    std::string chave = CampoNumerico(cUF, 2, "Código da UF") + dataEmissao.Format("yymm") +
                        std::string(14 - documento.size(), '0') + documento + CampoNumerico(modelo, 2, "Modelo") +
                        CampoNumerico(serie, 3, "Série") + CampoNumerico(numero, 9, "Número") +
                        CampoNumerico(tpEmis, 1, "Tipo de emissão");
    if (digitoExtra != -1)
        chave += CampoNumerico(digitoExtra, 1, "Dígito");
    chave += CampoNumerico(cNF, digitosCodigo, "Código numérico");
    return chave + Modulo11(chave, 2, 9);
}

std::int64_t GerarCodigoNumerico(std::int64_t numero, int digitos) {
    // Only 7- and 8-digit codes have a table of refused codes; any other count
    // would never be accepted and the draw would not end.
    if (digitos != 7 && digitos != 8)
        throw EVIRiDFeException::Create(Format("Código numérico deve ter 7 ou 8 dígitos, não %d", digitos));
    // For 8 digits the limit is 99999999, so draws run from 0 to 99999998; the value left out is a
    // repeated-digit code that would be refused anyway.
    const std::uint64_t limite = static_cast<std::uint64_t>(Potencia10(digitos) - 1);
    for (;;) {
        auto codigo = static_cast<std::int64_t>(Sortear(limite));
        // There is no limit on attempts, so a source set by DefinirFonteAleatoria must not keep
        // returning a refused code.
        if (CodigoNumericoValido(codigo, numero, digitos))
            return codigo;
    }
}

bool CodigoNumericoValido(std::int64_t codigo, std::int64_t numero, int digitos) {
    if (codigo == numero)
        return false;
    if (digitos != 7 && digitos != 8)
        return false;
    // Ten repeated-digit codes (0, 1111..., ...) and the ten windows of the
    // cyclic sequence 1234567890 starting at 1 .. 9 and 0.
    const std::string ciclo = "12345678901234567890";
    std::int64_t repetido = 0;
    for (int i = 0; i < digitos; ++i)
        repetido = repetido * 10 + 1;
    for (int d = 0; d <= 9; ++d) {
        if (codigo == repetido * d)
            return false;
        // With 8 digits, d = 1 starts at index 0 and gives 12345678, d = 9 gives 90123456, and d =
        // 0 starts at index 9 and gives 01234567, compared as 1234567.
        std::size_t inicio = d == 0 ? 9 : static_cast<std::size_t>(d - 1);
        if (codigo == std::stoll(ciclo.substr(inicio, digitos)))
            return false;
    }
    return true;
}

// Gives the same code for the same number, with no draw. For 1, the text starts as ten ones; the
// first nine digits weighted 2 to 10 add up to 54, and 54 % 11 = 10 goes in front. The next sum is
// 51, which puts a 7 in front. Nine rounds add at least nine digits, so the 8 returned are all
// computed ones.
std::int64_t DerivarCodigoNumerico(std::int64_t numero) {
    std::string base = std::to_string(numero);
    std::string t;
    for (int i = 0; i < 10; ++i)
        t += base;
    for (int rodada = 0; rodada < 9; ++rodada) {
        int soma = 0;
        for (int i = 0; i < 9 && i < static_cast<int>(t.size()); ++i)
            soma += (t[i] - '0') * (i + 2);
        t = std::to_string(soma % 11) + t;
    }
    return std::stoll(t.substr(0, 8));
}

bool CalcularDVChave(int& dv, std::string_view digitos) {
    std::string s = OnlyNumber(digitos);
    // Set before the length check, so the caller gets 0 when the call fails.
    dv = 0;
    if (s.size() != 43)
        return false;
    dv = Modulo11(s, 2, 9)[0] - '0';
    return true;
}

// Tests the check digit first, then state, year and month, and document. An exception from a
// helper counts as an invalid key, so callers such as Localizar need no handler.
bool ChaveAcessoValida(std::string_view chave) {
    try {
        std::string s = OnlyNumber(chave);
        if (s.size() != 44)
            return false;
        int dv = 0;
        if (!CalcularDVChave(dv, s.substr(0, 43)) || dv != s[43] - '0')
            return false;
        if (!CodigoUFValido(static_cast<int>(NumeroOuZero(s.substr(0, 2)))))
            return false;
        if (!AAMMValido(s.substr(2, 4)))
            return false;
        std::string documento = ExtrairCNPJCPFChave(s);
        // The length tells the kind of document, as CNPJCPF returns 11 digits for a CPF and
        // otherwise 14.
        return documento.size() == 11 ? CPFValido(documento) : CNPJValido(documento);
    } catch (...) {
        return false;
    }
}

// Codes 90 and 91 are accepted besides those that CodigoUFToUF knows.
bool CodigoUFValido(int codigo) { return codigo == 90 || codigo == 91 || !CodigoUFToUF(codigo).empty(); }

bool AAMMValido(std::string_view aamm) {
    // Both lengths must be 4, so the digit arithmetic below does not meet another character.
    if (aamm.size() != 4 || OnlyNumber(aamm).size() != 4)
        return false;
    int mes = (aamm[2] - '0') * 10 + (aamm[3] - '0');
    return mes >= 1 && mes <= 12;
}

// The platform validators ignore a mask; these checks take only the bare
// document, so a text with points, bars, hyphens or blanks is refused: it
// cannot keep its length once the mask is dropped.
bool CNPJValido(std::string_view cnpj) { return cnpj.size() == 14 && ValidarCNPJ(cnpj).empty(); }

bool CPFValido(std::string_view cpf) { return cpf.size() == 11 && ValidarCPF(cpf).empty(); }

std::string FormatarChaveEmBlocos(std::string_view chave) {
    std::string s = OnlyNumber(chave);
    std::string out;
    // A 44-digit key gives 11 groups; for other lengths the last group may be shorter.
    for (std::size_t i = 0; i < s.size(); i += 4) {
        if (!out.empty())
            out += ' ';
        out += s.substr(i, 4);
    }
    return out;
}

namespace {

// The field readers below take the key's digits only: every public
// extractor strips the other characters (a prefix such as "NFe", blanks)
// once, so all of them read the same positions whatever the key carries.
std::string Modelo(const std::string& d) { return Copia(d, 21, 2); }

// Model 59 has a layout of its own: the series takes positions 23 to 31, the number 32 to 37 and
// the code 38 to 43, so position 35 holds no emission type and 0 is returned.
int TipoEmissao(const std::string& d) {
    return Modelo(d) == "59" ? 0 : static_cast<int>(NumeroOuZero(Copia(d, 35, 1)));
}

std::int64_t Serie(const std::string& d) { return NumeroOuZero(Modelo(d) == "59" ? Copia(d, 23, 9) : Copia(d, 23, 3)); }

std::int64_t Numero(const std::string& d) {
    return NumeroOuZero(Modelo(d) == "59" ? Copia(d, 32, 6) : Copia(d, 26, 9));
}

std::string CNPJCPF(const std::string& d) {
    const std::string modelo = Modelo(d);
    bool cpf = false;
    // The document field does not say which kind it holds, so model, emission type and series
    // decide. For models 55 and 65 with type 3, the fifth digit of the number does.
    if (modelo == "55" || modelo == "65")
        cpf = TipoEmissao(d) == 3 ? Copia(d, 30, 1) == "2" : EntreInclusive(Serie(d), 910, 969);
    else if (modelo == "57")
        cpf = TipoEmissao(d) == 3;
    else if (modelo == "58")
        cpf = EntreInclusive(Serie(d), 920, 969);
    // A CPF sits at the right of the 14-digit field, after three padding zeros, hence position 10
    // instead of 7.
    return cpf ? Copia(d, 10, 11) : Copia(d, 7, 14);
}

}  // namespace

std::string ExtrairModeloChave(std::string_view chave) { return Modelo(OnlyNumber(chave)); }

int ExtrairUFChave(std::string_view chave) { return static_cast<int>(NumeroOuZero(Copia(OnlyNumber(chave), 1, 2))); }

std::string ExtrairCNPJCPFChave(std::string_view chave) { return CNPJCPF(OnlyNumber(chave)); }

std::string ExtrairCNPJChave(std::string_view chave) { return ExtrairCNPJCPFChave(chave); }

std::int64_t ExtrairSerieChave(std::string_view chave) { return Serie(OnlyNumber(chave)); }

std::int64_t ExtrairNumeroChave(std::string_view chave) { return Numero(OnlyNumber(chave)); }

std::int64_t ExtrairCodigoChaveNosLayouts(std::string_view chave, bool seteDigitosEm62e99) {
    const std::string s = OnlyNumber(chave);
    std::int64_t modelo = 0;
    // Unlike the extractors that fall back to 0, this one throws when the model is not a number,
    // because the model selects the layout.
    if (!TryStrToInt64(Modelo(s), modelo))
        throw std::invalid_argument("\"" + Modelo(s) + "\" is not a valid integer value");
    if (modelo == 59)
        return NumeroOuZero(Copia(s, 38, 6));
    // These codes have 7 digits, since position 36 holds the extra digit that MontarChaveAcesso
    // can write. In each layout the code ends at position 43, just before the check digit.
    if (modelo == 66 || (seteDigitosEm62e99 && (modelo == 62 || modelo == 99)))
        return NumeroOuZero(Copia(s, 37, 7));
    return NumeroOuZero(Copia(s, 36, 8));
}

std::int64_t ExtrairCodigoChave(std::string_view chave) { return ExtrairCodigoChaveNosLayouts(chave, true); }

int ExtrairTipoEmissaoChave(std::string_view chave) { return TipoEmissao(OnlyNumber(chave)); }

int ExtrairDigitoChave(std::string_view chave) {
    std::string s = OnlyNumber(chave);
    // Takes the last digit present, whatever the length of the key.
    return s.empty() ? 0 : s.back() - '0';
}

bool SequenciaAnoUFValida(std::string_view texto) {
    if (texto.size() != 15)
        return false;
    const int anoAtual = DateTime::Now().ToParts().year;
    std::int64_t ano = NumeroOuZero(Copia(texto, 4, 2)) + 2000;
    int primeiro = static_cast<int>(NumeroOuZero(Copia(texto, 1, 1)));
    // The layout is first digit, state (2), year (2) and number (10): "135240000000001" reads as
    // 1, 35, 2024 and 1. Year 00 and years after the current one are refused, so the result
    // depends on the clock.
    return NumeroOuZero(Copia(texto, 6, 10)) > 0 && ano > 2000 && ano <= anoAtual &&
           (EntreInclusive(primeiro, 1, 5) || EntreInclusive(primeiro, 7, 9)) &&
           CodigoUFValido(static_cast<int>(NumeroOuZero(Copia(texto, 2, 2))));
}

bool SequenciaTipoUFValida(std::string_view texto) {
    if (texto.size() != 15)
        return false;
    std::string tipo = Copia(texto, 3, 1);
    // The layout is state (2), type (1) and number (12), as in "351000000000001". tipo is one
    // character, so comparing texts orders it as a digit.
    return NumeroOuZero(Copia(texto, 4, 12)) > 0 && tipo >= "0" && tipo <= "4" &&
           CodigoUFValido(static_cast<int>(NumeroOuZero(Copia(texto, 1, 2))));
}

std::string LocalizarChaveAcesso(std::string_view texto) {
    return Localizar(texto, 44, [](const std::string& c) { return ChaveAcessoValida(c); });
}

std::string LocalizarSequenciaAnoUF(std::string_view texto) {
    return Localizar(texto, 15, [](const std::string& c) { return SequenciaAnoUFValida(c); });
}

std::string LocalizarSequenciaTipoUF(std::string_view texto) {
    return Localizar(texto, 15, [](const std::string& c) { return SequenciaTipoUFValida(c); });
}

}  // namespace pdv
