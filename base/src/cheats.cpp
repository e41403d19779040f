/*
 * Reads and edits a cheat list held as ordered key/value pairs. Reading takes the count from
 * "cheats", makes that many default entries, then routes each numbered pair through
 * parse_cheat_key() and set_field(). The editing functions build their keys with cheat_key() and
 * change the same pairs in place, so "cheats" and the numbering have to move together.
 */
#include "base/cheats.h"

#include "base/paths.h"
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace vt::retro_common {
namespace {

std::string cheat_key(std::uint64_t index, std::string_view field) {
    return "cheat" + std::to_string(index) + "_" + std::string(field);
}

bool digits_of_base(std::string_view s, int base) {
    // The empty check matters because all_of is true for an empty range.
    return !s.empty() && std::all_of(s.begin(), s.end(), [base](char c) {
        if (base == 8) return c >= '0' && c <= '7';
        if (base == 10) return c >= '0' && c <= '9';
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// Unknown fields are ignored. An unreadable number becomes 0 rather than the field's default, so a
// bad repeat_count gives 0, not 1.
void set_field(CheatEntry& e, std::string_view field, std::string_view value) {
    struct Numeric {
        std::string_view name;
        std::uint32_t CheatEntry::*member;
    };
    static constexpr Numeric numeric[] = {
        {"handler", &CheatEntry::handler},
        {"memory_search_size", &CheatEntry::memory_search_size},
        {"cheat_type", &CheatEntry::cheat_type},
        {"value", &CheatEntry::value},
        {"address", &CheatEntry::address},
        {"address_bit_position", &CheatEntry::address_bit_position},
        {"repeat_count", &CheatEntry::repeat_count},
        {"repeat_add_to_value", &CheatEntry::repeat_add_to_value},
        {"repeat_add_to_address", &CheatEntry::repeat_add_to_address},
    };
    if (field == "desc") {
        e.desc = value;
    } else if (field == "code") {
        e.code = value;
    } else if (field == "enable") {
        // The match is exact: "True" or a padded "1" switches the cheat off.
        e.enable = value == "1" || value == "true";
    } else {
        for (const auto& n : numeric)
            if (n.name == field) e.*(n.member) = parse_number(value);
    }
}

} // namespace

std::string cheat_file_path(std::string_view cheats_dir, std::string_view core,
                            std::string_view game) {
    return join_path(join_path(cheats_dir, core), game_stem(game) + ".cht");
}

std::uint32_t parse_number(std::string_view text) {
    std::string_view s = text::trim(text);
    int base = 10;
    // "0x1F" gives 31, "017" gives 15 and "08" gives 0, as 8 is no octal digit. A lone "0" stays
    // decimal so that its digit isn't stripped.
    if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '0') {
        base = 8;
        s.remove_prefix(1);
    }
    // from_chars takes no plus sign, so it is dropped here, after the prefix: "0x+1F" is read,
    // "+0x1F" gives 0.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (!digits_of_base(s, base)) return 0;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size()) return 0; // above 32 bits
    return value;
}

// "cheat12_desc" gives 12 and "desc"; "cheats" has no digits and gives none. The field is a view
// into the key, so it lasts only as long as that text does.
std::optional<CheatKey> parse_cheat_key(std::string_view key) {
    if (!key.starts_with("cheat")) return std::nullopt;
    std::string_view rest = key.substr(5);
    const auto digits = std::size_t(
        std::find_if(rest.begin(), rest.end(), [](char c) { return c < '0' || c > '9'; }) -
        rest.begin());
    if (digits == 0 || digits >= rest.size() || rest[digits] != '_') return std::nullopt;
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + digits, number);
    if (ec != std::errc()) return std::nullopt; // too long for 64 bits
    return CheatKey{number, rest.substr(digits + 1)};
}

std::optional<std::uint32_t> cheat_count(const Pairs& pairs) {
    for (const auto& p : pairs)
        if (p.key == "cheats") return parse_number(p.value);
    return std::nullopt;
}

std::vector<CheatEntry> cheats_from_pairs(const Pairs& pairs) {
    // Capping before the allocation keeps a huge count in the file from sizing the vector.
    const std::uint32_t count = std::min(cheat_count(pairs).value_or(0), kMaxCheats);
    std::vector<CheatEntry> cheats(count);
    for (const auto& p : pairs) {
        const auto key = parse_cheat_key(p.key);
        // The number is still 64 bits wide here, so a large one can't wrap round to a valid index.
        if (!key || key->number >= count) continue;
        set_field(cheats[key->number], key->field, p.value);
    }
    return cheats;
}

std::uint32_t add_cheat(Pairs& pairs, std::string_view desc, std::string_view code, bool enable) {
    // Numbers start at 0, so the old count is the new cheat's number: with a count of 2 the cheat
    // becomes number 2 and "cheats" becomes 3.
    const std::uint32_t n = cheat_count(pairs).value_or(0);
    set_pair(pairs, "cheats", std::to_string(std::uint64_t(n) + 1));
    set_pair(pairs, cheat_key(n, "desc"), desc);
    set_pair(pairs, cheat_key(n, "code"), code);
    set_pair(pairs, cheat_key(n, "enable"), enable ? "true" : "false");
    set_pair(pairs, cheat_key(n, "handler"), "0");
    return n;
}

bool edit_cheat(Pairs& pairs, std::uint32_t index, std::string_view desc, std::string_view code) {
    const auto count = cheat_count(pairs);
    if (!count || index >= *count) return false;
    set_pair(pairs, cheat_key(index, "desc"), desc);
    set_pair(pairs, cheat_key(index, "code"), code);
    return true;
}

// A pair written for a number at or past the count stays in the list, but cheats_from_pairs()
// skips it.
void set_cheat_enabled(Pairs& pairs, std::uint32_t index, bool enable) {
    set_pair(pairs, cheat_key(index, "enable"), enable ? "true" : "false");
}

void remove_cheat_pairs(Pairs& pairs, std::uint64_t index) {
    std::erase_if(pairs, [index](const Pair& p) {
        // Comparing parsed numbers also catches keys with leading zeros, such as "cheat03_code"
        // for 3.
        const auto key = parse_cheat_key(p.key);
        return key && key->number == index;
    });
}

bool delete_cheat(Pairs& pairs, std::uint32_t index) {
    const auto count = cheat_count(pairs);
    if (!count || index >= *count) return false;
    // Removal has to come before renumbering, or the next cheat would take this number and be
    // erased with it. Deleting 1 of 3 drops the cheat1 pairs, turns "cheat2_code" into
    // "cheat1_code" and sets the count to 2.
    remove_cheat_pairs(pairs, index);
    for (auto& p : pairs) {
        const auto key = parse_cheat_key(p.key);
        // The field views p.key itself; cheat_key() builds the whole new string before the
        // assignment replaces the old one.
        if (key && key->number > index) p.key = cheat_key(key->number - 1, key->field);
    }
    // The index check above guarantees a count of at least 1, so this can't wrap below zero.
    set_pair(pairs, "cheats", std::to_string(*count - 1));
    return true;
}

} // namespace vt::retro_common
