// libretro's game databases ("<database name>.rdb"): the "RARCHDB" header, then one MessagePack
// map per game. The reader keeps the few fields the library uses and indexes each entry by its
// ROM name and by the key of its name. Damaged or downloaded files only make it find less.
#pragma once

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vt::rdb {

// Maps and arrays deeper than this are a decode error, so a damaged file can't exhaust the stack.
inline constexpr int kMaxDepth = 64;

struct RdbPair;

// One decoded value. Binary values and arrays keep nothing (arrays are decoded and dropped).
struct RdbValue {
    enum class Kind { Nil, Bool, Integer, Text, Binary, Map, Array };
    Kind kind = Kind::Nil;
    bool flag = false;
    std::int64_t integer = 0;
    std::string text;         // invalid UTF-8 replaced by U+FFFD
    std::vector<RdbPair> map; // in file order
};

struct RdbPair {
    RdbValue key;
    RdbValue value;
};

// Decodes the value at pos and moves pos past it; on failure pos is left somewhere inside.
tl::expected<RdbValue, std::string> read_value(std::string_view buffer, std::size_t& pos);

struct DatabaseEntry {
    std::string name{};
    std::optional<std::string> genre{};
    std::optional<std::string> developer{};
    std::optional<std::string> publisher{};
    std::optional<std::string> franchise{};
    std::optional<std::int64_t> releaseyear{};
    std::optional<std::int64_t> users{};
};

// 0 to 135: 100 unless the name says hack, translation or pre-release, 10 each for a year, a
// genre and a developer, 5 for a USA or World release.
std::uint32_t entry_score(const DatabaseEntry& entry);

struct GameDatabase {
    std::vector<DatabaseEntry> entries;                       // in file order
    std::unordered_map<std::string, std::size_t> by_rom_name; // lower-cased stem of "rom_name"
    std::unordered_map<std::string, std::size_t> by_name_key; // name_key of "name"
};

// The entries of a database's bytes: empty without the header; reading stops at the first value
// that fails or isn't a map, keeping what came before.
GameDatabase parse_database(std::string_view bytes);
// The same from a file; a file that can't be read gives an empty database.
GameDatabase read_database(const std::filesystem::path& file);

// By the lower-cased stem among the ROM names, else by the stem's key among the names' keys.
const DatabaseEntry* lookup(const GameDatabase& database, std::string_view stem);

} // namespace vt::rdb
