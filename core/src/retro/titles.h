// How game names are compared: the keys of ROM file names, database names, thumbnail names and
// cheat file names, the similarity of two titles, the preference among a game's dumps, and the
// name index a game finds its thumbnail or cheat file through. Pure functions, never failing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vt::retro {

// The comparison key of a title: before the first bracket, lower-cased, "&" as "and", ", the"
// dropped, words of letters and digits, a leading "the" dropped, Roman numerals as numbers.
std::string normalize_title(std::string_view text);

// One edit (or none) apart; words under 5 bytes must be equal.
bool words_match(std::string_view a, std::string_view b);

// 0 to 1 for two normalised titles; titles whose numbers differ score 0.
double title_similarity(std::string_view a, std::string_view b);

// A file name's preference among a game's variants; smaller is better in field order.
struct RomRank {
    bool tagged = false; // pre-release, unlicensed, pirate, hack or bad dump
    int region = 4;      // 0 USA, 1 World/Canada, 2 Europe, 3 Japan, 4 other
    std::size_t length = 0;
    auto operator<=>(const RomRank&) const = default;
};
RomRank rank_rom_name(std::string_view name);

// In list order, every name whose normalised title scores above 0.4 against key (a normalised
// title), with its score.
std::vector<std::pair<double, std::string>>
find_similar_title(const std::vector<std::string>& names, std::string_view key);

// The names of one thumbnail repository (or cheat folder), built once and then only read; the
// match cache alone changes, under its own lock, held only to look up and to store.
struct NameIndex {
    struct Key {
        std::string key;
        std::vector<std::string> words;
        std::size_t best = 0; // into names: the best of the key's names
    };
    std::vector<std::string> names;
    std::unordered_set<std::string_view> name_set; // views into names
    std::vector<Key> keys;
    std::unordered_map<std::string_view, std::size_t> by_key; // into keys
    // Keys by their numbers (the digit words sorted and joined): only keys with the same numbers
    // can be similar.
    std::unordered_map<std::string, std::vector<std::size_t>> by_numbers;

    mutable std::mutex cache_lock;
    mutable std::unordered_map<std::string, std::optional<std::string>> cache;
};

std::shared_ptr<const NameIndex> build_name_index(std::vector<std::string> names);

// The best name of the index for a game: its primary name (database name, else file stem) as it
// stands, else by exact key, else by the most similar key (0.8 or more). Answers, none too, are
// cached for the life of the index.
std::optional<std::string> match_name_in_index(const NameIndex& index, std::string_view primary,
                                               std::string_view title);

} // namespace vt::retro

namespace vt::rdb {

// The game databases' key of a name: its letters and digits outside brackets, lower-cased.
std::string name_key(std::string_view text);

} // namespace vt::rdb
