#include "debrid/time.h"

#include "runtime/text.h"

#include <date/date.h>

#include <cctype>
#include <chrono>
#include <limits>
#include <sstream>
#include <string>

namespace vt::debrid {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Takes the fraction after the seconds out of s; its whole milliseconds, or none when a "."
// has no digits.
std::optional<std::int64_t> take_fraction(std::string& s) {
    constexpr std::size_t at = 19; // "YYYY-MM-DDTHH:MM:SS"
    if (s.size() <= at || s[at] != '.') return 0;
    std::size_t end = at + 1;
    while (end < s.size() && is_digit(s[end]))
        ++end;
    if (end == at + 1) return std::nullopt;
    std::string digits = s.substr(at + 1, std::min<std::size_t>(3, end - at - 1));
    digits.resize(3, '0');
    s.erase(at, end - at);
    return std::stoll(digits);
}

// "YYYY-MM-DDTHH:MM:SS" with digits where the digits go. The date library reads an
// uninitialised number when a field holds none, so nothing else reaches it.
bool has_time_shape(std::string_view s) {
    constexpr std::string_view shape = "DDDD-DD-DDTDD:DD:DD";
    if (s.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'D' ? !is_digit(s[i]) : s[i] != shape[i]) return false;
    return true;
}

} // namespace

std::int64_t parse_time_ms(std::optional<std::string_view> text) {
    if (!text) return 0;
    std::string s(text::trim(*text));
    if (s.size() < 20) return 0;
    if (s[10] == ' ' || s[10] == 't') s[10] = 'T';
    if (!has_time_shape(s)) return 0;
    auto fraction = take_fraction(s);
    if (!fraction) return 0;

    date::sys_seconds when;
    std::istringstream in(s);
    if (s.back() == 'Z' || s.back() == 'z') {
        s.back() = 'Z';
        in.str(s);
        in >> date::parse("%Y-%m-%dT%H:%M:%SZ", when);
    } else {
        in >> date::parse("%Y-%m-%dT%H:%M:%S%Ez", when);
    }
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) return 0;
    using namespace std::chrono;
    return duration_cast<milliseconds>(when.time_since_epoch()).count() + *fraction;
}

std::int64_t seconds_ms(std::int64_t seconds) {
    std::int64_t ms = 0;
    if (__builtin_mul_overflow(seconds, std::int64_t{1000}, &ms))
        return seconds < 0 ? std::numeric_limits<std::int64_t>::min()
                           : std::numeric_limits<std::int64_t>::max();
    return ms;
}

std::int64_t seconds_after(std::int64_t from, std::int64_t seconds) {
    const std::int64_t ms = seconds_ms(seconds);
    std::int64_t at = 0;
    if (__builtin_add_overflow(from, ms, &at))
        return ms < 0 ? std::numeric_limits<std::int64_t>::min()
                      : std::numeric_limits<std::int64_t>::max();
    return at;
}

} // namespace vt::debrid
