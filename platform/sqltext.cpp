/*
 * Wraps a text in the given quote and doubles each such quote inside, so the text cannot end
 * early: a"b as an identifier becomes "a""b".
 */
#include "platform/sqltext.h"

namespace pdv {

namespace {

std::string Quoted(std::string_view text, char quote) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back(quote);
    for (char c : text) {
        out.push_back(c);
        if (c == quote)
            out.push_back(quote);
    }
    out.push_back(quote);
    return out;
}

}  // namespace

std::string QuotedStr(std::string_view text) { return Quoted(text, '\''); }

std::string QuotedIdent(std::string_view name) { return Quoted(name, '"'); }

}  // namespace pdv
