/*
 * Builds the small start-up window, with a banner painted in memory, a message line and a thin
 * progress bar. The constructor lays out everything at fixed positions; texts and progress are
 * left to the caller.
 */
#include "app/tfrmsplash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>

namespace pdv {

// The constructor does not set this; the code that creates the splash does.
TfrmSplash* frmSplash = nullptr;

namespace {
QPixmap ImagemSplash(int largura, int altura) {
    QPixmap pm(largura, altura);
    pm.fill(QColor(0x1F, 0x3A, 0x5F));
    QPainter p(&pm);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(18);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, "Belvarin PDV");
    return pm;
}
}  // namespace

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName("frmSplash");
    // The three strips fill the height exactly: 84 + 26 + 10 = 120.
    setFixedSize(264, 120);

    imgSplash = new QLabel(this);
    imgSplash->setGeometry(0, 0, 264, 84);
    imgSplash->setPixmap(ImagemSplash(264, 84));

    lblSplash = new QLabel(this);
    lblSplash->setObjectName("lblSplash");
    lblSplash->setGeometry(0, 84, 264, 26);
    lblSplash->setAlignment(Qt::AlignCenter);

    pbarSplash = new QProgressBar(this);
    pbarSplash->setObjectName("pbarSplash");
    pbarSplash->setGeometry(0, 110, 264, 10);
    pbarSplash->setTextVisible(false);

    // Without a primary screen the window keeps its default position.
    if (QScreen* tela = QGuiApplication::primaryScreen())
        move(tela->availableGeometry().center() - rect().center());
}

}  // namespace pdv
