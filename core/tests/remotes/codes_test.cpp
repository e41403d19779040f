/*
 * Holds the button code functions to fixed tables of input and expected result. key_code and
 * hid_usage_code turn raw numbers into text codes, and default_action and button_label take such
 * codes and give an action or a text to show. The tests share no state and each call stands alone,
 * so a new rule needs only a new row.
 */
#include "remotes/codes.h"

#include <gtest/gtest.h>

#include <array>

namespace vt::remotes {
namespace {

TEST(KeyCode, NamesLettersFunctionKeysAndMediaKeysAndWritesTheRestAsHex) {
    // The rows sit on the edges of the ranges: 0x7B is still f12, while 0x7C falls through to hex.
    // Hex has at least two digits, so 0x05 gives "vk:05" and 0x1234 keeps all four. Media keys
    // give consumer codes, so 0xB3 shares its action with the same button reported over HID.
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0x41, "key:a"},           {0x5A, "key:z"},         {0x30, "key:0"},
        {0x39, "key:9"},           {0x70, "key:f1"},        {0x7B, "key:f12"},
        {0x7C, "vk:7c"},           {0x05, "vk:05"},         {0x0D, "key:enter"},
        {0x5D, "key:contextMenu"}, {0xB3, "consumer:00cd"}, {0xAB, "consumer:022a"},
        {0x1234, "vk:1234"},
    };
    // A failing row is named by its number in decimal, so 0x7C shows as 124, and the remaining
    // rows still run.
    for (const auto& [vk, code] : cases)
        EXPECT_EQ(key_code(vk), code) << vk;
}

TEST(HidUsageCode, EachPageHasItsFormAndAxesHaveNone) {
    struct Case {
        std::uint16_t page, usage;
        std::optional<std::string> code;
    };
    // Keyboard usages run 1 to 9 and then 0, so 0x1E is "key:1" and 0x27 is "key:0". Button
    // numbers are written in decimal, the other numbers in hex, with at least two digits for a
    // page and four for a usage.
    const Case cases[] = {
        {0x01, 0x30, std::nullopt},      {0x01, 0x85, "desktop:0085"},
        {0x01, 0x90, "hat:up"},          {0x01, 0x92, "hat:right"},
        {0x01, 0x93, "hat:left"},        {0x07, 0x04, "key:a"},
        {0x07, 0x1E, "key:1"},           {0x07, 0x27, "key:0"},
        {0x07, 0x58, "key:numpadEnter"}, {0x07, 0x39, "usage:07:0039"},
        {0x09, 12, "button:12"},         {0x0C, 0x223, "consumer:0223"},
        {0xFF00, 1, "usage:ff00:0001"},  {0x0D, 0x42, "usage:0d:0042"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hid_usage_code(c.page, c.usage), c.code) << c.page << "/" << c.usage;
}

TEST(HexBytes, TwoLowerCaseDigitsEach) {
    const std::array<std::uint8_t, 4> bytes{0x01, 0x00, 0xAB, 0xFF};
    // Leading zeros are kept, so the text is twice as long as the input and no two inputs share a
    // text.
    EXPECT_EQ(hex_bytes(bytes), "0100abff");
    EXPECT_EQ(hex_bytes({}), "");
}

TEST(DefaultAction, ReadsHexOfEitherCaseAndGivesNoneOutsideItsTables) {
    // The digits after "consumer:" are read as a number, so "00CD", "00cd" and "cd" meet in one
    // entry, while missing or invalid digits give no action. The prefix is compared exactly:
    // "Key:up" finds nothing.
    const std::pair<const char*, std::optional<std::string_view>> cases[] = {
        {"consumer:00CD", "playPause"},   {"consumer:00cd", "playPause"},
        {"consumer:cd", "playPause"},     {"consumer:zz", std::nullopt},
        {"consumer:0030", std::nullopt},  {"consumer:", std::nullopt},
        {"consumer:0224", "back"},        {"consumer:0046", "back"},
        {"desktop:0085", "home"},         {"desktop:0084", "menu"},
        {"desktop:0081", std::nullopt},   {"mouse:right", std::nullopt},
        {"mouse:left", "select"},         {"button:2", "back"},
        {"key:space", "playPause"},       {"hat:left", "left"},
        {"vendor:01:00ff", std::nullopt}, {"Key:up", std::nullopt},
    };
    for (const auto& [code, action] : cases)
        EXPECT_EQ(default_action(code), action) << code;
}

TEST(ButtonLabel, FollowsTheFirstRuleThatMatches) {
    // Widths differ by kind: an unnamed media button shows at least three hex digits, a system
    // button two. A code that matches no rule comes back unchanged, and "key:" with nothing after
    // it gives an empty label.
    const std::pair<const char*, const char*> cases[] = {
        {"consumer:0030", "Power"},
        {"consumer:00b8", "Media button 0x0b8"},
        {"consumer:0221", "Search / Assistant"},
        {"consumer:1234", "Media button 0x1234"},
        {"desktop:0082", "Sleep"},
        {"desktop:008f", "System button 0x8f"},
        {"desktop:0001", "System button 0x01"},
        {"vendor:01:00ff", "Special button"},
        {"usage:07:0039", "usage:07:0039"},
        {"key:f5", "F5"},
        {"key:a", "A"},
        {"key:", ""},
        {"key:enter", "Enter / OK"},
        {"mouse:left", "OK (air-mouse click)"},
        {"button:3", "Button 3"},
        {"hat:up", "D-pad up"},
        {"scan:e01d", "Key (scan e01d)"},
        {"vk:7c", "Key 7c"},
        {"ev:183", "Key code 183"},
        {"something", "something"},
    };
    for (const auto& [code, label] : cases)
        EXPECT_EQ(button_label(code), label) << code;
}

} // namespace
} // namespace vt::remotes
