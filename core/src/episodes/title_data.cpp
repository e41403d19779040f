/*
 * Turns one library title into dated calendar entries. A title waits for a permit and then goes
 * one of two ways: a film's releases come from Trakt, while a series' episodes come from the
 * add-ons, with Trakt adding exact air times. Both ways ask Trakt through one function, which
 * keeps answers in the calendar store under that store's lock. Entries that are present but empty
 * mean the title was answered and has no dates; absent entries mean it got no answer.
 */
#include "episodes/title_data.h"

#include "addons/lookup.h"
#include "catalog/tmdb.h"
#include "episodes/calendar.h"
#include "http/endpoints.h"
#include "runtime/lenient.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <set>

namespace vt::episodes {
namespace {

struct Kind {
    std::string_view type;
    std::string_view label;
};
// movie_entries tells kinds apart by label, so two rows with the same label would count as one
// kind.
constexpr Kind kReleaseKinds[] = {
    {"tv", "On TV"},
    {"physical", "On disc"},
    {"digital", "Digital"},
    {"theatrical", "In theaters"},
    {"limited", "Limited release"},
};

// The same rule as the sort order uses; here it gives the number looked up among Trakt's episode
// numbers.
std::int32_t place(const media::Video& v) {
    return v.episode.value_or(v.number.value_or(0));
}

// The film's releases for the user's country, else the United States' ones; nothing when the
// request that decides failed. Only an IMDb id ("tt" and digits) reaches a Trakt path.
awaitable<TitleAnswer> film_entries(Services s, media::MetaPreview title, Window window) {
    TitleAnswer out{title.id, std::nullopt, true};
    if (!title_needs_lookup(title)) {
        // An empty list, not an absent one, so the film counts as answered.
        out.entries.emplace();
        co_return out;
    }
    std::string region = s.region ? s.region() : "us";
    auto answer = co_await trakt_get(s, fmt::format("/movies/{}/releases/{}", title.id, region));
    std::optional<std::string> fallback;
    // Only a successful answer without releases leads to the second request; a failed one is left
    // as a failure. With region "de" and the answer [], the United States are asked and the
    // entries carry "US"; with region "us" nothing is asked again. A non-empty array stops the
    // fallback even if none of its elements can be read.
    if (answer && !(answer->is_array() && !answer->empty()) && region != "us") {
        answer = co_await trakt_get(s, fmt::format("/movies/{}/releases/us", title.id));
        fallback = "US";
    }
    if (!answer) {
        // A refusal still proves that a server replied, so only a network failure marks the source
        // as not reached.
        out.reached = answer.error() != TraktFailure::unreachable;
        co_return out;
    }
    std::vector<MovieRelease> releases;
    if (answer->is_array())
        for (const auto& element : *answer)
            if (auto release = read_release(element)) releases.push_back(std::move(*release));
    // movie_entries keeps the first release of each kind, so the dates must ascend; on equal dates
    // the one earlier in the answer wins.
    std::stable_sort(releases.begin(), releases.end(),
                     [](const MovieRelease& a, const MovieRelease& b) { return a.date < b.date; });
    out.entries = movie_entries(releases, window, title, fallback);
    co_return out;
}

// The refresh flag reaches only the add-on lookup; Trakt answers are reused by their age alone.
awaitable<std::optional<std::vector<Json>>> series_entries(Services s, media::MetaPreview title,
                                                           std::vector<addons::LoadedAddon> addons,
                                                           Window window, bool refresh,
                                                           async::CancelToken token) {
    auto meta = co_await addons::series_meta(s.series.get(), s.client, std::move(addons), title.id,
                                             std::nullopt, refresh);
    if (!meta) co_return std::nullopt;
    auto dated = dated_episodes(meta->videos, window);
    AirTimes times;
    // Only an IMDb id is asked about; other series keep their add-on dates.
    if (tmdb::is_imdb_id(title.id)) {
        // Collected from the episodes inside the window, so each season needed is requested once
        // and the others not at all. dated_episodes lets through only videos with a season, which
        // the dereference relies on.
        std::set<std::int32_t> seasons;
        for (const auto& d : dated)
            seasons.insert(*d.video.season);
        for (std::int32_t season : seasons) {
            if (token.cancelled()) co_return std::nullopt;
            auto answer = co_await trakt_get(
                s, fmt::format("/shows/{}/seasons/{}?extended=full", title.id, season));
            // A failed season request does not fail the series: its episodes keep the add-on's day
            // and have no known time.
            if (answer) read_air_times(*answer, season, times);
        }
    }
    co_return episode_entries(dated, times, title);
}

} // namespace

// Every title that is not a film needs a lookup, whatever its id. film_entries relies on this test
// to keep other ids out of the request path.
bool title_needs_lookup(const media::MetaPreview& title) {
    return title.type != "movie" || tmdb::is_imdb_id(title.id);
}

awaitable<TitleAnswer> calendar_title_entries(Services s, media::MetaPreview title,
                                              std::vector<addons::LoadedAddon> addons,
                                              Window window, bool refresh, async::Semaphore permits,
                                              async::CancelToken token) {
    TitleAnswer out{title.id, std::nullopt};
    // Held until the coroutine ends, so one permit covers all the requests of a title, made one
    // after another.
    auto permit = co_await permits.acquire(token);
    if (!permit) co_return out;
    if (title.type == "movie") co_return co_await film_entries(s, std::move(title), window);
    out.entries =
        co_await series_entries(s, std::move(title), std::move(addons), window, refresh, token);
    // For a series, every missing result counts as not reached, unlike for a film, where a refusal
    // is told apart.
    out.reached = out.entries.has_value();
    co_return out;
}

awaitable<tl::expected<Json, TraktFailure>> trakt_get(Services s, std::string path) {
    CalendarStore& store = *s.calendar;
    {
        // The block ends the lock before the request is awaited. Two callers may therefore miss
        // the same path together and both ask; the later answer replaces the earlier.
        std::lock_guard guard(store.lock);
        if (auto it = store.answers.find(path);
            it != store.answers.end() && s.now_ms() - it->second.first < kTitleDataFreshMs)
            co_return it->second.second;
    }
    auto request = s.client.get(endpoints::address(endpoints::Service::Trakt) + path);
    request.header("trakt-api-version", "2");
    request.header("trakt-api-key", s.trakt_client_id ? s.trakt_client_id() : std::string());
    auto reply = co_await http::send(std::move(request));
    if (!reply && reply.error().kind == http::HttpError::Kind::Network)
        co_return tl::unexpected(TraktFailure::unreachable);
    // Failures return before the store is written, so the next call for the path asks again.
    if (!reply || reply->status < 200 || reply->status > 299)
        co_return tl::unexpected(TraktFailure::refused);
    // A successful reply without JSON is stored as null and reused like any other answer; the
    // readers find no releases or air times in it.
    Json answer = reply->json ? std::move(*reply->json) : Json(nullptr);
    std::lock_guard guard(store.lock);
    store.answers.insert_or_assign(path, std::pair(s.now_ms(), answer));
    co_return answer;
}

std::optional<MovieRelease> read_release(const Json& element) {
    if (!element.is_object()) return std::nullopt;
    auto type = element.find("release_type");
    if (type == element.end() || !type->is_string()) return std::nullopt;
    const auto& name = type->get_ref<const std::string&>();
    auto kind = std::find_if(std::begin(kReleaseKinds), std::end(kReleaseKinds),
                             [&](const Kind& k) { return k.type == name; });
    if (kind == std::end(kReleaseKinds)) return std::nullopt;
    auto date = element.find("release_date");
    if (date == element.end() || !date->is_string()) return std::nullopt;
    auto day = time::leading_day(date->get_ref<const std::string&>());
    if (!day) return std::nullopt;
    MovieRelease release{std::string(kind->label), *day, std::nullopt};
    if (auto note = element.find("note"); note != element.end() && note->is_string())
        release.note = note->get<std::string>();
    return release;
}

// Expects releases in ascending date order. A kind is marked as seen before its date is tested:
// with a digital release before the window and another inside it, the film gets no digital entry.
std::vector<Json> movie_entries(const std::vector<MovieRelease>& releases, Window window,
                                const media::MetaPreview& title,
                                const std::optional<std::string>& fallback_country) {
    std::vector<Json> out;
    std::set<std::string> seen;
    for (const auto& r : releases) {
        // Only the earliest release of a kind counts, in the window or not.
        if (!seen.insert(r.label).second || !window.holds(r.date)) continue;
        Json entry = Json::object();
        entry["kind"] = "movie";
        entry["series"] = media::write_meta_preview(title);
        entry["release"] = r.label;
        entry["note"] = r.note ? Json(*r.note) : Json(nullptr);
        entry["country"] = fallback_country ? Json(*fallback_country) : Json(nullptr);
        entry["day"] = time::format_day(r.date);
        // Only the day is known, so local midnight stands in for the time and "timeKnown" stays
        // false.
        entry["airsAt"] = time::local_midnight_ms(r.date).value_or(0);
        entry["timeKnown"] = false;
        out.push_back(std::move(entry));
    }
    return out;
}

// The window is tested on the date the add-on wrote; an exact air time is applied only later, in
// episode_entries.
std::vector<DatedEpisode> dated_episodes(const std::vector<media::Video>& videos, Window window) {
    std::vector<DatedEpisode> out;
    for (const auto& v : videos) {
        if (!v.season || *v.season < 1 || !v.released) continue;
        auto day = time::leading_day(*v.released);
        if (day && window.holds(*day)) out.push_back({*day, v});
    }
    return out;
}

void read_air_times(const Json& answer, std::int32_t season, AirTimes& times) {
    if (!answer.is_array()) return;
    for (const auto& element : answer) {
        if (!element.is_object()) continue;
        auto number = lenient::member(element, "number");
        if (!number || !number->is_number_integer()) continue;
        // An unsigned number above the signed 64-bit maximum can't be read as int64, so it is
        // skipped first.
        if (number->is_number_unsigned() &&
            number->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            continue;
        auto aired = lenient::member(element, "first_aired");
        if (!aired || !aired->is_string()) continue;
        auto at = time::rfc3339_ms(aired->get_ref<const std::string&>());
        if (!at) continue;
        // The season is part of the key because one map gathers all seasons of the series; a
        // repeated number takes the later element's time.
        times.insert_or_assign({season, static_cast<std::int32_t>(number->get<std::int64_t>())},
                               *at);
    }
}

std::vector<Json> episode_entries(const std::vector<DatedEpisode>& episodes, const AirTimes& times,
                                  const media::MetaPreview& title) {
    std::vector<Json> out;
    out.reserve(episodes.size());
    // Written once, then copied into each entry.
    const Json series = media::write_meta_preview(title);
    for (const auto& d : episodes) {
        time::Day day = d.day;
        std::optional<std::int64_t> known;
        // A known air time also decides the day, in the viewer's zone: 2024-05-10T01:00:00Z falls
        // on 2024-05-09 at UTC-5, even if the add-on says the 10th. Without a match the add-on's
        // day stays and "airsAt" is its local midnight.
        if (auto it = times.find({*d.video.season, place(d.video)}); it != times.end()) {
            known = it->second;
            if (auto local = time::local_day(*known)) day = *local;
        }
        Json entry = Json::object();
        entry["kind"] = "episode";
        entry["series"] = series;
        entry["video"] = media::write_video(d.video);
        entry["day"] = time::format_day(day);
        entry["airsAt"] = known ? *known : time::local_midnight_ms(day).value_or(0);
        entry["timeKnown"] = known.has_value();
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace vt::episodes
