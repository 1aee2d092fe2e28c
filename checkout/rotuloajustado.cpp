#include "checkout/rotuloajustado.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace pdv {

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

QString TRotuloAjustado::TextoPintado() const { return TextoQueCabe(font(), text(), contentsRect().width()); }

QFont TRotuloAjustado::FontePintada() const { return FonteQueCabe(font(), text(), contentsRect().width()); }

QSize TRotuloAjustado::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TRotuloAjustado::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOption opcao;
    opcao.initFrom(this);
    const QRect area = contentsRect();
    // The font is fitted once; the text is cut, if at all, in that font.
    const QFont fonte = FonteQueCabe(font(), text(), area.width());
    const QString texto = QFontMetrics(fonte).elidedText(text(), Qt::ElideRight, area.width());
    p.setFont(fonte);
    // A text that fits keeps the label's alignment; a cut one starts at the left.
    Qt::Alignment alinhamento = alignment();
    if (texto != text())
        alinhamento = (alinhamento & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
    style()->drawItemText(&p, area, static_cast<int>(alinhamento), opcao.palette, isEnabled(), texto, foregroundRole());
}

}  // namespace pdv
