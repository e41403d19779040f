/*
 * Turns the configured ROM folders into the sorted game library on a thread of its own. A walk
 * first lists folders and files; scan_library then picks a system for each file, passes over those
 * named by a playlist in the same folder or already taken, and fills in title and details from the
 * system's database, or just a title from the file name. handle_set_folders stores the folder list
 * and hands over to spawn_scan, which starts run_scan. The scanning and rescan flags in
 * RetroState, changed under its lock, keep this to one scan at a time and turn a request made
 * meanwhile into another pass. The scan itself runs without that lock; its result is stored under
 * it.
 */
#include "retro/scan.h"

#include "retro/library_state.h"
#include "retro/rdb.h"
#include "retro/state.h"
#include "retro/systems.h"
#include "retro/thumbnails.h"
#include "runtime/async.h"
#include "runtime/digest.h"
#include "runtime/log.h"
#include "runtime/text.h"
#include "runtime/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

namespace vt::retro {
namespace {

namespace fs = std::filesystem;

constexpr int kDeepest = 7;                          // folders this far below are not read
constexpr std::uintmax_t kPlaylistLimit = 1'048'576; // larger playlists are not read

// The file name's extension: after the last dot, none when the only dot leads the name.
std::string_view extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// The name without what extension_of returns and its dot: "Game.v1.cue" gives "Game.v1", while
// ".cue" and "Game" come back whole.
std::string_view stem_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::string_view last_component(std::string_view path) {
    // Trailing slashes go first, so "/roms/snes/" gives "snes" and not an empty name. A lone "/"
    // is kept by the size test and then gives an empty name.
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Where "(disc " starts in stem, with A-Z taken as a-z.
std::optional<std::size_t> disc_position(std::string_view stem) {
    static constexpr std::string_view kDisc = "(disc ";
    // Written as a sum because both sizes are unsigned: stem.size() - kDisc.size() would wrap
    // round for a stem shorter than the six bytes looked for.
    for (std::size_t i = 0; i + kDisc.size() <= stem.size(); ++i)
        if (text::iequals(stem.substr(i, kDisc.size()), kDisc)) return i;
    return std::nullopt;
}

// The names the playlists of one folder hold, read once a scan.
using PlaylistNames = std::unordered_set<std::string>;

// A playlist's text when it is at most kPlaylistLimit bytes and can be read.
std::optional<std::string> read_playlist(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec || size > kPlaylistLimit) return std::nullopt;
    auto bytes = read_whole(file);
    if (!bytes) return std::nullopt;
    // The walk turns paths into valid UTF-8 in the same way, so a name with invalid bytes can
    // still match between playlist and listing.
    return utf8::lossy(*bytes);
}

PlaylistNames folder_playlist_names(const ScannedFolder& folder) {
    PlaylistNames names;
    for (const auto& file : folder.playlists) {
        // Lower-cased because playlist_entries compares the kind exactly: "CUE" would otherwise be
        // read as an m3u.
        const std::string kind = text::ascii_lower(extension_of(file.filename().native()));
        auto text = read_playlist(file);
        if (!text) continue;
        for (auto& entry : playlist_entries(*text, kind))
            names.insert(std::move(entry));
    }
    return names;
}

bool is_playlist_name(std::string_view name) {
    const auto kind = extension_of(name);
    return text::iequals(kind, "cue") || text::iequals(kind, "m3u") || text::iequals(kind, "gdi");
}

// Each system's database, loaded when its first file is met and kept for the scan.
class Databases {
  public:
    explicit Databases(fs::path folder) : folder_(std::move(folder)) {}
    const rdb::GameDatabase& of(const RetroSystem& system) {
        auto found = loaded_.find(system.id);
        // An empty database is stored too, so a missing file is tried once a scan and not again
        // for every game. The key is a view of the system's id, whose text must outlive this
        // object.
        if (found == loaded_.end()) {
            rdb::GameDatabase db;
            if (!folder_.empty())
                db = rdb::read_database(folder_ / (std::string(system.database_name) + ".rdb"));
            found = loaded_.emplace(system.id, std::move(db)).first;
        }
        // Elements of an unordered_map stay where they are when it grows, so this reference, and
        // entry pointers into it, outlast the loading of further systems.
        return found->second;
    }

  private:
    fs::path folder_;
    std::unordered_map<std::string_view, rdb::GameDatabase> loaded_;
};

// The entry for a file's stem; for an m3u the database doesn't know, the entry of its first disc.
const rdb::DatabaseEntry* find_entry(const rdb::GameDatabase& db, const std::string& path,
                                     std::string_view name) {
    // With no entries no look-up can succeed, so an m3u isn't opened for nothing.
    if (db.entries.empty()) return nullptr;
    if (const auto* entry = rdb::lookup(db, stem_of(name))) return entry;
    if (text::ascii_lower(extension_of(name)) != "m3u") return nullptr;
    const auto text = read_playlist(fs::path(path));
    if (!text) return nullptr;
    const auto discs = playlist_entries(*text, "m3u");
    // The disc name is already lower-cased and without folders. Only the first one is tried, even
    // if the database knows a later disc.
    return discs.empty() ? nullptr : rdb::lookup(db, stem_of(discs.front()));
}

// Leaves the title alone: scan_library makes it from the entry's name, cleaned and with any disc
// label put back.
void take_entry(Game& g, const rdb::DatabaseEntry& entry) {
    g.dbName = entry.name;
    g.year = entry.releaseyear;
    g.genre = entry.genre;
    g.developer = entry.developer;
    g.publisher = entry.publisher;
    g.players = entry.users;
    g.franchise = entry.franchise;
}

} // namespace

// Depends on nothing but the text passed in, so a rescan gives an unmoved file the same id. The
// caller must lower-case the path first, or one path in two spellings gets two ids.
std::string game_id(std::string_view lowered_path) {
    return digest::sha256_hex(lowered_path).substr(0, 16);
}

// Drops bracketed parts, joins the words left by single blanks and moves the article to the front:
// "Legend of Zelda, The - Link (USA)" becomes "The Legend of Zelda - Link". An opening bracket
// that is never closed drops everything after it.
std::string clean_title(std::string_view name) {
    std::string kept;
    kept.reserve(name.size());
    int depth = 0;
    for (char c : name) {
        if (c == '(' || c == '[') {
            ++depth;
        } else if (c == ')' || c == ']') {
            // Round and square brackets share one depth. The floor of 0 keeps a stray closing
            // bracket from making the depth negative, which would drop all text up to the next
            // opening one.
            depth = std::max(0, depth - 1);
        } else if (depth == 0) {
            kept += c;
        }
    }
    // Words joined by single blanks.
    std::string joined;
    std::string_view rest = kept;
    while (!rest.empty()) {
        // The count is the blank's length in bytes, so a blank of several bytes is removed whole.
        if (auto n = text::leading_space(rest)) {
            rest.remove_prefix(n);
            continue;
        }
        std::size_t end = 0;
        while (end < rest.size() && text::leading_space(rest.substr(end)) == 0)
            ++end;
        if (!joined.empty()) joined += ' ';
        joined.append(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    static constexpr std::string_view kThe = ", The";
    const auto at = joined.find(kThe);
    if (at != std::string::npos) {
        const auto after = at + kThe.size();
        // The article must end the title or be followed by a blank, so "Park, Theme" stays as it
        // is. Only the first ", The" is looked at.
        if (after == joined.size() || joined[after] == ' ')
            return "The " + joined.substr(0, at) + joined.substr(after);
    }
    return joined;
}

std::string disc_label(std::string_view stem, std::size_t pos) {
    // The bound keeps substr from throwing when pos is past the end. For "Game (Disc 2) (USA)" and
    // pos 5 the label is "(Disc 2)"; without a closing bracket the whole rest is taken and one is
    // added.
    std::string_view from = stem.substr(std::min(pos, stem.size()));
    const auto close = from.find(')');
    std::string label(from.substr(0, close));
    label += ')';
    return label;
}

// Expects kind in lower case. The names come back lower-cased and in file order, duplicates kept;
// scan_library hides files by them and find_entry takes the first as the first disc.
std::vector<std::string> playlist_entries(std::string_view text, std::string_view kind) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
        line = text::trim(line);
        std::string_view name;
        if (kind == "cue") {
            if (line.size() < 5 || !text::iequals(line.substr(0, 5), "file ")) continue;
            std::string_view rest = text::trim(line.substr(5));
            if (rest.starts_with('"')) {
                rest.remove_prefix(1);
                name = rest.substr(0, rest.find('"'));
            } else {
                // Without quotes the last word is taken as the file type: FILE my game.bin BINARY
                // gives "my game.bin". A rest with no blank in it is all name.
                const auto space = rest.rfind(' ');
                name = space == std::string_view::npos ? rest : rest.substr(0, space);
            }
        } else if (kind == "gdi") {
            if (const auto quote = line.find('"'); quote != std::string_view::npos) {
                std::string_view rest = line.substr(quote + 1);
                name = rest.substr(0, rest.find('"'));
            } else {
                // Without quotes the name is the fifth field: "1 0 4 2352 track01.bin 0" gives
                // "track01.bin". A line with fewer fields, such as the leading track count, is
                // skipped.
                int field = 0;
                std::string_view fields = line;
                while (!fields.empty() && field < 5) {
                    fields = text::trim(fields);
                    std::size_t end = 0;
                    while (end < fields.size() && text::leading_space(fields.substr(end)) == 0)
                        ++end;
                    if (end == 0) break;
                    if (++field == 5) name = fields.substr(0, end);
                    fields.remove_prefix(end);
                }
                if (field < 5) continue;
            }
        } else {
            if (line.empty() || line.starts_with('#')) continue;
            // What follows a "|" isn't part of the name: "Game (Disc 1).cue|Disc 1" gives "game
            // (disc 1).cue".
            name = line.substr(0, line.find('|'));
        }
        // Both kinds of slash are cut at, so entries written with Windows paths work as well. Only
        // the bare name is left, to be compared with files of the playlist's own folder.
        if (const auto slash = name.find_last_of("/\\"); slash != std::string_view::npos)
            name.remove_prefix(slash + 1);
        std::string lowered = text::lower(text::trim(name));
        if (!lowered.empty()) out.push_back(std::move(lowered));
    }
    return out;
}

void walk_rom_folder(const fs::path& folder, std::vector<std::string> folder_names, int depth,
                     ScanWalk& out) {
    // The ROM folder itself is depth 0, so depths 0 to 6 are listed and a folder at depth 7 isn't
    // even recorded.
    if (depth >= kDeepest) return;
    // An index and not a reference: the recursive call below adds to out.folders, which may move
    // its elements.
    const std::size_t at = out.folders.size();
    out.folders.push_back({folder, std::move(folder_names), {}});
    std::error_code ec;
    // An error ends this folder's listing without failing the walk: the files found so far stay,
    // and the folder keeps its place in the list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string& native = it->path().native();
        const auto slash = native.rfind('/');
        const std::string_view listed = slash == std::string::npos
                                            ? std::string_view(native)
                                            : std::string_view(native).substr(slash + 1);
        // Every playlist of the folder hides its entries, whatever its own name or kind.
        if (is_playlist_name(listed)) out.folders[at].playlists.push_back(it->path());
        // Comes after the playlist test, so a playlist with a dot name still hides its entries
        // though it can't become a game itself.
        if (listed.starts_with('.')) continue;
        // The listing's own file types: links and folders are known without a stat of each.
        std::error_code type_ec;
        // Passing over links also keeps a link to an outer folder from sending the walk round in a
        // circle.
        if (it->is_symlink(type_ec) || type_ec) continue;
        const bool is_folder = it->is_directory(type_ec);
        if (type_ec) continue;
        if (is_folder) {
            if (text::iequals(listed, "BIOS")) continue;
            const auto& outer = out.folders[at].folder_names;
            std::vector<std::string> inner;
            inner.reserve(outer.size() + 1);
            // The nearest name goes first: "Hacks" inside "SNES" inside the ROM folder "roms"
            // gives Hacks, SNES, roms. nearest_named_system is handed the names in this order.
            inner.push_back(utf8::lossy(listed));
            inner.insert(inner.end(), outer.begin(), outer.end());
            walk_rom_folder(it->path(), std::move(inner), depth + 1, out);
            continue;
        }
        out.files.push_back({utf8::lossy(native), at});
    }
}

std::vector<Game> scan_library(const RetroState& state, const std::vector<std::string>& folders) {
    Databases databases(resolve_asset_path(state, "database/rdb"));
    ScanWalk walk;
    // The ROM folder's own name is passed on too, so a folder that is itself named after a system
    // can decide the system of its files.
    for (const auto& folder : folders)
        walk_rom_folder(fs::path(folder), {std::string(last_component(folder))}, 0, walk);

    // By folder: the nearest system-named folder, and its playlists' names once read.
    std::vector<const RetroSystem*> named;
    named.reserve(walk.folders.size());
    for (const auto& folder : walk.folders)
        named.push_back(nearest_named_system(folder.folder_names));
    // Indexed like walk.folders. No value means not read yet, which differs from a folder read and
    // found to name nothing; playlists are opened only once a file with a system turns up beside
    // them.
    std::vector<std::optional<PlaylistNames>> playlists(walk.folders.size());
    std::unordered_set<std::string> taken; // lower-cased paths
    taken.reserve(walk.files.size());
    std::vector<Game> games;
    games.reserve(walk.files.size());
    for (const auto& file : walk.files) {
        const std::string_view path = file.path;
        const auto slash = path.rfind('/');
        const std::string_view name =
            slash == std::string_view::npos ? path : path.substr(slash + 1);
        const auto* system = system_for_file(named[file.folder], extension_of(name));
        if (!system) continue;
        if (!name.empty()) {
            auto& hidden = playlists[file.folder];
            if (!hidden) hidden = folder_playlist_names(walk.folders[file.folder]);
            if (!hidden->empty() && hidden->contains(text::lower(name))) continue;
        }
        std::string lowered = text::lower(path);
        const std::string id = game_id(lowered);
        // When one ROM folder lies inside another, such as /roms and /roms/snes, the same file is
        // listed twice. The first listing wins, so the order of the configured folders matters
        // here. The id is taken before this line because lowered is moved away.
        if (!taken.insert(std::move(lowered)).second) continue;
        const std::string_view stem = stem_of(name);
        const auto* entry = find_entry(databases.of(*system), file.path, name);
        Game g;
        g.id = id;
        g.title = clean_title(entry ? std::string_view(entry->name) : stem);
        if (entry) take_entry(g, *entry);
        // clean_title dropped the disc with the other brackets. Putting it back keeps the discs of
        // one game apart: "Game (Disc 2) (USA)" ends as "Game (Disc 2)".
        if (auto pos = disc_position(stem)) g.title += " " + disc_label(stem, *pos);
        g.system = std::string(system->id);
        g.path = file.path;
        games.push_back(std::move(g));
    }
    sort_games(games);
    return games;
}

// Lower-cases each title once instead of in every comparison, sorts those keys with their indices
// and then moves the games over. Each index occurs once, so no game is moved twice.
void sort_games(std::vector<Game>& games) {
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(games.size());
    for (std::size_t i = 0; i < games.size(); ++i)
        keys.emplace_back(text::lower(games[i].title), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Game> sorted;
    sorted.reserve(games.size());
    for (auto& [key, i] : keys)
        sorted.push_back(std::move(games[i]));
    games = std::move(sorted);
}

void create_system_folders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder / "BIOS", ec);
    std::unordered_set<std::string_view> named;
    // The iterator's constructor sets ec afresh, so a failure to make "BIOS" doesn't by itself
    // stop the listing.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // symlink_status doesn't follow links, so a link to a folder doesn't count as that
        // system's folder.
        const auto status = it->symlink_status(type_ec);
        if (type_ec || !fs::is_directory(status)) continue;
        if (auto id = system_of_folder(utf8::lossy(it->path().filename().string())))
            named.insert(*id);
    }
    for (const auto& system : SYSTEMS) {
        // A system counts as present under whatever folder name system_of_folder recognises, so no
        // second folder is made beside one the user named differently.
        if (named.contains(system.id)) continue;
        // Each folder has its own error code, which is ignored: one that can't be made doesn't
        // keep the others from being made.
        std::error_code make_ec;
        fs::create_directory(folder / std::string(system.display_name), make_ec);
    }
}

tl::expected<void, std::string> handle_set_folders(const std::shared_ptr<RetroState>& state,
                                                   std::vector<std::string> folders,
                                                   StartThread start) {
    {
        std::lock_guard guard(state->lock);
        const auto& current = state->settings.folders;
        for (const auto& folder : folders) {
            if (text::is_blank(folder)) continue;
            // Compared with the stored list before it is replaced below. A folder already
            // configured isn't prepared again, so system folders the user deleted there don't come
            // back whenever the list is saved.
            const bool known = std::any_of(current.begin(), current.end(),
                                           [&](const auto& c) { return text::iequals(c, folder); });
            if (!known) create_system_folders(fs::path(folder));
        }
        std::vector<std::string> stored;
        std::unordered_set<std::string> seen;
        for (auto& folder : folders) {
            if (text::is_blank(folder)) continue;
            // Paths that differ only in case count as one, and the first spelling is kept.
            if (!seen.insert(text::lower(folder)).second) continue;
            stored.push_back(std::move(folder));
        }
        state->settings.folders = std::move(stored);
        save_settings(state->folder, state->settings);
    }
    // Called after the lock is released, since spawn_scan takes it itself. The new list stays
    // stored even when the scan can't be started.
    return spawn_scan(state, start);
}

tl::expected<void, std::string> spawn_scan(const std::shared_ptr<RetroState>& state,
                                           StartThread start) {
    std::vector<std::string> folders;
    {
        std::lock_guard guard(state->lock);
        // The running scan may be of other folders (the start-up's, or a list since changed):
        // it goes round once more when it ends, so nothing asked for is left unscanned.
        if (state->scanning) {
            state->rescan = true;
            return {};
        }
        // Set under the same lock as the test above, so two callers can't both start a scan. The
        // folder list is copied here too, as it may change once the lock is gone.
        state->scanning = true;
        folders = state->settings.folders;
    }
    // Posted before the thread exists, so the start of the scan is told ahead of its end.
    publish_state(state);
    if (start([folders, state]() mutable { run_scan(std::move(folders), std::move(state)); }))
        return {};
    {
        std::lock_guard guard(state->lock);
        state->scanning = false;
    }
    publish_state(state);
    return tl::unexpected(std::string(kScanNotStarted));
}

void run_scan(std::vector<std::string> folders, std::shared_ptr<RetroState> state) {
    std::size_t count = 0;
    for (bool again = true; again;) {
        for (const auto& folder : folders) {
            std::error_code ec;
            // Only a ROM folder that exists gets its "BIOS": create_directories would otherwise
            // build the whole path of one that is missing, such as on a drive not mounted.
            if (fs::is_directory(fs::path(folder), ec))
                fs::create_directories(fs::path(folder) / "BIOS", ec);
        }
        auto games = scan_library(*state, folders);
        // Taken only after the long scan, and held to the end of the pass. Reading rescan and
        // clearing scanning under one lock means a request either is seen here or finds no scan
        // running and starts its own.
        std::lock_guard guard(state->lock);
        again = state->rescan;
        if (again) {
            // Asked for again while this pass ran: what it found may be of an older folder list.
            state->rescan = false;
            // The fresh list replaces the one this thread was started with, and the games just
            // found are dropped unsaved.
            folders = state->settings.folders;
            continue;
        }
        state->library = std::move(games);
        state->games_changed();
        state->scanning = false;
        // Saves from state->library, since games was moved into it above.
        save_library(state->folder, "library.json", state->library);
        count = state->library.size();
    }
    log::line("retro", fmt::format("{} games in {} folders", count, folders.size()));
    // The look-up is marked loading before the scan's end is told, so that whoever sees the
    // end also sees the look-up it starts.
    spawn_thumbnail_fetch(state);
    publish_state(state);
}

} // namespace vt::retro
