// The Steam tool's daemon and requests against the fake aurelia: the daemon started once (and
// again when daemon.info names another program), the process test, and the answers' rules.
#include "pcgames/steam.h"
#include "pcgames_rig.h"
#include "support/pcgames/fake_tools.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>

namespace vt::pcgames {
namespace {

using test::fake_calls;

// The fake daemon a test started, ended with the test.
struct Steam {
    test::PcGamesRig rig;
    StatePtr state;
    fs::path info;
    // binFolder and folder come from state, so state is set before the fakes are installed and
    // before info is built. daemon.info lies in the aurelia folder under state->folder, the same
    // folder the daemon gets as AURELIA_CONFIG_DIR.
    Steam() {
        rig.load();
        state = rig.state();
        test::install_fake_tools(state->tools.binFolder);
        test::use_fake_files(rig.data());
        info = state->folder / "aurelia" / "daemon.info";
    }
    // A destructor's body runs before its members are destroyed, so rig and state still exist
    // while the pid is read. With no usable pid in daemon.info nothing is killed.
    ~Steam() {
        if (auto pid = daemon_pid()) ::kill(pid_t(*pid), SIGKILL);
    }
    // Yields nothing for an unreadable file, and for a pid that is missing, negative, fractional
    // or quoted, since none of those is an unsigned JSON number.
    std::optional<std::uint32_t> daemon_pid() const {
        auto value = read_json_file(info);
        if (!value || !(*value)["pid"].is_number_unsigned()) return std::nullopt;
        return (*value)["pid"].get<std::uint32_t>();
    }
    fs::path tool() const { return *tool_path(state->tools.binFolder, "aurelia"); }
    std::vector<Json> calls() const { return fake_calls(rig.data() / "calls.jsonl"); }
};

// Gives a pid that belonged to a real process but no longer does. The child leaves through _exit,
// so it runs none of the test program's exit handlers, and waitpid reaps it, because an unreaped
// child would still hold its pid.
std::uint32_t ended_child() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return std::uint32_t(pid);
}

TEST(PcGamesSteam, ARequestStartsTheDaemonOnceAndGoesThroughIt) {
    Steam s;
    auto answer = async::block_on(steam_request(s.state, {"logout"}));
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ((*answer)["request"], Json::array({"logout"}));
    const auto pid = s.daemon_pid();
    ASSERT_TRUE(pid);
    EXPECT_TRUE(steam_daemon_alive(s.info, s.tool()));
    EXPECT_EQ(steam_daemon_pid(*s.state), pid);
    ASSERT_TRUE(async::block_on(steam_request(s.state, {"account"})));
    const auto calls = s.calls();
    // One daemon start and two requests: the second request found the first one's daemon and added
    // no start of its own.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0]["argv"], Json::array({"daemon"}));
    // tool_env lists AURELIA_NO_SPAWN for the steam store, so the daemon's own start is the one
    // call that has to go without it.
    EXPECT_FALSE(calls[0]["env"].contains("AURELIA_NO_SPAWN"));
    EXPECT_EQ(calls[0]["env"]["AURELIA_CONFIG_DIR"], (s.state->folder / "aurelia").string());
    EXPECT_EQ(calls[1]["argv"], Json::array({"logout", "--json"}));
    EXPECT_EQ(calls[1]["env"]["AURELIA_NO_SPAWN"], "1");
    EXPECT_EQ(calls[1]["env"]["AURELIA_DAEMON_SOCKET"], steam_pipe_name());
    EXPECT_EQ(calls[2]["argv"], Json::array({"account", "--json"}));
}

TEST(PcGamesSteam, ADaemonInfoThatNamesNoLiveAureliaGetsANewDaemon) {
    Steam s;
    // To kill(), pid 0 means the caller's own process group, so a plain probe with it would
    // succeed; 0 has to count as not running.
    EXPECT_FALSE(process_running(0));
    EXPECT_TRUE(process_running(std::uint32_t(::getpid())));
    EXPECT_TRUE(process_running(1)); // another user's counts too
    EXPECT_FALSE(process_running(ended_child()));
    // Each text is put into the JSON unquoted, so "\"123\"" becomes a string and 1.5 a fraction.
    // The first pid is alive but belongs to the test program, which shows that a running process
    // isn't enough: it must also be the tool.
    const std::string others[] = {std::to_string(::getpid()), "-5", "\"123\"", "1.5",
                                  std::to_string(ended_child())};
    for (const auto& pid : others) {
        test::touch(s.info, "{\"pid\":" + pid + "}");
        EXPECT_FALSE(steam_daemon_alive(s.info, s.tool())) << pid;
    }
    test::touch(s.info, "not json");
    EXPECT_FALSE(steam_daemon_alive(s.info, s.tool()));
    // Named the test program itself: a daemon is started all the same.
    test::touch(s.info, "{\"pid\":" + std::to_string(::getpid()) + "}");
    ASSERT_TRUE(async::block_on(ensure_steam_daemon(s.state)));
    const auto pid = s.daemon_pid();
    ASSERT_TRUE(pid);
    // The new daemon's pid has replaced the test program's in daemon.info.
    EXPECT_NE(*pid, std::uint32_t(::getpid()));
    EXPECT_TRUE(steam_daemon_alive(s.info, s.tool()));
    // Two callers at once meet one daemon.
    ::kill(pid_t(*pid), SIGKILL);
    // SIGKILL takes effect a moment later; without this wait the two callers could still meet the
    // old daemon and start none.
    ASSERT_TRUE(test::eventually([&] { return !steam_daemon_alive(s.info, s.tool()); }));
    // Both tasks are spawned before either is joined, so that their calls can overlap.
    auto one = async::spawn([st = s.state](async::CancelToken) { return ensure_steam_daemon(st); });
    auto two = async::spawn([st = s.state](async::CancelToken) { return ensure_steam_daemon(st); });
    async::block_on(one.join());
    async::block_on(two.join());
    int starts = 0;
    for (const auto& call : s.calls())
        starts += call["argv"] == Json::array({"daemon"});
    // One start replaced the wrong pid above and one was shared by the two callers; 3 would mean
    // that each caller had started its own.
    EXPECT_EQ(starts, 2);
}

TEST(PcGamesSteam, ADaemonThatNeverComesUpIsWaitedForAndThenPassedOver) {
    Steam s;
    test::spit(s.tool(), "#!/bin/sh\nexit 0\n");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(async::block_on(ensure_steam_daemon(s.state)));
    const auto waited = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the wait isn't cut short when the script exits, even with
    // success; the upper one shows that it ends. The result is true all the same, so a caller goes
    // on to its request.
    EXPECT_GE(waited, std::chrono::milliseconds(8'700));
    EXPECT_LT(waited, std::chrono::seconds(20));
    EXPECT_TRUE(fs::is_directory(s.state->folder / "aurelia"));
}

TEST(PcGamesSteam, AnswersTable) {
    struct Case {
        std::string out;
        std::string want; // "ok: <json>" or "fail: <text>"
    };
    // A log line before the JSON is skipped. An error of false or null is a success, as is JSON
    // that isn't an object. Otherwise the message is used, even an empty one, with a hint added
    // after a space if it is text; without a message, an error that is text speaks for itself.
    // Output with no JSON becomes the failure's text.
    const Case cases[] = {
        {"log\n{\"error\":false,\"ok\":1}\n", R"(ok: {"error":false,"ok":1})"},
        {"{\"error\":null}\n", R"(ok: {"error":null})"},
        {"[1,2]\n", "ok: [1,2]"},
        {"{\"error\":true}\n", "fail: Steam couldn't do that"},
        {"{\"error\":\"no licence\"}\n", "fail: no licence"},
        {"{\"error\":1,\"message\":\"\"}\n", "fail: "},
        {"{\"error\":{},\"message\":\"Not signed in\",\"hint\":\"Sign in first.\"}\n",
         "fail: Not signed in Sign in first."},
        {"{\"error\":true,\"message\":\"m\",\"hint\":5}\n", "fail: m"},
        {"just words\n", "fail: just words"},
        {"", "fail: The store tool stopped without saying why."},
    };
    for (const auto& c : cases) {
        auto answer = steam_answer({c.out, ""});
        // Success and failure are flattened into one string, so a single comparison checks both
        // the kind of answer and its content.
        const std::string got = answer ? "ok: " + answer->dump() : "fail: " + answer.error();
        EXPECT_EQ(got, c.want) << c.out;
    }
}

} // namespace
} // namespace vt::pcgames
