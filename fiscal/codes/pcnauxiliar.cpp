/*
 * Small helpers for fiscal text: zero filling, prefix lists, XML line breaking, text filtering and
 * state code look-ups. Both public filters run the same Filtrar and differ only in whether special
 * characters become entities. The state look-ups wrap those of codigosuf, adding the codes and
 * refusals their callers expect. No state is kept between calls.
 */
#include "fiscal/codes/pcnauxiliar.h"

#include "fiscal/codes/codigosuf.h"
#include "fiscal/codes/xmlescape.h"
#include "platform/strutils.h"

#include <cstring>
#include <utility>

namespace pdv {

namespace {

// A "\r\n" pair counts as one break, while a lone "\r" or "\n" counts as one each. With ";" as
// quebra, "a\r\nb\nc" gives "a;b;c". The single pass never looks at what it has written, so quebra
// may itself contain a line break.
std::string TrocarQuebrasDeLinha(std::string_view texto, std::string_view quebra) {
    std::string out;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '\r') {
            if (i + 1 < texto.size() && texto[i + 1] == '\n')
                ++i;
            out += quebra;
        } else if (texto[i] == '\n') {
            out += quebra;
        } else {
            out += texto[i];
        }
    }
    return out;
}

}  // namespace

std::string PreencherZerosEsquerda(std::int64_t valor, int largura) {
    // A negative width would turn into a huge size in the casts below.
    if (largura <= 0)
        return {};
    // Putting largura zeros in front guarantees enough characters for the cut. With width 5, 42
    // gives "00042"; with width 3, 12345 loses its high digits and gives "345"; with width 4, -5
    // gives "00-5".
    std::string s = std::string(static_cast<std::size_t>(largura), '0') + std::to_string(valor);
    return s.substr(s.size() - static_cast<std::size_t>(largura));
}

bool CodigoZeroUmValido(std::string_view texto) { return texto == "01"; }

bool ContemPrefixoDaLista(std::string_view valor, std::string_view lista) {
    // The leading "|" ties the match to the beginning: "|5102" contains "|51" but not "|10".
    const std::string alvo = "|" + std::string(valor);
    for (const std::string& item : Split(lista, '|'))
        if (!item.empty() && alvo.find("|" + item) != std::string::npos)
            return true;
    return false;
}

// Breaks only where one tag directly follows another, so "<a><b>1</b></a>" becomes the lines
// "<a>", "<b>1</b>" and "</a>".
std::string QuebrarXMLEmLinhas(std::string_view xml) {
    // The "<" put at the end makes a final ">" a break of its own, so that
    // the last element ends its line like the others.
    const std::string texto = ReplaceAll(xml, "\r\n", "") + "<";
    // Leaves out the added "<", which is searched but never written.
    const std::size_t fimDoTexto = texto.size() - 1;
    std::string out;
    std::size_t inicio = 0;
    while (inicio < fimDoTexto) {
        std::size_t p = texto.find("><", inicio);
        std::size_t fim = p == std::string::npos ? fimDoTexto : p + 1;  // no further element: the rest
        out.append(texto, inicio, fim - inicio);
        out += '\n';
        inicio = fim;
    }
    return out;
}

namespace pcnAuxiliar {

namespace {

// The filter's steps; escapar writes the five special characters as
// entities (before the blanks are collapsed, which no entity changes).
std::string Filtrar(bool retirarEspacos, std::string_view texto, bool retirarAcentos, bool substituirQuebrasLinha,
                    std::string_view quebraDeLinha, bool escapar) {
    std::string s = retirarAcentos ? TiraAcentos(texto) : std::string(texto);
    if (escapar) {
        std::string escapado;
        EscapaXML(escapado, s);
        s = std::move(escapado);
    }
    if (retirarEspacos)
        while (s.find("  ") != std::string::npos)
            s = ReplaceAll(s, "  ", " ");
    // Comes after the escaping, so quebraDeLinha enters the text as given, markup included. A text
    // that trims to nothing is left alone instead of becoming a row of replacements.
    if (substituirQuebrasLinha && !Trim(s).empty())
        s = TrocarQuebrasDeLinha(s, quebraDeLinha);
    return Trim(s);
}

}  // namespace

std::string FiltrarTextoXML(bool retirarEspacos, std::string_view texto, bool retirarAcentos,
                            bool substituirQuebrasLinha, std::string_view quebraDeLinha) {
    return Filtrar(retirarEspacos, texto, retirarAcentos, substituirQuebrasLinha, quebraDeLinha, true);
}

std::string FiltrarTexto(bool retirarEspacos, std::string_view texto, bool retirarAcentos, bool substituirQuebrasLinha,
                         std::string_view quebraDeLinha) {
    return Filtrar(retirarEspacos, texto, retirarAcentos, substituirQuebrasLinha, quebraDeLinha, false);
}

std::size_t PosEx(std::string_view sub, std::string_view texto, std::size_t inicio) {
    // An inicio of 0 would wrap around in the subtraction below.
    if (sub.empty() || inicio == 0)
        return 0;
    // Moves between 1-based and 0-based positions: "b" in "abab" from 3 is searched from index 2,
    // found at index 3 and returned as 4.
    std::size_t p = texto.find(sub, inicio - 1);
    return p == std::string_view::npos ? 0 : p + 1;
}

std::string CodigoUFparaUF(int codigo) {
    // The national codes 90 and 91 belong to the federal capital.
    return codigo == 90 || codigo == 91 ? "DF" : CodigoUFToUF(codigo);
}

int UFparaCodigoUF(std::string_view sigla) {
    if (!SiglaUFValida(sigla) || sigla == "EX")
        return 0;
    std::int32_t codigo = UFToCodigoUF(sigla);
    // Failure is 0 here, whereas TVIRiIBGE::UFToCodigo passes the negative value on.
    return codigo < 0 ? 0 : codigo;
}

std::int64_t ExtrairCodigoChave(std::string_view chave) { return ExtrairCodigoChaveNosLayouts(chave, false); }

}  // namespace pcnAuxiliar

}  // namespace pdv
