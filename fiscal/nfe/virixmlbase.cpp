/*
 * Turns XML text into typed values and some values back into text. LeCampoNo is the centre: it
 * trims a node's content, offers it to the hook OnLeCampoNo and, when the hook declines, picks a
 * parser by field type. The number readers answer unreadable text with nullopt or 0, while the
 * date and time readers throw EVIRiException. LeCNPJCPFNo and LeAssinaturaNo fetch child texts
 * through LeCampoNo, so the hook reaches them too. The rest are string helpers without state,
 * ending with the step that extracts the document from an answer.
 */
#include "fiscal/nfe/virixmlbase.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "fiscal/codes/validadoresdfe.h"
#include "platform/exceptions.h"

namespace pdv {

// LeCampoNo reads this global without a lock, so assign it before other threads start reading
// fields.
TLeCampoNoHook OnLeCampoNo;

namespace {

// Callers check the text with TextoNumerico first, because atoi reports no error and turns bad
// text into 0.
int Numero(std::string_view s) { return std::atoi(std::string(s).c_str()); }

[[noreturn]] void ErroData(const std::string& texto) {
    throw EVIRiException("\"" + texto + "\" não é uma data ou hora válida");
}

// "HH:NN[:SS]"; seconds 0 when absent or not a number.
void LeHora(const std::string& texto, const std::string& original, int& h, int& n, int& s) {
    // Zeroed before the early return, so a date without a time means midnight.
    h = n = s = 0;
    if (texto.empty())
        return;
    const auto p1 = texto.find(':');
    if (p1 == std::string::npos)
        ErroData(original);
    const auto p2 = texto.find(':', p1 + 1);
    const std::string hh = texto.substr(0, p1);
    // For "14:07:09" p1 is 2 and p2 is 5, so the minutes are the 2 characters from position 3,
    // "07". Without a second colon the minutes run to the end.
    const std::string nn = texto.substr(p1 + 1, p2 == std::string::npos ? std::string::npos : p2 - p1 - 1);
    if (!TextoNumerico(hh) || !TextoNumerico(nn))
        ErroData(original);
    h = Numero(hh);
    n = Numero(nn);
    if (p2 != std::string::npos) {
        const std::string ss = texto.substr(p2 + 1);
        s = TextoNumerico(ss) ? Numero(ss) : 0;
    }
}

// A time read from fixed character positions (1-based starts).
DateTime HoraPosicional(const std::string& texto, std::size_t ih, std::size_t in, std::size_t is) {
    // substr throws when the start lies past the end, so a short text yields an empty part here
    // and is judged below.
    auto parte = [&](std::size_t i) { return i - 1 < texto.size() ? texto.substr(i - 1, 2) : std::string(); };
    const std::string hh = parte(ih), nn = parte(in), ss = parte(is);
    if (!TextoNumerico(hh) || !TextoNumerico(nn))
        ErroData(texto);
    // A bare time still needs a day to be encoded, and it is given 1899-12-30. Hours or minutes
    // out of range come back as an empty result and raise the error.
    const auto t = DateTime::Encode(1899, 12, 30, Numero(hh), Numero(nn), TextoNumerico(ss) ? Numero(ss) : 0);
    if (!t)
        ErroData(texto);
    return *t;
}

// Codes and values are paired by index, here and in the emission tables below, so both arrays of a
// pair must change together. For example teOffLine, at index 8, has the code "9".
const std::array<const char*, 2> kCodigosAmbiente = {"1", "2"};
const std::array<TVIRiTipoAmbiente, 2> kAmbientes = {TVIRiTipoAmbiente::taProducao, TVIRiTipoAmbiente::taHomologacao};
const std::array<const char*, 9> kCodigosEmissao = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
const std::array<TVIRiTipoEmissao, 9> kEmissoes = {
    TVIRiTipoEmissao::teNormal, TVIRiTipoEmissao::teContingencia, TVIRiTipoEmissao::teSCAN,
    TVIRiTipoEmissao::teDPEC,   TVIRiTipoEmissao::teFSDA,         TVIRiTipoEmissao::teSVCAN,
    TVIRiTipoEmissao::teSVCRS,  TVIRiTipoEmissao::teSVCSP,        TVIRiTipoEmissao::teOffLine};

// A null parent gives a null child, which lets calls be nested along a path without a check at
// each step.
const TVIRiXmlNode* Filho(const TVIRiXmlNode* no, const char* nome) {
    return no ? no->Filhos.BuscaPorNomeLocal(nome) : nullptr;
}

}  // namespace

TOrdemData OrdemDoFormato(const std::string& formato) {
    const std::string f = UpperCase(formato);
    const auto d = f.find('D'), m = f.find('M'), y = f.find('Y');
    // Only the first position of each letter counts, and a missing letter does not stand in the
    // way of the year being first. "YYYY-MM-DD" gives AnoMesDia, "MM/DD/YYYY" gives MesDiaAno, and
    // a format with none of the letters ends as DiaMesAno.
    if (y != std::string::npos && (d == std::string::npos || y < d) && (m == std::string::npos || y < m))
        return TOrdemData::AnoMesDia;
    if (m != std::string::npos && d != std::string::npos && m < d)
        return TOrdemData::MesDiaAno;
    return TOrdemData::DiaMesAno;
}

DateTime LeDataHoraTexto(const std::string& original, TOrdemData ordem) {
    std::string t;
    // Upper case first, so that a lower-case "t" or "z" is recognised as well.
    for (char c : UpperCase(Trim(original)))
        if (c != 'Z')
            t += c;
    auto corte = t.find('T');
    if (corte == std::string::npos)
        corte = t.find(' ');
    // Date and time part here: "2024-03-05T14:07:09-03:00" splits at 10 into "2024-03-05" and
    // "14:07:09-03:00". With no separator the whole text, up to 10 characters, is the date.
    std::string data = t.substr(0, corte).substr(0, 10);
    std::string hora = corte == std::string::npos ? std::string() : Trim(t.substr(corte + 1));
    for (char& c : data)
        if (c == '-')
            c = '/';
    // Cuts the zone offset or the fraction off without shifting the hour: "14:07:09-03:00" becomes
    // "14:07:09".
    hora = hora.substr(0, hora.find_first_of("-+ ."));

    // The day starts at 1 because the year-and-month forms never set it.
    int ano = 0, mes = 0, dia = 1;
    std::vector<std::string> partes;
    for (std::size_t i = 0;;) {
        const auto p = data.find('/', i);
        partes.push_back(data.substr(i, p == std::string::npos ? std::string::npos : p - i));
        if (p == std::string::npos)
            break;
        i = p + 1;
    }
    for (const auto& p : partes)
        if (!TextoNumerico(p))
            ErroData(original);
    if (partes.size() == 1) {
        const std::string& d = partes[0];
        // Without separators the length decides and ordem plays no part: "20240305" is 2024, 3, 5
        // and "202403" is the first of March 2024.
        if (d.size() == 8) {
            ano = Numero(d.substr(0, 4)), mes = Numero(d.substr(4, 2)), dia = Numero(d.substr(6, 2));
        } else if (d.size() == 6) {
            ano = Numero(d.substr(0, 4)), mes = Numero(d.substr(4, 2));
        } else {
            ErroData(original);
        }
    } else if (partes.size() == 2) {
        // Year and month, in either order; the day is 1.
        if (partes[0].size() == 4)
            ano = Numero(partes[0]), mes = Numero(partes[1]);
        else
            mes = Numero(partes[0]), ano = Numero(partes[1]);
    } else if (partes.size() == 3) {
        switch (ordem) {
            case TOrdemData::AnoMesDia:
                ano = Numero(partes[0]), mes = Numero(partes[1]), dia = Numero(partes[2]);
                break;
            case TOrdemData::DiaMesAno:
                dia = Numero(partes[0]), mes = Numero(partes[1]), ano = Numero(partes[2]);
                break;
            case TOrdemData::MesDiaAno:
                mes = Numero(partes[0]), dia = Numero(partes[1]), ano = Numero(partes[2]);
                break;
        }
        // A year of one or two digits is taken as 20xx, so "05/03/24" read day first is in 2024.
        // The test is on the text's length, so "00" means 2000 while "0000" stays 0 and gives the
        // empty date below.
        const std::string& textoAno = ordem == TOrdemData::AnoMesDia ? partes[0] : partes[2];
        if (textoAno.size() <= 2)
            ano += 2000;
    } else {
        ErroData(original);
    }
    // Returns before the time is looked at, so a zero date is accepted whatever follows it.
    if (ano == 0)
        return DateTime();
    int h, n, s;
    LeHora(hora, original, h, n, s);
    const auto r = DateTime::Encode(ano, mes, dia, h, n, s);
    // Parts that are numeric but form no real date, such as month 13, end in the same error as
    // unreadable text.
    if (!r)
        ErroData(original);
    return *r;
}

// Everything but digits is skipped, so "1.234" gives 1234. A minus counts only before the first
// digit: "12-3" gives 123.
std::optional<std::int64_t> LeInteiroTolerante(std::string_view texto) {
    std::string digitos;
    bool negativo = false;
    for (char c : texto) {
        if (c >= '0' && c <= '9')
            digitos += c;
        else if (c == '-' && digitos.empty())
            negativo = true;
    }
    if (digitos.empty())
        return std::nullopt;
    std::int64_t v = 0;
    const auto [fim, erro] = std::from_chars(digitos.data(), digitos.data() + digitos.size(), v);
    if (erro != std::errc() || fim != digitos.data() + digitos.size())
        return std::nullopt;
    // v was read without its sign and is at most the largest int64, so negating it cannot
    // overflow.
    return negativo ? -v : v;
}

double LeDecimalTolerante(std::string_view texto) {
    // "1.234,56" becomes "1.234.56" and then "1234.56". from_chars ignores the locale, which is
    // why the comma has to be turned into a point here.
    std::string t(Trim(texto));
    for (char& c : t)
        if (c == ',')
            c = '.';
    // Only the last separator is the decimal one.
    for (auto p = t.find('.'); p != std::string::npos && p != t.rfind('.'); p = t.find('.'))
        t.erase(p, 1);
    if (t.empty())
        return 0.0;
    double v = 0;
    const auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be consumed: "12,5kg" gives 0, not 12.5.
    if (erro != std::errc() || fim != t.data() + t.size())
        return 0.0;
    return v;
}

TValorLido LeCampoNo(const TVIRiXmlNode* no, TVIRiTipoCampo tipo) {
    const std::string conteudo = no ? Trim(no->Conteudo()) : std::string();
    // The hook runs before any conversion and also for a missing node, where no is null. Unless it
    // sets tratado, whatever it put in r is dropped and the normal conversion follows.
    if (OnLeCampoNo) {
        TValorLido r;
        bool tratado = false;
        OnLeCampoNo(no, tipo, conteudo, r, tratado);
        if (tratado)
            return r;
    }
    using T = TVIRiTipoCampo;
    switch (tipo) {
        case T::tcStr:
        case T::tcEsp:
        case T::tcStrOrig:
        case T::tcNumStr:
            return TValorLido(conteudo);
        case T::tcInt: {
            const auto v = LeInteiroTolerante(conteudo);
            // A number that does not fit in 32 bits reads as 0 rather than being cut: "3000000000"
            // gives 0.
            if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
                return TValorLido(std::int32_t{0});
            return TValorLido(static_cast<std::int32_t>(*v));
        }
        case T::tcInt64:
            return TValorLido(LeInteiroTolerante(conteudo).value_or(0));
        case T::tcDat:
        case T::tcDatHor:
        case T::tcDatCFe:
        case T::tcDatHorCFe:
            // Empty content is answered here because LeDataHoraTexto would throw on it. The order
            // passed matters only for dates in three parts.
            return conteudo.empty() ? TValorLido(DateTime())
                                    : TValorLido(LeDataHoraTexto(conteudo, TOrdemData::AnoMesDia));
        case T::tcDatVcto:
            return conteudo.empty() ? TValorLido(DateTime())
                                    : TValorLido(LeDataHoraTexto(conteudo, TOrdemData::DiaMesAno));
        case T::tcDatUSA:
            return conteudo.empty() ? TValorLido(DateTime())
                                    : TValorLido(LeDataHoraTexto(conteudo, TOrdemData::MesDiaAno));
        case T::tcHor:
            // The starts 1, 4 and 7 fit "14:07:09"; the next case reads "140709" with starts 1, 3
            // and 5.
            return conteudo.empty() ? TValorLido(DateTime()) : TValorLido(HoraPosicional(conteudo, 1, 4, 7));
        case T::tcHorCFe:
            return conteudo.empty() ? TValorLido(DateTime()) : TValorLido(HoraPosicional(conteudo, 1, 3, 5));
        // The number of decimals in the type does not change the reading; no rounding is done.
        case T::tcDe2:
        case T::tcDe3:
        case T::tcDe4:
        case T::tcDe5:
        case T::tcDe6:
        case T::tcDe7:
        case T::tcDe8:
        case T::tcDe10:
            return TValorLido(LeDecimalTolerante(conteudo));
        case T::tcBool:
            // Any other text, "1" included, reads as false.
            return TValorLido(UpperCase(conteudo) == "TRUE");
    }
    return TValorLido(conteudo);
}

std::string LeConteudoNo(const TVIRiXmlAttribute* atributo) {
    return atributo ? Trim(atributo->Conteudo()) : std::string();
}

std::string LeCNPJCPFNo(const TVIRiXmlNode* no) {
    if (!no)
        return {};
    std::string r = LeCampoNo(no->Filhos.BuscaPorNome("CNPJ"), TVIRiTipoCampo::tcStr).AsString();
    if (Trim(r).empty())
        r = LeCampoNo(no->Filhos.BuscaPorNome("CPF"), TVIRiTipoCampo::tcStr).AsString();
    return r;
}

void LeAssinaturaNo(const TVIRiXmlNode* no, TSignature& assinatura) {
    // A missing signature leaves assinatura as it was, whereas a missing child of a present one
    // overwrites its field with an empty text.
    if (!no)
        return;
    const TVIRiXmlNode* referencia = Filho(Filho(no, "SignedInfo"), "Reference");
    assinatura.URI = LeConteudoNo(referencia ? referencia->Atributos.BuscaPorNome("URI") : nullptr);
    assinatura.DigestValue = LeCampoNo(Filho(referencia, "DigestValue"), TVIRiTipoCampo::tcStr).AsString();
    assinatura.SignatureValue = LeCampoNo(Filho(no, "SignatureValue"), TVIRiTipoCampo::tcStr).AsString();
    assinatura.X509Certificate =
        LeCampoNo(Filho(Filho(Filho(no, "KeyInfo"), "X509Data"), "X509Certificate"), TVIRiTipoCampo::tcStr).AsString();
}

std::string TipoEmissaoParaStr(TVIRiTipoEmissao valor) {
    return EnumeradoParaStr<TVIRiTipoEmissao>(valor, kCodigosEmissao, kEmissoes);
}

TVIRiTipoEmissao StrParaTipoEmissao(bool& ok, const std::string& texto) {
    return StrParaEnumerado<TVIRiTipoEmissao>(ok, texto, kCodigosEmissao, kEmissoes);
}

std::string TipoAmbienteParaStr(TVIRiTipoAmbiente valor) {
    return EnumeradoParaStr<TVIRiTipoAmbiente>(valor, kCodigosAmbiente, kAmbientes);
}

TVIRiTipoAmbiente StrParaTipoAmbiente(bool& ok, const std::string& texto) {
    return StrParaEnumerado<TVIRiTipoAmbiente>(ok, texto, kCodigosAmbiente, kAmbientes);
}

std::string CodificarMaiorMenor(const std::string& texto) {
    return ReplaceAll(ReplaceAll(texto, "<", "&lt;"), ">", "&gt;");
}

std::string InserirCDATA(const std::string& texto) { return "<![CDATA[" + texto + "]]>"; }

std::string RetirarCDATA(const std::string& texto) { return ReplaceAll(ReplaceAll(texto, "<![CDATA[", ""), "]]>", ""); }

// Each prefix is given with its colon and is removed from opening and closing tags. Attributes and
// namespace declarations keep theirs, since the match starts at the tag's bracket.
std::string RetirarPrefixos(const std::string& texto, const std::vector<std::string>& prefixos) {
    std::string r = texto;
    for (const auto& p : prefixos)
        r = ReplaceAll(ReplaceAll(r, "<" + p, "<"), "</" + p, "</");
    return r;
}

std::string RetirarPrefixosConhecidos(const std::string& texto) {
    return RetirarPrefixos(texto, {"ns1:", "ns2:", "ns3:", "ns4:", "ns5:", "tc:", "ii:", "p1:", "nfse:", "m:"});
}

std::string TextoBooleano(const std::string& texto) { return UpperCase(texto) == "TRUE" ? "True" : "False"; }

TDocumentoDaResposta DocumentoDaResposta(const std::string& conteudo) {
    TDocumentoDaResposta r;
    // The first character that is not blank decides between elements and escaped text. A CDATA
    // section also starts with a bracket, so it is told apart by its nine-character opening.
    const std::size_t inicio = conteudo.find_first_not_of(" \t\r\n");
    const std::string_view resto =
        inicio == std::string::npos ? std::string_view() : std::string_view(conteudo).substr(inicio);
    // Elements: the content is the document.
    if (resto.empty() || (resto.front() == '<' && resto.substr(0, 9) != "<![CDATA[")) {
        r.texto = conteudo;
        return r;
    }
    r.escapado = true;
    std::string motivo;
    std::optional<std::string> texto = DecodificarEntidades(conteudo, &motivo);
    if (!texto) {
        r.erro = "o documento veio escapado, e o texto não se lê: " + motivo;
        return r;
    }
    // A view into texto that is only narrowed from here on; the characters are copied once, into
    // r.texto, at the end.
    std::string_view documento = *texto;
    // For a blank text the search gives npos; min limits it to the size, because removing more
    // than the view holds is undefined.
    documento.remove_prefix(std::min(documento.find_first_not_of(" \t\r\n"), documento.size()));
    // The blank after the name is required so that another instruction starting alike, such as
    // "<?xml-stylesheet", is kept.
    if (documento.substr(0, 5) == "<?xml" && documento.size() > 5 &&
        std::string_view(" \t\r\n").find(documento[5]) != std::string_view::npos) {
        const std::size_t fim = documento.find("?>");
        documento.remove_prefix(fim == std::string_view::npos ? documento.size() : fim + 2);
        documento.remove_prefix(std::min(documento.find_first_not_of(" \t\r\n"), documento.size()));
    }
    // When nothing but blanks remain, npos + 1 wraps to 0 and the whole view is removed, leaving
    // an empty document without an error.
    documento.remove_suffix(documento.size() - std::min(documento.find_last_not_of(" \t\r\n") + 1, documento.size()));
    // Decoded once, it is still text: the document was escaped again
    // before it was sent.
    if (documento.substr(0, 1) == "&")
        r.erro = "o documento veio escapado duas vezes";
    else
        r.texto = documento;
    return r;
}

}  // namespace pdv
