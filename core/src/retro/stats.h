// Play statistics ("stats.json"): per-game totals and every counted session. Times are
// milliseconds since 1970-01-01 UTC.
#pragma once

#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vt::retro {

struct GameStats {
    std::int64_t seconds = 0;
    std::int64_t sessions = 0;
    std::int64_t last_played = 0; // 0: never counted
    bool completed = false;
    bool operator==(const GameStats&) const = default;
};

struct PlaySession {
    std::string game;
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(const PlaySession&) const = default;
};

struct PlayStats {
    std::unordered_map<std::string, GameStats> games;
    std::vector<PlaySession> sessions; // oldest first
};

// A session shorter than this leaves no trace.
inline constexpr std::int64_t kShortestSessionMs = 5000;

Json serialize_game_stats(const GameStats& stats);
Json serialize_play_session(const PlaySession& session);
Json stats_json(const PlayStats& stats);
tl::expected<PlayStats, std::string> read_stats(std::string_view text);

// Saves "stats.json" in folder through the retro save routine. Callers hold the state lock.
void save_stats(const std::filesystem::path& folder, std::string_view file_name,
                const PlayStats& stats);

// Counts a session that ran from start to now into stats; false (nothing changed) when it was
// shorter than kShortestSessionMs. The caller saves.
bool count_session(PlayStats& stats, const std::string& game_id, std::int64_t start,
                   std::int64_t now);
// The same with the play time measured apart (a monotonic clock): elapsed ms, the session
// recorded from start to now (Unix ms).
bool count_elapsed(PlayStats& stats, const std::string& game_id, std::int64_t start,
                   std::int64_t elapsed, std::int64_t now);

std::int64_t count_completed_games(const std::unordered_map<std::string, GameStats>& games,
                                   const std::unordered_set<std::string_view>& library_ids);
// The last `limit` sessions, newest first.
Json sessions_to_json(const std::vector<PlaySession>& sessions, std::size_t limit);

} // namespace vt::retro
