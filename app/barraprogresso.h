#pragma once
// The status bar's progress bar as the long operations drive it (IProgress)
// and the window paints it: its maximum and the position it shows. No Qt.
#include <cstdint>
#include <functional>
#include <string>

#include "records/iprogress.h"

namespace pdv {

class TBarraProgresso : public IProgress {
public:
    // The bar moves only once the position has advanced by this much since
    // it last moved, so the window repaints at most that often.
    static constexpr std::int32_t kPassoMinimo = 1000;

    // The text is not shown. A maximum above 0 becomes the bar's; -1 (not
    // known yet) leaves it. A maximum of 0 (an operation with nothing to
    // count, or a download that ended) empties the bar (Zera): never the
    // busy indicator, which a toolkit draws as a full bar. The position is
    // shown once it has advanced by kPassoMinimo since the last one shown;
    // a position below that one starts a new count and is shown at once.
    void AtualizaProgresso(const std::string& texto, std::int32_t posicao, std::int32_t maximo) override;
    // The bar empty, with nothing of the last count left: the next one
    // shows from its start.
    void Zera();

    std::int32_t Maximo() const { return maximo_; }  // always above 0
    // The position shown, within 0 and Maximo.
    std::int32_t Posicao() const;
    std::int32_t UltimaPosicao() const { return ultima_; }  // the last position shown as reported
    bool Vazia() const { return Posicao() == 0; }

    // After every change, for the window to paint; eventos: the position
    // advanced by a step, and pending window events are to run.
    std::function<void(bool eventos)> AoMudar;

private:
    void Muda(bool eventos);

    std::int32_t maximo_ = 100;
    std::int32_t ultima_ = 0;
};

}  // namespace pdv
