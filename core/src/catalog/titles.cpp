/*
 * Looks a title up in the installed add-ons and completes it from TMDB before writing it as JSON.
 * Both look-ups start from the same resolved add-on list but treat a miss differently: null for a
 * title, an error for a series. The kids filter is consulted by the title look-up alone.
 */
#include "catalog/titles.h"

#include "addons/installed.h"
#include "addons/lookup.h"
#include "addons/manifest_cache.h"
#include "catalog/enrich.h"
#include "catalog/kids.h"
#include "catalog/tmdb.h"
#include "profiles/current.h"

namespace vt::catalog {
namespace {

// The current profile's installed add-ons with their manifests, resolved all at once.
awaitable<std::vector<addons::LoadedAddon>> load_addons(TitleServices s) {
    auto list = addons::installed_addons(s.records, s.prefs);
    co_return co_await addons::resolve_all(&s.manifests, std::move(list));
}

} // namespace

awaitable<Json> find_title(TitleServices s, std::string type, std::string id) {
    auto loaded = co_await load_addons(s);
    auto meta = co_await addons::find_meta(s.manifests.client(), std::move(loaded), std::move(type),
                                           std::move(id));
    if (!meta) co_return Json(nullptr);
    // A named value, not a braced temporary: GCC 12 destroys those twice inside co_await.
    tmdb::Access access{s.records, s.manifests.client(), s.tmdb};
    auto title = co_await tmdb::enrich_meta(access, std::move(*meta));
    // Written before the kids check, which moves the title away.
    auto reply = media::write_meta(title);
    if (profiles::current(s.records, s.prefs).kids) {
        kids::Services services{s.records, s.prefs, s.manifests.client()};
        std::vector<media::MetaPreview> titles{std::move(title)};
        auto kept = co_await kids::filter_items(services, std::move(titles));
        // The filter got a single item, so an empty list means that this title was withheld. That
        // includes a certification lookup that failed while a key is stored. The member is added
        // only in this case; readers must take its absence as not blocked.
        if (kept.empty()) reply["kidsBlocked"] = true;
    }
    co_return reply;
}

awaitable<Outcome> series_title(TitleServices s, std::string id,
                                std::optional<std::string> must_contain) {
    auto loaded = co_await load_addons(s);
    auto meta = co_await addons::series_meta(&s.series, s.manifests.client(), std::move(loaded),
                                             std::move(id), std::move(must_contain), false);
    if (!meta) co_return tl::unexpected(std::move(meta.error()));
    tmdb::Access access{s.records, s.manifests.client(), s.tmdb};
    auto series = co_await tmdb::enrich_meta(access, std::move(*meta));
    co_return media::write_meta(series);
}

} // namespace vt::catalog
