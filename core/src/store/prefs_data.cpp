/*
 * Turns the preferences record into JSON text and back. A single table pairs each key with a
 * pointer to the member that holds it, and both directions go through that table, so a value's
 * JSON form follows from the member's C++ type. Reading parses the whole text first, then moves
 * the values one by one into a record that starts with the defaults; the first bad value fails the
 * whole read. The last two functions edit the open JSON values inside a record.
 */
#include "store/prefs_data.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <variant>

namespace vt::store {
namespace {

using Failure = tl::unexpected<std::string>;
using TextMap = std::map<std::string, std::vector<std::string>>;
using Field =
    std::variant<std::optional<std::string> PrefsData::*, std::string PrefsData::*,
                 bool PrefsData::*, std::int64_t PrefsData::*, std::int32_t PrefsData::*,
                 Json PrefsData::*, std::vector<std::string> PrefsData::*, TextMap PrefsData::*>;

// The pointer's type picks the branch in read_field and field_json, so a new member of a type
// already listed in Field needs its row and a larger array size, but no new conversion code.
struct KeyRow {
    const char* name;
    Field field;
};

// The record's keys in file order.
const std::array<KeyRow, 24> kKeys{{
    {"plenwick_token", &PrefsData::plenwick_token},
    {"plenwick_name", &PrefsData::plenwick_name},
    {"plenwick_email", &PrefsData::plenwick_email},
    {"plenwick_first_sync", &PrefsData::plenwick_first_sync},
    {"plenwick_last_sync", &PrefsData::plenwick_last_sync},
    {"upcoming_cache", &PrefsData::upcoming_cache},
    {"debrid_accounts", &PrefsData::debrid_accounts},
    {"stremio_auth", &PrefsData::stremio_auth},
    {"stremio_email", &PrefsData::stremio_email},
    {"stremio_snapshot", &PrefsData::stremio_snapshot},
    {"stremio_snapshots", &PrefsData::stremio_snapshots},
    {"stremio_last_sync", &PrefsData::stremio_last_sync},
    {"profile", &PrefsData::profile},
    {"ambient_enabled", &PrefsData::ambient_enabled},
    {"ambient_timeout", &PrefsData::ambient_timeout},
    {"player", &PrefsData::player},
    {"trakt", &PrefsData::trakt},
    {"simkl", &PrefsData::simkl},
    {"iptv", &PrefsData::iptv},
    {"gemini_key", &PrefsData::gemini_key},
    {"link_cache", &PrefsData::link_cache},
    {"kids_ratings", &PrefsData::kids_ratings},
    {"subtitle_choice", &PrefsData::subtitle_choice},
    {"last_source", &PrefsData::last_source},
}};

// Null means the name is not in the table; read_prefs skips such a member.
const KeyRow* find_key(std::string_view name) {
    for (auto& row : kKeys)
        if (name == row.name) return &row;
    return nullptr;
}

// The range is checked before the cast, so nothing wraps: for a 32-bit field 2147483647 is taken
// and 2147483648 fails. A number written as 5.0 is a float to the JSON library and fails too.
template <class Int> tl::expected<Int, std::string> read_int(const Json& v) {
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= max)
        return static_cast<Int>(v.get<std::uint64_t>());
    // is_number_integer is also true for unsigned values. Without the second test,
    // 18446744073709551615 would come back from get as -1 and pass the range check.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        auto n = v.get<std::int64_t>();
        if (n >= std::numeric_limits<Int>::min() && n <= std::numeric_limits<Int>::max())
            return static_cast<Int>(n);
    }
    return Failure("not an integer of the key's range");
}

tl::expected<std::vector<std::string>, std::string> read_texts(Json& v) {
    if (!v.is_array()) return Failure("not a list of texts");
    std::vector<std::string> out;
    for (auto& item : v) {
        if (!item.is_string()) return Failure("not a list of texts");
        // Moves the text out of the parsed value, so a bad item further on leaves v partly
        // emptied. read_prefs then gives up and drops the parsed value anyway.
        out.push_back(std::move(item.get_ref<std::string&>()));
    }
    return out;
}

// Reads one member into its field; the failure names why the file cannot be used.
tl::expected<void, std::string> read_field(PrefsData& r, const KeyRow& row, Json& v) {
    auto fail = [&](const char* what) {
        return Failure(std::string(row.name) + ": expected " + what);
    };
    return std::visit(
        [&](auto member) -> tl::expected<void, std::string> {
            auto& field = r.*member;
            using T = std::remove_reference_t<decltype(field)>;
            if constexpr (std::is_same_v<T, std::optional<std::string>>) {
                if (v.is_null())
                    field.reset();
                else if (v.is_string())
                    field = std::move(v.get_ref<std::string&>());
                else
                    return fail("a text or null");
            } else if constexpr (std::is_same_v<T, std::string>) {
                if (!v.is_string()) return fail("a text");
                field = std::move(v.get_ref<std::string&>());
            } else if constexpr (std::is_same_v<T, bool>) {
                if (!v.is_boolean()) return fail("a bool");
                field = v.get<bool>();
            } else if constexpr (std::is_same_v<T, std::int64_t> ||
                                 std::is_same_v<T, std::int32_t>) {
                auto n = read_int<T>(v);
                if (!n) return fail("an integer");
                field = *n;
            } else if constexpr (std::is_same_v<T, Json>) {
                // An open value is taken whatever its kind, null included, so whoever uses it has
                // to check its shape.
                field = std::move(v);
            } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
                auto texts = read_texts(v);
                if (!texts) return fail("a list of texts");
                field = std::move(*texts);
            } else {
                if (!v.is_object()) return fail("an object of lists of texts");
                field.clear();
                for (auto& [name, item] : v.items()) {
                    auto texts = read_texts(item);
                    if (!texts) return fail("an object of lists of texts");
                    field[name] = std::move(*texts);
                }
            }
            return {};
        },
        row.field);
}

// An empty optional becomes null, which read_field turns back into an empty one, so unset and
// empty text stay distinct in the file.
Json field_json(const PrefsData& r, const KeyRow& row) {
    return std::visit(
        [&](auto member) -> Json {
            const auto& field = r.*member;
            using T = std::remove_cvref_t<decltype(field)>;
            if constexpr (std::is_same_v<T, std::optional<std::string>>)
                return field ? Json(*field) : Json(nullptr);
            else if constexpr (std::is_same_v<T, TextMap>) {
                Json o = Json::object();
                for (auto& [k, texts] : field)
                    o[k] = texts;
                return o;
            } else
                return Json(field);
        },
        row.field);
}

} // namespace

PrefsData default_prefs() {
    return PrefsData{};
}

// Takes two forms. In an object, members are matched by name; in a list, by position in kKeys, so
// a list of three texts sets the token, name and email and leaves the other fields at their
// defaults. Reordering kKeys would therefore change what a list means.
tl::expected<PrefsData, std::string> read_prefs(std::string_view bytes) {
    store::StrictRules rules;
    rules.max_depth = kStoreFileDepth; // open values hold outside JSON
    rules.duplicate_levels =
        1u << 1; // a known key given twice at the top makes the file unreadable
    rules.refuse_duplicate = [](std::string_view name) { return find_key(name) != nullptr; };
    auto parsed = store::parse_strict(bytes, rules);
    if (!parsed) return Failure(parsed.error());
    PrefsData record = default_prefs();
    Json& top = *parsed;
    if (top.is_array()) {
        // Keeps kKeys[i] in range below, since the array's index operator does not check.
        if (top.size() > kKeys.size())
            return Failure("the list holds more values than there are keys");
        for (std::size_t i = 0; i < top.size(); ++i)
            if (auto ok = read_field(record, kKeys[i], top[i]); !ok) return Failure(ok.error());
        return record;
    }
    if (!top.is_object()) return Failure("the file holds neither an object nor a list");
    // A key missing from the file keeps its default. An unknown one is skipped, and as write_prefs
    // writes the table's keys alone, the next save drops it.
    for (auto& [name, v] : top.items())
        if (const KeyRow* row = find_key(name))
            if (auto ok = read_field(record, *row, v); !ok) return Failure(ok.error());
    return record;
}

std::string write_prefs(const PrefsData& record) {
    Json o = Json::object();
    for (auto& row : kKeys)
        o[row.name] = field_json(record, row);
    // Bytes that are not valid UTF-8 come out as U+FFFD; the default handler would throw instead.
    return o.dump(2, ' ', false, Json::error_handler_t::replace);
}

// Whatever a non-object held, a list or a number as much as null, is lost here.
void set_pref_key(Json& pref, const std::string& key, Json value) {
    if (!pref.is_object()) pref = Json::object();
    pref[key] = std::move(value);
}

// A missing key or a value that is not an object changes nothing.
void remove_pref_key(Json& pref, std::string_view key) {
    if (!pref.is_object()) return;
    auto& object = pref.get_ref<Json::object_t&>();
    auto it = std::find_if(object.begin(), object.end(),
                           [&](auto& member) { return member.first == key; });
    if (it == object.end()) return;
    // The key was found, so the size is at least 1 and last cannot wrap.
    std::size_t at = static_cast<std::size_t>(it - object.begin()), last = object.size() - 1;
    Json::object_t rebuilt;
    for (std::size_t i = 0; i < last; ++i) {
        // With keys a, b, c, d and b removed, at is 1 and last is 3, so the loop takes a, d, c.
        // When the removed key is the last one, i never reaches at and the rest keep their order.
        // A new object is built because an entry's key is const and cannot be assigned over.
        auto& member = *(object.begin() + static_cast<std::ptrdiff_t>(i == at ? last : i));
        rebuilt.emplace(member.first, std::move(member.second));
    }
    object = std::move(rebuilt);
}

} // namespace vt::store
