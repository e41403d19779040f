// The Trakt and SIMKL library syncs against the library fakes: what each run imports, what an
// initial run pushes (bodies byte for byte), the conflict rule between a local rewatch and the
// service's watch, SIMKL's incremental pull, the pending initial pushes and the two loops.
#include "trakt_simkl_sync_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using accounts::Scrobbler;
using test::simkl_library;
using test::SyncRig;
using test::trakt_library;

constexpr const char* kShow = "tt0903747";
constexpr const char* kFilm = "tt0111161";

// An element that either service's lists can carry, with a completed status and a watched episode.
// The lack of an IMDb id is then what keeps it from being imported.
test::FakeJson no_imdb(const char* member) {
    test::FakeJson title = {{"title", "Nameless"}, {"year", 2001}, {"ids", {{"trakt", 9}}}};
    test::FakeJson element = {{"status", "completed"}, {member, title}};
    element["seasons"] = {
        {{"number", 1}, {"episodes", {{{"number", 1}, {"watched_at", test::kWatched}}}}}};
    return element;
}

// One run against a fresh rig: given sets up the fake and the local records after the account is
// linked, initial is passed to the sync, and then checks both sides.
struct Case {
    const char* name;
    std::function<void(SyncRig&)> given;
    bool initial;
    std::function<void(SyncRig&)> then;
};

// Every case gets its own SyncRig, which also clears the shared fakes, so the cases don't depend
// on their order. The account is linked before given, so that given may link it again with other
// values.
void run_cases(const std::vector<Case>& cases, Scrobbler service) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyncRig r;
        service == Scrobbler::trakt ? r.link_trakt() : r.link_simkl();
        c.given(r);
        service == Scrobbler::trakt ? r.trakt(c.initial) : r.simkl(c.initial);
        c.then(r);
    }
}

TEST(TraktSync, ImportsAndInitialPushes) {
    auto& fake = trakt_library();
    run_cases(
        {
            {"a watched film at 95 % here stays and is not pushed",
             [&](SyncRig& r) {
                 // The local record is older than the watch, yet it stays: at 95 % it already
                 // counts as finished, so the import has nothing to add. Trakt has the film as
                 // watched, so the initial run has nothing to push either.
                 fake.watch_movie(kFilm, "The Shawshank Redemption", 1994, test::kWatched);
                 r.progress(kFilm, "movie", 95, 100, test::kBefore);
             },
             true,
             [&](SyncRig& r) {
                 EXPECT_EQ(r.position(kFilm), "95/100");
                 EXPECT_EQ(SyncRig::posted(fake, "/sync/history").size(), 0u);
             }},
            {"a watched film at 50 % from before the watch becomes finished",
             [&](SyncRig& r) {
                 // The same dates as in the case before, but 50 % is unfinished and older than the
                 // watch, so the service's watch wins.
                 fake.watch_movie(kFilm, "The Shawshank Redemption", 1994, test::kWatched);
                 r.progress(kFilm, "movie", 50, 100, test::kBefore);
             },
             false,
             [&](SyncRig& r) {
                 auto p = r.progress_of(kFilm);
                 ASSERT_TRUE(p);
                 // The whole record is replaced. Position and duration become 1 of 1, "updated" is
                 // the time of the watch and not of the run, and the name is Trakt's instead of
                 // the local "Title tt0111161".
                 EXPECT_EQ(json::dump(*p),
                           R"({"id":"tt0111161","videoId":"tt0111161","type":"movie",)"
                           R"("position":1,"duration":1,"updated":1780315200000,"media":{)"
                           R"("id":"tt0111161","type":"movie","name":"The Shawshank Redemption",)"
                           R"("poster":"https://art.example/poster/medium/tt0111161/img"}})");
                 EXPECT_EQ(r.error(Scrobbler::trakt), std::nullopt);
             }},
            {"specials are skipped, an episode 0 of season 1 is imported",
             [&](SyncRig&) {
                 // Season 0 holds the specials. The season number decides, so an episode numbered
                 // 0 in a regular season still counts.
                 fake.watch_episode(kShow, "Breaking Bad", 0, 1, test::kWatched);
                 fake.watch_episode(kShow, "Breaking Bad", 1, 0, test::kWatched);
             },
             false,
             [&](SyncRig& r) {
                 EXPECT_EQ(r.position(std::string(kShow) + ":0:1"), "none");
                 auto p = r.progress_of(std::string(kShow) + ":1:0");
                 ASSERT_TRUE(p);
                 EXPECT_EQ((*p)["media"]["_episodeLabel"], "S1:E0");
                 // Trakt's shows are stored under the type "series".
                 EXPECT_EQ((*p)["type"], "series");
             }},
            {"titles without an IMDb id bring nothing",
             [&](SyncRig&) {
                 fake.add_raw("/sync/watched/shows", no_imdb("show"));
                 fake.add_raw("/sync/watched/movies", no_imdb("movie"));
             },
             false,
             [&](SyncRig& r) {
                 EXPECT_TRUE(store::list_by_prefix(*r.records, "profiles/default/progress/",
                                                   "profiles/default/progress/")
                                 .empty());
             }},
            {"a listed title in the library or hidden is not written",
             [&](SyncRig& r) {
                 // The local name is "Title tt0000001" and the listed one "Kept", so the name
                 // below tells whether the import wrote over the entry.
                 r.library_add("tt0000001", "movie");
                 r.hide("tt0000002");
                 fake.list("movie", "tt0000001", "Kept");
                 fake.list("movie", "tt0000002", "Removed here");
                 fake.list("show", "tt0000003", "New");
             },
             false,
             [&](SyncRig& r) {
                 EXPECT_EQ((*r.library_of("tt0000001"))["name"], "Title tt0000001");
                 EXPECT_FALSE(r.library_of("tt0000002"));
                 auto added = r.library_of("tt0000003");
                 ASSERT_TRUE(added);
                 // Only the title unknown here is added: a Trakt show becomes a "series", and the
                 // year is stored as a number.
                 EXPECT_EQ((*added)["type"], "series");
                 EXPECT_EQ((*added)["releaseInfo"], 2001);
                 EXPECT_EQ((*added)["poster"], "https://art.example/poster/medium/tt0000003/img");
             }},
            {"watched shows 500: nothing imported, the error set, lastSync written",
             [&](SyncRig&) {
                 // This film could be imported, but watched films and shows stand or fall
                 // together: when one of the two lists fails, neither is used.
                 fake.watch_movie(kFilm, "Film", 1994, test::kWatched);
                 fake.script("/sync/watched/shows", {{500, "", {}}});
             },
             false,
             [&](SyncRig& r) {
                 EXPECT_EQ(r.position(kFilm), "none");
                 EXPECT_EQ(r.error(Scrobbler::trakt), "Trakt sync failed: Trakt answered 500");
                 // lastSync records that a run took place, not that it succeeded, so it moves
                 // together with the error.
                 EXPECT_EQ(r.account(Scrobbler::trakt)["lastSync"], r.rig.now());
             }},
            {"a failed show watchlist leaves only itself out",
             [&](SyncRig&) {
                 fake.watch_movie(kFilm, "Film", 1994, test::kWatched);
                 fake.watch_episode(kShow, "Show", 1, 1, test::kWatched);
                 fake.list("movie", "tt0000004", "Listed");
                 // Unlike a watched list, a watchlist may fail alone: the watches and the film
                 // watchlist are still imported, and no error is shown.
                 fake.script("/sync/watchlist/shows", {{503, "", {}}});
             },
             false,
             [&](SyncRig& r) {
                 EXPECT_EQ(r.position(kFilm), "1/1");
                 EXPECT_EQ(r.position(std::string(kShow) + ":1:1"), "1/1");
                 EXPECT_TRUE(r.library_of("tt0000004"));
                 EXPECT_EQ(r.error(Scrobbler::trakt), std::nullopt);
             }},
            {"initial bodies byte for byte",
             [&](SyncRig& r) {
                 // The three records differ in how far they got: 100 % and 99 % count as finished
                 // and are pushed, 10 % isn't.
                 r.progress(std::string(kShow) + ":1:2", "series", 100, 100, test::kBefore);
                 r.progress(kFilm, "movie", 99, 100, test::kBefore + 1);
                 r.progress("tt0000005", "movie", 10, 100, test::kBefore + 2);
                 // This id isn't an IMDb one, so the watchlist push leaves the title out.
                 r.library_add("kitsu:1", "series");
                 r.library_add(kShow, "series");
                 r.library_add(kFilm, "movie");
                 fake.list("movie", "tt0000006", "Listed there");
             },
             true,
             [&](SyncRig& r) {
                 // One request carries everything: films by id, episodes nested under their show
                 // and season.
                 EXPECT_EQ(SyncRig::posted(fake, "/sync/history"),
                           std::vector<std::string>{
                               R"({"movies":[{"ids":{"imdb":"tt0111161"}}],"shows":[{"ids":)"
                               R"({"imdb":"tt0903747"},"seasons":[{"number":1,"episodes":[)"
                               R"({"number":2}]}]}]})"});
                 // Library order, newest first; the listed one came in by this run.
                 auto lists = SyncRig::posted(fake, "/sync/watchlist");
                 // Stops here if no push was made, as the next line reads the first body.
                 ASSERT_EQ(lists.size(), 1u);
                 EXPECT_EQ(lists[0], R"({"movies":[{"ids":{"imdb":"tt0111161"}}],)"
                                     R"("shows":[{"ids":{"imdb":"tt0903747"}}]})");
                 // The fake took the push in, so the body was also understood and not just sent.
                 EXPECT_TRUE(fake.watched(std::string(kShow) + ":1:2"));
                 EXPECT_FALSE(r.account(Scrobbler::trakt).contains("initialPending"));
             }},
            {"an initial run with nothing to push sends no POST",
             [&](SyncRig& r) { r.progress(kFilm, "movie", 10, 100, test::kBefore); }, true,
             [&](SyncRig& r) {
                 for (const auto& seen : fake.log())
                     EXPECT_NE(seen.method, "POST") << seen.path;
                 EXPECT_EQ(r.error(Scrobbler::trakt), std::nullopt);
             }},
            {"a failed film watchlist sends no watchlist push",
             [&](SyncRig& r) {
                 // Without the film list the run can't tell which films Trakt already has, so
                 // kFilm isn't pushed. As with the show watchlist, this is no error.
                 r.library_add(kFilm, "movie");
                 fake.script("/sync/watchlist/movies", {{500, "", {}}});
             },
             true,
             [&](SyncRig& r) {
                 EXPECT_EQ(SyncRig::posted(fake, "/sync/watchlist").size(), 0u);
                 EXPECT_EQ(r.error(Scrobbler::trakt), std::nullopt);
             }},
        },
        Scrobbler::trakt);
}

TEST(SimklSync, ImportsAndInitialPushes) {
    auto& fake = simkl_library();
    run_cases(
        {
            {"a completed film at 95 % here stays and is not pushed",
             [&](SyncRig& r) {
                 // The rule is the one for Trakt: a record that counts as finished is left alone
                 // however old it is, and a film completed there isn't pushed back.
                 fake.put_item("movies", kFilm, "Film", "completed", "2026-06-01T12:00:00Z");
                 r.progress(kFilm, "movie", 95, 100, test::kBefore);
             },
             true,
             [&](SyncRig& r) {
                 EXPECT_EQ(r.position(kFilm), "95/100");
                 EXPECT_EQ(SyncRig::posted(fake, "/sync/history").size(), 0u);
             }},
            {"a completed film at 50 % from before the watch becomes finished",
             [&](SyncRig& r) {
                 fake.put_item("movies", kFilm, "Film", "completed", "2026-06-01T12:00:00Z");
                 r.progress(kFilm, "movie", 50, 100, test::kBefore);
             },
             false,
             [&](SyncRig& r) {
                 EXPECT_EQ(r.position(kFilm), "1/1");
                 // SIMKL's time text has no milliseconds, but it gives the same moment as Trakt's.
                 EXPECT_EQ((*r.progress_of(kFilm))["updated"], test::kWatchedMs);
             }},
            {"a hidden plan-to-watch show, and a show without an IMDb id, bring nothing",
             [&](SyncRig& r) {
                 // hide() files the title as a movie while SIMKL lists it as a show; the id alone
                 // decides that it stays hidden.
                 r.hide(kShow);
                 fake.put_item("shows", kShow, "Show", "plantowatch");
                 fake.add_raw("anime", no_imdb("show"));
             },
             false,
             [&](SyncRig& r) {
                 EXPECT_FALSE(r.library_of(kShow));
                 EXPECT_TRUE(store::list_by_prefix(*r.records, "profiles/default/progress/",
                                                   "profiles/default/progress/")
                                 .empty());
             }},
            {"specials are skipped, an episode 0 of season 1 is imported; anime too",
             [&](SyncRig& r) {
                 fake.watch_episode("shows", kShow, 0, 1, "2026-06-01T12:00:00Z");
                 fake.watch_episode("shows", kShow, 1, 0, "2026-06-01T12:00:00Z");
                 // Anime comes in a list of its own but is stored like any other series. The empty
                 // text means that SIMKL gave no time for the watch.
                 fake.watch_episode("anime", "tt0388629", 1, 3, "");
             },
             false,
             [&](SyncRig& r) {
                 EXPECT_EQ(r.position(std::string(kShow) + ":0:1"), "none");
                 EXPECT_EQ((*r.progress_of(std::string(kShow) + ":1:0"))["media"]["_episodeLabel"],
                           "S1:E0");
                 // No watched_at: now.
                 EXPECT_EQ((*r.progress_of("tt0388629:1:3"))["updated"], r.rig.now());
             }},
            {"a watching film in the library goes to plan to watch",
             [&](SyncRig& r) {
                 // The film is in the library here and unfinished, so the initial run asks SIMKL
                 // to move it from "watching" to "plantowatch", the status that matches a library
                 // entry.
                 r.library_add(kFilm, "movie");
                 fake.put_item("movies", kFilm, "Film", "watching");
             },
             true,
             [&](SyncRig& r) {
                 EXPECT_EQ(SyncRig::posted(fake, "/sync/add-to-list"),
                           std::vector<std::string>{
                               R"({"movies":[{"to":"plantowatch","ids":{"imdb":"tt0111161"}}],)"
                               R"("shows":[]})"});
                 // The fake applied the move, so the body was accepted as well as sent.
                 EXPECT_EQ(fake.status(kFilm), "plantowatch");
                 EXPECT_FALSE(r.account(Scrobbler::simkl).contains("initialPending"));
             }},
            {"initial history body byte for byte, nothing else to push",
             [&](SyncRig& r) {
                 // Both records are finished here, but SIMKL already has the film as completed.
                 // That leaves the episode, and "movies" goes out as an empty list.
                 r.progress(std::string(kShow) + ":2:1", "series", 100, 100, test::kBefore);
                 r.progress(kFilm, "movie", 100, 100, test::kBefore + 1);
                 fake.put_item("movies", kFilm, "Film", "completed", "2026-06-01T12:00:00Z");
             },
             true,
             [&](SyncRig& r) {
                 EXPECT_EQ(SyncRig::posted(fake, "/sync/history"),
                           std::vector<std::string>{
                               R"({"movies":[],"shows":[{"ids":{"imdb":"tt0903747"},"seasons":[)"
                               R"({"number":2,"episodes":[{"number":1}]}]}]})"});
                 // Finishing a title doesn't put it in the library, so there is nothing to plan.
                 EXPECT_EQ(SyncRig::posted(fake, "/sync/add-to-list").size(), 0u);
                 EXPECT_EQ(r.error(Scrobbler::simkl), std::nullopt);
             }},
            {"a failed shows list: the rest imported, no error, pulledAt kept",
             [&](SyncRig& r) {
                 // Replaces the account linked by run_cases with one that has a pulledAt, which
                 // makes this an incremental run.
                 r.link_simkl(false, 1'800'000'000'000);
                 // Items put from here on are stamped with pulledAt itself. The run asks for
                 // changes since one minute earlier, so they are inside its window.
                 fake.clock(1'800'000'000'000);
                 fake.put_item("movies", kFilm, "Film", "completed", "2026-06-01T12:00:00Z");
                 fake.watch_episode("anime", "tt0388629", 1, 1, "2026-06-01T12:00:00Z");
                 fake.script("/sync/all-items/shows/", {{500, "", {}}});
             },
             false,
             [&](SyncRig& r) {
                 EXPECT_EQ(r.position(kFilm), "1/1");
                 EXPECT_EQ(r.position("tt0388629:1:1"), "1/1");
                 EXPECT_EQ(r.error(Scrobbler::simkl), std::nullopt);
                 // Moving pulledAt would lose what changed in the failed list, as the next run
                 // asks only from there on. Kept, it makes that run ask for the same span again.
                 EXPECT_EQ(r.account(Scrobbler::simkl)["pulledAt"], 1'800'000'000'000);
                 EXPECT_EQ(r.account(Scrobbler::simkl)["lastSync"], r.rig.now());
             }},
            {"a failed list push: imports stay, the error set, pulledAt kept, lastSync written",
             [&](SyncRig& r) {
                 // The fake's clock needs no setting here: an initial run asks for the whole lists
                 // whatever pulledAt says.
                 r.link_simkl(false, 1'800'000'000'000);
                 r.library_add("tt0000007", "movie");
                 fake.put_item("movies", kFilm, "Film", "completed", "2026-06-01T12:00:00Z");
                 // The imports come before the pushes, so a failure here doesn't undo them.
                 fake.script("/sync/add-to-list", {{500, "", {}}});
             },
             true,
             [&](SyncRig& r) {
                 EXPECT_EQ(r.position(kFilm), "1/1");
                 // The service's own failure text follows a fixed prefix, and this is what the
                 // state shows.
                 EXPECT_EQ(r.error(Scrobbler::simkl), "SIMKL sync failed: SIMKL answered 500");
                 EXPECT_EQ(r.account(Scrobbler::simkl)["pulledAt"], 1'800'000'000'000);
                 EXPECT_EQ(r.account(Scrobbler::simkl)["lastSync"], r.rig.now());
             }},
        },
        Scrobbler::simkl);
}

TEST(SimklSync, AddToListBody) {
    // An episode id is cut down to its show, a "series" goes under "shows", and "x1" is dropped
    // because it isn't an IMDb id.
    EXPECT_EQ(json::dump(accounts::simkl::add_to_list_body(
                  {{"series", "tt0903747:1:2"}, {"movie", "tt0111161"}, {"movie", "x1"}})),
              R"({"movies":[{"to":"plantowatch","ids":{"imdb":"tt0111161"}}],)"
              R"("shows":[{"to":"plantowatch","ids":{"imdb":"tt0903747"}}]})");
    // Both lists are present even with nothing to send.
    EXPECT_EQ(json::dump(accounts::simkl::add_to_list_body({})), R"({"movies":[],"shows":[]})");
}

TEST(SimklSync, DateFromOnAWholeSecondAndLater) {
    using accounts::simkl::date_suffix;
    // 2023-11-14T22:13:20Z, and 999 ms on: one minute earlier, whole seconds.
    EXPECT_EQ(date_suffix(1'700'000'000'000), "&date_from=2023-11-14T22:12:20Z");
    // 1'700'000'000'999 less 60'000 is 1'699'999'940'999; the 999 ms are cut off, not rounded up,
    // so the window can't start too late.
    EXPECT_EQ(date_suffix(1'700'000'000'999), "&date_from=2023-11-14T22:12:20Z");
    // Zero is a time like any other and doesn't mean "none"; the minute taken off leads to before
    // 1970.
    EXPECT_EQ(date_suffix(0), "&date_from=1969-12-31T23:59:00Z");
    // No earlier pull, so no limit: the run gets the whole lists.
    EXPECT_EQ(date_suffix(std::nullopt), "");
    // A minute can't be taken off the smallest value without overflow, so it too gives the whole
    // lists.
    EXPECT_EQ(date_suffix(INT64_MIN), "");
    EXPECT_EQ(date_suffix(400'000'000'000'000), ""); // past year 9999

    // On the wire: a run asks all three lists since then; only changes since come back, and a
    // complete run moves pulledAt to its start.
    SyncRig r;
    r.link_simkl(false, 1'700'000'000'999);
    // 21:56:40, before the window opens at 22:12:20, so this item isn't returned.
    simkl_library().clock(1'699'999'000'000);
    simkl_library().put_item("movies", "tt0000008", "Old", "completed", "2023-11-14T22:00:00Z");
    // 22:15:00, inside the window.
    simkl_library().clock(1'700'000'100'000);
    simkl_library().put_item("movies", "tt0000009", "New", "completed", "2023-11-14T22:14:00Z");
    r.simkl();
    std::vector<std::string> targets;
    for (const auto& seen : simkl_library().log())
        targets.push_back(seen.target);
    // The three lists may be asked for in any order, so the targets are sorted before they are
    // compared.
    std::sort(targets.begin(), targets.end());
    const std::string tail =
        "/?extended=full&episode_watched_at=yes&date_from=2023-11-14T22:12:20Z";
    // The comparison is with the whole log, so it also shows that this ordinary run sent nothing
    // besides the three requests.
    EXPECT_EQ(targets, (std::vector<std::string>{"/sync/all-items/anime" + tail,
                                                 "/sync/all-items/movies" + tail,
                                                 "/sync/all-items/shows" + tail}));
    EXPECT_EQ(r.position("tt0000008"), "none");
    EXPECT_EQ(r.position("tt0000009"), "1/1");
    // The virtual clock stands still during the run, so its start is still the rig's now.
    EXPECT_EQ(r.account(Scrobbler::simkl)["pulledAt"], r.rig.now());

    // The initial run asks for the whole lists.
    simkl_library().clear_log();
    // The account has a pulledAt by now, so it is the initial flag that drops the limit.
    r.simkl(true);
    for (const auto& seen : simkl_library().log()) {
        if (seen.method == "GET") {
            EXPECT_EQ(seen.target.find("date_from"), std::string::npos);
        }
    }
}

// Trakt holds :1:1 and :1:2 watched; here :1:2 is being rewatched (40 %, newer) and :1:3 was
// finished only here. After an initial run nothing is lost on either side.
TEST(TraktSync, ConflictLosesNothing) {
    SyncRig r;
    // Pending, so the ordinary run below also makes the initial pushes.
    r.link_trakt(true);
    auto& fake = trakt_library();
    const std::string show = kShow;
    fake.watch_episode(show, "Breaking Bad", 1, 1, test::kWatched);
    fake.watch_episode(show, "Breaking Bad", 1, 2, test::kWatched);
    // Unfinished but newer than the watch, so the local record wins; the same progress dated
    // kBefore would be replaced.
    r.progress(show + ":1:2", "series", 40, 100, test::kAfter);
    r.progress(show + ":1:3", "series", 100, 100, test::kBefore);
    // The import comes first and must not touch :1:2; the push that follows is worked out from
    // both sides and may hold :1:3 alone.
    r.trakt();
    EXPECT_EQ(r.position(show + ":1:1"), "1/1");
    EXPECT_EQ(r.position(show + ":1:2"), "40/100");
    EXPECT_EQ(r.position(show + ":1:3"), "100/100");
    EXPECT_TRUE(fake.watched(show + ":1:3"));
    // The rewatch counts as watched there: no second play is sent.
    EXPECT_EQ(SyncRig::posted(fake, "/sync/history"),
              std::vector<std::string>{R"({"movies":[],"shows":[{"ids":{"imdb":"tt0903747"},)"
                                       R"("seasons":[{"number":1,"episodes":[{"number":3}]}]}]})"});
    // Every later run leaves the rewatch alone.
    r.trakt();
    EXPECT_EQ(r.position(show + ":1:2"), "40/100");
    // The pushes are no longer owed after the first run, so the count stays at one.
    EXPECT_EQ(SyncRig::posted(fake, "/sync/history").size(), 1u);
}

TEST(SimklSync, ConflictLosesNothing) {
    SyncRig r;
    // The same situation as for Trakt, to hold both syncs to one rule: :1:1 comes in, :1:2 stays a
    // rewatch, and :1:3 goes out.
    r.link_simkl(true);
    auto& fake = simkl_library();
    const std::string show = kShow;
    fake.watch_episode("shows", show, 1, 1, "2026-06-01T12:00:00Z");
    fake.watch_episode("shows", show, 1, 2, "2026-06-01T12:00:00Z");
    r.progress(show + ":1:2", "series", 40, 100, test::kAfter);
    r.progress(show + ":1:3", "series", 100, 100, test::kBefore);
    r.simkl();
    EXPECT_EQ(r.position(show + ":1:1"), "1/1");
    EXPECT_EQ(r.position(show + ":1:2"), "40/100");
    EXPECT_TRUE(fake.watched(show + ":1:3"));
    r.simkl();
    EXPECT_EQ(r.position(show + ":1:2"), "40/100");
    // One push over both runs: the second, no longer pending, sends no history.
    EXPECT_EQ(SyncRig::posted(fake, "/sync/history").size(), 1u);
}

// A watch dated 2099 there is imported as of now, and a rewatch made here after it is left
// alone by every later run, for both services.
TEST(TraktSimklSync, AWatchDatedInTheFutureDoesntResetARewatch) {
    // A record that kept the date 2099 would be newer than any rewatch made here, so every run
    // would set the rewatch back to finished.
    const std::string video = std::string(kShow) + ":1:3";
    for (const auto service : {Scrobbler::trakt, Scrobbler::simkl}) {
        SCOPED_TRACE(service == Scrobbler::trakt ? "trakt" : "simkl");
        SyncRig r;
        const auto run = [&] { service == Scrobbler::trakt ? r.trakt() : r.simkl(); };
        if (service == Scrobbler::trakt) {
            r.link_trakt();
            trakt_library().watch_episode(kShow, "Breaking Bad", 1, 3, "2099-01-01T00:00:00.000Z");
        } else {
            r.link_simkl();
            simkl_library().watch_episode("shows", kShow, 1, 3, "2099-01-01T00:00:00Z");
        }
        run();
        const auto imported = r.progress_of(video);
        ASSERT_TRUE(imported);
        EXPECT_EQ(r.position(video), "1/1");
        // An imported time may be ahead of now by the allowed clock skew at most, whatever date
        // the service gives.
        EXPECT_LE((*imported)["updated"].get<std::int64_t>(),
                  r.rig.now() + accounts::scrobbler_steps::kClockSkewMs);
        // Takes the place of the imported record, as the key is the same. The virtual clock hasn't
        // moved since the import, so the rewatch can't count on being clearly later than it.
        r.progress(video, "series", 40, 100, r.rig.now());
        // Run twice, so that what the first run leaves behind is also put to the test.
        run();
        run();
        EXPECT_EQ(r.position(video), "40/100");
    }
}

// What the runs keep of the profile between them: a run after which nothing changed reads
// nothing again, and what a run imported is what a fresh read finds; any other change of the
// store, or another profile, is read afresh.
TEST(TraktSimklSync, TheKeptProfileIsWhatTheStoreHolds) {
    SyncRig r;
    r.link_trakt();
    r.link_simkl();
    const std::string show = kShow;
    auto& trakt = trakt_library();
    trakt.watch_episode(show, "Breaking Bad", 1, 1, test::kWatched);
    trakt.watch_episode(show, "Breaking Bad", 1, 2, test::kWatched);
    trakt.watch_movie(kFilm, "The Shawshank Redemption", 1994, test::kWatched);
    trakt.list("movie", "tt0068646", "The Godfather");
    simkl_library().watch_episode("shows", show, 1, 3, "2026-06-01T12:00:00Z");
    // A rewatch that the import replaces, one it leaves, and a hidden title.
    r.progress(show + ":1:1", "series", 10, 100, test::kBefore);
    r.progress(show + ":1:2", "series", 40, 100, test::kAfter);
    r.hide("tt0133093");
    // One cache serves the syncs of both services, so a run of either has to leave it matching the
    // store.
    auto& cache = *r.rig.s->local_cache;
    // Compares what the next run would be given with a direct read of the store, field by field,
    // and returns the cache's answer so that later reads can be compared with it.
    const auto same_as_a_fresh_read = [&] {
        const auto kept = cache.read(*r.records, "default");
        const auto fresh = accounts::scrobbler_steps::read_local(*r.records, "default");
        EXPECT_EQ(kept->applied, fresh.applied);
        EXPECT_EQ(kept->progress, fresh.progress);
        EXPECT_EQ(kept->videos, fresh.videos);
        EXPECT_EQ(kept->library, fresh.library);
        EXPECT_EQ(kept->hidden, fresh.hidden);
        return kept;
    };
    r.trakt();
    const auto after_trakt = same_as_a_fresh_read();
    EXPECT_EQ(r.position(show + ":1:1"), "1/1");
    // The import's own writes are in the kept profile, among them a title that came from the
    // watchlist.
    EXPECT_TRUE(after_trakt->library.contains("tt0068646"));
    // Nothing changed since: the next run reads nothing, and imports nothing.
    EXPECT_EQ(cache.read(*r.records, "default"), after_trakt);
    r.trakt();
    // A run still writes lastSync, but that belongs to the account in the preferences and not to
    // the record store, so the kept profile stays valid.
    EXPECT_EQ(cache.read(*r.records, "default"), after_trakt);
    // SIMKL's run adds to what Trakt's left.
    r.simkl();
    const auto after_simkl = same_as_a_fresh_read();
    EXPECT_NE(after_simkl, after_trakt);
    // SIMKL's import is added to the kept profile, and the comparison above has shown that nothing
    // of Trakt's was lost.
    EXPECT_TRUE(after_simkl->videos.contains(show + ":1:3"));
    // A change of the store's own is read afresh, and so is another profile.
    r.progress(kFilm, "movie", 30, 100, test::kAfter);
    EXPECT_NE(same_as_a_fresh_read(), after_simkl);
    // This profile has no records, so a count other than zero would mean that the default
    // profile's were handed out.
    EXPECT_EQ(cache.read(*r.records, "kid")->progress.size(), 0u);
}

// The initial pushes stay owed while they fail, or while the sign-in's run ended at once
// because another run held the flag; a later ordinary run makes them.
TEST(TraktSimklSync, InitialPendingSurvivesUntilThePushesGoThrough) {
    SyncRig r;
    r.link_trakt(true);
    r.link_simkl(true);
    // Finished here and unknown to both fakes, so each service is owed one history push.
    r.progress(kFilm, "movie", 100, 100, test::kBefore);

    // Only the history push fails; the lists before it are read as usual.
    trakt_library().script("/sync/history", {{500, "", {}}});
    simkl_library().script("/sync/history", {{502, "", {}}});
    r.trakt();
    r.simkl();
    EXPECT_EQ(r.error(Scrobbler::trakt), "Trakt sync failed: Trakt answered 500");
    EXPECT_EQ(r.error(Scrobbler::simkl), "SIMKL sync failed: SIMKL answered 502");
    // The mark is taken off after the pushes succeed. Taking it off earlier would lose them, as
    // ordinary runs push nothing by themselves.
    EXPECT_EQ(r.account(Scrobbler::trakt)["initialPending"], true);
    EXPECT_EQ(r.account(Scrobbler::simkl)["initialPending"], true);
    // The failed run gave the account no pulledAt, so the next one asks for the whole lists again.
    EXPECT_FALSE(r.account(Scrobbler::simkl).contains("pulledAt"));

    // The sign-in's run while another holds the flag ends at once and keeps the flag.
    trakt_library().reset();
    // The resets also empty the logs of the failed runs, which the checks below would otherwise
    // find.
    simkl_library().reset();
    // Set by hand, this flag looks to the syncs like a run in progress, without the timing of a
    // real one.
    for (auto service : {Scrobbler::trakt, Scrobbler::simkl})
        accounts::change_runtime(accounts::cell_of(*r.rig.s, service),
                                 [](accounts::ScrobblerRuntime& x) { x.syncing = true; });
    r.trakt(true);
    r.simkl(true);
    EXPECT_TRUE(trakt_library().log().empty());
    EXPECT_TRUE(simkl_library().log().empty());
    // No real run will clear the flag, and while it is set the two runs below would end at once
    // too.
    for (auto service : {Scrobbler::trakt, Scrobbler::simkl})
        accounts::change_runtime(accounts::cell_of(*r.rig.s, service),
                                 [](accounts::ScrobblerRuntime& x) { x.syncing = false; });

    // Not called as initial: the mark in the account is what brings the pushes about.
    r.trakt();
    r.simkl();
    EXPECT_TRUE(trakt_library().watched(kFilm));
    EXPECT_TRUE(simkl_library().watched(kFilm));
    EXPECT_FALSE(r.account(Scrobbler::trakt).contains("initialPending"));
    EXPECT_FALSE(r.account(Scrobbler::simkl).contains("initialPending"));
    EXPECT_EQ(r.error(Scrobbler::trakt), std::nullopt);

    // Pushed once: later runs push nothing.
    trakt_library().clear_log();
    // The film is still finished here, but the mark is gone and Trakt has the watch, so nothing is
    // owed.
    r.trakt();
    EXPECT_EQ(SyncRig::posted(trakt_library(), "/sync/history").size(), 0u);
}

TEST(TraktSimklSync, QuietEnds) {
    SyncRig r;
    // Without an account: no request, no event.
    r.trakt();
    r.simkl();
    EXPECT_TRUE(trakt_library().log().empty());
    EXPECT_TRUE(simkl_library().log().empty());
    EXPECT_TRUE(r.rig.event_names().empty());

    // A run during a run ends at once: one set of requests.
    r.link_trakt();
    r.link_simkl();
    // Slow answers keep the first runs going while the second ones are tried.
    trakt_library().delay(300ms);
    simkl_library().delay(300ms);
    // The task holds a reference of its own to the scrobblers for as long as it runs.
    auto first_trakt =
        async::spawn([s = r.rig.s](async::CancelToken) { return accounts::trakt::sync(s, false); });
    auto first_simkl =
        async::spawn([s = r.rig.s](async::CancelToken) { return accounts::simkl::sync(s, false); });
    // A request seen at each fake proves that both first runs have begun and hold their flags.
    // Without this wait the runs below might come first and do the work themselves.
    ASSERT_TRUE(test::eventually([&] {
        return trakt_library().count("/sync/watched/movies") == 1 &&
               simkl_library().count("/sync/all-items/movies/") == 1;
    }));
    r.trakt();
    r.simkl();
    // The counts are final only once the first runs have ended.
    EXPECT_TRUE(async::block_on(first_trakt.join()));
    EXPECT_TRUE(async::block_on(first_simkl.join()));
    EXPECT_EQ(trakt_library().count("/sync/watched/movies"), 1u);
    EXPECT_EQ(simkl_library().count("/sync/all-items/movies/"), 1u);

    // "trakt.sync" and "simkl.sync" answer null before their runs end, and the runs are not
    // initial ones: nothing is pushed.
    trakt_library().delay(0ms);
    // The delays have done their work, and the runs started by the commands needn't be slow.
    simkl_library().delay(0ms);
    EXPECT_EQ(r.rig.said("trakt.sync"), "ok: null");
    EXPECT_EQ(r.rig.said("simkl.sync"), "ok: null");
    // Two requests each: one from the first run and one from the command's. Waiting for "syncing"
    // to clear as well means that a push would have been made by the time the logs are checked.
    ASSERT_TRUE(test::eventually([&] {
        return trakt_library().count("/sync/watchlist/shows") == 2 &&
               simkl_library().count("/sync/all-items/anime/") == 2 &&
               !accounts::trakt::state_json(*r.rig.s)["syncing"].get<bool>() &&
               !accounts::simkl::state_json(*r.rig.s)["syncing"].get<bool>();
    }));
    EXPECT_TRUE(SyncRig::posted(trakt_library(), "/sync/history").empty());
    EXPECT_TRUE(SyncRig::posted(simkl_library(), "/sync/history").empty());
}

// Each loop checks at once and then every 30 minutes after its run; a second start starts
// nothing.
TEST(TraktSimklSync, LoopsStartOnceAndRunEveryHalfHour) {
    SyncRig r;
    r.link_trakt();
    r.link_simkl();
    // This one call starts the loops of both services, as the counts below show.
    accounts::trakt::start_background_jobs(r.rig.s);
    accounts::trakt::start_background_jobs(r.rig.s);
    // A loop sleeps only after its run, so two sleepers mean that both first runs are over.
    ASSERT_TRUE(r.rig.clock.await_sleepers(2));
    // Loops from the second start would sleep on the same clock and raise this number.
    EXPECT_EQ(r.rig.clock.sleepers(), 2u);
    EXPECT_EQ(trakt_library().count("/sync/watched/movies"), 1u);
    EXPECT_EQ(simkl_library().count("/sync/all-items/movies/"), 1u);

    // One second short of the 1800 that make half an hour.
    r.rig.clock.advance(1799s);
    // Real time, not virtual: a loop woken too early needs a moment to send the request that the
    // next line would count.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(trakt_library().count("/sync/watched/movies"), 1u);
    // Completes the 1800 seconds and wakes both loops.
    r.rig.clock.advance(1s);
    ASSERT_TRUE(test::eventually([&] {
        return trakt_library().count("/sync/watched/movies") == 2 &&
               simkl_library().count("/sync/all-items/movies/") == 2;
    }));
    // Both loops are asleep again, so their second runs have ended before the rig is taken down,
    // and a further round is due.
    ASSERT_TRUE(r.rig.clock.await_sleepers(2));
}

} // namespace
} // namespace vt
