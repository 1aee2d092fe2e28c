/*
 * Checks Brazilian document numbers and GTINs by testing their form first and then recomputing
 * their check digits. The form test has to come first because the arithmetic reads fixed positions
 * without bounds checks. ValidarIE looks the state up in kRegrasIE and calls that row's function;
 * the state rules share the helpers that strip the mask, add weighted digits and turn a remainder
 * into a digit. Nothing is kept between calls, and a failure comes back as a message text, not as
 * an exception.
 */
#include "platform/validador.h"

#include "platform/strutils.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace pdv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The text without its mask characters.
std::string SemMascara(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != '.' && c != '-' && c != '/' && c != ' ')
            out += c;
    return out;
}

// all_of is true for an empty range, so emptiness has to be refused separately.
bool SoDigitos(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), IsDigit); }

bool TodosIguais(std::string_view s) { return !s.empty() && s.find_first_not_of(s[0]) == std::string_view::npos; }

// There is no bounds or character check; callers must have tested the length and the digits.
int Digito(std::string_view s, std::size_t pos) { return s[pos] - '0'; }

// Sum of the first weights.size() digits of s, each times its weight (left to right).
int SomaPonderada(std::string_view s, std::initializer_list<int> pesos) {
    int soma = 0;
    std::size_t i = 0;
    // The weights set how many digits are read, so s must be at least that long. Whatever follows,
    // such as the check digit, stays out of the sum, which lets callers pass the whole number.
    for (int p : pesos)
        soma += Digito(s, i++) * p;
    return soma;
}

// Weights 9, 8, ... 2 on the first eight digits.
int SomaNoveADois(std::string_view s) { return SomaPonderada(s, {9, 8, 7, 6, 5, 4, 3, 2}); }

// 11 - (sum mod 11), with 10 and 11 becoming 0.
int DVOnzeMenosResto(int soma) {
    // The subtraction gives 1 to 11. For the same sum the result equals that of
    // DVRestoMenorQueDois: remainder 0 gives 11 and remainder 1 gives 10, both turned into 0.
    int dv = 11 - soma % 11;
    return dv >= 10 ? 0 : dv;
}

// 0 when the remainder is 0 or 1, else 11 - remainder.
int DVRestoMenorQueDois(int soma) {
    int r = soma % 11;
    return r < 2 ? 0 : 11 - r;
}

int DVModulo11(std::string_view digits, int pesoInicial, int pesoFinal) {
    return Modulo11(digits, pesoInicial, pesoFinal)[0] - '0';
}

bool ConfereDV(std::string_view s, std::size_t pos, int dv) { return Digito(s, pos) == dv; }

// Mask-free digits of an IE of one of the given lengths, else empty.
std::string DigitosIE(std::string_view ie, std::initializer_list<std::size_t> tamanhos) {
    std::string s = SemMascara(ie);
    // An empty result means refused. It cannot be mistaken for a number, because the lengths
    // passed in are never zero.
    if (!SoDigitos(s) || std::find(tamanhos.begin(), tamanhos.end(), s.size()) == tamanhos.end())
        return {};
    return s;
}

// Nine digits, weights 9..2, DV by the "11 - r, 10 and 11 give 0" rule,
// optionally with a required two-digit prefix.
bool IENoveDigitosOnzeMenosResto(std::string_view ie, std::string_view prefixo = {}) {
    std::string s = DigitosIE(ie, {9});
    if (s.empty() || !StartsWith(s, prefixo))
        return false;
    return ConfereDV(s, 8, DVOnzeMenosResto(SomaNoveADois(s)));
}

// Nine digits, weights 9..2, DV 0 for remainders 0 and 1, else 11 - r.
bool IENoveDigitosRestoMenorQueDois(std::string_view ie, std::string_view prefixo = {}) {
    std::string s = DigitosIE(ie, {9});
    if (s.empty() || !StartsWith(s, prefixo))
        return false;
    return ConfereDV(s, 8, DVRestoMenorQueDois(SomaNoveADois(s)));
}

// Thirteen digits with two modulo-11 check digits (weights 2..9 from the right).
bool IETrezeDigitosDoisDV(std::string_view ie, std::initializer_list<std::string_view> prefixos) {
    std::string s = DigitosIE(ie, {13});
    if (s.empty())
        return false;
    bool prefixoOk =
        std::any_of(prefixos.begin(), prefixos.end(), [&](std::string_view p) { return StartsWith(s, p); });
    // The second digit is computed over twelve digits, the first check digit among them. For "01"
    // and nine zeros the sum is 3 and the digit 8; with that 8 added the sum is 4 + 16 = 20 and
    // the digit 2, so "0100000000082" passes.
    return prefixoOk && ConfereDV(s, 11, DVModulo11(s.substr(0, 11), 2, 9)) &&
           ConfereDV(s, 12, DVModulo11(s.substr(0, 12), 2, 9));
}

bool IEAlagoas(std::string_view ie) {
    std::string s = DigitosIE(ie, {9});
    if (s.empty() || !StartsWith(s, "24"))
        return false;
    // Ten times the sum, mod 11, is another way to 11 - r; only 10 needs folding to 0. "24000010"
    // sums to 53, and 530 mod 11 is 2, so "240000102" passes.
    int dv = SomaNoveADois(s) * 10 % 11;
    return ConfereDV(s, 8, dv == 10 ? 0 : dv);
}

bool IEAmapa(std::string_view ie) {
    std::string s = DigitosIE(ie, {9});
    if (s.empty() || !StartsWith(s, "03"))
        return false;
    long numero = std::stol(s.substr(0, 8));
    // p is added to the sum and d is the digit used when the result is 11; both depend on the
    // range the number falls in. "03017010" sums to 68, plus 9 is 77, remainder 0, result 11, so
    // its digit is 1 and not 0.
    int p = 0, d = 0;
    if (numero >= 3000001 && numero <= 3017000) {
        p = 5;
    } else if (numero >= 3017001 && numero <= 3019022) {
        p = 9;
        d = 1;
    }
    int dv = 11 - (p + SomaNoveADois(s)) % 11;
    if (dv == 10)
        dv = 0;
    else if (dv == 11)
        dv = d;
    return ConfereDV(s, 8, dv);
}

bool IEAmazonas(std::string_view ie) {
    std::string s = DigitosIE(ie, {9});
    if (s.empty())
        return false;
    int soma = SomaNoveADois(s);
    // The branch for small sums matters only for eight zeros: it gives 11, which no digit equals,
    // so "000000000" is refused. Sums from 2 to 10 get the same digit either way, and 1 cannot
    // occur because the lowest weight is 2.
    int dv = soma < 11 ? 11 - soma : DVRestoMenorQueDois(soma);
    return ConfereDV(s, 8, dv);
}

bool IEBahia(std::string_view ie) {
    std::string s = DigitosIE(ie, {8, 9});
    if (s.empty())
        return false;
    const std::size_t n = s.size();  // 8 or 9
    const std::size_t base = n - 2;  // digits before the two check digits
    // The digit that chooses between modulo 10 and modulo 11 is the first of eight or the second
    // of nine.
    char teste = n == 8 ? s[0] : s[1];
    bool modulo10 = teste != '6' && teste != '7' && teste != '9';
    auto dv = [&](const std::string& digitos) {
        int soma = 0;
        // Weights fall from the digit count plus one to 2, so they adapt to both lengths and to
        // the extra digit of the second pass.
        int peso = static_cast<int>(digitos.size()) + 1;
        for (char c : digitos)
            soma += (c - '0') * peso--;
        if (modulo10) {
            int r = soma % 10;
            return r == 0 ? 0 : 10 - r;
        }
        return DVRestoMenorQueDois(soma);
    };
    // The second check digit (last position) is computed first, over the base digits.
    int dv2 = dv(s.substr(0, base));
    // For base "200000" the first pass sums 14 and gives 6; "2000006" then sums 16 + 12 = 28 and
    // gives 2. They are stored in reverse order of computing, so the number is "20000026".
    int dv1 = dv(s.substr(0, base) + static_cast<char>('0' + dv2));
    return ConfereDV(s, n - 1, dv2) && ConfereDV(s, n - 2, dv1);
}

bool IEGoias(std::string_view ie) {
    std::string s = DigitosIE(ie, {9});
    if (s.empty())
        return false;
    std::string prefixo = s.substr(0, 2);
    // Comparing as text works as a numeric range here because both sides are two digits long.
    if (prefixo != "10" && prefixo != "11" && prefixo != "15" && !(prefixo >= "20" && prefixo <= "29"))
        return false;
    long numero = std::stol(s.substr(0, 8));
    // The general rule would accept only 0 for this number (sum 111, remainder 1, outside the
    // range below); here 1 passes as well.
    if (numero == 11094402)
        return s[8] == '0' || s[8] == '1';
    int r = SomaNoveADois(s) % 11;
    int dv = 11 - r;
    if (r == 0)
        dv = 0;
    else if (r == 1)
        dv = (numero >= 10103105 && numero <= 10119997) ? 1 : 0;
    return ConfereDV(s, 8, dv);
}

bool IEMatoGrosso(std::string_view ie) {
    std::string s = SemMascara(ie);
    if (!SoDigitos(s) || s.size() > 11 || s.size() < 9)
        return false;
    // Zeros on the left bring 9 or 10 digits to 11, so the check digit is always at position 10.
    // The sum is unchanged, as weights count from the right: "100000002" becomes "00100000002",
    // its one digit weighs 9, and 11 - 9 = 2.
    s.insert(0, 11 - s.size(), '0');
    return ConfereDV(s, 10, DVModulo11(s.substr(0, 10), 2, 9));
}

bool IEMatoGrossoDoSul(std::string_view ie) {
    std::string s = DigitosIE(ie, {9});
    if (s.empty() || (!StartsWith(s, "28") && !StartsWith(s, "50")))
        return false;
    return ConfereDV(s, 8, DVOnzeMenosResto(SomaNoveADois(s)));
}

bool IEMinasGerais(std::string_view ie) {
    std::string s = DigitosIE(ie, {13});
    if (s.empty())
        return false;
    // First check digit: a zero put after the municipality code, the twelve
    // digits weighted 1, 2, 1, 2 ... and the digits of the products added.
    std::string comZero = s.substr(0, 3) + "0" + s.substr(3, 8);
    int soma = 0;
    for (std::size_t i = 0; i < comZero.size(); ++i) {
        int produto = (comZero[i] - '0') * (i % 2 == 0 ? 1 : 2);
        // A product can reach 18, and its two digits are added separately: 9 times 2 counts 1 + 8
        // = 9.
        soma += produto / 10 + produto % 10;
    }
    int dv1 = (10 - soma % 10) % 10;
    if (!ConfereDV(s, 11, dv1))
        return false;
    // The inserted zero plays no part here; the sum runs over the number's own first twelve
    // digits, including the check digit just confirmed.
    int soma2 = SomaPonderada(s, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
    return ConfereDV(s, 12, DVRestoMenorQueDois(soma2));
}

bool IEParana(std::string_view ie) {
    std::string s = DigitosIE(ie, {10});
    // Weights go from 2 to 7 and start again. "10000000" sums 3 and gives 8; "100000008" sums 4 +
    // 16 = 20 and gives 2, so "1000000082" passes.
    return !s.empty() && ConfereDV(s, 8, DVModulo11(s.substr(0, 8), 2, 7)) &&
           ConfereDV(s, 9, DVModulo11(s.substr(0, 9), 2, 7));
}

bool IEPernambuco(std::string_view ie) {
    std::string s = DigitosIE(ie, {9, 14});
    if (s.empty())
        return false;
    if (s.size() == 9)
        return ConfereDV(s, 7, DVModulo11(s.substr(0, 7), 2, 9)) && ConfereDV(s, 8, DVModulo11(s.substr(0, 8), 2, 9));
    // The older fourteen-digit registration.
    int dv = 11 - SomaPonderada(s, {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
    // Here 10 becomes 0 but 11 becomes 1, unlike DVOnzeMenosResto, where both become 0; the two
    // are not interchangeable.
    if (dv > 9)
        dv -= 10;
    return ConfereDV(s, 13, dv);
}

bool IERioDeJaneiro(std::string_view ie) {
    std::string s = DigitosIE(ie, {8});
    return !s.empty() && ConfereDV(s, 7, DVModulo11(s.substr(0, 7), 2, 7));
}

bool IERioGrandeDoNorte(std::string_view ie) {
    std::string s = DigitosIE(ie, {9, 10});
    if (s.empty() || !StartsWith(s, "20"))
        return false;
    int soma = 0;
    // Starting at the length makes one loop serve both forms: weights 9 to 2 or 10 to 2, with the
    // check digit left out. "20000000" sums 18, and 180 mod 11 is 4.
    int peso = static_cast<int>(s.size());
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        soma += (s[i] - '0') * peso--;
    int dv = soma * 10 % 11;
    return ConfereDV(s, s.size() - 1, dv == 10 ? 0 : dv);
}

bool IERioGrandeDoSul(std::string_view ie) {
    std::string s = DigitosIE(ie, {10});
    return !s.empty() && ConfereDV(s, 9, DVOnzeMenosResto(SomaPonderada(s, {2, 9, 8, 7, 6, 5, 4, 3, 2})));
}

bool IERondonia(std::string_view ie) {
    std::string s = DigitosIE(ie, {9, 14});
    if (s.empty())
        return false;
    // In the nine-digit form only digits 4 to 8 are weighted, so a wrong municipality code does
    // not change the check digit.
    int soma = s.size() == 14 ? SomaPonderada(s, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2})
                              : SomaPonderada(s.substr(3), {6, 5, 4, 3, 2});  // older form: 3-digit municipality first
    int dv = 11 - soma % 11;
    if (dv > 9)
        dv -= 10;
    return ConfereDV(s, s.size() - 1, dv);
}

bool IERoraima(std::string_view ie) {
    std::string s = DigitosIE(ie, {9});
    if (s.empty() || !StartsWith(s, "24"))
        return false;
    // A remainder mod 9 is 0 to 8, already a single digit, so nothing needs folding.
    return ConfereDV(s, 8, SomaPonderada(s, {1, 2, 3, 4, 5, 6, 7, 8}) % 9);
}

bool IESaoPaulo(std::string_view ie) {
    std::string s = SemMascara(ie);
    // Takes the last digit of the remainder, so 10 counts as 0.
    auto dvSP = [](int soma) { return soma % 11 % 10; };
    if (!s.empty() && (s[0] == 'P' || s[0] == 'p')) {
        // Rural producer: P, eight digits, a check digit and three digits.
        std::string d = s.substr(1);
        // With the P cut off, the check digit sits at index 8; the three digits after it are
        // tested only for being digits.
        return d.size() == 12 && SoDigitos(d) && ConfereDV(d, 8, dvSP(SomaPonderada(d, {1, 3, 4, 5, 6, 7, 8, 10})));
    }
    if (s.size() != 12 || !SoDigitos(s))
        return false;
    // The check digits are the ninth and the twelfth, and the second sum includes the first one.
    // "10000000" gives 1; "10000000100" sums 3 + 4 = 7, so "100000001007" passes.
    return ConfereDV(s, 8, dvSP(SomaPonderada(s, {1, 3, 4, 5, 6, 7, 8, 10}))) &&
           ConfereDV(s, 11, dvSP(SomaPonderada(s, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2})));
}

bool IETocantins(std::string_view ie) {
    std::string s = DigitosIE(ie, {9, 11});
    if (s.empty())
        return false;
    if (s.size() == 11) {
        // Older form: digits 3-4 give the kind of company and do not enter the digit.
        std::string tipo = s.substr(2, 2);
        if (tipo != "01" && tipo != "02" && tipo != "03" && tipo != "99")
            return false;
        // Without those two digits the number has the nine-digit layout, and one check serves
        // both: "29010000009" becomes "290000009", sum 90, remainder 2, digit 9.
        s = s.substr(0, 2) + s.substr(4);
    }
    return ConfereDV(s, 8, DVRestoMenorQueDois(SomaNoveADois(s)));
}

const char* const kMensagemTamanhoGTIN = "GTIN deve ter 8, 12, 13 ou 14 dígitos.";

// Tests the text as given, without removing mask characters, so a dot or a blank makes it fail.
bool FormaGTINValida(std::string_view s) {
    return SoDigitos(s) && (s.size() == 8 || s.size() == 12 || s.size() == 13 || s.size() == 14);
}

struct RegraIE {
    const char* uf;
    bool (*valida)(std::string_view);
};

// Lambdas without captures convert to the plain function pointer and supply the prefixes that the
// shared rules need. A state without a row here is reported as an invalid UF.
const RegraIE kRegrasIE[] = {
    {"AC", [](std::string_view ie) { return IETrezeDigitosDoisDV(ie, {"01"}); }},
    {"AL", IEAlagoas},
    {"AP", IEAmapa},
    {"AM", IEAmazonas},
    {"BA", IEBahia},
    {"CE", [](std::string_view ie) { return IENoveDigitosOnzeMenosResto(ie); }},
    {"DF",
     [](std::string_view ie) {
         return IETrezeDigitosDoisDV(ie, {"07", "08"});
     }},
    {"ES", [](std::string_view ie) { return IENoveDigitosRestoMenorQueDois(ie); }},
    {"GO", IEGoias},
    {"MA", [](std::string_view ie) { return IENoveDigitosRestoMenorQueDois(ie, "12"); }},
    {"MT", IEMatoGrosso},
    {"MS", IEMatoGrossoDoSul},
    {"MG", IEMinasGerais},
    {"PA", [](std::string_view ie) { return IENoveDigitosRestoMenorQueDois(ie, "15"); }},
    {"PB", [](std::string_view ie) { return IENoveDigitosOnzeMenosResto(ie); }},
    {"PR", IEParana},
    {"PE", IEPernambuco},
    {"PI", [](std::string_view ie) { return IENoveDigitosOnzeMenosResto(ie); }},
    {"RJ", IERioDeJaneiro},
    {"RN", IERioGrandeDoNorte},
    {"RS", IERioGrandeDoSul},
    {"RO", IERondonia},
    {"RR", IERoraima},
    {"SC", [](std::string_view ie) { return IENoveDigitosRestoMenorQueDois(ie); }},
    {"SP", IESaoPaulo},
    {"SE", [](std::string_view ie) { return IENoveDigitosOnzeMenosResto(ie); }},
    {"TO", IETocantins},
};

}  // namespace

std::string OnlyNumber(std::string_view text) {
    std::string out;
    for (char c : text)
        if (IsDigit(c))
            out += c;
    return out;
}

std::string Modulo11(std::string_view digits, int pesoInicial, int pesoFinal) {
    int soma = 0;
    int peso = pesoInicial;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        soma += (*it - '0') * peso;
        // The weight starts again after pesoFinal. "123" with the default weights sums 3*2 + 2*3 +
        // 1*4 = 16, remainder 5, so the result is "6".
        peso = peso >= pesoFinal ? pesoInicial : peso + 1;
    }
    return std::string(1, static_cast<char>('0' + DVRestoMenorQueDois(soma)));
}

std::string ValidarCPF(std::string_view cpf) {
    std::string s = SemMascara(cpf);
    if (s.size() != 11 || !SoDigitos(s))
        return "CPF deve ter 11 dígitos. (Apenas números)";
    // Equal digits can satisfy the arithmetic, so they need their own test: nine ones sum 54,
    // remainder 10, digit 1, and ten ones sum 65, again digit 1.
    if (TodosIguais(s))
        return "CPF inválido.";
    // The upper weights equal the digit count plus one, so the weights never start again within a
    // CPF.
    if (Modulo11(s.substr(0, 9), 2, 10)[0] != s[9] || Modulo11(s.substr(0, 10), 2, 11)[0] != s[10])
        return "Dígito verificador do CPF inválido.";
    return {};
}

std::string ValidarCNPJ(std::string_view cnpj) {
    std::string s = SemMascara(cnpj);
    // The length is tested first because substr(12) would throw on a shorter text and begin() + 12
    // would run past its end. Lower-case letters are refused.
    bool formaOk = s.size() == 14 && SoDigitos(s.substr(12)) &&
                   std::all_of(s.begin(), s.begin() + 12, [](char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z'); });
    if (!formaOk)
        return "CNPJ deve ter 14 caracteres: 12 letras maiúsculas ou dígitos e 2 dígitos verificadores.";
    // Fourteen zeros give the check digits 0 and 0, so the arithmetic alone would accept them.
    if (TodosIguais(s))
        return "CNPJ inválido.";
    if (Modulo11(s.substr(0, 12), 2, 9)[0] != s[12] || Modulo11(s.substr(0, 13), 2, 9)[0] != s[13])
        return "Dígito verificador do CNPJ inválido.";
    return {};
}

std::string ValidarCNPJouCPF(std::string_view documento) {
    // Any length other than 11 goes to the CNPJ check, so a CPF with a digit missing gets the CNPJ
    // message.
    return SemMascara(documento).size() == 11 ? ValidarCPF(documento) : ValidarCNPJ(documento);
}

std::string ValidarGTIN(std::string_view gtin) {
    std::string s(gtin);
    if (!FormaGTINValida(s))
        return kMensagemTamanhoGTIN;
    int soma = 0;
    int peso = 3;
    // The walk goes leftwards from the digit beside the check digit, which always weighs 3, so one
    // loop fits the four lengths.
    for (std::size_t i = s.size() - 1; i-- > 0;) {
        soma += (s[i] - '0') * peso;
        peso = 4 - peso;
    }
    // The outer % 10 turns 10 into 0: "1234567" sums 60, so its check digit is 0.
    int dv = (10 - soma % 10) % 10;
    if (s.back() - '0' != dv)
        return "Dígito verificador do GTIN inválido.";
    return {};
}

std::string ValidarPrefixoGTIN(std::string_view gtin) {
    std::string s(gtin);
    if (!FormaGTINValida(s))
        return kMensagemTamanhoGTIN;
    const std::string invalido = "Prefixo GS1 do GTIN inválido.";
    if (s.size() == 8)  // GTIN-8 numbers beginning with 0 or 2 are for internal use
        return (s[0] == '0' || s[0] == '2') ? invalido : std::string();
    // The three-digit GS1 prefix in the 13-digit form (UPC-A gets its leading
    // zero; a GTIN-14 loses its packaging indicator).
    std::string treze = s.size() == 12 ? "0" + s : s.size() == 14 ? s.substr(1) : s;
    int prefixo = std::stoi(treze.substr(0, 3));
    bool restrito = (prefixo >= 20 && prefixo <= 29) || (prefixo >= 40 && prefixo <= 49) ||
                    (prefixo >= 140 && prefixo <= 199) || (prefixo >= 200 && prefixo <= 299) || prefixo >= 980;
    return restrito ? invalido : std::string();
}

std::string ValidarIE(std::string_view ie, std::string_view uf) {
    // Tested before the state is looked up, so "ISENTO" passes even with an unknown UF.
    if (SameText(Trim(ie), "ISENTO"))
        return {};
    for (const RegraIE& regra : kRegrasIE) {
        // The match is exact, so a lower-case sigla ends in the invalid UF message.
        if (uf == regra.uf)
            return regra.valida(ie) ? std::string() : "Inscrição Estadual inválida para " + std::string(uf) + ".";
    }
    return "UF inválida: " + std::string(uf) + ".";
}

}  // namespace pdv
