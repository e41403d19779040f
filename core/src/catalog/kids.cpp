#include "catalog/kids.h"

#include "catalog/tmdb.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "store/prefs_store.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace vt::kids {
namespace {

constexpr std::array<std::string_view, 5> kKidsGenres = {"kids", "anime", "family", "children",
                                                         "animation"};
constexpr std::array<std::string_view, 3> kExcludingGenres = {"crime", "thriller", "horror"};
constexpr std::array<std::string_view, 5> kTvRatings = {"TV-Y", "TV-Y7", "TV-Y7-FV", "TV-G",
                                                        "TV-PG"};
constexpr std::array<std::string_view, 2> kFilmRatings = {"G", "PG"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The first element of an array member that is an object with its key equal to value.
const Json* entry_where(const Json& answer, std::string_view list, std::string_view key,
                        std::string_view value) {
    const Json* entries = lenient::member(answer, list);
    if (!entries || !entries->is_array()) return nullptr;
    for (const auto& e : *entries) {
        const Json* v = lenient::member(e, key);
        if (v && v->is_string() && v->get_ref<const std::string&>() == value) return &e;
    }
    return nullptr;
}

// A text member that is not blank, as TMDB wrote it; the empty text otherwise.
std::string rating_text(const Json& entry, std::string_view key) {
    const Json* v = lenient::member(entry, key);
    if (!v || !v->is_string() || text::is_blank(v->get_ref<const std::string&>())) return {};
    return v->get<std::string>();
}

std::string series_rating(const Json& answer) {
    const Json* us = entry_where(answer, "results", "iso_3166_1", "US");
    return us ? rating_text(*us, "rating") : std::string();
}

std::string film_rating(const Json& answer) {
    const Json* us = entry_where(answer, "results", "iso_3166_1", "US");
    const Json* dates = us ? lenient::member(*us, "release_dates") : nullptr;
    if (!dates || !dates->is_array()) return {};
    for (const auto& d : *dates)
        if (auto text = rating_text(d, "certification"); !text.empty()) return text;
    return {};
}

// What TMDB says of one IMDb id; nothing when a request failed.
awaitable<std::optional<std::string>> ask_tmdb(http::Client client, std::string key,
                                               std::string imdb_id, bool series) {
    Headers pairs{{"external_source", "imdb_id"}};
    auto find = co_await tmdb::request(client, key, "/find/" + imdb_id, std::move(pairs));
    if (!find) co_return std::nullopt;
    auto id = tmdb::find_match(*find, series);
    if (!id) co_return std::string();
    auto path = (series ? "/tv/" : "/movie/") + std::to_string(*id) +
                (series ? "/content_ratings" : "/release_dates");
    auto ratings = co_await tmdb::request(client, key, std::move(path), {});
    if (!ratings) co_return std::nullopt;
    co_return series ? series_rating(*ratings) : film_rating(*ratings);
}

bool allowed(const media::MetaPreview& item, const std::string& certification) {
    return certification.empty() ? is_kids_genre(item) : is_kids_rating(item.type, certification);
}

// A certification and whether it is new, to be remembered.
struct Found {
    std::string imdb_id;
    std::string certification;
    bool asked = false;
};

awaitable<std::optional<Found>> find_certification(Services services, std::string key,
                                                   std::string id, std::string type) {
    auto imdb_id = tmdb::imdb_part(id);
    if (!imdb_id) co_return std::nullopt;
    if (auto cached = cached_rating(services.prefs, *imdb_id))
        co_return Found{std::move(*imdb_id), std::move(*cached)};
    auto asked = co_await ask_tmdb(services.client, std::move(key), *imdb_id, type == "series");
    if (!asked) co_return std::nullopt;
    co_return Found{std::move(*imdb_id), std::move(*asked), true};
}

// Made outside the coroutine: GCC 12 mishandles a lambda there that copies a parameter.
auto remember_job(store::PrefsStore* prefs, Found found) {
    return [prefs, found = std::move(found)] {
        remember_rating(*prefs, found.imdb_id, found.certification);
    };
}

// The save writes the file (synced), so it runs on the blocking pool, never on the runtime.
awaitable<void> remember_found(store::PrefsStore* prefs, Found found) {
    co_await async::run_blocking(remember_job(prefs, std::move(found)));
}

// One call's lookups: the items whose certification is not remembered yet, taken in turn by at
// most kLookupsAtOnce lanes. Each verdict is written by the one lane that took its item and read
// after every lane has ended.
struct Lookups {
    Lookups(Services s, std::string k) : services(std::move(s)), key(std::move(k)) {}

    Services services;
    std::string key;
    std::vector<media::MetaPreview> items;
    std::vector<std::size_t> pending; // indices into items
    std::vector<std::uint8_t> keep;   // one verdict an item
    std::atomic<std::size_t> next{0};
};

// The check of item i: its verdict, kept in call. A save it starts goes to saves; the lane does
// not wait for it before its next lookup, so saves that meet at the file fold into the newest
// and a long list costs a few writes.
awaitable<void> check_item(std::shared_ptr<Lookups> call, std::size_t i,
                           std::vector<async::TaskHandle<void>>* saves) {
    const auto& item = call->items[i];
    auto found = co_await find_certification(call->services, call->key, item.id, item.type);
    if (!found) co_return;
    call->keep[i] = allowed(item, found->certification);
    if (found->asked)
        saves->push_back(
            async::spawn([prefs = &call->services.prefs, f = std::move(*found)](
                             async::CancelToken) { return remember_found(prefs, f); }));
}

// A lane takes the next pending item until none is left, then waits for its saves.
awaitable<void> lane(std::shared_ptr<Lookups> call) {
    std::vector<async::TaskHandle<void>> saves;
    for (auto n = call->next++; n < call->pending.size(); n = call->next++)
        co_await check_item(call, call->pending[n], &saves);
    for (auto& save : saves)
        co_await save.join();
}

} // namespace

awaitable<std::vector<media::MetaPreview>> filter_items(Services services,
                                                        std::vector<media::MetaPreview> items) {
    std::vector<media::MetaPreview> kept;
    auto key = tmdb::api_key(services.records);
    if (!key) {
        for (auto& item : items)
            if (is_kids_genre(item)) kept.push_back(std::move(item));
        co_return kept;
    }
    // Remembered certifications are decided here at once: only new titles take a lane.
    auto call = std::make_shared<Lookups>(services, std::move(*key));
    call->keep.assign(items.size(), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto imdb_id = tmdb::imdb_part(items[i].id);
        if (!imdb_id) continue;
        if (auto cached = cached_rating(services.prefs, *imdb_id))
            call->keep[i] = allowed(items[i], *cached);
        else
            call->pending.push_back(i);
    }
    call->items = std::move(items);
    std::vector<async::TaskHandle<void>> lanes;
    for (std::size_t n = 0; n < std::min(kLookupsAtOnce, call->pending.size()); ++n)
        lanes.push_back(async::spawn([call](async::CancelToken) { return lane(call); }));
    for (auto& l : lanes)
        co_await l.join();
    for (std::size_t i = 0; i < call->items.size(); ++i)
        if (call->keep[i]) kept.push_back(std::move(call->items[i]));
    co_return kept;
}

awaitable<std::optional<std::string>> certification(Services services, std::string key,
                                                    std::string id, std::string type) {
    auto found =
        co_await find_certification(services, std::move(key), std::move(id), std::move(type));
    if (!found) co_return std::nullopt;
    if (found->asked) co_await remember_found(&services.prefs, *found);
    co_return std::move(found->certification);
}

bool is_kids_genre(const media::MetaPreview& item) {
    if (!item.genres) return false;
    bool kids = false;
    for (const auto& genre : *item.genres) {
        const auto g = text::lower(genre);
        if (one_of(kExcludingGenres, g)) return false;
        kids = kids || one_of(kKidsGenres, g);
    }
    return kids;
}

bool is_kids_rating(std::string_view type, std::string_view certification) {
    return one_of(kTvRatings, certification) ||
           (type != "series" && one_of(kFilmRatings, certification));
}

std::optional<std::string> cached_rating(store::PrefsStore& prefs, const std::string& imdb_id) {
    return prefs.read([&](const store::PrefsData& d) -> std::optional<std::string> {
        const Json* entry = lenient::member(d.kids_ratings, imdb_id);
        if (!entry || !entry->is_string()) return std::nullopt;
        return entry->get<std::string>();
    });
}

void remember_rating(store::PrefsStore& prefs, const std::string& imdb_id,
                     const std::string& certification) {
    store::update_prefs(prefs, [&](store::PrefsData& d) {
        store::set_pref_key(d.kids_ratings, imdb_id, Json(certification));
    });
}

} // namespace vt::kids
