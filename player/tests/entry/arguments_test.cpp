/*
 * Runs tables of command lines through option_value and number texts through parse_frame_count,
 * comparing each answer with an optional. An empty optional stands for a missing option or a text
 * that isn't a count.
 */
#include "entry/arguments.h"

#include <gtest/gtest.h>

namespace vt::retro_player::entry {
namespace {

// The last row shows that the argument after the option is taken as it is, even when it looks like
// an option itself.
TEST(Arguments, AnOptionTakesTheArgumentAfterItsFirstOccurrence) {
    struct Case {
        Arguments arguments;
        std::optional<std::string> config;
    } cases[] = {
        {{"vantrel-retro"}, std::nullopt},
        {{"vantrel-retro", "play", "--config"}, std::nullopt},
        {{"vantrel-retro", "play", "--config", "a.json"}, "a.json"},
        {{"vantrel-retro", "--config", "a.json", "play"}, "a.json"},
        {{"vantrel-retro", "play", "--config", "a.json", "--config", "b.json"}, "a.json"},
        {{"vantrel-retro", "play", "--config=a.json"}, std::nullopt},
        {{"vantrel-retro", "play", "--config", "--config"}, "--config"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(option_value(c.arguments, "--config"), c.config) << c.arguments.size();
}

// 4294967295 is the largest 32-bit unsigned value; one more gives no count instead of wrapping to
// 0. One leading plus is allowed, but no blank or minus.
TEST(Arguments, FrameCountsAreUnsignedDecimals) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> frames;
    } cases[] = {{"0", 0u},
                 {"+25", 25u},
                 {"600", 600u},
                 {"4294967295", 4294967295u},
                 {"4294967296", std::nullopt},
                 {"-5", std::nullopt},
                 {"12x", std::nullopt},
                 {"+", std::nullopt},
                 {"", std::nullopt},
                 {" 5", std::nullopt},
                 {"++5", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parse_frame_count(c.text), c.frames) << c.text;
}

} // namespace
} // namespace vt::retro_player::entry
