/*
 * Translates raw button numbers into the remote layer's text codes, and those codes into a
 * built-in action or a readable label. Incoming numbers go through key_code or hid_usage_code. The
 * resulting text is later handed to default_action and button_label, which parse the hexadecimal
 * part back into a number or compare the whole text. The constant tables are the only data, so
 * nothing here needs a lock or a call order. The spellings are a contract between both halves: a
 * code written differently by a producer no longer finds its action or label.
 */
#include "remotes/codes.h"

#include <fmt/format.h>

#include <cctype>
#include <charconv>

namespace vt::remotes {
namespace {

template <class K> struct Row {
    K key;
    std::string_view value;
};

// Scans from the top, so the first of two rows with equal keys would win. K is deduced from the
// rows and from the key, so both must have the same type: a 32-bit table needs a std::uint32_t
// key. The returned view points at a string literal and stays valid for the whole run.
template <class K, std::size_t N>
std::optional<std::string_view> look_up(const Row<K> (&rows)[N], const K& key) {
    for (const auto& row : rows)
        if (row.key == key) return row.value;
    return std::nullopt;
}

// The consumer texts must match what hid_usage_code writes, four lower-case digits: 0xB3 gives
// "consumer:00cd", just as page 0x0C with usage 0xCD does. A different spelling would split one
// button into two codes with separate mappings.
constexpr Row<std::uint16_t> kVirtualKeys[] = {
    {0x08, "key:backspace"},   {0x0D, "key:enter"},     {0x1B, "key:escape"},
    {0x20, "key:space"},       {0x24, "key:home"},      {0x25, "key:left"},
    {0x26, "key:up"},          {0x27, "key:right"},     {0x28, "key:down"},
    {0x5D, "key:contextMenu"}, {0xA6, "consumer:0224"}, {0xA7, "consumer:0225"},
    {0xA8, "consumer:0227"},   {0xA9, "consumer:0226"}, {0xAA, "consumer:0221"},
    {0xAB, "consumer:022a"},   {0xAC, "consumer:0223"}, {0xAD, "consumer:00e2"},
    {0xAE, "consumer:00ea"},   {0xAF, "consumer:00e9"}, {0xB0, "consumer:00b5"},
    {0xB1, "consumer:00b6"},   {0xB2, "consumer:00b7"}, {0xB3, "consumer:00cd"},
};

// Letters and the digits 1 to 9 are computed in keyboard_usage_code. Zero needs a row because its
// usage, 0x27, follows that of 9, so the arithmetic from '1' would not reach '0'.
constexpr Row<std::uint16_t> kKeyboardUsages[] = {
    {0x27, "key:0"},      {0x28, "key:enter"}, {0x29, "key:escape"},      {0x2A, "key:backspace"},
    {0x2C, "key:space"},  {0x4A, "key:home"},  {0x4F, "key:right"},       {0x50, "key:left"},
    {0x51, "key:down"},   {0x52, "key:up"},    {0x58, "key:numpadEnter"}, {0x65, "key:contextMenu"},
    {0x77, "key:select"},
};

// Several usages may share an action, as 0x046, 0x094 and 0x224 do with "back". A usage without a
// row has no built-in action even when kConsumerLabels names it, as with 0x030.
constexpr Row<std::uint32_t> kConsumerActions[] = {
    {0x040, "menu"}, {0x041, "select"},   {0x042, "up"},          {0x043, "down"},
    {0x044, "left"}, {0x045, "right"},    {0x046, "back"},        {0x094, "back"},
    {0x224, "back"}, {0x08D, "calendar"}, {0x09C, "channelUp"},   {0x09D, "channelDown"},
    {0x0B0, "play"}, {0x0B1, "pause"},    {0x0B3, "fastForward"}, {0x0B4, "rewind"},
    {0x0B5, "next"}, {0x0B6, "previous"}, {0x0B7, "stop"},        {0x0CD, "playPause"},
    {0x0E2, "mute"}, {0x0E9, "volumeUp"}, {0x0EA, "volumeDown"},  {0x221, "search"},
    {0x223, "home"}, {0x22A, "library"},
};

constexpr Row<std::uint32_t> kDesktopActions[] = {{0x84, "menu"}, {0x85, "home"}, {0x86, "menu"}};

constexpr Row<std::string_view> kExactActions[] = {
    {"key:up", "up"},
    {"hat:up", "up"},
    {"key:down", "down"},
    {"hat:down", "down"},
    {"key:left", "left"},
    {"hat:left", "left"},
    {"key:right", "right"},
    {"hat:right", "right"},
    {"key:enter", "select"},
    {"key:select", "select"},
    {"key:numpadEnter", "select"},
    {"mouse:left", "select"},
    {"button:1", "select"},
    {"key:escape", "back"},
    {"key:backspace", "back"},
    {"button:2", "back"},
    {"key:home", "home"},
    {"key:contextMenu", "menu"},
    {"key:space", "playPause"},
};

constexpr Row<std::uint32_t> kConsumerLabels[] = {
    {0x030, "Power"},
    {0x040, "Menu"},
    {0x041, "OK"},
    {0x042, "D-pad up"},
    {0x043, "D-pad down"},
    {0x044, "D-pad left"},
    {0x045, "D-pad right"},
    {0x046, "Menu back"},
    {0x060, "Info"},
    {0x08D, "Guide"},
    {0x094, "Exit"},
    {0x09C, "Channel up"},
    {0x09D, "Channel down"},
    {0x0B0, "Play"},
    {0x0B1, "Pause"},
    {0x0B3, "Fast-forward"},
    {0x0B4, "Rewind"},
    {0x0B5, "Next"},
    {0x0B6, "Previous"},
    {0x0B7, "Stop"},
    {0x0CD, "Play/Pause"},
    {0x0E2, "Mute"},
    {0x0E9, "Volume up"},
    {0x0EA, "Volume down"},
    {0x221, "Search / Assistant"},
    {0x223, "Home"},
    {0x224, "Back"},
    {0x225, "Forward"},
    {0x226, "Browser stop"},
    {0x227, "Refresh"},
    {0x22A, "Favorites"},
};

constexpr Row<std::uint32_t> kDesktopLabels[] = {{0x81, "Power"},
                                                 {0x82, "Sleep"},
                                                 {0x84, "Context menu"},
                                                 {0x85, "Main menu"},
                                                 {0x86, "App menu"}};

constexpr Row<std::string_view> kKeyLabels[] = {
    {"key:up", "Up"},
    {"key:down", "Down"},
    {"key:left", "Left"},
    {"key:right", "Right"},
    {"key:home", "Home key"},
    {"key:enter", "Enter / OK"},
    {"key:space", "Space"},
    {"key:escape", "Escape"},
    {"key:select", "Select"},
    {"key:backspace", "Backspace"},
    {"key:numpadEnter", "Keypad Enter"},
    {"key:contextMenu", "Menu key"},
};

constexpr Row<std::string_view> kMouseLabels[] = {
    {"mouse:left", "OK (air-mouse click)"},
    {"mouse:right", "Right click"},
    {"mouse:middle", "Middle click"},
};

// The hexadecimal number after prefix, in either case; none when code has another prefix or the
// rest is not a number (empty, a sign, other characters, or too large).
std::optional<std::uint32_t> hex_after(std::string_view code, std::string_view prefix) {
    if (!code.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = code.substr(prefix.size());
    if (rest.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value, 16);
    // Both tests are needed: ec reports a text without digits or a number over 32 bits, while
    // "12zz" parses as 0x12 without an error and only the end pointer shows the leftover
    // characters.
    if (ec != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    return value;
}

// The cast matters because std::toupper is undefined for negative values other than EOF, which a
// plain char above 0x7F can be.
char upper(char c) {
    return char(std::toupper(static_cast<unsigned char>(c)));
}

} // namespace

// Named keys come first, then the digit, letter and function key ranges, whose names are computed
// from the offset: 0x41 gives "key:a", and 0x7B gives 0x7B - 0x70 + 1 = 12, so "key:f12". Anything
// else keeps its number, as in "vk:ba", so every key still has a code.
std::string key_code(std::uint16_t vk) {
    if (auto named = look_up(kVirtualKeys, vk)) return std::string(*named);
    if (vk >= 0x30 && vk <= 0x39) return fmt::format("key:{}", char('0' + (vk - 0x30)));
    if (vk >= 0x41 && vk <= 0x5A) return fmt::format("key:{}", char('a' + (vk - 0x41)));
    if (vk >= 0x70 && vk <= 0x7B) return fmt::format("key:f{}", vk - 0x70 + 1);
    return fmt::format("vk:{:02x}", vk);
}

std::string keyboard_usage_code(std::uint16_t usage) {
    if (usage >= 0x04 && usage <= 0x1D) return fmt::format("key:{}", char('a' + (usage - 0x04)));
    if (usage >= 0x1E && usage <= 0x26) return fmt::format("key:{}", char('1' + (usage - 0x1E)));
    if (auto named = look_up(kKeyboardUsages, usage)) return std::string(*named);
    return fmt::format("usage:07:{:04x}", usage);
}

std::optional<std::string> hid_usage_code(std::uint16_t page, std::uint16_t usage) {
    switch (page) {
    case 0x01:
        if (usage >= 0x80 && usage <= 0x8F) return fmt::format("desktop:{:04x}", usage);
        // The hat usages run up, down, right, left, so the last two can't be swapped to match the
        // usual left, right order.
        if (usage == 0x90) return "hat:up";
        if (usage == 0x91) return "hat:down";
        if (usage == 0x92) return "hat:right";
        if (usage == 0x93) return "hat:left";
        return std::nullopt;
    case 0x07:
        return keyboard_usage_code(usage);
    case 0x09:
        // The button number is decimal, unlike the hexadecimal of the other pages: usage 10 is
        // "button:10". The "button:1" and "button:2" rows of kExactActions rely on this form.
        return fmt::format("button:{}", usage);
    case 0x0C:
        return fmt::format("consumer:{:04x}", usage);
    default:
        return fmt::format("usage:{:02x}:{:04x}", page, usage);
    }
}

std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes)
        out += fmt::format("{:02x}", b);
    return out;
}

std::optional<std::string_view> default_action(std::string_view code) {
    if (code.size() > 8 && code.starts_with("consumer:")) {
        // The number is compared, not the text, so "consumer:cd" and "consumer:00CD" both find
        // "playPause". Once the number parses, the table's answer is final, even when it is none.
        if (auto usage = hex_after(code, "consumer:")) return look_up(kConsumerActions, *usage);
    }
    if (auto usage = hex_after(code, "desktop:")) return look_up(kDesktopActions, *usage);
    return look_up(kExactActions, code);
}

std::string button_label(std::string_view code) {
    if (auto usage = hex_after(code, "consumer:")) {
        if (auto label = look_up(kConsumerLabels, *usage)) return std::string(*label);
        // The width counts the "0x", so usage 0x9 is shown as 0x009. The system button below has a
        // width of four, giving 0x8a for usage 0x8A.
        return fmt::format("Media button {:#05x}", *usage);
    }
    if (auto usage = hex_after(code, "desktop:")) {
        if (auto label = look_up(kDesktopLabels, *usage)) return std::string(*label);
        return fmt::format("System button {:#04x}", *usage);
    }
    if (code.starts_with("key:")) {
        if (auto label = look_up(kKeyLabels, code)) return std::string(*label);
        // Keys without a row show their own name with the first letter raised: "key:a" becomes "A"
        // and "key:f5" becomes "F5". The empty check guards name[0] against a bare "key:".
        std::string name(code.substr(4));
        if (!name.empty()) name[0] = upper(name[0]);
        return name;
    }
    if (auto label = look_up(kMouseLabels, code)) return std::string(*label);
    const auto rest = [&](std::string_view prefix) {
        return std::string(code.substr(prefix.size()));
    };
    if (code.starts_with("button:")) return "Button " + rest("button:");
    if (code.starts_with("hat:")) return "D-pad " + rest("hat:");
    if (code.starts_with("scan:")) return "Key (scan " + rest("scan:") + ")";
    if (code.starts_with("vendor:")) return "Special button";
    if (code.starts_with("vk:")) return "Key " + rest("vk:");
    if (code.starts_with("ev:")) return "Key code " + rest("ev:");
    // A code of no known form, such as "usage:07:0064", is its own label.
    return std::string(code);
}

} // namespace vt::remotes
