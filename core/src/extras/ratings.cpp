/*
 * Fetches a title's ratings from MDBList and shapes them into display entries, and checks and
 * stores the key this needs. ratings goes from the stored key to the cache, then to the network,
 * and rating_entries turns the answer into the list that is cached and returned. The cache's
 * generation ties the two halves together: storing a new key clears the cache, and a lookup begun
 * before that can no longer add its result.
 */
#include "extras/ratings.h"

#include "catalog/tmdb.h"
#include "http/endpoints.h"
#include "http/without_address.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "store/record_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace vt::extras {
namespace {

enum class Shown { decimal, percent };

struct Source {
    std::string_view key;
    std::string_view label;
    Shown shown;
};

// The order here is the order of the entries shown. The keys must be lower case, because
// rating_entries lowers the answer's source names before it compares them.
constexpr Source kSources[] = {
    {"imdb", "IMDb", Shown::decimal},
    {"tomatoes", "Rotten Tomatoes", Shown::percent},
    {"popcorn", "Audience", Shown::percent},
    {"metacritic", "Metacritic", Shown::percent},
    {"letterboxd", "Letterboxd", Shown::decimal},
    {"tmdb", "TMDB", Shown::decimal},
    {"trakt", "Trakt", Shown::percent},
};

// One decimal on a ten-point scale (MDBList gives some of these out of 100), or a whole percent
// rounded half away from zero.
std::string value_text(double value, Shown shown) {
    if (shown == Shown::percent)
        return fmt::format("{}%", static_cast<long long>(std::round(value)));
    // On the ten-point scale 7.8 and 78 both give "7.8", while exactly 10 isn't divided and gives
    // "10.0".
    return fmt::format("{:.1f}", value > 10 ? value / 10 : value);
}

// The key is encoded because it is typed text: a "&" in it would otherwise begin another query
// parameter.
std::string with_key(std::string path, const std::string& key) {
    return endpoints::address(endpoints::Service::MdbList) + path +
           "?apikey=" + http::form_encode(key);
}

} // namespace

std::optional<std::string> mdblist_key(store::RecordStore& records) {
    auto value = store::get(records, std::string(kKeyRecord));
    if (!value || !value->is_string()) return std::nullopt;
    // Trimmed on reading as well as on storing, so a record holding only blanks counts as no key.
    auto key = std::string(text::trim(value->get_ref<const std::string&>()));
    if (key.empty()) return std::nullopt;
    return key;
}

std::optional<Json> RatingsCache::find(const std::string& id) const {
    std::lock_guard guard(lock_);
    auto it = replies_.find(id);
    if (it == replies_.end()) return std::nullopt;
    return it->second;
}

std::uint64_t RatingsCache::generation() const {
    std::lock_guard guard(lock_);
    return generation_;
}

// The caller passes the generation it read before its request. If clear() ran meanwhile, say from
// 3 to 4, the numbers differ and the late result is dropped.
void RatingsCache::insert(const std::string& id, Json entries, std::uint64_t generation) {
    std::lock_guard guard(lock_);
    if (generation == generation_) replies_.insert_or_assign(id, std::move(entries));
}

void RatingsCache::clear() {
    std::lock_guard guard(lock_);
    replies_.clear();
    ++generation_;
}

awaitable<tl::expected<void, std::string>> set_mdblist_key(RatingsServices s, std::string key) {
    key = std::string(text::trim(key));
    if (key.empty()) {
        store::put(s.records, std::string(kKeyRecord), std::nullopt);
        co_return tl::expected<void, std::string>{};
    }
    // The key is tried against the service before it is stored, so a failed request leaves the
    // earlier key in place.
    auto reply = co_await http::send(s.client.get(with_key("/user", key)));
    // The address carries the key: the user sees the client's words without it.
    if (!reply) co_return tl::unexpected(http::without_address(reply.error().what()));
    // Only these two statuses refuse the key; a reply with another one lets it be stored.
    if (reply->status == 401 || reply->status == 403)
        co_return tl::unexpected(
            std::string(kKeyRefused) +
            endpoints::host_of(endpoints::address(endpoints::Service::MdbListSite)) +
            " \u203A Preferences \u203A API.");
    store::put(s.records, std::string(kKeyRecord), Json(key));
    s.cache->clear();
    co_return tl::expected<void, std::string>{};
}

Json rating_entries(const Json& answer) {
    // Holds pointers into answer, which must stay unchanged while the map is used. When a source
    // appears twice, the later rating wins.
    std::map<std::string, const Json*> by_source;
    if (const Json* list = lenient::member(answer, "ratings"); list && list->is_array())
        for (const auto& rating : *list)
            if (auto source = lenient::value_text(rating, "source"))
                by_source.insert_or_assign(text::ascii_lower(*source), &rating);
    Json entries = Json::array();
    for (const auto& source : kSources) {
        auto found = by_source.find(std::string(source.key));
        if (found == by_source.end()) continue;
        const Json& rating = *found->second;
        const Json* value = lenient::member(rating, "value");
        // Written as a negated "> 0" so that NaN is left out along with zero and negative values.
        if (!value || !value->is_number() || !(value->get<double>() > 0)) continue;
        const Json* url = lenient::member(rating, "url");
        entries.push_back(Json{{"source", std::string(source.key)},
                               {"label", std::string(source.label)},
                               {"value", value_text(value->get<double>(), source.shown)},
                               {"url", url ? *url : Json(nullptr)}});
    }
    return entries;
}

awaitable<Json> ratings(RatingsServices s, std::string type, std::string id) {
    // Cuts an episode's id down to its title: "tt0000001:1:2" becomes "tt0000001". Without a colon
    // find gives npos, and min keeps the full length.
    id.resize(std::min(id.find(':'), id.size()));
    auto key = mdblist_key(s.records);
    // The id goes into a path that carries the key: only a plain IMDb id is ever sent.
    if (!key || !tmdb::is_imdb_id(id)) co_return Json::array();
    // Looked up only after the key check, so without a key even cached ratings aren't given out.
    if (auto cached = s.cache->find(id)) co_return std::move(*cached);
    // Read before the request suspends; read afterwards, it would already match a cache cleared in
    // the meantime.
    const auto generation = s.cache->generation();
    const std::string media = type == "series" ? "show" : "movie";
    auto answer =
        co_await http::get_json(s.client, with_key("/imdb/" + media + "/" + id, *key), {});
    if (!answer) co_return Json::array();
    auto entries = rating_entries(*answer);
    // An empty list from a good answer is cached too, while a failed request has returned above
    // and is tried again next time.
    s.cache->insert(id, entries, generation);
    co_return entries;
}

} // namespace vt::extras
