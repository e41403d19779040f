// Date-times as outside services write them, and calendar days in the system's time zone.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vt::time {

// An RFC 3339 date-time with its offset ("Z" or "±hh:mm"; a space or a lower-case "t" may
// stand for the "T") in milliseconds since 1970-01-01 UTC, a fraction cut to whole
// milliseconds; none for anything else. The text is taken as it stands (not trimmed).
std::optional<std::int64_t> rfc3339_ms(std::string_view text);

using Day = std::chrono::year_month_day;

// "%Y-%m-%d" (four-digit year, two-digit month and day) naming a real date; none otherwise.
std::optional<Day> parse_day(std::string_view text);
// The first ten characters of a trimmed text as a day, when they form one and the eleventh
// byte, if any, starts a character.
std::optional<Day> leading_day(std::string_view text);
std::string format_day(Day day);

// The first instant of day in local time. When midnight occurs twice that is the earlier one;
// when the clocks jump over it, the first instant that exists on that day (01:00 after a jump
// at midnight). None only for a day the system can't represent.
std::optional<std::int64_t> local_midnight_ms(Day day);

// The local date at an instant; none when the system can't convert it.
std::optional<Day> local_day(std::int64_t ms);

} // namespace vt::time
