/*
 * Pairs installed add-ons with their manifests and asks them for titles. resolve_all turns a list
 * of entries into LoadedAddon values, the form find_meta and series_meta take; both ask one add-on
 * at a time and await its answer before trying the next. A failed request or an answer without a
 * title just moves them on. series_meta also reads and fills a SeriesCache, whose map has its own
 * lock.
 */
#include "addons/lookup.h"

#include "runtime/wall_clock.h"

#include <algorithm>
#include <chrono>

namespace vt::addons {

namespace {

bool has_video(const media::Meta& meta, const std::string& video) {
    return std::any_of(meta.videos.begin(), meta.videos.end(),
                       [&](const media::Video& v) { return v.id == video; });
}

// Cinemeta is added last, so there is a base to ask even when no add-on qualifies. A base URL met
// twice keeps its first place and is asked once.
std::vector<std::string> series_candidates(const std::vector<LoadedAddon>& addons,
                                           const std::string& id) {
    std::vector<std::string> out;
    auto add = [&](std::string base) {
        if (std::find(out.begin(), out.end(), base) == out.end()) out.push_back(std::move(base));
    };
    for (const auto& a : addons)
        if (supports(a.manifest, "meta", "series", id)) add(base_url(a.entry));
    add(cinemeta_base_url());
    return out;
}

} // namespace

awaitable<std::vector<LoadedAddon>> resolve_all(ManifestCache* cache,
                                                std::vector<AddonEntry> list) {
    std::vector<async::TaskHandle<std::optional<AddonManifest>>> tasks;
    tasks.reserve(list.size());
    // Every task is spawned before the first is joined, so the fetches overlap; joining by index
    // then keeps list order whichever finishes first.
    for (const auto& entry : list)
        tasks.push_back(async::spawn(
            [cache, entry](async::CancelToken) { return resolve_manifest(cache, entry); }));
    std::vector<LoadedAddon> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto joined = co_await tasks[i].join();
        if (joined && *joined) out.push_back(LoadedAddon{std::move(list[i]), std::move(**joined)});
    }
    co_return out;
}

SeriesCache::SeriesCache(Clock clock) : clock_(clock ? std::move(clock) : Clock(wall_ms)) {}

std::optional<media::Meta> SeriesCache::fresh(const std::string& id, std::int64_t now) const {
    std::lock_guard lock(mutex_);
    auto it = map_.find(id);
    // An age equal to fresh_ms is already stale: 21,599,999 ms is a hit, 21,600,000 ms a miss.
    if (it == map_.end() || now - it->second.first >= fresh_ms) return std::nullopt;
    return it->second.second;
}

void SeriesCache::insert(const std::string& id, std::int64_t stamped, media::Meta meta) {
    std::lock_guard lock(mutex_);
    map_.insert_or_assign(id, std::pair(stamped, std::move(meta)));
}

awaitable<std::optional<media::Meta>>
find_meta(http::Client client, std::vector<LoadedAddon> addons, std::string type, std::string id) {
    for (const auto& a : addons) {
        if (!supports(a.manifest, "meta", type, id)) continue;
        auto answer = co_await fetch_meta(client, base_url(a.entry), type, id);
        if (answer && *answer) co_return std::move(**answer);
    }
    co_return std::nullopt;
}

awaitable<Result<media::Meta>> series_meta(SeriesCache* cache, http::Client client,
                                           std::vector<LoadedAddon> addons, std::string id,
                                           std::optional<std::string> must_contain,
                                           bool skip_cache) {
    // Taken before the requests, so the time they need counts towards the entry's age. skip_cache
    // passes over the look-up only; the new answer is still stored.
    const std::int64_t started = cache->now();
    if (!skip_cache)
        if (auto hit = cache->fresh(id, started)) co_return std::move(*hit);

    std::optional<media::Meta> accepted;
    std::optional<media::Meta> fallback;
    for (const auto& base : series_candidates(addons, id)) {
        auto answer = co_await fetch_meta(client, base, "series", id);
        if (!answer || !*answer) continue;
        // With must_contain set, an answer lacking that video is held back and the search goes on.
        // If A lacks it and B has it, B wins; if none has it, A, the first to answer, is returned
        // and cached.
        if (!must_contain || has_video(**answer, *must_contain)) {
            accepted = std::move(**answer);
            break;
        }
        if (!fallback) fallback = std::move(**answer);
    }
    if (!accepted) accepted = std::move(fallback);
    if (!accepted) co_return tl::unexpected("no addon answered for " + id);
    cache->insert(id, started, *accepted);
    co_return std::move(*accepted);
}

} // namespace vt::addons
