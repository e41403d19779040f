// Store-tool runs: the output reader's lines, the collected texts' cap, the JSON answer and the
// error summary, and runs of /bin/sh and python3 children: their environment, a missing program,
// the job registry, the kept input and a stop that ends a tool whose worker keeps the pipes; a
// tool's open descriptors, its silence limit, an endless line and how it ended in the summary.
#include "pcgames/runner.h"
#include "pcgames_rig.h"
#include "runtime/clock.h"
#include "runtime/utf8.h"
#include "support/pcgames/fake_tools.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/socket.h>

namespace vt::pcgames {
namespace {

using test::PcGamesRig;

// Each view is copied into a string, as it need not stay valid after the callback returns.
std::vector<std::string> lines_of(std::string_view chunk) {
    std::vector<std::string> lines;
    split_output(chunk, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

using Lines = std::vector<std::string>;

TEST(PcGamesRunner, OutputIsSplitAtCarriageReturnsAndBlankPiecesAreSkipped) {
    // A carriage return ends a line just as a line feed does, so progress that redraws itself
    // arrives step by step. The pair \r\n leaves only a blank piece between its two characters,
    // which is skipped.
    EXPECT_EQ(lines_of("10%\r20%\r\n"), (Lines{"10%", "20%"}));
    EXPECT_EQ(lines_of("  \t\n"), Lines{});
    EXPECT_EQ(lines_of("a  \r   \rb\n"), (Lines{"a", "b"}));
    // Blanks are trimmed at the end only; indentation stays.
    EXPECT_EQ(lines_of("  lead kept \n"), (Lines{"  lead kept"}));
    // Each byte that isn't valid UTF-8 becomes one replacement character, so two bad bytes give
    // two.
    EXPECT_EQ(lines_of("bad \xff\xfe byte\n"), (Lines{"bad \xEF\xBF\xBD\xEF\xBF\xBD byte"}));
}

TEST(PcGamesRunner, TheJsonAnswerIsTheWholeTextOrItsLastJsonLine) {
    // The text as a whole doesn't parse, so its lines are tried.
    EXPECT_EQ(parse_tool_json("log\n[info] x\n{\"a\":1}\n")->dump(), R"({"a":1})");
    // No single line of this is JSON; only parsing the whole text finds the answer.
    EXPECT_EQ(parse_tool_json("{\n  \"a\": [1,\n 2]\n}\n")->dump(), R"({"a":[1,2]})");
    // Two lines parse and the later one wins, while the words after it are passed over.
    EXPECT_EQ(parse_tool_json("{\"n\":1}\r\n[2]\r\nlast words\n")->dump(), "[2]");
    EXPECT_EQ(parse_tool_json("  42  ")->dump(), "42");
    EXPECT_FALSE(parse_tool_json("no json here\n{broken\n"));
    EXPECT_FALSE(parse_tool_json(""));
    // The first text is stdout and the second stderr: with no JSON in stdout, the answer is taken
    // from stderr.
    ToolRun run{"plain\n", "{\"e\":true}\n"};
    EXPECT_EQ(run_answer(run)->dump(), R"({"e":true})");
}

TEST(PcGamesRunner, TheSummaryIsTheLastErrorLineElseTheLastLine) {
    // The error line is picked from stderr, trimmed, freed of its mark and given a capital.
    EXPECT_EQ(summarize_tool_error({"all fine\n", "  ERROR: no such game  \n"}), "No such game");
    EXPECT_EQ(summarize_tool_error({"one\ntwo\n\n", ""}), "two");
    // Both texts have an error line and stdout's is chosen. The word is matched in any case, but
    // here it is no mark at the start, so the line stays as it is, small first letter included.
    EXPECT_EQ(summarize_tool_error({"an Error in stdout\nlater\n", "error in stderr\n"}),
              "an Error in stdout");
    EXPECT_EQ(summarize_tool_error({"", ""}), "The store tool stopped without saying why.");
    std::string long_line;
    for (int i = 0; i < 200; ++i)
        long_line += "é";
    long_line += std::string(200, 'x');
    const auto cut = summarize_tool_error({long_line + "\n", ""});
    // The limit is 300 characters, not bytes: 200 of two bytes each, which are the 400 bytes here,
    // and then 100 of one byte. A cut at 300 bytes would have kept only 150 of the accented
    // letters.
    EXPECT_EQ(cut, long_line.substr(0, 400) + std::string(100, 'x'));
}

// The log keeps what the user's one line leaves out: how the run ended and its last lines,
// each bounded.
TEST(PcGamesRunner, AFailedRunsLogLinesSayHowItEndedAndItsLastLines) {
    ToolRun run{"", ""};
    for (int i = 0; i < 30; ++i)
        run.out += "line " + std::to_string(i) + "\n";
    run.err = std::string(400, 'A') + "\n";
    run.exit_code = 1;
    const auto lines = failure_log_lines("epic install", run);
    ASSERT_EQ(lines.size(), 1 + kFailureLogLines);
    EXPECT_EQ(lines.front(), "epic install: ended with code 1");
    EXPECT_EQ(lines[1], "epic install: line 10");
    EXPECT_EQ(lines.back(), "epic install: line 29");
    // With stdout empty the line from stderr is what is left to show, cut from 400 characters to
    // 300. The exit code is cleared so that the signal is reported in its place.
    run.out.clear();
    run.exit_code.reset();
    run.signal = 9;
    EXPECT_EQ(failure_log_lines("gog list", run),
              (std::vector<std::string>{"gog list: ended with signal 9",
                                        "gog list: " + std::string(300, 'A')}));
}

TEST(PcGamesRunner, ACollectedTextKeepsItsLastQuarterToHalfMegabyteOnACharacterBoundary) {
    CollectedText text;
    // 700 lines of 1,003 bytes make 702,100 bytes, which is over the half megabyte, so the text
    // has to be cut while it is collected.
    const std::string line = "ü" + std::string(1000, 'a'); // 1,002 bytes and a line feed
    for (int i = 0; i < 700; ++i)
        text.add(line);
    const auto kept = text.take();
    // The upper bound leaves room for one whole line on top of the half megabyte.
    EXPECT_LE(kept.size(), 524'288u + line.size() + 1);
    EXPECT_GE(kept.size(), 262'144u);
    // A cut inside the two-byte letter would leave a stray second byte at the front and make the
    // text invalid.
    EXPECT_TRUE(utf8::valid(kept));
    EXPECT_TRUE(kept.ends_with(line + "\n"));
}

// Fixture for runs of real programs, without the fake tools. run() waits for the child to end;
// unless a key is given the run isn't entered in the job registry, and its input is never kept.
struct Runs {
    PcGamesRig rig;
    StatePtr state;
    Runs() {
        rig.load();
        state = rig.state();
    }
    ToolRun run(std::vector<std::string> argv, EnvList env = {},
                std::optional<std::string> key = std::nullopt, LineHandler out = {}) {
        // The program is copied out first, because the erase that follows removes it from the
        // arguments.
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
    // A is given twice and the later value wins, so the extras are applied in their order. Exit
    // code 3 then makes success false, while stopped stays false because nobody asked for an end.
    EXPECT_EQ(run.out, "yes 3 2 1 utf-8\n");
    EXPECT_EQ(run.err, "to-err\n");
    EXPECT_FALSE(run.success);
    EXPECT_FALSE(run.stopped);
    std::vector<std::string> seen;
    // Python ends each number with a carriage return and never sends a line feed. The handler
    // still gets three lines, and the collected text has line feeds in their place.
    run = r.run({"/usr/bin/python3", "-c", "import sys\nfor i in range(3): print(i, end='\\r')\n"},
                {}, std::nullopt, [&seen](std::string_view line) { seen.emplace_back(line); });
    EXPECT_TRUE(run.success);
    EXPECT_EQ(seen, (Lines{"0", "1", "2"}));
    EXPECT_EQ(run.out, "0\n1\n2\n");
}

TEST(PcGamesRunner, AMissingProgramFailsToStartAndRegistersNothing) {
    Runs r;
    // The key "k" is given so that the checks below can show that a failed start leaves no job
    // behind for stop_job to find.
    auto run = r.run({(r.rig.data() / "nothing-here.exe").string()}, {}, "k");
    EXPECT_EQ(run.err, "Couldn't start the store tool: No such file or directory");
    // The summary passes the sentence through unchanged, so the user sees why the start failed.
    EXPECT_EQ(summarize_tool_error(run), run.err);
    EXPECT_FALSE(run.success);
    EXPECT_FALSE(run.stopped);
    EXPECT_TRUE(r.state->tools.running.empty());
    EXPECT_FALSE(async::block_on(stop_job(r.state, "k")));
}

// Signal 0 sends nothing and only asks whether the process exists. That also holds for one that
// has ended but hasn't been collected by its parent, so the state after the name in /proc is
// checked for Z.
bool alive(std::uint32_t pid) {
    return ::kill(pid_t(pid), 0) == 0 &&
           test::slurp("/proc/" + std::to_string(pid) + "/stat").find(") Z") == std::string::npos;
}

TEST(PcGamesRunner, AStopEndsTheToolsWholeSessionEvenWhenAWorkerKeepsThePipes) {
    Runs r;
    const auto worker_file = r.rig.data() / "worker.pid";
    // The background sleep inherits the shell's output pipes and its pid goes to the file. If only
    // the shell were ended, the worker would hold the pipes open and a reader waiting for their
    // end could wait ten minutes.
    const std::string script = "sleep 600 & echo $! > " + worker_file.string() + "; sleep 600";
    auto task = async::spawn([state = r.state, script](async::CancelToken) {
        return run_tool_piped(state, "/bin/sh", {"-c", script}, {}, std::string("game:1"), false,
                              {}, {});
    });
    // The shell creates the file before echo fills it, so existing isn't enough: the pid is read
    // only once there is text.
    ASSERT_TRUE(test::eventually([&] {
        std::lock_guard guard(r.state->tools.running_lock);
        return r.state->tools.running.contains("game:1") && fs::exists(worker_file) &&
               !test::slurp(worker_file).empty();
    }));
    const auto worker = std::uint32_t(std::stoul(test::slurp(worker_file)));
    EXPECT_TRUE(alive(worker));
    EXPECT_TRUE(async::block_on(stop_job(r.state, "game:1")));
    // That the join returns at all shows that the worker no longer holds the pipes.
    auto run = async::block_on(task.join());
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->stopped);
    EXPECT_FALSE(run->success);
    EXPECT_TRUE(test::eventually([&] { return !alive(worker); }));
    EXPECT_TRUE(r.state->tools.running.empty());
    // The job has left the registry, so a second stop finds nothing and says so.
    EXPECT_FALSE(async::block_on(stop_job(r.state, "game:1")));
}

// The test process keeps SIGPIPE's default action, which would end it here.
TEST(PcGamesRunner, WritingToAToolThatHasGoneFailsWithoutSigpipe) {
    // With the read end closed, a write to the other end fails with EPIPE and would normally raise
    // SIGPIPE as well.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const auto before = std::signal(SIGPIPE, SIG_DFL);
    {
        ToolInput input(fds[1]);
        EXPECT_FALSE(input.write("123456\n"));
    }
    // If the signal were merely blocked during the write, it could stay pending and strike later;
    // this check rules that out.
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    std::signal(SIGPIPE, before);
}

// Two runs share the key "login" and both keep their input, so the second replaces the first in
// both slots. When the first ends, it may clear a slot only if that still holds its own entry, or
// the second could neither be stopped nor written to.
TEST(PcGamesRunner, ARunsEndClearsOnlyItsOwnSlots) {
    Runs r;
    auto first = async::spawn([state = r.state](async::CancelToken) {
        return run_tool_piped(state, "/bin/sh", {"-c", "read line; echo got $line"}, {},
                              std::string("login"), true, {}, {});
    });
    std::shared_ptr<ToolInput> first_input;
    // The shell waits in read, so the run stays alive until the test writes a line to it.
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
        // Holding first_input keeps the first object alive, so the second can't be given the same
        // address and the comparison is reliable.
        return r.state->tools.interactive && r.state->tools.interactive != first_input;
    }));
    // The first run ends while the second holds both slots: they stay the second's.
    EXPECT_TRUE(first_input->write("A\n"));
    first_input.reset();
    auto one = async::block_on(first.join());
    ASSERT_TRUE(one);
    EXPECT_EQ(one->out, "got A\n");
    {
        // The first run has been joined, so its clearing up is done, and "login" must still be
        // there for the second.
        std::lock_guard guard(r.state->tools.running_lock);
        EXPECT_TRUE(r.state->tools.running.contains("login"));
    }
    {
        // The guard is given back before the join below, as the end of the second run has to empty
        // this slot too.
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

TEST(PcGamesRunner, TheSummaryLeavesOutLogMarksAndSaysHowAToolEndedDuringProgress) {
    struct Case {
        ToolRun run;
        std::string summary;
    };
    // A progress line says nothing about why a tool ended, so on a failure the summary names the
    // exit code or signal.
    const std::string progress =
        "[DLManager] INFO: = Progress: 20.00% (1/1), Running for 00:00:01, ETA: 00:02:03\n";
    ToolRun code{"", progress};
    code.exit_code = 3;
    ToolRun killed{"", progress};
    killed.signal = 9;
    // With exit code 0 there is no failure to name, so the progress line is used after all,
    // without its bracketed name and level.
    ToolRun clean{"", progress};
    clean.exit_code = 0;
    const Case cases[] = {
        {{"", "[cli] ERROR: the game failed to start\n"}, "The game failed to start"},
        {{"", "[AUTH] [x] WARNING: plain words\n"}, "Plain words"},
        {{"", "[cli] ERROR:\n"}, "[cli] ERROR:"}, // nothing after the marks: the line as it is
        {code, "The store tool ended with code 3."},
        {killed, "The store tool ended with signal 9."},
        {clean, "= Progress: 20.00% (1/1), Running for 00:00:01, ETA: 00:02:03"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(summarize_tool_error(c.run), c.summary) << c.run.err;
}

// Fixture for runs that go through run_tool by store name, with the fake tools in place of the
// real ones.
struct ToolRuns {
    PcGamesRig rig;
    StatePtr state;
    ToolRuns() {
        rig.load();
        state = rig.state();
        test::install_fake_tools(state->tools.binFolder);
        test::use_fake_files(rig.data());
    }
    void scenario(const Json& steps) { test::spit(rig.data() / "scenario.json", steps.dump()); }
    std::vector<Json> calls() const { return test::fake_calls(rig.data() / "calls.jsonl"); }
    // Looks in store_runs, which is kept by store and is separate from the registry of jobs by
    // key.
    bool store_running(const std::string& store) {
        std::lock_guard guard(state->tools.running_lock);
        return state->tools.store_runs.contains(store);
    }
};

// A descriptor of the core without close-on-exec (a listening socket, as Asio opens them) isn't
// open in the tool: the Steam daemon that outlives the program would keep the port.
TEST(PcGamesRunner, AToolStartsWithItsThreeStandardStreamsOnly) {
    ToolRuns r;
    // Opened without SOCK_CLOEXEC, so it would stay open across the exec unless the run closes it
    // for the child.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    r.scenario({{"legendary status", {{"fds", true}}}});
    const auto run = async::block_on(run_tool(r.state, "epic", {"status"}));
    ::close(listener);
    ASSERT_TRUE(run) << run.error();
    std::vector<Json> fds;
    for (const auto& call : r.calls())
        if (call.contains("fds")) fds.push_back(call["fds"]);
    // Exactly one call reports its descriptors, and it has 0, 1 and 2 and nothing else.
    EXPECT_EQ(fds, std::vector<Json>{Json::array({0, 1, 2})});
}

// On the virtual clock: a tool that prints nothing for five minutes is ended with its session,
// and its run fails with a sentence; a store's runs go at once with stop_store_runs.
TEST(PcGamesRunner, ASilentToolIsEndedAfterFiveMinutesAndAStoresRunsCanBeStopped) {
    ToolRuns r;
    // The listing has a worker besides the hanging tool, so ending the silent run has to deal with
    // more than one process.
    r.scenario({{"legendary list --third-party", {{"worker", true}, {"hang", true}}},
                {"legendary info A1 --json", {{"hang", true}}}});
    // The clock is set before the run is started, so that the run's timers are on it from the
    // beginning.
    async::ManualClock clock;
    async::ScopedClock use(clock);
    auto list = async::spawn([s = r.state](async::CancelToken) {
        return run_tool(s, "epic", {"list", "--third-party"});
    });
    // Two timers sleep, one for the silence and one for the whole run. Advancing before both are
    // set would pass a timer by, and the test would wait for an end that never comes.
    ASSERT_TRUE(clock.await_sleepers(2));
    ASSERT_TRUE(r.store_running("epic"));
    // Nine tenths of the limit change nothing.
    for (int i = 0; i < 9; ++i) {
        // The silence timer is set anew after each look, so the test waits for it before every
        // step. Nine steps of 30 seconds make 270; the tenth, after the loop, reaches the 300 of
        // the limit.
        ASSERT_TRUE(clock.await_sleepers(2));
        clock.advance(std::chrono::seconds(30));
    }
    ASSERT_TRUE(clock.await_sleepers(2));
    EXPECT_TRUE(r.store_running("epic"));
    clock.advance(std::chrono::seconds(30));
    const auto ended = async::block_on(list.join());
    // There are two layers: the outer value says that the task was joined, the inner one whether
    // run_tool succeeded. Here the first holds and the second is the error.
    ASSERT_TRUE(ended);
    ASSERT_FALSE(*ended);
    EXPECT_EQ(ended->error(), kToolSilent);
    EXPECT_FALSE(r.store_running("epic"));

    auto info = async::spawn([s = r.state](async::CancelToken) {
        return run_tool(s, "epic", {"info", "A1", "--json"});
    });
    ASSERT_TRUE(clock.await_sleepers(1));
    async::block_on(stop_store_runs(r.state, "epic"));
    const auto stopped = async::block_on(info.join());
    // A run that was asked to stop comes back as a result marked stopped and not as an error,
    // which sets it apart from the silent one above.
    ASSERT_TRUE(stopped && *stopped);
    EXPECT_TRUE((*stopped)->stopped);
    EXPECT_FALSE((*stopped)->silent);
}

// A question to the tool that never ends is ended after the whole-run limit, however much the
// tool keeps printing, with a sentence; an install (a run of its own kind) has no such limit.
TEST(PcGamesRunner, AToolThatKeepsPrintingIsEndedAfterTheWholeRunLimit) {
    ToolRuns r;
    r.scenario({{"legendary list --third-party", {{"chatter", true}}}});
    async::ManualClock clock;
    async::ScopedClock use(clock);
    auto list = async::spawn([s = r.state](async::CancelToken) {
        return run_tool(s, "epic", {"list", "--third-party"});
    });
    ASSERT_TRUE(clock.await_sleepers(2)); // the silence's look and the whole run's limit
    ASSERT_TRUE(r.store_running("epic"));
    // One second short of the limit the run must still be going: the tool's printing keeps the
    // silence limit from ending it first.
    clock.advance(kToolRunLimit - std::chrono::seconds(1));
    ASSERT_TRUE(clock.await_sleepers(2));
    EXPECT_TRUE(r.store_running("epic"));
    clock.advance(std::chrono::seconds(1));
    const auto ended = async::block_on(list.join());
    ASSERT_TRUE(ended);
    ASSERT_FALSE(*ended);
    // The sentence differs from the one for silence, so this also shows which of the two limits
    // ended the run.
    EXPECT_EQ(ended->error(), kToolOverran);
    EXPECT_FALSE(r.store_running("epic"));
}

// However long a line without a break, what the run holds stays near the collection cap: the line
// is handed on in pieces that never split a character.
TEST(PcGamesRunner, AnEndlessLineIsPassedOnInPiecesAndMemoryStaysBounded) {
    Runs r;
    struct Case {
        std::string script;
        std::size_t bytes;
    };
    // Neither script sends a line break. The first writes 64 pieces of one megabyte. The second
    // writes 700,000 letters of two bytes each, 1,400,000 bytes, so that a careless cut could fall
    // inside a letter.
    const Case cases[] = {
        {"import sys\nfor _ in range(64): sys.stdout.buffer.write(b'A' * (1 << 20))\n", 64u << 20},
        {"import sys\nsys.stdout.write('\u00e9' * 700000)\n", 1'400'000u},
    };
    for (const auto& c : cases) {
        std::size_t total = 0, longest = 0;
        bool whole = true;
        auto run = r.run({"/usr/bin/python3", "-c", c.script}, {}, std::nullopt,
                         [&](std::string_view piece) {
                             // The sum shows that no byte is lost or sent twice, and the longest
                             // piece how much was held at once. Validity is checked for each
                             // piece, because a letter split between two would be whole again once
                             // they were joined.
                             total += piece.size();
                             longest = std::max(longest, piece.size());
                             whole = whole && utf8::valid(piece);
                         });
        EXPECT_TRUE(run.success);
        EXPECT_EQ(total, c.bytes);
        EXPECT_LE(longest, 524'288u + 8'192u);
        EXPECT_TRUE(whole);
        // The collected text stays within two megabytes, although the first script writes 64.
        EXPECT_LE(run.out.size(), 2u << 20);
    }
}

} // namespace
} // namespace vt::pcgames
