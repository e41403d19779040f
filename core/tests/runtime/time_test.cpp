/*
 * Checks the reading of timestamps and leading days, and the conversion between local days and
 * instants. Expected instants come from UTC calendar arithmetic, which does not depend on the
 * process's zone. The local-midnight cases set that zone through TZ, one case at a time, and put
 * the former value back after each.
 */
#include "runtime/time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

namespace vt {
namespace {

using namespace std::chrono;

std::int64_t utc_ms(int y, unsigned m, unsigned d, int hour) {
    return duration_cast<milliseconds>(sys_days(year{y} / month{m} / day{d}).time_since_epoch() +
                                       hours(hour))
        .count();
}

// The process's zone for the life of one test.
class Zone {
  public:
    explicit Zone(const char* zone) {
        // The old value is copied because the setenv that follows may invalidate the pointer
        // getenv returned.
        if (const char* was = std::getenv("TZ")) previous_ = was;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~Zone() {
        // A variable that was not set is removed again, since an empty TZ is not the same as none;
        // tzset then makes the C library take up the restored zone.
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

  private:
    std::optional<std::string> previous_;
};

TEST(Time, ReadsRfc3339WithItsOffsetOnly) {
    // 03:00 plus 4 minutes and 5 seconds gives 03:04:05 UTC. An offset is subtracted from the
    // written time: 05:04:05+02:00 is this same instant, and -00:30 lands 1800000 ms later.
    const std::int64_t base = utc_ms(2025, 1, 2, 3) + 4 * 60000 + 5000;
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> ms;
    };
    const Case cases[] = {
        {"2025-01-02T03:04:05Z", base},
        {"2025-01-02 05:04:05+02:00", base},
        {"2025-01-02t03:04:05.9999Z", base + 999}, // cut, not rounded
        {"2025-01-02T03:04:05.000-00:30", base + 1800000},
        {"2025-01-02T03:04:05", std::nullopt},        // a local time is no instant
        {"2025-01-02T03:04:05+0200", std::nullopt},   // the offset needs its colon
        {"2025-01-02T03:04:05+02:00 ", std::nullopt}, // not trimmed
        {" 2025-01-02T03:04:05Z", std::nullopt},
        {"2025-01-02X03:04:05Z", std::nullopt},
        {"2025-01-02", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(time::rfc3339_ms(c.text), c.ms) << c.text;
}

TEST(Time, ReadsTheLeadingDay) {
    struct Case {
        std::string_view text;
        std::optional<std::string> day;
    };
    const Case cases[] = {
        {"2024-05-01", "2024-05-01"},
        {"  2024-05-01T20:00:00.000Z ", "2024-05-01"},
        {"2024-05-01 and then some words", "2024-05-01"},
        {"2024-02-29", "2024-02-29"},
        {"2023-02-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-5-01x", std::nullopt},
        {"2024-05-0\xC3\xA9", std::nullopt},
        {"2024-05-01\x80", std::nullopt}, // the eleventh byte continues a character
        {"TBA", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto day = time::leading_day(c.text);
        // Formatting the parsed day back to text lets one comparison cover both the right date and
        // the refusals.
        EXPECT_EQ(day ? std::optional(time::format_day(*day)) : std::nullopt, c.day) << c.text;
    }
}

// A day without a midnight starts at its first existing instant; a midnight that comes twice
// is the earlier one; local dates follow the zone.
TEST(Time, FindsLocalMidnightInEveryZone) {
    struct Case {
        const char* zone;
        time::Day day;
        std::int64_t ms;
    };
    // Havana is five hours behind UTC in winter and four in summer, so its midnights fall at 05:00
    // or 04:00 UTC. The sign in Etc/GMT-2 is reversed: the zone is two hours ahead, and 1 May
    // begins there at 22:00 UTC on 30 April.
    const Case cases[] = {
        {"America/Havana", 2024y / 3 / 10, utc_ms(2024, 3, 10, 5)}, // 00:00 → 01:00 CDT
        {"America/Havana", 2024y / 3 / 9, utc_ms(2024, 3, 9, 5)},
        {"America/Havana", 2024y / 3 / 11, utc_ms(2024, 3, 11, 4)},
        {"America/Havana", 2024y / 11 / 3, utc_ms(2024, 11, 3, 4)}, // the first of two
        {"America/Havana", 2024y / 11 / 4, utc_ms(2024, 11, 4, 5)},
        {"Etc/GMT-2", 2024y / 5 / 1, utc_ms(2024, 4, 30, 22)},
        {"Etc/GMT-2", 2024y / 3 / 10, utc_ms(2024, 3, 9, 22)},
        {"UTC", 1970y / 1 / 1, 0},
    };
    for (const auto& c : cases) {
        Zone zone(c.zone);
        EXPECT_EQ(time::local_midnight_ms(c.day), c.ms) << c.zone << " " << time::format_day(c.day);
        EXPECT_EQ(time::local_day(c.ms), c.day) << c.zone;
        // One millisecond earlier must still be the day before, which pins the result to the day's
        // very first instant. In the 1970 case that moment is -1, so negative times have to round
        // down to 31 December 1969.
        EXPECT_EQ(time::local_day(c.ms - 1), time::Day(sys_days(c.day) - days(1))) << c.zone;
    }
}

} // namespace
} // namespace vt
