/*
 * Builds the cheats document of a game and carries out the commands that change its cheats. A
 * command finds the game, works out where its own cheat file lies, and reads that file or, failing
 * that, the database file whose name matches. The editing commands first make sure that the own
 * file exists, then change its pairs, write them, tell a running player and answer with a newly
 * built document. The database listing with its name index is the one thing kept between calls, in
 * the shared state under its lock; favourites live in a separate JSON file.
 */
#include "retro/cheats.h"

#include "retro/files.h"
#include "retro/session.h"
#include "retro/state.h"
#include "retro/systems.h"
#include "retro/titles.h"
#include "runtime/text.h"

#include <base/cheats.h>
#include <base/option_files.h>

#include <algorithm>
#include <unordered_map>

namespace vt::retro {

namespace fs = std::filesystem;

// A database folder's listing as the cheats document needs it: the names, their normalised
// titles for the choices and the name index for the match. Listing and indexing 3,000 files
// costs several times reading one, so the last one is kept while the folder's modification time
// (which every added, removed or renamed file changes) stays the same.
struct CheatIndex {
    // Together with the modification time this is the key of the kept listing: another system's
    // folder doesn't match and replaces it.
    fs::path folder;
    fs::file_time_type modified;
    CheatDatabase db;
    // Runs parallel to db.names: entry i is the normalised form of name i, and choices relies on
    // that.
    std::vector<std::string> normalised;
    // Null when the folder has no cheat files; matched_entry checks for it before matching.
    std::shared_ptr<const NameIndex> index;
};

namespace {

constexpr std::string_view kFavoritesFile = "cheat-favorites.json";
constexpr std::size_t kChoices = 40;
// A name must score above this, so one at exactly 0.4 is left out.
constexpr double kChoiceScore = 0.4;

bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(space);
    // Text of nothing but white space gives an empty string. Otherwise the cut runs from the first
    // to the last other character: for two spaces, "AB" and a space, first is 2, the last is 3 and
    // the length 2.
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::string game_stem_of(const Game& game) {
    // Only the last extension goes: "Game.v1.sfc" becomes "Game.v1".
    return fs::path(game.path).stem().string();
}

// The game's own cheat file and the system behind it.
struct OwnFile {
    const RetroSystem* system;
    fs::path path;
};
// Only works out the path, without creating anything. The path depends on the core's name from its
// information file, so a system whose core details can't be found has no own file and its cheats
// can't be shown or changed.
tl::expected<OwnFile, std::string> own_file(const RetroState& state, const Game& game) {
    const RetroSystem* system = system_by_id(game.system);
    if (!system) return tl::unexpected(std::string("Unknown system"));
    const auto core = core_info_name(state, *system);
    if (!core) return tl::unexpected(std::string(kNoCoreDetails));
    return OwnFile{system, fs::path(retro_common::cheat_file_path(
                               (state.folder / "cheats").string(), *core, game.path))};
}

using Favorites = std::unordered_map<std::string, std::vector<std::string>>;

Favorites load_favorites(const RetroState& state) {
    Favorites out;
    auto bytes = read_existing(state.folder / kFavoritesFile);
    // Two layers to pass: the read itself, then whether it brought any bytes. Either one missing
    // means no favourites, not an error.
    if (!bytes || !*bytes) return out;
    const auto doc = json::parse_outside(**bytes);
    if (!doc || !doc->is_object()) return out;
    for (const auto& [id, list] : doc->items()) {
        // One entry of the wrong type discards the whole file, including the games already read,
        // instead of returning a partial list.
        if (!list.is_array()) return {};
        std::vector<std::string> texts;
        for (const auto& t : list) {
            if (!t.is_string()) return {};
            texts.push_back(t.get<std::string>());
        }
        out[id] = std::move(texts); // a key given twice: the later one
    }
    return out;
}

Json cheat_json(const retro_common::CheatEntry& c) {
    // A cheat without a description is shown by its code, while "name" keeps the empty text. So
    // desc "" with code "ABCD" gives "desc" "ABCD" and "name" "".
    return Json{{"desc", c.desc.empty() ? c.code : c.desc},
                {"name", c.desc},
                {"code", c.code},
                {"enabled", c.enable}};
}

std::optional<retro_common::Pairs> read_pairs(const fs::path& file) {
    return retro_common::read_config(file.string());
}

tl::expected<void, std::string> write_pairs(const fs::path& file,
                                            const retro_common::Pairs& pairs) {
    auto written = retro_common::write_config(file.string(), pairs);
    if (!written) return tl::unexpected("Couldn't save the cheats: " + written.error());
    return {};
}

std::shared_ptr<const CheatIndex> cheat_index(RetroState& state, const RetroSystem& system) {
    const fs::path folder = resolve_asset_path(state, "cheats") / fs::path(system.database_name);
    std::error_code ec;
    // Taken before the listing is read. A file added while the listing runs changes the folder's
    // time, so the stored time no longer matches and the next call reads it again.
    const auto modified = fs::last_write_time(folder, ec);
    {
        std::lock_guard guard(state.lock);
        const auto& kept = state.cheat_index;
        // Without a readable modification time nothing can be compared, so the folder is listed
        // anew. The shared pointer keeps the returned listing alive even when another call
        // replaces the kept one.
        if (!ec && kept && kept->folder == folder && kept->modified == modified) return kept;
    }
    // Built without the lock, as listing and indexing are slow. Two calls may therefore build the
    // same listing, and the later one to finish is kept.
    auto made = std::make_shared<CheatIndex>();
    made->folder = folder;
    made->modified = modified;
    made->db = cheat_database(state, system.database_name);
    made->normalised.reserve(made->db.names.size());
    for (const auto& name : made->db.names)
        made->normalised.push_back(normalize_title(name));
    if (!made->db.names.empty()) made->index = build_name_index(made->db.names);
    // A listing without a known time is used once but not kept, since no later call could tell
    // whether it still holds.
    if (!ec) {
        std::lock_guard guard(state.lock);
        state.cheat_index = made;
    }
    return made;
}

// The database file the game's names match, none when nothing does.
std::optional<std::string> matched_entry(const CheatIndex& db, const Game& game) {
    if (!db.index) return std::nullopt;
    const std::string stem = game_stem_of(game);
    // The game's database name goes first, or the file stem if it has none. When a database name
    // matches nothing, the line below gives the stem its own try.
    if (auto m = match_name_in_index(*db.index, game.dbName.value_or(stem), game.title)) return m;
    return match_name_in_index(*db.index, stem, game.title);
}

std::vector<std::string> choices(const CheatIndex& db, const Game& game) {
    const std::string title = normalize_title(game.title);
    // The pointers refer to names inside db, which the caller holds for the whole call; they are
    // copied only for the choices that make the cut.
    std::vector<std::pair<double, const std::string*>> scored;
    for (std::size_t i = 0; i < db.db.names.size(); ++i) {
        const double score = title_similarity(db.normalised[i], title);
        if (score > kChoiceScore) scored.emplace_back(score, &db.db.names[i]);
    }
    // A stable sort keeps names of equal score in listing order. If 60 names pass the score, the
    // best 40 are returned.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < scored.size() && i < kChoices; ++i)
        out.push_back(*scored[i].second);
    return out;
}

tl::expected<Json, std::string> cheats_document(RetroState& state, const Game& game) {
    auto own = own_file(state, game);
    if (!own) return tl::unexpected(own.error());
    const auto listed = cheat_index(state, *own->system);
    const CheatDatabase& db = listed->db;

    std::optional<fs::path> file;
    // Set together with file: the stem of the own file, or the database name that
    // ensure_game_cheat_file later copies from.
    std::optional<std::string> stem;
    const bool game_file = is_file(own->path);
    if (game_file) {
        file = own->path;
        stem = own->path.stem().string();
    } else if (auto entry = matched_entry(*listed, game)) {
        file = db.folder / (*entry + ".cht");
        stem = *entry;
    }

    Json cheats = Json::array();
    // A file that can't be read gives an empty list, yet "file" still names it.
    if (file)
        if (auto pairs = read_pairs(*file))
            for (const auto& c : retro_common::cheats_from_pairs(*pairs))
                cheats.push_back(cheat_json(c));

    bool on = false;
    {
        std::lock_guard guard(state.lock);
        // Settings are stored as text, so only the exact word "true" turns cheats on; a missing
        // entry counts as off.
        const auto it = state.settings.ra.find("vt_cheats");
        on = it != state.settings.ra.end() && it->second == "true";
    }
    auto favorites = load_favorites(state);
    const auto fav = favorites.find(game.id);

    // "source" is "database" whenever there is no own file, even if nothing matched; "file" is
    // null in that case.
    return Json{{"source", game_file ? "game" : "database"},
                {"file", stem ? Json(*stem) : Json(nullptr)},
                {"cheats", std::move(cheats)},
                {"choices", choices(*listed, game)},
                {"haveDatabase", !db.names.empty()},
                {"system", game.system},
                {"core", std::string(own->system->core_name)},
                {"on", on},
                {"favorites", fav == favorites.end() ? Json::array() : Json(fav->second)}};
}

// Copies the named database file over the game's own file.
tl::expected<fs::path, std::string> copy_from_database(const RetroState& state, const OwnFile& own,
                                                       const std::string& name) {
    const auto db = cheat_database(state, own.system->database_name);
    // The copy goes through the config reader and writer, not byte by byte, so a file that doesn't
    // parse is refused before the own file is touched.
    const auto pairs = read_pairs(db.folder / (name + ".cht"));
    if (!pairs) return tl::unexpected(std::string(kCheatFileUnread));
    if (auto w = write_pairs(own.path, *pairs); !w) return tl::unexpected(w.error());
    return own.path;
}

// The game's own file, made at the first change from the matched database file (or as an empty
// list) when it doesn't exist yet.
tl::expected<fs::path, std::string> ensure_game_cheat_file(RetroState& state, const Game& game) {
    auto own = own_file(state, game);
    if (!own) return tl::unexpected(own.error());
    if (is_file(own->path)) return own->path;
    // With no own file, the document's "file" is the database match or null. Taking the match from
    // the same document the user was shown keeps the cheat numbers in the copy equal to those on
    // screen.
    auto doc = cheats_document(state, game);
    if (!doc) return tl::unexpected(doc.error());
    if ((*doc)["file"].is_string())
        return copy_from_database(state, *own, (*doc)["file"].get<std::string>());
    // A count of 0 makes a valid list without cheats, to which the first one can be added.
    if (auto w = write_pairs(own->path, {{"cheats", "0"}}); !w) return tl::unexpected(w.error());
    return own->path;
}

// The editing commands' common course: the own file made sure of, its pairs changed and written,
// the player told, the document answered.
template <class Change>
tl::expected<Json, std::string> change_cheats(RetroState& state, const std::string& game_id,
                                              Change change) {
    const auto game = find_game(state, game_id);
    if (!game) return tl::unexpected(std::string("Unknown game"));
    auto path = ensure_game_cheat_file(state, *game);
    if (!path) return tl::unexpected(path.error());
    auto pairs = read_pairs(*path).value_or(retro_common::Pairs{});
    // A refused change returns before the write, so the file keeps its earlier content. The own
    // file may still have been made just above.
    if (auto changed = change(pairs); !changed) return tl::unexpected(changed.error());
    // Written before the player is told, because the message carries no cheats: it only asks the
    // player to read the file again.
    if (auto w = write_pairs(*path, pairs); !w) return tl::unexpected(w.error());
    send_cheats_to_player(state, game_id);
    return handle_cheats(state, game_id);
}

// A cheat number that the list holds.
std::optional<std::uint32_t> cheat_index(const retro_common::Pairs& pairs, std::int64_t index) {
    // A missing count is taken as 0, so no number passes. With three cheats 0 to 2 are accepted.
    // The check comes before the narrowing, since -1 would otherwise turn into 4294967295.
    const auto count = retro_common::cheat_count(pairs).value_or(0);
    if (index < 0 || index >= std::int64_t(count)) return std::nullopt;
    return std::uint32_t(index);
}

} // namespace

std::optional<std::string> core_info_name(const RetroState& state, const RetroSystem& system) {
    // A core named "snes9x" is looked up as "snes9x_libretro.info".
    const std::string file = std::string(system.core) + "_libretro.info";
    const fs::path asset = resolve_asset_path(state, "info");
    for (const fs::path& folder : {asset, fs::path(kDebianCoreInfo)}) {
        // An empty folder has to be skipped: joined with the file name it would give a path
        // relative to the working directory.
        if (folder.empty() || !is_file(folder / file)) continue;
        const auto pairs = retro_common::read_config((folder / file).string());
        // An unreadable file lets the search go on to the next folder. One that reads but has no
        // usable "corename" ends it below, without trying the next.
        if (!pairs) continue;
        const auto it = std::find_if(pairs->begin(), pairs->end(),
                                     [](const auto& p) { return p.key == "corename"; });
        if (it == pairs->end() || !usable_folder_name(it->value)) return std::nullopt;
        return it->value;
    }
    return std::nullopt;
}

CheatDatabase cheat_database(const RetroState& state, std::string_view database_name) {
    CheatDatabase db{resolve_asset_path(state, "cheats") / fs::path(database_name), {}};
    std::error_code ec;
    // A missing folder sets ec, so the loop is skipped and the names stay empty; callers see that
    // as having no database.
    fs::directory_iterator it(db.folder, ec), end;
    // Moves on with increment(ec) because ++ would throw on an error. A listing that breaks off
    // keeps the names found so far.
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string ext = text::ascii_lower(p.extension().string());
        if (ext == ".cht") db.names.push_back(p.stem().string());
    }
    return db;
}

tl::expected<Json, std::string> handle_cheats(RetroState& state, const std::string& game_id) {
    const auto game = find_game(state, game_id);
    if (!game) return tl::unexpected(std::string("That game isn't in your library any more."));
    return cheats_document(state, *game);
}

tl::expected<Json, std::string> handle_add_cheat(RetroState& state, const std::string& game_id,
                                                 std::string desc, std::string code, bool enabled) {
    // Checked on the trimmed text, so a line break at the end of pasted text is accepted and only
    // one inside is refused. Refusing it before change_cheats means no own file is made for it.
    if (has_line_break(trimmed(desc)) || has_line_break(trimmed(code)))
        return tl::unexpected(std::string(kCheatLineBreak));
    return change_cheats(state, game_id,
                         [&](retro_common::Pairs& pairs) -> tl::expected<void, std::string> {
                             retro_common::add_cheat(pairs, trimmed(desc), trimmed(code), enabled);
                             return {};
                         });
}

tl::expected<Json, std::string> handle_edit_cheat(RetroState& state, const std::string& game_id,
                                                  std::int64_t index, std::string desc,
                                                  std::string code) {
    if (has_line_break(trimmed(desc)) || has_line_break(trimmed(code)))
        return tl::unexpected(std::string(kCheatLineBreak));
    return change_cheats(state, game_id,
                         [&](retro_common::Pairs& pairs) -> tl::expected<void, std::string> {
                             // The number is checked inside the change, against the pairs just
                             // read from the own file, because the list may have become shorter
                             // since the caller saw it.
                             const auto n = cheat_index(pairs, index);
                             if (!n) return tl::unexpected(std::string(kCheatGone));
                             // The on or off state isn't passed along here; handle_set_cheat is
                             // the command for that.
                             retro_common::edit_cheat(pairs, *n, trimmed(desc), trimmed(code));
                             return {};
                         });
}

tl::expected<Json, std::string> handle_delete_cheat(RetroState& state, const std::string& game_id,
                                                    std::int64_t index) {
    return change_cheats(state, game_id,
                         [&](retro_common::Pairs& pairs) -> tl::expected<void, std::string> {
                             // The same check as for an edit: a number no longer in the list
                             // answers kCheatGone and nothing is written.
                             const auto n = cheat_index(pairs, index);
                             if (!n) return tl::unexpected(std::string(kCheatGone));
                             retro_common::delete_cheat(pairs, *n);
                             return {};
                         });
}

tl::expected<Json, std::string> handle_set_cheat(RetroState& state, const std::string& game_id,
                                                 std::int64_t index, bool on) {
    return change_cheats(state, game_id,
                         [&](retro_common::Pairs& pairs) -> tl::expected<void, std::string> {
                             const auto n = cheat_index(pairs, index);
                             if (!n) return tl::unexpected(std::string(kCheatGone));
                             retro_common::set_cheat_enabled(pairs, *n, on);
                             return {};
                         });
}

tl::expected<Json, std::string> handle_set_cheat_favorite(RetroState& state,
                                                          const std::string& game_id,
                                                          const std::string& desc, bool on) {
    auto favorites = load_favorites(state);
    // Creates an empty list for a game without favourites; it is dropped again below if nothing is
    // added. Favourites are kept by description, not by number, so deleting another cheat doesn't
    // shift them.
    auto& list = favorites[game_id];
    // Erasing first prevents duplicates and moves a repeated favourite to the end: "A", "B" with
    // "A" set on again becomes "B", "A".
    std::erase(list, desc);
    if (on) list.push_back(desc);
    // A game without favourites leaves no key in the file. The reference list is dead after this
    // erase and must not be used below.
    if (list.empty()) favorites.erase(game_id);
    Json out = Json::object();
    for (const auto& [id, texts] : favorites)
        out[id] = texts;
    save_json(state.folder, kFavoritesFile, out); // a failure is logged and passed over
    // No message to the player here, as favourites don't touch the cheat file it reads.
    return handle_cheats(state, game_id);
}

tl::expected<Json, std::string>
handle_load_cheat_file(RetroState& state, const std::string& game_id, const std::string& name) {
    const auto game = find_game(state, game_id);
    if (!game) return tl::unexpected(std::string("Unknown game"));
    auto own = own_file(state, *game);
    if (!own) return tl::unexpected(own.error());
    // Only a name the listing holds as it stands: the name becomes part of a path.
    const auto db = cheat_database(state, own->system->database_name);
    if (std::find(db.names.begin(), db.names.end(), name) == db.names.end())
        return tl::unexpected(std::string(kCheatFileUnread));
    // Replaces the whole own file, including cheats added or edited there, and returns before the
    // player is told if the copy fails.
    if (auto copied = copy_from_database(state, *own, name); !copied)
        return tl::unexpected(copied.error());
    send_cheats_to_player(state, game_id);
    return handle_cheats(state, game_id);
}

tl::expected<Json, std::string> handle_remove_cheats(RetroState& state,
                                                     const std::string& game_id) {
    const auto game = find_game(state, game_id);
    if (!game) return tl::unexpected(std::string("Unknown game"));
    const RetroSystem* system = system_by_id(game->system);
    if (!system) return tl::unexpected(std::string("Unknown system"));
    // When the core details are missing there is no path to remove, so this step is passed over,
    // and handle_cheats below answers with that error.
    if (auto own = own_file(state, *game)) {
        std::error_code ec;
        // A file that doesn't exist is no error. Once it is gone, the document falls back to the
        // database match.
        fs::remove(own->path, ec);
    }
    send_cheats_to_player(state, game_id);
    return handle_cheats(state, game_id);
}

void send_cheats_to_player(RetroState& state, const std::string& game_id) {
    std::shared_ptr<PlayerSession> session;
    {
        std::lock_guard guard(state.lock);
        // Only the pointer is copied under the lock; the send happens after it is released. The
        // copy keeps the session alive if the game ends in between.
        if (state.running && state.running->game_id == game_id) session = state.running->connection;
    }
    if (session) session->send(Command{Command::Cheats{}});
}

} // namespace vt::retro
