// Runtime texts as whole minutes.
#include "streams/runtime_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using vt::streams::ranking::parse_runtime_minutes;

// The readable range runs from 5 to 600 minutes with both ends included, so "4 min", "601" and
// "11h" (660) give nothing. In "1h30" the 30 has no m after it and is dropped, leaving 60. Of two
// times in one text the first counts: "1h 20m / 2h 10m" gives 80.
TEST(RuntimeMinutes, Table) {
    const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
        {"1h 30m", 90},
        {"2 h", 120},
        {"45 min", 45},
        {"90", 90},
        {"142 min", 142},
        {"1h30", 60},
        {"4 min", std::nullopt},
        {"11h", std::nullopt},
        {"0", std::nullopt},
        {"1H 30M", std::nullopt},
        {"1h 20m / 2h 10m", 80},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"  95 \xC2\xA0", 95},
        {"5", 5},
        {"600", 600},
        {"601", std::nullopt},
        {"10h", 600},
        {"5 0m", std::nullopt},
        {"abc", std::nullopt},
        {"71582789h 5m", std::nullopt},         // 32 bits would wrap this to 49
        {"99999999999 min", std::nullopt},      // too big to read, as minutes and as a bare number
        {"\xD9\xA9\xD9\xA0 min", std::nullopt}, // Arabic-Indic digits match but do not read
    };
    for (auto [text, want] : cases)
        EXPECT_EQ(parse_runtime_minutes(std::string_view(text)), want) << text;
    EXPECT_EQ(parse_runtime_minutes(std::nullopt), std::nullopt);
}

// A mebibyte of sevens must be turned down quickly, both bare and followed by unit letters that
// have no number of their own. The two-second limit covers both calls together.
TEST(RuntimeMinutes, LongDigitRunsFinish) {
    std::string hostile(1 << 20, '7');
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(parse_runtime_minutes(hostile), std::nullopt);
    EXPECT_EQ(parse_runtime_minutes(hostile + " xh xm"), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
