// A game's cheat file (RetroArch's ".cht": option-file pairs "cheats" and "cheat<N>_<field>"):
// where it lies, the cheat list read from its pairs, and the changes the cheat commands make.
// Every change works on the pairs in memory; the caller reads the file (a missing one is an empty
// list) and writes it back with write_config.
#pragma once

#include "base/option_files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::retro_common {

struct CheatEntry {
    std::string desc;
    std::string code;
    bool enable = false;
    std::uint32_t handler = 0; // 0: the code goes to the core; 1: a memory cheat of the player's
    std::uint32_t memory_search_size = 3;
    std::uint32_t cheat_type = 1;
    std::uint32_t value = 0;
    std::uint32_t address = 0;
    std::uint32_t address_bit_position = 0;
    std::uint32_t repeat_count = 1;
    std::uint32_t repeat_add_to_value = 0;
    std::uint32_t repeat_add_to_address = 1;
    bool operator==(const CheatEntry&) const = default;
};

// A list holds at most this many cheats; a larger count reads as this.
inline constexpr std::uint32_t kMaxCheats = 100000;

// <cheats folder>/<core>/<game stem>.cht
std::string cheat_file_path(std::string_view cheats_dir, std::string_view core,
                            std::string_view game);

// A whole unsigned 32-bit number after trimming: "0x"/"0X" hexadecimal, a leading "0" octal,
// else decimal, each with an optional "+"; 0 for anything else or a value above 32 bits.
std::uint32_t parse_number(std::string_view text);

struct CheatKey {
    std::uint64_t number;
    std::string_view field;
    bool operator==(const CheatKey&) const = default;
};
// "cheat", one or more digits, "_", the field; none for any other key.
std::optional<CheatKey> parse_cheat_key(std::string_view key);

// The cheats the first "cheats" pair counts (at most kMaxCheats), each field from its last pair.
std::vector<CheatEntry> cheats_from_pairs(const Pairs& pairs);

// The count before the change: the first "cheats" value, none without that pair.
std::optional<std::uint32_t> cheat_count(const Pairs& pairs);

// Appends a cheat (off or on, handled by the core) and gives its number.
std::uint32_t add_cheat(Pairs& pairs, std::string_view desc, std::string_view code, bool enable);
// A new description and code for a cheat below the count; false (nothing changed) otherwise.
bool edit_cheat(Pairs& pairs, std::uint32_t index, std::string_view desc, std::string_view code);
// Switches a cheat on or off; the number isn't checked against the count.
void set_cheat_enabled(Pairs& pairs, std::uint32_t index, bool enable);
// Removes a cheat below the count with all its pairs and renumbers the ones after it; false
// (nothing changed) otherwise.
bool delete_cheat(Pairs& pairs, std::uint32_t index);
// Removes every pair of one cheat, whatever its field.
void remove_cheat_pairs(Pairs& pairs, std::uint64_t index);

} // namespace vt::retro_common
