/*
 * Validates and formats the numbers and codes of fiscal documents, and looks up municipalities by
 * code or name. The validators keep no state, but those with a year in the number read the current
 * date, so the same text can turn from valid to invalid as years pass. Some of them strip
 * everything but digits first and so accept a mask, while others look at the raw text and refuse
 * it. The lookups share one TVIRiIBGE object, obtained through InstanciaIBGE, which points its
 * cache file at the folder given in each call.
 */
#include "fiscal/codes/validadoresdfe.h"

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/codigosuf.h"
#include "fiscal/codes/dfeexception.h"
#include "fiscal/codes/municipiosibge.h"
#include "platform/datetime.h"
#include "platform/fileutils.h"
#include "platform/strutils.h"
#include "platform/validador.h"

#include <algorithm>
#include <memory>

namespace pdv {

namespace {

// Country codes accepted as listed, without the check-digit test.
constexpr std::string_view kPaises =
    "|9946|0132|7560|0175|0230|0370|0400|0418|0434|0477|0531|0590|0639|0647|0655|0698|0728|"
    "0736|0779|0809|9950|0817|0833|0850|0876|0884|2291|0906|0973|0990|0981|1015|1058|1082|"
    "1112|0310|1155|1198|1279|1457|1414|1490|1511|1546|1376|1538|7889|1589|1600|1635|5118|"
    "7412|1651|1694|1732|1775|8885|1830|1872|1902|1937|1961|1988|1953|1996|2003|2321|7838|"
    "2356|2402|6874|2445|2399|2437|2470|2461|2453|2496|2518|7544|2534|2550|2593|8702|2674|"
    "2712|1619|2755|2810|2852|2895|2917|2933|2976|3018|3050|3093|3131|3174|1504|3379|3255|"
    "3298|3344|3310|3417|3450|3514|3557|3573|3611|3654|3727|3697|3751|3794|3832|3867|3913|"
    "3999|1508|3964|4030|4111|4200|4235|4260|4278|4316|4340|4383|4405|4421|4456|4472|4499|"
    "4502|4525|4553|4588|4618|4642|4677|3595|4723|4740|4766|4774|4855|4880|4885|4936|0930|"
    "4995|4901|5053|4944|4952|4979|4985|5010|5070|5088|5177|5215|5258|5282|5312|5355|5380|"
    "5428|5487|5568|9970|5665|5738|5754|5780|5800|5452|5762|5860|5894|5932|5991|6033|6114|"
    "6076|9903|6238|6254|6289|6408|6475|6602|6700|6750|6769|6858|6781|6777|6904|6912|6971|"
    "7102|7153|6955|6980|6998|0699|7005|7200|7056|7285|7358|7370|7315|7447|7480|7501|7595|"
    "7600|7641|7676|7706|7722|7765|7803|7919|7820|7951|8001|8109|8052|8150|8206|8230|8249|"
    "8273|8281|8311|8338|8451|8478|5517|8486|8508|8583|8630|8664|8737|8907|6653|8958|";

// Municipality codes accepted as they are, although their check digit does
// not follow the rule.
constexpr int kMunicipiosExcecao[] = {2201919, 2202251, 2201988, 2611533, 3117836, 3152131, 4305871, 5203939, 5203962};

// Items of the service list (n.mm written as n*100+mm), as inclusive ranges.
constexpr struct {
    int de, ate;
} kItensServico[] = {
    {101, 108},   {201, 201},   {302, 305},   {401, 423},   {501, 509},   {601, 605},   {701, 713},
    {716, 722},   {801, 802},   {901, 903},   {1001, 1010}, {1101, 1104}, {1201, 1217}, {1302, 1305},
    {1401, 1413}, {1501, 1518}, {1601, 1601}, {1701, 1706}, {1708, 1724}, {1801, 1801}, {1901, 1901},
    {2001, 2003}, {2101, 2101}, {2201, 2201}, {2301, 2301}, {2401, 2401}, {2501, 2504}, {2601, 2601},
    {2701, 2701}, {2801, 2801}, {2901, 2901}, {3001, 3001}, {3101, 3101}, {3201, 3201}, {3301, 3301},
    {3401, 3401}, {3501, 3501}, {3601, 3601}, {3701, 3701}, {3801, 3801}, {3901, 3901}, {4001, 4001},
};

// The empty test matters: all_of is true for an empty range, and an empty text must not pass as a
// number.
bool SoDigitos(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int AnoAtualDoisDigitos() { return DateTime::Now().ToParts().year % 100; }

// Whether the two digits at pos (0-based) are a year within the current
// two-digit year plus or minus the margin.
bool AnoProximo(std::string_view s, std::size_t pos, int margem) {
    // Text that is no number becomes -1000, which lies below any accepted range. In 2024 a margin
    // of 1 accepts 23 to 25.
    int ano = StrToIntDef(s.substr(pos, 2), -1000);
    int atual = AnoAtualDoisDigitos();
    return ano >= atual - margem && ano <= atual + margem;
}

// The caller must have checked the length, because s[pos] is read without a test. The digit is
// compared as a character with the first one that Modulo11 returns for base.
bool DigitoConfere(std::string_view s, std::size_t pos, std::string_view base, int pesoInicial, int pesoFinal) {
    return s[pos] == Modulo11(base, pesoInicial, pesoFinal)[0];
}

std::string PastaOuPrograma(const std::string& pasta) {
    return Trim(pasta).empty() ? ExtractFilePath(ExecutablePath()) : pasta;
}

}  // namespace

bool NumeroREValido(std::string_view texto) {
    if (texto.empty() || texto == "000000000000")
        return true;
    if (texto.size() != 12 || !SoDigitos(texto))
        return false;
    int sequencia = StrToIntDef(texto.substr(9, 3), 0);
    return AnoProximo(texto, 0, 1) && sequencia >= 1 && sequencia <= 999;
}

bool NumeroDrawbackValido(std::string_view texto) {
    std::string s = OnlyNumber(texto);
    // Of 11 digits the first two are dropped unchecked: "99240000013" is tested as "240000013",
    // with the year 24 in front and the check digit 3 at the end.
    if (s.size() == 11)
        s = s.substr(2);
    return s.size() == 9 && AnoProximo(s, 0, 2) && DigitoConfere(s, 8, s.substr(0, 8), 2, 9);
}

bool NumeroRECOPIValido(std::string_view texto) {
    std::string s = OnlyNumber(texto);
    return s.size() == 20 && DigitoConfere(s, 18, s.substr(0, 18), 1, 18) &&
           DigitoConfere(s, 19, s.substr(0, 19), 1, 19);
}

bool CodigoNVEValido(std::string_view texto) {
    auto letra = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    return texto.size() == 6 && letra(texto[0]) && letra(texto[1]) && SoDigitos(texto.substr(2));
}

int VerificarCodigoPais(int codigo) {
    std::string s = "0000" + std::to_string(codigo);
    s = s.substr(s.size() - 4);
    if (kPaises.find("|" + s + "|") != std::string_view::npos)
        return 1;
    // Weights 4, 3 and 2 apply to the first three digits. For 1007 the sum is 4, the remainder 4
    // and the digit 11 - 4 = 7, so the result is 0; a remainder of 0 or 1 calls for the digit 0.
    int soma = (s[0] - '0') * 4 + (s[1] - '0') * 3 + (s[2] - '0') * 2;
    int r = soma % 11;
    int dv = r < 2 ? 0 : 11 - r;
    return s[3] - '0' == dv ? 0 : -1;
}

bool CodigoMunicipioValido(int codigo) {
    if (codigo == 9999999)
        return true;
    const std::string s = std::to_string(codigo);
    // The exceptions are compared on six digits, so each one also blocks every other last digit:
    // 2201910 shares 220191 with 2201919 and is refused here, before the usual rule.
    for (int excecao : kMunicipiosExcecao)
        if (s.substr(0, 6) == std::to_string(excecao).substr(0, 6))
            return codigo == excecao;
    if (s.size() != 7 || !CodigoUFValido(StrToIntDef(s.substr(0, 2), 0)) || s.substr(2, 4) == "0000")
        return false;
    int soma = 0;
    // Weights alternate 1 and 2, and a two-digit product counts as the sum of its digits. For
    // 3550308 the terms are 3, 1 (from 10), 5, 0, 3 and 0, in all 12, so the digit is 10 - 2 = 8.
    for (std::size_t i = 0; i < 6; ++i) {
        int produto = (s[i] - '0') * (i % 2 == 0 ? 1 : 2);
        soma += produto >= 10 ? produto / 10 + produto % 10 : produto;
    }
    int dv = soma % 10 == 0 ? 0 : 10 - soma % 10;
    return s[6] - '0' == dv;
}

bool SiglaUFValida(std::string_view sigla) { return sigla == "EX" || UFToCodigoUF(sigla) >= 0; }

bool InscricaoSUFRAMAValida(std::string_view texto) {
    std::string s = OnlyNumber(texto);
    if (s.size() < 9)
        return false;
    // Weights run from 9 down to 2. For 100123457 the sum is 59, 59 % 11 is 4 and the digit is 7;
    // a result of 10 or 11 becomes 0.
    int soma = 0;
    for (int i = 0; i < 8; ++i)
        soma += (s[i] - '0') * (9 - i);
    int dv = 11 - soma % 11;
    if (dv > 9)
        dv = 0;
    return s[8] - '0' == dv;
}

bool CodigoServicoValido(int codigo) {
    return std::any_of(std::begin(kItensServico), std::end(kItensServico),
                       [&](const auto& faixa) { return codigo >= faixa.de && codigo <= faixa.ate; });
}

bool ModeloNFRefValido(int modelo, double versaoLayout) { return modelo == 1 || (modelo == 2 && versaoLayout >= 4.0); }

bool CNPJouCPFValido(std::string_view documento) {
    return documento.size() == 11 ? CPFValido(documento) : CNPJValido(documento);
}

bool IEValida(std::string_view ie, std::string_view uf) { return ValidarIE(ie, uf).empty(); }

bool GTINValido(std::string_view gtin) { return ValidarGTIN(gtin).empty(); }

bool PrefixoGTINValido(std::string_view gtin) { return ValidarPrefixoGTIN(gtin).empty(); }

bool TextoNumerico(std::string_view texto) { return SoDigitos(texto); }

bool ApenasDigitos(std::string_view texto) { return SoDigitos(texto); }

bool NumeroPrefixoAnoDVValido(std::string_view texto) {
    std::string s = OnlyNumber(texto);
    if ((s.size() != 11 && s.size() != 12) || (s[0] != '2' && s[0] != '4') || !AnoProximo(s, 1, 1))
        return false;
    return DigitoConfere(s, s.size() - 1, s.substr(0, s.size() - 1), 2, 9);
}

bool NumeroDozeDigitosAnoValido(std::string_view texto) {
    return texto.size() == 12 && SoDigitos(texto) && AnoProximo(texto, 0, 1);
}

bool CodigoTipoLocalDVValido(std::string_view texto) {
    std::string s = OnlyNumber(texto);
    // Puts back one leading zero: "11234016" becomes "011234016", with 01 in front, 01 at
    // positions 6 and 7 and the check digit 6. Seven digits become eight and are refused.
    if (s.size() < 9)
        s = "0" + s;
    if (s.size() != 9)
        return false;
    const std::string tipo = s.substr(0, 2), local = s.substr(6, 2);
    bool tipoOk = tipo == "01" || tipo == "02" || tipo == "10" || tipo == "11" || tipo == "20" || tipo == "60";
    bool localOk = local == "01" || local == "10" || local == "30";
    return tipoOk && localOk && DigitoConfere(s, 8, s.substr(0, 8), 2, 9);
}

// Compares the first two characters of the decimal text, so the municipality 3550308 matches the
// state 35. A single digit matches only itself.
bool PrefixoIgual(std::int64_t a, std::int64_t b) {
    return std::to_string(a).substr(0, 2) == std::to_string(b).substr(0, 2);
}

bool ExigirPrefixoIgual(std::int64_t a, std::int64_t b, const std::string& mensagem) {
    if (!PrefixoIgual(a, b))
        throw EVIRiDFeException::Create(mensagem);
    return true;
}

namespace {

// Trimmed and left-filled with zeros to the width, keeping the leftmost characters.
std::string ZerosAEsquerda(std::string_view texto, std::size_t largura) {
    std::string s = Trim(texto);
    if (s.size() >= largura)
        return s.substr(0, largura);
    return std::string(largura - s.size(), '0') + s;
}

}  // namespace

std::string FormatarNumeroTresBlocos(std::string_view texto) {
    std::string s = ZerosAEsquerda(texto, 9);
    return s.substr(0, 3) + "." + s.substr(3, 3) + "." + s.substr(6, 3);
}

std::string FormatarNumeroAnoSequencia(std::string_view texto) {
    std::string s = ZerosAEsquerda(texto, 15);
    return s.substr(0, 4) + "." + s.substr(4);
}

std::string CompletarTresDigitos(bool completar, std::string_view texto) {
    std::string s = Trim(texto);
    if (completar && (s.size() == 1 || s.size() == 2) && SoDigitos(s))
        return std::string(3 - s.size(), '0') + s;
    return s;
}

TVIRiIBGE& InstanciaIBGE(const std::string& pasta) {
    static std::unique_ptr<TVIRiIBGE> ibge = std::make_unique<TVIRiIBGE>();
    // The folder changes with each call, but a file name set earlier by a caller is kept. The
    // object lives until the process ends, so its service address and time-out carry over from one
    // caller to the next.
    std::string arquivo = ExtractFileName(ibge->CacheArquivo);
    if (arquivo.empty())
        arquivo = "VIRiIBGE.txt";
    ibge->CacheArquivo = IncludeTrailingPathDelimiter(PastaOuPrograma(pasta)) + arquivo;
    return *ibge;
}

std::string ObterMunicipioPorCodigo(int codigo, std::string& uf, const std::string& pasta, bool levantarErros) {
    uf.clear();
    // A code whose first two digits are no state ends here, without touching the cache or the
    // service.
    if (!CodigoUFValido(StrToIntDef(std::to_string(codigo).substr(0, 2), 0)))
        return {};
    try {
        TVIRiIBGE& ibge = InstanciaIBGE(pasta);
        if (ibge.BuscarPorCodigo(codigo) > 0) {
            uf = ibge.Cidades().front().Sigla;
            return ibge.Cidades().front().Nome;
        }
    } catch (const std::exception& e) {
        uf.clear();
        if (levantarErros)
            throw EVIRiDFeException::CriaSemConversao(e.what());
    }
    // Reached when the code is not in the list and also when an error was suppressed; only
    // levantarErros lets a caller tell the two apart.
    return {};
}

int ObterCodigoMunicipio(const std::string& nome, const std::string& uf, const std::string& pasta) {
    TVIRiIBGE& ibge = InstanciaIBGE(pasta);
    // With several matches the first one wins. Errors such as an empty name or an unknown state
    // pass through as exceptions, so 0 means only that nothing matched.
    return ibge.BuscarPorNome(nome, uf, false) > 0 ? ibge.Cidades().front().Municipio : 0;
}

int ObterCodigoUFIBGE(const std::string& uf, const std::string& pasta) {
    int codigo = InstanciaIBGE(pasta).UFToCodigo(uf);
    return codigo < 0 ? 0 : codigo;
}

}  // namespace pdv
