#include "runtime/lenient.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vt::lenient {

namespace {

bool ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && ascii_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ascii_space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool equals_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

} // namespace

namespace {

// Byte length of the white-space character that starts s, 0 when it starts with none.
std::size_t space_length(std::string_view s) {
    if (s.empty()) return 0;
    if (ascii_space(s.front())) return 1;
    auto starts = [&](std::string_view p) { return s.substr(0, p.size()) == p; };
    if (starts("\xC2\xA0") || starts("\xC2\x85")) return 2;
    if (starts("\xE1\x9A\x80") || starts("\xE2\x80\xAF") || starts("\xE2\x81\x9F") ||
        starts("\xE3\x80\x80") || starts("\xE2\x80\xA8") || starts("\xE2\x80\xA9"))
        return 3;
    if (s.size() >= 3 && starts("\xE2\x80") && static_cast<unsigned char>(s[2]) >= 0x80 &&
        static_cast<unsigned char>(s[2]) <= 0x8A)
        return 3;
    return 0;
}

// Byte length of the white-space character that ends s, 0 when it ends with none.
std::size_t trailing_space_length(std::string_view s) {
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (space_length(s.substr(s.size() - n)) == n) return n;
    return 0;
}

} // namespace

std::string trim_space(std::string_view text) {
    while (std::size_t n = space_length(text))
        text.remove_prefix(n);
    while (std::size_t n = trailing_space_length(text))
        text.remove_suffix(n);
    return std::string(text);
}

bool is_blank(std::string_view text) {
    while (std::size_t n = space_length(text))
        text.remove_prefix(n);
    return text.empty();
}

std::optional<std::string> read_text(const Json& value) {
    std::string text;
    if (value.is_string())
        text = value.get_ref<const std::string&>();
    else if (value.is_boolean())
        text = value.get<bool>() ? "true" : "false";
    else if (value.is_number())
        text = value.dump();
    else
        return std::nullopt;
    if (is_blank(text)) return std::nullopt;
    return text;
}

const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::optional<std::string> text_at(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v ? read_text(*v) : std::nullopt;
}

std::optional<std::vector<std::string>> read_texts(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : value)
        if (auto t = read_text(element)) out.push_back(std::move(*t));
    return out;
}

std::optional<std::vector<std::string>> texts_at(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v ? read_texts(*v) : std::nullopt;
}

std::optional<std::int32_t> read_whole(const Json& value) {
    using lim = std::numeric_limits<std::int32_t>;
    if (value.is_number_integer() || value.is_number_unsigned()) {
        if (value.is_number_unsigned()) {
            auto u = value.get<std::uint64_t>();
            return u <= static_cast<std::uint64_t>(lim::max())
                       ? std::optional(static_cast<std::int32_t>(u))
                       : std::nullopt;
        }
        auto i = value.get<std::int64_t>();
        if (i < lim::min() || i > lim::max()) return std::nullopt;
        return static_cast<std::int32_t>(i);
    }
    if (value.is_number_float()) {
        double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || d < lim::min() || d > lim::max()) return std::nullopt;
        return static_cast<std::int32_t>(d);
    }
    if (!value.is_string()) return std::nullopt;
    auto s = trim_ascii(value.get_ref<const std::string&>());
    const bool plus = !s.empty() && s.front() == '+';
    if (plus) s.remove_prefix(1);
    if (s.empty() || ((plus || s.size() == 1) && s.front() == '-') || s.front() == '+')
        return std::nullopt;
    std::int32_t out = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return out;
}

std::optional<std::int32_t> whole_at(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v ? read_whole(*v) : std::nullopt;
}

std::optional<bool> read_flag(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (!value.is_string()) return std::nullopt;
    const auto& s = value.get_ref<const std::string&>();
    if (equals_lower(s, "true")) return true;
    if (equals_lower(s, "false")) return false;
    return std::nullopt;
}

} // namespace vt::lenient
