/*
 * Reads a core's key and value text into a map and tells which of the system files it requires are
 * absent. read_core_info builds the file name from the core's path and hands the text to
 * parse_core_info; missing_firmware then looks up numbered keys in that map, and firmware_message
 * words its result for the player. A missing file, invalid UTF-8 or an unusable count ends in an
 * empty map or a count of 0, and then no firmware is reported as missing.
 */
#include "content/core_info.h"

#include "base/files.h"
#include "base/paths.h"
#include "base/text.h"

#include <charconv>
#include <filesystem>
#include <set>

namespace vt::retro_player::content {

namespace {

std::string_view ascii_trim(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// An optional "+" and then only digits, within 64 bits; anything else counts as 0.
std::uint64_t firmware_count(const CoreInfo& info) {
    const auto found = info.find("firmware_count");
    if (found == info.end()) return 0;
    std::string_view text = found->second;
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    std::uint64_t count = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    return ec == std::errc() && end == text.data() + text.size() ? count : 0;
}

} // namespace

CoreInfo parse_core_info(std::string_view text) {
    CoreInfo info;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = ascii_trim(line.substr(0, equals));
        if (key.empty() || key.starts_with('#')) continue;
        std::string_view value = ascii_trim(line.substr(equals + 1));
        // Quotes are stripped from both ends in any number, and the line was split at its first
        // "=", so k = "a=b" gives a=b.
        while (value.starts_with('"'))
            value.remove_prefix(1);
        while (value.ends_with('"'))
            value.remove_suffix(1);
        info[std::string(key)] = std::string(value);
    }
    return info;
}

CoreInfo read_core_info(std::string_view info_dir, std::string_view core_path) {
    const std::string stem = retro_common::text::lossy_utf8(
        std::filesystem::path(std::string(core_path)).stem().string());
    const auto text = retro_common::read_file(retro_common::join_path(info_dir, stem + ".info"));
    if (!text || !retro_common::text::valid_utf8(*text)) return {};
    return parse_core_info(*text);
}

std::vector<std::string> missing_firmware(const CoreInfo& info, std::string_view system_dir) {
    const std::uint64_t count = firmware_count(info);
    // Only the numbers that have a path key can add to the list, so those are visited (in number
    // order) in place of every number below a count that a damaged file may make huge.
    std::set<std::uint64_t> numbers;
    for (const auto& [key, value] : info) {
        if (!key.starts_with("firmware") || !key.ends_with("_path")) continue;
        // The prefix has 8 characters and the suffix 5, and they can't overlap, so the length
        // never drops below 0: "firmware12_path" has 15, leaving 2 for "12".
        const std::string_view digits = std::string_view(key).substr(8, key.size() - 8 - 5);
        // A leading zero is refused because the number is turned back into a key below:
        // "firmware01_path" would give 1, and info.at would throw when there is no
        // "firmware1_path".
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
            (digits.size() > 1 && digits.front() == '0'))
            continue;
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // Numbers start at 0, so a count of 2 covers firmware0 and firmware1.
        if (ec == std::errc() && end == digits.data() + digits.size() && n < count)
            numbers.insert(n);
    }
    std::vector<std::string> missing;
    for (const std::uint64_t n : numbers) {
        const std::string prefix = "firmware" + std::to_string(n);
        const std::string& path = info.at(prefix + "_path");
        const auto optional = info.find(prefix + "_opt");
        // Without an _opt key, or with any value but exactly "true", the file counts as required.
        if (optional != info.end() && optional->second == "true") continue;
        std::error_code ec;
        const std::filesystem::path full(retro_common::join_path(system_dir, path));
        // symlink_status looks at the link itself, so a link counts as present even when its
        // target is gone.
        if (std::filesystem::exists(std::filesystem::symlink_status(full, ec))) continue;
        missing.push_back(path);
    }
    return missing;
}

std::string firmware_message(const std::vector<std::string>& missing, std::string_view system_dir) {
    std::string list;
    for (const auto& path : missing)
        list += (list.empty() ? "" : ", ") + path;
    return "This game needs its BIOS file (" + list + ") in " + std::string(system_dir) + ".";
}

} // namespace vt::retro_player::content
