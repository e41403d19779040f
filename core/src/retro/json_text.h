// Members of a JSON object written straight onto a text, each followed by its comma, exactly as
// json::dump writes them (strings through json::append_string): for documents too large to build
// as a value first (the library, the "retro" document).
#pragma once

#include "runtime/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vt::retro::json_text {

inline void key(std::string& out, std::string_view name) {
    out += '"';
    out += name;
    out += "\":";
}

inline void text(std::string& out, std::string_view name, std::string_view value) {
    key(out, name);
    json::append_string(out, value);
    out += ',';
}

inline void number(std::string& out, std::string_view name, std::int64_t value) {
    key(out, name);
    out += std::to_string(value);
    out += ',';
}

inline void value(std::string& out, std::string_view name, const Json& v) {
    key(out, name);
    out += json::dump(v);
    out += ',';
}

// A text or a whole number, or null.
template <class T>
void optional(std::string& out, std::string_view name, const std::optional<T>& v) {
    if (!v) {
        key(out, name);
        out += "null,";
    } else if constexpr (std::is_same_v<T, std::string>) {
        text(out, name, *v);
    } else {
        number(out, name, *v);
    }
}

// The last member's comma becomes the object's end.
inline void close(std::string& out) {
    if (!out.empty() && out.back() == ',')
        out.back() = '}';
    else
        out += '}';
}

} // namespace vt::retro::json_text
