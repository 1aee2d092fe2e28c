#pragma once
// The layout's key codes are the virtual key codes of the desktop toolkits
// (F1 = 112, Escape = 27, "A" = 65, keypad 0 = 96 ...). One table ties each
// of them to a Qt key; a pressed key becomes a code through it.
#include <cstdint>

#include <Qt>

namespace pdv {

// The virtual key code of a pressed Qt key (keypad keys have codes of
// their own); 0 for a key the table does not know.
std::uint16_t TeclaVirtual(int teclaQt, Qt::KeyboardModifiers modificadores);
// The Qt key of a virtual key code (Qt::Key_unknown when none); keypad
// tells whether the code stands for a keypad key.
int TeclaQt(std::uint16_t codigo, bool* teclado = nullptr);

}  // namespace pdv
