#pragma once

// How much paper a job of ESC/POS bytes takes on a receipt printer of 8
// dots a millimetre (203 dpi), estimated from what moves the paper: line
// feeds (a line longer than the print width wraps onto the next), feeds of
// lines and of dots, raster pictures, barcodes, QR and PDF417 codes and
// stored logos. Where each command ends is ComprimentoComandoEscPos's: a
// command's parameters and data never count as text. It errs on the long
// side: it bounds how long a slow printer may take to print a job it has
// taken in, never how short.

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
    // Each applies the effect of one command, given its bytes (of a command
    // cut short at the end of a send, those there are); where each command
    // ends is ComprimentoComandoEscPos's.
    void Esc(std::string_view comando);
    void Gs(std::string_view comando);
    void Fs(std::string_view comando);
    void Caractere(int colunas);
    void Linha();  // a line feed: the line as high as its font and spacing
    void FimDaLinha();  // text waiting on the line prints before a picture
    int AlturaLinha() const;
    // A QR code holding these bytes, of modules of these dots, at the
    // version the highest error correction needs (the tallest it can be).
    static int AlturaQr(int bytes, int modulo);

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
