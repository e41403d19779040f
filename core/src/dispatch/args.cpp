#include "dispatch/args.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vt {
namespace {

const Json kNull = nullptr;

// Unicode White_Space in UTF-8, beyond ASCII.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::size_t space_at_front(std::string_view s) {
    if (s.empty()) return 0;
    if (ascii_space(s.front())) return 1;
    for (auto w : kWideSpaces)
        if (s.starts_with(w)) return w.size();
    return 0;
}

std::size_t space_at_back(std::string_view s) {
    if (s.empty()) return 0;
    if (ascii_space(s.back())) return 1;
    for (auto w : kWideSpaces)
        if (s.ends_with(w)) return w.size();
    return 0;
}

std::string_view trim(std::string_view s) {
    while (auto n = space_at_front(s))
        s.remove_prefix(n);
    while (auto n = space_at_back(s))
        s.remove_suffix(n);
    return s;
}

// An optional sign followed by decimal digits only.
template <class Int> std::optional<Int> parse_integer(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() == '+' || s.front() == '-') return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    using Limits = std::numeric_limits<Int>;
    auto max = static_cast<std::uint64_t>(Limits::max());
    if (!negative && magnitude > max) return std::nullopt;
    if (negative && magnitude > max + 1) return std::nullopt;
    if (negative) return static_cast<Int>(0 - magnitude);
    return static_cast<Int>(magnitude);
}

// A decimal real number, with the words for infinity and not-a-number; no hexadecimal.
std::optional<double> parse_real(std::string_view s) {
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.starts_with('-')) return std::nullopt;
    }
    if (s.empty() || s.front() == '+') return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (end != s.data() + s.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range)
        return std::strtod(std::string(s).c_str(), nullptr); // ±HUGE_VAL, or 0 on underflow
    if (ec != std::errc()) return std::nullopt;
    return value;
}

template <class Int> Int real_to_int(double d) {
    using Limits = std::numeric_limits<Int>;
    if (std::isnan(d)) return 0;
    d = std::trunc(d);
    if (d <= static_cast<double>(Limits::min())) return Limits::min();
    if (d >= static_cast<double>(Limits::max())) return Limits::max();
    return static_cast<Int>(d);
}

} // namespace

namespace bridge {

const Json& arg(const Json& args, std::string_view key) {
    if (!args.is_object()) return kNull;
    auto it = args.find(key);
    return it == args.end() ? kNull : *it;
}

std::optional<std::string> value_text(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: {
        const auto& s = value.get_ref<const std::string&>();
        if (trim(s).empty()) return std::nullopt;
        return s;
    }
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return json::dump(value);
    default:
        return std::nullopt;
    }
}

std::optional<std::int64_t> arg_i64(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_integer:
        return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        auto u = value.get<std::uint64_t>();
        auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(u > max ? max : u);
    }
    case Json::value_t::number_float:
        return real_to_int<std::int64_t>(value.get<double>());
    case Json::value_t::string: {
        auto s = trim(value.get_ref<const std::string&>());
        if (auto i = parse_integer<std::int64_t>(s)) return i;
        if (auto d = parse_real(s)) return real_to_int<std::int64_t>(*d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<std::int32_t> value_i32(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_integer:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned: {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
    }
    case Json::value_t::number_float:
        return real_to_int<std::int32_t>(value.get<double>());
    case Json::value_t::string:
        return parse_integer<std::int32_t>(trim(value.get_ref<const std::string&>()));
    default:
        return std::nullopt;
    }
}

std::optional<bool> value_bool(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (!value.is_string()) return std::nullopt;
    std::string lower = value.get<std::string>();
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "true") return true;
    if (lower == "false") return false;
    return std::nullopt;
}

std::optional<std::vector<std::string>> value_strings(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    return string_values(value);
}

std::vector<std::string> string_values(const Json& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    for (const auto& element : list)
        if (auto text = value_text(element)) out.push_back(std::move(*text));
    return out;
}

std::vector<std::pair<std::string, std::string>> text_members(const Json& object) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!object.is_object()) return out;
    for (const auto& [key, value] : object.items())
        if (value.is_string()) out.emplace_back(key, value.get<std::string>());
    return out;
}

std::optional<std::string> value_text(const Json& args, std::string_view key) {
    return value_text(arg(args, key));
}
std::optional<std::int64_t> arg_i64(const Json& args, std::string_view key) {
    return arg_i64(arg(args, key));
}
std::optional<std::int32_t> value_i32(const Json& args, std::string_view key) {
    return value_i32(arg(args, key));
}
std::optional<bool> value_bool(const Json& args, std::string_view key) {
    return value_bool(arg(args, key));
}
std::optional<std::vector<std::string>> value_strings(const Json& args, std::string_view key) {
    return value_strings(arg(args, key));
}

} // namespace bridge

namespace dispatch {

tl::expected<std::string, std::string> required_text(const Json& args, std::string_view key) {
    if (auto text = bridge::value_text(args, key)) return std::move(*text);
    return tl::unexpected("missing " + std::string(key));
}

std::optional<double> arg_real(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

std::optional<double> arg_real(const Json& args, std::string_view key) {
    return arg_real(bridge::arg(args, key));
}

Headers arg_headers(const Json& args) {
    return bridge::text_members(bridge::arg(args, "headers"));
}

tl::expected<MetaArg, std::string> meta_arg(const Json& args, std::string_view key) {
    const Json& value = bridge::arg(args, key);
    bool present = args.is_object() && args.contains(key);
    if (!present) return tl::unexpected("missing " + std::string(key));
    auto id = bridge::value_text(value, "id");
    if (!id) return tl::unexpected(std::string("meta without id"));
    return MetaArg{std::move(*id), bridge::value_text(value, "name").value_or(""), value};
}

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace dispatch
} // namespace vt
