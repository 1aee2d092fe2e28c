#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

namespace pdv {

// The borderless start-up window shown while the main window is created.
class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* parent = nullptr);

    QLabel* imgSplash = nullptr;
    QLabel* lblSplash = nullptr;
    QProgressBar* pbarSplash = nullptr;
};

// The splash while it exists (nullptr otherwise): the start-up writes its
// progress messages into frmSplash->lblSplash.
extern TfrmSplash* frmSplash;

}  // namespace pdv
