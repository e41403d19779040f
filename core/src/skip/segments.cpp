/*
 * Builds the list of skippable parts of a video from web services. get_segments cuts the id down
 * to its IMDb part, looks in the segment cache, then asks IntroDB; for an episode still without an
 * intro it finds a MyAnimeList id and asks AniSkip. The answers of both services pass through
 * segment_json, so one range check decides which entries survive. A failed request becomes an
 * empty list or an empty optional, never an error for the caller. The caches are shared between
 * calls, and their locks are let go before each request.
 */
#include "skip/segments.h"

#include "http/endpoints.h"
#include "runtime/lenient.h"

#include <algorithm>
#include <cmath>

namespace vt::skip {
namespace {

// The ids put into the services' queries as they are: "tt" and digits only, so nothing in them
// can change the query.
bool plain_imdb_id(std::string_view id) {
    // The size test shuts out a bare "tt", for which all_of over no characters would answer true.
    return id.size() > 2 && id.starts_with("tt") &&
           std::all_of(id.begin() + 2, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric seconds field wins; if it is absent or not a number, the milliseconds field is tried,
// so 92500 under the second key gives 92.5.
std::optional<double> seconds(const Json& entry, const char* sec_key, const char* ms_key) {
    if (const Json* sec = lenient::member(entry, sec_key); sec && sec->is_number())
        return sec->get<double>();
    if (auto ms = lenient::arg_i64(entry, ms_key)) return static_cast<double>(*ms) / 1000.0;
    return std::nullopt;
}

// Reads "type" without checking for it, so the elements must carry it as a string. The lists
// passed in hold what segment_json built, which writes that key.
bool has_type(const Json& list, std::string_view type) {
    return std::any_of(list.begin(), list.end(),
                       [&](const Json& s) { return s["type"].get<std::string>() == type; });
}

struct IntroDbAnswer {
    Json segments = Json::array();
    bool cacheable = false;
};

IntroDbAnswer read_introdb(const Json& answer) {
    IntroDbAnswer out{Json::array(), true};
    const auto entry = [&](const char* key) -> std::optional<std::pair<double, double>> {
        const Json* e = lenient::member(answer, key);
        if (!e || !e->is_object()) return std::nullopt;
        return segment_times(*e);
    };
    // Read ahead of the loop because it only bounds the credits; it never becomes a segment
    // itself.
    const auto post_credits = entry("post_credits");
    const std::pair<const char*, const char*> kinds[] = {
        {"intro", "intro"}, {"recap", "recap"}, {"outro", "credits"}};
    for (auto [key, type] : kinds) {
        auto times = entry(key);
        if (!times) continue;
        // Credits of 3000 to 3400 with a post-credits scene at 3200 end at 3200, so skipping them
        // doesn't skip the scene. A scene that starts at or before the credits changes nothing. If
        // the cut leaves a second or less, segment_json drops the credits.
        if (std::string_view(type) == "credits" && post_credits &&
            times->first < post_credits->first)
            times->second = std::min(times->second, post_credits->first);
        if (auto segment = segment_json(type, times->first, times->second, "IntroDB"))
            out.segments.push_back(std::move(*segment));
    }
    return out;
}

awaitable<IntroDbAnswer> ask_introdb(http::Client client, std::string imdb,
                                     std::optional<std::int32_t> season,
                                     std::optional<std::int32_t> episode) {
    std::string url = endpoints::address(endpoints::Service::IntroDb) + "/segments?imdb_id=" + imdb;
    // Both numbers are needed to ask for an episode; with one missing the request goes out as for
    // a film.
    if (season && episode)
        url += "&season=" + std::to_string(*season) + "&episode=" + std::to_string(*episode);
    else
        url += "&is_movie=true";
    http::Headers none;
    auto answer = co_await http::get_json(std::move(client), std::move(url), std::move(none));
    if (answer) co_return read_introdb(*answer);
    // A server that answered with an error status has spoken; anything else is asked again.
    co_return IntroDbAnswer{Json::array(), answer.error().kind == http::HttpError::Kind::Status};
}

// In an array the first element with a usable id wins; any other answer is read as one entry.
std::optional<std::int64_t> mal_id_of(const Json& answer) {
    if (!answer.is_array()) return lenient::arg_i64(answer, "myanimelist");
    for (const auto& element : answer)
        if (auto id = lenient::arg_i64(element, "myanimelist")) return id;
    return std::nullopt;
}

// The MyAnimeList id (remembered either way once the mapping answered); nothing when the
// mapping gave no answer.
awaitable<std::optional<std::optional<std::int64_t>>>
mal_id(http::Client client, std::shared_ptr<Caches> caches, std::string imdb) {
    {
        // The block ends the lock before the co_await: a coroutine may resume on another thread,
        // and a std::mutex must be unlocked by the thread that locked it.
        std::lock_guard lock(caches->mal_lock);
        if (auto it = caches->mal_id_cache.find(imdb); it != caches->mal_id_cache.end())
            co_return it->second;
    }
    std::string url = endpoints::address(endpoints::Service::AnimeIds) + "/imdb?id=" + imdb;
    http::Headers none;
    auto answer = co_await http::get_json(std::move(client), std::move(url), std::move(none));
    // Leaves the outer optional empty and stores nothing, so the next call asks the mapping again.
    if (!answer) co_return std::nullopt;
    const auto id = mal_id_of(*answer);
    std::lock_guard lock(caches->mal_lock);
    caches->mal_id_cache[imdb] = id;
    // Even an empty id fills the outer optional here, which tells "the mapping knows none" from
    // "no answer".
    co_return id;
}

awaitable<Json> ask_aniskip(http::Client client, std::int64_t mal, std::int32_t episode) {
    std::string url =
        endpoints::address(endpoints::Service::AniSkip) + "/skip-times/" + std::to_string(mal) +
        "/" + std::to_string(episode) +
        "?types=op&types=ed&types=recap&types=mixed-op&types=mixed-ed&episodeLength=0";
    http::Headers none;
    auto answer = co_await http::get_json(std::move(client), std::move(url), std::move(none));
    if (!answer) co_return Json::array();
    const Json* results = lenient::member(*answer, "results");
    co_return results ? aniskip_segments(*results) : Json::array();
}

} // namespace

// Each end picks its unit by itself, so a start in seconds may go with an end in milliseconds. One
// missing end voids the entry.
std::optional<std::pair<double, double>> segment_times(const Json& entry) {
    auto start = seconds(entry, "start_sec", "start_ms");
    if (!start) return std::nullopt;
    auto end = seconds(entry, "end_sec", "end_ms");
    if (!end) return std::nullopt;
    return std::pair{*start, *end};
}

std::optional<Json> segment_json(std::string_view type, double start, double end,
                                 std::string_view source) {
    // From 10 to 11 is refused, from 10 to 11.5 is kept.
    if (!std::isfinite(start) || start < 0 || !std::isfinite(end) || !(end > start + 1))
        return std::nullopt;
    Json segment = Json::object();
    segment["type"] = type;
    segment["start"] = start;
    segment["end"] = end;
    segment["source"] = source;
    return segment;
}

// The five types that ask_aniskip requests fold into three; an unknown type or an interval without
// two numeric ends gives nothing.
std::optional<Json> aniskip_segment(const Json& result) {
    const auto skip_type = lenient::value_text(result, "skipType");
    if (!skip_type) return std::nullopt;
    std::string_view type;
    if (*skip_type == "op" || *skip_type == "mixed-op")
        type = "intro";
    else if (*skip_type == "ed" || *skip_type == "mixed-ed")
        type = "credits";
    else if (*skip_type == "recap")
        type = "recap";
    else
        return std::nullopt;
    const Json* interval = lenient::member(result, "interval");
    if (!interval) return std::nullopt;
    const Json* start = lenient::member(*interval, "startTime");
    const Json* end = lenient::member(*interval, "endTime");
    if (!start || !end || !start->is_number() || !end->is_number()) return std::nullopt;
    return segment_json(type, start->get<double>(), end->get<double>(), "AniSkip");
}

Json aniskip_segments(const Json& results) {
    Json out = Json::array();
    if (!results.is_array()) return out;
    for (const auto& result : results)
        if (auto segment = aniskip_segment(result)) out.push_back(std::move(*segment));
    return out;
}

awaitable<Json> get_segments(http::Client client, std::shared_ptr<Caches> caches, std::string id,
                             std::optional<std::int32_t> season,
                             std::optional<std::int32_t> episode) {
    // "tt123:2:5" becomes "tt123"; without a colon find gives npos and substr keeps the whole id.
    const std::string imdb = id.substr(0, id.find(':'));
    if (!plain_imdb_id(imdb)) co_return Json::array();
    // A film's key reads "tt123:0:0", that of season 2, episode 5 "tt123:2:5".
    const std::string key =
        imdb + ":" + std::to_string(season.value_or(0)) + ":" + std::to_string(episode.value_or(0));
    {
        std::lock_guard lock(caches->segments_lock);
        if (auto it = caches->segment_cache.find(key); it != caches->segment_cache.end())
            co_return it->second;
    }
    IntroDbAnswer found = co_await ask_introdb(client, imdb, season, episode);
    Json list = std::move(found.segments);
    if (!has_type(list, "intro") && episode) {
        auto mal = co_await mal_id(client, caches, imdb);
        // Two layers to test: mal is empty when the mapping gave no answer, *mal when it knows no
        // id.
        if (mal && *mal) {
            Json added = co_await ask_aniskip(client, **mal, *episode);
            // The test runs against the growing list, so IntroDB's types stand, and of an "op" and
            // a "mixed-op", both intros, the first one stays.
            for (auto& segment : added)
                if (!has_type(list, segment["type"].get<std::string>()))
                    list.push_back(std::move(segment));
        }
    }
    // A list made while IntroDB gave no final answer is returned but not kept, so a later call
    // asks again.
    if (found.cacheable) {
        std::lock_guard lock(caches->segments_lock);
        caches->segment_cache[key] = list;
    }
    co_return list;
}

} // namespace vt::skip
