#include "checkout/rotuloajustado.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>

namespace pdv {

namespace {

// The text broken at word boundaries into lines no wider than largura (a
// word wider than that is broken where it must), in that font.
QStringList Quebra(const QFont& fonte, const QString& texto, int largura) {
    QStringList linhas;
    QTextLayout layout(texto, fonte);
    QTextOption opcao;
    opcao.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opcao);
    layout.beginLayout();
    for (QTextLine linha = layout.createLine(); linha.isValid(); linha = layout.createLine()) {
        linha.setLineWidth(largura);
        linhas << texto.mid(linha.textStart(), linha.textLength()).trimmed();
    }
    layout.endLayout();
    return linhas;
}

// How many lines of that font the height holds (at least one).
int LinhasNaAltura(const QFont& fonte, int altura) { return std::max(1, altura / QFontMetrics(fonte).lineSpacing()); }

}  // namespace

TRotuloAjustado::TRotuloAjustado(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QFont TRotuloAjustado::FonteQueCabe(const QFont& fonte, const QString& texto, int largura) {
    QFont f = fonte;
    while (QFontMetrics(f).horizontalAdvance(texto) > largura && f.pointSize() > kMenorPonto)
        f.setPointSize(f.pointSize() - 1);
    return f;
}

QFont TRotuloAjustado::FonteQueCabe(const QFont& fonte, const QString& texto, QSize area) {
    QFont f = fonte;
    while (Quebra(f, texto, area.width()).size() > LinhasNaAltura(f, area.height()) && f.pointSize() > kMenorPonto)
        f.setPointSize(f.pointSize() - 1);
    return f;
}

QStringList TRotuloAjustado::LinhasNaFonte(const QFont& f, const QString& texto, QSize area) {
    QStringList linhas = Quebra(f, texto, area.width());
    const int cabem = LinhasNaAltura(f, area.height());
    if (linhas.size() > cabem) {
        // The last line that fits takes the rest of the text, cut with "…".
        const QString resto = QStringList(linhas.mid(cabem - 1)).join(' ');
        linhas = linhas.mid(0, cabem - 1);
        linhas << QFontMetrics(f).elidedText(resto, Qt::ElideRight, area.width());
    }
    return linhas;
}

TRotuloAjustado::TPintura TRotuloAjustado::Pintura() const {
    const QRect area = contentsRect();
    // The font is fitted once; the text is broken and cut, if at all, in it.
    if (wordWrap()) {
        const QFont f = FonteQueCabe(font(), text(), area.size());
        return {f, LinhasNaFonte(f, text(), area.size()).join('\n')};
    }
    const QFont f = FonteQueCabe(font(), text(), area.width());
    return {f, QFontMetrics(f).elidedText(text(), Qt::ElideRight, area.width())};
}

QString TRotuloAjustado::TextoPintado() const { return Pintura().texto; }

QFont TRotuloAjustado::FontePintada() const { return Pintura().fonte; }

QSize TRotuloAjustado::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TRotuloAjustado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOption opcao;
    opcao.initFrom(this);
    const TPintura pintura = Pintura();
    p.setFont(pintura.fonte);
    // A text that fits keeps the label's alignment; a cut one starts at the left.
    Qt::Alignment alinhamento = alignment();
    if (!wordWrap() && pintura.texto != text())
        alinhamento = (alinhamento & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
    style()->drawItemText(&p, contentsRect(), static_cast<int>(alinhamento), opcao.palette, isEnabled(), pintura.texto,
                          foregroundRole());
}

}  // namespace pdv
