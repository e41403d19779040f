/*
 * Asks TMDB and the add-on catalogues that accept a search text at the same time, then merges
 * their answers into one capped list. The manifests have to be resolved first, because they tell
 * which catalogues can be asked. The kids filter runs last, on the merged list, so it judges no
 * more than 60 items.
 */
#include "catalog/search.h"

#include "addons/installed.h"
#include "catalog/interleave.h"
#include "catalog/kids.h"
#include "profiles/current.h"
#include "runtime/text.h"

#include <set>

namespace vt::search {
namespace {

bool takes_search(const addons::AddonCatalog& catalog) {
    for (const auto& extra : catalog.extra)
        if (extra.name == "search") return true;
    if (catalog.extraSupported)
        for (const auto& name : *catalog.extraSupported)
            if (name == "search") return true;
    return false;
}

// One catalogue's answer in full; a failed request gives nothing.
awaitable<std::vector<media::MetaPreview>>
search_catalog(http::Client client, SearchCatalog catalog, std::string query) {
    addons::ExtraValues extra{{"search", std::move(query)}};
    auto items = co_await addons::fetch_catalog(std::move(client), std::move(catalog.base),
                                                std::move(catalog.type), std::move(catalog.id),
                                                std::move(extra));
    if (!items) co_return std::vector<media::MetaPreview>();
    co_return std::move(*items);
}

} // namespace

std::vector<SearchCatalog> search_catalogs(const std::vector<addons::LoadedAddon>& addons) {
    std::vector<SearchCatalog> found;
    for (const auto& addon : addons) {
        const std::string base = addons::base_url(addon.entry);
        for (const auto& catalog : addon.manifest.catalogs)
            if (takes_search(catalog)) found.push_back({base, catalog.type, catalog.id});
    }
    return found;
}

std::vector<media::MetaPreview> merge(std::vector<media::MetaPreview> tmdb,
                                      const std::vector<std::vector<media::MetaPreview>>& lists) {
    // The loop below stops on an exact size of 60, so a longer TMDB list would slip past that test
    // without this cut.
    if (tmdb.size() > kMostItems) tmdb.resize(kMostItems);
    std::set<std::string> taken;
    for (const auto& item : tmdb)
        taken.insert(item.id);
    for (auto& item : catalog::interleave(lists, kMostItems)) {
        if (tmdb.size() == kMostItems) break;
        // The insertion tests and records the id in one step. With 58 TMDB items and the catalogue
        // items A, B and C, where TMDB already gave A, B and C bring the list to 60 and the next
        // pass stops.
        if (taken.insert(item.id).second) tmdb.push_back(std::move(item));
    }
    return tmdb;
}

awaitable<std::vector<media::MetaPreview>> handle_search(Services s, std::string query) {
    const std::string text(text::trim(query));
    if (text.empty()) co_return std::vector<media::MetaPreview>();
    auto installed = addons::installed_addons(s.records, s.prefs);
    auto loaded = co_await addons::resolve_all(&s.manifests, std::move(installed));
    // Every catalogue and TMDB at once; the merge waits for the slowest.
    std::vector<async::TaskHandle<std::vector<media::MetaPreview>>> searches;
    for (auto& catalog : search_catalogs(loaded))
        searches.push_back(async::spawn(
            [client = s.client, catalog = std::move(catalog), text](async::CancelToken) {
                // The coroutine takes its arguments by value, so its frame owns copies and does
                // not depend on the closure that started it.
                return search_catalog(client, catalog, text);
            }));
    tmdb::Access access{s.records, s.client, s.tmdb};
    auto from_tmdb = async::spawn(
        [access, text](async::CancelToken) { return tmdb::search_multi(access, text); });
    std::vector<std::vector<media::MetaPreview>> lists;
    // Joined in the order they were started, not the order they finish, so the merge sees the same
    // catalogue order whatever the network does. A search without a result still adds an empty
    // list.
    for (auto& search : searches) {
        auto items = co_await search.join();
        lists.push_back(items ? std::move(*items) : std::vector<media::MetaPreview>());
    }
    auto tmdb_items = co_await from_tmdb.join();
    auto result =
        merge(tmdb_items ? std::move(*tmdb_items) : std::vector<media::MetaPreview>(), lists);
    if (profiles::current(s.records, s.prefs).kids) {
        kids::Services services{s.records, s.prefs, s.client};
        result = co_await kids::filter_items(services, std::move(result));
    }
    co_return result;
}

} // namespace vt::search
