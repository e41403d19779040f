// The Trakt and SIMKL fakes with an account library in memory, so that a push and a later pull
// round-trip. Every library route wants an accepted bearer (and Trakt's headers or SIMKL's
// "simkl-api-key"), else 401; everything else is answered as the sign-in fakes do.
//
// TraktLibrary:
//   GET  "/sync/watched/movies"   [{plays, last_watched_at, last_updated_at, movie}]
//   GET  "/sync/watched/shows"    [{plays, last_watched_at, show, seasons [{number, episodes
//                                 [{number, plays, last_watched_at}]}]}]
//   GET  "/sync/watchlist/movies|shows"  [{rank, id, listed_at, type, movie|show}]
//   POST "/sync/history", "/sync/watchlist" and their "/remove": 201 {"added"|"deleted": {…},
//                                 "not_found": {…}}; a history add is stamped with watch_time
//   POST "/scrobble/<action>"     201 {id, action, progress, movie | show and episode}
//   a title is {title, year, ids {trakt, slug, imdb, tmdb}}.
// SimklLibrary:
//   GET  "/sync/all-items/<movies|shows|anime>/"  {"<kind>": [{status, last_watched_at, movie |
//                                 show, seasons}]}, only items changed at or after date_from
//                                 when it is given ({} when none); episodes carry watched_at
//   POST "/sync/history" (movies completed, episodes watched), "/sync/history/remove",
//        "/sync/add-to-list" (the entry's "to" list): 201 {"added": …, "not_found": …}
//   POST "/scrobble/start|pause|stop"  201 {id, action, progress, movie | show and episode}
//   a title is {title, year, ids {simkl, imdb}}.
// Raw elements added to a list go out after the made ones, as given.
#pragma once

#include "support/fake_trakt_simkl.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vt::test {

using FakeJson = nlohmann::ordered_json;

class TraktLibrary : public FakeTrakt {
  public:
    TraktLibrary() = default;

    // The account's library; at texts are RFC 3339 times.
    void watch_movie(const std::string& imdb, const std::string& title, int year,
                     const std::string& at);
    void watch_episode(const std::string& imdb, const std::string& title, int season, int episode,
                       const std::string& at);
    void list(const std::string& type, const std::string& imdb, const std::string& title);
    // An element appended as it stands to the answer of a GET path.
    void add_raw(const std::string& path, FakeJson element);
    // When a history add says it was watched.
    void watch_time(std::string at);
    void clear_library();

    bool watched(const std::string& video_id) const; // "tt…" or "tt…:s:e"
    bool listed(const std::string& imdb) const;

  protected:
    bool behave(const Seen& seen, Scripted& answer) override;

  private:
    struct Episode {
        int plays = 0;
        std::string at;
    };
    struct Show {
        std::string title;
        std::map<int, std::map<int, Episode>> seasons;
    };
    struct Movie {
        std::string title;
        int year = 0;
        int plays = 0;
        std::string at;
    };
    struct Listed {
        std::string type;
        std::string imdb;
        std::string title;
    };
    FakeJson answer_of(const std::string& path) const;
    std::map<std::string, Movie> movies_;                 // guarded by m_
    std::map<std::string, Show> shows_;                   // guarded by m_
    std::vector<Listed> watchlist_;                       // guarded by m_
    std::map<std::string, FakeJson> raw_;                 // guarded by m_: path → extra elements
    std::string watch_time_ = "2026-06-01T12:00:00.000Z"; // guarded by m_
    int scrobbles_ = 0;                                   // guarded by m_
};

class SimklLibrary : public FakeSimkl {
  public:
    SimklLibrary() = default;

    // kind: "movies", "shows" or "anime"; status "completed", "plantowatch", "watching"…
    void put_item(const std::string& kind, const std::string& imdb, const std::string& title,
                  const std::string& status, const std::string& at = "");
    void watch_episode(const std::string& kind, const std::string& imdb, int season, int episode,
                       const std::string& at);
    void add_raw(const std::string& kind, FakeJson element);
    // The time (ms) that stamps every change from now on, for date_from.
    void clock(std::int64_t ms);
    void watch_time(std::string at);
    void clear_library();

    std::optional<std::string> status(const std::string& imdb) const;
    bool watched(const std::string& video_id) const;

  protected:
    bool behave(const Seen& seen, Scripted& answer) override;

  private:
    struct Item {
        std::string kind;
        std::string title;
        std::string status;
        std::string at;
        std::map<int, std::map<int, std::string>> seasons; // season → episode → watched_at
        std::int64_t changed = 0;
    };
    Item& item_of(const std::string& kind, const std::string& imdb); // under m_
    std::map<std::string, Item> items_;                              // guarded by m_
    std::map<std::string, FakeJson> raw_;             // guarded by m_: kind → extra elements
    std::int64_t clock_ = 0;                          // guarded by m_
    std::string watch_time_ = "2026-06-01T12:00:00Z"; // guarded by m_
    int scrobbles_ = 0;                               // guarded by m_
};

} // namespace vt::test
