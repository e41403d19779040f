#include "runtime/json.h"

#include "runtime/utf8.h"

#include <algorithm>

namespace vt::json {
std::size_t nesting_depth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > kMaxDepth) break;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::optional<Json> parse_outside(std::string_view text) {
    if (nesting_depth(text) > kMaxDepth) return std::nullopt;
    auto value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

std::string dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Printable ASCII other than the quote and the backslash: copied as it stands. Nearly every
// name, id and address is such a text, so this one pass is the common case.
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
        out += dump(Json(s));
        return;
    }
    out += '"';
    out += s;
    out += '"';
}

} // namespace vt::json
