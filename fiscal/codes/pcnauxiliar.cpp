#include "fiscal/codes/pcnauxiliar.h"

#include "fiscal/codes/codigosuf.h"
#include "platform/strutils.h"

#include <cstring>

namespace pdv {

namespace {

// The character a reference's digits name (base 16 or 10), when it is one
// XML allows: tab, line feed, carriage return and the rest from U+0020, no
// surrogate, not U+FFFE or U+FFFF, up to U+10FFFF.
bool ReferenciaValida(std::string_view digitos, int base, unsigned long& cp) {
    if (digitos.empty() || digitos.size() > (base == 16 ? 6u : 7u))
        return false;
    cp = 0;
    for (char c : digitos) {
        const int v = base == 16 ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (v < 0)
            return false;
        cp = cp * static_cast<unsigned long>(base) + static_cast<unsigned long>(v);
    }
    if (cp < 0x20)
        return cp == 0x9 || cp == 0xA || cp == 0xD;
    return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF;
}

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
    if (largura <= 0)
        return {};
    std::string s = std::string(static_cast<std::size_t>(largura), '0') + std::to_string(valor);
    return s.substr(s.size() - static_cast<std::size_t>(largura));
}

bool CodigoZeroUmValido(std::string_view texto) { return texto == "01"; }

bool ContemPrefixoDaLista(std::string_view valor, std::string_view lista) {
    const std::string alvo = "|" + std::string(valor);
    for (const std::string& item : Split(lista, '|'))
        if (!item.empty() && alvo.find("|" + item) != std::string::npos)
            return true;
    return false;
}

std::string QuebrarXMLEmLinhas(std::string_view xml) {
    // The "<" put at the end makes a final ">" a break of its own, so that
    // the last element ends its line like the others.
    const std::string texto = ReplaceAll(xml, "\r\n", "") + "<";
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

std::string FiltrarTextoXML(bool retirarEspacos, std::string_view texto, bool retirarAcentos,
                            bool substituirQuebrasLinha, std::string_view quebraDeLinha) {
    std::string s = retirarAcentos ? TiraAcentos(texto) : std::string(texto);
    s = ReplaceAll(s, "&", "&amp;");
    s = ReplaceAll(s, "<", "&lt;");
    s = ReplaceAll(s, ">", "&gt;");
    s = ReplaceAll(s, "\"", "&quot;");
    s = ReplaceAll(s, "'", "&#39;");
    if (retirarEspacos)
        while (s.find("  ") != std::string::npos)
            s = ReplaceAll(s, "  ", " ");
    if (substituirQuebrasLinha && !Trim(s).empty())
        s = TrocarQuebrasDeLinha(s, quebraDeLinha);
    return Trim(s);
}

std::string ReverterFiltroTextoXML(std::string_view texto) {
    std::string s(texto);
    if (s.find("<![CDATA[") != std::string::npos) {
        s.erase(s.find("<![CDATA["), 9);
        std::size_t fim = s.find("]]>");
        if (fim != std::string::npos)
            s.erase(fim, 3);
        return Trim(s);
    }
    // One pass from left to right: what an entity decodes to is never read
    // again, so "&amp;lt;" gives the text "&lt;".
    static const struct {
        std::string_view entidade, texto;
    } kEntidades[] = {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#39;", "'"}};
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        bool decodificado = false;
        for (const auto& e : kEntidades) {
            if (s.compare(i, e.entidade.size(), e.entidade) == 0) {
                out += e.texto;
                i += e.entidade.size();
                decodificado = true;
                break;
            }
        }
        if (decodificado)
            continue;
        const bool hexadecimal = s.compare(i, 3, "&#x") == 0;
        if (hexadecimal || (s.compare(i, 2, "&#") == 0 && i + 2 < s.size() && s[i + 2] >= '0' && s[i + 2] <= '9')) {
            const std::size_t inicio = i + (hexadecimal ? 3 : 2);
            std::size_t fim = s.find(';', i);
            std::size_t ate = fim == std::string::npos ? s.size() : fim;
            std::string_view digitos = std::string_view(s).substr(inicio, ate - inicio);
            unsigned long cp = 0;
            if (ReferenciaValida(digitos, hexadecimal ? 16 : 10, cp))
                AppendUtf8(out, static_cast<char32_t>(cp));
            else
                out += digitos;
            i = fim == std::string::npos ? s.size() : fim + 1;
            continue;
        }
        out += s[i++];
    }
    return Trim(out);
}

std::size_t PosEx(std::string_view sub, std::string_view texto, std::size_t inicio) {
    if (sub.empty() || inicio == 0)
        return 0;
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
    return codigo < 0 ? 0 : codigo;
}

std::int64_t ExtrairCodigoChave(std::string_view chave) { return ExtrairCodigoChaveNosLayouts(chave, false); }

}  // namespace pcnAuxiliar

}  // namespace pdv
