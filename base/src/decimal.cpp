/*
 * Converts decimal text to double in two layers. parse_decimal accepts or refuses the whole text,
 * answers inf and nan itself, and rewrites the rest into a form std::from_chars takes. It then
 * calls decimal_value, which checks nothing: from_chars does the rounding, and only when it
 * reports a value out of range does the code after it decide between infinity and zero.
 */
#include "decimal.h"

#include "base/text.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vt::retro_common {
namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

double decimal_value(std::string_view text) {
    double value = 0;
    const auto done = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value untouched when it reports out of range, so the result has to be
    // worked out by hand below.
    if (done.ec != std::errc::result_out_of_range) return value;
    // Out of range either way: find which from the power of ten of the first significant digit.
    const bool negative = !text.empty() && text.front() == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    long exponent = 0;
    if (const std::size_t e = digits.find_first_of("eE"); e != std::string_view::npos) {
        std::string_view ex = digits.substr(e + 1);
        if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
        // An exponent too large for a long is clamped to half the limit, so that adding magnitude
        // below cannot overflow.
        if (std::from_chars(ex.data(), ex.data() + ex.size(), exponent).ec != std::errc())
            exponent = ex.starts_with('-') ? std::numeric_limits<long>::min() / 2
                                           : std::numeric_limits<long>::max() / 2;
        digits = digits.substr(0, e);
    }
    const std::size_t point = digits.find('.');
    const std::string_view whole = digits.substr(0, point);
    long magnitude = 0;
    // For 123.4 lead is 0 and magnitude is 2; for 0.05 the whole part is all zeros, the first
    // nonzero digit is at index 1 after the point, and magnitude is -2.
    if (const std::size_t lead = whole.find_first_not_of('0'); lead != std::string_view::npos) {
        magnitude = static_cast<long>(whole.size() - lead) - 1;
    } else if (point != std::string_view::npos) {
        magnitude = -static_cast<long>(digits.substr(point + 1).find_first_not_of('0')) - 1;
    }
    const double far = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -far : far;
}

std::optional<double> parse_decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text::iequals(text, "inf") || text::iequals(text, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    // A sign before nan is accepted and dropped.
    if (text::iequals(text, "nan")) return std::numeric_limits<double>::quiet_NaN();
    std::size_t i = 0;
    std::size_t before = 0, after = 0;
    while (i < text.size() && digit(text[i]))
        ++i, ++before;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && digit(text[i]))
            ++i, ++after;
    }
    // Refuses an empty text, a lone sign, a lone point and e5, while 5. and .5 pass.
    if (before + after == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const std::size_t digits = i;
        while (i < text.size() && digit(text[i]))
            ++i;
        if (i == digits) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // from_chars takes neither a '+' nor a point without digits before it.
    std::string number = negative ? "-" : "";
    if (before == 0) number += '0';
    number += text;
    return decimal_value(number);
}

} // namespace vt::retro_common
