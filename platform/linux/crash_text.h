// Text building that is safe inside a signal handler: a fixed buffer, no allocation, no locale.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vt::platform::crash {

// Calls chain, and text accumulates until clear(). The buffer has no terminating null, so readers
// must use data() together with size().
class Text {
  public:
    Text& str(const char* s) {
        while (s && *s)
            put(*s++);
        return *this;
    }
    // Digits come out lowest first and are then written in reverse. The width pads with zeros but
    // never cuts: dec(7, 2) gives "07" and dec(123, 2) gives "123". The do loop makes zero print
    // one digit.
    Text& dec(std::uint64_t v, int width = 0) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (width-- > n)
            put('0');
        while (n)
            put(digits[--n]);
        return *this;
    }
    Text& hex(std::uint64_t v) {
        str("0x");
        char digits[16];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v & 0xF];
            v >>= 4;
        } while (v);
        while (n)
            put(digits[--n]);
        return *this;
    }
    const char* data() const { return buf_; }
    std::size_t size() const { return len_; }
    void clear() { len_ = 0; }

  private:
    // Once the buffer is full, further characters are dropped, so long text is cut rather than
    // overflowing.
    void put(char c) {
        if (len_ < sizeof buf_) buf_[len_++] = c;
    }
    char buf_[768];
    std::size_t len_ = 0;
};

struct CivilTime {
    int year, month, day, hour, minute, second;
};

// Seconds since the epoch (already shifted to local time) to a calendar date and time.
inline CivilTime civil_time(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Division rounds toward zero, so times before 1970 need this step: -1 becomes day -1 with
    // 86399 seconds, which is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts days from 1 March of year 0, which puts the leap day at the end of each counted year.
    // Day 0 becomes 719468, giving era 4, yoe 369, doy 306 and mp 10, so 1 January; the month <= 2
    // term then lifts 1969 to 1970.
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t doe = days - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    int year = static_cast<int>(yoe + era * 400 + (month <= 2));
    return {year,
            month,
            day,
            static_cast<int>(rest / 3600),
            static_cast<int>(rest / 60 % 60),
            static_cast<int>(rest % 60)};
}

} // namespace vt::platform::crash
