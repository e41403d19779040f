// "discover": a filtered browse of TMDB in batches of pages, with the English-dub filter, the
// watched titles left out on request, and the kids filter on a kids profile.
#pragma once

#include "catalog/anime_lists.h"
#include "catalog/tmdb.h"
#include "runtime/async.h"
#include "runtime/json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store

namespace vt::discover {

inline constexpr const char* kNoKey = "Add your TMDB key in Settings \u203A TMDB to use filters.";
// TMDB serves no page past this one.
inline constexpr std::int64_t kLastPage = 500;

struct Services {
    store::RecordStore& records; // the TMDB key, the profiles and their watch progress
    store::PrefsStore& prefs;    // the current profile and the kids ratings
    http::Client client;
    tmdb::Caches& tmdb;
    std::shared_ptr<DubLists> dubs;
};

// How far one call reads, chosen once per call.
struct PagePlan {
    std::int64_t per_batch;
    std::int64_t most_pages;
    std::size_t wanted;
};
PagePlan plan_for(const Json& args);

// The caller's last page, within 0…500: a page near the 64-bit limit would overflow the batch.
std::int64_t start_page(const Json& args);

// The call's timing line for the remote-control log.
std::string timing_line(const Json& args, std::int64_t last_page, std::size_t titles,
                        std::int64_t total_ms, std::int64_t dub_ms);

// {items, page, end}, or the failure sentence: no key, no dub list, or the first page's error.
awaitable<Outcome> handle_discover(Services services, Json args);

} // namespace vt::discover
