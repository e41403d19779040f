#include "remotes/json_text.h"

#include "runtime/utf8.h"

#include <algorithm>

namespace vt::remotes {
namespace {

// Printable ASCII other than the quote and the backslash: copied as it stands. Nearly every id,
// code, label and action is such a text, so this one pass is the common case.
bool printable_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x80 && c != '"' && c != '\\';
    });
}

bool needs_escape(char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

} // namespace

void append_string(std::string& out, std::string_view s) {
    const bool plain =
        printable_ascii(s) || (std::none_of(s.begin(), s.end(), needs_escape) && utf8::valid(s));
    if (!plain) {
        out += json::dump(Json(s));
        return;
    }
    out += '"';
    out += s;
    out += '"';
}

} // namespace vt::remotes
