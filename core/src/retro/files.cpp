/*
 * Turns the retro stores into JSON text and back. A reader parses the whole text strictly, then
 * checks each member it uses, and the first fault rejects the entire store with a reason instead
 * of giving a partial value. Writers build either a Json value, passed through save_json, or
 * finished text, and both end in save_text, which logs a failure. read_existing and
 * set_aside_faulty handle the file around a reader: load_store calls the first before parsing and
 * the second when reading or parsing failed.
 */
#include "retro/files.h"

#include "retro/json_text.h"

#include "runtime/log.h"
#include "store/save.h"
#include "store/strict_json.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace vt::retro {
namespace {

// "<name>.tmp" beside the file; no second attempt after a failed rename.
constexpr save::Variant kRetroVariant{save::TempName::Appended, false};

using Fault = tl::unexpected<std::string>;

// The unexpected value converts to an expected of whatever value type, so readers with different
// results share this one helper.
Fault fault(std::string reason) {
    return Fault(std::move(reason));
}

// Levels are counted from the outermost value (1).
constexpr std::uint32_t level(unsigned n) {
    // One bit per nesting level, for the parser's duplicate_levels mask: level(1) is 2 and
    // level(2) is 4. A mask of 0 marks no level.
    return 1u << n;
}

tl::expected<Json, std::string> parse(std::string_view text, std::uint32_t duplicate_levels) {
    store::StrictRules rules;
    rules.max_depth = store::kStoreFileDepth;
    rules.duplicate_levels = duplicate_levels;
    return store::parse_strict(text, rules);
}

tl::expected<std::string, std::string> text_of(const Json& value, std::string_view name) {
    if (!value.is_string()) return fault(fmt::format("`{}` is not a string", name));
    return value.get<std::string>();
}

// One value that isn't a string fails the whole map. The name is the prefix of the reason:
// "systems.a" with a number under "b" gives "`systems.a.b` is not a string".
tl::expected<TextMap, std::string> text_map(const Json& value, std::string_view name) {
    if (!value.is_object()) return fault(fmt::format("`{}` is not an object", name));
    TextMap out;
    for (const auto& [key, v] : value.items()) {
        if (!v.is_string()) return fault(fmt::format("`{}.{}` is not a string", name, key));
        out[key] = v.get<std::string>();
    }
    return out;
}

// A missing member and an explicit null both give no value; another type is a fault, not a silent
// default.
tl::expected<std::optional<std::string>, std::string> optional_text(const Json& object,
                                                                    std::string_view name) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return fault(fmt::format("`{}` is not a string", name));
    return std::optional<std::string>(it->get<std::string>());
}

tl::expected<std::optional<std::int64_t>, std::string> optional_integer(const Json& object,
                                                                        std::string_view name) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return std::optional<std::int64_t>();
    // Tested before the integer check, because an unsigned number counts as an integer too and the
    // conversion would wrap. 9223372036854775808, one above the signed maximum, is reported as out
    // of range instead of turning negative.
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return fault(fmt::format("`{}` is out of range", name));
    // A number written with a fraction, even 1990.0, is refused here.
    if (!it->is_number_integer()) return fault(fmt::format("`{}` is not an integer", name));
    return std::optional<std::int64_t>(it->get<std::int64_t>());
}

// Unlike the optional readers, null is a fault here: the member is present, so text_of reports
// that it is not a string.
tl::expected<std::string, std::string> required_text(const Json& object, std::string_view name) {
    auto it = object.find(name);
    if (it == object.end()) return fault(fmt::format("missing field `{}`", name));
    return text_of(*it, name);
}

tl::expected<Game, std::string> read_game(const Json& value) {
    if (!value.is_object()) return fault("a game is not an object");
    Game g;
    // The first member at fault names the fault.
    std::string why;
    // Every read below runs, since arguments are evaluated before the call, but once why is set
    // later results are dropped. This relies on fault texts never being empty. A partly filled
    // game is never returned, as why is checked before g.
    auto take = [&why](auto result, auto& into) {
        if (!why.empty()) return;
        if (result)
            into = std::move(*result);
        else
            why = std::move(result.error());
    };
    take(required_text(value, "id"), g.id);
    take(required_text(value, "title"), g.title);
    take(required_text(value, "system"), g.system);
    take(required_text(value, "path"), g.path);
    take(optional_text(value, "dbName"), g.dbName);
    take(optional_integer(value, "year"), g.year);
    take(optional_text(value, "genre"), g.genre);
    take(optional_text(value, "developer"), g.developer);
    take(optional_text(value, "publisher"), g.publisher);
    take(optional_integer(value, "players"), g.players);
    take(optional_text(value, "franchise"), g.franchise);
    if (!why.empty()) return fault(std::move(why));
    return g;
}

} // namespace

Json settings_json(const RetroSavedSettings& settings) {
    // Started as an object so that settings without systems are written as {} and not null, which
    // read_settings would refuse.
    Json systems = Json::object();
    for (const auto& [id, map] : settings.systems)
        systems[id] = Json(map);
    return Json{{"folders", settings.folders}, {"ra", Json(settings.ra)}, {"systems", systems}};
}

// Goes through library_text so a game has the same members here as in library.json; the
// one-element array is then unwrapped.
Json game_json(const Game& g) {
    return Json::parse(library_text({g}))[0];
}

// Only "folders" is required. A missing "ra" or "systems" leaves an empty map, but a null one is a
// fault. Members with other names are ignored by the checks here.
tl::expected<RetroSavedSettings, std::string> read_settings(std::string_view text) {
    auto root = parse(text, level(1));
    if (!root) return fault(std::move(root.error()));
    if (!root->is_object()) return fault("not an object");
    RetroSavedSettings s;
    auto folders = root->find("folders");
    if (folders == root->end()) return fault("missing field `folders`");
    if (!folders->is_array()) return fault("`folders` is not an array");
    for (const auto& f : *folders) {
        auto t = text_of(f, "folders");
        if (!t) return fault(std::move(t.error()));
        s.folders.push_back(std::move(*t));
    }
    if (auto ra = root->find("ra"); ra != root->end()) {
        auto m = text_map(*ra, "ra");
        if (!m) return fault(std::move(m.error()));
        s.ra = std::move(*m);
    }
    if (auto systems = root->find("systems"); systems != root->end()) {
        if (!systems->is_object()) return fault("`systems` is not an object");
        for (const auto& [id, map] : systems->items()) {
            // The id goes into the name, so the reason tells which system's map is at fault.
            auto m = text_map(map, "systems." + id);
            if (!m) return fault(std::move(m.error()));
            s.systems[id] = std::move(*m);
        }
    }
    return s;
}

// The array is level 1, so level(2) marks the game objects in it. A single bad game rejects the
// library, and the reason names the member but not the game.
tl::expected<std::vector<Game>, std::string> read_library(std::string_view text) {
    auto root = parse(text, level(2));
    if (!root) return fault(std::move(root.error()));
    if (!root->is_array()) return fault("not an array");
    std::vector<Game> games;
    games.reserve(root->size());
    for (const auto& item : *root) {
        auto g = read_game(item);
        if (!g) return fault(std::move(g.error()));
        games.push_back(std::move(*g));
    }
    return games;
}

// The keys are game ids rather than fixed member names, and no level is marked for the duplicate
// rule.
tl::expected<std::unordered_map<std::string, std::string>, std::string>
read_descriptions(std::string_view text) {
    auto root = parse(text, 0);
    if (!root) return fault(std::move(root.error()));
    if (!root->is_object()) return fault("not an object");
    std::unordered_map<std::string, std::string> out;
    for (const auto& [id, v] : root->items()) {
        if (!v.is_string()) return fault(fmt::format("`{}` is not a string", id));
        out[id] = v.get<std::string>();
    }
    return out;
}

bool save_json(const fs::path& folder, std::string_view file_name, const Json& value) {
    std::string text;
    text.reserve(128);
    store::dump_compact(value, text);
    return save_text(folder, file_name, text);
}

bool save_text(const fs::path& folder, std::string_view file_name, std::string_view text) {
    if (save::write_file(folder / file_name, text, kRetroVariant)) return true;
    // Copied at once, because the formatting and logging below may change errno.
    const int cause = errno;
    log::line("retro", fmt::format("couldn't save {}: {}", file_name,
                                   std::generic_category().message(cause)));
    return false;
}

// Like the other named savers, this drops the result: save_text has already logged a failure, and
// the caller carries on with its values in memory.
void save_settings(const fs::path& folder, const RetroSavedSettings& settings) {
    save_json(folder, "settings.json", settings_json(settings));
}

std::string library_text(const std::vector<Game>& library) {
    std::string out;
    // An estimate to avoid regrowing, not a limit: two games reserve 16 + 2 * 320 = 656 bytes, and
    // longer texts still fit.
    out.reserve(16 + library.size() * 320);
    out += '[';
    for (const auto& g : library) {
        // Finds the first game by its address, so g must stay a reference; a copy would never
        // match and would put a comma after the bracket. An empty library skips the loop and gives
        // "[]".
        if (&g != &library.front()) out += ',';
        out += '{';
        json_text::text(out, "id", g.id);
        json_text::text(out, "title", g.title);
        json_text::text(out, "system", g.system);
        json_text::text(out, "path", g.path);
        json_text::optional(out, "dbName", g.dbName);
        json_text::optional(out, "year", g.year);
        json_text::optional(out, "genre", g.genre);
        json_text::optional(out, "developer", g.developer);
        json_text::optional(out, "publisher", g.publisher);
        json_text::optional(out, "players", g.players);
        json_text::optional(out, "franchise", g.franchise);
        json_text::close(out);
    }
    out += ']';
    return out;
}

void save_library(const fs::path& folder, std::string_view file_name,
                  const std::vector<Game>& library) {
    save_text(folder, file_name, library_text(library));
}

void save_descriptions(const fs::path& folder, std::string_view file_name,
                       const std::unordered_map<std::string, std::string>& descriptions) {
    Json map = Json::object();
    for (const auto& [id, text] : descriptions)
        map[id] = text;
    save_json(folder, file_name, map);
}

void save_benchmarks(const fs::path& folder, const std::map<std::string, double>& benchmarks) {
    Json map = Json::object();
    // JSON has no form for NaN or infinity, so such a result is written as null and its key is
    // kept.
    for (const auto& [key, share] : benchmarks)
        map[key] = std::isfinite(share) ? Json(share) : Json(nullptr);
    save_json(folder, "benchmarks.json", map);
}

void save_name_list(const fs::path& folder, std::string_view file_name,
                    const std::vector<std::string>& names) {
    save_json(folder, file_name, Json(names));
}

tl::expected<std::optional<std::string>, std::string> read_existing(const fs::path& file) {
    std::error_code ec;
    // Doesn't follow links, so a link whose target is gone counts as existing and then gives the
    // reason below, not "missing". An error from the query itself is treated as missing.
    const auto status = fs::symlink_status(file, ec);
    if (ec || !fs::exists(status)) return std::optional<std::string>();
    auto bytes = save::read_file(file);
    if (!bytes) return fault("the file can't be read");
    return std::optional<std::string>(std::move(*bytes));
}

void set_aside_faulty(const fs::path& file, std::string_view reason) {
    fs::path bad = file;
    // Appends to the file name instead of adding a path component: "library.json" becomes
    // "library.json.bad" in the same folder.
    bad += ".bad";
    std::error_code ec;
    // The error_code form keeps a failed rename from throwing during start-up; the log line is
    // written either way.
    fs::rename(file, bad, ec);
    log::line("retro", fmt::format("{} couldn't be read ({})", file.filename().string(), reason));
}

} // namespace vt::retro
