/*
 * Sends requests to TMDB and turns its entries into catalogue items. A search reads the stored key
 * once, fetches the results and starts one conversion for each entry it keeps; a conversion needs
 * a further request for the IMDb id unless the shared cache knows it. Errors end inside this code:
 * the request routine reports them, and the lookups built on it answer with none or an empty list.
 */
#include "catalog/tmdb.h"

#include "dispatch/args.h"
#include "http/endpoints.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "store/record_store.h"

#include <charconv>
#include <limits>

namespace vt::tmdb {
namespace {

// Keys up to 40 bytes are API keys; longer ones are read access tokens.
constexpr std::size_t kBearerFrom = 41;

// The multi-search converts this many of its film and series entries at most.
constexpr std::size_t kSearchItems = 20;

// In UTF-8 the bytes after a character's first have the form 10xxxxxx: 0xA9 masked with 0xC0 gives
// 0x80, while an ASCII "4" (0x34) gives 0.
bool continues_character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// A blank text counts as missing only when trimmed; as_written passes on whatever was read, even
// an empty text.
std::optional<std::string> text_member(const Json& entry, std::string_view key, Texts texts) {
    auto text = lenient::value_text(entry, key);
    if (text && texts == Texts::trimmed) {
        text = std::string(text::trim(*text));
        if (text->empty()) return std::nullopt;
    }
    return text;
}

// The year of a date: its first four bytes as written (when they end a character), or its
// first four characters once trimmed.
std::optional<std::string> year_of(const std::string& date, Texts texts) {
    std::size_t end = 0;
    if (texts == Texts::as_written) {
        end = 4;
        // A cut inside a character would leave broken UTF-8. "1999-03-31" gives "1999", but in
        // "199é" the fourth byte is only the first half of "é", so there is no year.
        if (date.size() < end || (date.size() > end && continues_character(date[end])))
            return std::nullopt;
    } else {
        // Counts characters instead of bytes: one step takes a first byte, the inner loop the rest
        // of that character. "199é" therefore gives all its 5 bytes here, and a text of under four
        // characters gives none.
        for (int characters = 0; characters < 4; ++characters) {
            if (end == date.size()) return std::nullopt;
            ++end;
            while (end < date.size() && continues_character(date[end]))
                ++end;
        }
    }
    return date.substr(0, end);
}

// "vote_average" with one decimal, an exact tie going to the even digit; none unless above 0.
std::optional<std::string> rating_of(const Json& entry) {
    const Json* vote = lenient::member(entry, "vote_average");
    if (!vote || !vote->is_number()) return std::nullopt;
    const double value = vote->get<double>();
    // Tests the value before rounding, so 0.04 passes and becomes "0.0". The negated form also
    // turns away NaN.
    if (!(value > 0)) return std::nullopt;
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    // A number too long for the buffer, such as 1e80 written out in full, gives no rating.
    if (ec != std::errc()) return std::nullopt;
    return std::string(buffer, end);
}

} // namespace

std::optional<std::string> api_key(store::RecordStore& records) {
    auto value = store::get(records, std::string(kKeyRecord));
    if (!value || !value->is_string()) return std::nullopt;
    auto key = std::string(text::trim(value->get<std::string>()));
    if (key.empty()) return std::nullopt;
    return key;
}

awaitable<TmdbResult<Json>> request(http::Client client, std::string key, std::string path,
                                    Headers pairs) {
    const bool bearer = key.size() >= kBearerFrom;
    std::string query;
    for (const auto& [name, value] : pairs) {
        if (!query.empty()) query += '&';
        // Only the value is encoded, so a name must already be fit for a query.
        query += name + "=" + http::form_encode(value);
    }
    if (!bearer) {
        if (!query.empty()) query += '&';
        query += "api_key=" + http::form_encode(key);
    }
    // The path is appended as it stands: it must begin with "/" and bring no query of its own.
    auto req =
        client.get(endpoints::address(endpoints::Service::Tmdb) + path + "?" + std::move(query));
    if (bearer) req.header("Authorization", "Bearer " + key);
    auto reply = co_await http::send(std::move(req));
    if (!reply) co_return tl::unexpected(TmdbError{reply.error().text, std::nullopt});
    if (reply->status >= 200 && reply->status <= 299) {
        // A success without JSON counts as a failure, so a caller holding a result can read it
        // without another check.
        if (!reply->json) co_return tl::unexpected(TmdbError{"TMDB sent an empty answer", {}});
        co_return std::move(*reply->json);
    }
    std::string message;
    if (reply->json)
        if (auto text = lenient::value_text(*reply->json, "status_message")) message = *text;
    if (message.empty()) message = "TMDB answered " + std::to_string(reply->status);
    co_return tl::unexpected(TmdbError{std::move(message), reply->status});
}

std::optional<std::string> image_url(const std::optional<std::string>& path,
                                     std::string_view size) {
    if (!path || !path->starts_with('/')) return std::nullopt;
    return endpoints::address(endpoints::Service::TmdbImage) + "/" + std::string(size) + *path;
}

bool is_imdb_id(std::string_view id) {
    // The length test demands at least one digit: "tt" alone is refused, "tt1" passes.
    if (id.size() < 3 || !id.starts_with("tt")) return false;
    for (char c : id.substr(2))
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::string> imdb_part(std::string_view id) {
    // Without a ":" the whole text is taken, so "tt12:1:2" and "tt12" both give "tt12".
    auto head = id.substr(0, id.find(':'));
    if (!is_imdb_id(head)) return std::nullopt;
    return std::string(head);
}

std::optional<std::int64_t> entry_id(const Json& entry) {
    const Json* id = lenient::member(entry, "id");
    if (!id) return std::nullopt;
    // The unsigned case must come first, because is_number_integer also holds for unsigned numbers
    // and 2^63 would then turn negative. A number with a fraction part, even 12.0, matches neither
    // case.
    if (id->is_number_unsigned()) {
        auto value = id->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (id->is_number_integer()) return id->get<std::int64_t>();
    return std::nullopt;
}

std::optional<std::int64_t> find_match(const Json& answer, bool series) {
    const Json* results = lenient::member(answer, series ? "tv_results" : "movie_results");
    // front() needs a non-empty array. Only the first match counts: when its id is unusable, later
    // ones are not tried.
    if (!results || !results->is_array() || results->empty()) return std::nullopt;
    return entry_id(results->front());
}

awaitable<std::optional<std::string>> imdb_id(Access access, std::string key, bool series,
                                              std::int64_t id) {
    const std::string kind = series ? "tv" : "movie";
    // TMDB numbers films and series separately, so the same number can name one of each; the
    // prefix keeps them apart.
    const std::string cache_key = kind + ":" + std::to_string(id);
    // The outer optional tells whether the title was looked up before, the inner one whether it
    // has an IMDb id. A remembered "none" is thus returned at once, without a request.
    if (auto cached = access.caches.imdb_cache.find(cache_key)) co_return *cached;
    const std::string path = "/" + kind + "/" + std::to_string(id) + "/external_ids";
    auto answer = co_await request(access.client, std::move(key), path, Headers());
    if (!answer) co_return std::nullopt;
    auto found = lenient::value_text(*answer, "imdb_id");
    // An id of another form is remembered as none, so it is not asked for again.
    if (found && !found->starts_with("tt")) found.reset();
    access.caches.imdb_cache.insert(cache_key, found);
    co_return found;
}

awaitable<std::optional<media::MetaPreview>>
preview_from_result(Access access, std::string key, Json entry, bool series, Texts texts) {
    auto id = entry_id(entry);
    if (!id) co_return std::nullopt;
    auto imdb = co_await imdb_id(access, std::move(key), series, *id);
    if (!imdb) co_return std::nullopt;
    auto name = text_member(entry, series ? "name" : "title", texts);
    if (!name) co_return std::nullopt;
    media::MetaPreview item;
    item.id = std::move(*imdb);
    item.type = series ? "series" : "movie";
    item.name = std::move(*name);
    // From here on nothing drops the item: a missing picture, text, date or rating just leaves its
    // field unset.
    item.poster = image_url(text_member(entry, "poster_path", texts), "w500");
    item.background = image_url(text_member(entry, "backdrop_path", texts), "w1280");
    item.description = text_member(entry, "overview", texts);
    if (auto date = text_member(entry, series ? "first_air_date" : "release_date", texts))
        if (auto year = year_of(*date, texts)) item.releaseInfo = Json(std::move(*year));
    if (auto rating = rating_of(entry)) item.imdbRating = Json(std::move(*rating));
    co_return item;
}

awaitable<std::vector<media::MetaPreview>> search_multi(Access access, std::string query) {
    std::vector<media::MetaPreview> items;
    auto key = api_key(access.records);
    if (!key) co_return items;
    Headers pairs;
    pairs.emplace_back("query", std::move(query));
    pairs.emplace_back("include_adult", "false");
    auto answer = co_await request(access.client, *key, "/search/multi", std::move(pairs));
    if (!answer) co_return items;
    const Json* results = lenient::member(*answer, "results");
    if (!results || !results->is_array()) co_return items;
    std::vector<async::TaskHandle<std::optional<media::MetaPreview>>> tasks;
    for (const auto& entry : *results) {
        // Counts started conversions, not entries read: with 5 people among the first results,
        // reading goes on to the 25th entry. A conversion that later gives nothing has still used
        // its place, so the list can end up shorter than 20.
        if (tasks.size() == kSearchItems) break;
        const Json* type = lenient::member(entry, "media_type");
        if (!type || (*type != "tv" && *type != "movie")) continue;
        tasks.push_back(
            async::spawn([access, key = *key, entry, series = *type == "tv"](async::CancelToken) {
                return preview_from_result(access, key, entry, series);
            }));
    }
    // Joining in starting order keeps TMDB's order whichever task ends first. The outer test
    // covers a task that gave no result, the inner one an entry that could not become an item.
    for (auto& task : tasks)
        if (auto joined = co_await task.join(); joined && *joined)
            items.push_back(std::move(**joined));
    co_return items;
}

} // namespace vt::tmdb
