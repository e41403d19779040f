// "warnings": a title's parental notice, its US certification and the parents-guide categories
// viewers rated at least mild, kept per IMDb id for the life of the process.
#pragma once

#include "catalog/tmdb.h"
#include "dispatch/args.h"
#include "http/client.h"
#include "runtime/async.h"
#include "runtime/json.h"

#include <optional>
#include <string>
#include <vector>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store

namespace vt::warnings {

struct WarningItem {
    std::string label;
    std::string severity; // lower-cased: "severe", "moderate", "mild" or another level
};

// Replies by IMDb id. Only complete answers are kept: a lookup that failed would otherwise
// read as "no warnings" until the core restarts.
struct WarningsCache {
    tmdb::Memo<Json> replies;
};

struct Services {
    store::RecordStore& records; // the TMDB key
    store::PrefsStore& prefs;    // the ratings the kids filter remembers
    http::Client client;
    WarningsCache& cache;
};

// The categories of a parents-guide answer that beat their "none" votes, most severe first,
// categories in their fixed order within one severity.
std::vector<WarningItem> read_parents_guide(const Json& answer);

// GET <parents guide>/<imdb id>/parentsGuide: the answer read, or nothing when the request failed.
awaitable<std::optional<std::vector<WarningItem>>> fetch_parents_guide(http::Client client,
                                                                       std::string imdb_id);

// {"rating","warnings"}: null and [] at once, without a lookup, for an id that is no IMDb id.
awaitable<Json> handle_warnings(Services services, dispatch::MetaArg meta);

} // namespace vt::warnings
