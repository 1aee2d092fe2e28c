#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QChar>
#include <QObject>

#include "platform/formatsettings.h"

class QIODevice;
class QLabel;
class QLineEdit;
class QWidget;

namespace pdv {

// Helpers shared by the screens.
class TBelvarinUtils {
public:
    TBelvarinUtils() = delete;

    // Fetches a product photo by HTTP (4000 ms, no proxy) and shows it in
    // imagem; legenda shows the address. The address is base itself when
    // codigo is negative, else base + codigo + "." + extensao. A "PNG"
    // extension (any case) is read as PNG, anything else as JPEG. When the
    // server cannot be reached nothing else changes. When the answer is no
    // picture, the alternative code (0 or more, with codigo not 0) is tried
    // once the same way; otherwise imagem is hidden and legenda shows
    // "<address> => <reason>". url receives the first address built.
    static void CarregaFotoProduto(std::string& url, QLabel* imagem, QLabel* legenda, const std::string& base,
                                   std::int32_t codigo, std::int32_t codigoAlternativo, const std::string& extensao);

    // Key filter of a money field with two implied decimals: digits shift
    // in from the right ("0,00", 1 -> "0,01", 2 -> "0,12"), the text is
    // written with "######0.00" in the given format and the caret goes to
    // the end. A field entirely selected starts over from empty. Backspace
    // (8) and tab (9) are left to the field after the reformatting; any
    // other key is swallowed (set to 0). A text that holds anything but
    // digits, "." and "," (pasted, say) starts over from "0,00"; a digit
    // that would make the value too long for a money value is swallowed
    // and the field left as it was. Only edit fields are touched.
    static void FiltraTeclaValor(QWidget* controle, QChar& tecla, const FormatSettings& formato);

    // Runs FiltraTeclaValor on every key typed into the field; with ativo,
    // only while it answers true (a field that takes money for some
    // operations only).
    static void InstalaFiltroValor(QLineEdit* campo, const FormatSettings& formato, std::function<bool()> ativo = {});

    // Decodes standard Base64 (characters outside the alphabet are
    // skipped), writes the bytes at the stream's current position and
    // rewinds it. False for an empty text, a text that does not decode or
    // a stream that cannot be written (the stream is then untouched).
    static bool DecodificaBase64Stream(const std::string& texto, QIODevice& stream);
};

}  // namespace pdv
