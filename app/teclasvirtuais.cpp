/*
 * Translates between Qt keys and virtual key codes, one function for each direction. Digits,
 * letters and function keys are worked out as an offset from the start of their range; other keys
 * go through kTeclas. Both functions scan that table from the top, so row order decides the answer
 * when a code or a Qt key has two rows. The keypad flag tells apart keys that share one Qt value,
 * such as the two Key_Minus rows (109 and 189).
 */
#include "app/teclasvirtuais.h"

#include <iterator>

namespace pdv {

namespace {

struct TTecla {
    // Not unique: 13 and 110 each have two rows, and TeclaQt answers with the upper one.
    std::uint16_t codigo;
    int qt;
    bool numerico;  // on the keypad
};

// Letters, digits and function keys follow in ranges below the table.
constexpr TTecla kTeclas[] = {
    {8, Qt::Key_Backspace, false},     {9, Qt::Key_Tab, false},          {12, Qt::Key_Clear, false},
    {13, Qt::Key_Return, false},       {13, Qt::Key_Enter, true},        {16, Qt::Key_Shift, false},
    {17, Qt::Key_Control, false},      {18, Qt::Key_Alt, false},         {19, Qt::Key_Pause, false},
    {20, Qt::Key_CapsLock, false},     {27, Qt::Key_Escape, false},      {32, Qt::Key_Space, false},
    {33, Qt::Key_PageUp, false},       {34, Qt::Key_PageDown, false},    {35, Qt::Key_End, false},
    {36, Qt::Key_Home, false},         {37, Qt::Key_Left, false},        {38, Qt::Key_Up, false},
    {39, Qt::Key_Right, false},        {40, Qt::Key_Down, false},        {44, Qt::Key_Print, false},
    {45, Qt::Key_Insert, false},       {46, Qt::Key_Delete, false},      {93, Qt::Key_Menu, false},
    {106, Qt::Key_Asterisk, true},     {107, Qt::Key_Plus, true},        {109, Qt::Key_Minus, true},
    {110, Qt::Key_Period, true},       {110, Qt::Key_Comma, true},       {111, Qt::Key_Slash, true},
    {144, Qt::Key_NumLock, false},     {145, Qt::Key_ScrollLock, false}, {186, Qt::Key_Semicolon, false},
    {187, Qt::Key_Equal, false},       {188, Qt::Key_Comma, false},      {189, Qt::Key_Minus, false},
    {190, Qt::Key_Period, false},      {191, Qt::Key_Slash, false},      {192, Qt::Key_QuoteLeft, false},
    {219, Qt::Key_BracketLeft, false}, {220, Qt::Key_Backslash, false},  {221, Qt::Key_BracketRight, false},
    {222, Qt::Key_Apostrophe, false},
};

}  // namespace

std::uint16_t TeclaVirtual(int teclaQt, Qt::KeyboardModifiers modificadores) {
    const bool numerico = modificadores.testFlag(Qt::KeypadModifier);
    // Key_5 gives 48 + 5 = 53, or 96 + 5 = 101 with the keypad modifier.
    if (teclaQt >= Qt::Key_0 && teclaQt <= Qt::Key_9)
        return static_cast<std::uint16_t>((numerico ? 96 : 48) + (teclaQt - Qt::Key_0));
    if (teclaQt >= Qt::Key_A && teclaQt <= Qt::Key_Z)
        return static_cast<std::uint16_t>(65 + (teclaQt - Qt::Key_A));
    // F12 gives 112 + 11 = 123. Keys above F24 fall through to the table, have no row there and
    // end as 0.
    if (teclaQt >= Qt::Key_F1 && teclaQt <= Qt::Key_F24)
        return static_cast<std::uint16_t>(112 + (teclaQt - Qt::Key_F1));
    // A keypad key first, then the same key anywhere.
    for (const TTecla& t : kTeclas)
        if (t.qt == teclaQt && t.numerico == numerico)
            return t.codigo;
    // Reached when no row has the same keypad flag: Home pressed on the keypad still gives 36, and
    // a plus typed on the main keys gives 107.
    for (const TTecla& t : kTeclas)
        if (t.qt == teclaQt)
            return t.codigo;
    return 0;
}

// teclado may be null. It is set to false before anything else, so an unknown code leaves a
// defined value too.
int TeclaQt(std::uint16_t codigo, bool* teclado) {
    if (teclado)
        *teclado = false;
    if (codigo >= 48 && codigo <= 57)
        return Qt::Key_0 + (codigo - 48);
    if (codigo >= 96 && codigo <= 105) {
        if (teclado)
            *teclado = true;
        return Qt::Key_0 + (codigo - 96);
    }
    if (codigo >= 65 && codigo <= 90)
        return Qt::Key_A + (codigo - 65);
    if (codigo >= 112 && codigo <= 135)
        return Qt::Key_F1 + (codigo - 112);
    // The first row wins: 13 comes back as Key_Return and 110 as Key_Period, so Key_Enter is never
    // an answer.
    for (const TTecla& t : kTeclas)
        if (t.codigo == codigo) {
            if (teclado)
                *teclado = t.numerico;
            return t.qt;
        }
    return Qt::Key_unknown;
}

}  // namespace pdv
