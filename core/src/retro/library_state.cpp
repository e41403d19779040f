/*
 * Writes the "retro" document (games, play statistics, running game, last error) as JSON text and
 * posts it after a change. publish_state and state_text take the state lock and call
 * write_state_text, which reuses the games array kept in state.games_text while its inputs are the
 * same. Functions that alter the library or play statistics do so under the lock, call
 * games_changed, save, and publish after releasing it, because publish_state takes the lock
 * itself. The statistics are worked out anew for each document.
 */
#include "retro/library_state.h"

#include "dispatch/bridge.h"
#include "names/retro.h"
#include "retro/json_text.h"
#include "retro/scan.h"
#include "retro/state.h"
#include "retro/systems.h"
#include "retro/thumbnails.h"
#include "retro/titles.h"
#include "runtime/text.h"

#include <date/tz.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <unordered_set>

namespace vt::retro {
namespace {

constexpr std::size_t kRecentGames = 9;
constexpr std::size_t kTopGenres = 6;
constexpr std::size_t kRecentSessions = 20;
constexpr std::int64_t kHourMs = 3'600'000;
constexpr std::int64_t kDayMs = 24 * kHourMs;
constexpr std::int64_t kWeekMs = 7 * kDayMs;

// Division that rounds down where C++ rounds towards zero: -1 over an hour must give hour -1, but
// plain division gives 0. Local times before 1970 need this.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// TZ when it names a zone, else the system's; none when neither can be found (then UTC).
const date::time_zone* local_zone() {
    try {
        // A leading colon, as in ":Europe/Paris", is allowed in TZ but isn't part of the zone's
        // name. A name the database doesn't know throws, and the system's zone is tried next.
        if (const char* tz = std::getenv("TZ"); tz && *tz)
            return date::locate_zone(tz[0] == ':' ? tz + 1 : tz);
    } catch (const std::exception&) {
    }
    try {
        return date::current_zone();
    } catch (const std::exception&) {
        // With no zone the offset stays 0 in add_session_heat.
        return nullptr;
    }
}

using Heat = std::array<std::array<std::int64_t, 24>, 7>;

// Cuts the session at every local hour (and at every change of the zone's offset) and adds
// each piece's whole seconds to its weekday and hour.
void add_session_heat(Heat& heat, const PlaySession& s, const date::time_zone* zone) {
    using namespace std::chrono;
    // A session from 10:50 to 12:10 local time adds 600 seconds to hour 10, 3600 to hour 11 and
    // 600 to hour 12.
    std::int64_t t = s.start;
    while (t < s.end) {
        std::int64_t offset = 0;
        std::int64_t zone_end = s.end;
        if (zone) {
            const auto info = zone->get_info(sys_time<milliseconds>(milliseconds(t)));
            offset = duration_cast<milliseconds>(info.offset).count();
            const auto change = duration_cast<milliseconds>(info.end.time_since_epoch()).count();
            // The end of the zone's present offset also ends a piece, since the local hour jumps
            // there. A change that isn't ahead of t is ignored, as it would leave an empty piece
            // and stop the loop from advancing.
            if (change > t) zone_end = std::min(zone_end, change);
        }
        const std::int64_t local = t + offset;
        // The hour is rounded in local time and turned back to UTC. With an offset of 5:30 and t
        // at 00:00 UTC, local time is 05:30, so the cut falls at 06:00 local, which is 00:30 UTC.
        const std::int64_t hour_end = (floor_div(local, kHourMs) + 1) * kHourMs - offset;
        // All three limits lie after t, so each pass moves forward.
        const std::int64_t c = std::min({hour_end, zone_end, s.end});
        const std::int64_t day = floor_div(local, kDayMs);
        // Row 0 is Monday: day 0 gives 3, a Thursday. Adding 7 before the second remainder keeps
        // days before 1970 in range; day -4 gives -1, then 6, a Sunday.
        const auto weekday = static_cast<std::size_t>(((day + 3) % 7 + 7) % 7); // 1970-01-01: Thu
        const auto hour = static_cast<std::size_t>((local - day * kDayMs) / kHourMs);
        // Each piece drops its part of a second, so the cells can add up to slightly less than the
        // session.
        heat[weekday][hour] += (c - t) / 1000;
        t = c;
    }
}

// Counts only the part inside the last seven days: a session that began 10 minutes before the
// limit and ended 20 minutes after it adds 1200 seconds.
std::int64_t week_seconds(const std::vector<PlaySession>& sessions, std::int64_t now) {
    const std::int64_t from = now - kWeekMs;
    std::int64_t total = 0;
    for (const auto& s : sessions)
        if (s.end > from) total += (s.end - std::max(s.start, from)) / 1000;
    return total;
}

// "/roms/Tetris (World).gb" gives "Tetris (World)", and ".hidden" stays whole. The result is a
// view into path and must not outlive it.
std::string_view stem_of_path(std::string_view path) {
    if (const auto slash = path.rfind('/'); slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    const auto dot = path.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? path : path.substr(0, dot);
}

Json recent_ids(const RetroState& state, const std::unordered_set<std::string_view>& ids) {
    std::vector<std::pair<std::string_view, std::int64_t>> played;
    // Statistics stay when a game leaves the library, so ids that are no longer in it are passed
    // over. The views point at the map's keys, which is fine while the caller holds the lock.
    for (const auto& [id, g] : state.stats.games)
        if (g.last_played > 0 && ids.contains(id)) played.emplace_back(id, g.last_played);
    std::stable_sort(played.begin(), played.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    Json out = Json::array();
    for (std::size_t i = 0; i < played.size() && i < kRecentGames; ++i)
        out.push_back(played[i].first);
    return out;
}

Json top_genres(const RetroState& state) {
    // The map lists genres by name and the sort is stable, so genres with equal time come out
    // alphabetically.
    std::map<std::string, std::int64_t> tally;
    for (const auto& game : state.library) {
        if (!game.genre) continue;
        auto it = state.stats.games.find(game.id);
        if (it == state.stats.games.end() || it->second.seconds <= 0) continue;
        tally[*game.genre] += it->second.seconds;
    }
    std::vector<std::pair<std::string, std::int64_t>> ranked(tally.begin(), tally.end());
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    Json out = Json::array();
    for (std::size_t i = 0; i < ranked.size() && i < kTopGenres; ++i)
        out.push_back(Json{{"genre", ranked[i].first}, {"seconds", ranked[i].second}});
    return out;
}

Json stats_block(const RetroState& state, const std::unordered_set<std::string_view>& ids) {
    std::int64_t seconds = 0, played = 0;
    // The totals take in games that have left the library, while the genres cover only games still
    // in it. The seconds here can therefore be more than the genres add up to.
    for (const auto& [id, g] : state.stats.games) {
        seconds += g.seconds;
        if (g.seconds > 0 && g.sessions > 0) ++played;
    }
    const std::int64_t completed = count_completed_games(state.stats.games, ids);
    Json block = Json::object();
    block["seconds"] = seconds;
    block["weekSeconds"] = week_seconds(state.stats.sessions, state.now());
    block["sessions"] = state.stats.sessions.size();
    block["played"] = played;
    block["completed"] = completed;
    block["library"] = state.library.size();
    block["genres"] = top_genres(state);
    block["heatmap"] = heat_map(state);
    block["recentSessions"] = sessions_to_json(state.stats.sessions, kRecentSessions);
    return block;
}

bool installed(const RetroState& state) {
    if (state.player.empty()) return false;
    std::error_code ec;
    // Looks at the disk for each document, so installing or removing the player shows at the next
    // one. A link to a missing file counts as not installed.
    return fs::exists(fs::status(state.player, ec));
}

} // namespace

// Gives seven rows from Monday to Sunday with 24 local hours each, in seconds. It takes no lock
// itself, so the sessions must not change during the call.
Json heat_map(const RetroState& state) {
    Heat heat{};
    const auto* zone = local_zone();
    for (const auto& s : state.stats.sessions)
        add_session_heat(heat, s, zone);
    Json rows = Json::array();
    for (const auto& row : heat)
        rows.push_back(Json(row));
    return rows;
}

// The database's name comes first because a file may have been renamed; the file's own name
// without folder and extension is the fallback.
std::string thumbnail_match_key(const Game& game) {
    return game.dbName ? *game.dbName : std::string(stem_of_path(game.path));
}

// Members are written with their comma behind them, apart from the description, which comes last
// so that the closing brace can follow it. A new member belongs before it. Whatever is read from
// state here must raise games_version when it changes, or the kept text goes stale.
void append_game_entry(std::string& out, const Game& game, const IndexSnapshot& indexes,
                       const RetroState& state, std::string_view thumbnail_host) {
    const auto* system = system_by_id(game.system);
    out += '{';
    json_text::text(out, "id", game.id);
    json_text::text(out, "title", game.title);
    json_text::text(out, "system", game.system);
    json_text::text(out, "systemName", system ? system->short_name : std::string_view());
    json_text::optional(out, "year", game.year);
    json_text::optional(out, "genre", game.genre);
    json_text::optional(out, "developer", game.developer);
    json_text::optional(out, "publisher", game.publisher);
    json_text::optional(out, "players", game.players);
    json_text::optional(out, "franchise", game.franchise);
    if (system) {
        // Until a repository's names are indexed, a game's own name stands for its picture.
        std::string name = thumbnail_match_key(game);
        if (!indexes.empty()) {
            // A match takes over the repository's spelling of the name. Without an index or a
            // match, the game's own name stays.
            const auto index = indexes.find(thumbnail_repository_name(*system));
            if (index != indexes.end())
                if (auto best = match_name_in_index(*index->second, name, game.title))
                    name = std::move(*best);
        }
        json_text::text(out, "boxart",
                        thumbnail_url_at(thumbnail_host, system->database_name, kBoxarts, name));
        json_text::text(out, "snap",
                        thumbnail_url_at(thumbnail_host, system->database_name, kSnaps, name));
        json_text::text(out, "titleScreen",
                        thumbnail_url_at(thumbnail_host, system->database_name, kTitles, name));
    } else {
        out += R"("boxart":null,"snap":null,"titleScreen":null,)";
    }
    const auto stats = state.stats.games.find(game.id);
    // A game that was never played is written with the default values of GameStats.
    const GameStats none;
    const GameStats& g = stats == state.stats.games.end() ? none : stats->second;
    json_text::number(out, "seconds", g.seconds);
    json_text::number(out, "sessions", g.sessions);
    json_text::number(out, "lastPlayed", g.last_played);
    out += g.completed ? R"("completed":true,)" : R"("completed":false,)";
    const auto text = state.descriptions.find(game.id);
    // Null tells that no description is held for this game, as opposed to an empty one.
    json_text::key(out, "description");
    if (text == state.descriptions.end())
        out += "null";
    else
        json::append_string(out, text->second);
    out += '}';
}

// The games array as last written and everything it was written from. A publication that finds
// all of it unchanged (a scan's "scanning" post, a rescan that found the same games, a change
// of the running game) copies the text instead of writing every entry again.
struct GamesText {
    std::uint64_t version = 0; // the state's games_version
    // Its own copy, because ids points into these strings. Changing it after ids is filled would
    // leave the views dangling.
    std::vector<Game> library;
    IndexSnapshot indexes;
    std::string host;
    std::string text;                         // "[...]"
    std::unordered_set<std::string_view> ids; // views into library
};

namespace {

// The version stands for the library, the play statistics and the descriptions. The picture host
// and the name indexes are compared directly, as they aren't part of it.
bool shows_same_games(const GamesText& kept, const RetroState& state, const IndexSnapshot& indexes,
                      std::string_view host) {
    return kept.version == state.games_version && kept.host == host && kept.indexes == indexes;
}

// The games text for the state as it is now; the caller holds the state lock.
const GamesText& games_text(RetroState& state, IndexSnapshot indexes, std::string host) {
    if (state.games_text && shows_same_games(*state.games_text, state, indexes, host))
        return *state.games_text;
    auto made = std::make_shared<GamesText>();
    made->version = state.games_version;
    made->library = state.library;
    made->indexes = std::move(indexes);
    made->host = std::move(host);
    std::string& out = made->text;
    // Most entries are well under this; the text then grows only a few times.
    out.reserve(16 + made->library.size() * 1024);
    out += '[';
    made->ids.reserve(made->library.size());
    for (const auto& game : made->library) {
        if (&game != &made->library.front()) out += ',';
        append_game_entry(out, game, made->indexes, state, made->host);
        // The view must come from made->library and not from state.library, which a scan replaces.
        made->ids.insert(game.id);
    }
    out += ']';
    // Replacing the kept text ends earlier references to it, so the returned one holds only while
    // the caller keeps the state lock.
    state.games_text = std::move(made);
    return *state.games_text;
}

// The "retro" document; the caller holds the state lock.
std::string write_state_text(RetroState& state) {
    IndexSnapshot indexes;
    {
        // Taken while the state lock is held. Code that holds thumbnail_lock must not then wait
        // for the state lock, or the two threads would block each other.
        std::lock_guard thumbnails(state.thumbnail_lock);
        indexes = state.thumbnail_indexes;
    }
    const GamesText& games = games_text(state, std::move(indexes), thumbnail_host());
    std::string out;
    out.reserve(games.text.size() + 4096 + state.stats.sessions.size() * 64);
    out += '{';
    json_text::key(out, "installed");
    out += installed(state) ? "true," : "false,";
    json_text::value(out, "folders", Json(state.settings.folders));
    json_text::key(out, "scanning");
    out += state.scanning ? "true," : "false,";
    json_text::key(out, "games");
    // The kept array goes in as finished text, so a large library isn't turned into JSON values
    // and back.
    out += games.text;
    out += ',';
    json_text::value(out, "recent", recent_ids(state, games.ids));
    json_text::value(out, "running",
                     state.running
                         ? Json{{"id", state.running->game_id}, {"since", state.running->since}}
                         : Json(nullptr));
    json_text::value(out, "downloading", json::or_null(state.downloading));
    json_text::value(out, "error", json::or_null(state.error));
    json_text::key(out, "stats");
    out += json::dump(stats_block(state, games.ids));
    out += '}';
    return out;
}

} // namespace

std::string state_text(RetroState& state) {
    std::lock_guard guard(state.lock);
    return write_state_text(state);
}

// Parses the written text instead of building the value separately, so the two forms can't drift
// apart.
Json build_state(RetroState& state) {
    return Json::parse(state_text(state));
}

void publish_state(const std::shared_ptr<RetroState>& state) {
    std::uint64_t version = 0;
    std::string text;
    {
        std::lock_guard guard(state->lock);
        // The version is taken in the same lock hold as the text, so a higher version carries the
        // newer state. Taken outside, two threads could end up with their numbers swapped.
        version = state->state_posts.take();
        text = write_state_text(*state);
    }
    // A document written before another thread's change (a start-up publish, a scan's end) is
    // never posted after that change's own.
    state->state_posts.post(version, [&] { bridge::emit_state_text(names::event::retro, text); });
}

void handle_complete(const std::shared_ptr<RetroState>& state, const std::string& id,
                     bool completed) {
    {
        std::lock_guard guard(state->lock);
        // The index operator makes an entry when there is none, so a game can be marked as
        // completed without having been played.
        state->stats.games[id].completed = completed;
        state->games_changed();
        save_stats(state->folder, "stats.json", state->stats);
    }
    publish_state(state);
}

void set_last_error(const std::shared_ptr<RetroState>& state, std::optional<std::string> error) {
    {
        std::lock_guard guard(state->lock);
        // An empty value clears the error. games_changed isn't called because the games array
        // doesn't contain it, and the kept text can be used again.
        state->error = std::move(error);
    }
    publish_state(state);
}

void count_finished_session(const std::shared_ptr<RetroState>& state, const std::string& game_id,
                            std::int64_t start) {
    {
        std::lock_guard guard(state->lock);
        // The session's end is the time of this call. The file is saved only when count_session
        // reports true.
        if (count_session(state->stats, game_id, start, state->now()))
            save_stats(state->folder, "stats.json", state->stats);
        state->games_changed();
    }
    publish_state(state);
}

std::optional<Game> relocate_missing_game(const std::shared_ptr<RetroState>& state, Game missing) {
    std::vector<std::string> folders;
    {
        std::lock_guard guard(state->lock);
        folders = state->settings.folders;
    }
    // Walking the ROM folders can take long, so it works on a copy of the list without the lock.
    auto games = scan_library(*state, folders);
    // The match is by system and lower-case name without folder or extension: "/a/Tetris.zip" is
    // found again as "/b/tetris.7z". The first match wins.
    const std::string wanted = text::lower(stem_of_path(missing.path));
    std::optional<Game> found;
    for (const auto& g : games)
        if (g.system == missing.system && text::lower(stem_of_path(g.path)) == wanted) {
            found = g;
            break;
        }
    {
        std::lock_guard guard(state->lock);
        if (found) {
            auto old = state->stats.games.find(missing.id);
            if (old != state->stats.games.end()) {
                // The play record is copied to the new id unless that id already has one, which
                // then stays as it is. The old entry is kept too.
                state->stats.games.try_emplace(found->id, old->second);
                save_stats(state->folder, "stats.json", state->stats);
            }
        }
        // The scan becomes the library even when the game wasn't found, so the missing entry
        // leaves the list. found is a copy and survives the move.
        state->library = std::move(games);
        state->games_changed();
        save_library(state->folder, "library.json", state->library);
    }
    publish_state(state);
    return found;
}

} // namespace vt::retro
