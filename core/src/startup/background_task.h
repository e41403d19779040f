// The background task that keeps the interface's state events current, and the publishing of
// those states. Areas plug in through BackgroundHooks (the list of areas fills them); the task
// itself never names a feature.
#pragma once

#include "runtime/async.h"
#include "runtime/json.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vt::startup {

struct CoreApp;

// The texts that decide which rebuilds a pass starts; compared byte for byte.
struct ProfileStateKeys {
    std::string home_key;     // kids flag, home layout, add-on transport URLs
    std::string finished_key; // finished_series_signature of the profile's progress
    std::string calendar_key; // the titles the calendar covers
    std::string profile_id;
    bool operator==(const ProfileStateKeys&) const = default;
};

// What the current profile's publishers learn on the way; the keys are made from it.
struct ProfileFacts {
    std::string profile_id;
    bool kids = false;
    Json home_layout = Json::object();   // the stored home layout, or an empty object
    std::vector<std::string> addon_urls; // transport URLs of the installed add-ons, in list order
    std::string finished_key;
    std::string calendar_key;
};

// "true"/"false", a line feed, the layout as compact JSON, a line feed, the URLs joined by line
// feeds.
std::string home_key(const ProfileFacts& facts);

// The rebuilds a pass may start; each returns at once and aborts a running one of its kind.
enum class RebuildStep { home, upcoming, calendar, count };

using AppAction = std::function<void(const std::shared_ptr<CoreApp>&)>;
using ProfilePublisher = std::function<void(const std::shared_ptr<CoreApp>&, ProfileFacts&)>;

// Where the areas plug into the background task, each list in the order of the list of areas.
// Empty slots are skipped: an area whose cell is empty publishes and starts nothing.
struct BackgroundHooks {
    // Post the current profile's states and fill in their facts.
    std::vector<ProfilePublisher> profile;
    // The states of publish_all after the profile's own, in the order they are posted.
    std::vector<AppAction> states;
    // The services the task starts once before its passes; the link scheme follows them.
    std::vector<AppAction> services;
    std::array<AppAction, std::size_t(RebuildStep::count)> rebuilds;
    std::function<void()> register_link_protocol; // the running program as the "vantrel" handler
    // The running home rebuild, if any. The start waits for the first one to fill its rows, at
    // most home_wait, before the services and the other rebuilds: the first home the user sees
    // doesn't share the machine with work it doesn't need.
    std::function<std::optional<async::TaskHandle<void>>(const std::shared_ptr<CoreApp>&)>
        home_rebuild;
    async::Duration home_wait = std::chrono::milliseconds(1000);
    // The pause after a wake-up, so that a burst of changes makes one pass.
    async::Duration settle = std::chrono::milliseconds(60);

    AppAction& rebuild(RebuildStep s) { return rebuilds[std::size_t(s)]; }
};

// Which rebuilds follow from the previous pass's keys (none before the first pass) and the new
// ones.
struct RebuildPlan {
    bool home = false;
    bool upcoming = false;
    bool calendar = false;
    bool operator==(const RebuildPlan&) const = default;
};
RebuildPlan plan_rebuilds(const std::optional<ProfileStateKeys>& previous,
                          const ProfileStateKeys& next);

// Posts the current profile's states and returns its keys.
ProfileStateKeys publish_profile_state(const std::shared_ptr<CoreApp>& app);

// Posts every state of the core.
void publish_all(const std::shared_ptr<CoreApp>& app);

// Publishes every state and starts the first home rebuild; once that home is built (or
// home_wait passed) starts the services once and the first pass's other rebuilds; then
// republishes the profile's states after every change of the record store or of the current
// profile. Runs until stop is cancelled.
awaitable<void> background_task(std::shared_ptr<CoreApp> app, async::CancelToken stop = {});

} // namespace vt::startup
