// Store-tool runs: the output reader's lines, the collected texts' cap, the JSON answer and the
// error summary, and runs of /bin/sh and python3 children: their environment, a missing program,
// the job registry, the kept input and a stop that ends a tool whose worker keeps the pipes.
#include "pcgames/runner.h"
#include "pcgames_rig.h"
#include "runtime/utf8.h"

#include <gtest/gtest.h>

#include <csignal>

namespace vt::pcgames {
namespace {

using test::PcGamesRig;

std::vector<std::string> lines_of(std::string_view chunk) {
    std::vector<std::string> lines;
    split_output(chunk, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

using Lines = std::vector<std::string>;

TEST(PcGamesRunner, OutputIsSplitAtCarriageReturnsAndBlankPiecesAreSkipped) {
    EXPECT_EQ(lines_of("10%\r20%\r\n"), (Lines{"10%", "20%"}));
    EXPECT_EQ(lines_of("  \t\n"), Lines{});
    EXPECT_EQ(lines_of("a  \r   \rb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(lines_of("  lead kept \n"), (Lines{"  lead kept"}));
    EXPECT_EQ(lines_of("bad \xff\xfe byte\n"), (Lines{"bad \xEF\xBF\xBD\xEF\xBF\xBD byte"}));
}

TEST(PcGamesRunner, TheJsonAnswerIsTheWholeTextOrItsLastJsonLine) {
    EXPECT_EQ(parse_tool_json("log\n[info] x\n{\"a\":1}\n")->dump(), R"({"a":1})");
    EXPECT_EQ(parse_tool_json("{\n  \"a\": [1,\n 2]\n}\n")->dump(), R"({"a":[1,2]})");
    EXPECT_EQ(parse_tool_json("{\"n\":1}\r\n[2]\r\nlast words\n")->dump(), "[2]");
    EXPECT_EQ(parse_tool_json("  42  ")->dump(), "42");
    EXPECT_FALSE(parse_tool_json("no json here\n{broken\n"));
    EXPECT_FALSE(parse_tool_json(""));
    ToolRun run{"plain\n", "{\"e\":true}\n"};
    EXPECT_EQ(run_answer(run)->dump(), R"({"e":true})");
}

TEST(PcGamesRunner, TheSummaryIsTheLastErrorLineElseTheLastLine) {
    EXPECT_EQ(summarize_tool_error({"all fine\n", "  ERROR: no such game  \n"}),
              "ERROR: no such game");
    EXPECT_EQ(summarize_tool_error({"one\ntwo\n\n", ""}), "two");
    EXPECT_EQ(summarize_tool_error({"an Error in stdout\nlater\n", "error in stderr\n"}),
              "an Error in stdout");
    EXPECT_EQ(summarize_tool_error({"", ""}), "The store tool stopped without saying why.");
    std::string long_line;
    for (int i = 0; i < 200; ++i)
        long_line += "é";
    long_line += std::string(200, 'x');
    const auto cut = summarize_tool_error({long_line + "\n", ""});
    EXPECT_EQ(cut, long_line.substr(0, 400) + std::string(100, 'x'));
}

TEST(PcGamesRunner, ACollectedTextKeepsItsLastQuarterToHalfMegabyteOnACharacterBoundary) {
    CollectedText text;
    const std::string line = "ü" + std::string(1000, 'a'); // 1,002 bytes and a line feed
    for (int i = 0; i < 700; ++i)
        text.add(line);
    const auto kept = text.take();
    EXPECT_LE(kept.size(), 524'288u + line.size() + 1);
    EXPECT_GE(kept.size(), 262'144u);
    EXPECT_TRUE(utf8::valid(kept));
    EXPECT_TRUE(kept.ends_with(line + "\n"));
}

struct Runs {
    PcGamesRig rig;
    StatePtr state;
    Runs() {
        rig.load();
        state = rig.state();
    }
    ToolRun run(std::vector<std::string> argv, EnvList env = {},
                std::optional<std::string> key = std::nullopt, LineHandler out = {}) {
        const fs::path program = argv.front();
        argv.erase(argv.begin());
        return async::block_on(run_tool_piped(state, program, argv, env, key, false, out, {}));
    }
};

TEST(PcGamesRunner, AChildGetsTheExtrasInOrderThenThePythonSettings) {
    Runs r;
    ::setenv("VT_INHERITED", "yes", 1);
    auto run = r.run({"/bin/sh", "-c",
                      "echo \"$VT_INHERITED $A $B $PYTHONUNBUFFERED $PYTHONIOENCODING\"; "
                      "echo to-err >&2; exit 3"},
                     {{"A", "1"}, {"B", "2"}, {"A", "3"}});
    EXPECT_EQ(run.out, "yes 3 2 1 utf-8\n");
    EXPECT_EQ(run.err, "to-err\n");
    EXPECT_FALSE(run.success);
    EXPECT_FALSE(run.stopped);
    std::vector<std::string> seen;
    run = r.run({"/usr/bin/python3", "-c", "import sys\nfor i in range(3): print(i, end='\\r')\n"},
                {}, std::nullopt, [&seen](std::string_view line) { seen.emplace_back(line); });
    EXPECT_TRUE(run.success);
    EXPECT_EQ(seen, (Lines{"0", "1", "2"}));
    EXPECT_EQ(run.out, "0\n1\n2\n");
}

TEST(PcGamesRunner, AMissingProgramFailsToStartAndRegistersNothing) {
    Runs r;
    auto run = r.run({(r.rig.data() / "nothing-here.exe").string()}, {}, "k");
    EXPECT_EQ(run.err, "Couldn't start the store tool: No such file or directory");
    EXPECT_EQ(summarize_tool_error(run), run.err);
    EXPECT_FALSE(run.success);
    EXPECT_FALSE(run.stopped);
    EXPECT_TRUE(r.state->tools.running.empty());
    EXPECT_FALSE(async::block_on(stop_job(r.state, "k")));
}

bool alive(std::uint32_t pid) {
    return ::kill(pid_t(pid), 0) == 0 &&
           test::slurp("/proc/" + std::to_string(pid) + "/stat").find(") Z") == std::string::npos;
}

TEST(PcGamesRunner, AStopEndsTheToolsWholeSessionEvenWhenAWorkerKeepsThePipes) {
    Runs r;
    const auto worker_file = r.rig.data() / "worker.pid";
    const std::string script = "sleep 600 & echo $! > " + worker_file.string() + "; sleep 600";
    auto task = async::spawn([state = r.state, script](async::CancelToken) {
        return run_tool_piped(state, "/bin/sh", {"-c", script}, {}, std::string("game:1"), false,
                              {}, {});
    });
    ASSERT_TRUE(test::eventually([&] {
        std::lock_guard guard(r.state->tools.running_lock);
        return r.state->tools.running.contains("game:1") && fs::exists(worker_file) &&
               !test::slurp(worker_file).empty();
    }));
    const auto worker = std::uint32_t(std::stoul(test::slurp(worker_file)));
    EXPECT_TRUE(alive(worker));
    EXPECT_TRUE(async::block_on(stop_job(r.state, "game:1")));
    auto run = async::block_on(task.join());
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->stopped);
    EXPECT_FALSE(run->success);
    EXPECT_TRUE(test::eventually([&] { return !alive(worker); }));
    EXPECT_TRUE(r.state->tools.running.empty());
    EXPECT_FALSE(async::block_on(stop_job(r.state, "game:1")));
}

// The test process keeps SIGPIPE's default action, which would end it here.
TEST(PcGamesRunner, WritingToAToolThatHasGoneFailsWithoutSigpipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const auto before = std::signal(SIGPIPE, SIG_DFL);
    {
        ToolInput input(fds[1]);
        EXPECT_FALSE(input.write("123456\n"));
    }
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    std::signal(SIGPIPE, before);
}

TEST(PcGamesRunner, ARunsEndClearsOnlyItsOwnSlots) {
    Runs r;
    auto first = async::spawn([state = r.state](async::CancelToken) {
        return run_tool_piped(state, "/bin/sh", {"-c", "read line; echo got $line"}, {},
                              std::string("login"), true, {}, {});
    });
    std::shared_ptr<ToolInput> first_input;
    ASSERT_TRUE(test::eventually([&] {
        auto guard = async::block_on(r.state->tools.interactive_lock.lock());
        first_input = r.state->tools.interactive;
        return first_input != nullptr;
    }));
    auto second = async::spawn([state = r.state](async::CancelToken) {
        return run_tool_piped(state, "/bin/sh", {"-c", "read line; echo second $line"}, {},
                              std::string("login"), true, {}, {});
    });
    ASSERT_TRUE(test::eventually([&] {
        auto guard = async::block_on(r.state->tools.interactive_lock.lock());
        return r.state->tools.interactive && r.state->tools.interactive != first_input;
    }));
    // The first run ends while the second holds both slots: they stay the second's.
    EXPECT_TRUE(first_input->write("A\n"));
    first_input.reset();
    auto one = async::block_on(first.join());
    ASSERT_TRUE(one);
    EXPECT_EQ(one->out, "got A\n");
    {
        std::lock_guard guard(r.state->tools.running_lock);
        EXPECT_TRUE(r.state->tools.running.contains("login"));
    }
    {
        auto guard = async::block_on(r.state->tools.interactive_lock.lock());
        ASSERT_TRUE(r.state->tools.interactive);
        EXPECT_TRUE(r.state->tools.interactive->write("B\n"));
    }
    auto two = async::block_on(second.join());
    ASSERT_TRUE(two);
    EXPECT_EQ(two->out, "second B\n");
    EXPECT_TRUE(r.state->tools.running.empty());
    auto guard = async::block_on(r.state->tools.interactive_lock.lock());
    EXPECT_FALSE(r.state->tools.interactive);
}

} // namespace
} // namespace vt::pcgames
