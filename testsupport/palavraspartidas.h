#pragma once
// Words of a print-out's source texts (store and product names, receipt
// texts, captions) that the printed lines show broken across two lines,
// though the word would fit on one line of the paper; in a word longer than
// a line (an address), a part between its "/" and "." broken so. And words
// of the sources the paper shows cut short on their line. The printed lines are
// read back from the paper (the virtual printer's text lines), so a break
// made by the program and one made by the printer wrapping a line that ran
// past the paper are both found.

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pdv::testing {

namespace detalhe {

inline int Caracteres(std::string_view s) {
    int n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

inline std::vector<std::string> Palavras(std::string_view texto) {
    std::vector<std::string> palavras;
    std::string atual;
    for (char c : texto) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            if (!atual.empty())
                palavras.push_back(atual);
            atual.clear();
        } else {
            atual += c;
        }
    }
    if (!atual.empty())
        palavras.push_back(atual);
    return palavras;
}

// The pieces of a word between its separators.
inline std::vector<std::string> Partes(const std::string& palavra, std::string_view separadores) {
    std::vector<std::string> partes;
    std::size_t inicio = 0;
    while (inicio <= palavra.size()) {
        const std::size_t fim = std::min(palavra.find_first_of(separadores, inicio), palavra.size());
        if (fim > inicio)
            partes.push_back(palavra.substr(inicio, fim - inicio));
        inicio = fim + 1;
    }
    return partes;
}

// Whether the piece a line ends with and the one the next starts with are
// the start of one of the words, cut inside it.
inline bool Partida(const std::string& p, const std::string& fim, const std::string& inicio) {
    if (fim.empty() || p.size() <= fim.size() || p.compare(0, fim.size(), fim) != 0)
        return false;
    const std::string junto = fim + inicio;
    return junto.compare(0, p.size(), p) == 0 || p.compare(0, junto.size(), junto) == 0;
}

}  // namespace detalhe

// "palavra: linha | linha" for each split found; empty when there is none.
inline std::vector<std::string> PalavrasPartidas(const std::vector<std::string>& impressas,
                                                 const std::vector<std::string>& fontes, int colunas) {
    std::set<std::string> palavras, partes;
    for (const std::string& f : fontes)
        for (std::string& p : detalhe::Palavras(f)) {
            if (detalhe::Caracteres(p) > colunas)
                for (std::string& parte : detalhe::Partes(p, "/."))
                    if (detalhe::Caracteres(parte) >= 2 && detalhe::Caracteres(parte) <= colunas)
                        partes.insert(std::move(parte));
            if (detalhe::Caracteres(p) >= 2 && detalhe::Caracteres(p) <= colunas)
                palavras.insert(std::move(p));
        }
    std::vector<std::string> partidas;
    for (std::size_t i = 0; i + 1 < impressas.size(); ++i) {
        const std::string& a = impressas[i];
        const std::string& b = impressas[i + 1];
        // A line that ends in a blank, or one that starts with one, was
        // broken between words.
        if (a.empty() || b.empty() || a.back() == ' ' || b.front() == ' ')
            continue;
        const std::string fim = a.substr(a.rfind(' ') == std::string::npos ? 0 : a.rfind(' ') + 1);
        const std::string inicio = b.substr(0, b.find(' '));
        // The word goes on at the start of the next line.
        for (const std::string& p : palavras) {
            if (detalhe::Partida(p, fim, inicio)) {
                partidas.push_back(p + ": " + a + " | " + b);
                break;
            }
        }
        const std::string fimParte =
            a.substr(a.find_last_of(" /.") == std::string::npos ? 0 : a.find_last_of(" /.") + 1);
        const std::string inicioParte = b.substr(0, b.find_first_of(" /."));
        for (const std::string& p : partes) {
            if (detalhe::Partida(p, fimParte, inicioParte)) {
                partidas.push_back(p + ": " + a + " | " + b);
                break;
            }
        }
    }
    return partidas;
}

// Words of 2 to colunas characters of the sources that appear on none of
// the printed lines as a whole word (cut short at the end of a line's
// room, or left out).
inline std::vector<std::string> PalavrasCortadas(const std::vector<std::string>& impressas,
                                                 const std::vector<std::string>& fontes, int colunas) {
    std::set<std::string> impressasPalavras;
    for (const std::string& l : impressas)
        for (std::string& p : detalhe::Palavras(l))
            impressasPalavras.insert(std::move(p));
    std::vector<std::string> cortadas;
    for (const std::string& f : fontes)
        for (const std::string& p : detalhe::Palavras(f))
            if (detalhe::Caracteres(p) >= 2 && detalhe::Caracteres(p) <= colunas && !impressasPalavras.count(p))
                cortadas.push_back(p);
    return cortadas;
}

}  // namespace pdv::testing
