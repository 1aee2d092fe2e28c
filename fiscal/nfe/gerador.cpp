/*
 * Turns typed values into XML text while collecting alerts and feeding the same values to the TXT
 * hooks. GravaCampo is the core: it formats the value into a reused buffer, decides whether it
 * counts as empty, checks its length, then hands it to the TXT side and appends it to the XML.
 * GravaGrupo writes the group tags and maintains the path shown in alerts and the indentation
 * level, so openings and closings must be paired in document order. The CNPJ and CPF methods
 * reduce values to digits, write through GravaCampo and add alerts of their own. SalvaArquivo
 * writes the collected text to disk.
 */
#include "fiscal/nfe/gerador.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "fiscal/codes/chaveacesso.h"
#include "fiscal/codes/pcnauxiliar.h"
#include "fiscal/codes/validadoresdfe.h"
#include "platform/strutils.h"
#include "platform/validador.h"

namespace pdv {

namespace {

// The cast matters: with a signed char, bytes from 0x80 up (accented UTF-8 letters) would be
// negative and be taken for blanks.
bool EhBranco(char c) { return static_cast<unsigned char>(c) <= ' '; }

void AcrescentaInteiro(std::string& s, std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

// Money written with exactly `casas` decimals (rounded half-to-even when
// fewer than four), or as a plain integer when `suprimir` and whole.
void AcrescentaMoney(std::string& s, Money valor, int casas, char separador, bool suprimir) {
    // The raw value carries four decimals, so rounding is needed only below four places. With
    // casas 2, 1.2345 has raw 12345, is rounded to 12300 and gives "1.23".
    std::int64_t raw = casas < 4 ? valor.RoundTo(casas).raw() : valor.raw();
    // Adding 1 before negating and again afterwards keeps the lowest 64-bit value from
    // overflowing, since its positive counterpart does not fit a signed integer.
    std::uint64_t abs = raw < 0 ? static_cast<std::uint64_t>(-(raw + 1)) + 1 : static_cast<std::uint64_t>(raw);
    std::uint64_t inteiro = abs / Money::kScale;
    std::uint64_t frac = abs % Money::kScale;
    if (raw < 0) {
        s.push_back('-');
    }
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, inteiro);
    s.append(buf, r.ptr);
    // Tested after the rounding: with casas 2, 2.0040 comes out as "2", while 2.50 keeps both
    // decimals as "2.50".
    if (suprimir && frac == 0) {
        return;
    }
    if (casas <= 0) {
        return;
    }
    s.push_back(separador);
    char digitos[4] = {static_cast<char>('0' + frac / 1000), static_cast<char>('0' + frac / 100 % 10),
                       static_cast<char>('0' + frac / 10 % 10), static_cast<char>('0' + frac % 10)};
    // The four stored digits are cut to the places asked for, and the loop below fills the rest
    // with zeros: 1.2345 with six places gives "1.234500".
    s.append(digitos, static_cast<std::size_t>(casas < 4 ? casas : 4));
    for (int i = 4; i < casas; ++i) {
        s.push_back('0');
    }
}

void AcrescentaDouble(std::string& s, double valor, int casas, char separador, bool suprimir) {
    // NaN and infinities have no decimal text, so they are written as zero.
    if (!std::isfinite(valor)) {
        valor = 0;
    }
    if (valor == 0) {
        valor = 0;  // no "-0"
    }
    char buf[400];
    std::to_chars_result r;
    // The 1e18 limit keeps the cast inside the 64-bit range; larger whole values take the fixed
    // notation below.
    if (suprimir && valor == std::trunc(valor) && std::fabs(valor) < 1e18) {
        r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(valor));
        s.append(buf, r.ptr);
        return;
    }
    // The largest double has 309 integer digits, so the buffer also holds the sign, the point and
    // the ten decimals that are the most a field type asks for.
    r = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed, casas);
    std::size_t inicio = s.size();
    s.append(buf, r.ptr);
    // Only the part just appended is scanned, so points already in the destination stay as they
    // are.
    if (separador != '.') {
        for (std::size_t i = inicio; i < s.size(); ++i) {
            if (s[i] == '.') {
                s[i] = separador;
            }
        }
    }
}

// The number of decimals of a decimal field type. The -1 for other types is what sends GravaCampo
// to its switch on the type.
int CasasDecimais(TpcnTipoCampo tipo) {
    switch (tipo) {
        case tcDe1:
            return 1;
        case tcDe2:
            return 2;
        case tcDe3:
            return 3;
        case tcDe4:
            return 4;
        case tcDe5:
            return 5;
        case tcDe6:
            return 6;
        case tcDe7:
            return 7;
        case tcDe8:
            return 8;
        case tcDe10:
            return 10;
        default:
            return -1;
    }
}

// The caller's value as text, as it is quoted in an alert.
std::string TextoDoValor(const TValorCampo& valor) {
    struct Visitante {
        std::string operator()(std::string_view v) const { return std::string(v); }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(Money v) const {
            std::string s;
            AcrescentaMoney(s, v, 4, '.', true);
            // A whole amount arrives here without a point, and the test protects its zeros: 100
            // stays "100", while "1.5000" is shortened to "1.5".
            if (s.find('.') != std::string::npos) {
                while (s.back() == '0') {
                    s.pop_back();
                }
                if (s.back() == '.') {
                    s.pop_back();
                }
            }
            return s;
        }
        std::string operator()(double v) const {
            char buf[64];
            // Without a format, to_chars gives the shortest text that reads back as the same
            // double, so the alert quotes no rounding noise.
            auto r = std::to_chars(buf, buf + sizeof buf, v);
            return std::string(buf, r.ptr);
        }
        std::string operator()(DateTime v) const { return v.Format("yyyy-mm-dd hh:nn:ss"); }
        std::string operator()(bool v) const { return v ? "True" : "False"; }
    };
    return std::visit(Visitante{}, valor);
}

// Takes a DateTime, or a double through DateTime's constructor. Any other kind throws, and as
// GravaCampo does not catch it, the exception reaches the caller of the writer.
DateTime ValorData(const TValorCampo& valor) {
    if (const auto* d = std::get_if<DateTime>(&valor)) {
        return *d;
    }
    if (const auto* f = std::get_if<double>(&valor)) {
        return DateTime(*f);
    }
    throw std::invalid_argument("Valor de data inválido: " + TextoDoValor(valor));
}

// An integer read from the value, or nothing when it cannot be read.
bool LeInteiro(const TValorCampo& valor, bool de64, std::int64_t& saida) {
    std::int64_t v = 0;
    if (const auto* i = std::get_if<std::int64_t>(&valor)) {
        v = *i;
    } else if (const auto* m = std::get_if<Money>(&valor)) {
        // Only whole amounts are integers: raw 30000 is read as 3, while raw 35000 (3.5) is
        // refused rather than rounded.
        if (m->raw() % Money::kScale != 0) {
            return false;
        }
        v = m->raw() / Money::kScale;
    } else if (const auto* d = std::get_if<double>(&valor)) {
        // NaN differs from itself and fails the first test. The limit stays below 2^63, about
        // 9.223e18, so the cast that follows is defined.
        if (*d != std::trunc(*d) || std::fabs(*d) > 9.2e18) {
            return false;
        }
        v = static_cast<std::int64_t>(*d);
    } else if (const auto* t = std::get_if<std::string_view>(&valor)) {
        std::string_view s = Aparado(*t);
        // from_chars does not accept a leading plus sign, so it is removed first.
        if (!s.empty() && s.front() == '+') {
            s.remove_prefix(1);
        }
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        // The number must use up the whole text: "12" is read, but "12a" and an empty text are
        // refused.
        if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) {
            return false;
        }
    } else {
        return false;
    }
    // Without de64 the value must fit 32 bits. The output is assigned only after this test, so a
    // refused value leaves saida untouched.
    if (!de64 && (v < INT32_MIN || v > INT32_MAX)) {
        return false;
    }
    saida = v;
    return true;
}

// Zeros go in front and nothing is ever cut: "7" with a minimum of 3 becomes "007", and an empty
// text becomes all zeros.
void PreencheZeros(std::string& s, int minimo) {
    if (static_cast<int>(s.size()) < minimo) {
        s.insert(0, static_cast<std::size_t>(minimo) - s.size(), '0');
    }
}

void AcrescentaDoisDigitos(std::string& s, int v) {
    s.push_back(static_cast<char>('0' + v / 10 % 10));
    s.push_back(static_cast<char>('0' + v % 10));
}

// Always four digits, written as two pairs: 2024 gives 20 and 24, and year 5 gives "0005".
void AcrescentaAno(std::string& s, int ano) {
    AcrescentaDoisDigitos(s, ano / 100);
    AcrescentaDoisDigitos(s, ano % 100);
}

// Only the whole day number counts, so a value holding just a time of day is an empty date. The
// time-only field types therefore test hour, minute and second instead.
bool DataVazia(DateTime d) { return static_cast<std::int64_t>(d.ToDays()) == 0; }

// Whether the name begins with a non-empty entry of a "|"-separated list.
bool ComecaComItemDaLista(std::string_view nome, std::string_view lista) {
    std::size_t i = 0;
    while (i <= lista.size()) {
        std::size_t fim = lista.find('|', i);
        if (fim == std::string_view::npos) {
            fim = lista.size();
        }
        std::string_view item = lista.substr(i, fim - i);
        // This is a prefix match, so the entry "det" also accepts "detPag". Skipping empty entries
        // keeps an empty list from matching every name.
        if (!item.empty() && nome.substr(0, item.size()) == item) {
            return true;
        }
        i = fim + 1;
    }
    return false;
}

}  // namespace

// The result is a view into the argument's own characters, so it is valid only as long as they
// are.
std::string_view Aparado(std::string_view texto) {
    while (!texto.empty() && EhBranco(texto.front())) {
        texto.remove_prefix(1);
    }
    while (!texto.empty() && EhBranco(texto.back())) {
        texto.remove_suffix(1);
    }
    return texto;
}

void TGerador::AcrescentaFiltrado(std::string& destino, std::string_view texto) const {
    // Printable ASCII without markup characters, blank runs or outer blanks
    // is its own filtered text: skip the general filter.
    bool simples = !texto.empty() && texto.front() != ' ' && texto.back() != ' ';
    char anterior = 0;
    for (char c : texto) {
        if (!simples) {
            break;
        }
        unsigned char u = static_cast<unsigned char>(c);
        // Bytes above 0x7E cover every accented UTF-8 letter, which the filter may have to change.
        // A double blank matters only when RetirarEspacos is set; one sends the text to the filter
        // then.
        if (u < 0x20 || u > 0x7E || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' ||
            (c == ' ' && anterior == ' ' && Opcoes.RetirarEspacos)) {
            simples = false;
        }
        anterior = c;
    }
    if (simples || texto.empty()) {
        destino.append(texto);
        return;
    }
    destino.append(
        pcnAuxiliar::FiltrarTextoXML(Opcoes.RetirarEspacos, texto, Opcoes.RetirarAcentos, true, Opcoes.QuebraLinha));
}

void TGerador::Indenta() {
    // A level of zero or less writes no indentation; a negative one would turn into a huge count
    // in the unsigned multiplication.
    if (Opcoes.Nivel > 0) {
        ArquivoFormatoXML.append(static_cast<std::size_t>(Opcoes.TamanhoIdentacao) * Opcoes.Nivel, ' ');
    }
}

// Works in three stages that depend on their order: the value becomes texto and the flag vazio,
// the length rules choose an alert, and only then are TXT and XML written. An empty value may
// still have text, such as a zero date, so the later stages must go by vazio and not by the length
// of texto.
void TGerador::GravaCampo(TpcnTipoCampo Tipo, std::string_view ID, std::string_view TAG, int Min, int Max,
                          int Ocorrencias, const TValorCampo& Valor, std::string_view Descricao, bool FiltrarTexto,
                          std::string_view Atributo) {
    if (Ocorrencias < 0) {
        return;
    }
    ID = Aparado(ID);
    Atributo = Aparado(Atributo);
    TAG = Aparado(TAG);
    std::string tagComPrefixo;
    if (!Prefixo.empty()) {
        tagComPrefixo.append(Prefixo).append(TAG);
        // TAG now views the local string, which has to outlive every later use of the name, alerts
        // included.
        TAG = tagComPrefixo;
    }

    std::string& texto = textoBuffer_;
    texto.clear();
    bool vazio = false;
    bool formaLonga = false;  // types without formatting: long empty element
    int casas = CasasDecimais(Tipo);
    if (casas >= 0) {
        // The caller's limits count digits only, so the separator adds one to both: limits 3 to 15
        // become 4 to 16, and "1.50" with its four characters passes.
        if (!Opcoes.SuprimirDecimais) {
            ++Min;
            ++Max;
        }
        bool zero = false;
        if (const auto* m = std::get_if<Money>(&Valor)) {
            AcrescentaMoney(texto, *m, casas, Opcoes.DecimalChar, Opcoes.SuprimirDecimais);
            // Emptiness is judged on the value before rounding: 0.0040 with two places prints
            // "0.00" but is not zero, so an optional field is still written.
            zero = m->IsZero();
        } else {
            double d = 0;
            bool lido = true;
            if (const auto* f = std::get_if<double>(&Valor)) {
                d = *f;
            } else if (const auto* i = std::get_if<std::int64_t>(&Valor)) {
                d = static_cast<double>(*i);
            } else if (const auto* t = std::get_if<std::string_view>(&Valor)) {
                std::string_view s = Aparado(*t);
                auto r = std::from_chars(s.data(), s.data() + s.size(), d);
                // The whole text must be a number with a point as its decimal mark, whatever
                // DecimalChar is; "1,5" is not read.
                lido = !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
            } else {
                lido = false;
            }
            if (lido) {
                AcrescentaDouble(texto, d, casas, Opcoes.DecimalChar, Opcoes.SuprimirDecimais);
                zero = d == 0;
            } else {
                // A value that cannot be read counts as zero: an optional field is left out and a
                // required one carries this text.
                texto = "0.00";
                zero = true;
            }
        }
        // Zero means absent only for an optional field. In a required one it is a real value and
        // is written.
        vazio = zero && Ocorrencias == 0;
        PreencheZeros(texto, Min);
    } else {
        switch (Tipo) {
            case tcStr:
            case tcNumStr:
            case tcEsp:
            case tcStrOrig: {
                if (const auto* t = std::get_if<std::string_view>(&Valor)) {
                    texto.append(Tipo == tcStrOrig ? *t : Aparado(*t));
                } else {
                    std::string v = TextoDoValor(Valor);
                    texto.append(Tipo == tcStrOrig ? std::string_view(v) : Aparado(v));
                }
                // Taken before the zeros are filled in: an empty tcNumStr with Min 3 holds "000"
                // by then but still counts as empty.
                vazio = texto.empty();
                if (Tipo == tcNumStr) {
                    PreencheZeros(texto, Min);
                } else if (Tipo == tcEsp && !TextoNumerico(texto)) {
                    // Raised on the spot, apart from the single length alert chosen below, so a
                    // tcEsp field can yield both.
                    GravaAlerta(ID, TAG, Descricao, kMsgInvalido);
                }
                break;
            }
            case tcInt:
            case tcInt64: {
                std::int64_t v = 0;
                // An unreadable integer is written as 0, and an optional one is therefore left
                // out.
                if (!LeInteiro(Valor, Tipo == tcInt64, v)) {
                    v = 0;
                }
                AcrescentaInteiro(texto, v);
                vazio = v == 0 && Ocorrencias == 0;
                PreencheZeros(texto, Min);
                break;
            }
            case tcDat:
            case tcDatCFe:
            case tcDatVcto:
            case tcDatBol:
            case tcDatHor:
            case tcDatHorCFe: {
                DateTime d = ValorData(Valor);
                vazio = DataVazia(d);
                DateTime::Parts p = d.ToParts();
                // Day first for these two types, as in 05/03/2024. The others put the year first:
                // 2024-03-05T14:30:00, or 20240305143000 in the compact CFe form.
                if (Tipo == tcDatVcto || Tipo == tcDatBol) {
                    AcrescentaDoisDigitos(texto, p.day);
                    texto.push_back('/');
                    AcrescentaDoisDigitos(texto, p.month);
                    texto.push_back('/');
                    AcrescentaAno(texto, p.year);
                } else {
                    bool compacto = Tipo == tcDatCFe || Tipo == tcDatHorCFe;
                    AcrescentaAno(texto, p.year);
                    if (!compacto) {
                        texto.push_back('-');
                    }
                    AcrescentaDoisDigitos(texto, p.month);
                    if (!compacto) {
                        texto.push_back('-');
                    }
                    AcrescentaDoisDigitos(texto, p.day);
                    if (Tipo == tcDatHor || Tipo == tcDatHorCFe) {
                        if (!compacto) {
                            texto.push_back('T');
                        }
                        AcrescentaDoisDigitos(texto, p.hour);
                        if (!compacto) {
                            texto.push_back(':');
                        }
                        AcrescentaDoisDigitos(texto, p.minute);
                        if (!compacto) {
                            texto.push_back(':');
                        }
                        AcrescentaDoisDigitos(texto, p.second);
                    }
                }
                break;
            }
            case tcHor:
            case tcHorCFe: {
                DateTime::Parts p = ValorData(Valor).ToParts();
                // Midnight counts as empty here, whatever the date part holds.
                vazio = p.hour == 0 && p.minute == 0 && p.second == 0;
                AcrescentaDoisDigitos(texto, p.hour);
                if (Tipo == tcHor) {
                    texto.push_back(':');
                }
                AcrescentaDoisDigitos(texto, p.minute);
                if (Tipo == tcHor) {
                    texto.push_back(':');
                }
                AcrescentaDoisDigitos(texto, p.second);
                break;
            }
            case tcBoolStr: {
                // Only a real bool is accepted; others throw. vazio stays false, so an optional
                // false value is still written.
                const bool* b = std::get_if<bool>(&Valor);
                if (b == nullptr) {
                    throw std::invalid_argument("Valor lógico inválido: " + TextoDoValor(Valor));
                }
                texto = *b ? "true" : "false";
                break;
            }
            default:
                formaLonga = true;
                break;
        }
    }

    // At most one alert per field; lengths in bytes of the formatted text.
    std::string_view alerta;
    int tamanho = static_cast<int>(texto.size());
    if (!formaLonga) {
        // With Min 0 a required field may be empty without an alert; the CNPJ and CPF methods rely
        // on this.
        if (Ocorrencias == 1 && vazio && Min > 0) {
            alerta = kMsgVazio;
        } else if (tamanho < Min && !texto.empty()) {
            alerta = kMsgMenor;
        }
        // Tested last so that an overlong text replaces an alert chosen above.
        if (tamanho > Max) {
            alerta = kMsgMaior;
        }
    }
    if (!alerta.empty()) {
        // The caller's value is quoted only when there is one to show; for an empty field the
        // message stands alone.
        if (alerta != kMsgVazio && !vazio) {
            std::string comValor(alerta);
            comValor.append(" [").append(TextoDoValor(Valor)).append("]");
            GravaAlerta(ID, TAG, Descricao, comValor);
        } else {
            GravaAlerta(ID, TAG, Descricao, alerta);
        }
    }

    // Validation alone ends here: the alerts are already recorded, and neither the TXT nor the XML
    // receives the field.
    if (Opcoes.SomenteValidar) {
        return;
    }
    if (!LayoutArquivoTXT.empty()) {
        // The text may hold filler such as a zero date, so an empty field hands over an empty
        // value instead.
        GravaValorTXT(TAG, vazio ? std::string_view() : std::string_view(texto));
    }

    std::string& xml = ArquivoFormatoXML;
    if (formaLonga) {
        xml.append("<").append(TAG).append("></").append(TAG).append(">");
        return;
    }
    // A required field keeps its element even without a value, in the short or the long form set
    // by TagVaziaNoFormatoResumido.
    if (Ocorrencias == 1 && vazio) {
        if (Opcoes.IdentarXML) {
            Indenta();
            xml.append("<").append(TAG);
            xml.append(Opcoes.TagVaziaNoFormatoResumido ? "/>" : ">");
            if (!Opcoes.TagVaziaNoFormatoResumido) {
                xml.append("</").append(TAG).append(">");
            }
            xml.append("\r\n");
        } else {
            xml.append("<").append(TAG);
            if (!Atributo.empty()) {
                xml.append(" ").append(Atributo);
            }
            if (Opcoes.TagVaziaNoFormatoResumido) {
                xml.append("/>");
            } else {
                xml.append("></").append(TAG).append(">");
            }
        }
        return;
    }
    // An empty optional field leaves the XML here, after its alert and its TXT value have been
    // dealt with.
    if (vazio) {
        return;
    }
    if (Opcoes.IdentarXML) {
        Indenta();
    }
    xml.append("<").append(TAG);
    if (!Atributo.empty()) {
        xml.append(" ").append(Atributo);
    }
    xml.append(">");
    // Without the filter the text goes in as it is, so the caller must already have escaped markup
    // characters. Atributo is appended raw in either case.
    if (FiltrarTexto) {
        AcrescentaFiltrado(xml, texto);
    } else {
        xml.append(texto);
    }
    xml.append("</").append(TAG).append(">");
    if (Opcoes.IdentarXML) {
        xml.append("\n");
    }
}

// Writes one tag, opening or closing, and moves the shared state with it: the TXT level, the alert
// path in TagNivel and the indentation level. A closing call needs the same Identar as its
// opening, or the level drifts.
void TGerador::GravaGrupo(std::string_view TAG, std::string_view ID, bool Identar) {
    bool fechando = !TAG.empty() && TAG.front() == '/';
    std::string_view semBarra = fechando ? TAG.substr(1) : TAG;
    std::string nomeComPrefixo;
    std::string_view nome = TAG;
    if (!Prefixo.empty()) {
        // The prefix goes after the slash: "/ide" with the prefix "ns:" becomes "/ns:ide".
        nomeComPrefixo = (fechando ? "/" : "") + Prefixo + std::string(semBarra);
        nome = nomeComPrefixo;
        semBarra = fechando ? nome.substr(1) : nome;
    }

    // Must come before the attribute is stored below, because that value belongs to the records of
    // the group now being opened.
    GravaIDNivelTXT(ID);
    if (!LayoutArquivoTXT.empty()) {
        // An attribute of the group is a TXT value too.
        std::size_t igual = nome.find("=\"");
        if (igual == std::string_view::npos) {
            igual = nome.find("= \"");
        }
        // Only the first attribute is taken. For det nItem="3" the equals sign is at 9, the first
        // quote at 10 and the blank at 3, which gives the name nItem and the value 3.
        if (igual != std::string_view::npos) {
            std::size_t aspas1 = nome.find('"');
            std::size_t aspas2 = nome.find('"', aspas1 + 1);
            std::size_t branco = nome.find(' ');
            std::string_view valor = nome.substr(
                aspas1 + 1, aspas2 == std::string_view::npos ? std::string_view::npos : aspas2 - aspas1 - 1);
            std::string_view atributo = branco < igual ? nome.substr(branco + 1, igual - branco - 1) : nome;
            GravaValorTXT(Aparado(atributo), valor);
        }
    }

    // TagNivel is the path that alerts show. A closing name still has its slash here, so a list
    // entry must begin with a slash to match it.
    if (!ComecaComItemDaLista(nome, TagsSemNivel)) {
        if (!fechando) {
            TagNivel.append("<").append(nome).append(">");
        } else if (semBarra.substr(0, 3) == "det") {
            // An item is opened with an attribute, so its entry would not equal the bare closing
            // name. The path is cut from the first entry beginning with det to its end, nested
            // entries included.
            std::size_t pos = TagNivel.find("<det");
            if (pos != std::string::npos) {
                TagNivel.erase(pos);
            }
        } else {
            std::string alvo = "<" + std::string(semBarra) + ">";
            std::size_t pos = TagNivel.find(alvo);
            // Only the first entry equal to the name is removed; without a match the path stays
            // unchanged.
            if (pos != std::string::npos) {
                TagNivel.erase(pos, alvo.size());
            }
        }
    }

    // Lowered before the tag is written and raised only after an opening one, so both tags of a
    // group stand in the same column.
    if (fechando && Identar) {
        --Opcoes.Nivel;
    }
    // Names beginning with an entry of TagsRecuo step back one further level, whatever Identar
    // says.
    if (ComecaComItemDaLista(nome, TagsRecuo)) {
        --Opcoes.Nivel;
    }
    if (Opcoes.IdentarXML) {
        Indenta();
        ArquivoFormatoXML.append("<").append(nome).append(">\r\n");
    } else {
        ArquivoFormatoXML.append("<").append(nome).append(">");
    }
    if (!fechando && Identar) {
        ++Opcoes.Nivel;
    }
}

void TGerador::GravaAlerta(std::string_view ID, std::string_view TAG, std::string_view Descricao,
                           std::string_view Alerta) {
    // A blank message records nothing.
    if (Aparado(Alerta).empty()) {
        return;
    }
    std::string linha = ReplaceAll(Opcoes.FormatoAlerta, "%TAGNIVEL%", TagNivel);
    linha = ReplaceAll(linha, "%TAG%", TAG);
    linha = ReplaceAll(linha, "%ID%", ID);
    linha = ReplaceAll(linha, "%MSG%", Alerta);
    linha = ReplaceAll(linha, "%DESCRICAO%", Aparado(Descricao));
    ListaDeAlertas.push_back(std::move(linha));
}

// Chooses the element by the digit count, pads the value if asked, writes it, then checks the
// number. Alerts are added after the field is written, so an invalid number still appears in the
// XML.
void TGerador::GravaCampoCNPJCPF(std::string_view IDCNPJ, std::string_view IDCPF, std::string_view Valor,
                                 bool Obrigatorio, bool PreencherZeros) {
    std::string digitos = OnlyNumber(Aparado(Valor));
    int ocorrencias = Obrigatorio ? 1 : 0;
    std::size_t n = digitos.size();
    // One to eleven digits make a CPF: with PreencherZeros, "123456789" becomes "00123456789". No
    // digits at all, or twelve and more, go to the CNPJ branch.
    if (n >= 1 && n <= 11) {
        if (PreencherZeros && n != 11) {
            digitos.insert(0, 11 - n, '0');
            n = 11;
        }
        GravaCampo(tcStr, IDCPF, "CPF", 0, 11, ocorrencias, std::string_view(digitos));
        if (!CPFValido(digitos)) {
            GravaAlerta(IDCPF, "CPF", "CPF", kMsgInvalido);
        }
    } else {
        // A required value without digits is filled to fourteen zeros and so is not written as
        // empty, while an optional one stays empty. Values longer than fourteen digits are not
        // cut.
        if (PreencherZeros && (Obrigatorio || n > 0) && n != 14) {
            if (n < 14) {
                digitos.insert(0, 14 - n, '0');
            }
            n = digitos.size();
        }
        GravaCampo(tcStr, IDCNPJ, "CNPJ", 0, 14, ocorrencias, std::string_view(digitos));
        if (n > 0 && !CNPJValido(digitos)) {
            GravaAlerta(IDCNPJ, "CNPJ", "CNPJ", kMsgInvalido);
        }
    }
    // Reached by short numbers left unpadded and by those over fourteen digits. This adds a
    // further alert, with both IDs joined by a hyphen.
    if (n != 0 && n != 11 && n != 14) {
        GravaAlerta(std::string(IDCNPJ) + "-" + std::string(IDCPF), "CNPJ-CPF", "CNPJ/CPF", kMsgInvalido);
    }
}

void TGerador::GravaCampoCNPJ(std::string_view ID, std::string_view Valor, std::int32_t cPais, bool Obrigatorio) {
    if (cPais != 1058) {
        // Occurrence 1 with Min 0 writes an empty element without an alert, whatever Obrigatorio
        // says; the value given is ignored.
        GravaCampo(tcStr, ID, "CNPJ", 0, 0, 1, std::string_view());
        return;
    }
    std::string digitos = OnlyNumber(Aparado(Valor));
    // No zeros are filled in here, unlike in GravaCampoCNPJCPF: thirteen digits are written as
    // they are, with an alert for being too short.
    GravaCampo(tcEsp, ID, "CNPJ", 14, 14, Obrigatorio ? 1 : 0, std::string_view(digitos), "CNPJ(MF)");
    if (!CNPJValido(digitos)) {
        GravaAlerta(ID, "CNPJ", "CNPJ(MF)", kMsgInvalido);
    }
}

void TGerador::GravaCampoCPF(std::string_view ID, std::string_view Valor, std::int32_t cPais, bool Obrigatorio) {
    if (cPais != 1058) {
        // As for the CNPJ, any other country code gives an empty element and no alert.
        GravaCampo(tcStr, ID, "CPF", 0, 0, 1, std::string_view());
        return;
    }
    std::string digitos = OnlyNumber(Aparado(Valor));
    // Minimum and maximum are both eleven, so a shorter or longer number gets a length alert but
    // is still written.
    GravaCampo(tcEsp, ID, "CPF", 11, 11, Obrigatorio ? 1 : 0, std::string_view(digitos), "CPF");
    if (!CPFValido(digitos)) {
        GravaAlerta(ID, "CPF", "CPF", kMsgInvalido);
    }
}

// Failure is reported by exceptions alone; the returned value is always true. An empty text leaves
// an empty file.
bool TGerador::SalvaArquivo(const std::string& CaminhoArquivo, bool FormatoTXT) const {
    const std::string& texto = FormatoTXT ? ArquivoFormatoTXT : ArquivoFormatoXML;
    // Binary mode keeps the platform from translating the line feeds, and an existing file is
    // replaced.
    std::ofstream arquivo(CaminhoArquivo, std::ios::binary | std::ios::trunc);
    if (!arquivo) {
        throw std::runtime_error("Não foi possível criar o arquivo " + CaminhoArquivo);
    }
    // One line feed after each line; CR LF and lone CR count as line ends.
    std::size_t i = 0;
    while (i < texto.size()) {
        std::size_t fim = texto.find_first_of("\r\n", i);
        // The last line gets its line feed even when the text does not end in one.
        if (fim == std::string::npos) {
            arquivo.write(texto.data() + i, static_cast<std::streamsize>(texto.size() - i));
            arquivo.put('\n');
            break;
        }
        arquivo.write(texto.data() + i, static_cast<std::streamsize>(fim - i));
        arquivo.put('\n');
        i = fim + 1;
        // CR LF is skipped as one line end. Indented XML mixes both kinds, CR LF after groups and
        // a lone line feed after filled fields, and they come out alike.
        if (texto[fim] == '\r' && i < texto.size() && texto[i] == '\n') {
            ++i;
        }
    }
    // Writes may still be buffered; flushing first lets the test below see a failure such as a
    // full disk.
    arquivo.flush();
    if (!arquivo) {
        throw std::runtime_error("Falha ao gravar o arquivo " + CaminhoArquivo);
    }
    return true;
}

}  // namespace pdv
