#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

namespace pdv {

// A label whose text is never cut at both ends. On one line, a text wider
// than the label is painted with a smaller font (down to kMenorPonto points)
// and, when even that does not fit, from its start with "…" at the end. With
// word wrap on, the text is broken into as many lines as the label's height
// holds, the font made smaller the same way until they all fit, and, when
// even that does not do, the last line that fits ends with "…". text()
// keeps the whole text.
class TRotuloAjustado : public QLabel {
    Q_OBJECT
public:
    static constexpr int kMenorPonto = 7;

    explicit TRotuloAjustado(QWidget* parent = nullptr);

    // What is painted at the label's present size (its lines joined by
    // "\n"), and with which font.
    QString TextoPintado() const;
    QFont FontePintada() const;
    // The font that fits any text on one line of that width, or broken into
    // the lines that rectangle's size holds.
    static QFont FonteQueCabe(const QFont& fonte, const QString& texto, int largura);
    static QFont FonteQueCabe(const QFont& fonte, const QString& texto, QSize area);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;

private:
    struct TPintura {
        QFont fonte;
        QString texto;
    };
    TPintura Pintura() const;  // the font fitted once, and the text in it
    // The text broken into lines in that font, the last that fits cut.
    static QStringList LinhasNaFonte(const QFont& f, const QString& texto, QSize area);
};

}  // namespace pdv
