#pragma once

// How much paper a job of ESC/POS bytes takes on a receipt printer of 8
// dots a millimetre (203 dpi), estimated from what moves the paper: line
// feeds (a line longer than the print width wraps onto the next), feeds of
// lines and of dots, raster pictures, barcodes, QR and PDF417 codes and
// stored logos. Bytes of commands it does not know count as text. It errs
// on the long side: it bounds how long a slow printer may take to print a
// job it has taken in, never how short.

#include <cstddef>
#include <string_view>

namespace pdv {

class TMedidaPapel {
public:
    static constexpr int kPontosPorMm = 8;

    // Adds the paper of these bytes, sent after those added before (the
    // print modes they set carry on). A command cut at the end of the bytes
    // is left out. colunas: characters of the normal font on a line.
    void Acrescenta(std::string_view bytes, int colunas);
    // Back to no paper and the printer's default modes (a new job).
    void Zera() { *this = TMedidaPapel(); }
    // Dot rows of paper so far, and the same in millimetres.
    long long Pontos() const { return pontos_; }
    double Milimetros() const { return static_cast<double>(pontos_) / kPontosPorMm; }

private:
    // Each takes the command starting at bytes[i] (its first byte) and
    // returns how many bytes it spans.
    std::size_t Esc(std::string_view b, std::size_t i);
    std::size_t Gs(std::string_view b, std::size_t i);
    std::size_t Fs(std::string_view b, std::size_t i);
    void Caractere(int colunas);
    void Linha();  // a line feed: the line as high as its font and spacing
    void FimDaLinha();  // text waiting on the line prints before a picture
    int AlturaLinha() const;
    int AlturaQr() const;

    long long pontos_ = 0;
    int coluna_ = 0;  // characters on the line (in normal-width columns)
    int espaco_ = 34;  // line spacing in dots (1/6 inch, ESC 2)
    int largura_ = 1, altura_ = 1;  // character magnification
    int alturaBarras_ = 162;  // GS h
    int legendaBarras_ = 0;  // GS H
    int moduloQr_ = 3;  // GS ( k fn 67
    int bytesQr_ = 0;  // GS ( k fn 80: data stored
    int alturaGrafico_ = 0;  // GS ( L fn 112: picture stored
};

}  // namespace pdv
