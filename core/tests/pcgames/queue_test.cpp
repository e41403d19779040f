// The install queue over the fake tools: a job from queued to done and the refresh after it,
// GOG's install record, pause, resume, cancel, the outcomes of runs, Steam's pause and resume,
// the cut to 20, clearing, the queueing rules, the windows of the worker (set-up, its end, a
// resume during a stop) and the queue after a restart.
#include "pcgames/progress.h"
#include "pcgames/queue.h"
#include "pcgames/runner.h"
#include "pcgames_rig.h"
#include "support/pcgames/fake_tools.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sys/stat.h>

namespace vt::pcgames {
namespace {

using test::fake_calls;
using test::pcgames_events;
using test::touch;

// Drives the install queue through the "pcgames." commands, with fake store tools run as
// processes, and checks the entries, the posted events, the tools' argument lists and the saved
// state. A test makes a Queue, adds games, scripts the tools with scenario and sends a command. It
// then waits with status_is for an entry's status and with settled for the worker and the library
// refreshes, which can outlast the job. To act at an exact point of the worker, a test arms a
// one-time action with on, and queue_window runs it when the worker gets there.
awaitable<void> nothing_more() {
    co_return;
}

struct Queue;
// Declared ahead because Queue's constructor hands it to the state as the hook, while its body
// needs the whole of Queue.
awaitable<void> queue_window(Queue* q, std::string window);

// The rig is the first member and so the last destroyed, which keeps the scratch folder in place
// while the rest goes. The hook holds a pointer to this object, so a Queue must outlive its
// worker; the destructor waits for that.
struct Queue {
    test::PcGamesRig rig;
    StatePtr state;
    // Guards once, which the test fills while the worker may be taking from it.
    std::mutex hooks_lock;
    // Run once, the first time the worker reaches the window.
    std::map<std::string, std::function<awaitable<void>()>> once;

    explicit Queue(const std::string& state_file = "") {
        // The file has to be there before the load, which is what reads it.
        if (!state_file.empty()) touch(rig.state_file(), state_file);
        rig.load();
        state = rig.state();
        // The name is copied into a string because queue_window is a coroutine: it keeps its own
        // parameters while suspended, but a view's text could be gone by then.
        state->queue_hook = [this](std::string_view w) {
            return queue_window(this, std::string(w));
        };
        test::install_fake_tools(state->tools.binFolder);
        scenario(Json::object());
        // Points the GOG services at a port of this machine, so the tests don't depend on the
        // network.
        for (auto name : {"GOG_LIBRARY", "GOG_GAMESDB", "GOG_EMBED", "GOG_AUTH"})
            ::setenv(("VANTREL_ENDPOINT_" + std::string(name)).c_str(), "http://127.0.0.1:1", 1);
    }
    // Takes things down in order: no more test actions, then the running tools, then the worker
    // and refreshes, then the Steam daemon and the last save.
    ~Queue() {
        {
            // Actions that never fired are dropped first, since a worker still winding down could
            // otherwise run them after the test's body has ended.
            std::lock_guard guard(hooks_lock);
            once.clear();
        }
        std::vector<std::string> keys;
        {
            // The keys are copied so that the lock is free again while stop_job waits for each
            // tool, and so that the loop doesn't walk a map that changes as tools end.
            std::lock_guard guard(state->tools.running_lock);
            for (const auto& [key, process] : state->tools.running)
                keys.push_back(key);
        }
        for (const auto& key : keys)
            async::block_on(stop_job(state, key));
        // Until this holds, the worker could still call the hook, which points at this object.
        EXPECT_TRUE(test::eventually([&] { return idle(); }, std::chrono::seconds(30)));
        test::end_fake_steam_daemon(state->folder);
        rig.saved_text(); // the last save is written before the folder goes
    }
    // Replaces the whole script. A tool already running keeps to the script it started with, so a
    // test can call this during a hanging run to let the next one finish.
    void scenario(const Json& s) { test::use_fake_files(rig.data(), s); }
    // A window holds one action: arming it again before it has fired replaces the earlier one.
    void on(const std::string& window, std::function<awaitable<void>()> action) {
        std::lock_guard guard(hooks_lock);
        once[window] = std::move(action);
    }

    void add_game(const std::string& store, const std::string& id, const std::string& title) {
        Game g;
        g.store = store;
        g.id = id;
        g.title = title;
        g.artCover = "cover-" + id;
        std::lock_guard guard(state->state_lock);
        state->saved.games[store].push_back(g);
        // An epic game is also written as a legendary metadata file, with the title under
        // "metadata"; the other stores get the saved record alone.
        if (store == "epic")
            touch(state->folder / "legendary" / "metadata" / (id + ".json"),
                  Json({{"app_name", id}, {"metadata", {{"title", title}}}}).dump());
    }
    // A copy, or nothing when the queue has no such entry; tests that dereference it directly rely
    // on the entry being there.
    std::optional<Download> entry(const std::string& store, const std::string& id) {
        std::lock_guard guard(state->state_lock);
        for (const auto& d : state->saved.queue)
            if (d.store == store && d.id == id) return d;
        return std::nullopt;
    }
    // Polls for up to 30 seconds and returns false if the status never showed. A status that
    // passes between two looks can be missed, so wait for one that stays, such as "done" or
    // "paused".
    bool status_is(const std::string& store, const std::string& id, const std::string& status) {
        return test::eventually(
            [&] {
                auto e = entry(store, id);
                return e && e->status == status;
            },
            std::chrono::seconds(30));
    }
    // The entry has taken the run's last tick, so the tool is running and registered.
    bool last_tick_in(const std::string& store, const std::string& id) {
        return test::eventually(
            [&] {
                // entry() has released the state lock by the time running_lock is taken, so the
                // two are never held together here.
                auto e = entry(store, id);
                std::lock_guard guard(state->tools.running_lock);
                return e && e->percent == 100.0 &&
                       state->tools.running.contains(game_key(store, id));
            },
            std::chrono::seconds(30));
    }
    // All three must hold: a finished job starts a library refresh that runs on after the worker,
    // and a refresh asked for during another one waits in refreshAgain.
    bool idle() {
        std::lock_guard guard(state->runtime_lock);
        return !state->runtime.queueWorker && state->runtime.refreshing.empty() &&
               state->runtime.refreshAgain.empty();
    }
    bool settled() {
        return test::eventually([&] { return idle(); }, std::chrono::seconds(30));
    }
    // The argv of each run of the tool whose first argument (after gogdl's sign-in file) is verb.
    std::vector<Json> calls(const std::string& tool, const std::string& verb = "") {
        std::vector<Json> out;
        for (auto& c : fake_calls(rig.data() / "calls.jsonl")) {
            // The fakes also log records that aren't runs, such as the pid of an installer; those
            // have no argv.
            if (c["tool"] != tool || !c.contains("argv")) continue;
            const auto& argv = c["argv"];
            // gogdl's arguments begin with "--auth-config-path" and the file, so its verb, such as
            // "download", is at index 2.
            const std::size_t first = tool == "gogdl" ? 2 : 0;
            // The size check has to come first, as indexing a const Json array past its end is
            // undefined.
            if (verb.empty() || (argv.size() > first && argv[first] == verb)) out.push_back(argv);
        }
        return out;
    }
    // The rig sets HOME to "home" beside the data folder, so an install without a "path" lands
    // here.
    std::string dir() const { return (rig.data().parent_path() / "home/Games/Vantrel").string(); }
    // store and id are written last and win over the same keys in extra.
    Json game_args(const std::string& store, const std::string& id,
                   Json extra = Json::object()) const {
        extra["store"] = store;
        extra["id"] = id;
        return extra;
    }
};

// Runs the window's action at most once; a window with nothing armed lets the worker pass straight
// on.
awaitable<void> queue_window(Queue* q, std::string window) {
    std::function<awaitable<void>()> action;
    {
        std::lock_guard guard(q->hooks_lock);
        auto it = q->once.find(window);
        if (it == q->once.end()) co_return;
        // The action is moved out and erased before it runs, so it stays alive while it is awaited
        // and may arm the same window again for the next pass.
        action = std::move(it->second);
        q->once.erase(it);
    }
    // Awaited with the lock released: the action may call on, which takes the same mutex, and a
    // coroutine can resume on another thread than the one that locked it.
    co_await action();
}

// Collapses repeats, since each event carries the whole queue and progress posts repeat the
// status: queued, running, running, done becomes queued, running, done.
std::vector<std::string> statuses_of(const std::vector<Json>& events, const std::string& id) {
    std::vector<std::string> out;
    for (const auto& e : events)
        for (const auto& d : e["downloads"])
            if (d["id"] == id && (out.empty() || out.back() != d["status"]))
                out.push_back(d["status"]);
    return out;
}

TEST(PcGamesQueue, AnEpicInstallRunsToDoneWithThrottledProgressAndTheLibraryShowsIt) {
    Queue q;
    q.add_game("epic", "app0", "Alpha");
    // 20 ticks make the run long enough for several posts, so that the throttle has something to
    // hold back.
    q.scenario({{"legendary install app0", {{"lines", 20}}}});
    // Taken before the command, so the measured time covers every post and can serve as their
    // upper bound below.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(q.rig.text("pcgames.install", q.game_args("epic", "app0")), "null");
    ASSERT_TRUE(q.status_is("epic", "app0", "done"));
    const auto took = std::chrono::steady_clock::now() - started;
    // The installed flag and folder checked at the end need the refresh after the job, not just
    // the "done" status.
    ASSERT_TRUE(q.settled());

    EXPECT_EQ(q.calls("legendary", "install"),
              std::vector<Json>({{"install", "app0", "--platform", "Windows", "--base-path",
                                  q.dir(), "--skip-dlcs", "-y", "--skip-sdl"}}));
    const auto done = *q.entry("epic", "app0");
    EXPECT_EQ(done.percent, 100.0);
    EXPECT_EQ(done.downloaded, "512 MB");
    EXPECT_TRUE(done.finished);
    // Speed and time left belong to a running tool only, so the end of the job clears them.
    EXPECT_FALSE(done.speed || done.eta || done.error);
    EXPECT_EQ(done.title, "Alpha");
    EXPECT_EQ(done.art, "cover-app0");

    const auto events = pcgames_events();
    EXPECT_EQ(statuses_of(events, "app0"), (std::vector<std::string>{"queued", "running", "done"}));
    // The first post comes with the first line (percent and time left); the others show all.
    std::size_t progress_posts = 0, whole = 0;
    for (const auto& e : events) {
        const auto& d = e["downloads"][0];
        // A running post without a percent announces the change of status and isn't counted as
        // progress.
        if (d["status"] != "running" || d["percent"].is_null()) continue;
        ++progress_posts;
        EXPECT_TRUE(std::regex_match(d["eta"].get<std::string>(), std::regex("00:00:\\d\\d")));
        whole += d["downloaded"] == "512 MB" && d["speed"] == 12.5;
    }
    // Allows for one incomplete post, the first; any later one that lacks the amount or the speed
    // fails here.
    EXPECT_GE(whole + 1, progress_posts);
    // 20 ticks of three report lines every 100 ms: about one post in every four or five ticks.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    EXPECT_GE(progress_posts, 2u);
    // One post at once and then one for each full 400 ms: a run of 2100 ms allows 1 + 5 = 6.
    EXPECT_LE(progress_posts, std::size_t(1 + ms / 400)) << ms;
    EXPECT_LT(progress_posts, 10u);

    // Declared after q, so the lock is free again before q's destructor waits for the worker.
    std::lock_guard guard(q.state->state_lock);
    ASSERT_EQ(q.state->saved.games["epic"].size(), 1u);
    EXPECT_TRUE(q.state->saved.games["epic"][0].installed);
    EXPECT_EQ(q.state->saved.games["epic"][0].installPath, q.dir() + "/app0");
}

TEST(PcGamesQueue, AGogInstallRecordsItsFolderVersionAndSizeOnlyUnderTheBaseFolder) {
    struct Case {
        std::string folder_name;
        std::string installed_under; // relative to the base folder
    };
    // The folder name comes from the tool's reply and must not lead out of the base folder: "../x"
    // and "/abs" end up as "x" and "abs" inside it. Each case gets a Queue of its own, so no
    // record carries over.
    for (const Case& c : {Case{"Ys Origin", "Ys Origin"}, Case{"../x", "x"}, Case{"/abs", "abs"}}) {
        Queue q;
        const auto base = q.rig.data().parent_path() / "games";
        fs::create_directories(base.parent_path() / "x"); // "../x" would be this one
        q.add_game("gog", "1207", "Ys");
        // Scripts the reply to "info", which the install asks for first: the folder name, version
        // and language used below come from it.
        q.scenario({{"gogdl info 1207 --os windows",
                     {{"answer",
                       {{"languages", {"en-US"}},
                        {"folder_name", c.folder_name},
                        {"versionName", "1.0.2"},
                        {"size", {{"*", {{"download_size", 100}}}}}}}}}});
        ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("gog", "1207", {{"path", base}})),
                  "null");
        ASSERT_TRUE(q.status_is("gog", "1207", "done")) << c.folder_name;
        ASSERT_TRUE(q.settled());
        const auto support = (q.state->folder / "gog" / "support" / "1207").string();
        EXPECT_EQ(q.calls("gogdl", "download"),
                  std::vector<Json>(
                      {{"--auth-config-path", (q.state->folder / "gog" / "auth.json").string(),
                        "download", "1207", "--platform", "windows", "--path", base.string(),
                        "--support", support, "--skip-dlcs", "--lang", "en-US"}}));
        const auto folder = base / c.installed_under;
        // The expected size is that of the files on disk, partly read back here, and not the
        // download_size of 100 in the reply.
        GogInstall want{folder.string(), "1.0.2",
                        test::slurp(folder / "unins000.exe").size() +
                            test::slurp(folder / "goggame-1207.info").size() + 1000};
        {
            std::lock_guard guard(q.state->state_lock);
            EXPECT_EQ(q.state->saved.gogInstalled["1207"], want) << c.folder_name;
        }
        EXPECT_NE(q.rig.saved_text().find("\"gogInstalled\":{\"1207\":"), std::string::npos);

        // A repair leaves the record as it is.
        touch(folder / "more.bin", "12345");
        // The folder has just grown by 5 bytes, so a repair that measured it again would record a
        // different size.
        ASSERT_EQ(q.rig.text("pcgames.repair", q.game_args("gog", "1207", {{"path", base}})),
                  "null");
        ASSERT_TRUE(q.status_is("gog", "1207", "done"));
        ASSERT_TRUE(q.settled());
        // Shows that the repair did run; otherwise an unchanged record would prove nothing.
        EXPECT_EQ(q.calls("gogdl", "repair").size(), 1u);
        std::lock_guard guard(q.state->state_lock);
        EXPECT_EQ(q.state->saved.gogInstalled["1207"], want);
    }
}

TEST(PcGamesQueue, PauseKeepsTheLastProgressAndResumeRunsTheSameLineAgain) {
    Queue q;
    q.add_game("epic", "app0", "Alpha");
    q.scenario({{"legendary install app0", {{"lines", 2}, {"hang", true}, {"worker", true}}}});
    ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("epic", "app0")), "null");
    // Waits until the fake has printed everything and hangs, so the progress the pause must keep
    // is known and there is a registered tool to stop.
    ASSERT_TRUE(q.last_tick_in("epic", "app0"));
    EXPECT_EQ(q.rig.text("pcgames.pause", q.game_args("epic", "app0")), "null");
    {
        const auto paused = *q.entry("epic", "app0");
        EXPECT_EQ(paused.status, "paused");
        EXPECT_EQ(paused.percent, 100.0);
        EXPECT_EQ(paused.downloaded, "512 MB");
        // A pause isn't an end: there is no finish time and no error, though speed and time left
        // go as they do at a job's end.
        EXPECT_FALSE(paused.speed || paused.eta || paused.error || paused.finished);
    }
    ASSERT_TRUE(q.settled());
    // Looked at again once the worker is through, because the stopped tool's exit must not turn
    // the pause into a failure.
    EXPECT_EQ(q.entry("epic", "app0")->status, "paused");
    EXPECT_NE(q.rig.saved_text().find("\"status\":\"paused\""), std::string::npos);

    // Takes the hang out of the script, so the resumed run can reach its end.
    q.scenario(Json::object());
    EXPECT_EQ(q.rig.text("pcgames.resume", q.game_args("epic", "app0")), "null");
    ASSERT_TRUE(q.status_is("epic", "app0", "done"));
    const auto runs = q.calls("legendary", "install");
    ASSERT_EQ(runs.size(), 2u);
    // The epic resume has no form of its own: the same install line is run again.
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(PcGamesQueue, CancelEndsCancelledWithItsTimeAndNoError) {
    Queue q;
    q.add_game("epic", "app0", "Alpha");
    q.scenario({{"legendary install app0", {{"lines", 2}, {"hang", true}}}});
    ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("epic", "app0")), "null");
    ASSERT_TRUE(q.last_tick_in("epic", "app0"));
    EXPECT_EQ(q.rig.text("pcgames.cancel", q.game_args("epic", "app0")), "null");
    ASSERT_TRUE(q.settled());
    const auto cancelled = *q.entry("epic", "app0");
    EXPECT_EQ(cancelled.status, "cancelled");
    // Unlike a pause, a cancel finishes the entry, so it has a time.
    EXPECT_TRUE(cancelled.finished);
    EXPECT_FALSE(cancelled.error || cancelled.speed || cancelled.eta);
    // A resume starts nothing again; a new install replaces the cancelled entry.
    EXPECT_EQ(q.rig.text("pcgames.resume", q.game_args("epic", "app0")), "null");
    ASSERT_TRUE(q.settled());
    EXPECT_EQ(q.entry("epic", "app0")->status, "cancelled");
    // Still the one run from before the cancel, so the resume really started nothing.
    EXPECT_EQ(q.calls("legendary", "install").size(), 1u);
}

// Signing out of a store ends its running and queued jobs as Cancel would, with no tool left
// running; another store's install goes on.
TEST(PcGamesQueue, ASignOutEndsThatStoresJobsAndTheirTools) {
    Queue q;
    q.add_game("epic", "app0", "Alpha");
    q.add_game("epic", "app1", "Beta");
    q.add_game("amazon", "amzn1", "Nile");
    // app0 holds the worker, which keeps app1 queued behind it: the sign-out meets one running and
    // one queued job of the same store.
    q.scenario({{"legendary install app0", {{"logging", true}}},
                {"nile install amzn1", {{"lines", 2}, {"interval", 0.5}}}});
    ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("epic", "app0")), "null");
    ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("epic", "app1")), "null");
    ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("amazon", "amzn1")), "null");
    std::uint32_t installer = 0;
    // Waits for the installer's pid in the log and for a first percent, so the sign-out hits a
    // tool that is well under way with a process to end.
    ASSERT_TRUE(test::eventually(
        [&] {
            for (const auto& call : fake_calls(q.rig.data() / "calls.jsonl"))
                if (call.contains("installer")) installer = call["installer"].get<std::uint32_t>();
            auto e = q.entry("epic", "app0");
            return installer != 0 && e && e->percent;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(q.rig.text("pcgames.logout", {{"store", "epic"}}), "null");
    // Read without polling: both entries must already be cancelled when the command answers.
    EXPECT_EQ(q.entry("epic", "app0")->status, "cancelled");
    EXPECT_EQ(q.entry("epic", "app1")->status, "cancelled");
    // Signal 0 sends nothing and only asks whether the pid exists. A zombie still exists, so this
    // waits until the installer has been reaped too.
    EXPECT_TRUE(test::eventually([&] { return ::kill(pid_t(installer), 0) != 0; },
                                 std::chrono::seconds(10)))
        << "the installer still runs";
    ASSERT_TRUE(q.status_is("amazon", "amzn1", "done"));
    ASSERT_TRUE(q.settled());
    EXPECT_EQ(q.calls("legendary", "install").size(), 1u) << "the queued job never started";
}

TEST(PcGamesQueue, RunsInOrderAndEachRunsOutcomeIsItsEntrysEnd) {
    Queue q;
    for (auto id : {"app1", "app2", "app3"})
        q.add_game("epic", id, id);
    q.add_game("amazon", "amzn1", "Nile");
    // Two ways to fail: app1's tool reports an error, whose text must become the entry's error,
    // and app2's leaves with a non-zero exit code.
    q.scenario({{"legendary install app1", {{"lines", 1}, {"error", "Not enough disk space"}}},
                {"legendary install app2", {{"lines", 1}, {"exit", 3}}}});
    for (auto id : {"app1", "app2"})
        ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("epic", id)), "null");
    const auto nile_base = (q.rig.data().parent_path() / "nile-games").string();
    ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("amazon", "amzn1", {{"path", nile_base}})),
              "null");
    ASSERT_EQ(q.rig.text("pcgames.update", q.game_args("epic", "app3")), "null");
    // app3 was queued last and jobs run one at a time in order, so its end means the others have
    // ended too.
    ASSERT_TRUE(q.status_is("epic", "app3", "done"));
    ASSERT_TRUE(q.settled());

    const auto app1 = *q.entry("epic", "app1");
    EXPECT_EQ(app1.status, "failed");
    EXPECT_EQ(app1.error, "Not enough disk space");
    EXPECT_TRUE(app1.finished);
    EXPECT_EQ(q.entry("epic", "app2")->status, "failed");
    EXPECT_EQ(q.entry("amazon", "amzn1")->status, "done");

    // The refreshes after the successful jobs run beside the later jobs: left out.
    std::vector<Json> order;
    // Reads the whole log and not one tool's calls, because the order across legendary and nile is
    // what counts.
    for (auto& c : fake_calls(q.rig.data() / "calls.jsonl")) {
        const auto& verb = c["argv"][0];
        if (verb != "list" && verb != "library" && verb != "list-updates")
            order.push_back(c["argv"]);
    }
    // Both failed jobs are followed by the next one, so a failure doesn't hold up the queue. Only
    // the nile job was given a path; the epic installs use the default folder.
    EXPECT_EQ(order, std::vector<Json>({
                         {"install", "app1", "--platform", "Windows", "--base-path", q.dir(),
                          "--skip-dlcs", "-y", "--skip-sdl"},
                         {"install", "app2", "--platform", "Windows", "--base-path", q.dir(),
                          "--skip-dlcs", "-y", "--skip-sdl"},
                         {"install", "--base-path", nile_base, "amzn1"},
                         {"update", "app3", "-y", "--skip-sdl"},
                     }));
}

TEST(PcGamesQueue, SteamPauseAsksTheToolToPauseAndResumeUsesTheResumeForm) {
    Queue q;
    q.add_game("steam", "440", "Fortress");
    q.scenario({{"aurelia install 440", {{"lines", 2}, {"hang", true}}}});
    ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("steam", "440")), "null");
    ASSERT_TRUE(q.last_tick_in("steam", "440"));
    // For Steam the size comes from the JSON progress of the run itself, here with two lines
    // scripted.
    EXPECT_EQ(q.entry("steam", "440")->size, 2u * 1048576);
    EXPECT_EQ(q.rig.text("pcgames.pause", q.game_args("steam", "440")), "null");
    ASSERT_TRUE(q.settled());
    q.scenario(Json::object());
    EXPECT_EQ(q.rig.text("pcgames.resume", q.game_args("steam", "440")), "null");
    ASSERT_TRUE(q.status_is("steam", "440", "done"));
    std::vector<Json> installs;
    for (auto& argv : q.calls("aurelia", "install"))
        installs.push_back(argv);
    // The pause is a run of the tool in its own right and so stands between the two others. The
    // resume names only the game, with no platform or library, unlike an epic resume, which
    // repeats the install line.
    EXPECT_EQ(installs, std::vector<Json>({
                            {"install", "440", "-p", "windows", "--library", q.dir(), "--json"},
                            {"install", "pause", "440", "--json"},
                            {"install", "resume", "440", "--json"},
                        }));
}

TEST(PcGamesQueue, AJobsEndKeepsTheNewest20FinishedBehindTheOpenOnes) {
    Queue q;
    q.add_game("epic", "app0", "Alpha");
    {
        std::lock_guard guard(q.state->state_lock);
        for (int i = 0; i < 25; ++i) {
            Download d;
            d.store = "epic";
            d.id = "f" + std::to_string(i);
            // Cycles through the three finished statuses, which all count towards the 20.
            d.status = i % 3 == 0 ? "done" : i % 3 == 1 ? "failed" : "cancelled";
            // 7 and 25 have no common factor, so the times 1000 to 1024 each come up once: i = 1
            // gives 1007 and i = 4 gives 1003.
            d.finished = 1000 + (i * 7) % 25; // every time once, out of order
            q.state->saved.queue.edit().push_back(d);
            // Puts one paused entry in the middle of the finished ones, to show that it is moved
            // to the front and not counted.
            if (i == 3) {
                d.id = "p";
                d.status = "paused";
                d.finished.reset();
                q.state->saved.queue.edit().push_back(d);
            }
        }
    }
    ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("epic", "app0")), "null");
    ASSERT_TRUE(q.status_is("epic", "app0", "done"));
    ASSERT_TRUE(q.settled());
    std::vector<std::string> ids;
    std::vector<std::int64_t> times;
    {
        std::lock_guard guard(q.state->state_lock);
        for (const auto& d : q.state->saved.queue) {
            ids.push_back(d.id);
            times.push_back(d.finished.value_or(-1));
        }
    }
    // The paused entry plus 20 finished ones. app0 has just ended and takes one of the 20 places,
    // so 19 of the 25 old entries stay.
    ASSERT_EQ(ids.size(), 21u);
    EXPECT_EQ(ids[0], "p");
    EXPECT_EQ(ids[1], "app0");
    // Newest first behind app0: position 2 has 1024 and position 20 has 1006, so the times 1000 to
    // 1005 were cut.
    for (std::size_t i = 2; i < times.size(); ++i)
        EXPECT_EQ(times[i], 1024 - std::int64_t(i - 2)) << ids[i];
}

TEST(PcGamesQueue, ClearingKeepsWhatIsStillOpen) {
    Queue q;
    const std::vector<std::string> statuses = {"running",   "done",   "failed",
                                               "cancelled", "paused", "queued"};
    // Rebuilds the same six entries before each command. Each one's status is also its id, so the
    // ids that are left read as statuses. They are put in directly, so no worker runs them.
    auto fill = [&] {
        std::lock_guard guard(q.state->state_lock);
        q.state->saved.queue.edit().clear();
        for (const auto& s : statuses) {
            Download d;
            d.store = "epic";
            d.id = s;
            d.status = s;
            q.state->saved.queue.edit().push_back(d);
        }
    };
    auto left = [&] {
        std::vector<std::string> out;
        std::lock_guard guard(q.state->state_lock);
        for (const auto& d : q.state->saved.queue)
            out.push_back(d.id);
        return out;
    };
    using Ids = std::vector<std::string>;
    fill();
    EXPECT_EQ(q.rig.text("pcgames.clearDownloads"), "null");
    EXPECT_EQ(left(), (Ids{"running", "paused", "queued"}));
    // One clear makes one post, however many entries it drops.
    EXPECT_EQ(pcgames_events().size(), 1u);
    fill();
    // A running entry can't be cleared even by name; it has to be paused or cancelled first.
    EXPECT_EQ(q.rig.text("pcgames.clearDownloads", q.game_args("epic", "running")), "null");
    EXPECT_EQ(left(), statuses);
    // Named one by one, queued and paused entries do go, though a clear of everything keeps them.
    for (const auto& s : {"done", "queued", "paused"}) {
        fill();
        EXPECT_EQ(q.rig.text("pcgames.clearDownloads", q.game_args("epic", s)), "null");
        auto want = statuses;
        std::erase(want, s);
        EXPECT_EQ(left(), want) << s;
    }
    fill();
    EXPECT_EQ(q.rig.text("pcgames.clearDownloads", {{"store", "epic"}}), "null");
    EXPECT_EQ(left(), (Ids{"running", "paused", "queued"})) << "a store alone filters nothing";
}

TEST(PcGamesQueue, QueueingKeepsOneEntryAGameAndReplacesAFinishedOne) {
    Queue q;
    q.add_game("epic", "app0", "Alpha");
    q.add_game("epic", "app1", "Beta");
    {
        std::lock_guard guard(q.state->state_lock);
        // app1 now has both kinds of art; its new entry must show the square one. The cover is
        // used when there is no square, as in the first test.
        q.state->saved.games["epic"][1].artSquare = "square";
        Download paused;
        paused.store = "epic";
        paused.id = "app0";
        paused.status = "paused";
        Download done = paused;
        done.id = "app1";
        done.status = "done";
        done.action = "install";
        q.state->saved.queue.edit() = {done, paused};
    }
    // Neither a game the library doesn't have nor one with an open entry is queued. Both answer
    // "null" as a success would, so the absence of posts and saves is what shows that nothing
    // happened.
    EXPECT_EQ(q.rig.text("pcgames.install", q.game_args("epic", "nope")), "null");
    EXPECT_EQ(q.rig.text("pcgames.install", q.game_args("epic", "app0")), "null");
    EXPECT_TRUE(pcgames_events().empty());
    EXPECT_EQ(q.state->saves.load(), 0u);
    EXPECT_EQ(q.rig.text("pcgames.install"), "error: missing store");

    // app1's entry is finished, so the repair may take its place.
    EXPECT_EQ(q.rig.text("pcgames.repair", q.game_args("epic", "app1")), "null");
    ASSERT_TRUE(q.status_is("epic", "app1", "done"));
    ASSERT_TRUE(q.settled());
    {
        std::lock_guard guard(q.state->state_lock);
        const auto& queue = q.state->saved.queue;
        // Still two entries: the repair replaced the old one and now stands behind app0, where it
        // was in front before.
        ASSERT_EQ(queue.size(), 2u);
        EXPECT_EQ(queue[0].id, "app0");
        EXPECT_EQ(queue[0].status, "paused");
        EXPECT_EQ(queue[1].action, "repair");
        EXPECT_EQ(queue[1].art, "square");
    }
    EXPECT_EQ(q.calls("legendary", "repair"),
              std::vector<Json>({{"repair", "app1", "-y", "--skip-sdl"}}));
    // The replaced entry was an install; its action must not run along with the repair.
    EXPECT_TRUE(q.calls("legendary", "install").empty());
}

TEST(PcGamesQueue, APauseDuringTheSetUpStartsNoTool) {
    Queue q;
    q.add_game("epic", "app0", "Alpha");
    auto state = q.state;
    // The action hands back the pause's own awaitable, so the worker stays in the window until the
    // pause is complete. The last argument is true for a pause.
    q.on("setup", [state] { return handle_pause_or_cancel(state, "epic", "app0", true); });
    ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("epic", "app0")), "null");
    ASSERT_TRUE(q.settled());
    const auto paused = *q.entry("epic", "app0");
    EXPECT_EQ(paused.status, "paused");
    EXPECT_FALSE(paused.error);
    // The pause came before the tool was started, so the worker must see the new status and leave
    // the install out.
    EXPECT_TRUE(q.calls("legendary", "install").empty());
}

// A pause that lands after the job's last look but before its tool is registered finds nothing
// to stop: the run itself looks once more after the registration. An epic install looks twice
// before the tool starts; the pause comes at the third look, with the tool started and hanging.
TEST(PcGamesQueue, APauseBeforeTheToolIsRegisteredStillStopsIt) {
    Queue q;
    q.add_game("epic", "app0", "Alpha");
    q.scenario({{"legendary install app0", {{"lines", 1}, {"hang", true}}}});
    auto state = q.state;
    Queue* queue = &q;
    // Each action arms the next before it returns: the first look arms the second, the second arms
    // the third, and the third pauses. This works because queue_window has already taken the fired
    // action out and released its lock.
    q.on("setup", [queue, state] {
        queue->on("setup", [queue, state] {
            queue->on("setup",
                      [state] { return handle_pause_or_cancel(state, "epic", "app0", true); });
            return nothing_more();
        });
        return nothing_more();
    });
    ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("epic", "app0")), "null");
    ASSERT_TRUE(q.settled());
    const auto paused = *q.entry("epic", "app0");
    EXPECT_EQ(paused.status, "paused");
    EXPECT_FALSE(paused.error);
    // The entry's status alone wouldn't show a tool left behind, as the pause sets it even when it
    // finds nothing to stop.
    std::lock_guard guard(state->tools.running_lock);
    EXPECT_TRUE(state->tools.running.empty()) << "the hanging tool was stopped";
}

TEST(PcGamesQueue, AnEntryQueuedAsTheWorkerEndsStillRuns) {
    Queue q;
    q.add_game("epic", "app0", "Alpha");
    q.add_game("epic", "app1", "Beta");
    auto state = q.state;
    // The install arrives when the worker has found nothing more to do but hasn't ended yet. Were
    // it only put in the queue then, with the old worker taken for a running one, nothing would
    // start it.
    q.on("idle", [state] {
        handle_install(state, "epic", "app1", "install", std::nullopt);
        return nothing_more();
    });
    ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("epic", "app0")), "null");
    // Waits for app1, since app0 is done before the window is even reached.
    ASSERT_TRUE(q.status_is("epic", "app1", "done"));
    ASSERT_TRUE(q.settled());
    EXPECT_EQ(q.calls("legendary", "install").size(), 2u);
}

TEST(PcGamesQueue, AResumeWhileTheStopIsUnderWayRunsTheJobAgain) {
    Queue q;
    q.add_game("epic", "app0", "Alpha");
    q.scenario({{"legendary install app0", {{"lines", 2}, {"hang", true}}}});
    auto state = q.state;
    // The resume comes after the tool's run has ended but before the worker has dealt with that
    // end, so the stopped run's outcome must not overwrite the entry that is queued again.
    q.on("ended", [state] {
        handle_resume(state, "epic", "app0");
        return nothing_more();
    });
    ASSERT_EQ(q.rig.text("pcgames.install", q.game_args("epic", "app0")), "null");
    ASSERT_TRUE(q.last_tick_in("epic", "app0"));
    // Set while the first run still hangs: only the second run takes the new script and finishes.
    q.scenario(Json::object());
    EXPECT_EQ(q.rig.text("pcgames.pause", q.game_args("epic", "app0")), "null");
    ASSERT_TRUE(q.status_is("epic", "app0", "done"));
    ASSERT_TRUE(q.settled());
    EXPECT_FALSE(q.entry("epic", "app0")->error);
    // One run stopped by the pause and one started by the resume.
    EXPECT_EQ(q.calls("legendary", "install").size(), 2u);
}

TEST(PcGamesQueue, AfterARestartARunningEntryWaitsPausedAndTheQueuedOnesRun) {
    // Builds a queue row as the state file holds it, with 40 % done so that the entry looks
    // interrupted.
    const auto entry = [](const char* store, const char* id, const char* status) {
        return Json({{"store", store},
                     {"id", id},
                     {"title", id},
                     {"action", "install"},
                     {"status", status},
                     {"percent", 40.0},
                     {"added", 5}});
    };
    Json games = {{"epic",
                   {{{"id", "app0"}, {"store", "epic"}, {"title", "Alpha"}},
                    {{"id", "app1"}, {"store", "epic"}, {"title", "Beta"}}}}};
    Json file = {{"games", games},
                 {"queue",
                  {entry("epic", "app0", "running"), entry("epic", "app1", "queued"),
                   entry("xbox", "x1", "queued")}}};
    Queue q(file.dump());
    // The load alone has paused it, before resume_at_start is called: the tool of the earlier
    // process isn't there to report on the entry any more.
    EXPECT_EQ(q.entry("epic", "app0")->status, "paused");
    // A second state on the same folder, as the next process would find it, does the same.
    EXPECT_EQ(load_state(q.rig.data())->saved.queue.at(0).status, "paused");

    async::block_on(resume_at_start(q.state));
    // The xbox entry is the last in the queue, so its failure also means that app1 has had its
    // turn.
    ASSERT_TRUE(q.status_is("xbox", "x1", "failed"));
    ASSERT_TRUE(q.settled());
    EXPECT_EQ(q.entry("epic", "app1")->status, "done");
    // A store without a tool fails its entry with a message, and the worker goes on to its end.
    EXPECT_EQ(q.entry("xbox", "x1")->error, "Unknown store");
    EXPECT_EQ(q.entry("epic", "app0")->status, "paused");
    // The one run is app1's; the paused app0 waits for a resume by the user.
    EXPECT_EQ(q.calls("legendary", "install").size(), 1u);

    // With nothing queued the start-up job starts no worker.
    Queue none(Json({{"queue", {entry("epic", "app0", "running")}}}).dump());
    async::block_on(resume_at_start(none.state));
    std::lock_guard guard(none.state->runtime_lock);
    EXPECT_FALSE(none.state->runtime.queueWorker);
}

TEST(PcGamesQueue, SteamSuccessFolderNamesAndSizes) {
    struct Run {
        const char* out;
        bool success;
        bool ok;
    };
    // Without any output the exit decides. With output, a success exit isn't enough: "ok" false or
    // an error text makes the run a failure, while an error of null or false doesn't. Progress
    // lines before the final report don't disturb the reading.
    for (const auto& r :
         {Run{"", true, true}, Run{"", false, false},
          Run{"{\"ok\":true,\"error\":null}", true, true},
          Run{"{\"ok\":false,\"error\":null}", true, false},
          Run{"{\"error\":\"no disk\"}", true, false}, Run{"{\"error\":false}", true, true},
          Run{"{\"event\":\"progress\"}\n{\"ok\":true}", true, true}}) {
        ToolRun run;
        run.out = r.out;
        run.success = r.success;
        EXPECT_EQ(steam_run_succeeded(run), r.ok) << r.out;
    }
    // The name must be one plain folder: nothing empty, no dot names, neither kind of slash and no
    // drive letter.
    for (auto [name, one] : std::vector<std::pair<std::string, bool>>{{"Ys", true},
                                                                      {"a b", true},
                                                                      {"", false},
                                                                      {".", false},
                                                                      {"..", false},
                                                                      {"../x", false},
                                                                      {"a/b", false},
                                                                      {"a\\b", false},
                                                                      {"/abs", false},
                                                                      {"C:", false}})
        EXPECT_EQ(single_component(name), one) << name;

    test::ScratchDir dir;
    const auto base = dir.path() / "base";
    touch(base / "a" / "file", "12");
    touch(base / "b" / "goggame-9.info", "{}");
    touch(base / "b" / "sub" / "data", "123456");
    // A link from "b" to its neighbour "a", to see whether the size count follows it.
    fs::create_symlink(base / "a", base / "b" / "link");
    struct stat link {};
    ASSERT_EQ(::lstat((base / "b" / "link").c_str(), &link), 0);
    // The 2 bytes of "{}", the 6 of the data file and the link's own size. That size is the length
    // of the path it points to, which varies with the scratch folder and so is measured above.
    EXPECT_EQ(folder_size(base / "b"), 2 + 6 + std::uint64_t(link.st_size)) << "not followed";
    // A folder that isn't there counts as empty and is no error.
    EXPECT_EQ(folder_size(base / "none"), 0u);
    // The order of choice: the named folder if it exists, then the one that holds the game's
    // goggame info file, then the name even though it doesn't exist, and then the id. A name such
    // as ".." is passed over as if none were given.
    EXPECT_EQ(find_gog_install_folder(base, "9", "a"), (base / "a").string());
    EXPECT_EQ(find_gog_install_folder(base, "9", "gone"), (base / "b").string());
    EXPECT_EQ(find_gog_install_folder(base, "9", ".."), (base / "b").string());
    EXPECT_EQ(find_gog_install_folder(base, "7", "gone"), (base / "gone").string());
    EXPECT_EQ(find_gog_install_folder(base, "7", std::nullopt), (base / "7").string());
    // Neither the name nor the id is a plain folder name here, so there is no answer rather than a
    // path outside the base.
    EXPECT_EQ(find_gog_install_folder(base, "../7", ".."), std::nullopt);
    // An id that can't be a folder name is written as the hex of its bytes: ".", ".", "/" and "7"
    // are 2e, 2e, 2f and 37.
    EXPECT_EQ(gog_support_folder("/p", "../7"), fs::path("/p/gog/support/id-2e2e2f37"));
}

} // namespace
} // namespace vt::pcgames
