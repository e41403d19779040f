/*
 * Fills the gaps in a title with data from TMDB. enrich_meta trades the IMDb id for a TMDB id,
 * asks for the details once, lets fill_title use them, and for a series has fill_episodes fetch
 * the seasons with gaps. Each step needs the one before, so a failure ends the work and returns
 * the title as far as it got. Only the id lookup is shared between calls, through the find cache.
 */
#include "catalog/enrich.h"

#include "runtime/lenient.h"

#include <algorithm>
#include <map>
#include <utility>

namespace vt::tmdb {
namespace {

constexpr std::size_t kTrailers = 3;

// An add-on's text that counts as not given.
bool missing(const std::optional<std::string>& text) {
    return !text || text->empty();
}

const Json* list_at(const Json& object, std::string_view key) {
    const Json* list = lenient::member(object, key);
    return list && list->is_array() ? list : nullptr;
}

// The TMDB id of an IMDb id: remembered, or asked of "/find" and remembered unless it failed.
awaitable<std::optional<std::int64_t>> find_id(Access access, std::string key, std::string imdb,
                                               bool series) {
    // The cached value is itself optional: a hit that holds nothing is a remembered miss and
    // returns without a request.
    if (auto cached = access.caches.find_cache.find(imdb)) co_return *cached;
    Headers pairs;
    pairs.emplace_back("external_source", "imdb_id");
    const std::string path = "/find/" + imdb;
    auto answer = co_await request(access.client, std::move(key), path, std::move(pairs));
    // Returning before the insert keeps a failed request out of the cache, so a later call asks
    // again.
    if (!answer) co_return std::nullopt;
    const auto id = find_match(*answer, series);
    access.caches.find_cache.insert(imdb, id);
    co_return id;
}

// The English logo, else the first one.
std::optional<std::string> logo_of(const Json& details) {
    const Json* images = lenient::member(details, "images");
    const Json* logos = images ? list_at(*images, "logos") : nullptr;
    if (!logos || logos->empty()) return std::nullopt;
    // The first logo stands unless an English one is found. A logo whose language is null or
    // absent does not match and is passed over.
    const Json* chosen = &logos->front();
    for (const auto& logo : *logos)
        if (const Json* language = lenient::member(logo, "iso_639_1");
            language && *language == "en") {
            chosen = &logo;
            break;
        }
    return image_url(lenient::value_text(*chosen, "file_path"), "w500");
}

bool is_official(const Json& video) {
    const Json* official = lenient::member(video, "official");
    return official && official->is_boolean() && official->get<bool>();
}

// The YouTube trailers' keys, official ones first, otherwise in TMDB's order.
std::vector<std::string> trailers_of(const Json& details) {
    // These point into details, which must stay alive and unchanged until the keys are copied out
    // below.
    std::vector<const Json*> kept;
    const Json* videos = lenient::member(details, "videos");
    if (const Json* results = videos ? list_at(*videos, "results") : nullptr)
        for (const auto& video : *results)
            if (const Json* site = lenient::member(video, "site"),
                *type = lenient::member(video, "type");
                site && type && *site == "YouTube" && *type == "Trailer")
                kept.push_back(&video);
    // The stable sort keeps TMDB's order within each group: fan A, official B, fan C, official D
    // becomes B, D, A, C, and the limit of three then drops C.
    std::stable_sort(kept.begin(), kept.end(), [](const Json* a, const Json* b) {
        return is_official(*a) && !is_official(*b);
    });
    std::vector<std::string> keys;
    for (const Json* video : kept) {
        // The limit counts keys, not videos, so a trailer without a key takes no place.
        if (keys.size() == kTrailers) break;
        if (auto key = lenient::value_text(*video, "key")) keys.push_back(std::move(*key));
    }
    return keys;
}

void fill_title(media::Meta& meta, const Json& details) {
    if (missing(meta.poster))
        meta.poster = image_url(lenient::value_text(details, "poster_path"), "w500");
    if (missing(meta.background))
        meta.background = image_url(lenient::value_text(details, "backdrop_path"), "w1280");
    if (missing(meta.logo)) meta.logo = logo_of(details);
    if (missing(meta.description)) meta.description = lenient::value_text(details, "overview");
    // Trailers are all or nothing: a single one from the add-on keeps TMDB's out.
    if (meta.trailers.empty()) meta.trailers = trailers_of(details);
}

bool lacks_text(const media::Video& video) {
    return missing(video.overview) && missing(video.description);
}

// The seasons above 0 with an episode lacking a still, or lacking both texts; ascending.
std::vector<std::int32_t> seasons_to_fetch(const std::vector<media::Video>& videos) {
    std::vector<std::int32_t> seasons;
    for (const auto& video : videos)
        if (video.season && *video.season > 0 && (missing(video.thumbnail) || lacks_text(video)))
            seasons.push_back(*video.season);
    // unique removes only neighbouring repeats, hence the sort: episodes of seasons 3, 1, 3 lead
    // to one request each for 1 and 3.
    std::sort(seasons.begin(), seasons.end());
    seasons.erase(std::unique(seasons.begin(), seasons.end()), seasons.end());
    return seasons;
}

using Season = std::pair<std::int32_t, std::optional<Json>>;

// One season's answer; nothing when the request failed.
awaitable<Season> fetch_season(Access access, std::string key, std::int64_t id,
                               std::int32_t season) {
    const std::string path = "/tv/" + std::to_string(id) + "/season/" + std::to_string(season);
    auto answer = co_await request(access.client, std::move(key), path, Headers());
    // The season number travels with the answer, so the joining side can file the episodes under
    // it.
    if (!answer) co_return Season{season, std::nullopt};
    co_return Season{season, std::move(*answer)};
}

struct Episode {
    std::optional<std::string> still;
    std::optional<std::string> overview;
};
using EpisodeTable = std::map<std::pair<std::int32_t, std::int32_t>, Episode>;

void add_season(EpisodeTable& table, std::int32_t season, const Json& answer) {
    const Json* episodes = list_at(answer, "episodes");
    if (!episodes) return;
    for (const auto& entry : *episodes) {
        const Json* number = lenient::member(entry, "episode_number");
        if (!number || !number->is_number_integer()) continue;
        auto episode = lenient::value_whole(*number);
        if (!episode) continue;
        // The season comes from the request, not from the entry. If an episode number repeats, the
        // later entry wins.
        table.insert_or_assign(std::pair(season, *episode),
                               Episode{image_url(lenient::value_text(entry, "still_path"), "w500"),
                                       lenient::value_text(entry, "overview")});
    }
}

// videos belongs to the caller, which must keep it alive and unmoved until this coroutine ends.
// The spawned tasks never touch it.
awaitable<void> fill_episodes(Access access, std::string key, std::int64_t id,
                              std::vector<media::Video>* videos) {
    auto seasons = seasons_to_fetch(*videos);
    if (seasons.empty()) co_return;
    std::vector<async::TaskHandle<Season>> tasks;
    // Every season is started before the first join, so the requests can overlap instead of adding
    // up their waits.
    for (auto season : seasons)
        tasks.push_back(async::spawn([access, key, id, season](async::CancelToken) {
            return fetch_season(access, key, id, season);
        }));
    EpisodeTable table;
    // Only this coroutine writes the table, one joined answer at a time, so it needs no lock. A
    // task without a result or a failed season is skipped, and the other seasons still count.
    for (auto& task : tasks)
        if (auto joined = co_await task.join(); joined && joined->second)
            add_season(table, joined->first, *joined->second);
    for (auto& video : *videos) {
        // number stands in when episode is absent; a video lacking both, or lacking a season,
        // cannot be looked up.
        auto episode = video.episode ? video.episode : video.number;
        if (!video.season || !episode) continue;
        auto it = table.find(std::pair(*video.season, *episode));
        if (it == table.end()) continue;
        // One gap fetches a whole season, so complete episodes are found in the table too and each
        // field is tested again. An episode with a still but no text gains only the overview.
        if (missing(video.thumbnail)) video.thumbnail = it->second.still;
        if (lacks_text(video)) video.overview = it->second.overview;
    }
}

} // namespace

awaitable<media::Meta> enrich_meta(Access access, media::Meta meta) {
    auto key = api_key(access.records);
    if (!key) co_return meta;
    auto imdb = imdb_part(meta.id);
    if (!imdb) co_return meta;
    const bool series = meta.type == "series";
    auto id = co_await find_id(access, *key, *imdb, series);
    if (!id) co_return meta;
    Headers pairs;
    // Images and videos come within the details answer, so the logo and trailers cost no further
    // request. The language value "null" asks TMDB for images without a language as well, which
    // logo_of can fall back on.
    pairs.emplace_back("append_to_response", "images,videos");
    pairs.emplace_back("include_image_language", "en,null");
    const std::string path = (series ? "/tv/" : "/movie/") + std::to_string(*id);
    auto details = co_await request(access.client, *key, path, std::move(pairs));
    if (!details) co_return meta;
    fill_title(meta, *details);
    // Awaiting here keeps meta.videos in place while fill_episodes works through the pointer.
    if (series) co_await fill_episodes(access, *key, *id, &meta.videos);
    co_return meta;
}

} // namespace vt::tmdb
