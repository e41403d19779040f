// "search": one free-text search over TMDB and every add-on catalogue that takes a search text,
// merged into one list. Nothing is stored; every call asks again.
#pragma once

#include "addons/lookup.h"
#include "catalog/tmdb.h"
#include "media/records.h"
#include "runtime/async.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vt::store {
struct PrefsStore;
struct RecordStore;
} // namespace vt::store
namespace vt::addons {
class ManifestCache;
}

namespace vt::search {

// The most items a search answers.
inline constexpr std::size_t kMostItems = 60;

struct Services {
    store::RecordStore& records; // the installed add-ons, the TMDB key, the profiles
    store::PrefsStore& prefs;    // the current profile and the kids ratings
    addons::ManifestCache& manifests;
    http::Client client;
    tmdb::Caches& tmdb;
};

// One catalogue of a loaded add-on that takes a search text.
struct SearchCatalog {
    std::string base; // the add-on's base URL
    std::string type;
    std::string id;
};

// The catalogues whose extras name "search" exactly (required or not), or whose extraSupported
// holds it; add-ons in installed order, catalogues in manifest order.
std::vector<SearchCatalog> search_catalogs(const std::vector<addons::LoadedAddon>& addons);

// TMDB's items first (at most 60), then the catalogues' items taken in turns, each id once,
// at most 60 in all.
std::vector<media::MetaPreview> merge(std::vector<media::MetaPreview> tmdb,
                                      const std::vector<std::vector<media::MetaPreview>>& lists);

// The answer for a query, trimmed first: empty for a blank one without asking anyone. Never
// fails; a failing source only leaves its items out. A kids profile gets the kids filter's part.
awaitable<std::vector<media::MetaPreview>> handle_search(Services services, std::string query);

} // namespace vt::search
