#pragma once
// Pieces of SQL text built by formatting.
#include <string>
#include <string_view>

namespace pdv {

// A text value as an SQL string literal: in single quotes, every single
// quote inside doubled. "d'agua" -> "'d''agua'".
std::string QuotedStr(std::string_view text);

// A name as an SQL identifier: in double quotes, every double quote inside
// doubled.
std::string QuotedIdent(std::string_view name);

}  // namespace pdv
