// Launching outside players on a fake process layer: the arguments as the dispatcher reads them,
// each player's command line, the sources a player may be handed, the local stream's pass,
// the private files and sessions, and closing.
#include "external/launch.h"

#include "dispatch/command_table.h"
#include "external/commands.h"
#include "process_fake.h"
#include "runtime/async.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace vt {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using external::PlayerKind;
using Args = std::vector<std::string>;

// When several arguments are wrong, the first check that fails gives the message, so the order
// player, url, token is part of what callers see.
TEST(ExternalLaunchRead, ArgumentsInTheDispatchersOrder) {
    struct Case {
        Json args;
        std::string failure;
    };
    // The third case has no url either, yet it reports the player: "VLC" is unknown because names
    // are matched in lower case, and the player is looked at before the url. A player of only
    // spaces counts as missing, and so does a token that isn't a number.
    const Case failures[] = {
        {{{"url", "http://x/v"}, {"token", 1}}, "missing player"},
        {{{"player", "  "}, {"url", "http://x/v"}, {"token", 1}}, "missing player"},
        {{{"player", "VLC"}, {"token", 1}}, "unknown player"},
        {{{"player", "vlc"}, {"token", 1}}, "missing url"},
        {{{"player", "vlc"}, {"url", "http://x/v"}}, "missing token"},
        {{{"player", "vlc"}, {"url", "http://x/v"}, {"token", "x"}}, "missing token"},
    };
    for (const auto& c : failures)
        EXPECT_EQ(external::read_launch(c.args).error(), c.failure) << c.args.dump();

    // "fullscreen": absent is true, "false" and false are false, 0 is no bool (true).
    const std::pair<Json, bool> fullscreen[] = {{Json(), true},
                                                {Json("false"), false},
                                                {Json(false), false},
                                                {Json(0), true},
                                                {Json("TRUE"), true}};
    // The null value stands for an absent key and is left out of the arguments instead of being
    // sent as null.
    for (const auto& [value, expected] : fullscreen) {
        // The token is given as text here and still reads as 7, while "x" above was refused.
        Json args{{"player", "mpv"}, {"url", "http://x/v"}, {"token", "7"}};
        if (!value.is_null()) args["fullscreen"] = value;
        auto r = external::read_launch(args);
        ASSERT_TRUE(r) << args.dump();
        EXPECT_EQ(r->fullscreen, expected) << value.dump();
        EXPECT_EQ(r->token, 7);
    }

    // 1500 ms becomes a start of 1.5 s, a missing title becomes an empty one, and a negative token
    // is valid. The header with a number is dropped, not turned into text.
    auto r = external::read_launch({{"player", "custom"},
                                    {"headers", {{"Referer", "r"}, {"X-N", 3}}},
                                    {"path", "   "},
                                    {"url", "http://x/v"},
                                    {"startMs", 1500},
                                    {"token", -4}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, PlayerKind::custom);
    EXPECT_EQ(r->headers, (Headers{{"Referer", "r"}})) << "only text values count";
    EXPECT_EQ(r->path, std::nullopt) << "blank is no path";
    EXPECT_DOUBLE_EQ(r->start, 1.5);
    EXPECT_EQ(r->title, "");
    EXPECT_EQ(r->token, -4);
}

// A ready request that skips read_launch, so the command line tests can choose the start in
// seconds directly. The default title has characters outside ASCII, to show that they reach the
// player unchanged.
external::LaunchRequest request(PlayerKind kind, double start, Headers headers = {},
                                std::string title = "Film · S1:E2", bool fullscreen = false) {
    external::LaunchRequest r;
    r.kind = kind;
    r.url = "https://cdn.test/v.mkv";
    r.start = start;
    r.headers = std::move(headers);
    r.title = std::move(title);
    r.fullscreen = fullscreen;
    r.token = 3;
    return r;
}

// The command line depends only on the request and the channel, so these cases need neither a
// process nor a launcher. The order of the arguments is compared too, because for VLC the options
// starting with ":" belong to the address before them.
TEST(ExternalLaunchArguments, EachPlayersCommandLine) {
    const external::Channel channel{"/run/v/vantrel-mpv-10-3", 4321, "pw", "/run/v/vlc.conf"};
    // Names match in any letter case and the first of two equal ones wins: "USER-AGENT" gives
    // UA/1, and the later "user-agent" is dropped entirely. The comma in x-token has to be escaped
    // for mpv, whose header option is a comma-separated list, so "a,b" goes out as "a\,b".
    const Headers headers{{"USER-AGENT", "UA/1"},
                          {"x-token", "a,b"},
                          {"Referer", "http://r/"},
                          {"user-agent", "second"},
                          {"Cookie", "c=1"}};
    struct Case {
        const char* name;
        external::LaunchRequest r;
        Args expected;
    };
    // VLC gets just the agent and the referrer, so the token and the cookie don't appear in its
    // line. mpv gets the remaining headers in one option, and its "--" ends the options before the
    // address. MPC takes its start in milliseconds, 90.5 s being 90500, and no headers. A custom
    // program gets the bare address, even with a start of 600 s.
    const Case cases[] = {
        {"vlc, 1.6 s, headers, full screen",
         request(PlayerKind::vlc, 1.6, headers, "T", true),
         {"--no-one-instance", "--play-and-exit", "--extraintf=http", "--http-host=127.0.0.1",
          "--http-port=4321", "--config=/run/v/vlc.conf", "--fullscreen", "--start-time=2",
          "https://cdn.test/v.mkv", ":http-user-agent=UA/1", ":http-referrer=http://r/",
          ":meta-title=T"}},
        {"vlc, 1.0 s, no title",
         request(PlayerKind::vlc, 1.0, {}, ""),
         {"--no-one-instance", "--play-and-exit", "--extraintf=http", "--http-host=127.0.0.1",
          "--http-port=4321", "--config=/run/v/vlc.conf", "https://cdn.test/v.mkv"}},
        {"mpv, 1.4 s, headers",
         request(PlayerKind::mpv, 1.4, headers),
         {"--input-ipc-server=/run/v/vantrel-mpv-10-3", "--keep-open=no", "--start=1",
          "--force-media-title=Film · S1:E2", "--user-agent=UA/1", "--referrer=http://r/",
          "--http-header-fields=x-token: a\\,b,Cookie: c=1", "--", "https://cdn.test/v.mkv"}},
        {"mpv, only agent and referrer, full screen",
         request(PlayerKind::mpv, 0, {{"referer", "r"}, {"User-Agent", "u"}}, "", true),
         {"--input-ipc-server=/run/v/vantrel-mpv-10-3", "--keep-open=no", "--fs", "--user-agent=u",
          "--referrer=r", "--", "https://cdn.test/v.mkv"}},
        {"mpc",
         request(PlayerKind::mpc, 90.5, headers, "T", true),
         {"https://cdn.test/v.mkv", "/fullscreen", "/start", "90500", "/close"}},
        {"custom", request(PlayerKind::custom, 600, headers), {"https://cdn.test/v.mkv"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(external::player_arguments(c.r, channel), c.expected) << c.name;
    // The password never reaches a command line.
    for (const auto& arg : external::player_arguments(cases[0].r, channel))
        EXPECT_EQ(arg.find("pw"), std::string::npos) << arg;
}

// The address ends up on a command line, where a leading "-" or "/" could be taken as an option,
// as in "/start" for MPC. So only a few network schemes pass, in any letter case and with
// something after "://", besides the absolute path of an existing file. A folder and a relative
// name are refused.
TEST(ExternalLaunchArguments, OnlyMediaAddresses) {
    test::ScratchDir dir;
    test::spit(dir / "clip.mkv", "x");
    const std::pair<std::string, bool> sources[] = {
        {"http://h/v", true},
        {"HTTPS://h/v", true},
        {"rtmp://h/live", true},
        {"rtmps://h/live", true},
        {"rtsp://h/cam", true},
        {(dir / "clip.mkv").string(), true},
        {"http://", false},
        {"--sout=#file{dst=/tmp/x}", false},
        {"/start", false},
        {dir.path().string(), false},
        {"clip.mkv", false},
        {"file:///etc/passwd", false},
        {"magnet:?xt=urn:btih:a", false},
        {"", false},
    };
    for (const auto& [url, ok] : sources)
        EXPECT_EQ(external::launchable(url), ok) << url;
}

// The comparison with one second comes before the rounding: 1.0 gives no argument, while 1.4 is
// past it and still gives "1". Halves round up, so 1.5 gives "2".
TEST(ExternalLaunchArguments, StartsRoundToWholeSeconds) {
    const std::pair<double, std::optional<std::string>> starts[] = {
        {0, std::nullopt}, {1.0, std::nullopt}, {1.4, "1"}, {1.5, "2"}, {1.6, "2"}, {600, "600"}};
    for (const auto& [s, text] : starts)
        EXPECT_EQ(external::start_text(s), text) << s;
}

// A launcher on fake processes, with the reports it posted.
struct Rig {
    // The members the launcher's callbacks use are declared before it, and the command table comes
    // after it because the table is given its address.
    test::ScratchDir dir;
    platform::FakeProcesses processes;
    std::mutex lock;
    std::condition_variable wake;
    std::vector<Json> posted;
    std::vector<std::thread> threads;
    bool threads_start = true;
    // What detection finds. Both are empty until a test sets them, so a launch without a path
    // fails as not installed. Every kind other than VLC gets the mpv value.
    std::optional<fs::path> vlc, mpv;
    external::Launcher launcher{external::LaunchDeps{
        .processes = &processes,
        .folder = [this] { return std::optional<fs::path>(dir.path()); },
        .detect = [this](PlayerKind kind) { return kind == PlayerKind::vlc ? vlc : mpv; },
        .post =
            [this](Json v) {
                // Reports come from the threads that follow the players, so the list is changed
                // under the lock and wait_for is woken after each one.
                std::lock_guard guard(lock);
                posted.push_back(std::move(v));
                wake.notify_all();
            },
        .start_thread =
            [this](std::function<void()> body) {
                // Returning false plays a system that can't start another thread; the body is then
                // dropped without running.
                if (!threads_start) return false;
                threads.emplace_back(std::move(body));
                return true;
            },
        .free_port = [] { return std::uint16_t(1); }, // nothing answers there
        .password = [] { return std::string("0d9e1c1e-56f1-4c3a-9a55-3d4f1b4c2d10"); },
        .own_pid = 77,
        .sleep = [](std::chrono::milliseconds) { std::this_thread::sleep_for(10ms); },
    }};
    // The passes handed out for local streams, to see when each is let go; none while
    // `passes_given` is false.
    bool passes_given = true;
    // Weak pointers, so that the rig can see a pass end without keeping it alive itself.
    std::vector<std::weak_ptr<const void>> passes;
    std::shared_ptr<dispatch::CommandTable> table = [this] {
        auto t = std::make_shared<dispatch::CommandTable>();
        auto pass = [this](const std::string& url) -> std::optional<external::PassedAddress> {
            if (!passes_given) return std::nullopt;
            // The number means nothing; the object's lifetime stands for the pass. The address
            // returned below carries the owning pointer, so the pass lives as long as something
            // holds that.
            auto hold = std::make_shared<int>(0);
            passes.push_back(hold);
            const std::string origin = "http://127.0.0.1:8090";
            // Puts "/pass/once" between the origin and the path: ".../torrents/abc/stream/0"
            // becomes ".../pass/once/torrents/abc/stream/0". The url has to be at least as long as
            // the origin, or substr throws.
            return external::PassedAddress{origin + "/pass/once" + url.substr(origin.size()), hold};
        };
        external::register_commands(*t, {&launcher, [] { return external::Places{}; }, pass});
        return t;
    }();

    Rig() {
        // Launches check that the program exists, so there has to be a real file. It isn't run,
        // because the process layer is a fake.
        test::spit(dir / "player", "#!/bin/sh\n");
        fs::permissions(dir / "player", fs::perms::owner_all);
    }
    // The children are marked as ended before the joins: a following thread goes on while its
    // program runs, so joining first would hang on any session a test left open.
    ~Rig() {
        for (std::size_t i = 0;; ++i) {
            auto child = processes.child(i);
            if (!child) break;
            child->ended = true;
        }
        for (auto& t : threads)
            t.join();
    }
    // The counter is shared by all rigs, so each request gets an id of its own. The call blocks
    // until the command has its outcome.
    Outcome call(const std::string& name, Json args) {
        static std::int64_t id = 0;
        return async::block_on(dispatch::dispatch(table, {++id, name, std::move(args), ""}));
    }
    // Folds success and failure into one value to compare: null for a launch that worked, the
    // message as text for one that didn't.
    Json launch(Json args) {
        auto out = call("external.launch", std::move(args));
        return out ? *out : Json(out.error());
    }
    // The first report that passes the test.
    Json wait_for(const std::function<bool(const Json&)>& test) {
        // The search covers every report posted so far, so one that arrived before the call is
        // found at once. After 5 s without a match the result is null.
        std::unique_lock guard(lock);
        Json found;
        wake.wait_for(guard, 5s, [&] {
            for (const auto& v : posted)
                if (test(v)) {
                    found = v;
                    return true;
                }
            return false;
        });
        return found;
    }
    std::string player() const { return (dir / "player").string(); }
};

TEST(ExternalLaunch, FailuresStartNothing) {
    Rig rig;
    test::spit(rig.dir / "with space", "x");
    const std::string spaces = (rig.dir / "with space").string();
    struct Case {
        Json args;
        std::string failure;
    };
    // The first three give no path and detection finds nothing. For a custom program a blank path
    // counts as none chosen, while a folder and a missing file both give "wasn't found". The last
    // one has a good program, so only its address can be at fault.
    const Case cases[] = {
        {{{"player", "vlc"}, {"url", "http://h/v"}, {"token", 1}}, "VLC isn't installed"},
        {{{"player", "mpv"}, {"url", "http://h/v"}, {"token", 1}}, "mpv isn't installed"},
        {{{"player", "mpc"}, {"url", "http://h/v"}, {"token", 1}}, "MPC-HC isn't installed"},
        {{{"player", "custom"}, {"path", "   "}, {"url", "http://h/v"}, {"token", 1}},
         "Pick the player program in Settings \u203a Player"},
        {{{"player", "custom"},
          {"path", rig.dir.path().string()},
          {"url", "http://h/v"},
          {"token", 1}},
         rig.dir.path().string() + " wasn't found"},
        {{{"player", "custom"},
          {"path", (rig.dir / "none").string()},
          {"url", "http://h/v"},
          {"token", 1}},
         (rig.dir / "none").string() + " wasn't found"},
        {{{"player", "custom"},
          {"path", rig.player()},
          {"url", "--sout=#file{dst=x}"},
          {"token", 1}},
         "This source can't be opened in another player."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rig.launch(c.args), Json(c.failure)) << c.args.dump();
    // Line breaks and NULs an add-on puts in the address or a header: mpv would send the rest as
    // headers of their own, VLC would read a second line.
    const std::pair<std::string, Json> injections[] = {
        {"http://127.0.0.1:9/a\n--sout=#file{dst=x}", Json::object()},
        {"http://h/v\r", Json::object()},
        {std::string("http://h/v\0x", 11), Json::object()},
        {"http://h/v\t", Json::object()},
        {"http://h/v", {{"User-Agent", "UA\r\nX-Injected: 1"}}},
        {"http://h/v", {{"Referer", "http://r/\n"}}},
        {"http://h/v", {{"Cookie", "c=1\r\nHost: evil"}}},
        {"http://h/v", {{"X-Token\r\nX-Second", "evil"}}},
        {"http://h/v", {{"X-Token", std::string("a\0b", 3)}}},
    };
    // All three kinds refuse, even the custom program, which would not get the headers anyway. The
    // strings with a NUL are built with an explicit length, because a plain literal would be cut
    // off at the NUL and the case would test nothing.
    for (const auto& kind : {"vlc", "mpv", "custom"})
        for (const auto& [url, headers] : injections)
            EXPECT_EQ(rig.launch({{"player", kind},
                                  {"path", rig.player()},
                                  {"url", url},
                                  {"headers", headers},
                                  {"token", 1}}),
                      Json("This source can't be opened in another player."))
                << kind << " " << Json(url).dump() << " " << headers.dump();
    // Checked after all the refusals together: none of them got as far as asking the process layer
    // for a program.
    EXPECT_TRUE(rig.processes.requests().empty());

    // From here the process layer refuses to start programs, so a launch passes its own checks and
    // fails at the last step, after VLC's configuration was written.
    rig.processes.refusal = "Permission denied";
    EXPECT_EQ(rig.launch({{"player", "vlc"},
                          {"path", "  " + spaces + " "},
                          {"url", "http://h/v"},
                          {"token", 1}}),
              Json("Couldn't start " + spaces + ": Permission denied"))
        << "the path is trimmed, spaces inside kept";
    EXPECT_FALSE(fs::exists(rig.dir / "vantrel-vlc-77-1.conf")) << "its configuration went too";
    EXPECT_TRUE(rig.launcher.tokens().empty());

    // Now the program starts and the thread meant to follow it doesn't. The refused launch before
    // made no child, so this program is child 0.
    rig.processes.refusal.reset();
    rig.threads_start = false;
    EXPECT_EQ(
        rig.launch(
            {{"player", "custom"}, {"path", rig.player()}, {"url", "http://h/v"}, {"token", 1}}),
        Json("Couldn't start " + rig.player() + ": no thread to follow it"));
    EXPECT_EQ(rig.processes.child(0)->ends, 1) << "a program nobody follows is ended";
    EXPECT_TRUE(rig.launcher.tokens().empty());
}

// One whole VLC session: the private file and the arguments, the first report, closing, the last
// report, and what must be gone afterwards.
TEST(ExternalLaunch, VlcsPasswordStaysInAPrivateFile) {
    Rig rig;
    // The launch names no path, so the program has to come from detection.
    rig.vlc = rig.dir / "player";
    ASSERT_EQ(rig.launch({{"player", "vlc"}, {"url", "http://h/v"}, {"token", 5}}), Json(nullptr));
    const auto requests = rig.processes.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].program, rig.player());
    EXPECT_EQ(requests[0].folder, rig.dir.path()) << "run in the program's folder";
    const fs::path conf = rig.dir / "vantrel-vlc-77-5.conf";
    EXPECT_EQ(test::slurp(conf), "[lua]\nhttp-password=0d9e1c1e-56f1-4c3a-9a55-3d4f1b4c2d10\n");
    // Only the owner may read the file. The password is kept off the command line, which other
    // users can see, so a wider mode would give it away here instead.
    EXPECT_EQ(test::mode_of(conf), 0600u);
    // The index relies on VLC's fixed order of arguments: five options come before --config.
    EXPECT_EQ(requests[0].arguments[5], "--config=" + conf.string());
    EXPECT_EQ(rig.launcher.tokens(), std::vector<std::int64_t>{5});

    // The first report at once: the start, no duration; nothing answers on the port.
    const Json first = rig.wait_for([](const Json&) { return true; });
    // Comparing the dumped text also fixes the order of the keys.
    EXPECT_EQ(
        first.dump(),
        R"({"token":5,"positionMs":0,"durationMs":0,"playing":false,"tracks":true,"running":true})");
    EXPECT_EQ(*rig.call("external.close", {{"token", 5}}), Json(nullptr));
    EXPECT_EQ(rig.processes.child(0)->ends, 1);
    // The thread following the program posts this after the close. The session has to be gone by
    // then, so the checks below need no wait of their own.
    const Json last = rig.wait_for([](const Json& v) { return v["running"] == false; });
    EXPECT_EQ(last["token"], 5);
    EXPECT_TRUE(rig.launcher.tokens().empty());
    EXPECT_FALSE(fs::exists(conf)) << "removed with the session";
    EXPECT_EQ(*rig.call("external.close", {{"token", 5}}), Json(nullptr)) << "no session: nothing";
    EXPECT_EQ(rig.call("external.close", Json::object()).error(), "missing token");
}

// The local stream's credential would be readable in /proc by every local user: each player
// gets an address of its own instead, which works only until its session ends.
TEST(ExternalLaunch, ALocalStreamGoesByAPassThatEndsWithTheSession) {
    Rig rig;
    rig.vlc = rig.dir / "player";
    rig.mpv = rig.dir / "player";
    const std::string local = "http://127.0.0.1:8090/torrents/abc/stream/0";
    const Json auth = {{"Authorization", "Basic dnQ6cCtzL3c="}, {"User-Agent", "UA"}}; // vt:p+s/w
    // Raised before each launch, so the four players use 41 to 44 and `token - 40` is the number
    // of passes handed out so far.
    std::int64_t token = 40;
    for (const char* kind : {"vlc", "mpv", "mpc", "custom"}) {
        SCOPED_TRACE(kind);
        // The fake keeps the requests of every round, so the count before the launch is the index
        // of the new one.
        const std::size_t n = rig.processes.requests().size();
        ASSERT_EQ(rig.launch({{"player", kind},
                              {"path", rig.player()},
                              {"url", local},
                              {"headers", auth},
                              {"token", ++token}}),
                  Json(nullptr));
        const auto args = rig.processes.requests().at(n).arguments;
        EXPECT_NE(std::find(args.begin(), args.end(),
                            "http://127.0.0.1:8090/pass/once/torrents/abc/stream/0"),
                  args.end());
        // Looks for the credential in three forms: the encoded header value, the password as it
        // would be escaped in an address, and the user name in front of its colon.
        for (const auto& arg : args) {
            EXPECT_EQ(arg.find("dnQ6cCtzL3c"), std::string::npos) << arg;
            EXPECT_EQ(arg.find("p%2Bs"), std::string::npos) << arg;
            EXPECT_EQ(arg.find("vt:"), std::string::npos) << arg;
        }
        ASSERT_EQ(rig.passes.size(), static_cast<std::size_t>(token - 40));
        EXPECT_FALSE(rig.passes.back().expired()) << "while the player runs";
        EXPECT_EQ(*rig.call("external.close", {{"token", token}}), Json(nullptr));
        // The last reports of the earlier players are still in the list, so the token has to match
        // as well. The wait comes before the check below because the following thread is what ends
        // the session.
        rig.wait_for([&](const Json& v) { return v["token"] == token && v["running"] == false; });
        EXPECT_TRUE(rig.passes.back().expired()) << "let go with the session";
    }
    // Without a pass (the engine isn't running) the stream isn't handed over at all.
    rig.passes_given = false;
    EXPECT_EQ(rig.launch({{"player", "vlc"}, {"url", local}, {"headers", auth}, {"token", 50}}),
              Json("This source can't be opened in another player."));
}

// A custom program can't be asked for its position, so each report repeats the start, 61500 ms,
// and says false for "playing" and "tracks". Just "running" changes, when the process ends.
TEST(ExternalLaunch, ACustomProgramReportsOnlyThatItRuns) {
    Rig rig;
    ASSERT_EQ(rig.launch({{"player", "custom"},
                          {"path", rig.player()},
                          {"url", "http://h/v"},
                          {"startMs", 61'500},
                          {"token", -2}}),
              Json(nullptr));
    const Json first = rig.wait_for([](const Json&) { return true; });
    EXPECT_EQ(
        first.dump(),
        R"({"token":-2,"positionMs":61500,"durationMs":0,"playing":false,"tracks":false,"running":true})");
    // The end is set on the process itself and not through external.close, so the following thread
    // has to notice it by itself.
    rig.processes.child(0)->ended = true; // the user closed it
    const Json last = rig.wait_for([](const Json& v) { return v["running"] == false; });
    EXPECT_EQ(
        last.dump(),
        R"({"token":-2,"positionMs":61500,"durationMs":0,"playing":false,"tracks":false,"running":false})");
    EXPECT_TRUE(rig.launcher.tokens().empty());
}

// Two programs can share a token for a while, but the token leads to the newer one. A follower may
// remove the entry only while it still belongs to its own program.
TEST(ExternalLaunch, ALaunchUnderARunningTokenReplacesItsEntry) {
    Rig rig;
    const Json args{
        {"player", "custom"}, {"path", rig.player()}, {"url", "http://h/v"}, {"token", 9}};
    ASSERT_EQ(rig.launch(args), Json(nullptr));
    ASSERT_EQ(rig.launch(args), Json(nullptr));
    EXPECT_EQ(rig.launcher.tokens(), std::vector<std::int64_t>{9});
    // The first program's end doesn't take the second one's entry.
    rig.processes.child(0)->ended = true;
    // The rig's pauses last 10 ms, so this leaves the first follower several rounds to see the end
    // and clean up. If it removed the entry by token alone, the check below would find none.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(rig.launcher.tokens(), std::vector<std::int64_t>{9});
    rig.launcher.close(9);
    // The close has to reach the second program. The first was replaced without being told to end,
    // and its count stays 0 because it ended by itself.
    EXPECT_EQ(rig.processes.child(1)->ends, 1);
    EXPECT_EQ(rig.processes.child(0)->ends, 0);
}

} // namespace
} // namespace vt
