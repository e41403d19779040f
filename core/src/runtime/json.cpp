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

namespace {

// The library's own tree builder (so the values are the ones Json::parse gives) behind a count
// of open arrays and objects that stops the parse once it passes kMaxDepth: no pass over the
// text of its own. A parse error ends the parse without an exception.
template <class Builder> class DepthGuard {
  public:
    explicit DepthGuard(Builder& builder) : builder_(builder) {}

    bool null() { return builder_.null(); }
    bool boolean(bool b) { return builder_.boolean(b); }
    bool number_integer(Json::number_integer_t n) { return builder_.number_integer(n); }
    bool number_unsigned(Json::number_unsigned_t n) { return builder_.number_unsigned(n); }
    bool number_float(Json::number_float_t n, const Json::string_t& text) {
        return builder_.number_float(n, text);
    }
    bool string(Json::string_t& s) { return builder_.string(s); }
    bool binary(Json::binary_t& b) { return builder_.binary(b); }
    bool key(Json::string_t& k) { return builder_.key(k); }
    bool start_object(std::size_t n) { return ++depth_ <= kMaxDepth && builder_.start_object(n); }
    bool end_object() {
        --depth_;
        return builder_.end_object();
    }
    bool start_array(std::size_t n) { return ++depth_ <= kMaxDepth && builder_.start_array(n); }
    bool end_array() {
        --depth_;
        return builder_.end_array();
    }
    template <class Exception> bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

  private:
    Builder& builder_;
    std::size_t depth_ = 0;
};

} // namespace

std::optional<Json> parse_outside(std::string_view text) {
    Json value;
    nlohmann::detail::json_sax_dom_parser<Json> builder(value, false);
    DepthGuard guard(builder);
    if (!Json::sax_parse(text.begin(), text.end(), &guard)) return std::nullopt;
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
