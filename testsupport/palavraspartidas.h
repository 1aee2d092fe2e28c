#pragma once
// Words of a print-out's source texts (store and product names, receipt
// texts, captions) that the printed lines show broken across two lines,
// though the word would fit on one line of the paper. The printed lines are
// read back from the paper (the virtual printer's text lines), so a break
// made by the program and one made by the printer wrapping a line that ran
// past the paper are both found.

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

}  // namespace detalhe

// "palavra: linha | linha" for each split found; empty when there is none.
inline std::vector<std::string> PalavrasPartidas(const std::vector<std::string>& impressas,
                                                 const std::vector<std::string>& fontes, int colunas) {
    std::set<std::string> palavras;
    for (const std::string& f : fontes)
        for (std::string& p : detalhe::Palavras(f))
            if (detalhe::Caracteres(p) >= 2 && detalhe::Caracteres(p) <= colunas)
                palavras.insert(std::move(p));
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
        const std::string junto = fim + inicio;
        for (const std::string& p : palavras) {
            if (p.size() <= fim.size() || p.compare(0, fim.size(), fim) != 0)
                continue;
            // The word goes on at the start of the next line.
            if (junto.compare(0, p.size(), p) == 0 || p.compare(0, junto.size(), junto) == 0) {
                partidas.push_back(p + ": " + a + " | " + b);
                break;
            }
        }
    }
    return partidas;
}

}  // namespace pdv::testing
