// New-episode alerts: every 15 minutes the completed calendar's episodes that came out in the
// last 48 hours and were not announced before become "newEpisode" events. The announced ids
// live in "prefs.json" ("_alerted" in the "player" object, the newest 400); the first check
// only records what is already out.
#pragma once

#include "episodes/services.h"
#include "runtime/json.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vt::episodes {

inline constexpr auto kAlertsFirstCheck = std::chrono::seconds(90);
inline constexpr auto kAlertsEvery = std::chrono::seconds(900);
inline constexpr std::int64_t kAlertWindowMs = 172'800'000; // 48 hours
inline constexpr std::size_t kAlertedKept = 400;

// Whether the alerts task has started: the application record owns the one the start-up uses.
class AlertsTask {
  public:
    // True for the first call alone.
    bool claim() { return !started_.exchange(true); }

  private:
    std::atomic<bool> started_{false};
};

// Starts the alerts task once for the task's owner; later calls do nothing.
void start_episode_alerts(AlertsTask& task, Services s);
// One check; never fails.
void check_new_episodes(const Services& s);

// The "newEpisode" payload of a calendar entry: "series", "video", "title", "body".
Json new_episode_event(const Json& entry);

std::optional<std::vector<std::string>> read_alerted(store::PrefsStore& prefs);
void save_alerted(store::PrefsStore& prefs, const std::vector<std::string>& ids);

} // namespace vt::episodes
