/*
 * Works out which TMDB titles have an English dub by joining two downloaded JSON lists on their
 * MyAnimeList ids. obtain is the way in: it looks at the set in memory, then at the disk copy, and
 * downloads last. The download goes through anime_lists, which fetches, derives and saves but
 * leaves holding the set to its caller. DubLists is the state that calls share with the background
 * refresh, and begin_refresh and end_refresh must pair up around that refresh so that one runs at
 * a time.
 */
#include "catalog/anime_lists.h"

#include "http/endpoints.h"
#include "runtime/lenient.h"
#include "runtime/wall_clock.h"
#include "store/save.h"

namespace vt::discover {
namespace {

constexpr save::Variant kCacheVariant{save::TempName::JsonTmp, true};

// The unsigned case comes first because is_number_integer is true for unsigned values too. Without
// the range test an id above INT64_MAX would turn negative in the cast.
std::optional<std::int64_t> integer(const Json& value) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::int64_t> integer_member(const Json& object, std::string_view key) {
    const Json* value = lenient::member(object, key);
    return value ? integer(*value) : std::nullopt;
}

void add_ids(const Json& object, std::string_view key, bool series, DubbedTitles& titles) {
    const Json* list = lenient::member(object, key);
    if (!list || !list->is_array()) return;
    for (const auto& element : *list)
        if (auto id = integer(element)) titles.emplace(series, *id);
}

// A plain GET parsed as JSON; the status is not looked at, so a JSON error page comes back too.
awaitable<std::optional<Json>> download_list(http::Client client, std::string url) {
    auto reply = co_await http::send(client.get(std::move(url)));
    if (!reply) co_return std::nullopt;
    co_return json::parse_outside(reply->text);
}

// When the download gives nothing, the held set stays as it was; the flag is cleared in that case
// too, so a later refresh can start.
awaitable<void> refresh_anime_lists(std::shared_ptr<DubLists> lists) {
    if (auto titles = co_await anime_lists(lists)) lists->hold(std::move(*titles));
    lists->end_refresh();
}

} // namespace

// Collects the dubbed ids, then walks the mapping once. With "dubbed" holding 5 and an entry of
// "mal_id" 5 and "themoviedb_id" {"tv": 70}, the set gets (true, 70); an entry with both "tv" and
// "movie" adds two pairs.
std::optional<DubbedTitles> derive(const std::optional<Json>& dub_list,
                                   const std::optional<Json>& mapping) {
    if (!dub_list) return std::nullopt;
    const Json* dubbed = lenient::member(*dub_list, "dubbed");
    if (!dubbed || !dubbed->is_array()) return std::nullopt;
    std::set<std::int64_t> mal_ids;
    for (const auto& element : *dubbed)
        if (auto id = integer(element)) mal_ids.insert(*id);
    DubbedTitles titles;
    if (mapping && mapping->is_array())
        for (const auto& entry : *mapping) {
            auto mal = integer_member(entry, "mal_id");
            if (!mal || !mal_ids.contains(*mal)) continue;
            const Json* tmdb = lenient::member(entry, "themoviedb_id");
            if (!tmdb || !tmdb->is_object()) continue;
            if (auto tv = integer_member(*tmdb, "tv")) titles.emplace(true, *tv);
            if (auto movie = integer_member(*tmdb, "movie")) titles.emplace(false, *movie);
        }
    // An empty set is reported as nothing, which keeps anime_lists from writing it over an earlier
    // disk copy.
    if (titles.empty()) return std::nullopt;
    return titles;
}

std::vector<std::int64_t> ids_of_kind(const DubbedTitles& titles, bool series) {
    std::vector<std::int64_t> ids;
    for (const auto& [kind, id] : titles)
        if (kind == series) ids.push_back(id);
    return ids;
}

std::optional<std::pair<std::int64_t, DubbedTitles>>
read_dub_cache(const std::filesystem::path& file) {
    if (file.empty()) return std::nullopt;
    auto text = save::read_file(file);
    if (!text) return std::nullopt;
    auto parsed = json::parse_outside(*text);
    if (!parsed) return std::nullopt;
    DubbedTitles titles;
    add_ids(*parsed, "tv", true, titles);
    add_ids(*parsed, "movie", false, titles);
    if (titles.empty()) return std::nullopt;
    return std::pair{integer_member(*parsed, "at").value_or(0), std::move(titles)};
}

// The series flag becomes the choice of array: (true, 70) and (false, 3) are written as "tv": [70]
// and "movie": [3], the form read_dub_cache takes back.
void write_dub_cache(const std::filesystem::path& file, std::int64_t at,
                     const DubbedTitles& titles) {
    if (file.empty()) return;
    Json copy = Json::object();
    copy["at"] = at;
    copy["tv"] = ids_of_kind(titles, true);
    copy["movie"] = ids_of_kind(titles, false);
    save::write_file(file, json::dump(copy), kCacheVariant);
}

DubLists::DubLists(std::filesystem::path cache_file, WallClock clock)
    : cache_file_(std::move(cache_file)), clock_(clock ? std::move(clock) : WallClock(wall_ms)) {}

std::optional<DubbedTitles> DubLists::held() const {
    std::lock_guard guard(held_lock_);
    return held_;
}

void DubLists::hold(DubbedTitles titles) {
    std::lock_guard guard(held_lock_);
    held_ = std::move(titles);
}

// exchange returns the flag's old value, so of several callers at once only the one that changed
// it from false gets true.
bool DubLists::begin_refresh() {
    std::lock_guard guard(flag_lock_);
    return !std::exchange(refreshing_, true);
}

void DubLists::end_refresh() {
    std::lock_guard guard(flag_lock_);
    refreshing_ = false;
}

bool DubLists::refreshing() const {
    std::lock_guard guard(flag_lock_);
    return refreshing_;
}

awaitable<std::optional<DubbedTitles>> anime_lists(std::shared_ptr<DubLists> lists) {
    auto client = http::build_transfer_client();
    auto dubs = async::spawn(
        [client, url = endpoints::address(endpoints::Service::AnimeDubs) +
                       "/dubInfo.json"](async::CancelToken) { return download_list(client, url); });
    auto mapping = async::spawn([client, url = endpoints::address(endpoints::Service::AnimeIds) +
                                               "/anime-list-full.json"](async::CancelToken) {
        return download_list(client, url);
    });
    // Both tasks were spawned before this first wait, so the downloads overlap. A join without a
    // result counts as a missing list.
    auto dub_list = co_await dubs.join();
    auto mapping_list = co_await mapping.join();
    auto titles = derive(dub_list ? std::move(*dub_list) : std::nullopt,
                         mapping_list ? std::move(*mapping_list) : std::nullopt);
    if (titles) write_dub_cache(lists->cache_file(), lists->now(), *titles);
    co_return titles;
}

awaitable<tl::expected<DubbedTitles, std::string>> obtain(std::shared_ptr<DubLists> lists) {
    if (auto held = lists->held()) co_return std::move(*held);
    if (auto cached = read_dub_cache(lists->cache_file())) {
        // Held before the refresh is spawned; the other way round, a quick refresh could have its
        // new set overwritten by this old one.
        lists->hold(cached->second);
        // The age is tested first, so the flag is set only when a refresh really follows. An "at"
        // that read as 0 counts as stale.
        if (cached->first < lists->now() - kStaleAfterMs && lists->begin_refresh())
            async::spawn([lists](async::CancelToken) { return refresh_anime_lists(lists); });
        co_return std::move(cached->second);
    }
    auto titles = co_await anime_lists(lists);
    if (!titles) co_return tl::unexpected(std::string(kDubListFailed));
    lists->hold(*titles);
    co_return std::move(*titles);
}

} // namespace vt::discover
