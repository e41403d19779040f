#include "runtime/time.h"

#include "runtime/text.h"

#include <date/date.h>
#include <fmt/format.h>

#include <ctime>
#include <sstream>

namespace vt::time {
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

// Digits where the shape has "D", the shape's own characters elsewhere. The date library reads
// an uninitialised number when a field holds none, so nothing else reaches it.
bool has_shape(std::string_view s, std::string_view shape) {
    if (s.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == 'D' ? !is_digit(s[i]) : s[i] != shape[i]) return false;
    return true;
}

Day day_of(const std::tm& tm) {
    return Day{std::chrono::year{tm.tm_year + 1900}, std::chrono::month(unsigned(tm.tm_mon + 1)),
               std::chrono::day(unsigned(tm.tm_mday))};
}

std::optional<Day> local_day_s(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return day_of(tm);
}

// mktime of day at hh:00 local with the given daylight-saving guess; kept only when the round
// trip gives back exactly that local time (mktime moves a time that doesn't exist, and a
// wrong guess by an hour).
std::optional<std::time_t> exact_local(Day day, int hour, int isdst) {
    std::tm tm{};
    tm.tm_year = int(day.year()) - 1900;
    tm.tm_mon = int(unsigned(day.month())) - 1;
    tm.tm_mday = int(unsigned(day.day()));
    tm.tm_hour = hour;
    tm.tm_isdst = isdst;
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1)) return std::nullopt; // also 1969-12-31 23:59:59 UTC: never a midnight
    std::tm back{};
    if (!localtime_r(&t, &back)) return std::nullopt;
    if (day_of(back) != day || back.tm_hour != hour || back.tm_min != 0 || back.tm_sec != 0)
        return std::nullopt;
    return t;
}

// The first second whose local date is day or later, searched between a second before it and
// one on or after it.
std::time_t first_second_of(Day day, std::time_t before, std::time_t after) {
    while (after - before > 1) {
        const std::time_t mid = before + (after - before) / 2;
        auto d = local_day_s(mid);
        if (d && *d >= day)
            after = mid;
        else
            before = mid;
    }
    return after;
}

} // namespace

std::optional<std::int64_t> rfc3339_ms(std::string_view text) {
    std::string s(text);
    if (s.size() < 20) return std::nullopt;
    if (s[10] == ' ' || s[10] == 't') s[10] = 'T';
    if (!has_shape(s, "DDDD-DD-DDTDD:DD:DD")) return std::nullopt;
    auto fraction = take_fraction(s);
    if (!fraction) return std::nullopt;

    date::sys_seconds when;
    std::istringstream in;
    if (s.back() == 'Z' || s.back() == 'z') {
        s.back() = 'Z';
        in.str(s);
        in >> date::parse("%Y-%m-%dT%H:%M:%SZ", when);
    } else {
        // An offset is required: a bare local time names no instant.
        if (s.size() != 25 || (s[19] != '+' && s[19] != '-') ||
            !has_shape(std::string_view(s).substr(20), "DD:DD"))
            return std::nullopt;
        in.str(s);
        in >> date::parse("%Y-%m-%dT%H:%M:%S%Ez", when);
    }
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    using namespace std::chrono;
    return duration_cast<milliseconds>(when.time_since_epoch()).count() + *fraction;
}

std::optional<Day> parse_day(std::string_view text) {
    if (text.size() != 10 || !has_shape(text, "DDDD-DD-DD")) return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    Day day{std::chrono::year{number(0, 4)}, std::chrono::month(unsigned(number(5, 2))),
            std::chrono::day(unsigned(number(8, 2)))};
    if (!day.ok()) return std::nullopt;
    return day;
}

std::optional<Day> leading_day(std::string_view text) {
    text = text::trim(text);
    if (text.size() < 10) return std::nullopt;
    // A continuation byte at the eleventh place would cut a character in two.
    if (text.size() > 10 && (static_cast<unsigned char>(text[10]) & 0xC0) == 0x80)
        return std::nullopt;
    return parse_day(text.substr(0, 10));
}

std::string format_day(Day day) {
    return fmt::format("{:04}-{:02}-{:02}", int(day.year()), unsigned(day.month()),
                       unsigned(day.day()));
}

std::optional<std::int64_t> local_midnight_ms(Day day) {
    if (!day.ok()) return std::nullopt;
    // The usual case: midnight exists; of two, the earlier.
    std::optional<std::time_t> best;
    for (int isdst : {0, 1})
        if (auto t = exact_local(day, 0, isdst); t && (!best || *t < *best)) best = t;
    if (!best) {
        // The clocks jumped over midnight: search the first second of the day, between the
        // noon before (always more than a day's last hours away) and this day's noon.
        auto noon = exact_local(day, 12, 0);
        if (!noon) noon = exact_local(day, 12, 1);
        if (!noon) return std::nullopt;
        best = first_second_of(day, *noon - 36 * 3600, *noon);
    }
    return std::int64_t(*best) * 1000;
}

std::optional<Day> local_day(std::int64_t ms) {
    std::int64_t seconds = ms / 1000;
    if (ms % 1000 < 0) --seconds;
    return local_day_s(std::time_t(seconds));
}

} // namespace vt::time
