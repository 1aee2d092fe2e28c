#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

namespace pdv {

// A one-line label whose text is never cut at both ends: a text wider than
// the label is painted with a smaller font (down to kMenorPonto points) and,
// when even that does not fit, from its start with "…" at the end. text()
// keeps the whole text.
class TRotuloAjustado : public QLabel {
    Q_OBJECT
public:
    static constexpr int kMenorPonto = 7;

    explicit TRotuloAjustado(QWidget* parent = nullptr);

    // What is painted at the label's present width, and with which font.
    QString TextoPintado() const;
    QFont FontePintada() const;
    // The same for any font, text and width.
    static QFont FonteQueCabe(const QFont& fonte, const QString& texto, int largura);
    static QString TextoQueCabe(const QFont& fonte, const QString& texto, int largura);

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* evento) override;
};

}  // namespace pdv
