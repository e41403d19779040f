// What the episodes area works on: the stores, the add-on lookups, the shared HTTP client, its
// own states, and the few outside facts it reads (the time, the user's country, the log).
#pragma once

#include "http/client.h"
#include "runtime/async.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store
namespace vt::addons {
class ManifestCache;
class SeriesCache;
struct LoadedAddon;
} // namespace vt::addons

namespace vt::episodes {

struct Upcoming;
struct CalendarStore;

struct Services {
    std::shared_ptr<store::RecordStore> records;
    std::shared_ptr<store::PrefsStore> prefs; // names the current profile; "upcoming_cache"
    std::shared_ptr<addons::ManifestCache> manifests;
    std::shared_ptr<addons::SeriesCache> series; // series answers, fresh for six hours
    http::Client client;                         // the shared client: add-ons and Trakt
    std::shared_ptr<Upcoming> upcoming;
    std::shared_ptr<CalendarStore> calendar;
    // Wall time in ms since 1970; every age of the area is measured on it.
    std::function<std::int64_t()> now_ms;
    // The user's two-letter country in lower case ("us" when unknown).
    std::function<std::string()> region;
    // The diagnostic log.
    std::function<void(std::string_view)> log;
    // The client id the anonymous Trakt requests carry.
    std::function<std::string()> trakt_client_id;
    // The player setting "episodeAlerts" is exactly true.
    std::function<bool()> alerts_on;
};

// The current profile's installed add-ons with their manifests.
awaitable<std::vector<addons::LoadedAddon>> load_addons(const Services& s);

// Awaits every task in order; a cancel of token aborts all of them at once.
template <class T>
awaitable<std::vector<async::Joined<T>>> join_all(std::vector<async::TaskHandle<T>> tasks,
                                                  async::CancelToken token) {
    auto abandon = token.on_cancel([tasks] {
        for (const auto& t : tasks)
            t.abort();
    });
    std::vector<async::Joined<T>> out;
    out.reserve(tasks.size());
    for (const auto& t : tasks)
        out.push_back(co_await t.join());
    token.forget(abandon);
    co_return out;
}

} // namespace vt::episodes
