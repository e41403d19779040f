/*
 * Fetches the titles of one source. fetch_source sends add-on, Trakt and MDBList sources to their
 * own fetchers and the rest to fetch_tmdb, which first collects raw entries and then converts them
 * to previews. Named TMDB kinds take one more step, a search for the id, whose result is
 * remembered under the names lock. Results carry a failed flag beside the items, so a source with
 * nothing to list can be told from one that could not be read.
 */
#include "collections/sources.h"

#include "addons/installed.h"
#include "addons/lookup.h"
#include "catalog/tmdb.h"
#include "collections/file.h"
#include "http/client_ids.h"
#include "http/endpoints.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "store/prefs_store.h"

#include <algorithm>

namespace vt::collections {
namespace {

// A TMDB answer's entry with the series flag it takes.
struct Raw {
    Json entry;
    bool series = false;
};

struct RawEntries {
    std::vector<Raw> entries;
    bool failed = false;
};

// Only ids starting with "tt" are accepted; anything else counts as no id, and the callers then
// drop the entry.
std::optional<std::string> imdb_of(const Json& object, std::string_view key) {
    auto id = trimmed_text(object, key);
    if (!id || id->size() < 2 || !id->starts_with("tt")) return std::nullopt;
    return id;
}

std::string artwork(std::string_view kind, const std::string& imdb) {
    return endpoints::address(endpoints::Service::Artwork) + "/" + std::string(kind) + "/medium/" +
           imdb + "/img";
}

std::optional<media::MetaPreview> list_item(std::string imdb, bool series, const Json& object,
                                            std::string_view year_key) {
    auto name = trimmed_text(object, "title");
    if (!name) return std::nullopt;
    media::MetaPreview item;
    // Both addresses are built before the id is moved into the item.
    item.poster = artwork("poster", imdb);
    item.background = artwork("background", imdb);
    item.id = std::move(imdb);
    item.type = series ? "series" : "movie";
    item.name = std::move(*name);
    // The year is copied as the JSON value it came as, number or text; null is treated as absent.
    if (const Json* year = lenient::member(object, year_key); year && !year->is_null())
        item.releaseInfo = *year;
    return item;
}

// Entries by their trimmed date text, undated ones as "9999"; equal dates keep their order.
void sort_by_date(std::vector<Raw>& entries, std::string_view key) {
    // Plain text comparison works because the dates start with the year: "1999-03-31" sorts before
    // "2003-05-15", and both before "9999", so undated entries end up last.
    std::stable_sort(entries.begin(), entries.end(), [key](const Raw& a, const Raw& b) {
        return trimmed_text(a.entry, key).value_or("9999") <
               trimmed_text(b.entry, key).value_or("9999");
    });
}

tmdb::Access access_of(const Services& s) {
    return {s.records, s.client, s.tmdb};
}

// Shared by Trakt and MDBList, which differ in how one entry is read. An answer that is not an
// array gives an empty list without the failed flag; unreadable entries are skipped one by one.
SourceItems read_list_answer(const http::HttpResult<Json>& answer,
                             std::optional<media::MetaPreview> (*read)(const Json&)) {
    SourceItems out;
    if (!answer) {
        out.failed = true;
        return out;
    }
    if (!answer->is_array()) return out;
    for (const auto& entry : *answer)
        if (auto item = read(entry)) out.items.push_back(std::move(*item));
    return out;
}

awaitable<SourceItems> fetch_addon(Services s, AddonCatalog source) {
    SourceItems out;
    auto installed = addons::installed_addons(s.records, s.prefs);
    auto loaded = co_await addons::resolve_all(&s.manifests, std::move(installed));
    // Points into loaded, which has to stay alive and unchanged until the catalog is fetched
    // below.
    const addons::LoadedAddon* chosen = nullptr;
    for (const auto& addon : loaded) {
        // With an add-on id only that add-on is considered; without one, the first loaded add-on
        // offering the same type and catalog id wins.
        if (source.addon_id && addon.manifest.id != *source.addon_id) continue;
        const auto& catalogs = addon.manifest.catalogs;
        if (std::any_of(catalogs.begin(), catalogs.end(), [&](const addons::AddonCatalog& c) {
                return c.type == source.type && c.id == source.catalog_id;
            })) {
            chosen = &addon;
            break;
        }
    }
    // No installed add-on offers the catalog: empty, but not failed.
    if (!chosen) co_return out;
    addons::ExtraValues extra;
    if (source.genre) extra.emplace_back("genre", *source.genre);
    auto items = co_await addons::fetch_catalog(s.client, addons::base_url(chosen->entry),
                                                source.type, source.catalog_id, std::move(extra));
    if (items)
        out.items = std::move(*items);
    else
        out.failed = true;
    co_return out;
}

awaitable<SourceItems> fetch_trakt(Services s, TraktList source) {
    // The id is taken as a single segment, so a slash in it does not split the path. An unusable
    // id ends here without a request and without the failed flag.
    auto path = list_path(source.list_id, false, "/items");
    if (!path) co_return SourceItems{};
    Headers headers{{"trakt-api-version", "2"}, {"trakt-api-key", trakt_client_id()}};
    auto answer = co_await http::get_json(
        s.client, endpoints::address(endpoints::Service::Trakt) + *path, std::move(headers));
    co_return read_list_answer(answer, trakt_item);
}

awaitable<SourceItems> fetch_mdblist(Services s, MdblistList source) {
    // The slug may hold several segments, so it is split: "user/top" asks for
    // "/lists/user/top/json".
    auto path = list_path(mdblist_slug(std::move(source.slug)), true, "/json");
    if (!path) co_return SourceItems{};
    Headers none;
    auto answer = co_await http::get_json(
        s.client, endpoints::address(endpoints::Service::MdbListSite) + *path, none);
    co_return read_list_answer(answer, mdblist_item);
}

// Every part is taken as a film, and the result runs from the oldest release to the newest,
// undated parts last.
awaitable<RawEntries> collection_parts(Services s, std::string key, std::int64_t id) {
    RawEntries out;
    Headers none;
    auto answer =
        co_await tmdb::request(s.client, std::move(key), "/collection/" + std::to_string(id), none);
    if (!answer) {
        out.failed = true;
        co_return out;
    }
    if (const Json* parts = lenient::member(*answer, "parts"); parts && parts->is_array())
        for (const auto& part : *parts)
            out.entries.push_back({part, false});
    sort_by_date(out.entries, "release_date");
    co_return out;
}

// Keeps the list's own order. An entry whose media type is missing or not "tv" counts as a film.
awaitable<RawEntries> list_entries(Services s, std::string key, std::int64_t id) {
    RawEntries out;
    Headers none;
    auto answer =
        co_await tmdb::request(s.client, std::move(key), "/list/" + std::to_string(id), none);
    if (!answer) {
        out.failed = true;
        co_return out;
    }
    if (const Json* items = lenient::member(*answer, "items"); items && items->is_array())
        for (const auto& entry : *items)
            out.entries.push_back({entry, trimmed_text(entry, "media_type") == "tv"});
    co_return out;
}

awaitable<RawEntries> discover_items(Services s, std::string key, Headers params,
                                     std::optional<std::string> sort, bool series,
                                     std::optional<std::size_t> limit) {
    // Added after the source's own parameters, which keep their order at the front of the query.
    params.emplace_back("sort_by", sort.value_or("popularity.desc"));
    params.emplace_back("include_adult", "false");
    const std::string path = series ? "/discover/tv" : "/discover/movie";
    // A TMDB page holds 20 results, so a limit of 20 needs one page; a limit of 21, or none, asks
    // for three.
    const int pages = limit && *limit <= 20 ? 1 : 3;
    std::vector<async::TaskHandle<tmdb::TmdbResult<Json>>> tasks;
    for (int page = 1; page <= pages; ++page) {
        Headers pairs = params;
        pairs.emplace_back("page", std::to_string(page));
        tasks.push_back(async::spawn([s, key, path, pairs = std::move(pairs)](async::CancelToken) {
            return tmdb::request(s.client, key, path, pairs);
        }));
    }
    RawEntries out;
    // Every page is spawned before the first join, and joining in page order keeps the entries in
    // that order whichever answer arrives first.
    for (auto& task : tasks) {
        auto joined = co_await task.join();
        if (!joined || !*joined) {
            // One failed page marks the whole source as failed, yet the entries of the other pages
            // are kept.
            out.failed = true;
            continue;
        }
        if (const Json* results = lenient::member(**joined, "results");
            results && results->is_array())
            for (const auto& entry : *results)
                out.entries.push_back({entry, series});
    }
    co_return out;
}

awaitable<RawEntries> person_credits(Services s, std::string key, std::int64_t id, bool directed,
                                     bool series) {
    RawEntries out;
    const std::string path =
        "/person/" + std::to_string(id) + (series ? "/tv_credits" : "/movie_credits");
    Headers none;
    auto answer = co_await tmdb::request(s.client, std::move(key), path, none);
    if (!answer) {
        out.failed = true;
        co_return out;
    }
    // Series and films carry their date under different names; the same name serves the filter and
    // the sort below.
    const std::string_view date = series ? "first_air_date" : "release_date";
    if (const Json* list = lenient::member(*answer, directed ? "crew" : "cast");
        list && list->is_array())
        for (const auto& entry : *list) {
            // The crew list holds every job, so a film the person only produced is passed over
            // here.
            if (directed && trimmed_text(entry, "job") != "Director") continue;
            // Credits without a date are dropped, unlike collection parts, which are kept and
            // sorted last.
            if (!trimmed_text(entry, date)) continue;
            out.entries.push_back({entry, series});
        }
    sort_by_date(out.entries, date);
    co_return out;
}

// A named kind: the search first; nothing to list without a match.
awaitable<RawEntries> named_entries(Services s, std::string key, CollectionSource source,
                                    std::optional<std::size_t> limit) {
    RawEntries out;
    std::string path;
    std::string name;
    std::optional<std::string> sort;
    std::string with;
    if (auto* c = std::get_if<TmdbCollectionNamed>(&source)) {
        path = "/search/collection";
        name = c->name;
    } else if (auto* company = std::get_if<TmdbCompanyNamed>(&source)) {
        path = "/search/company";
        name = company->name;
        sort = company->sort;
        with = "with_companies";
    } else if (auto* keyword = std::get_if<TmdbKeywordNamed>(&source)) {
        path = "/search/keyword";
        name = keyword->name;
        sort = keyword->sort;
        with = "with_keywords";
    } else {
        path = "/search/person";
        name = std::get<TmdbDirectorNamed>(source).name;
    }
    // The outer optional is empty when the lookup failed, the inner one when the search worked but
    // matched nothing; only the first sets the failed flag.
    auto found = co_await find_by_name(s, path, name);
    if (!found) {
        out.failed = true;
        co_return out;
    }
    if (!*found) co_return out;
    const std::int64_t id = (*found)->id;
    if (std::holds_alternative<TmdbCollectionNamed>(source))
        co_return co_await collection_parts(s, std::move(key), id);
    if (std::holds_alternative<TmdbDirectorNamed>(source))
        co_return co_await person_credits(s, std::move(key), id, true, false);
    // For a company whose id is 420 the query starts with with_companies=420 and
    // vote_count.gte=50, which leaves out films with fewer than 50 votes. The sort falls back to
    // popularity in discover_items.
    Headers params{{with, std::to_string(id)}, {"vote_count.gte", "50"}};
    co_return co_await discover_items(s, std::move(key), std::move(params), std::move(sort), false,
                                      limit);
}

awaitable<RawEntries> tmdb_entries(Services s, std::string key, CollectionSource source,
                                   std::optional<std::size_t> limit) {
    if (auto* c = std::get_if<TmdbCollection>(&source))
        co_return co_await collection_parts(s, std::move(key), c->id);
    if (auto* l = std::get_if<TmdbList>(&source))
        co_return co_await list_entries(s, std::move(key), l->id);
    if (auto* d = std::get_if<TmdbDiscover>(&source))
        co_return co_await discover_items(s, std::move(key), d->params, d->sort, d->series, limit);
    if (auto* p = std::get_if<TmdbPerson>(&source))
        co_return co_await person_credits(s, std::move(key), p->id, p->directed, p->series);
    co_return co_await named_entries(s, std::move(key), std::move(source), limit);
}

// Takes its arguments by value, so the coroutine owns the key and entry even after the lambda that
// called it is done.
awaitable<std::optional<media::MetaPreview>> preview_of(Services s, std::string key, Raw raw) {
    return tmdb::preview_from_result(access_of(s), std::move(key), std::move(raw.entry), raw.series,
                                     tmdb::Texts::trimmed);
}

// The first entries up to the limit, converted all at once; the items keep the entries' order.
awaitable<SourceItems> fetch_tmdb(Services s, CollectionSource source,
                                  std::optional<std::size_t> limit) {
    SourceItems out;
    auto key = tmdb::api_key(s.records);
    // Without an API key the source is empty rather than failed.
    if (!key) co_return out;
    auto raw = co_await tmdb_entries(s, *key, std::move(source), limit);
    out.failed = raw.failed;
    // Cut before converting, so no work goes into entries that would be dropped. Entries without a
    // preview are not made up for: 60 entries under a limit of 10 become 10, and if two of those
    // give no preview, 8 items remain.
    if (raw.entries.size() > limit.value_or(kSourceLimit))
        raw.entries.resize(limit.value_or(kSourceLimit));
    std::vector<async::TaskHandle<std::optional<media::MetaPreview>>> tasks;
    for (auto& entry : raw.entries)
        tasks.push_back(async::spawn([s, key = *key, entry = std::move(entry)](async::CancelToken) {
            return preview_of(s, key, entry);
        }));
    // Joined in entry order, so the items keep it however the conversions finish. A conversion
    // that fails leaves its entry out and does not touch the failed flag.
    for (auto& task : tasks)
        if (auto joined = co_await task.join(); joined && *joined)
            out.items.push_back(std::move(**joined));
    co_return out;
}

std::optional<NameMatch> pick_match(const Json& answer, const std::string& name) {
    const Json* results = lenient::member(answer, "results");
    if (!results || !results->is_array() || results->empty()) return std::nullopt;
    // The first result stands unless a later one has the very name, ignoring case: for "Alien",
    // the results "Alien Nation" and "alien" give the second. The emptiness check above makes this
    // index valid.
    const Json* picked = &(*results)[0];
    for (const auto& entry : *results)
        if (auto entry_name = trimmed_text(entry, "name");
            entry_name && text::iequals(*entry_name, name)) {
            picked = &entry;
            break;
        }
    auto id = tmdb::entry_id(*picked);
    // A picked result without a usable id counts as no match; the other results are not tried.
    if (!id) return std::nullopt;
    return NameMatch{*id, tmdb::image_url(trimmed_text(*picked, "backdrop_path"), "w780")};
}

} // namespace

std::optional<std::vector<media::MetaPreview>> ItemCache::find(const std::string& key) const {
    std::lock_guard guard(mutex_);
    auto it = map_.find(key);
    if (it == map_.end()) return std::nullopt;
    // A copy, made while the lock is held, so the caller can use it after another thread stores or
    // clears.
    return it->second;
}

void ItemCache::store(const std::string& key, std::vector<media::MetaPreview> items) {
    std::lock_guard guard(mutex_);
    map_.insert_or_assign(key, std::move(items));
}

void ItemCache::clear() {
    std::lock_guard guard(mutex_);
    map_.clear();
}

// The order matters: fetch_tmdb takes whatever the three checks leave over. The limit reaches TMDB
// sources only; the others return all the titles their answer gives, so a caller that needs a
// maximum has to cut the list itself.
awaitable<SourceItems> fetch_source(Services services, CollectionSource source,
                                    std::optional<std::size_t> limit) {
    if (auto* addon = std::get_if<AddonCatalog>(&source))
        co_return co_await fetch_addon(services, std::move(*addon));
    if (auto* trakt = std::get_if<TraktList>(&source))
        co_return co_await fetch_trakt(services, std::move(*trakt));
    if (auto* mdblist = std::get_if<MdblistList>(&source))
        co_return co_await fetch_mdblist(services, std::move(*mdblist));
    co_return co_await fetch_tmdb(services, std::move(source), limit);
}

awaitable<std::optional<std::optional<NameMatch>>> find_by_name(Services services, std::string path,
                                                                std::string name) {
    // The path is part of the key, so a company and a keyword of the same name stay apart. The
    // name goes in unchanged, so another spelling or case is looked up anew.
    const std::string cache_key = path + " " + name;
    {
        // The lock ends with this block, because it must not be held across the request's
        // suspension. Two lookups of one name may therefore both ask; the later one overwrites the
        // entry.
        std::lock_guard guard(services.caches.names_mutex);
        if (auto it = services.caches.names.find(cache_key); it != services.caches.names.end())
            co_return std::optional<std::optional<NameMatch>>(std::in_place, it->second);
    }
    auto key = tmdb::api_key(services.records);
    if (!key) co_return std::nullopt;
    Headers query{{"query", name}};
    auto answer = co_await tmdb::request(services.client, *key, path, query);
    // Returns before the cache is written, so a failed request is tried again next time, while an
    // answer without a match is remembered.
    if (!answer) co_return std::nullopt;
    auto match = pick_match(*answer, name);
    {
        std::lock_guard guard(services.caches.names_mutex);
        services.caches.names.insert_or_assign(cache_key, match);
    }
    co_return std::optional<std::optional<NameMatch>>(std::in_place, std::move(match));
}

// The title sits in a member named after its type. Any type but "show" is looked for under
// "movie", so an entry with neither, such as a person, gives nothing.
std::optional<media::MetaPreview> trakt_item(const Json& entry) {
    const bool series = trimmed_text(entry, "type") == "show";
    const Json* object = lenient::member(entry, series ? "show" : "movie");
    if (!object || !object->is_object()) return std::nullopt;
    const Json* ids = lenient::member(*object, "ids");
    auto imdb = ids ? imdb_of(*ids, "imdb") : std::nullopt;
    if (!imdb) return std::nullopt;
    return list_item(std::move(*imdb), series, *object, "year");
}

// Unlike Trakt's entries these are flat: id, title and year are read from the entry itself. A
// missing or unknown media type makes it a film.
std::optional<media::MetaPreview> mdblist_item(const Json& entry) {
    auto imdb = imdb_of(entry, "imdb_id");
    if (!imdb) return std::nullopt;
    const auto type = trimmed_text(entry, "mediatype");
    const bool series = type == "tv" || type == "show" || type == "series";
    return list_item(std::move(*imdb), series, entry, "release_year");
}

std::string mdblist_slug(std::string slug) {
    const std::string prefix = endpoints::address(endpoints::Service::MdbListSite) + "/lists/";
    std::string_view rest = slug;
    // Turns a pasted page address into the bare slug. Slashes go before the "/json" ending, which
    // would otherwise not be at the end: "user/top/json/" becomes "user/top/json", then
    // "user/top".
    while (rest.starts_with(prefix))
        rest.remove_prefix(prefix.size());
    while (rest.ends_with('/'))
        rest.remove_suffix(1);
    while (rest.ends_with("/json"))
        rest.remove_suffix(5);
    return std::string(rest);
}

std::optional<std::string> list_path(std::string_view id, bool split_segments,
                                     std::string_view tail) {
    std::string path = "/lists";
    while (true) {
        // Without splitting, the whole id is one segment and the loop runs once.
        const auto end = split_segments ? id.find('/') : std::string_view::npos;
        const auto segment = id.substr(0, end);
        // Dot segments could lead the request to another path and empty ones name no list, so a
        // single one rejects the whole id: "a//b", "a/" and "" all give nothing.
        if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
        path += "/" + http::encode_path(segment);
        if (end == std::string_view::npos) break;
        id.remove_prefix(end + 1);
    }
    return path + std::string(tail);
}

std::string trakt_client_id() {
    return endpoints::trakt_client_id();
}

} // namespace vt::collections
