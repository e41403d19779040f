/*
 * Checks lower-casing beyond ASCII and the strict reading of signed 64-bit integers, where the
 * whole text has to be the number or the result is empty.
 */
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace vt {
namespace {

TEST(Text, LowerCasesUnicode) {
    EXPECT_EQ(text::lower("The MATRIX"), "the matrix");
    EXPECT_EQ(text::lower("ÉCOLE Straße ΣΟΦΊΑ"), "école straße σοφία");
    EXPECT_EQ(text::lower(""), "");
}

TEST(Text, ExactIntegerTakesASignedNumberAndNothingElse) {
    // The two limits sit one apart in magnitude: 9223372036854775808 is accepted with a minus sign
    // only, so reading the digits as a positive int64 and negating afterwards would lose the
    // minimum.
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-7", -7},
        {"0", 0},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-7", std::nullopt},
        {"++7", std::nullopt},
        {" 7", std::nullopt},
        {"7 ", std::nullopt},
        {"7x", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(text::exact_integer(text), value) << '"' << text << '"';
}

} // namespace
} // namespace vt
