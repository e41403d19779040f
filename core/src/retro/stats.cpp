/*
 * Turns play statistics into JSON and back, and adds finished sessions to them. Reading is strict
 * and stops at the first fault, which travels up as a text through the small field readers, so a
 * caller gets complete statistics or none. Counting changes the totals and the session list
 * together and saves nothing itself. The session list grows at its end, and the newest-first
 * listing depends on that order.
 */
#include "retro/stats.h"

#include "retro/files.h"
#include "store/strict_json.h"

#include <fmt/format.h>

#include <limits>

namespace vt::retro {
namespace {

using Fault = tl::unexpected<std::string>;

// The pointer leads into the given object and is good only while that object lives unchanged. On
// success it isn't null.
tl::expected<const Json*, std::string> member(const Json& object, std::string_view name) {
    auto it = object.find(name);
    if (it == object.end()) return Fault(fmt::format("missing field `{}`", name));
    return &*it;
}

tl::expected<std::int64_t, std::string> integer(const Json& object, std::string_view name) {
    auto m = member(object, name);
    if (!m) return Fault(std::move(m.error()));
    const Json& v = **m;
    // The JSON library keeps large positive numbers as unsigned and also calls them integers, so
    // this test has to come before the conversion: 9223372036854775808 is one above the limit and
    // would turn negative. A number such as 3.0 is a float and is refused below.
    if (v.is_number_unsigned() &&
        v.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return Fault(fmt::format("`{}` is out of range", name));
    if (!v.is_number_integer()) return Fault(fmt::format("`{}` is not an integer", name));
    return v.get<std::int64_t>();
}

tl::expected<GameStats, std::string> read_game_stats(const Json& v) {
    if (!v.is_object()) return Fault("a game's statistics are not an object");
    auto seconds = integer(v, "seconds");
    if (!seconds) return Fault(std::move(seconds.error()));
    auto sessions = integer(v, "sessions");
    if (!sessions) return Fault(std::move(sessions.error()));
    auto last = integer(v, "last_played");
    if (!last) return Fault(std::move(last.error()));
    auto completed = member(v, "completed");
    if (!completed) return Fault(std::move(completed.error()));
    // The type is tested first because get<bool>() throws on another type, while this reader
    // reports faults as values.
    if (!(*completed)->is_boolean()) return Fault("`completed` is not a bool");
    return GameStats{*seconds, *sessions, *last, (*completed)->get<bool>()};
}

tl::expected<PlaySession, std::string> read_session(const Json& v) {
    if (!v.is_object()) return Fault("a session is not an object");
    auto game = member(v, "game");
    if (!game) return Fault(std::move(game.error()));
    if (!(*game)->is_string()) return Fault("`game` is not a string");
    auto start = integer(v, "start");
    if (!start) return Fault(std::move(start.error()));
    auto end = integer(v, "end");
    if (!end) return Fault(std::move(end.error()));
    return PlaySession{(*game)->get<std::string>(), *start, *end};
}

} // namespace

Json serialize_game_stats(const GameStats& s) {
    return Json{{"seconds", s.seconds},
                {"sessions", s.sessions},
                {"last_played", s.last_played},
                {"completed", s.completed}};
}

Json serialize_play_session(const PlaySession& s) {
    return Json{{"game", s.game}, {"start", s.start}, {"end", s.end}};
}

Json stats_json(const PlayStats& stats) {
    // Started as an object, and the sessions below as an array, because a default Json is null.
    // Empty statistics then give {} and [], which read_stats accepts; it would refuse null.
    Json games = Json::object();
    for (const auto& [id, g] : stats.games)
        games[id] = serialize_game_stats(g);
    Json sessions = Json::array();
    for (const auto& s : stats.sessions)
        sessions.push_back(serialize_play_session(s));
    return Json{{"games", std::move(games)}, {"sessions", std::move(sessions)}};
}

tl::expected<PlayStats, std::string> read_stats(std::string_view text) {
    store::StrictRules rules;
    rules.max_depth = store::kStoreFileDepth;
    rules.duplicate_levels = (1u << 1) | (1u << 2) | (1u << 3);
    auto root = store::parse_strict(text, rules);
    if (!root) return Fault(std::move(root.error()));
    if (!root->is_object()) return Fault("not an object");
    auto games = member(*root, "games");
    if (!games) return Fault(std::move(games.error()));
    if (!(*games)->is_object()) return Fault("`games` is not an object");
    auto sessions = member(*root, "sessions");
    if (!sessions) return Fault(std::move(sessions.error()));
    if (!(*sessions)->is_array()) return Fault("`sessions` is not an array");
    PlayStats out;
    for (const auto& [id, v] : (*games)->items()) {
        auto g = read_game_stats(v);
        // One bad game or session fails the whole reading, and what was gathered so far is thrown
        // away.
        if (!g) return Fault(std::move(g.error()));
        out.games.emplace(id, *g);
    }
    out.sessions.reserve((*sessions)->size());
    for (const auto& v : **sessions) {
        auto s = read_session(v);
        if (!s) return Fault(std::move(s.error()));
        out.sessions.push_back(std::move(*s));
    }
    return out;
}

void save_stats(const std::filesystem::path& folder, std::string_view file_name,
                const PlayStats& stats) {
    save_json(folder, file_name, stats_json(stats));
}

bool count_session(PlayStats& stats, const std::string& game_id, std::int64_t start,
                   std::int64_t now) {
    // The length comes from the two wall-clock times. If the clock was set back during play it is
    // negative, falls under the shortest session and isn't counted.
    return count_elapsed(stats, game_id, start, now - start, now);
}

bool count_elapsed(PlayStats& stats, const std::string& game_id, std::int64_t start,
                   std::int64_t elapsed, std::int64_t now) {
    // This has to come before the lookup below, which would create an entry for a game that was
    // never counted. 4999 ms leaves nothing; 5000 ms counts.
    if (elapsed < kShortestSessionMs) return false;
    auto& g = stats.games[game_id];
    // Each session is rounded down by itself: 61900 ms adds 61 seconds, and ten sessions of 5900
    // ms add 50, not 59.
    g.seconds += elapsed / 1000;
    g.sessions += 1;
    g.last_played = now;
    stats.sessions.push_back({game_id, start, now});
    return true;
}

std::int64_t count_completed_games(const std::unordered_map<std::string, GameStats>& games,
                                   const std::unordered_set<std::string_view>& library_ids) {
    std::int64_t n = 0;
    for (const auto& [id, g] : games)
        if (g.completed && library_ids.contains(id)) ++n;
    return n;
}

Json sessions_to_json(const std::vector<PlaySession>& sessions, std::size_t limit) {
    Json out = Json::array();
    // Walks from the end, so sessions A, B, C with a limit of 2 give C, B. A limit of 0 gives an
    // empty array, and one above the count gives them all.
    for (auto it = sessions.rbegin(); it != sessions.rend() && out.size() < limit; ++it)
        out.push_back(serialize_play_session(*it));
    return out;
}

} // namespace vt::retro
