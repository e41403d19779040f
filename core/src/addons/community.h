// The community add-on catalogue ("addons.community"): the public list fetched from the
// catalogue host, kept in memory for six hours, turned into flat records for the add-on browser
// with the current profile's installed add-ons marked.
#pragma once

#include "addons/fetch.h"
#include "http/client.h"
#include "runtime/async.h"

#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vt::addons {

inline constexpr const char* community_failed =
    "Couldn't load the addon list. Try again in a moment.";

// The last successfully fetched catalogue and when it came (on the runtime clock). The lock is
// held only to copy or replace the document, never across a request; two callers that find it
// stale both fetch, and the later one stays.
class CommunityCache {
  public:
    static constexpr auto fresh_for = std::chrono::milliseconds(21'600'000);

    // A copy of the document while it is younger than fresh_for at now.
    std::optional<Json> fresh(async::TimePoint now) const;
    void store(Json document, async::TimePoint fetched);

  private:
    mutable std::mutex mutex_; // guards document_ and fetched_
    std::optional<Json> document_;
    async::TimePoint fetched_{};
};

// The catalogue address: the ADDON_CATALOG endpoint + "/addon_catalog/all/community.json".
std::string community_url();

// The reply for a catalogue document: one record per usable entry of its "addons" array, in
// order, "installed" set for the transport URLs in installed (compared exactly).
Json community_records(const Json& document, const std::set<std::string>& installed);

// The fresh cached document, else a fetch that refreshes the cache; the failure text when the
// fetch fails, whatever the cache holds.
awaitable<Result<Json>> community_document(CommunityCache* cache, http::Client client);

} // namespace vt::addons
