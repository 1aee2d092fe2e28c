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

QString TRotuloAjustado::TextoQueCabe(const QFont& fonte, const QString& texto, int largura) {
    return QFontMetrics(FonteQueCabe(fonte, texto, largura)).elidedText(texto, Qt::ElideRight, largura);
}

QFont TRotuloAjustado::FonteQueCabe(const QFont& fonte, const QString& texto, QSize area) {
    QFont f = fonte;
    while (Quebra(f, texto, area.width()).size() > LinhasNaAltura(f, area.height()) && f.pointSize() > kMenorPonto)
        f.setPointSize(f.pointSize() - 1);
    return f;
}

QStringList TRotuloAjustado::LinhasQueCabem(const QFont& fonte, const QString& texto, QSize area) {
    const QFont f = FonteQueCabe(fonte, texto, area);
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

QString TRotuloAjustado::TextoPintado() const {
    if (wordWrap())
        return LinhasQueCabem(font(), text(), contentsRect().size()).join('\n');
    return TextoQueCabe(font(), text(), contentsRect().width());
}

QFont TRotuloAjustado::FontePintada() const {
    if (wordWrap())
        return FonteQueCabe(font(), text(), contentsRect().size());
    return FonteQueCabe(font(), text(), contentsRect().width());
}

QSize TRotuloAjustado::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TRotuloAjustado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOption opcao;
    opcao.initFrom(this);
    const QRect area = contentsRect();
    // The font is fitted once; the text is cut, if at all, in that font.
    const QFont fonte = FontePintada();
    const QString texto = TextoPintado();
    p.setFont(fonte);
    // A text that fits keeps the label's alignment; a cut one starts at the left.
    Qt::Alignment alinhamento = alignment();
    if (!wordWrap() && texto != text())
        alinhamento = (alinhamento & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
    style()->drawItemText(&p, area, static_cast<int>(alinhamento), opcao.palette, isEnabled(), texto, foregroundRole());
}

}  // namespace pdv
