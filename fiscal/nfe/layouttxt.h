#pragma once
// Tables of the national pipe-separated TXT layout of the NF-e, one per
// layout version. Each line is "<" + the ID of the writer group that owns
// the record + ">", blanks, the record name and, per field, "|" + the field's
// tag + the placeholder end byte 0xA8; a record may carry fixed text instead
// ("A|4.00|^ID^"). The text is upper-cased and its lines end with LF CR.

#include <string>
#include <string_view>

namespace pdv {

inline constexpr char kFimCampoTXT = '\xA8';

// The table for "1.10", "2.00", "3.10" or "4.00"; empty for any other text.
std::string ObtemLayoutTXT(std::string_view Versao);

}  // namespace pdv
