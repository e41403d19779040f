// The core's JSON: ordered objects everywhere (key order is part of every message and store),
// a guarded parse for text from outside, and a compact dump that never throws (with its string
// writer for texts written without a value).
#pragma once

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vt {

using Json = nlohmann::ordered_json;

// A command's outcome: its result, or one plain English failure sentence.
using Outcome = tl::expected<Json, std::string>;

namespace json {

// Deepest nesting of arrays and objects that outside JSON may have.
inline constexpr std::size_t kMaxDepth = 128;

// How deep the arrays and objects of text nest, counting brackets outside strings; counting
// stops once it passes kMaxDepth. The parser judges everything else.
std::size_t nesting_depth(std::string_view text);

// Parses JSON that came from outside the core in one pass, the depth counted by the parser
// itself. Nothing for anything that is not JSON, and for JSON nested deeper than kMaxDepth. A
// value given came from valid UTF-8 throughout, as the parser checks every string it reads.
std::optional<Json> parse_outside(std::string_view text);

// The value, or null when there is none.
template <class T> Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Compact JSON text (no spaces, keys in order, non-ASCII as it is); invalid UTF-8 inside strings
// becomes U+FFFD instead of throwing.
std::string dump(const Json& value);

// Appends s as dump writes it as a JSON string, for the replies and files written as text
// rather than built as a value first. A text that needs no escape is copied as it stands.
void append_string(std::string& out, std::string_view s);

inline void append_bool(std::string& out, bool b) {
    out += b ? "true" : "false";
}

} // namespace json
} // namespace vt
