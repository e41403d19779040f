// The pushes against the library fakes: only a linked service hears of a change, the scrobble
// bodies and their paths, and the bodies sent even when they name nothing.
#include "trakt_simkl_sync_rig.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::simkl_library;
using test::SyncRig;
using test::trakt_library;

// The (path, body) pairs POSTed to a fake once count of them have come.
std::vector<std::pair<std::string, std::string>> posts(const test::FakeService& fake,
                                                       std::size_t count) {
    std::vector<std::pair<std::string, std::string>> out;
    // The result of the wait is not used: if too few posts come, the short list is returned and
    // the caller's comparison shows what is absent.
    test::eventually([&] {
        // Each try reads the whole log again, so what the last try collected has to go first or
        // posts would be listed twice.
        out.clear();
        for (const auto& seen : fake.log())
            if (seen.method == "POST") out.emplace_back(seen.path, seen.body);
        return out.size() >= count;
    });
    // Pushes run as separate tasks and can arrive in any order. Sorting by path, then body, makes
    // the list comparable, so the expected lists must be written in that order too.
    std::sort(out.begin(), out.end());
    return out;
}

// Lets fire-and-forget tasks that should not exist show themselves.
void settle() {
    // This is real time, not the virtual clock. A request that should not come can't be waited
    // for, so the tests give it 100 ms to appear before they check that the log is empty.
    std::this_thread::sleep_for(100ms);
}

TEST(TraktSimklPush, OnlyTheLinkedServiceHears) {
    {
        SyncRig r;
        r.link_simkl();
        accounts::trakt::push_history_add(r.rig.s, "movie", "tt0111161");
        // The last argument chooses between adding (true) and removing (false).
        accounts::trakt::push_watchlist(r.rig.s, "movie", "tt0111161", false);
        EXPECT_EQ(
            posts(simkl_library(), 1),
            (std::vector<std::pair<std::string, std::string>>{
                {"/sync/history", R"({"movies":[{"ids":{"imdb":"tt0111161"}}],"shows":[]})"}}));
        settle();
        EXPECT_TRUE(trakt_library().log().empty());
        // The watchlist removal has no SIMKL half.
        EXPECT_EQ(simkl_library().log().size(), 1u);
    }
    {
        SyncRig r;
        r.link_trakt();
        // The id is split at its colons: "tt0903747:1:2" names season 1, episode 2, which the body
        // nests under the show so that only this episode is removed.
        accounts::trakt::push_history_remove(r.rig.s, "series", "tt0903747:1:2");
        accounts::trakt::push_watchlist(r.rig.s, "series", "tt0903747", true);
        EXPECT_EQ(
            posts(trakt_library(), 2),
            (std::vector<std::pair<std::string, std::string>>{
                {"/sync/history/remove",
                 R"({"movies":[],"shows":[{"ids":{"imdb":"tt0903747"},"seasons":[)"
                 R"({"number":1,"episodes":[{"number":2}]}]}]})"},
                {"/sync/watchlist", R"({"movies":[],"shows":[{"ids":{"imdb":"tt0903747"}}]})"}}));
        settle();
        EXPECT_TRUE(simkl_library().log().empty());
    }
}

TEST(TraktSimklPush, BothLinked) {
    SyncRig r;
    r.link_trakt();
    r.link_simkl();
    // A history push for an id that is no IMDb id still goes, naming nothing; the watchlist
    // add goes to both lists.
    accounts::trakt::push_history_add(r.rig.s, "movie", "kitsu:12");
    accounts::trakt::push_watchlist(r.rig.s, "movie", "tt0111161", true);
    EXPECT_EQ(posts(trakt_library(), 2),
              (std::vector<std::pair<std::string, std::string>>{
                  {"/sync/history", R"({"movies":[],"shows":[]})"},
                  {"/sync/watchlist", R"({"movies":[{"ids":{"imdb":"tt0111161"}}],"shows":[]})"}}));
    // SIMKL has no watchlist path of its own here: the add becomes a move to the "plantowatch"
    // list. It sorts before the history push.
    EXPECT_EQ(posts(simkl_library(), 2),
              (std::vector<std::pair<std::string, std::string>>{
                  {"/sync/add-to-list",
                   R"({"movies":[{"to":"plantowatch","ids":{"imdb":"tt0111161"}}],"shows":[]})"},
                  {"/sync/history", R"({"movies":[],"shows":[]})"}}));
    // Beyond the bodies, both fakes must have understood the add and changed their libraries.
    EXPECT_TRUE(trakt_library().listed("tt0111161"));
    EXPECT_EQ(simkl_library().status("tt0111161"), "plantowatch");
}

TEST(TraktSimklPush, Scrobbles) {
    SyncRig r;
    r.link_trakt();
    r.link_simkl();
    struct Row {
        const char* action;
        const char* type;
        const char* id;
        double percent;
        const char* trakt_path;
        const char* simkl_path;
        const char* body; // none: nothing sent
    };
    // Progress is rounded to two decimals, 37.456 to 37.46. Trakt's path takes the action as it
    // is, while SIMKL gets "stop" for the unknown "foo". A movie uses just the part of its id
    // before the first colon; a series without season and episode, or an id that is not IMDb's,
    // sends nothing.
    const Row rows[] = {
        {"start", "movie", "tt0111161", 37.456, "/scrobble/start", "/scrobble/start",
         R"({"movie":{"ids":{"imdb":"tt0111161"}},"progress":37.46})"},
        {"pause", "series", "tt0903747:1:5", 12.346, "/scrobble/pause", "/scrobble/pause",
         R"({"show":{"ids":{"imdb":"tt0903747"}},"episode":{"season":1,"number":5},)"
         R"("progress":12.35})"},
        {"foo", "movie", "tt0903747:1:5", 100, "/scrobble/foo", "/scrobble/stop",
         R"({"movie":{"ids":{"imdb":"tt0903747"}},"progress":100.0})"},
        {"start", "series", "tt0903747", 10, nullptr, nullptr, nullptr},
        {"start", "movie", "kitsu:1", 10, nullptr, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.action) + " " + row.id);
        // The rig serves all rows, so both logs are emptied first; otherwise posts would return
        // with the row before.
        trakt_library().clear_log();
        simkl_library().clear_log();
        accounts::trakt::scrobble(r.rig.s, row.action, row.type, row.id, row.percent);
        if (!row.body) {
            settle();
            EXPECT_TRUE(trakt_library().log().empty());
            EXPECT_TRUE(simkl_library().log().empty());
            continue;
        }
        EXPECT_EQ(posts(trakt_library(), 1),
                  (std::vector<std::pair<std::string, std::string>>{{row.trakt_path, row.body}}));
        EXPECT_EQ(posts(simkl_library(), 1),
                  (std::vector<std::pair<std::string, std::string>>{{row.simkl_path, row.body}}));
    }
    // Halves round away from zero: 0.125 is exact in binary, so 12.5 hundredths become 13, and
    // -12.5 become -13. Negative progress is not raised to 0.
    EXPECT_EQ(accounts::trakt::scrobble_progress(-0.125), -0.13);
    EXPECT_EQ(accounts::trakt::scrobble_progress(0.125), 0.13);
}

} // namespace
} // namespace vt
