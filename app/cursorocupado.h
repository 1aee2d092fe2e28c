#pragma once

#include <QApplication>

namespace pdv {

// Busy cursor for as long as the object lives.
class CursorOcupado {
public:
    CursorOcupado() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CursorOcupado() { Libera(); }
    CursorOcupado(const CursorOcupado&) = delete;
    CursorOcupado& operator=(const CursorOcupado&) = delete;
    void Libera() {
        if (ativo_) {
            QApplication::restoreOverrideCursor();
            ativo_ = false;
        }
    }

private:
    bool ativo_ = true;
};

}  // namespace pdv
