/*
 * Turns the services' times into milliseconds, with seconds_after building on seconds_ms so that
 * both steps stop at the range's ends.
 */
#include "debrid/time.h"

#include "runtime/text.h"
#include "runtime/time.h"

#include <limits>

namespace vt::debrid {

std::int64_t parse_time_ms(std::optional<std::string_view> text) {
    if (!text) return 0;
    return time::rfc3339_ms(text::trim(*text)).value_or(0);
}

std::int64_t seconds_ms(std::int64_t seconds) {
    std::int64_t ms = 0;
    // 9223372036854775 seconds still fit; one more overflows and gives the maximum.
    if (__builtin_mul_overflow(seconds, std::int64_t{1000}, &ms))
        return seconds < 0 ? std::numeric_limits<std::int64_t>::min()
                           : std::numeric_limits<std::int64_t>::max();
    return ms;
}

std::int64_t seconds_after(std::int64_t from, std::int64_t seconds) {
    const std::int64_t ms = seconds_ms(seconds);
    std::int64_t at = 0;
    // A sum overflows only when both terms have the same sign, so the sign of ms tells which end
    // was passed.
    if (__builtin_add_overflow(from, ms, &at))
        return ms < 0 ? std::numeric_limits<std::int64_t>::min()
                      : std::numeric_limits<std::int64_t>::max();
    return at;
}

} // namespace vt::debrid
