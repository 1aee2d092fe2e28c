#pragma once
// What the NFC-e issuing asks of the screens: the payment screen's count of
// issuing attempts, the question with named buttons after a document is
// issued, the busy cursor, the window events it lets run and the waits
// during which they run, the desktop's viewer, and the status memo of one
// call. The screens implement it; tests drive the issuing headless.

#include <string>
#include <vector>

namespace pdv {

class IEmissaoTela {
public:
    virtual ~IEmissaoTela() = default;

    // The payment screen's issuing attempts, counted by it before each call.
    virtual int TentativasEmissao() const = 0;
    // Asks with one button per name; the index of the button chosen, or -1
    // when the operator pressed ESC.
    virtual int Pergunta(const std::string& titulo, const std::string& texto,
                         const std::vector<std::string>& botoes) = 0;
    // Lets pending window events run.
    virtual void ProcessaEventos() {}
    // Waits this long, letting window events run meanwhile.
    virtual void Aguarda(int ms) = 0;
    virtual void CursorOcupado(bool /*ocupado*/) {}
    // Opens a file with the desktop's default viewer.
    virtual void AbreArquivo(const std::string& /*arquivo*/) {}
};

// The memo a caller passes to show the steps of one issuing.
class IMemoEmissao {
public:
    virtual ~IMemoEmissao() = default;
    virtual void Mostra() {}
    // Replaces the memo's whole text.
    virtual void Texto(const std::string& texto) = 0;
    // Appends one line.
    virtual void Linha(const std::string& linha) = 0;
};

}  // namespace pdv
