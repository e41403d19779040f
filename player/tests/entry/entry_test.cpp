// The built vantrel-retro run as a process: each bad command line and launch file gives its one
// line on standard error and exit 2 with no log; a readable launch file opens the log, whose
// lines tell the mode, "unknown mode …" and "exit 2"; a crash and a panic end the log with their
// lines.
#include "tree_path.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

// Handed to posix_spawn, so the child runs with the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kPlayer = vt::test::tree_path(VT_STAGE_DIR) + "/vantrel-retro";
const std::string kUsage =
    "usage: vantrel-retro play|headless --config <launch.json> [--frames N]\n";

// How one finished child ended and what it wrote. The status is waitpid's raw value, not an exit
// code, so it has to be read through the wait macros.
struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
    // False for a child killed by a signal: WEXITSTATUS means something only once WIFEXITED holds.
    bool exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// Stream buffer iterators keep blanks and line ends, so output can be compared byte for byte. A
// file that can't be opened reads as empty.
std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a temporary folder of its own for launch files, captured output and logs.
class Entry : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vt-retro-entry-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program with the arguments after its path; standard output and error to files.
    Outcome run(const std::string& program, std::vector<std::string> arguments) {
        // The program path becomes argument 0. The pointers below are taken only after this
        // insertion, because it moves the strings.
        arguments.insert(arguments.begin(), program);
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        // The spawned program finds the end of its arguments by this null pointer.
        argv.push_back(nullptr);
        const std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child opens both files itself as descriptors 1 and 2. Truncating them matters
        // because one test calls run several times with the same two files.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        pid_t pid = 0;
        Outcome result;
        // posix_spawn returns its error number instead of setting errno, so 0 is the only success.
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The files are read only after the child has ended, when its output is complete.
        EXPECT_EQ(waitpid(pid, &result.status, 0), pid);
        result.out = contents(out);
        result.err = contents(err);
        return result;
    }

    // A launch file with the required keys, its log in `logs`.
    std::string launch_file(const std::string& logs, const char* name = "launch.json") {
        // A second call with the same name overwrites the earlier launch file, which the loops
        // below rely on.
        const fs::path path = dir_ / name;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned. The folder name goes in without JSON escaping and must hold no
        // quote or backslash.
        std::ofstream(path) << R"({"rom":"/games/Racer (USA).sfc","core":"/cores/snes9x.so",)"
                            << R"("title":"Racer","infoDir":"/i","systemDir":"/s","saveDir":"/v",)"
                            << R"("stateDir":"/st","logDir":")" << logs
                            << R"(","screenshot":"/p.png","vantrelPid":1})";
        return path.string();
    }

    // A missing log gives an empty list, so the callers assert the line count before they index.
    std::vector<std::string> log_lines(const fs::path& logs) {
        std::ifstream in(logs / "vantrel-retro.log");
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    fs::path dir_;
};

// A log line's text after its stamp, checking the stamp's layout.
std::string text_of(const std::string& line) {
    // The stamp is eight columns in brackets, blanks or digits with a digit last, then one space:
    // "[      12] exit 2" gives "exit 2".
    static const std::regex stamped(R"(\[[ 0-9]{7}[0-9]\] (.*))");
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, stamped)) << line;
    // A line without a stamp comes back whole, so the caller's comparison shows it too.
    return m.size() > 1 ? m[1].str() : line;
}

TEST_F(Entry, ABadCommandLineGivesTheUsageAndExit2) {
    const std::string good = launch_file((dir_ / "logs").string());
    // The last row names a readable launch file but joins it with "=", which doesn't count as the
    // option, so the usage is still printed.
    const std::vector<std::string> bad[] = {
        {}, {"play"}, {"play", "--config"}, {"play", "--config=" + good}};
    for (const auto& arguments : bad) {
        const Outcome r = run(kPlayer, arguments);
        EXPECT_TRUE(r.exited(2)) << arguments.size();
        EXPECT_EQ(r.err, kUsage);
        EXPECT_EQ(r.out, "");
    }
    // The good launch file names this folder; its absence shows that no log was opened.
    EXPECT_FALSE(fs::exists(dir_ / "logs"));
}

TEST_F(Entry, AnUnreadableLaunchFileGivesOneLineAndNoLog) {
    const std::string logs = (dir_ / "logs").string();
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    };
    const std::string missing = (dir_ / "missing.json").string();
    // The expected column is that of the 5. With L as the length of the logs path, the path fills
    // columns 12 to 11 + L, its closing quote is at 12 + L, the comma at 13 + L, "rom" takes 14 +
    // L to 18 + L, and the 5 follows a blank at 20 + L.
    const std::string syntax = write("syntax.json", "{\"logDir\":\"" + logs + "\",\"rom\" 5}");
    // Here the error is reported at the closing brace, right after the path's closing quote: 13 +
    // L.
    const std::string no_rom = write("no_rom.json", "{\"logDir\":\"" + logs + "\"}");
    const std::string bad_utf8 = write("utf8.json", "{\"logDir\":\"\xFF\"}");
    // The byte order mark is valid UTF-8, so it passes that check and fails as JSON at the very
    // first column.
    const std::string bom = write("bom.json", "\xEF\xBB\xBF{}");
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {missing, "No such file or directory (os error 2)"},
        {dir_.string(), "Is a directory (os error 21)"},
        {syntax, "expected `:` at line 1 column " + std::to_string(20 + logs.size())},
        {no_rom, "missing field `rom` at line 1 column " + std::to_string(13 + logs.size())},
        {bad_utf8, "stream did not contain valid UTF-8"},
        {bom, "expected value at line 1 column 1"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(kPlayer, {"play", "--config", c.path});
        EXPECT_TRUE(r.exited(2)) << c.path;
        EXPECT_EQ(r.err, "can't read " + c.path + ": " + c.reason + "\n");
    }
    EXPECT_FALSE(fs::exists(logs));
}

TEST_F(Entry, AnUnknownModeIsLoggedWithTheExitCode) {
    // Neither this folder nor its parent exists yet; the program has to create both to write the
    // log.
    const fs::path logs = dir_ / "retro/logs";
    const std::string good = launch_file(logs.string());
    // Modes compare byte for byte; the first "--config" wins; the mode is argument 1 whatever it
    // is.
    struct Case {
        std::vector<std::string> arguments;
        std::string mode;
    } cases[] = {
        {{"Play", "--config", good}, "Play"},
        {{"PLAY", "--config", good, "--config", "/missing.json"}, "PLAY"},
        {{"--config", good, "play"}, "--config"},
    };
    // All rows share one log folder, yet each run must leave exactly three lines, so a run starts
    // the log afresh instead of appending.
    for (const auto& c : cases) {
        const Outcome r = run(kPlayer, c.arguments);
        EXPECT_TRUE(r.exited(2));
        EXPECT_EQ(r.err, "");
        const auto lines = log_lines(logs);
        ASSERT_EQ(lines.size(), 3u) << c.mode;
        EXPECT_EQ(text_of(lines[0]), "vantrel-retro 0.1.0 " + c.mode + ": /games/Racer (USA).sfc");
        EXPECT_EQ(text_of(lines[1]), "unknown mode " + c.mode);
        EXPECT_EQ(text_of(lines[2]), "exit 2");
    }
}

TEST_F(Entry, AnUnusableLogFolderSendsTheLinesToStandardError) {
    // A regular file sits where the log folder should be, so no log can be made there. The lines
    // then go to standard error without a stamp.
    std::ofstream(dir_ / "logs-file") << "a file, not a folder";
    const Outcome r = run(kPlayer, {"x", "--config", launch_file((dir_ / "logs-file").string())});
    EXPECT_TRUE(r.exited(2));
    EXPECT_EQ(r.err, "vantrel-retro 0.1.0 x: /games/Racer (USA).sfc\nunknown mode x\nexit 2\n");
}

TEST_F(Entry, ACrashEndsTheLogWithItsLineAndKillsTheProcess) {
    // The second crash hits while a log line holds the log lock: the crash line needs no lock.
    struct Case {
        const char* mode;
        const char* address;
    } cases[] = {{"crash", "0x10"}, {"crash-in-log", "0x14"}};
    // A folder for each mode keeps the two logs apart.
    for (const auto& c : cases) {
        const fs::path logs = dir_ / c.mode;
        const Outcome r = run(vt::test::tree_path(VT_CRASH_PROBE),
                              {c.mode, "--config", launch_file(logs.string())});
        // The process must die of the signal itself, not exit after logging it, so that its parent
        // can tell a crash from an ordinary exit.
        ASSERT_TRUE(WIFSIGNALED(r.status)) << c.mode << " " << r.status;
        EXPECT_EQ(WTERMSIG(r.status), SIGSEGV);
        const auto lines = log_lines(logs);
        // Only the opening line and the crash line: no "exit" line follows, and the line being
        // written in the second case never appears.
        ASSERT_EQ(lines.size(), 2u) << c.mode;
        EXPECT_EQ(text_of(lines[0]),
                  "vantrel-retro 0.1.0 " + std::string(c.mode) + ": /games/Racer (USA).sfc");
        // Signal 11 is SIGSEGV on Linux. The second address is the last of five bytes starting at
        // 0x10: 0x10 + 4 = 0x14.
        EXPECT_EQ(text_of(lines[1]), "crashed: signal 11 at " + std::string(c.address) +
                                         " (most likely in the emulator core)");
    }
}

TEST_F(Entry, APanicIsLoggedWithItsPlace) {
    const fs::path logs = dir_ / "logs";
    const Outcome r =
        run(vt::test::tree_path(VT_CRASH_PROBE), {"panic", "--config", launch_file(logs.string())});
    // A failed check ends in an ordinary exit with 101, unlike the crashes above, which end in a
    // signal.
    EXPECT_TRUE(r.exited(101)) << r.status;
    const auto lines = log_lines(logs);
    ASSERT_EQ(lines.size(), 2u);
    // Any line number matches, so editing the probe doesn't break this test; the file name must
    // come without its folder.
    EXPECT_TRUE(std::regex_match(text_of(lines[1]),
                                 std::regex(R"(panic: crash_probe\.cpp:[0-9]+ the probe panics)")))
        << lines[1];
}

} // namespace
