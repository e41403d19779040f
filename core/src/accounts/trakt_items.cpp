/*
 * Translates colon-joined video ids into the JSON body of a sync request. parse_video_id splits an
 * id and reads its numbers strictly; items_body then sorts the parsed items into films, shows
 * grouped by season and whole shows. A separate helper turns a date-time text into milliseconds,
 * with a fallback.
 */
#include "accounts/trakt_items.h"

#include "runtime/time.h"

#include <charconv>
#include <map>

namespace vt::accounts::trakt {
namespace {

std::optional<std::int64_t> signed_decimal(std::string_view piece) {
    if (piece.starts_with('+')) {
        piece.remove_prefix(1);
        // from_chars takes a "-" itself, so a "+-1" must not slip through.
        if (piece.starts_with('-')) return std::nullopt;
    }
    std::int64_t value = 0;
    const char* end = piece.data() + piece.size();
    auto [at, error] = std::from_chars(piece.data(), end, value);
    // Comparing with the end refuses trailing text such as "12a"; a number beyond 64 bits arrives
    // as an error and is not clamped.
    if (error != std::errc() || at != end || piece.empty()) return std::nullopt;
    return value;
}

std::vector<std::string_view> pieces(std::string_view id) {
    std::vector<std::string_view> out;
    for (;;) {
        const auto colon = id.find(':');
        // Runs at least once, so even an empty id gives one piece and parts[0] exists for the
        // caller. The pieces are views into the id and must not outlive it.
        out.push_back(id.substr(0, colon));
        if (colon == std::string_view::npos) return out;
        id.remove_prefix(colon + 1);
    }
}

Json ids_entry(const std::string& imdb) {
    Json entry = Json::object();
    // The double braces make an object; single ones would give a list of two strings.
    entry["ids"] = {{"imdb", imdb}};
    return entry;
}

} // namespace

std::optional<VideoId> parse_video_id(std::string_view id) {
    const auto parts = pieces(id);
    if (!parts[0].starts_with("tt")) return std::nullopt;
    VideoId parsed{std::string(parts[0]), std::nullopt};
    if (parts.size() >= 3) {
        auto season = signed_decimal(parts[1]);
        auto episode = signed_decimal(parts[2]);
        // With "tt0903747:1:x" the episode stays empty, so items_body sends a "series" item as the
        // whole show.
        if (season && episode) parsed.episode = std::pair{*season, *episode};
    }
    return parsed;
}

Json items_body(const std::vector<Item>& items) {
    Json movies = Json::array();
    Json plain_shows = Json::array();
    // The show order among grouped entries is free; first appearance keeps it readable.
    std::vector<std::string> show_order;
    // Show, then season, then episodes: "tt1:2:5", "tt1:1:3" and "tt1:2:6" become one show with
    // season 1 [3] and season 2 [5, 6]. Seasons come out ascending; episodes keep their given
    // order, repeats included.
    std::map<std::string, std::map<std::int64_t, std::vector<std::int64_t>>> grouped;
    for (const auto& item : items) {
        auto id = parse_video_id(item.id);
        if (!id) continue;
        if (item.type != "series") {
            movies.push_back(ids_entry(id->imdb));
        } else if (id->episode) {
            // Must run before the next line, whose lookup creates the show's group.
            if (!grouped.contains(id->imdb)) show_order.push_back(id->imdb);
            grouped[id->imdb][id->episode->first].push_back(id->episode->second);
        } else {
            plain_shows.push_back(ids_entry(id->imdb));
        }
    }
    Json shows = Json::array();
    for (const auto& imdb : show_order) {
        Json entry = ids_entry(imdb);
        Json seasons = Json::array();
        for (const auto& [season, episodes] : grouped[imdb]) {
            Json numbers = Json::array();
            for (auto episode : episodes)
                numbers.push_back({{"number", episode}});
            seasons.push_back({{"number", season}, {"episodes", std::move(numbers)}});
        }
        entry["seasons"] = std::move(seasons);
        shows.push_back(std::move(entry));
    }
    // A show given both by episode and whole gets two entries, as the groups are not merged.
    for (auto& entry : plain_shows)
        shows.push_back(std::move(entry));
    Json body = Json::object();
    body["movies"] = std::move(movies);
    body["shows"] = std::move(shows);
    return body;
}

std::int64_t time_ms_or_now(const std::optional<std::string>& text, std::int64_t now) {
    if (!text) return now;
    return time::rfc3339_ms(*text).value_or(now);
}

} // namespace vt::accounts::trakt
