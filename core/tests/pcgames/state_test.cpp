// The PC-games state: start-up from "state.json", the strict reader of the whole file, the
// compact writer and its writer threads, the state object and "pcgames.setInstallDir".
#include "pcgames/state_file.h"
#include "pcgames/stores.h"
#include "pcgames_rig.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <utility>

#include <thread>

#include <time.h>

namespace vt::pcgames {
namespace {

using test::pcgames_events;
using test::PcGamesRig;
using test::slurp;
using test::spit;

using test::touch;

// Written by hand, compact, keys in the file's order: the golden text of one of each record.
constexpr std::string_view kGolden =
    R"({"games":{"gog":[{"id":"1","store":"gog","title":"Ys","artCover":null,"artSquare":null,)"
    R"("artLogo":null,"artBackground":null,"developer":null,"description":null,"installed":true,)"
    R"("installPath":"/g/ys","installSize":1024,"version":null,"updateAvailable":false,)"
    R"("canRunOffline":false,"thirdParty":null,"storePlaytime":90,"storeUrl":null}]},)"
    R"("gogInstalled":{"1":{"path":"/g/ys","version":"2.0","size":1024}},)"
    R"("played":{"gog:1":{"last":1700000000000,"minutes":30}},"installDir":null,)"
    R"("queue":[{"store":"gog","id":"1","title":"Ys","art":null,"action":"install",)"
    R"("path":null,"status":"running","percent":50.0,"downloaded":"12.5 MB","speed":1.5,)"
    R"("eta":"00:01:02","error":null,"size":2048,"added":1700000000000,"finished":null}],)"
    R"("names":{"gog":"ann é"},"steamSignedIn":true})";

TEST(PcGamesStateFile, TheGoldenTextReadsAndIsWrittenByteForByte) {
    auto saved = deserialize_state(kGolden);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->games.at("gog").at(0).installSize, 1024u);
    EXPECT_EQ(saved->queue.at(0).percent, 50.0);
    EXPECT_EQ(serialize_saved(*saved), kGolden);
    EXPECT_EQ(serialize_saved(default_saved()),
              R"({"games":{},"gogInstalled":{},"played":{},"installDir":null,"queue":[],)"
              R"("names":{},"steamSignedIn":false})");
}

TEST(PcGamesStateFile, ReaderTable) {
    struct Case {
        std::string_view text;
        std::string_view error; // empty: accepted
    };
    const Case cases[] = {
        {R"( {"installDir":"/x"} )", ""},
        {R"({"installDir":null})", ""},
        {R"({"installDir":5})", "state file: `installDir`"},
        {R"({"queue":{}})", "state file: `queue`"},
        {R"({"steamSignedIn":"yes"})", "state file: `steamSignedIn`"},
        {R"({"names":{"epic":1}})", "state file: `names.epic`"},
        {R"({"games":{"epic":{}}})", "state file: `games.epic`"},
        {R"({"queue":[],"queue":[]})", "state file: duplicate field `queue`"},
        {R"({"queue":[{"store":"epic","id":"a","id":"b"}]})",
         "struct Download: duplicate field `id`"},
        {R"({"games":{"epic":[{"installSize":-1}]}})", "struct Game: `installSize`"},
        {R"({"games":{"epic":[],"epic":[]}})", "games: duplicate field `epic`"},
        {R"({"played":{"epic:a":{"minutes":1,"minutes":2}}})",
         "struct Played: duplicate field `minutes`"},
        {R"({"gogInstalled":{"1":{"path":null}}})", "struct GogInstall: `path`"},
        // A later version's key is skipped whole, whatever it holds.
        {R"({"later":{"a":1,"a":{"b":[1,2]}},"steamSignedIn":true})", ""},
        {R"({"games":{"epic":[{"later":{"x":1,"x":2}}]}})", ""},
        {R"({} {})", "state file"},
        {R"([])", "state file: not an object"},
        {"\xEF\xBB\xBF{}", "state file"},
        {"", "state file"},
    };
    for (const auto& c : cases) {
        test::expect_read(deserialize_state(c.text), c.text, c.error);
    }
}

// This thread's processor time: what a read costs, however loaded the machine is.
std::chrono::nanoseconds thread_time() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

// Each member name costs the same however many came before it: a state of 80,000 play records
// (4.5 MB) starts in a fraction of a second, where looking through the names seen so far (for
// the duplicate check, and again to place each member) took over a minute. A name given twice
// at the end of the map is still found.
TEST(PcGamesStateFile, EightyThousandPlayRecordsStartAtOnce) {
    PcGamesRig rig;
    std::string text = R"({"played":{)";
    for (int i = 0; i < 80'000; ++i)
        text += fmt::format(R"({}"epic:game{:07}":{{"last":1,"minutes":1}})", i ? "," : "", i);
    touch(rig.state_file(), text + "}}");
    const auto started = thread_time();
    auto& state = rig.load();
    const auto took = thread_time() - started;
    EXPECT_EQ(state.saved.played.size(), 80'000u);
    EXPECT_LT(took, std::chrono::seconds(5)) << "each name looked up among those before it";
    test::expect_read(deserialize_state(text + R"(,"epic:game0000017":{}}})"), "80,001st key",
                      "played: duplicate field `epic:game0000017`");
}

TEST(PcGamesState, WithoutAFileTheStateObjectHasTheFourStoresAndTheDefaultFolder) {
    PcGamesRig rig;
    auto& state = rig.load();
    EXPECT_EQ(test::mode_of(rig.folder()), 0700u);
    EXPECT_EQ(test::mode_of(rig.folder() / "bin"), 0700u);
    const Json expected_stores = Json::parse(
        R"([{"id":"epic","name":"Epic Games","signedIn":false,"user":null,"refreshing":false,"error":null,"toolReady":false},)"
        R"({"id":"gog","name":"GOG","signedIn":false,"user":null,"refreshing":false,"error":null,"toolReady":false},)"
        R"({"id":"amazon","name":"Amazon Games","signedIn":false,"user":null,"refreshing":false,"error":null,"toolReady":false},)"
        R"({"id":"steam","name":"Steam","signedIn":false,"user":null,"refreshing":false,"error":null,"toolReady":false}])");
    const Json object = build_state(state);
    EXPECT_EQ(object.dump(),
              Json({{"stores", expected_stores},
                    {"games", Json::array()},
                    {"downloads", Json::array()},
                    {"installDir", (rig.data().parent_path() / "home/Games/Vantrel").string()},
                    {"toolDownloading", nullptr}})
                  .dump());
    // The command answers the same text.
    EXPECT_EQ(rig.text("pcgames.state"), object.dump());
    EXPECT_FALSE(fs::exists(rig.state_file()));

    ::setenv("USERPROFILE", "/profiles/ann", 1);
    EXPECT_EQ(build_state(state)["installDir"], "/profiles/ann/Games/Vantrel");
    ::unsetenv("USERPROFILE");
    ::unsetenv("HOME");
    EXPECT_EQ(default_install_dir(), "/Games/Vantrel");
}

TEST(PcGamesState, ARunningJobStartsPausedWhileTheFileStillSaysRunning) {
    PcGamesRig rig;
    const std::string text =
        R"({"queue":[{"store":"epic","id":"a","status":"running"},{"store":"epic","id":"b","status":"queued"}]})";
    touch(rig.state_file(), text);
    auto& state = rig.load();
    const auto downloads = build_state(state)["downloads"];
    EXPECT_EQ(downloads[0]["status"], "paused");
    EXPECT_EQ(downloads[1]["status"], "queued");
    EXPECT_EQ(slurp(rig.state_file()), text);
    // A second state built from the same folder (the next process) reads what the first saved.
    save_state(state);
    EXPECT_NE(rig.saved_text().find(R"("status":"paused")"), std::string::npos);
    auto next = load_state(rig.data());
    EXPECT_EQ(next->saved.queue.at(0).status, "paused");
}

TEST(PcGamesState, EachDownloadsTextFollowsItsEntryThroughChangesAndRemovals) {
    PcGamesRig rig;
    touch(
        rig.state_file(),
        R"({"queue":[{"store":"epic","id":"a","status":"running","percent":1.5},)"
        R"({"store":"gog","id":"b","status":"queued"},{"store":"epic","id":"c","status":"done"}]})");
    auto& state = rig.load();
    // Each build must read as a state built afresh from the same entries: the entries' texts
    // kept from the build before are used only for an entry that didn't change.
    const auto fresh = [&] {
        auto other = load_state(rig.data());
        other->saved = state.saved;
        return build_state_text(*other);
    };
    (void)build_state_text(state);
    // Another list, changed through its own count, put in place of the state's.
    const auto replaced = [](Saved& s, std::string_view title) {
        Saved other = s;
        other.queue.edit(other.queue.size() - 1).title = title;
        return other;
    };
    const auto steps = std::vector<std::function<void(Saved&)>>{
        [](Saved& s) { s.queue.edit(0).percent = 2.25; },
        [](Saved& s) {
            s.queue.edit(2).eta = "00:01:02";
            s.queue.edit(1).status = "paused";
        },
        [](Saved& s) { s.queue.edit(0).eta = "00:01:03"; }, // again after the next build
        [](Saved& s) {
            auto& q = s.queue.edit();
            q.erase(q.begin());
        }, // the texts shift by one
        [](Saved& s) { s.queue.edit(1).error = "disk full"; },
        // What comes before and after the entries, longer and shorter, with an entry or alone.
        [](Saved& s) {
            s.installDir = "/a/much/longer/folder/for/the/games";
            s.queue.edit(0).percent = 3.5;
        },
        [](Saved& s) { s.installDir = "/g"; },
        [](Saved& s) {
            s.names["epic"] = "Ann Example";
            s.queue.edit(1).percent = 99.5;
        },
        [](Saved& s) { s.names.clear(); },
        [](Saved& s) {
            auto& q = s.queue.edit();
            q.push_back(q.front());
            q.back().id = "d";
        }, // a copy, one field apart
        [&](Saved& s) { s.queue = replaced(s, "another list").queue; },
        [&](Saved& s) { s = replaced(s, "another state"); },
        [](Saved& s) {
            DownloadQueue other = s.queue;
            other.edit(0).store = "amazon";
            s.queue = std::move(other);
        },
        [](Saved& s) { s.queue.edit().clear(); },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        {
            std::lock_guard guard(state.state_lock);
            steps[i](state.saved);
        }
        EXPECT_EQ(build_state_text(state), fresh()) << "step " << i;
    }
    // The event carries the same text.
    {
        std::lock_guard guard(state.state_lock);
        state.saved.installDir = "/last";
    }
    post_state(state);
    const auto texts = test::Capture::instance().texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), bridge::event_head("pcgames") + fresh() + "}");
}

TEST(PcGamesState, AnUnusableFileStartsTheDefaultsAndIsKeptAside) {
    for (const std::string bad : {R"({"installDir":"/a","installDir":"/b"})",
                                  R"({"queue":[{"later":1,"added":1.5}]})", "not json"}) {
        PcGamesRig rig;
        touch(rig.state_file(), bad);
        auto& state = rig.load();
        EXPECT_EQ(state.saved, default_saved()) << bad;
        EXPECT_EQ(slurp(rig.folder() / "state.json.bad"), bad);
        EXPECT_EQ(slurp(rig.state_file()), bad); // untouched until the next save
        save_state(state);
        EXPECT_EQ(rig.saved_text(), serialize_saved(default_saved()));
        EXPECT_EQ(slurp(rig.folder() / "state.json.bad"), bad);
    }
    const auto lines = test::pcgames_log_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("pcgames: state.json couldn't be read (")) << lines.back();
    EXPECT_NE(lines.back().find("state.json.bad"), std::string::npos) << lines.back();
}

TEST(PcGamesState, AnExtraKeyIsReadAndGoneAfterTheNextSave) {
    PcGamesRig rig;
    touch(rig.state_file(), R"({"later":{"x":[1]},"installDir":"/games"})");
    auto& state = rig.load();
    EXPECT_EQ(build_state(state)["installDir"], "/games");
    save_state(state);
    const auto text = rig.saved_text();
    EXPECT_EQ(text.find("later"), std::string::npos);
    EXPECT_NE(text.find(R"("installDir":"/games")"), std::string::npos);
    EXPECT_FALSE(fs::exists(rig.folder() / "state.json.bad"));
}

TEST(PcGamesState, GamesShowForSignedInStoresWithTheirPlayTime) {
    PcGamesRig rig;
    auto& state = rig.load();
    Game zelda = test::pc_game("epic", "z", "Zelda");
    zelda.storePlaytime = 120;
    state.saved.games["epic"] = {zelda, test::pc_game("epic", "y", "Ys")};
    state.saved.games["gog"] = {test::pc_game("gog", "g", "Gog game")};
    state.saved.games["steam"] = {test::pc_game("steam", "10", "Half-Life")};
    state.saved.played["epic:z"] = {1700, 30};
    state.saved.names["steam"] = "gabe";
    state.runtime.playing = {"epic:y"};
    state.runtime.refreshing = {"gog"};
    state.runtime.storeErrors["gog"] = "GOG's library didn't answer";
    state.runtime.toolDownloading = "gogdl";
    touch(rig.folder() / "legendary" / "user.json");
    EXPECT_EQ(build_state(state)["games"].size(), 2u);

    state.saved.steamSignedIn = true;
    const auto object = build_state(state);
    const auto& games = object["games"];
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0]["id"], "z");
    EXPECT_EQ(games[0]["lastPlayed"], 1700);
    EXPECT_EQ(games[0]["minutesPlayed"], 150);
    EXPECT_EQ(games[0]["playing"], false);
    EXPECT_EQ(games[1]["id"], "y");
    EXPECT_EQ(games[1]["lastPlayed"], 0);
    EXPECT_EQ(games[1]["minutesPlayed"], 0);
    EXPECT_EQ(games[1]["playing"], true);
    EXPECT_EQ(games[2]["store"], "steam");
    // The game's 18 keys in order, then the three play keys.
    std::string keys;
    for (const auto& [key, value] : games[0].items())
        keys += key + " ";
    EXPECT_EQ(keys, "id store title artCover artSquare artLogo artBackground developer "
                    "description installed installPath installSize version updateAvailable "
                    "canRunOffline thirdParty storePlaytime storeUrl lastPlayed minutesPlayed "
                    "playing ");
    EXPECT_EQ(object["stores"][1]["refreshing"], true);
    EXPECT_EQ(object["stores"][1]["error"], "GOG's library didn't answer");
    EXPECT_EQ(object["stores"][3]["user"], "gabe");
    EXPECT_EQ(object["stores"][3]["signedIn"], true);
    EXPECT_EQ(object["toolDownloading"], "gogdl");

    // A store signed out keeps its games in the file.
    state.saved.steamSignedIn = false;
    save_state(state);
    EXPECT_NE(rig.saved_text().find("Half-Life"), std::string::npos);
    EXPECT_EQ(build_state(state)["games"].size(), 2u);
    EXPECT_EQ(find_game(state, "epic", "y")->title, "Ys");
    EXPECT_FALSE(find_game(state, "epic", "Y"));
    EXPECT_FALSE(find_game(state, "amazon", "y"));
}

std::atomic<std::int64_t> fake_now{5000};
std::int64_t fake_clock() {
    return fake_now.load();
}

// A post doesn't look at the sign-in files and tools each time: a file written behind the
// system's back shows once the last look is a second old, a change of its own at once.
TEST(PcGamesState, SignInsAndToolsShowWithinASecondOrAtOnceAfterAChangeOfItsOwn) {
    PcGamesRig rig;
    auto& state = rig.load();
    state.clock = fake_clock;
    const auto epic = [&state] {
        const auto store = build_state(state)["stores"][0];
        return std::pair(store["signedIn"].get<bool>(), store["toolReady"].get<bool>());
    };
    EXPECT_EQ(epic(), std::pair(false, false));
    touch(rig.folder() / "legendary" / "user.json");
    touch(*tool_path(state.tools.binFolder, "legendary"));
    fake_now += kFileLookMs - 1;
    EXPECT_EQ(epic(), std::pair(false, false));
    fake_now += 1;
    EXPECT_EQ(epic(), std::pair(true, true));

    fs::remove(rig.folder() / "legendary" / "user.json");
    files_changed(state);
    EXPECT_EQ(epic(), std::pair(false, true));
}

TEST(PcGamesState, SetInstallDirSavesTheTextAsGivenAndPostsOnce) {
    PcGamesRig rig;
    rig.load();
    for (const Json& args : {Json{{"path", "   "}}, Json::object(), Json{{"path", Json::array()}}})
        EXPECT_EQ(rig.text("pcgames.setInstallDir", args), "error: missing path") << args;
    EXPECT_TRUE(pcgames_events().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(rig.state_file()));

    for (int round = 1; round <= 2; ++round) {
        EXPECT_EQ(rig.text("pcgames.setInstallDir", {{"path", " D:/My Games "}}), "null");
        EXPECT_NE(rig.saved_text().find(R"("installDir":" D:/My Games ")"), std::string::npos);
        const auto events = pcgames_events();
        ASSERT_EQ(events.size(), std::size_t(round));
        EXPECT_EQ(events.back()["installDir"], " D:/My Games ");
    }
    EXPECT_EQ(rig.text("pcgames.setInstallDir", {{"path", 42}}), "null");
    EXPECT_EQ(pcgames_events().back()["installDir"], "42");
}

TEST(PcGamesState, TheCommandsWaitForTheState) {
    dispatch::CommandTable table;
    table.add_readiness("pcgames.", "PC Games isn't ready");
    register_commands(table, {[] { return StatePtr(); }});
    auto row = table.find("pcgames.state");
    ASSERT_FALSE(row);
    EXPECT_EQ(row.error(), "PC Games isn't ready");
}

// Saves made from several threads at once end with the text of the last snapshot on disk: the
// writer never puts an older text after a newer one.
TEST(PcGamesStateFile, SavesFromManyThreadsEndWithTheLastSnapshot) {
    PcGamesRig rig;
    auto& state = rig.load();
    std::vector<std::thread> savers;
    for (int t = 0; t < 4; ++t)
        savers.emplace_back([&state, t] {
            for (int i = 0; i < 200; ++i) {
                {
                    std::lock_guard guard(state.state_lock);
                    state.saved.names["t" + std::to_string(t)] = std::to_string(i);
                }
                save_state(state);
            }
        });
    for (auto& s : savers)
        s.join();
    // What the exit waits for: every writer's pending save.
    save::flush_all();
    std::string last;
    {
        std::lock_guard guard(state.state_lock);
        last = serialize_saved(state.saved);
    }
    EXPECT_EQ(slurp(rig.state_file()), last);
    EXPECT_FALSE(fs::exists(rig.folder() / "state.tmp"));
    EXPECT_EQ(test::mode_of(rig.state_file()), 0600u);
}

TEST(PcGamesStateFile, AFailedWriteKeepsTheOldFileAndTheNextSaveWritesEverything) {
    PcGamesRig rig;
    auto& state = rig.load();
    handle_set_install_dir(state, "/first");
    const auto first = rig.saved_text();
    fs::create_directories(rig.folder() / "state.tmp");
    handle_set_install_dir(state, "/second");
    EXPECT_EQ(rig.saved_text(), first);
    fs::remove(rig.folder() / "state.tmp");
    state.saved.names["epic"] = "ann";
    handle_set_install_dir(state, "/third");
    const auto third = rig.saved_text();
    EXPECT_NE(third.find("/third"), std::string::npos);
    EXPECT_NE(third.find(R"("names":{"epic":"ann"})"), std::string::npos);
}

} // namespace
} // namespace vt::pcgames
