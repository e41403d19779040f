// The retro state at start-up (stores, migration, the one-time import) and the "retro" document
// built from it: entries, recent games, genres, the heat map, the week and the sessions.
#include "retro/import.h"
#include "retro/library_state.h"
#include "retro/scan.h"
#include "retro/state.h"
#include "retro/systems.h"
#include "retro/titles.h"
#include "retro_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vt::retro {
namespace {

using test::retro_events;
using test::slurp;
using test::spit;
using test::touch;

// A day in milliseconds, the unit of the session times: 24 * 3600 * 1000.
constexpr std::int64_t kDay = 86'400'000;
// The state's clock is a plain function that can't carry a value with it, so the time it returns
// is kept here.
std::int64_t g_now = 1'800'000'000'000;
std::int64_t fixed_now() {
    return g_now;
}

// The title and the path are made from the id, so tests can tell games apart by the id alone.
// Without a genre the field stays empty, which differs from an empty text.
Game game(std::string id, std::optional<std::string> genre = {}) {
    return Game{.id = id,
                .title = "Game " + id,
                .system = "snes",
                .path = "/r/" + id + ".sfc",
                .genre = std::move(genre)};
}

// Seven rows of 24 hours, with Monday as row 0, as the heat map test shows.
Json zero_heat() {
    return Json(std::vector<std::vector<int>>(7, std::vector<int>(24, 0)));
}

TEST(RetroState, AFreshStateGivesTheEmptyDocument) {
    test::RetroRig rig;
    auto& state = rig.load();
    EXPECT_TRUE(fs::is_directory(rig.retro()));
    // The documents are compared as texts, so the order of the keys is checked along with the
    // values. Whatever is absent is still written, as null, zero or an empty list.
    const Json expected = {{"installed", false},
                           {"folders", Json::array()},
                           {"scanning", false},
                           {"games", Json::array()},
                           {"recent", Json::array()},
                           {"running", nullptr},
                           {"downloading", nullptr},
                           {"error", nullptr},
                           {"stats",
                            {{"seconds", 0},
                             {"weekSeconds", 0},
                             {"sessions", 0},
                             {"played", 0},
                             {"completed", 0},
                             {"library", 0},
                             {"genres", Json::array()},
                             {"heatmap", zero_heat()},
                             {"recentSessions", Json::array()}}}};
    EXPECT_EQ(build_state(*state).dump(), expected.dump());
    // The player's file appears after the state was loaded, and the next document already says
    // "installed": the disk is looked at when the document is built, not once at start-up.
    touch(rig.root() / "player" / "vantrel-retro");
    EXPECT_EQ(build_state(*state)["installed"], true);
}

TEST(RetroState, GameEntriesHaveTheirKeysInOrder) {
    test::RetroRig rig;
    auto& state = rig.load();
    // The database name and the title differ on purpose: the title is what the entry shows, while
    // the pictures are found by the database name.
    Game known = game("a");
    known.dbName = "Mario & Luigi";
    known.year = 1994;
    // The second game has a system that isn't known here, so its system name is empty and its
    // pictures are null. The third has no database name, so its pictures are named after its file.
    state->library = {known,
                      Game{.id = "b", .title = "B", .system = "dreamcast", .path = "/r/B.cdi"},
                      Game{.id = "c", .title = "C", .system = "gb", .path = "/r/gb/C (USA).gb"}};
    // Seconds, sessions, the time last played and the completed mark, in that order; the entry
    // below must show the same four values.
    state->stats.games["a"] = {61, 2, 5, true};
    state->descriptions["a"] = "A plumber.";
    ::unsetenv("VANTREL_ENDPOINT_THUMBNAILS");
    const auto doc = build_state(*state);
    // The usual picture host. The variable that can replace it is cleared just before the document
    // is built, as a value left in the environment would change the addresses below.
    const std::string host = "https://raw.githubusercontent.com/libretro-thumbnails/";
    // In the picture names "&" becomes "_" and a space becomes "%20", so "Mario & Luigi" ends up
    // as "Mario%20_%20Luigi.png".
    const Json a = {{"id", "a"},
                    {"title", "Game a"},
                    {"system", "snes"},
                    {"systemName", "Super Nintendo"},
                    {"year", 1994},
                    {"genre", nullptr},
                    {"developer", nullptr},
                    {"publisher", nullptr},
                    {"players", nullptr},
                    {"franchise", nullptr},
                    {"boxart", host + "Nintendo_-_Super_Nintendo_Entertainment_System/master/"
                                      "Named_Boxarts/Mario%20_%20Luigi.png"},
                    {"snap", host + "Nintendo_-_Super_Nintendo_Entertainment_System/master/"
                                    "Named_Snaps/Mario%20_%20Luigi.png"},
                    {"titleScreen", host + "Nintendo_-_Super_Nintendo_Entertainment_System/"
                                           "master/Named_Titles/Mario%20_%20Luigi.png"},
                    {"seconds", 61},
                    {"sessions", 2},
                    {"lastPlayed", 5},
                    {"completed", true},
                    {"description", "A plumber."}};
    EXPECT_EQ(doc["games"][0].dump(), a.dump());
    EXPECT_EQ(doc["games"][1]["systemName"], "");
    EXPECT_EQ(doc["games"][1]["boxart"], nullptr);
    EXPECT_EQ(doc["games"][1]["titleScreen"], nullptr);
    // A game that was never played has no statistics entry, and its numbers must come out as zero
    // and false rather than null.
    EXPECT_EQ(doc["games"][1]["seconds"], 0);
    EXPECT_EQ(doc["games"][1]["completed"], false);
    EXPECT_EQ(doc["games"][2]["snap"],
              host + "Nintendo_-_Game_Boy/master/Named_Snaps/C%20(USA).png"); // the file stem
}

// The document is written as text: it must be exactly what a dump of its value gives (the
// unchanged-post check compares texts), whatever the titles and descriptions hold.
TEST(RetroState, TheWrittenDocumentIsItsValuesDump) {
    test::RetroRig rig;
    auto& state = rig.load();
    // The title holds a quote, a backslash, a tab, a control character and a two-byte letter, so
    // escaping and plain UTF-8 are both tried. The second title ends in the first byte of a
    // two-byte letter, with the rest missing.
    state->library = {Game{.id = "q",
                           .title = "Say \"hi\" \\ tab\there \x01 caf\xC3\xA9",
                           .system = "gba",
                           .path = "/r/q.gba",
                           .players = 2},
                      Game{.id = "bad", .title = "Half \xC3", .system = "nope", .path = "/r/x"}};
    state->descriptions["q"] = "Line one\nline two \U0001F600";
    state->stats.games["q"] = {42, 3, 7, false};
    state->error = "An \"error\"";
    state->downloading = "gambatte_libretro.so";
    const std::string text = state_text(*state);
    const Json doc = Json::parse(text);
    // Parsing the text and dumping it again must give the same bytes. Any difference in spacing,
    // escapes or number format would make two equal documents look changed.
    EXPECT_EQ(text, json::dump(doc));
    EXPECT_EQ(doc["games"][0]["title"], state->library[0].title);
    EXPECT_EQ(doc["games"][0]["players"], 2);
    EXPECT_EQ(doc["games"][0]["description"], "Line one\nline two \U0001F600");
    EXPECT_EQ(doc["games"][1]["title"], "Half \uFFFD"); // the broken byte replaced
    EXPECT_EQ(doc["games"][1]["boxart"], nullptr);
    EXPECT_EQ(doc["error"], "An \"error\"");
    EXPECT_EQ(doc["stats"]["library"], 2);
}

// The games' text is kept from one document to the next: every change to what it shows must
// reach the next document, written exactly as a document made afresh.
TEST(RetroState, AKeptGamesTextShowsEveryChange) {
    test::RetroRig rig;
    auto& state = rig.load();
    state->library = {game("a", "Puzzle"), game("b")};
    // Throws the kept text away and writes the document from nothing. It leaves a new kept text
    // behind, which is the one the next change in the loop has to get past.
    const auto fresh = [&] {
        state->games_text.reset();
        return state_text(*state);
    };
    std::string last = state_text(*state);
    EXPECT_EQ(state_text(*state), last);
    EXPECT_EQ(fresh(), last);
    // What changes the library, the stats or the descriptions says so, as the core's own
    // changes do.
    const auto games_change = [&](std::function<void()> change) {
        // Wraps a change that touches the state directly. The notice must follow the change:
        // without it the next document could reuse the kept text and show the old values. The
        // change is captured by value, since the wrapper outlives the argument.
        return [&state, change] {
            change();
            state->games_changed();
        };
    };
    // The order matters, as later steps build on earlier ones: the index and the last session
    // concern game "c", which must have been added, and the description of "a" comes before "a" is
    // removed. The index, the picture host and the scanning flag change without a notice, so
    // state_text has to see those by itself.
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a title", games_change([&] { state->library[0].title = "Renamed \"a\""; })},
        {"a game added", games_change([&] { state->library.push_back(game("c")); })},
        {"play time", games_change([&] {
             state->stats.games["b"] = {60, 1, 5, false};
         })},
        {"completed", [&] { handle_complete(state, "b", true); }},
        {"a description", games_change([&] { state->descriptions["a"] = "Line one\nline two"; })},
        {"a thumbnail index",
         [&] {
             // The indexes are stored under the repository's name, not the system's id. The new
             // one holds a picture name with a region after the title, which changes what the
             // entry for "Game c" shows.
             state->thumbnail_indexes[thumbnail_repository_name(*system_by_id("snes"))] =
                 build_name_index({"Game c (USA)"});
         }},
        {"the picture host",
         [] { ::setenv("VANTREL_ENDPOINT_THUMBNAILS", "http://127.0.0.1:9", 1); }},
        {"scanning", [&] { state->scanning = true; }},
        {"a game removed", games_change([&] { state->library.erase(state->library.begin()); })},
        {"a session counted", [&] { count_finished_session(state, "c", state->now() - 60'000); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        // The kept text must be taken before fresh() is called, which throws it away; the other
        // way round, two fresh documents would be compared.
        const std::string kept = state_text(*state);
        // Proves that the change shows in the document at all. Without this, a change with no
        // effect would pass the comparison with the fresh text below.
        EXPECT_NE(kept, last) << what;
        EXPECT_EQ(kept, fresh()) << what;
        EXPECT_EQ(kept, json::dump(Json::parse(kept))) << what;
        last = kept;
    }
    ::unsetenv("VANTREL_ENDPOINT_THUMBNAILS");
}

TEST(RetroStats, CountsSessionsOfFiveSecondsOrMore) {
    PlayStats stats;
    // 1000 to 5900 is 4.9 s, so neither the game's totals nor the list of sessions may change, and
    // no empty entry for the game may be left behind.
    EXPECT_FALSE(count_session(stats, "g", 1000, 5900));
    EXPECT_TRUE(stats.games.empty());
    EXPECT_TRUE(stats.sessions.empty());
    EXPECT_TRUE(count_session(stats, "g", 1000, 6000));
    // 1000 to 6000 is exactly 5 s, which counts. The time last played is the session's end, 6000,
    // and not its start.
    EXPECT_EQ(stats.games["g"], (GameStats{5, 1, 6000, false}));
    EXPECT_EQ(stats.sessions, (std::vector<PlaySession>{{"g", 1000, 6000}}));
}

TEST(RetroStats, RecentListsNineLibraryGamesNewestFirst) {
    test::RetroRig rig;
    auto& state = rig.load();
    // Game "9" was played last and "0" first. The list takes nine, so "0" falls off its end.
    for (int i = 0; i < 10; ++i) {
        state->library.push_back(game(std::to_string(i)));
        state->stats.games[std::to_string(i)] = {10, 1, 100 + i, i == 9};
    }
    state->stats.games["gone"] = {7, 1, 999, true}; // played, no longer in the library
    state->stats.games["marked"] = {0, 0, 0, true}; // completed with no time
    state->library.push_back(game("marked"));
    const auto doc = build_state(*state);
    EXPECT_EQ(doc["recent"], Json({"9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    // Ten games of 10 s and the 7 s of "gone" make 107: time spent on a game that has left the
    // library still counts, although the game isn't among the recent ones.
    EXPECT_EQ(doc["stats"]["seconds"], 107);
    EXPECT_EQ(doc["stats"]["played"], 11);
    EXPECT_EQ(doc["stats"]["completed"], 2);
    EXPECT_EQ(doc["stats"]["library"], 11);
}

TEST(RetroStats, GenresRankByTimeThenByName) {
    test::RetroRig rig;
    auto& state = rig.load();
    // Two pairs have equal times, to test the order by name. It goes by character code, in which
    // capitals come before small letters, so "Zelda-like" stands before "arcade".
    const std::pair<const char*, int> genres[] = {
        {"Puzzle", 50}, {"Action", 50}, {"arcade", 40}, {"Zelda-like", 40},
        {"RPG", 90},    {"Sports", 30}, {"Racing", 10}};
    int n = 0;
    for (const auto& [genre, seconds] : genres) {
        const auto id = "g" + std::to_string(n++);
        state->library.push_back(game(id, genre));
        state->stats.games[id] = {seconds, 1, 1, false};
    }
    state->library.push_back(game("no-genre"));
    // This is the longest time of all, and it mustn't appear, since a game without a genre belongs
    // to no row.
    state->stats.games["no-genre"] = {500, 1, 1, false};
    state->library.push_back(game("no-time", "Horror"));
    state->stats.games["no-time"] = {0, 0, 0, true};
    state->library.push_back(game("second-rpg", "RPG"));
    // Times are added up by genre: 90 and 5 make the 95 expected for "RPG".
    state->stats.games["second-rpg"] = {5, 1, 1, false};
    // Six genres are listed; "Racing", seventh with 10 seconds, is left out.
    const Json expected =
        Json::parse(R"([{"genre":"RPG","seconds":95},{"genre":"Action","seconds":50},
        {"genre":"Puzzle","seconds":50},{"genre":"Zelda-like","seconds":40},
        {"genre":"arcade","seconds":40},{"genre":"Sports","seconds":30}])");
    EXPECT_EQ(build_state(*state)["stats"]["genres"], expected);
}

TEST(RetroStats, HeatMapCutsSessionsAtLocalHours) {
    ::setenv("TZ", "Europe/Berlin", 1);
    test::RetroRig rig;
    auto& state = rig.load();
    // Monday 2024-01-15 23:30 to Tuesday 00:45 in Berlin (UTC+1).
    state->stats.sessions.push_back({"g", 1705357800000, 1705362300000});
    // Sunday 2024-01-21 01:59:59.5 to 02:00:01.7: each piece is cut to whole seconds (0 and 1).
    state->stats.sessions.push_back({"g", 1705798799500, 1705798801700});
    // Summer time: Wednesday 2024-07-17 12:10 to 12:20 in Berlin (UTC+2).
    state->stats.sessions.push_back({"g", 1721211000000, 1721211600000});
    Json heat = zero_heat();
    // The first session is cut at midnight: 30 minutes, 1800 s, go to Monday's last hour and 45
    // minutes, 2700 s, to Tuesday's first.
    heat[0][23] = 1800;
    heat[1][0] = 2700;
    // The half second before two o'clock is cut to 0, so hour 1 stays empty, and the 1.7 s after
    // it are cut to 1. Cutting the 2.2 s as a whole would give 2.
    heat[6][2] = 1;
    heat[2][12] = 600;
    EXPECT_EQ(heat_map(*state), heat);
}

TEST(RetroStats, WeekSecondsCountOnlyInsideTheWindow) {
    test::RetroRig rig;
    auto& state = rig.load();
    // The clock is fixed so that the week's window ends at a known time and the sessions below can
    // be placed exactly on its edges.
    state->now = fixed_now;
    state->stats.sessions = {{"a", g_now - 8 * kDay, g_now - 6 * kDay}, // from the window's start
                             {"b", g_now - 9 * kDay, g_now - 7 * kDay}, // ends at its edge
                             {"c", g_now - 60'000, g_now - 1'500}};
    // Of "a" just the last of its two days lies in the seven-day window: 86,400 s. "b" stops where
    // the window starts and adds nothing. "c" lasted 58.5 s, which is cut to 58.
    EXPECT_EQ(build_state(*state)["stats"]["weekSeconds"], 86'400 + 58);
}

TEST(RetroStats, RecentSessionsAreTheLastTwentyNewestFirst) {
    test::RetroRig rig;
    auto& state = rig.load();
    // Sessions are appended oldest first, as they are booked. The document turns the order round,
    // so its list starts with number 25 at 250,000 and its twentieth is number 6 at 60,000.
    for (int i = 1; i <= 25; ++i)
        state->stats.sessions.push_back({"g", i * 10'000, i * 10'000 + 5'000});
    const auto doc = build_state(*state);
    // The count covers the whole history, not just the twenty sessions listed.
    EXPECT_EQ(doc["stats"]["sessions"], 25);
    const auto& recent = doc["stats"]["recentSessions"];
    ASSERT_EQ(recent.size(), 20u);
    EXPECT_EQ(recent.front().dump(), R"({"game":"g","start":250000,"end":255000})");
    EXPECT_EQ(recent.back()["start"], 60'000);
}

TEST(RetroStats, CompleteDismissAndUnchangedPosts) {
    test::RetroRig rig;
    auto& state = rig.load();
    // The id belongs to no game in the library and has no statistics yet: marking it still makes
    // an entry, with zero time, and writes the file at once.
    ASSERT_EQ(rig.call("retro.complete", {{"id", "x"}}), Json(nullptr));
    EXPECT_TRUE(state->stats.games.at("x").completed);
    EXPECT_EQ(slurp(rig.retro() / "stats.json"),
              R"({"games":{"x":{"seconds":0,"sessions":0,"last_played":0,"completed":true}},)"
              R"("sessions":[]})");
    ASSERT_EQ(rig.call("retro.complete", {{"id", "x"}, {"completed", "no"}}), Json(nullptr));
    EXPECT_TRUE(state->stats.games.at("x").completed); // only false unmarks
    ASSERT_EQ(rig.call("retro.complete", {{"id", "x"}, {"completed", false}}), Json(nullptr));
    EXPECT_FALSE(state->stats.games.at("x").completed);
    EXPECT_EQ(rig.call("retro.complete", Json::object()),
              tl::unexpected(std::string("missing id")));

    set_last_error(state, "The core failed.");
    EXPECT_EQ(retro_events().back()["error"], "The core failed.");
    // Counted after the error's own document has gone out. Dismissing the error adds one event;
    // the two publishes after it produce the same text again and add none.
    const auto before = retro_events().size();
    ASSERT_EQ(rig.call("retro.dismissError"), Json(nullptr));
    EXPECT_EQ(retro_events().back()["error"], nullptr);
    publish_state(state);
    publish_state(state);
    EXPECT_EQ(retro_events().size(), before + 1); // two unchanged posts, no further event
}

// Every change's document goes out in change order: one written before a change (a start-up
// publish still on its way, say), posted after the change's own, is dropped.
TEST(RetroState, AnOlderDocumentNeverFollowsAChangesOwn) {
    test::RetroRig rig;
    auto& state = rig.load();
    std::uint64_t early = 0;
    std::string written;
    {
        std::lock_guard guard(state->lock);
        // The number is taken under the same lock as the document is written, so the order of the
        // numbers is the order of the documents' contents. Here an empty object plays the early
        // document.
        early = state->state_posts.take();
        written = "{}";
    }
    ASSERT_EQ(rig.call("retro.complete", {{"id", "x"}}), Json(nullptr));
    // The function does the sending and runs if no later number has gone out yet. Completing the
    // game has already posted one, so it mustn't be called: otherwise the last event would be the
    // empty object.
    state->state_posts.post(early, [&] { bridge::emit_state_text("retro", written); });
    ASSERT_FALSE(retro_events().empty());
    EXPECT_EQ(retro_events().back().dump(), build_state(*state).dump());
}

TEST(RetroStats, RelocationCarriesStatisticsToTheMovedFile) {
    test::RetroRig rig;
    auto& state = rig.load();
    const auto roms = rig.root() / "roms", other = rig.root() / "other";
    // The moved file differs from the old one in case, both in its name and in its ending, and
    // must still be recognized.
    touch(other / "snes" / "game.SFC");
    touch(other / "gb" / "game.gb"); // another system with the same stem
    const std::string old_path = (roms / "SNES" / "Game.sfc").string();
    const Game missing{.id = "old", .title = "Game", .system = "snes", .path = old_path};
    state->settings.folders = {roms.string(), other.string()};
    state->library = {missing};
    state->stats.games["old"] = {300, 3, 77, true};
    const auto found = relocate_missing_game(state, missing);
    // The file's new place gives the game a new id, so its statistics are copied to that id. The
    // old entry stays, the file on disk is written and a new document goes out.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->path, (other / "snes" / "game.SFC").string());
    EXPECT_EQ(state->stats.games.at(found->id), (GameStats{300, 3, 77, true}));
    EXPECT_TRUE(state->stats.games.contains("old"));
    EXPECT_EQ(state->library.size(), 2u);
    EXPECT_NE(slurp(rig.retro() / "stats.json").find(found->id), std::string::npos);
    EXPECT_EQ(retro_events().back()["games"].size(), 2u);

    fs::remove_all(other / "snes");
    // The file in the "gb" folder is still there with the same stem, but a game of another system
    // is no replacement, so nothing is found.
    EXPECT_FALSE(relocate_missing_game(state, missing));
    EXPECT_EQ(state->library.size(), 1u);
}

TEST(RetroStartup, MigratesSettingsAndSetsFaultyStoresAside) {
    test::RetroRig rig;
    fs::create_directories(rig.retro());
    // The key "vt_engine" is taken out of the general settings and of each system. "snes" held
    // nothing else and disappears; "gb" keeps its other key.
    spit(rig.retro() / "settings.json",
         R"({"folders":[],"ra":{"vt_engine":"gl","a":"1"},)"
         R"("systems":{"snes":{"vt_engine":"x"},"gb":{"vt_engine":"x","b":"2"}}})");
    // One session without its end makes the whole file unreadable: the games aren't read on their
    // own, and the file is moved to the ".bad" name, replacing an older one there.
    spit(rig.retro() / "stats.json", R"({"games":{},"sessions":[{"game":"a","start":1}]})");
    spit(rig.retro() / "stats.json.bad", "older");
    // Valid JSON of the wrong shape is treated like a broken file: the library must be a list.
    spit(rig.retro() / "library.json", R"({"not":"a list"})");
    auto state = rig.load();
    EXPECT_EQ(slurp(rig.retro() / "settings.json"),
              R"({"folders":[],"ra":{"a":"1"},"systems":{"gb":{"b":"2"}}})");
    EXPECT_TRUE(state->stats.sessions.empty());
    EXPECT_FALSE(fs::exists(rig.retro() / "stats.json"));
    EXPECT_EQ(slurp(rig.retro() / "stats.json.bad"),
              R"({"games":{},"sessions":[{"game":"a","start":1}]})");
    // The faulty statistics are the last thing logged, after the library's line, so that one is
    // searched for in the whole log below.
    EXPECT_EQ(test::log_lines().back(), "retro: stats.json couldn't be read (missing field `end`)");
    EXPECT_TRUE(state->library.empty());
    EXPECT_FALSE(fs::exists(rig.retro() / "library.json")); // rebuilt by the next scan
    EXPECT_EQ(slurp(rig.retro() / "library.json.bad"), R"({"not":"a list"})");
    const auto lines = test::log_lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.starts_with("retro: library.json couldn't be read (");
                           }),
              lines.end());

    // "folders" is the field that must be there. Without it nothing of the file is used, so the
    // good "a" isn't kept either, and the file is set aside unchanged.
    spit(rig.retro() / "settings.json", R"({"ra":{"a":"1"}})");
    state = rig.load();
    EXPECT_TRUE(state->settings.ra.empty());
    EXPECT_EQ(slurp(rig.retro() / "settings.json.bad"), R"({"ra":{"a":"1"}})");
    EXPECT_EQ(test::log_lines().back(),
              "retro: settings.json couldn't be read (missing field `folders`)");
}

// Three of these files should be brought over: an option file, a remap whose ending is in
// capitals, and a cheat file in a core's folder. The text file and the cheats in a folder named
// after a console should stay behind.
void make_retroarch(const fs::path& ra) {
    touch(ra / "config" / "Snes9x" / "Game.opt", "opt");
    touch(ra / "config" / "remaps" / "Snes9x" / "Game.RMP", "rmp");
    touch(ra / "config" / "readme.txt");
    touch(ra / "cheats" / "Nintendo - Super Nintendo Entertainment System" / "X.cht");
    touch(ra / "cheats" / "Snes9x" / "Game.cht", "new");
}

TEST(RetroStartup, ImportsRetroArchFilesOnce) {
    test::RetroRig rig;
    const auto ra = rig.root() / "retroarch";
    make_retroarch(ra);
    // The link points back to the folder it lies in, so a walk that followed it would go round and
    // round. The copy must not contain it either.
    fs::create_directory_symlink(ra / "config", ra / "config" / "loop"); // a link loop
    // Each step goes one folder deeper, as the path itself is extended inside the loop:
    // d1/at1.cht, d1/d2/at2.cht and so on to the tenth. The import must stop after the eighth
    // level.
    fs::path deep = ra / "cheats";
    for (int i = 1; i <= 10; ++i)
        touch((deep /= "d" + std::to_string(i)) / ("at" + std::to_string(i) + ".cht"));
    // The user already has a cheat file of this name. The import must leave it alone and not count
    // it as brought over.
    touch(rig.retro() / "cheats" / "Snes9x" / "Game.cht", "mine");
    import_from_retroarch(rig.retro(), ra);
    EXPECT_EQ(slurp(rig.retro() / "config" / "Snes9x" / "Game.opt"), "opt");
    EXPECT_EQ(slurp(rig.retro() / "config" / "remaps" / "Snes9x" / "Game.RMP"), "rmp");
    EXPECT_FALSE(fs::exists(rig.retro() / "config" / "readme.txt"));
    EXPECT_FALSE(
        fs::exists(rig.retro() / "cheats" / "Nintendo - Super Nintendo Entertainment System"));
    EXPECT_EQ(slurp(rig.retro() / "cheats" / "Snes9x" / "Game.cht"), "mine");
    EXPECT_FALSE(fs::exists(rig.retro() / "config" / "loop"));
    // Walks down the copy in the same way. After the loop the path stands at the eighth folder, so
    // the check below it is for the first level that's too deep.
    fs::path copied = rig.retro() / "cheats";
    for (int i = 1; i <= 8; ++i)
        EXPECT_TRUE(
            fs::exists((copied /= "d" + std::to_string(i)) / ("at" + std::to_string(i) + ".cht")));
    EXPECT_FALSE(fs::exists(copied / "d9"));
    EXPECT_TRUE(fs::exists(rig.retro() / "config" / ".from-retroarch"));
    // Two option files and eight of the ten nested cheat files; the existing one stays.
    EXPECT_EQ(test::log_lines().back(), "retro: 10 RetroArch option and cheat files brought over");
    // The marker file made by the first import stops the second before it does anything: it
    // doesn't even write a line to the log.
    const auto lines = test::log_lines().size();
    import_from_retroarch(rig.retro(), ra);
    EXPECT_EQ(test::log_lines().size(), lines);
}

// With no cheat file of the user's own in the way, RetroArch's is copied and counted, which makes
// three.
TEST(RetroStartup, CopiesTheExampleFiles) {
    test::RetroRig rig;
    const auto ra = rig.root() / "retroarch";
    make_retroarch(ra);
    import_from_retroarch(rig.retro(), ra);
    EXPECT_EQ(test::log_lines().back(), "retro: 3 RetroArch option and cheat files brought over");
    EXPECT_EQ(slurp(rig.retro() / "cheats" / "Snes9x" / "Game.cht"), "new");
}

TEST(RetroStartup, InitPublishesTheStateImportsAndScans) {
    test::RetroRig rig;
    make_retroarch(rig.root() / "retroarch");
    const auto roms = rig.root() / "roms";
    touch(roms / "gba" / "a.gba");
    fs::create_directories(rig.retro());
    // The folders are enough for a valid settings file; the other parts may be absent. They tell
    // the scan at start-up where to look.
    spit(rig.retro() / "settings.json", Json({{"folders", {roms.string()}}}).dump());
    // There must be no state yet, because init does its work just once: one left from before would
    // make the call below do nothing.
    EXPECT_FALSE(current());
    init(rig.data());
    auto state = current();
    ASSERT_TRUE(state);
    EXPECT_TRUE(fs::exists(rig.retro() / "config" / ".from-retroarch"));
    // No scan is asked for here: init starts it by itself, and the test waits for its document.
    const auto done = rig.scanned();
    ASSERT_TRUE(done);
    EXPECT_EQ((*done)["games"].size(), 1u);
    // The other folder is ignored. Comparing the pointers shows that the same state object is
    // still in place, not an equal new one.
    init(rig.root() / "elsewhere"); // a second call changes nothing
    EXPECT_EQ(current(), state);
}

} // namespace
} // namespace vt::retro
