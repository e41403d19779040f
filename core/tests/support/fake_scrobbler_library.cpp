/*
 * Answers a scrobbler's library calls from in-memory maps, so that what a test sets up or a client
 * pushes shows up in later pulls and in the query methods. Each behave() passes paths outside
 * "/sync/" and "/scrobble/" to its base class, checks the headers and bearer, then serves a GET
 * from the maps or applies a POST to them. The public methods lock m_ themselves; behave(),
 * answer_of() and item_of() touch the same members without locking, so they rely on m_ being held
 * already. Entries without a usable IMDb id are returned under "not_found" and change nothing.
 */
#include "support/fake_scrobbler_library.h"

#include <climits>
#include <cstdio>
#include <ctime>

namespace vt::test {
namespace {

// Drops the 7 characters of "Bearer ", so "Bearer abc" gives "abc". A missing header or another
// scheme gives an empty string, which then goes through the same acceptance check as any other
// token.
std::string bearer_of(const FakeService::Seen& seen) {
    const std::string header = seen.header("Authorization");
    return header.starts_with("Bearer ") ? header.substr(7) : std::string();
}

Scripted answer_json(int status, const FakeJson& body) {
    return {status, body.dump(), std::chrono::milliseconds(0)};
}

// Each level is tested before it is indexed, because operator[] on a const JSON object requires
// the key to exist. An empty result is what callers treat as "not found".
std::string imdb_of(const FakeJson& entry) {
    if (!entry.is_object() || !entry.contains("ids") || !entry["ids"].is_object()) return {};
    const auto& ids = entry["ids"];
    return ids.contains("imdb") && ids["imdb"].is_string() ? ids["imdb"].get<std::string>() : "";
}

// Returns a reference into body, so body must outlive the result. The fallback is static for the
// same reason: the reference stays valid after the return. A body that failed to parse is not an
// object and so reads as an empty list.
const FakeJson& list_in(const FakeJson& body, const char* key) {
    static const FakeJson none = FakeJson::array();
    return body.is_object() && body.contains(key) && body[key].is_array() ? body[key] : none;
}

// The episodes of a pushed show entry: (season, episode) pairs.
std::vector<std::pair<int, int>> episodes_of(const FakeJson& show) {
    // A pair needs a number on both levels. Season 2 with episodes 1 and 3 gives (2,1) and (2,3),
    // while a season without an episode list adds nothing.
    std::vector<std::pair<int, int>> out;
    for (const auto& season : list_in(show, "seasons"))
        for (const auto& episode : list_in(season, "episodes"))
            if (season.contains("number") && episode.contains("number"))
                out.emplace_back(season["number"].get<int>(), episode["number"].get<int>());
    return out;
}

// "2026-06-01T12:00:00Z" in ms; 0 when it doesn't read.
std::int64_t utc_ms(const std::string& text) {
    // timegm reads the fields as UTC whatever the machine's time zone, so "1970-01-01T00:01:00Z"
    // gives 60000. The format has no fractional seconds: "12:00:00.000Z" fails at the dot and
    // gives 0.
    std::tm tm{};
    if (!strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm)) return 0;
    return std::int64_t(timegm(&tm)) * 1000;
}

std::string query_value(const std::string& target, const std::string& key) {
    // When no '&' follows, find returns npos and the subtraction still leaves a count past the
    // end, which substr cuts at the end of the target. The value comes back as written, without
    // percent-decoding.
    const auto at = target.find(key + "=");
    if (at == std::string::npos) return {};
    const auto from = at + key.size() + 1;
    return target.substr(from, target.find('&', from) - from);
}

// Echoes what the client sent, copying only the title keys that are present. A body that is not an
// object still gets an answer, with progress 0 and no title.
FakeJson scrobble_answer(int id, const std::string& action, const FakeJson& asked) {
    FakeJson out = FakeJson::object();
    out["id"] = id;
    out["action"] = action;
    out["progress"] = asked.is_object() ? asked.value("progress", FakeJson(0)) : FakeJson(0);
    for (const char* key : {"movie", "show", "episode"})
        if (asked.is_object() && asked.contains(key)) out[key] = asked[key];
    return out;
}

} // namespace

// --- Trakt

void TraktLibrary::watch_movie(const std::string& imdb, const std::string& title, int year,
                               const std::string& at) {
    // Repeated calls for one id add up: two calls leave plays at 2, with the title, year and time
    // of the second.
    std::lock_guard guard(m_);
    auto& movie = movies_[imdb];
    movie.title = title;
    movie.year = year;
    ++movie.plays;
    movie.at = at;
}

void TraktLibrary::watch_episode(const std::string& imdb, const std::string& title, int season,
                                 int episode, const std::string& at) {
    std::lock_guard guard(m_);
    auto& show = shows_[imdb];
    // An empty title keeps the one given earlier, so later episodes of a show needn't repeat it.
    if (!title.empty()) show.title = title;
    auto& e = show.seasons[season][episode];
    ++e.plays;
    e.at = at;
}

void TraktLibrary::list(const std::string& type, const std::string& imdb,
                        const std::string& title) {
    // Entries are not merged: listing the same id twice yields two elements in the pull.
    std::lock_guard guard(m_);
    watchlist_.push_back({type, imdb, title});
}

void TraktLibrary::add_raw(const std::string& path, FakeJson element) {
    // The path must equal the GET path exactly, such as "/sync/watched/movies", since answer_of()
    // looks it up as a whole. Raw elements live outside the library maps, so watched() and
    // listed() don't see them.
    std::lock_guard guard(m_);
    auto& list = raw_[path];
    if (!list.is_array()) list = FakeJson::array();
    list.push_back(std::move(element));
}

void TraktLibrary::watch_time(std::string at) {
    std::lock_guard guard(m_);
    watch_time_ = std::move(at);
}

// The watch time and the scrobble counter survive, so scrobble ids keep rising across a clear.
void TraktLibrary::clear_library() {
    std::lock_guard guard(m_);
    movies_.clear();
    shows_.clear();
    watchlist_.clear();
    raw_.clear();
}

bool TraktLibrary::watched(const std::string& video_id) const {
    std::lock_guard guard(m_);
    // Without a colon the id is a movie, and being in the map is enough to count as watched. For
    // "tt1:2:3" the scan starts at the first colon and reads season 2, episode 3; anything short
    // of two numbers is unwatched.
    const auto colon = video_id.find(':');
    if (colon == std::string::npos) return movies_.contains(video_id);
    int season = 0, episode = 0;
    if (std::sscanf(video_id.c_str() + colon, ":%d:%d", &season, &episode) != 2) return false;
    auto show = shows_.find(video_id.substr(0, colon));
    if (show == shows_.end()) return false;
    auto s = show->second.seasons.find(season);
    return s != show->second.seasons.end() && s->second.contains(episode);
}

bool TraktLibrary::listed(const std::string& imdb) const {
    std::lock_guard guard(m_);
    for (const auto& l : watchlist_)
        if (l.imdb == imdb) return true;
    return false;
}

// Builds the list for one of the four GET paths that behave() lets through; a path matching none
// of the first three is answered as the show watchlist. Lookups use find because the method is
// const and must not create entries.
FakeJson TraktLibrary::answer_of(const std::string& path) const {
    FakeJson out = FakeJson::array();
    const auto title_json = [](const std::string& imdb, const std::string& title, int year) {
        // The numeric ids come from the length of the IMDb id: a 9-character id gives trakt 1009
        // and tmdb 2009. Titles whose ids have equal length therefore share them, and only "imdb"
        // tells them apart.
        FakeJson ids = {{"trakt", 1000 + int(imdb.size())},
                        {"slug", title.empty() ? imdb : title},
                        {"imdb", imdb},
                        {"tmdb", 2000 + int(imdb.size())}};
        return FakeJson{{"title", title}, {"year", year}, {"ids", ids}};
    };
    if (path == "/sync/watched/movies") {
        for (const auto& [imdb, m] : movies_)
            out.push_back({{"plays", m.plays},
                           {"last_watched_at", m.at},
                           {"last_updated_at", m.at},
                           {"movie", title_json(imdb, m.title, m.year)}});
    } else if (path == "/sync/watched/shows") {
        for (const auto& [imdb, show] : shows_) {
            FakeJson seasons = FakeJson::array();
            // The show's totals are gathered from its episodes: plays is their sum and last the
            // greatest time text. Comparing text gives the latest time only while the times share
            // one UTC format, where alphabetical order is time order.
            std::string last;
            int plays = 0;
            for (const auto& [number, episodes] : show.seasons) {
                FakeJson list = FakeJson::array();
                for (const auto& [e, ep] : episodes) {
                    list.push_back(
                        {{"number", e}, {"plays", ep.plays}, {"last_watched_at", ep.at}});
                    plays += ep.plays;
                    last = std::max(last, ep.at);
                }
                seasons.push_back({{"number", number}, {"episodes", list}});
            }
            out.push_back({{"plays", plays},
                           {"last_watched_at", last},
                           {"last_updated_at", last},
                           {"show", title_json(imdb, show.title, 2008)},
                           {"seasons", seasons}});
        }
    } else {
        const std::string type = path == "/sync/watchlist/movies" ? "movie" : "show";
        // Rank counts only entries of the requested type, in the order they were added. Braced
        // elements are evaluated left to right, so the id sees the raised rank: the first entry
        // gets rank 1 and id 501.
        int rank = 0;
        for (const auto& l : watchlist_)
            if (l.type == type)
                out.push_back({{"rank", ++rank},
                               {"id", 500 + rank},
                               {"listed_at", "2026-01-01T00:00:00.000Z"},
                               {"type", type},
                               {type, title_json(l.imdb, l.title, 2001)}});
    }
    if (auto raw = raw_.find(path); raw != raw_.end())
        for (const auto& element : raw->second)
            out.push_back(element);
    return out;
}

// Returns true once answer is filled. Returning false leaves answer untouched, as happens for a
// method or sync path that isn't handled here.
bool TraktLibrary::behave(const Seen& seen, Scripted& answer) {
    const bool sync = seen.path.starts_with("/sync/") || seen.path.starts_with("/scrobble/");
    if (!sync) return FakeTrakt::behave(seen, answer);
    if (seen.header("trakt-api-version") != "2" || seen.header("trakt-api-key") != kClientId ||
        !accepts_held(bearer_of(seen))) {
        answer = answer_json(401, FakeJson{{"error", "invalid_token"}});
        return true;
    }
    if (seen.method == "GET" &&
        (seen.path == "/sync/watched/movies" || seen.path == "/sync/watched/shows" ||
         seen.path == "/sync/watchlist/movies" || seen.path == "/sync/watchlist/shows")) {
        answer = answer_json(200, answer_of(seen.path));
        return true;
    }
    if (seen.method != "POST") return false;
    // Parsing without exceptions turns a bad body into a discarded value. list_in() then finds no
    // entries, so a malformed push gets 201 with zero counts.
    const FakeJson asked = FakeJson::parse(seen.body, nullptr, false);
    if (seen.path.starts_with("/scrobble/")) {
        // "/scrobble/" is 10 characters, so "/scrobble/start" gives the action "start". A scrobble
        // only uses up an id; it adds nothing to the history.
        answer = answer_json(201, scrobble_answer(++scrobbles_, seen.path.substr(10), asked));
        return true;
    }
    // The two flags select among four actions: add to or remove from the history, add to or remove
    // from the watchlist. Both loops below branch on them in that order.
    const bool removal = seen.path.ends_with("/remove");
    const bool history = seen.path.starts_with("/sync/history");
    if (!history && !seen.path.starts_with("/sync/watchlist")) return false;
    int movies = 0, shows = 0, episodes = 0;
    FakeJson not_found = {{"movies", FakeJson::array()}, {"shows", FakeJson::array()}};
    for (const auto& movie : list_in(asked, "movies")) {
        const std::string imdb = imdb_of(movie);
        if (imdb.empty()) {
            not_found["movies"].push_back(movie);
            continue;
        }
        ++movies;
        if (history && !removal) {
            // An id not seen before is created here with an empty title and year 0, because the
            // push's title isn't read. A known movie keeps its title and gains a play.
            auto& m = movies_[imdb];
            ++m.plays;
            m.at = watch_time_;
        } else if (history) {
            movies_.erase(imdb);
        } else if (!removal) {
            watchlist_.push_back({"movie", imdb, ""});
        } else {
            // Matches by id alone, so every watchlist entry with that id goes, whatever its type.
            std::erase_if(watchlist_, [&](const Listed& l) { return l.imdb == imdb; });
        }
    }
    for (const auto& show : list_in(asked, "shows")) {
        const std::string imdb = imdb_of(show);
        if (imdb.empty()) {
            not_found["shows"].push_back(show);
            continue;
        }
        const auto pairs = episodes_of(show);
        // A show is counted either as a show or by its episodes. One pushed with two episodes adds
        // 0 to shows and 2 to episodes; one without episodes adds 1 to shows.
        if (pairs.empty()) ++shows;
        episodes += int(pairs.size());
        if (history && !removal) {
            for (auto [s, e] : pairs) {
                auto& ep = shows_[imdb].seasons[s][e];
                ++ep.plays;
                ep.at = watch_time_;
            }
        } else if (history) {
            // Uses find so that removing from an unknown show doesn't create it. Erasing an
            // episode drops all its plays at once.
            if (auto it = shows_.find(imdb); it != shows_.end())
                for (auto [s, e] : pairs)
                    it->second.seasons[s].erase(e);
        } else if (!removal) {
            watchlist_.push_back({"show", imdb, ""});
        } else {
            std::erase_if(watchlist_, [&](const Listed& l) { return l.imdb == imdb; });
        }
    }
    FakeJson counts = {{"movies", movies}, {"shows", shows}};
    if (history) counts["episodes"] = episodes;
    answer = answer_json(
        201, FakeJson{{removal ? "deleted" : "added", counts}, {"not_found", not_found}});
    return true;
}

// --- SIMKL

SimklLibrary::Item& SimklLibrary::item_of(const std::string& kind, const std::string& imdb) {
    // The first kind given to an id stays. An item put in as "anime" and later pushed under
    // "shows" is still listed as anime. Every call stamps the item with the current clock, even if
    // the caller then changes nothing, so it counts as changed for date_from.
    auto& item = items_[imdb];
    if (item.kind.empty()) item.kind = kind;
    item.changed = clock_;
    return item;
}

void SimklLibrary::put_item(const std::string& kind, const std::string& imdb,
                            const std::string& title, const std::string& status,
                            const std::string& at) {
    std::lock_guard guard(m_);
    auto& item = item_of(kind, imdb);
    item.title = title;
    item.status = status;
    item.at = at;
}

void SimklLibrary::watch_episode(const std::string& kind, const std::string& imdb, int season,
                                 int episode, const std::string& at) {
    std::lock_guard guard(m_);
    auto& item = item_of(kind, imdb);
    // The first episode puts a new item on the "watching" list, while a status set earlier, such
    // as "completed", is kept.
    if (item.status.empty()) item.status = "watching";
    item.seasons[season][episode] = at;
}

void SimklLibrary::add_raw(const std::string& kind, FakeJson element) {
    // Raw elements carry no change stamp, so they go out with every pull of their kind, whatever
    // date_from says.
    std::lock_guard guard(m_);
    auto& list = raw_[kind];
    if (!list.is_array()) list = FakeJson::array();
    list.push_back(std::move(element));
}

// Only later changes take the new time; items already stored keep their stamp. Set the clock
// before the change it should date.
void SimklLibrary::clock(std::int64_t ms) {
    std::lock_guard guard(m_);
    clock_ = ms;
}

void SimklLibrary::watch_time(std::string at) {
    std::lock_guard guard(m_);
    watch_time_ = std::move(at);
}

void SimklLibrary::clear_library() {
    std::lock_guard guard(m_);
    items_.clear();
    raw_.clear();
    // The clock goes back to 0, so set it again before adding items that a date_from test depends
    // on. The watch time and the scrobble counter stay.
    clock_ = 0;
}

std::optional<std::string> SimklLibrary::status(const std::string& imdb) const {
    std::lock_guard guard(m_);
    auto it = items_.find(imdb);
    if (it == items_.end()) return std::nullopt;
    return it->second.status;
}

bool SimklLibrary::watched(const std::string& video_id) const {
    std::lock_guard guard(m_);
    const auto colon = video_id.find(':');
    // With no colon, substr takes the whole id, so one lookup serves both forms. A plain id counts
    // as watched only when its status is "completed"; the episode form ignores the status.
    auto it = items_.find(video_id.substr(0, colon));
    if (it == items_.end()) return false;
    if (colon == std::string::npos) return it->second.status == "completed";
    int season = 0, episode = 0;
    if (std::sscanf(video_id.c_str() + colon, ":%d:%d", &season, &episode) != 2) return false;
    auto s = it->second.seasons.find(season);
    return s != it->second.seasons.end() && s->second.contains(episode);
}

bool SimklLibrary::behave(const Seen& seen, Scripted& answer) {
    const bool sync = seen.path.starts_with("/sync/") || seen.path.starts_with("/scrobble/");
    if (!sync) return FakeSimkl::behave(seen, answer);
    if (seen.header("simkl-api-key") != kClientId || !accepts_held(bearer_of(seen))) {
        answer = answer_json(401, FakeJson{{"error", "user_token_failed"}});
        return true;
    }
    if (seen.method == "GET" && seen.path.starts_with("/sync/all-items/")) {
        // "/sync/all-items/" is 16 characters. What follows is the kind, with or without a closing
        // slash.
        std::string kind = seen.path.substr(16);
        if (kind.ends_with('/')) kind.pop_back();
        const std::string from = query_value(seen.target, "date_from");
        // Without date_from the lower bound is the smallest integer, so nothing is filtered out.
        // With "1970-01-01T00:00:05Z" it is 5000: an item stamped 1000 is skipped and one stamped
        // 5000 is kept.
        const std::int64_t since = from.empty() ? INT64_MIN : utc_ms(from);
        FakeJson list = FakeJson::array();
        for (const auto& [imdb, item] : items_) {
            if (item.kind != kind || item.changed < since) continue;
            FakeJson title = {{"title", item.title},
                              {"year", 2001},
                              {"ids", {{"simkl", 7000 + int(imdb.size())}, {"imdb", imdb}}}};
            FakeJson element = {{"status", item.status}};
            // The key is left out rather than sent empty, as for a movie whose history was
            // removed.
            if (!item.at.empty()) element["last_watched_at"] = item.at;
            element[kind == "movies" ? "movie" : "show"] = title;
            if (kind != "movies") {
                FakeJson seasons = FakeJson::array();
                for (const auto& [number, episodes] : item.seasons) {
                    FakeJson eps = FakeJson::array();
                    for (const auto& [e, at] : episodes)
                        eps.push_back({{"number", e}, {"watched_at", at}});
                    seasons.push_back({{"number", number}, {"episodes", eps}});
                }
                element["seasons"] = seasons;
            }
            list.push_back(element);
        }
        if (auto raw = raw_.find(kind); raw != raw_.end())
            for (const auto& element : raw->second)
                list.push_back(element);
        answer = answer_json(200, list.empty() ? FakeJson::object() : FakeJson{{kind, list}});
        return true;
    }
    if (seen.method != "POST") return false;
    const FakeJson asked = FakeJson::parse(seen.body, nullptr, false);
    if (seen.path.starts_with("/scrobble/")) {
        answer = answer_json(201, scrobble_answer(++scrobbles_, seen.path.substr(10), asked));
        return true;
    }
    int movies = 0, shows = 0, episodes = 0;
    FakeJson not_found = {{"movies", FakeJson::array()}, {"shows", FakeJson::array()}};
    if (seen.path == "/sync/add-to-list") {
        for (const char* key : {"movies", "shows"})
            for (const auto& entry : list_in(asked, key)) {
                // The list key doubles as the kind of a new item. An entry without "to" names no
                // target list, so it is reported back before item_of() could create or stamp
                // anything.
                const std::string imdb = imdb_of(entry);
                if (imdb.empty() || !entry.contains("to")) {
                    not_found[key].push_back(entry);
                    continue;
                }
                (std::string(key) == "movies" ? movies : shows)++;
                item_of(key, imdb).status = entry["to"].get<std::string>();
            }
    } else if (seen.path == "/sync/history" || seen.path == "/sync/history/remove") {
        const bool removal = seen.path.ends_with("/remove");
        for (const auto& movie : list_in(asked, "movies")) {
            const std::string imdb = imdb_of(movie);
            if (imdb.empty()) {
                not_found["movies"].push_back(movie);
                continue;
            }
            ++movies;
            auto& item = item_of("movies", imdb);
            // Unlike the Trakt fake, removal keeps the movie: it moves to "plantowatch" and loses
            // its watch time. item_of() has stamped it, so a pull with date_from can report the
            // removal.
            item.status = removal ? "plantowatch" : "completed";
            item.at = removal ? "" : watch_time_;
        }
        for (const auto& show : list_in(asked, "shows")) {
            const std::string imdb = imdb_of(show);
            if (imdb.empty()) {
                not_found["shows"].push_back(show);
                continue;
            }
            auto& item = item_of("shows", imdb);
            if (item.status.empty()) item.status = "watching";
            const auto pairs = episodes_of(show);
            if (pairs.empty()) ++shows;
            for (auto [s, e] : pairs) {
                ++episodes;
                if (removal)
                    item.seasons[s].erase(e);
                else
                    item.seasons[s][e] = watch_time_;
            }
        }
    } else {
        return false;
    }
    // "/sync/add-to-list" doesn't end in "/remove", so it shares the "added" key with a history
    // add.
    answer =
        answer_json(201, FakeJson{{seen.path.ends_with("/remove") ? "deleted" : "added",
                                   {{"movies", movies}, {"shows", shows}, {"episodes", episodes}}},
                                  {"not_found", not_found}});
    return true;
}

} // namespace vt::test
