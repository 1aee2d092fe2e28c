#pragma once
// Progress of a long operation (downloads, database rebuilds). The main
// window implements it; long operations call it between steps, which is also
// where pending window events get their turn.
#include <cstdint>
#include <string>

namespace pdv {

class IProgress {
public:
    virtual ~IProgress() = default;
    // maximo == -1: the maximum is not known yet; the receiver keeps its own.
    virtual void AtualizaProgresso(const std::string& texto, std::int32_t posicao, std::int32_t maximo) = 0;
};

}  // namespace pdv
