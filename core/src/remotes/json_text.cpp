#include "remotes/json_text.h"

#include "runtime/utf8.h"

#include <algorithm>

namespace vt::remotes {

void append_string(std::string& out, std::string_view s) {
    const bool plain =
        std::none_of(
            s.begin(), s.end(),
            [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; }) &&
        utf8::valid(s);
    if (!plain) {
        out += json::dump(Json(s));
        return;
    }
    out += '"';
    out += s;
    out += '"';
}

} // namespace vt::remotes
