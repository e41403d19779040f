// Lengths and counts are compared with the bytes left in 64 bits, so no count read from the file
// can overflow a position or ask for more room than the file could fill.
#include "retro/rdb.h"

#include "retro/titles.h"
#include "runtime/text.h"
#include "runtime/utf8.h"

#include <fstream>
#include <iterator>

namespace vt::rdb {
namespace {

using Result = tl::expected<RdbValue, std::string>;

tl::unexpected<std::string> failure(const char* why) {
    return tl::unexpected(std::string(why));
}

// The big-endian number of width bytes at pos, pos moved past it.
tl::expected<std::uint64_t, std::string> read_be_uint(std::string_view buffer, std::size_t& pos,
                                                      std::size_t width) {
    // Relies on pos never being past the end, or the subtraction would wrap. On failure pos stays
    // where it was.
    if (buffer.size() - pos < width) return failure("the data ends inside a number");
    std::uint64_t n = 0;
    // The bytes 01 2C give (1 << 8) | 0x2C = 300. Without the unsigned cast a byte above 0x7F
    // could turn negative and set all the higher bits.
    for (std::size_t i = 0; i < width; ++i)
        n = (n << 8) | static_cast<unsigned char>(buffer[pos + i]);
    pos += width;
    return n;
}

// Reads the low width bytes of n as two's complement; n must have no bits above them. For width 1,
// 0xFE ^ 0x80 is 0x7E (126), less 128 gives -2, while 0x05 becomes 0x85 (133), less 128 gives 5.
std::int64_t sign_extend(std::uint64_t n, std::size_t width) {
    const unsigned bits = unsigned(width * 8);
    if (bits == 64) return static_cast<std::int64_t>(n);
    const std::uint64_t sign = std::uint64_t(1) << (bits - 1);
    return static_cast<std::int64_t>((n ^ sign) - sign);
}

// The view points into buffer and is good only as long as buffer is. The length is compared before
// it is narrowed to size_t, so the cast loses nothing.
tl::expected<std::string_view, std::string> read_bytes(std::string_view buffer, std::size_t& pos,
                                                       std::uint64_t length) {
    if (length > buffer.size() - pos) return failure("the data ends inside a text");
    const auto bytes = buffer.substr(pos, std::size_t(length));
    pos += std::size_t(length);
    return bytes;
}

// length counts the raw bytes in the file, and pos moves by that, whatever length the cleaned text
// has.
Result read_str(std::string_view buffer, std::size_t& pos, std::uint64_t length) {
    auto bytes = read_bytes(buffer, pos, length);
    if (!bytes) return tl::unexpected(bytes.error());
    RdbValue v;
    v.kind = RdbValue::Kind::Text;
    v.text = utf8::lossy(*bytes);
    return v;
}

Result read_any(std::string_view buffer, std::size_t& pos, int depth);

// Pairs are kept in file order, repeated keys included; choosing between them is left to entry_of.
// A count larger than the data fails at the first read past the end.
Result read_map(std::string_view buffer, std::size_t& pos, std::uint64_t count, int depth) {
    RdbValue v;
    v.kind = RdbValue::Kind::Map;
    // Each pair takes at least two bytes: a damaged count can't ask for more than that.
    v.map.reserve(std::size_t(std::min<std::uint64_t>(count, (buffer.size() - pos) / 2)));
    for (std::uint64_t i = 0; i < count; ++i) {
        auto key = read_any(buffer, pos, depth + 1);
        if (!key) return key;
        auto value = read_any(buffer, pos, depth + 1);
        if (!value) return value;
        v.map.push_back({std::move(*key), std::move(*value)});
    }
    return v;
}

// Elements carry no total size in bytes, so each must be decoded to find where the array ends.
// They are then dropped, and the value returned tells only that an array stood here.
Result skip_array(std::string_view buffer, std::size_t& pos, std::uint64_t count, int depth) {
    for (std::uint64_t i = 0; i < count; ++i)
        if (auto element = read_any(buffer, pos, depth + 1); !element) return element;
    RdbValue v;
    v.kind = RdbValue::Kind::Array;
    return v;
}

Result integer(std::int64_t n) {
    RdbValue v;
    v.kind = RdbValue::Kind::Integer;
    v.integer = n;
    return v;
}

// A counted form: count (or length) in width bytes, then its body.
template <class Body>
Result counted(std::string_view buffer, std::size_t& pos, std::size_t width, Body body) {
    // By the time body runs, pos is past the count and at the first byte of the content.
    auto count = read_be_uint(buffer, pos, width);
    if (!count) return tl::unexpected(count.error());
    return body(*count);
}

// Decodes one value, its type byte first; the type bytes are those of MessagePack. Maps and arrays
// call back here with depth + 1, and the limit keeps a damaged file from exhausting the stack.
// After a failure pos may stand in the middle of a value, so reading can't go on from there.
Result read_any(std::string_view buffer, std::size_t& pos, int depth) {
    if (depth > kMaxDepth) return failure("the values nest too deep");
    if (pos >= buffer.size()) return failure("the data ends before a value");
    const auto type = static_cast<unsigned char>(buffer[pos++]);
    // These capture pos by reference, so the body moves the same position that the type byte and
    // the count were read from.
    const auto map = [&](std::uint64_t n) { return read_map(buffer, pos, n, depth); };
    const auto array = [&](std::uint64_t n) { return skip_array(buffer, pos, n, depth); };
    const auto str = [&](std::uint64_t n) { return read_str(buffer, pos, n); };
    // The bytes are checked and stepped over but not kept.
    const auto bin = [&](std::uint64_t n) -> Result {
        if (auto bytes = read_bytes(buffer, pos, n); !bytes) return tl::unexpected(bytes.error());
        RdbValue v;
        v.kind = RdbValue::Kind::Binary;
        return v;
    };
    // The tests must stay in this order, as each relies on the ones before. 0x82 passes the first
    // and is a map of 2 pairs, 0x93 an array of 3, 0xA5 a text of 5 bytes, and 0xFF the number -1.
    // The switch is left with 0xC0 to 0xDF.
    if (type <= 0x7F) return integer(type);
    if (type <= 0x8F) return map(type & 0x0F);
    if (type <= 0x9F) return array(type & 0x0F);
    if (type <= 0xBF) return str(type & 0x1F);
    if (type >= 0xE0) return integer(static_cast<std::int8_t>(type));
    switch (type) {
    case 0xC0:
        return RdbValue{};
    case 0xC2:
    case 0xC3: {
        RdbValue v;
        v.kind = RdbValue::Kind::Bool;
        v.flag = type == 0xC3;
        return v;
    }
    case 0xC4:
        return counted(buffer, pos, 1, bin);
    case 0xC5:
        return counted(buffer, pos, 2, bin);
    case 0xC6:
        return counted(buffer, pos, 4, bin);
    case 0xCC:
    case 0xCD:
    case 0xCE:
    case 0xCF: {
        // The type byte gives the width: 0xCC is 1 byte, 0xCD 2, 0xCE 4 and 0xCF 8.
        auto n = read_be_uint(buffer, pos, std::size_t(1) << (type - 0xCC));
        if (!n) return tl::unexpected(n.error());
        return integer(static_cast<std::int64_t>(*n));
    }
    case 0xD0:
    case 0xD1:
    case 0xD2:
    case 0xD3: {
        // Same doubling as above, but the sign must be carried up: 0xD1 with FF FE reads 65534 and
        // becomes -2.
        const std::size_t width = std::size_t(1) << (type - 0xD0);
        auto n = read_be_uint(buffer, pos, width);
        if (!n) return tl::unexpected(n.error());
        return integer(sign_extend(*n, width));
    }
    case 0xD9:
        return counted(buffer, pos, 1, str);
    case 0xDA:
        return counted(buffer, pos, 2, str);
    case 0xDB:
        return counted(buffer, pos, 4, str);
    case 0xDC:
        return counted(buffer, pos, 2, array);
    case 0xDD:
        return counted(buffer, pos, 4, array);
    case 0xDE:
        return counted(buffer, pos, 2, map);
    case 0xDF:
        return counted(buffer, pos, 4, map);
    default:
        // The size of an unknown form isn't known here, so it can't be skipped and the whole read
        // fails.
        return failure("the value's form isn't one a game database uses");
    }
}

bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// The entry's fields and its "rom_name"; none without a usable name. A pair whose value is of
// another kind is passed over; of two pairs with one key the later counts.
std::optional<std::pair<DatabaseEntry, std::optional<std::string>>> entry_of(RdbValue& record) {
    // Texts are moved out of the record, which is spent afterwards. A year or player count stored
    // as text is passed over, since those need an integer.
    DatabaseEntry e;
    std::optional<std::string> rom_name;
    for (auto& [key, value] : record.map) {
        if (key.kind != RdbValue::Kind::Text) continue;
        const std::string& k = key.text;
        if (value.kind == RdbValue::Kind::Text) {
            if (k == "name")
                e.name = std::move(value.text);
            else if (k == "genre")
                e.genre = std::move(value.text);
            else if (k == "developer")
                e.developer = std::move(value.text);
            else if (k == "publisher")
                e.publisher = std::move(value.text);
            else if (k == "franchise")
                e.franchise = std::move(value.text);
            else if (k == "rom_name")
                rom_name = std::move(value.text);
        } else if (value.kind == RdbValue::Kind::Integer) {
            if (k == "releaseyear")
                e.releaseyear = value.integer;
            else if (k == "users")
                e.users = value.integer;
        }
    }
    if (e.name.empty()) return std::nullopt;
    return std::pair{std::move(e), std::move(rom_name)};
}

// The entry first indexed under key stays unless the new one scores strictly higher.
void index_entry(std::unordered_map<std::string, std::size_t>& map, std::string key, std::size_t at,
                 const GameDatabase& db) {
    // The entry at position at must already be in db.entries, because its score is read here.
    // Positions are stored rather than pointers, as the vector may move while it grows.
    auto [it, added] = map.try_emplace(std::move(key), at);
    if (!added && entry_score(db.entries[it->second]) < entry_score(db.entries[at]))
        it->second = at;
}

} // namespace

// Depth starts at 1, so values may nest kMaxDepth levels and one more fails.
tl::expected<RdbValue, std::string> read_value(std::string_view buffer, std::size_t& pos) {
    return read_any(buffer, pos, 1);
}

// Ranks entries that share a key. A plain release with year, genre and a "(USA" mark gets 100 + 10
// + 10 + 5 = 125.
std::uint32_t entry_score(const DatabaseEntry& entry) {
    const std::string name = text::lower(entry.name);
    static constexpr std::string_view kLesser[] = {"hack",  "translat", "(beta",   "(proto",
                                                   "(demo", "(sample",  "(pirate", "(unl"};
    std::uint32_t score = 100;
    // The marks take away the base and must be looked for before the extras are added. A marked
    // entry reaches at most 35, so it never beats an unmarked one, which has at least 100. The
    // open brackets have no closing one so that "(beta 2)" matches too.
    for (auto part : kLesser)
        if (holds(name, part)) score = 0;
    score += entry.releaseyear ? 10 : 0;
    score += entry.genre ? 10 : 0;
    score += entry.developer ? 10 : 0;
    if (holds(name, "(usa") || holds(name, "(world")) score += 5;
    return score;
}

// Reads records from byte 16 up to the position given in the header. Data that is too short or has
// another signature gives an empty database.
GameDatabase parse_database(std::string_view bytes) {
    GameDatabase db;
    if (bytes.size() < 16 || !bytes.starts_with("RARCHDB")) return db;
    std::size_t pos = 8;
    // The size check above guarantees these 8 bytes, so the result can be used without a test.
    const std::uint64_t metadata = *read_be_uint(bytes, pos, 8);
    // A position past the end is cut to the data's size; one of 16 or less means no records.
    const std::uint64_t end = std::min<std::uint64_t>(metadata, bytes.size());
    pos = 16;
    while (pos < end) {
        auto record = read_value(bytes, pos);
        // A damaged record hides where the next one starts, so reading stops, and the entries
        // found so far are kept.
        if (!record || record->kind != RdbValue::Kind::Map) break;
        auto entry = entry_of(*record);
        // Here pos is already past the record, so a nameless one can simply be skipped.
        if (!entry) continue;
        const std::size_t at = db.entries.size();
        db.entries.push_back(std::move(entry->first));
        if (const auto& rom = entry->second) {
            // Only the last extension is cut: "Game.v1.bin" is indexed as "game.v1". Without a dot
            // the whole name is used.
            const auto dot = rom->rfind('.');
            index_entry(db.by_rom_name, text::lower(std::string_view(*rom).substr(0, dot)), at, db);
        }
        index_entry(db.by_name_key, name_key(db.entries[at].name), at, db);
    }
    return db;
}

// A file that can't be opened or read gives the same empty database as one that isn't a database;
// a partly read file isn't parsed.
GameDatabase read_database(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    return parse_database(bytes);
}

// The file name is tried before the looser name key. Both keys must be made just as parse_database
// makes them, and stem comes without its extension. The pointer refers into database.entries, so
// it lasts only while the database is alive and unchanged.
const DatabaseEntry* lookup(const GameDatabase& database, std::string_view stem) {
    if (auto it = database.by_rom_name.find(text::lower(stem)); it != database.by_rom_name.end())
        return &database.entries[it->second];
    if (auto it = database.by_name_key.find(name_key(stem)); it != database.by_name_key.end())
        return &database.entries[it->second];
    return nullptr;
}

} // namespace vt::rdb
