/*
 * Fits text to a fixed number of printer columns by breaking, cutting or padding it, and
 * punctuates document, phone and postal numbers. One column is one UTF-8 character, not one byte,
 * so the layout code measures and cuts through the offsets that Inicios finds, and accented
 * letters are neither miscounted nor split. Both line breakers run behind QuebraCadaLinha, which
 * hands them one line at a time and a width of at least 1. The functions keep no state between
 * calls.
 */
#include "printouts/textoslayout.h"

#include "platform/strutils.h"
#include "platform/validador.h"

#include <algorithm>
#include <vector>

namespace pdv {

namespace {

// The byte offsets where each character starts, and the length at the end.
std::vector<std::size_t> Inicios(std::string_view texto) {
    std::vector<std::size_t> inicios;
    for (std::size_t i = 0; i < texto.size();) {
        inicios.push_back(i);
        bool ruim = false;
        const std::size_t n = Utf8SequenceLength(texto, i, &ruim);
        // A length of 0 is stepped over as one byte, so the loop moves on and that byte counts as
        // one character.
        i += n == 0 ? 1 : n;
    }
    inicios.push_back(texto.size());
    return inicios;
}

std::string Repetir(char c, int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string(); }

// Greedy breaking: each pass moves one printed line from resto to result until the rest fits. It
// needs colunas of at least 1, since a cut at 0 would never shorten resto.
std::string QuebrarLinha(const std::string& linha, int colunas) {
    std::string result;
    std::string resto = linha;
    while (LarguraTexto(resto) > colunas) {
        const std::vector<std::size_t> ini = Inicios(resto);
        const auto at = [&ini](int c) { return ini[static_cast<std::size_t>(c)]; };
        // The last blank within the first colunas + 1 characters.
        int branco = colunas;
        // Index colunas exists because resto is wider than colunas. Starting there lets a word
        // that fills the line exactly stay whole. "abc def" at 5 columns steps back from index 5
        // to the blank at 3 and gives "abc" and "def". A blank at index 0 does not count, as it
        // would leave an empty line.
        while (branco > 0 && resto[at(branco)] != ' ')
            --branco;
        if (branco > 0) {
            result += TrimRight(resto.substr(0, at(branco))) + "\n";
            resto = resto.substr(at(branco) + 1);
            continue;
        }
        // A word longer than the line (an address) breaks after its last
        // "/" or "." that fits, so that its parts stay whole; a part longer
        // than the line is cut between its characters.
        int fim = colunas;
        // "abc/defgh" at 6 columns stops at fim 4 and gives "abc/" and "defgh". A separator in the
        // first position is ignored, so the line is then cut at the full width.
        while (fim > 1 && resto[at(fim - 1)] != '/' && resto[at(fim - 1)] != '.')
            --fim;
        if (fim <= 1)
            fim = colunas;
        result += resto.substr(0, at(fim)) + "\n";
        resto = resto.substr(at(fim));
    }
    return result + resto;
}

// The pieces of a markup word: a tag (no room) or one printed character.
struct Peca {
    std::string texto;
    // Columns taken on paper: 0 for a tag, 1 for a character, the whole content for an
    // <ignorar_tags> piece.
    int largura;
};

std::vector<Peca> PecasMarcacao(const std::string& palavra) {
    static const std::string kIgnorar = "<ignorar_tags>", kFimIgnorar = "</ignorar_tags>";
    std::vector<Peca> pecas;
    for (std::size_t i = 0; i < palavra.size();) {
        if (palavra.compare(i, kIgnorar.size(), kIgnorar) == 0) {
            // Kept whole: what it holds prints as it is.
            std::size_t fim = palavra.find(kFimIgnorar, i + kIgnorar.size());
            // Without a closing tag the piece runs to the end of the word.
            fim = fim == std::string::npos ? palavra.size() : fim + kFimIgnorar.size();
            const std::string dentro = palavra.substr(i + kIgnorar.size(), fim - i - kIgnorar.size());
            // The text keeps both tags for the printer, but the width counts only what stands
            // between them.
            pecas.push_back({palavra.substr(i, fim - i), LarguraTexto(ReplaceAll(dentro, kFimIgnorar, ""))});
            i = fim;
            continue;
        }
        if (palavra[i] == '<') {
            const std::size_t fim = palavra.find_first_of("<>", i + 1);
            // A "<" that meets another "<" or the end of the word before any ">" is no tag and
            // falls through to print as a character.
            if (fim != std::string::npos && palavra[fim] == '>') {
                pecas.push_back({palavra.substr(i, fim + 1 - i), 0});
                i = fim + 1;
                continue;
            }
        }
        bool ruim = false;
        const std::size_t n = std::max<std::size_t>(1, Utf8SequenceLength(palavra, i, &ruim));
        pecas.push_back({palavra.substr(i, n), 1});
        i += n;
    }
    return pecas;
}

int LarguraPecas(const std::vector<Peca>& pecas) {
    int n = 0;
    for (const Peca& p : pecas)
        n += p.largura;
    return n;
}

// Breaks like QuebrarLinha but counts only printed columns, so tags never use up the line.
// "<b>abc</b> defg" at 6 columns needs 3 + 1 + 4 = 8 and breaks before "defg".
std::string QuebrarLinhaMarcacao(const std::string& linha, int colunas) {
    std::string result, atual;
    int ocupado = 0;
    const auto fecha = [&] {
        result += TrimRight(atual) + "\n";
        atual.clear();
        ocupado = 0;
    };
    const std::vector<std::string> palavras = Split(linha, ' ');
    for (std::size_t k = 0; k < palavras.size(); ++k) {
        const std::vector<Peca> pecas = PecasMarcacao(palavras[k]);
        int branco = k > 0 ? 1 : 0;
        // With nothing printed on the line yet, a break would only add an empty line, so an
        // overlong word starts here and is cut piece by piece below.
        if (ocupado > 0 && ocupado + branco + LarguraPecas(pecas) > colunas) {
            fecha();
            branco = 0;  // the blank at the break is dropped
        }
        if (branco > 0) {
            atual += ' ';
            ++ocupado;
        }
        for (const Peca& p : pecas) {
            // A piece without width opens no new line, so a closing tag stays beside the text it
            // ends.
            if (p.largura > 0 && ocupado + p.largura > colunas)
                fecha();
            atual += p.texto;
            ocupado += p.largura;
        }
    }
    return result + atual;
}

// Each line of the text broken by quebrar; the line feeds already in it kept.
std::string QuebraCadaLinha(const std::string& texto, int colunas, std::string (*quebrar)(const std::string&, int)) {
    if (colunas <= 0)
        return texto;
    const std::vector<std::string> linhas = Split(texto, '\n');
    std::string result;
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        if (i > 0)
            result += "\n";
        result += quebrar(linhas[i], colunas);
    }
    return result;
}

}  // namespace

// Inicios adds the end offset, hence the minus 1; an empty text gives 0.
int LarguraTexto(std::string_view texto) { return static_cast<int>(Inicios(texto).size()) - 1; }

std::string CortarTexto(std::string_view texto, int n) {
    if (n <= 0)
        return {};
    const std::vector<std::size_t> ini = Inicios(texto);
    // ini holds one entry more than there are characters, so a text of n characters or fewer
    // returns whole.
    if (static_cast<std::size_t>(n) + 1 >= ini.size())
        return std::string(texto);
    return std::string(texto.substr(0, ini[static_cast<std::size_t>(n)]));
}

std::string QuebraLinhas(const std::string& texto, int colunas) {
    return QuebraCadaLinha(texto, colunas, QuebrarLinha);
}

std::string QuebraLinhasMarcacao(const std::string& texto, int colunas) {
    return QuebraCadaLinha(texto, colunas, QuebrarLinhaMarcacao);
}

// Spreads the pieces between separators over the width, the first at the left edge and the last at
// the right. "a|b|c" with separator "|" and width 10 leaves 7 blanks for 2 gaps: base 3, sobra 1,
// so the gaps are 3 and 4.
std::string PadSpace(const std::string& texto, int largura, char separador) {
    if (texto.find(separador) == std::string::npos)
        return PadRight(texto, largura);
    const std::vector<std::string> pecas = Split(Trim(texto), separador);
    int ocupado = 0;
    for (const std::string& p : pecas)
        ocupado += LarguraTexto(p);
    const int vaos = static_cast<int>(pecas.size()) - 1;
    const int livre = largura - ocupado;
    const int base = vaos > 0 && livre > 0 ? livre / vaos : 0;
    const int sobra = vaos > 0 && livre > 0 ? livre % vaos : 0;
    std::string result = pecas.front();
    for (int i = 1; i <= vaos; ++i) {
        // The blanks left over by the division go one each to the last gaps.
        const int brancos = base + (i > vaos - sobra ? 1 : 0);
        result += Repetir(' ', brancos) + pecas[static_cast<std::size_t>(i)];
    }
    // Pieces wider than the line get no blanks between them and lose their right end here.
    return CortarTexto(result, largura);
}

// A text too long for the width keeps its beginning, here and in the other pads.
std::string PadLeft(const std::string& texto, int largura, char preenchimento) {
    const int n = LarguraTexto(texto);
    return n >= largura ? CortarTexto(texto, largura) : Repetir(preenchimento, largura - n) + texto;
}

std::string PadRight(const std::string& texto, int largura, char preenchimento) {
    const int n = LarguraTexto(texto);
    return n >= largura ? CortarTexto(texto, largura) : texto + Repetir(preenchimento, largura - n);
}

std::string PadCenter(const std::string& texto, int largura, char preenchimento) {
    const int n = LarguraTexto(texto);
    if (n >= largura)
        return CortarTexto(texto, largura);
    // An odd blank goes to the right: "abc" in 8 gets 2 before and 3 after.
    const int esquerda = (largura - n) / 2;
    return Repetir(preenchimento, esquerda) + texto + Repetir(preenchimento, largura - n - esquerda);
}

std::string IntToStrZero(long long numero, int tamanho) {
    std::string s = std::to_string(numero);
    if (static_cast<int>(s.size()) < tamanho)
        s = Repetir('0', tamanho - static_cast<int>(s.size())) + s;
    // Keeps the last tamanho digits, so 7 in 3 gives "007" and 12345 in 3 gives "345".
    return s.substr(s.size() - static_cast<std::size_t>(tamanho));
}

// Punctuation already present is dropped before counting. Anything but 14 digits returns exactly
// as it came; the CPF, IE and phone formats fall back the same way.
std::string FormatarCNPJ(const std::string& cnpj) {
    const std::string d = OnlyNumber(cnpj);
    if (d.size() != 14)
        return cnpj;
    return d.substr(0, 2) + "." + d.substr(2, 3) + "." + d.substr(5, 3) + "/" + d.substr(8, 4) + "-" + d.substr(12, 2);
}

std::string FormatarCPF(const std::string& cpf) {
    const std::string d = OnlyNumber(cpf);
    if (d.size() != 11)
        return cpf;
    return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "-" + d.substr(9, 2);
}

std::string FormatarIE(const std::string& ie, const std::string& uf) {
    const std::string d = OnlyNumber(ie);
    // Only SP with 12 digits is grouped; other states keep their own writing.
    if (SameText(uf, "SP") && d.size() == 12)
        return d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6, 3) + "." + d.substr(9, 3);
    return ie;
}

std::string FormatarFone(const std::string& fone) {
    const std::string d = OnlyNumber(fone);
    // Ten digits are area code plus 4 and 4, eleven are area code plus 5 and 4.
    if (d.size() == 10)
        return "(" + d.substr(0, 2) + ") " + d.substr(2, 4) + "-" + d.substr(6);
    if (d.size() == 11)
        return "(" + d.substr(0, 2) + ") " + d.substr(2, 5) + "-" + d.substr(7);
    return fone;
}

std::string FormatarCEP(int cep) {
    // An int loses its leading zeros, so they are put back first: 1234567 becomes "01234-567".
    const std::string d = IntToStrZero(cep, 8);
    return d.substr(0, 5) + "-" + d.substr(5);
}

}  // namespace pdv
