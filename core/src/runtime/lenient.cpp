/*
 * Reads loosely typed JSON: a reader looks at the type the value really holds, converts what it
 * accepts and gives an empty result for the rest. The forms taking an object and a key find the
 * member first, then hand it to the reader for a single value. For numbers out of range arg_i64
 * clamps, value_i32 mostly wraps and value_whole refuses. The integer readers trim strings and
 * pass them to shared parsers, which must use up the whole text.
 */
#include "runtime/lenient.h"

#include "runtime/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vt::lenient {
namespace {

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
    // from_chars stops at the first character it can't use, so "12a" reads as 12 with end short of
    // the text; that is refused.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    using Limits = std::numeric_limits<Int>;
    auto max = static_cast<std::uint64_t>(Limits::max());
    if (!negative && magnitude > max) return std::nullopt;
    // The negative side reaches one further: for 32 bits, 2147483648 passes only with a minus
    // sign. It is negated while unsigned, as Int has no such positive value.
    if (negative && magnitude > max + 1) return std::nullopt;
    if (negative) return static_cast<Int>(0 - magnitude);
    return static_cast<Int>(magnitude);
}

// A decimal real number, with the words for infinity and not-a-number; no hexadecimal.
std::optional<double> parse_real(std::string_view s) {
    // from_chars takes a leading minus but no plus. With the plus removed, "+-5" would pass as -5,
    // hence the second check.
    if (s.starts_with('+')) {
        s.remove_prefix(1);
        if (s.starts_with('-')) return std::nullopt;
    }
    if (s.empty() || s.front() == '+') return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (end != s.data() + s.size()) return std::nullopt;
    // from_chars leaves value at 0 here, so "1e999" would read as 0 without the second conversion.
    if (ec == std::errc::result_out_of_range)
        return std::strtod(std::string(s).c_str(), nullptr); // ±HUGE_VAL, or 0 on underflow
    if (ec != std::errc()) return std::nullopt;
    return value;
}

// Drops the fraction toward zero, so -2.9 gives -2; NaN gives 0 and an infinity the nearer limit.
template <class Int> Int real_to_int(double d) {
    using Limits = std::numeric_limits<Int>;
    if (std::isnan(d)) return 0;
    d = std::trunc(d);
    if (d <= static_cast<double>(Limits::min())) return Limits::min();
    // Clamped before the cast, which is undefined outside Int's range. The 64-bit maximum rounds
    // up to 2^63 as a double, so >= is needed, not >.
    if (d >= static_cast<double>(Limits::max())) return Limits::max();
    return static_cast<Int>(d);
}

} // namespace

// The pointer leads into obj and lasts only while obj is neither changed nor destroyed. A member
// holding null is still found.
const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// Finds several keys in one walk over the object. found needs room for keys.size() pointers; a
// missing key leaves null in its slot.
void members(const Json& obj, std::span<const std::string_view> keys, const Json** found) {
    std::fill(found, found + keys.size(), nullptr);
    if (!obj.is_object()) return;
    // An object's keys are unique, so the one found is the one a search finds.
    for (const auto& [key, value] : obj.get_ref<const Json::object_t&>())
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (!found[i] && key == keys[i]) {
                found[i] = &value;
                break;
            }
}

// Gives a copy; an explicit null counts as missing, unlike in member.
std::optional<Json> present(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (!v || v->is_null()) return std::nullopt;
    return *v;
}

std::string string_member(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// A blank string counts as no value, but others come back untrimmed. Numbers and booleans become
// their JSON text; null, arrays and objects give nothing.
std::optional<std::string> value_text(const Json& value) {
    switch (value.type()) {
    case Json::value_t::string: {
        const auto& s = value.get_ref<const std::string&>();
        if (text::is_blank(s)) return std::nullopt;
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
        auto s = text::trim(value.get_ref<const std::string&>());
        // The integer parser goes first, as a double can't hold every 64-bit value exactly. What
        // it refuses is tried as a real: "1.9" gives 1, and "9223372036854775808" clamps to the
        // maximum.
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
        // Keeps the low 32 bits: -4294967297 becomes -1.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned: {
        auto u = value.get<std::uint64_t>();
        // Beyond the signed 64-bit range the result is the 32-bit maximum; up to there the low 32
        // bits are kept, so 4294967295 becomes -1.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(u));
    }
    case Json::value_t::number_float:
        return real_to_int<std::int32_t>(value.get<double>());
    case Json::value_t::string:
        // No second try as a real: the string "1.5" gives nothing, while the number 1.5 gives 1.
        return parse_integer<std::int32_t>(text::trim(value.get_ref<const std::string&>()));
    default:
        return std::nullopt;
    }
}

std::optional<std::int32_t> value_whole(const Json& value) {
    using Limits = std::numeric_limits<std::int32_t>;
    switch (value.type()) {
    case Json::value_t::number_integer: {
        auto i = value.get<std::int64_t>();
        if (i < Limits::min() || i > Limits::max()) return std::nullopt;
        return static_cast<std::int32_t>(i);
    }
    case Json::value_t::number_unsigned: {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(Limits::max())) return std::nullopt;
        return static_cast<std::int32_t>(u);
    }
    case Json::value_t::number_float: {
        // Truncated before the range check, so 2147483647.5 passes as 2147483647. NaN needs
        // isfinite, as both comparisons are false for it.
        double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || d < Limits::min() || d > Limits::max()) return std::nullopt;
        return static_cast<std::int32_t>(d);
    }
    case Json::value_t::string:
        return parse_integer<std::int32_t>(text::trim(value.get_ref<const std::string&>()));
    default:
        return std::nullopt;
    }
}

std::optional<double> arg_real(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

// Numbers give nothing, so 1 doesn't count as true.
std::optional<bool> value_bool(const Json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (!value.is_string()) return std::nullopt;
    const auto& word = value.get_ref<const std::string&>();
    if (text::iequals(word, "true")) return true;
    if (text::iequals(word, "false")) return false;
    return std::nullopt;
}

// Tells a value that is no array (nothing) from an array without usable elements (an empty list);
// string_values gives an empty list for both.
std::optional<std::vector<std::string>> value_strings(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    return string_values(value);
}

std::vector<std::string> string_values(const Json& list) {
    std::vector<std::string> out;
    if (!list.is_array()) return out;
    // Elements without text are skipped, so positions can shift: ["a", null, 5] gives "a" and "5".
    for (const auto& element : list)
        if (auto text = value_text(element)) out.push_back(std::move(*text));
    return out;
}

// Takes only members that are already strings, blank ones included; numbers aren't converted as in
// value_text.
std::vector<std::pair<std::string, std::string>> text_members(const Json& object) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!object.is_object()) return out;
    for (const auto& [key, value] : object.items())
        if (value.is_string()) out.emplace_back(key, value.get<std::string>());
    return out;
}

namespace {

// A reader applied to obj[key]; absent when there is no such member.
template <class Read> auto at(const Json& obj, std::string_view key, Read read) {
    const Json* v = member(obj, key);
    // A missing member gives the reader's result type in its empty state, so callers can't tell it
    // from an unreadable one.
    return v ? read(*v) : decltype(read(*v))();
}

} // namespace

std::optional<std::string> value_text(const Json& obj, std::string_view key) {
    // The lambda picks the one-value overload; the bare name is overloaded, so Read couldn't be
    // deduced from it.
    return at(obj, key, [](const Json& v) { return value_text(v); });
}
std::optional<std::int64_t> arg_i64(const Json& obj, std::string_view key) {
    return at(obj, key, [](const Json& v) { return arg_i64(v); });
}
std::optional<std::int32_t> value_i32(const Json& obj, std::string_view key) {
    return at(obj, key, [](const Json& v) { return value_i32(v); });
}
std::optional<std::int32_t> value_whole(const Json& obj, std::string_view key) {
    return at(obj, key, [](const Json& v) { return value_whole(v); });
}
std::optional<double> arg_real(const Json& obj, std::string_view key) {
    return at(obj, key, [](const Json& v) { return arg_real(v); });
}
std::optional<bool> value_bool(const Json& obj, std::string_view key) {
    return at(obj, key, [](const Json& v) { return value_bool(v); });
}
std::optional<std::vector<std::string>> value_strings(const Json& obj, std::string_view key) {
    return at(obj, key, [](const Json& v) { return value_strings(v); });
}

} // namespace vt::lenient
