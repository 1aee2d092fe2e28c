#pragma once
// A small banded page engine for the page print-outs: a report is a list of
// bands, each a column of texts, label/value rows, lines and pictures laid
// out at a fixed logical resolution (96 pixels per inch, so 302 pixels are
// 80 mm) whatever the device. The bands are measured first, then spread over
// pages (a band never splits) and painted on any paged device (PDF writer,
// printer, preview).

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

#include <string>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace pdv {

constexpr double kPixelsPorPolegada = 96.0;
double MmParaPixels(double mm);
double PixelsParaMm(double pixels);

// The installed family that stands for a font name of the layouts (Arial,
// Lucida Console, Courier New, Times New Roman), so that pages look the same
// on every station; any other name is kept.
QString FamiliaInstalada(const std::string& nome);
// A font of the layouts by its name and its height in pixels.
QFont FontePixels(const std::string& nome, int pixels, bool negrito = false, bool italico = false);
// Width in pixels of a text drawn in the font.
double LarguraTextoPixels(const QString& texto, const QFont& fonte);

struct TElementoBanda {
    enum TTipo { Texto, Linha, Imagem, Modulos } tipo = Texto;
    QRectF area;  // within the band
    QString texto;
    QFont fonte;
    int alinhamento = 0;  // Qt::Alignment flags
    QColor cor = Qt::black;
    QImage imagem;
    std::vector<std::vector<bool>> modulos;  // black cells of a QR code
};

class TBanda {
public:
    TBanda(std::string nome, double largura) : Nome(std::move(nome)), largura_(largura) {}

    std::string Nome;
    double Altura() const { return altura_; }
    double Largura() const { return largura_; }
    const std::vector<TElementoBanda>& Elementos() const { return elementos_; }

    // Each call adds a row below the previous ones and returns its area.
    // Texts wrap at blanks within the width; "\n" and "\r" break lines.
    QRectF Texto(const QString& texto, const QFont& fonte, int alinhamento, QColor cor = Qt::black);
    QRectF TextoEm(double x, double largura, const QString& texto, const QFont& fonte, int alinhamento,
                   QColor cor = Qt::black);
    // A caption on the left and a value on the right of one row.
    QRectF Par(const QString& esquerda, const QString& direita, const QFont& fonte, const QFont& fonteDireita);
    QRectF Linha();
    QRectF Espaco(double altura);
    QRectF Imagem(const QImage& imagem, double largura, double altura, int alinhamento);
    // The QR code's modules (quiet zone included) as a square of the side given.
    QRectF QRCode(const std::vector<std::vector<bool>>& modulos, double lado, int alinhamento, double x = -1);
    // Rows added from now on start at this height (for side-by-side panels);
    // the band is as high as its lowest element.
    void IrPara(double y) { y_ = y; }
    double Y() const { return y_; }
    void DefinirAltura(double altura) { altura_ = std::max(altura_, altura); }

private:
    QRectF Adicionar(TElementoBanda e);

    double largura_;
    double y_ = 0;
    double altura_ = 0;
    std::vector<TElementoBanda> elementos_;
};

// The page the bands are spread over, in millimetres.
struct TPaginaRelatorio {
    double LarguraMm = 80;
    double AlturaMm = 400;
    double MargemEsquerda = 0, MargemSuperior = 0, MargemDireita = 0, MargemInferior = 0;
    bool AlturaIlimitada = false;  // one page as high as the bands

    double LarguraUtil() const;  // pixels
    double AlturaUtil() const;  // pixels
};

class TRelatorioBandas {
public:
    explicit TRelatorioBandas(TPaginaRelatorio pagina) : pagina_(pagina) {}

    const TPaginaRelatorio& Pagina() const { return pagina_; }
    void Adicionar(TBanda banda) { bandas_.push_back(std::move(banda)); }
    const std::vector<TBanda>& Bandas() const { return bandas_; }

    // Indices of the bands of each page; a band higher than a page gets a page of its own.
    std::vector<std::vector<std::size_t>> Paginas() const;
    // The page size the device must have (the height grows with the bands
    // when AlturaIlimitada).
    double AlturaPaginaMm() const;

    // Paints every page; the device's page size must be set from Pagina() and AlturaPaginaMm().
    void Pintar(QPagedPaintDevice& dispositivo) const;
    // The whole report as a PDF document.
    std::string GerarPDF(const std::string& titulo) const;

private:
    void PintarPagina(QPainter& p, const std::vector<std::size_t>& bandas) const;

    TPaginaRelatorio pagina_;
    std::vector<TBanda> bandas_;
};

}  // namespace pdv
