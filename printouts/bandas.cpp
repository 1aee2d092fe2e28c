/*
 * Lays out bands of text, lines, pictures and QR modules and paints them on a paged device or
 * returns them as PDF bytes. A band fixes the area of a row as it is added, at its running
 * position y_, so its height is known before the report is split into pages. Paginas shares the
 * bands out by those heights, and both the page height and the painting start from its result.
 * GerarPDF sizes a PDF writer from AlturaPaginaMm and hands it to Pintar, which goes through the
 * pages with PintarPagina. Measuring and painting need a running QGuiApplication.
 */
#include "printouts/bandas.h"

#include "fiscal/codes/dfeexception.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace pdv {

namespace {

constexpr double kMmPorPolegada = 25.4;
// A PDF page may not be higher than 200 inches.
constexpr double kAlturaMaximaPdfMm = 5000;

// Measuring in TextoEm and drawing in PintarPagina both take their flags from here; if the two
// differed, a text could wrap into more lines than its area was sized for.
int Fluxo(int alinhamento) { return alinhamento | Qt::TextWordWrap; }

QString Normalizar(const QString& texto) {
    QString t = texto;
    // The pair goes first: replacing a lone '\r' before it would turn "a\r\nb" into two line
    // breaks instead of one.
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    return t;
}

void ExigirAplicacao() {
    if (!QGuiApplication::instance())
        throw EVIRiNFeException("Relatório de página sem aplicação gráfica ativa");
}

}  // namespace

double MmParaPixels(double mm) { return mm * kPixelsPorPolegada / kMmPorPolegada; }
double PixelsParaMm(double pixels) { return pixels * kMmPorPolegada / kPixelsPorPolegada; }

QString FamiliaInstalada(const std::string& nome) {
    const QString n = QString::fromStdString(nome).trimmed().toLower();
    if (n == "arial" || n == "helvetica" || n == "tahoma" || n == "verdana" || n.isEmpty())
        return "Liberation Sans";
    if (n == "lucida console" || n == "courier new" || n == "courier" || n == "consolas")
        return "Liberation Mono";
    if (n == "times new roman" || n == "times")
        return "Liberation Serif";
    return QString::fromStdString(nome);
}

QFont FontePixels(const std::string& nome, int pixels, bool negrito, bool italico) {
    QFont f(FamiliaInstalada(nome));
    f.setPixelSize(std::max(pixels, 1));
    f.setBold(negrito);
    f.setItalic(italico);
    // Without hinting and kerning the width of a text grows evenly with the scale, so lines broken
    // at 96 pixels per inch keep fitting on a finer device.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

double LarguraTextoPixels(const QString& texto, const QFont& fonte) {
    ExigirAplicacao();
    return QFontMetricsF(fonte).horizontalAdvance(texto);
}

// ---- band ----

QRectF TBanda::Adicionar(TElementoBanda e) {
    // The next row starts at this bottom, while altura_ only grows: after IrPara moves y_ up for a
    // second panel, a shorter panel leaves the band at the height of the taller one.
    y_ = e.area.bottom();
    altura_ = std::max(altura_, y_);
    const QRectF area = e.area;
    elementos_.push_back(std::move(e));
    return area;
}

QRectF TBanda::Texto(const QString& texto, const QFont& fonte, int alinhamento, QColor cor) {
    return TextoEm(0, largura_, texto, fonte, alinhamento, cor);
}

QRectF TBanda::TextoEm(double x, double largura, const QString& texto, const QFont& fonte, int alinhamento,
                       QColor cor) {
    ExigirAplicacao();
    const QString t = Normalizar(texto);
    if (t.isEmpty())
        return QRectF(x, y_, largura, 0);
    const QFontMetricsF fm(fonte);
    // The height of 1e7 gives the wrapped text room to be measured in full, and rounding up keeps
    // a fraction of a pixel from cutting the last line: 30.2 becomes 31.
    const double altura = std::ceil(fm.boundingRect(QRectF(0, 0, largura, 1e7), Fluxo(alinhamento), t).height());
    TElementoBanda e;
    e.tipo = TElementoBanda::Texto;
    e.area = QRectF(x, y_, largura, altura);
    e.texto = t;
    e.fonte = fonte;
    e.alinhamento = alinhamento;
    e.cor = cor;
    return Adicionar(std::move(e));
}

QRectF TBanda::Par(const QString& esquerda, const QString& direita, const QFont& fonte, const QFont& fonteDireita) {
    const double y = y_;
    const QRectF a = TextoEm(0, largura_, esquerda, fonte, Qt::AlignLeft);
    // Goes back to the top so that the value shares the caption's row. The next row then starts
    // below the taller of the two: from y 10, a caption 15 high and a value 30 high leave y_ at
    // 40.
    y_ = y;
    const QRectF b = TextoEm(0, largura_, direita, fonteDireita, Qt::AlignRight);
    y_ = std::max(a.bottom(), b.bottom());
    return QRectF(0, y, largura_, y_ - y);
}

QRectF TBanda::Linha() {
    TElementoBanda e;
    e.tipo = TElementoBanda::Linha;
    e.area = QRectF(0, y_ + 2, largura_, 1);
    e.area.setHeight(3);
    return Adicionar(std::move(e));
}

QRectF TBanda::Espaco(double altura) {
    y_ += altura;
    altura_ = std::max(altura_, y_);
    return QRectF(0, y_ - altura, largura_, altura);
}

QRectF TBanda::Imagem(const QImage& imagem, double largura, double altura, int alinhamento) {
    double x = 0;
    if (alinhamento & Qt::AlignHCenter)
        x = (largura_ - largura) / 2;
    else if (alinhamento & Qt::AlignRight)
        x = largura_ - largura;
    TElementoBanda e;
    e.tipo = TElementoBanda::Imagem;
    e.area = QRectF(std::max(x, 0.0), y_, largura, altura);
    e.imagem = imagem;
    return Adicionar(std::move(e));
}

QRectF TBanda::QRCode(const std::vector<std::vector<bool>>& modulos, double lado, int alinhamento, double x) {
    // A negative x, the default, asks for placement by alignment, where only centring is told
    // apart and the rest starts at the left edge; zero or more overrides the alignment.
    if (x < 0)
        x = (alinhamento & Qt::AlignHCenter) ? (largura_ - lado) / 2 : 0;
    TElementoBanda e;
    e.tipo = TElementoBanda::Modulos;
    e.area = QRectF(std::max(x, 0.0), y_, lado, lado);
    e.modulos = modulos;
    return Adicionar(std::move(e));
}

// ---- page and report ----

double TPaginaRelatorio::LarguraUtil() const { return MmParaPixels(LarguraMm - MargemEsquerda - MargemDireita); }
double TPaginaRelatorio::AlturaUtil() const { return MmParaPixels(AlturaMm - MargemSuperior - MargemInferior); }

std::vector<std::vector<std::size_t>> TRelatorioBandas::Paginas() const {
    double limite = pagina_.AlturaUtil();
    // Even an unlimited page is filled only up to 5000 mm less the margins, which is 196.9 inches
    // of paper.
    if (pagina_.AlturaIlimitada)
        limite = MmParaPixels(kAlturaMaximaPdfMm - pagina_.MargemSuperior - pagina_.MargemInferior);
    std::vector<std::vector<std::size_t>> paginas(1);
    double y = 0;
    for (std::size_t i = 0; i < bandas_.size(); ++i) {
        const double h = bandas_[i].Altura();
        if (h <= 0)
            continue;
        // A band that would pass the limit opens a new page unless the current one is still empty;
        // without that test a band higher than the page would leave a blank page before it. With a
        // limit of 1000, heights 600, 300 and 200 give pages {0, 1} and {2}.
        if (y + h > limite && !paginas.back().empty()) {
            paginas.emplace_back();
            y = 0;
        }
        paginas.back().push_back(i);
        y += h;
    }
    return paginas;
}

double TRelatorioBandas::AlturaPaginaMm() const {
    if (!pagina_.AlturaIlimitada)
        return pagina_.AlturaMm;
    double maior = 0;
    for (const auto& pagina : Paginas()) {
        double h = 0;
        for (std::size_t i : pagina)
            h += bandas_[i].Altura();
        maior = std::max(maior, h);
    }
    // Rounded up to a whole millimetre so that the page is not shorter than its bands: 302 pixels
    // without margins are 79.9 mm and give 80.
    return std::ceil(PixelsParaMm(maior) + pagina_.MargemSuperior + pagina_.MargemInferior);
}

void TRelatorioBandas::PintarPagina(QPainter& p, const std::vector<std::size_t>& bandas) const {
    double y = MmParaPixels(pagina_.MargemSuperior);
    const double x0 = MmParaPixels(pagina_.MargemEsquerda);
    for (std::size_t i : bandas) {
        const TBanda& banda = bandas_[i];
        p.save();
        // Element areas are relative to their band, so the origin moves to the band's corner; save
        // and restore keep one band's shift from adding to the next.
        p.translate(x0, y);
        for (const TElementoBanda& e : banda.Elementos()) {
            switch (e.tipo) {
                case TElementoBanda::Texto:
                    p.setFont(e.fonte);
                    p.setPen(e.cor);
                    p.drawText(e.area, Fluxo(e.alinhamento), e.texto);
                    break;
                case TElementoBanda::Linha:
                    p.setPen(QPen(Qt::black, 1));
                    p.drawLine(QPointF(e.area.left(), e.area.center().y()),
                               QPointF(e.area.right(), e.area.center().y()));
                    break;
                case TElementoBanda::Imagem:
                    p.drawImage(e.area, e.imagem);
                    break;
                case TElementoBanda::Modulos: {
                    const std::size_t n = e.modulos.size();
                    if (n == 0)
                        break;
                    const double m = e.area.width() / static_cast<double>(n);
                    p.fillRect(e.area, Qt::white);
                    for (std::size_t r = 0; r < n; ++r)
                        for (std::size_t c = 0; c < e.modulos[r].size(); ++c)
                            if (e.modulos[r][c])
                                p.fillRect(QRectF(e.area.left() + c * m, e.area.top() + r * m, m, m), Qt::black);
                    break;
                }
            }
        }
        p.restore();
        y += banda.Altura();
    }
}

void TRelatorioBandas::Pintar(QPagedPaintDevice& dispositivo) const {
    ExigirAplicacao();
    QPainter p;
    if (!p.begin(&dispositivo))
        throw EVIRiNFeException("Não foi possível iniciar a impressão do relatório");
    // Logical pixels at 96 per inch whatever the device's resolution.
    const double escala = dispositivo.logicalDpiX() / kPixelsPorPolegada;
    p.scale(escala, escala);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    const auto paginas = Paginas();
    for (std::size_t i = 0; i < paginas.size(); ++i) {
        if (i > 0 && !dispositivo.newPage()) {
            p.end();
            throw EVIRiNFeException("Não foi possível iniciar uma nova página do relatório");
        }
        PintarPagina(p, paginas[i]);
    }
    if (!p.end())
        throw EVIRiNFeException("Não foi possível concluir a impressão do relatório");
}

std::string TRelatorioBandas::GerarPDF(const std::string& titulo) const {
    ExigirAplicacao();
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setTitle(QString::fromStdString(titulo));
        pdf.setCreator("Belvarin PDV");
        pdf.setResolution(static_cast<int>(kPixelsPorPolegada));
        // The device margins are zero because PintarPagina shifts by the report's margins itself;
        // set in both places they would count twice. The size has to be in place before Pintar
        // opens the first page.
        pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(pagina_.LarguraMm, AlturaPaginaMm()), QPageSize::Millimeter),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        Pintar(pdf);
    }
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace pdv
