// Library refreshes against the fake tools and a fake GOG web: each store's listing, the finish
// step (sorted list, or the old list kept with the store's error and a log line), the command
// and the refresh asked for during a refresh.
#include "pcgames/refresh.h"
#include "pcgames_rig.h"
#include "support/pcgames/fake_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace vt::pcgames {
namespace {

using test::fake_calls;
using test::pcgames_events;
using test::touch;

// Fixture for every test here: a loaded rig whose store tools are fakes that answer from a
// scenario in JSON. A test sets its scenario, lets a refresh run to its end and then compares the
// saved lists, the store errors, the posted events and the recorded tool calls. start_refresh
// returns before the work is done, so the helpers wait for the end and take state_lock for saved
// data and runtime_lock for the runtime's.
struct Refresh {
    test::PcGamesRig rig;
    StatePtr state;
    Refresh() {
        rig.load();
        state = rig.state();
        test::install_fake_tools(state->tools.binFolder);
        // A tool without a step of its own falls back to the fake's default; for legendary that is
        // success with nothing written, which one Epic test relies on.
        scenario(Json::object());
    }
    // The destructor's body runs before the members are destroyed, so state->folder can still be
    // read here.
    ~Refresh() { test::end_fake_steam_daemon(state->folder); }
    void scenario(const Json& s) { test::use_fake_files(rig.data(), s); }
    fs::path epic() const { return state->folder / "legendary"; }
    fs::path nile() const { return state->folder / "nile_config" / "nile"; }
    // A store waiting in refreshAgain still has a run to come, so both sets have to be empty, and
    // they are read under one hold of the lock.
    bool idle() {
        std::lock_guard guard(state->runtime_lock);
        return state->runtime.refreshing.empty() && state->runtime.refreshAgain.empty();
    }
    // Idle, and the finish step's post (made after the lock is given back) is in.
    bool settled(std::size_t posts) {
        if (!idle()) return false;
        const auto events = pcgames_events();
        // The count covers all events captured so far, so callers pass the total they expect and
        // not the increase. With posts of at least 1 this also makes sure that events.back() has
        // an element.
        if (events.size() < posts) return false;
        // Only the last event counts: the earlier ones rightly show a store as refreshing.
        for (const auto& entry : events.back()["stores"])
            if (entry["refreshing"] == true) return false;
        return true;
    }
    // Runs one store's refresh to its end.
    void refresh(const std::string& store) {
        // A refresh posts once at its start and once at its end. The count is taken before
        // start_refresh, since a start post already included would make the wait expect one post
        // too many. A second refresh in a test thus goes from 2 events to 4.
        const auto posts = pcgames_events().size() + 2;
        start_refresh(state, store);
        // A fatal assertion leaves only this helper, so after a timeout the test still goes on to
        // its own checks.
        ASSERT_TRUE(test::eventually([&] { return settled(posts); }, std::chrono::seconds(30)));
    }
    // The log's lines once the one wanted is written (the log writes on a thread of its own).
    bool logged(const std::string& line) {
        return test::eventually([&] {
            const auto lines = test::pcgames_log_lines();
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    }
    // Keeps the order of the saved list, so a comparison checks the sorting as well as the
    // content. It takes state_lock itself, and the tests call it outside their own guards.
    std::vector<std::string> titles(const std::string& store) {
        std::lock_guard guard(state->state_lock);
        std::vector<std::string> out;
        for (const auto& g : state->saved.games[store])
            out.push_back(g.title);
        return out;
    }
    // No value means that the store has no entry at all, which is how a refresh without an error
    // is told from one with a message. The lookup uses find so that asking never creates an entry.
    std::optional<std::string> error(const std::string& store) {
        std::lock_guard guard(state->runtime_lock);
        auto it = state->runtime.storeErrors.find(store);
        if (it == state->runtime.storeErrors.end()) return std::nullopt;
        return it->second;
    }
    // Gives the argument lists of one tool's calls in the order they were recorded. The record
    // runs on over several refreshes in a test, which the Steam test uses to count over two of
    // them.
    std::vector<Json> calls(const std::string& tool) const {
        std::vector<Json> out;
        for (auto& c : fake_calls(rig.data() / "calls.jsonl"))
            if (c["tool"] == tool) out.push_back(c["argv"]);
        return out;
    }
};

using Titles = std::vector<std::string>;

// Builds the path-to-text map for a scenario's "write" step, with one metadata file for each
// title, numbered app0, app1 and so on. Only app0 is installed, at version 1 with build 2 on
// offer, so the first title passed in is the one with an update.
Json epic_files(const fs::path& folder, const std::vector<std::string>& titles) {
    Json files = Json::object();
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const std::string app = "app" + std::to_string(i);
        files[(folder / "metadata" / (app + ".json")).string()] =
            Json({{"app_name", app}, {"metadata", {{"title", titles[i]}}}}).dump();
    }
    files[(folder / "installed.json").string()] =
        R"({"app0":{"install_path":"/g/0","version":"1","platform":"Windows"}})";
    files[(folder / "assets.json").string()] =
        R"({"Windows":[{"app_name":"app0","build_version":"2"}]})";
    // The saved name is expected to be "Ann", so the blanks around it have to be trimmed on the
    // way.
    files[(folder / "user.json").string()] = R"({"displayName":" Ann "})";
    return files;
}

// Legendary writes its metadata and then exits with 1. The files decide: the list is made from
// them, and the failed run is not reported as the store's error.
TEST(PcGamesRefresh, EpicListsWhatLegendaryKeepsEvenWhenItFails) {
    Refresh r;
    {
        std::lock_guard guard(r.state->runtime_lock);
        // Left over from an earlier refresh; the check below shows that a refresh with a list
        // removes it.
        r.state->runtime.storeErrors["epic"] = "an old error";
    }
    r.scenario({{"legendary list --third-party",
                 {{"write", epic_files(r.epic(), {"gamma", "alpha", "Beta"})},
                  {"stderr", {"ERROR: network down"}},
                  {"exit", 1}}}});
    r.refresh("epic");
    // The order ignores case: compared by bytes, "Beta" would come before "alpha", as B is 66 and
    // a is 97.
    EXPECT_EQ(r.titles("epic"), (Titles{"alpha", "Beta", "gamma"}));
    EXPECT_FALSE(r.error("epic"));
    EXPECT_EQ(r.state->saved.names["epic"], "Ann");
    const auto events = pcgames_events();
    // Exactly two posts, start and end. Entry 0 of the posted stores is Epic's.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["stores"][0]["refreshing"], true);
    EXPECT_EQ(events[1]["stores"][0]["refreshing"], false);
    const auto text = r.rig.saved_text();
    // The saved text has to hold the sorted order too, not just the list in memory; the first
    // position of each quoted title is compared.
    EXPECT_LT(text.find("\"alpha\""), text.find("\"Beta\""));
    EXPECT_LT(text.find("\"Beta\""), text.find("\"gamma\""));
    std::lock_guard guard(r.state->state_lock);
    // Index 2 after sorting is gamma, which was passed first and so is app0, the installed game
    // with version 1 against build 2.
    const auto& gamma = r.state->saved.games["epic"][2];
    EXPECT_TRUE(gamma.installed);
    EXPECT_TRUE(gamma.updateAvailable);
}

// An id that begins with "-" would reach legendary as an option ("--base-path=…", "-y").
TEST(PcGamesRefresh, EpicGamesWhoseIdsLookLikeOptionsAreDropped) {
    Refresh r;
    Json files = Json::object();
    for (const std::string app : {"-y", "--base-path=/elsewhere", "A1"})
        files[(r.epic() / "metadata" / (std::to_string(app.size()) + ".json")).string()] =
            Json({{"app_name", app}, {"metadata", {{"title", "Game " + app}}}}).dump();
    r.scenario({{"legendary list --third-party", {{"write", files}}}});
    r.refresh("epic");
    EXPECT_EQ(r.titles("epic"), Titles{"Game A1"});
}

// Without metadata the run's own outcome decides. Success gives an empty list and no error, while
// a failure keeps the list that was there and records the tool's message.
TEST(PcGamesRefresh, EpicWithoutMetadataIsEmptyOrTheRunsError) {
    Refresh r;
    r.refresh("epic"); // legendary succeeds and writes nothing
    EXPECT_TRUE(r.titles("epic").empty());
    EXPECT_FALSE(r.error("epic"));
    {
        std::lock_guard guard(r.state->state_lock);
        r.state->saved.games["epic"] = {test::pc_game("epic", "old", "Old")};
    }
    // Exit code 1 as in the first Epic test, but with no files written there is nothing to list,
    // so here the failure does become the store's error.
    r.scenario(
        {{"legendary list --third-party", {{"stderr", {"ERROR: not signed in"}}, {"exit", 1}}}});
    r.refresh("epic");
    EXPECT_EQ(r.titles("epic"), Titles{"Old"});
    // The tool's line "ERROR: not signed in" loses its mark and gains a capital.
    EXPECT_EQ(r.error("epic"), "Not signed in");
    EXPECT_TRUE(r.logged("pcgames: epic library: Not signed in"));
    EXPECT_EQ(pcgames_events().back()["stores"][0]["error"], "Not signed in");
}

// Only the library sync is needed for a list. When list-updates fails, the games are still saved
// and no error is expected to stop them; they merely carry no update flag.
TEST(PcGamesRefresh, AmazonListsItsLibraryWithoutUpdatesWhenTheyFail) {
    Refresh r;
    const Json files = {
        {(r.nile() / "library.json").string(),
         R"([{"product":{"id":"z","title":"zeta"}},{"product":{"id":"a","title":"Alpha"}},{"id":"n"}])"},
        {(r.nile() / "installed.json").string(), R"([{"id":"a","path":"/g/a"}])"},
        {(r.nile() / "current_user.json").string(), R"({"name":"Bo"})"}};
    r.scenario({{"nile library sync", {{"write", files}}},
                {"nile list-updates --json", {{"exit", 1}, {"stderr", {"boom"}}}}});
    r.refresh("amazon");
    EXPECT_EQ(r.titles("amazon"), (Titles{"???", "Alpha", "zeta"}));
    EXPECT_EQ(r.state->saved.names["amazon"], "Bo");
    std::lock_guard guard(r.state->state_lock);
    const auto& alpha = r.state->saved.games["amazon"][1];
    EXPECT_TRUE(alpha.installed);
    EXPECT_FALSE(alpha.updateAvailable);
}

// GOG's library pages (checking the bearer token) and its game database (answering late,
// counting the requests in flight).
struct GogWeb {
    test::FakeServer web;
    // The handlers count while the test reads, on different threads, hence the atomics. in_flight
    // is the number of lookups open now and most is its peak; the others count requests.
    std::atomic<int> in_flight{0}, most{0}, lookups{0}, pages{0}, user_asked{0};
    // Switches a test can flip while the server is running, to change what the later pages answer.
    std::atomic<bool> third_fails{false}, token_repeats{false};
    GogWeb() {
        web.on_get("/users/42", [this](const test::WebRequest&, test::WebAnswer& res) {
            ++user_asked;
            res.set(R"({"username":"gogger"})", std::string(test::kUncompressedJson));
        });
        web.on_get("/users/42/releases", [this](const test::WebRequest& req, test::WebAnswer& res) {
            ++pages;
            // Pages are given only to a request carrying the token from the scenario's gogdl
            // answer, so a listing also proves that the token was passed on.
            if (req.header("Authorization") != "Bearer gog-token") return void(res.status = 401);
            const auto token = req.param("page_token");
            std::string body;
            // The pages follow the token: none, then "p 2", then "p3". Page one counts only for
            // games 1 and 2, as the Steam item is of another platform and 1.5 is no whole number.
            // Page two adds 3 to 5, with 3 written as a string, and page three 6 to 9, which makes
            // nine games. The blank in "p 2" has to survive its trip through the query.
            if (token.empty())
                body =
                    R"({"items":[{"platform_id":"gog","external_id":1},{"platform_id":"steam","external_id":9},
                          {"platform_id":"gog","external_id":2},{"platform_id":"gog","external_id":1.5}],
                          "next_page_token":"p 2"})";
            else if (token == "p 2" && token_repeats)
                body = R"({"items":[],"next_page_token":"p 2"})";
            else if (token == "p 2")
                body =
                    R"({"items":[{"platform_id":"gog","external_id":"3"},{"platform_id":"gog","external_id":4},
                          {"platform_id":"gog","external_id":5}],"next_page_token":"p3"})";
            else if (third_fails)
                return void(res.status = 500);
            else
                body =
                    R"({"items":[{"platform_id":"gog","external_id":6},{"platform_id":"gog","external_id":7},
                          {"platform_id":"gog","external_id":8},{"platform_id":"gog","external_id":9}]})";
            res.set(body, std::string(test::kUncompressedJson));
        });
        web.on_get("/platforms/gog/external_releases/([0-9]+)",
                   [this](const test::WebRequest& req, test::WebAnswer& res) {
                       ++lookups;
                       const int now = ++in_flight;
                       // Raises the peak without a lock. A failed exchange reloads m, so the loop
                       // ends once the peak is at least now. With now at 4 and most at 3 it stores
                       // 4; if another thread has stored 5 in the meantime, m becomes 5 and
                       // nothing is lowered.
                       for (int m = most; now > m && !most.compare_exchange_weak(m, now);)
                           ;
                       // Holds each lookup open long enough for parallel ones to overlap; with
                       // instant answers the peak could stay at 1.
                       std::this_thread::sleep_for(std::chrono::milliseconds(200));
                       // Counted down before the answer is sent: a client that starts its next
                       // lookup on receiving this one would otherwise be counted with it, and six
                       // at a time could read as seven.
                       --in_flight;
                       const auto id = req.path.substr(req.path.rfind('/') + 1);
                       res.set(R"({"type":"game","title":{"*":"Game )" + id + "\"}}",
                               std::string(test::kUncompressedJson));
                   });
        web.start();
        // All three GOG endpoints lead to this one server. The final 1 overwrites, so a GogWeb
        // made by a later test in the same process replaces the address of an earlier one.
        for (auto name : {"GOG_LIBRARY", "GOG_GAMESDB", "GOG_EMBED"})
            ::setenv((std::string("VANTREL_ENDPOINT_") + name).c_str(), web.base().c_str(), 1);
    }
};

TEST(PcGamesRefresh, GogListsPagesWithAtMostSixLookupsAndReusesKnownGames) {
    Refresh r;
    GogWeb gog;
    // Both fields are needed: the token for the bearer header and 42 for the /users/42 paths.
    r.scenario({{"gogdl auth", {{"stdout", {R"({"access_token":"gog-token","user_id":"42"})"}}}}});
    {
        std::lock_guard guard(r.state->state_lock);
        // Game 1 already has a title, one the game database would never give, so finding it again
        // below shows that it was reused.
        r.state->saved.games["gog"] = {test::pc_game("gog", "1", "known one")};
        // Game 1 points to a folder that doesn't exist and game 2 to one that does. Only game 2
        // may therefore be listed as installed, with its size of 7.
        r.state->saved.gogInstalled["1"] = {(r.rig.data() / "gone").string(), "1.0", 5};
        r.state->saved.gogInstalled["2"] = {r.rig.data().string(), "2.0", 7};
    }
    r.refresh("gog");
    EXPECT_EQ(gog.pages, 3);
    EXPECT_EQ(gog.lookups, 8); // 2 to 9; the known game 1 needs none
    EXPECT_LE(gog.most, 6);
    // The lower bound shows that lookups really run side by side; one at a time would also pass
    // the limit of six.
    EXPECT_GE(gog.most, 2);
    EXPECT_EQ(r.titles("gog").size(), 9u);
    EXPECT_EQ(r.titles("gog").back(), "known one");
    EXPECT_EQ(r.state->saved.names["gog"], "gogger");
    {
        std::lock_guard guard(r.state->state_lock);
        for (const auto& g : r.state->saved.games["gog"]) {
            EXPECT_EQ(g.installed, g.id == "2") << g.id;
            if (g.id == "2") {
                EXPECT_EQ(g.installSize, 7u);
            }
            if (g.id == "1") {
                EXPECT_FALSE(g.installPath);
            }
        }
    }

    // A failing third page keeps the list, with the error on the store and in the log; the
    // name is there now, so it isn't asked again.
    gog.third_fails = true;
    r.refresh("gog");
    EXPECT_EQ(r.titles("gog").size(), 9u);
    EXPECT_EQ(r.error("gog"), "GOG's library didn't answer");
    EXPECT_EQ(gog.user_asked, 1);
    EXPECT_TRUE(r.logged("pcgames: gog library: GOG's library didn't answer"));
}

// Page two hands out its own token again, so following it would never end. The refresh gives up
// with an error after two page requests.
TEST(PcGamesRefresh, AGogPageTokenHandedOutTwiceEndsTheRefresh) {
    Refresh r;
    GogWeb gog;
    gog.token_repeats = true;
    r.scenario({{"gogdl auth", {{"stdout", {R"({"access_token":"gog-token","user_id":"42"})"}}}}});
    r.refresh("gog");
    EXPECT_EQ(r.error("gog"), "GOG's library didn't answer");
    EXPECT_EQ(gog.pages, 2);
    // Page one named games 1 and 2, yet neither was looked up: the lookups wait until every page
    // has been read.
    EXPECT_EQ(gog.lookups, 0);
    r.scenario({{"gogdl auth", {{"stdout", {R"({"access_token":"gog-token"})"}}}}});
    r.refresh("gog");
    EXPECT_EQ(r.error("gog"), "GOG sign-in is missing the account");
    // Still the two requests from before: without a user id the refresh fails before it asks for a
    // page.
    EXPECT_EQ(gog.pages, 2);
}

TEST(PcGamesRefresh, SteamAsksForTheAccountOnlyWithoutAName) {
    Refresh r;
    r.scenario(
        {{"daemon account", {{"answer", {{"persona_name", "Gabe"}}}}},
         {"daemon list",
          {{"answer",
            Json::parse(
                R"([{"app_id":10,"name":"b"},{"app_id":"x"},{"app_id":20,"name":"A"}])")}}}});
    r.refresh("steam");
    // The entry whose app_id is the string "x" is dropped, and the other two are sorted without
    // regard to case.
    EXPECT_EQ(r.titles("steam"), (Titles{"A", "b"}));
    EXPECT_EQ(r.state->saved.names["steam"], "Gabe");
    r.refresh("steam");
    const auto calls = r.calls("aurelia");
    int accounts = 0;
    // The list holds the calls of both refreshes, so a count of 1 means that the second, with a
    // name already saved, didn't ask.
    for (const auto& argv : calls)
        accounts += argv == Json::array({"account", "--json"});
    EXPECT_EQ(accounts, 1);
}

TEST(PcGamesRefresh, TheCommandRefreshesEverySignedInStoreInOrder) {
    Refresh r;
    // Nobody is signed in yet, so the command without a store has nothing to start and posts
    // nothing.
    EXPECT_EQ(r.rig.text("pcgames.refresh"), "null");
    EXPECT_TRUE(pcgames_events().empty());

    // Steam's sign-in is a flag in the saved state, while for the other three stores a file in
    // place is enough, even an empty object.
    r.state->saved.steamSignedIn = true;
    touch(r.epic() / "user.json", "{}");
    touch(r.state->folder / "gog" / "auth.json", "{}");
    touch(r.nile() / "current_user.json", "{}");
    // A store name of blanks counts as none given, so all four stores are refreshed: two posts
    // each, eight in all.
    EXPECT_EQ(r.rig.text("pcgames.refresh", {{"store", "  "}}), "null");
    ASSERT_TRUE(test::eventually([&] { return r.settled(8); }, std::chrono::seconds(30)));
    const auto events = pcgames_events();
    // The four start posts come before any end post, and each adds one store in the fixed order.
    // Event 1, for example, shows stores 0 and 1 refreshing and stores 2 and 3 not yet.
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t s = 0; s < 4; ++s)
            EXPECT_EQ(events[i]["stores"][s]["refreshing"], s <= i) << i << " " << s;

    // Without this the eight earlier posts would satisfy settled(2) at once.
    test::Capture::instance().clear();
    // The command answers null for an unknown store too. The refresh starts and finishes like any
    // other, and the error turns up on the store and in the log.
    EXPECT_EQ(r.rig.text("pcgames.refresh", {{"store", "arcade"}}), "null");
    ASSERT_TRUE(test::eventually([&] { return r.settled(2); }));
    EXPECT_EQ(pcgames_events().size(), 2u);
    EXPECT_EQ(r.error("arcade"), "Unknown store");
    EXPECT_TRUE(r.logged("pcgames: arcade library: Unknown store"));
}

TEST(PcGamesRefresh, TheStartUpJobFillsTheLibraryOfEverySignedInStore) {
    Refresh r;
    GogWeb gog;
    r.state->saved.steamSignedIn = true;
    touch(r.state->folder / "gog" / "auth.json", "{}");
    touch(r.nile() / "current_user.json", R"({"name":"Bo"})");
    Json epic = epic_files(r.epic(), {"gamma", "alpha", "Beta"});
    r.scenario(
        {{"legendary list --third-party", {{"write", epic}}},
         {"gogdl auth", {{"stdout", {R"({"access_token":"gog-token","user_id":"42"})"}}}},
         {"nile library sync",
          {{"write",
            {{(r.nile() / "library.json").string(),
              R"([{"product":{"id":"b","title":"beta"}},{"product":{"id":"a","title":"Alpha"}}])"}}}}},
         {"daemon account", {{"answer", {{"account", "gabe"}}}}},
         {"daemon list",
          {{"answer", Json::parse(R"([{"app_id":2,"name":"b"},{"app_id":1,"name":"a"}])")}}}});
    // The Epic sign-in file is what the fake's listing writes.
    touch(r.epic() / "user.json", R"({"displayName":"Ann"})");
    // The return of the start-up job isn't taken as the end of the refreshes; the wait for eight
    // posts, two for each of the four stores, is what covers them.
    async::block_on(resume_at_start(r.state));
    ASSERT_TRUE(test::eventually([&] { return r.settled(8); }, std::chrono::seconds(30)));
    EXPECT_EQ(r.titles("epic"), (Titles{"alpha", "Beta", "gamma"}));
    EXPECT_EQ(r.titles("gog").size(), 9u);
    EXPECT_EQ(r.titles("amazon"), (Titles{"Alpha", "beta"}));
    EXPECT_EQ(r.titles("steam"), (Titles{"a", "b"}));
    // Steam's answer here has an account but no persona_name, so the account "gabe" becomes the
    // name.
    EXPECT_EQ(r.state->saved.names,
              (std::map<std::string, std::string>{
                  {"amazon", "Bo"}, {"epic", "Ann"}, {"gog", "gogger"}, {"steam", "gabe"}}));
    for (const auto& entry : pcgames_events().back()["stores"]) {
        EXPECT_EQ(entry["refreshing"], false);
        EXPECT_EQ(entry["error"], nullptr) << entry.dump();
    }
}

TEST(PcGamesRefresh, RefreshesAskedForMeanwhileRunOnceMore) {
    Refresh r;
    // The one-second run gives the second and third request time to arrive while the first is
    // still going.
    r.scenario({{"legendary list --third-party", {{"sleep", 1}}}});
    start_refresh(r.state, "epic");
    start_refresh(r.state, "epic");
    start_refresh(r.state, "epic");
    // One post to start, one at each end.
    ASSERT_TRUE(test::eventually([&] { return r.settled(3); }, std::chrono::seconds(30)));
    // Three requests make two runs: those that arrive during a run are merged into a single one
    // after it.
    EXPECT_EQ(r.calls("legendary").size(), 2u);
    EXPECT_EQ(pcgames_events().size(), 3u);
}

// The list of a store signed out while it was made belongs to the account that has gone: the
// sign-out ends the tool that never answers, and nothing of its list, its failure or the refresh
// asked for meanwhile comes back.
TEST(PcGamesRefresh, ASignOutEndsTheStoresRefreshAndDropsItsList) {
    Refresh r;
    touch(r.epic() / "user.json", R"({"displayName":"Ann"})");
    // The listing hangs, so it can't end by itself, and its title is one that can be searched for
    // afterwards.
    r.scenario({{"legendary list --third-party",
                 {{"write", epic_files(r.epic(), {"Alpha of the old account"})}, {"hang", true}}}});
    start_refresh(r.state, "epic");
    // Waits until the fake has recorded its call, so that the sign-out meets a tool that is really
    // running.
    ASSERT_TRUE(test::eventually([&] { return r.calls("legendary").size() == 1; }));
    // This request waits in refreshAgain; if the sign-out left it there, a second listing would
    // follow.
    start_refresh(r.state, "epic");
    EXPECT_EQ(r.rig.text("pcgames.logout", {{"store", "epic"}}), "null");
    ASSERT_TRUE(test::eventually([&] { return r.idle(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(r.titles("epic").empty());
    EXPECT_FALSE(r.error("epic"));
    EXPECT_EQ(r.rig.saved_text().find("old account"), std::string::npos);
    const auto entry = pcgames_events().back()["stores"][0];
    EXPECT_EQ(entry["refreshing"], false);
    EXPECT_EQ(entry["signedIn"], false);
    int lists = 0;
    // Only listings are counted, since signing out may run legendary with other arguments.
    for (const auto& argv : r.calls("legendary"))
        lists += argv == Json::array({"list", "--third-party"});
    EXPECT_EQ(lists, 1);
}

} // namespace
} // namespace vt::pcgames
