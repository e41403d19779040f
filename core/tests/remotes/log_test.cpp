#include "remotes/log.h"
#include "support/eventually.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace vt {
namespace {
namespace fs = std::filesystem;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// Sets or clears environment variables for one test and puts them back afterwards.
struct Env {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    ~Env() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
            it->second ? ::setenv(it->first.c_str(), it->second->c_str(), 1)
                       : ::unsetenv(it->first.c_str());
    }
};

TEST(RemoteLog, OversizedFileIsDiscardedAtOpen) {
    const std::pair<std::uintmax_t, bool> cases[] = {{1'048'576, true}, {1'048'577, false}};
    for (const auto& [size, kept] : cases) {
        SCOPED_TRACE(size);
        test::ScratchDir dir;
        fs::path file = dir.path() / "vantrel-remote.log";
        std::ofstream(file, std::ios::binary) << std::string(size, 'o');
        auto log = remotes::RemoteLog::open(file);
        log->write_line("first");
        log.reset();

        std::string text = test::slurp(file);
        std::string fresh = text.substr(kept ? size : 0);
        if (kept) {
            EXPECT_EQ(text.substr(0, size), std::string(size, 'o'));
        }
        auto lines = lines_of(fresh);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(std::regex_match(
            lines[0], std::regex(R"(---- Vantrel started \d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
            << lines[0];
        EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d\d:\d\d:\d\d\.\d{3} first)")))
            << lines[1];
    }
}

TEST(RemoteLog, RunStopsAfterTheLineThatCrossesTheBudget) {
    test::ScratchDir dir;
    fs::path file = dir.path() / "vantrel-remote.log";
    auto log = remotes::RemoteLog::open(file);
    const std::string text(1000, 'x');
    for (int i = 0; i < 600; ++i)
        log->write_line(text);
    // Before line 525 the run had written 524,000 bytes (not past 524,288); before line 526,
    // 525,000.
    auto lines = lines_of(test::slurp(file));
    ASSERT_EQ(lines.size(), 1u + 525u);
    EXPECT_EQ(lines.back().substr(13), text);

    // The next run starts afresh with its own budget.
    log = remotes::RemoteLog::open(file);
    log->write_line("again");
    lines = lines_of(test::slurp(file));
    ASSERT_EQ(lines.size(), 528u);
    EXPECT_EQ(lines.back().substr(13), "again");
}

// Queued lines go out on the log's own thread, in the order given, each with the time it was
// given; a line written at once comes after every line queued before it, and closing the log
// writes what is still queued.
TEST(RemoteLog, QueuedLinesKeepTheirOrderAndNoneIsLost) {
    test::ScratchDir dir;
    fs::path file = dir.path() / "vantrel-remote.log";
    auto log = remotes::RemoteLog::open(file);
    std::vector<std::string> expected;
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 20; ++i) {
            expected.push_back("press " + std::to_string(round) + "." + std::to_string(i));
            log->queue_line(expected.back());
        }
        expected.push_back("now " + std::to_string(round));
        log->write_line(expected.back());
        // Everything before a line written at once is in the file when it returns.
        const auto lines = lines_of(test::slurp(file));
        ASSERT_EQ(lines.size(), 1 + expected.size());
        EXPECT_EQ(lines.back().substr(13), expected.back());
    }
    for (int i = 0; i < 500; ++i) {
        expected.push_back("tail " + std::to_string(i));
        log->queue_line(expected.back());
    }
    log.reset();
    const auto lines = lines_of(test::slurp(file));
    ASSERT_EQ(lines.size(), 1 + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(std::regex_match(lines[1 + i], std::regex(R"(\d\d:\d\d:\d\d\.\d{3} .*)")));
        EXPECT_EQ(lines[1 + i].substr(13), expected[i]);
    }

    // flush writes the queue without closing; a log without a file queues nothing.
    log = remotes::RemoteLog::open(file);
    log->queue_line("flushed");
    log->flush();
    EXPECT_EQ(lines_of(test::slurp(file)).back().substr(13), "flushed");
    auto none = remotes::RemoteLog::open(std::nullopt);
    none->queue_line("dropped");
    none->flush();
}

// The writer thread writes a burst of queued lines by itself, in order, and a line queued after
// the burst went out wakes it again.
TEST(RemoteLog, TheWriterWritesQueuedLinesByItself) {
    test::ScratchDir dir;
    fs::path file = dir.path() / "vantrel-remote.log";
    auto log = remotes::RemoteLog::open(file);
    std::vector<std::string> expected;
    const auto written = [&] {
        const auto lines = lines_of(test::slurp(file));
        if (lines.size() != 1 + expected.size()) return false;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (lines[1 + i].substr(13) != expected[i]) return false;
        return true;
    };
    for (int i = 0; i < 300; ++i) {
        expected.push_back("press " + std::to_string(i));
        log->queue_line(expected.back());
    }
    EXPECT_TRUE(test::eventually(written));
    expected.push_back("later");
    log->queue_line(expected.back());
    EXPECT_TRUE(test::eventually(written));
}

// The process's log writes its queued lines when the process exits. The child is this program
// started again for this test alone (a fresh process log); it finds the parent's folder in the
// environment it inherits.
TEST(RemoteLogDeathTest, TheProcessLogsQueuedLinesReachTheFileAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::optional<test::ScratchDir> scratch;
    fs::path runtime;
    Env env;
    if (const char* parent = std::getenv("VT_TEST_EXIT_LOG_DIR")) {
        runtime = parent;
    } else {
        runtime = scratch.emplace().path();
        env.set("VT_TEST_EXIT_LOG_DIR", runtime.string());
    }
    env.set("XDG_RUNTIME_DIR", runtime.string());
    EXPECT_EXIT(
        {
            for (int i = 0; i < 2000; ++i)
                remotes::log_line_soon("press " + std::to_string(i));
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    const auto lines = lines_of(test::slurp(runtime / "vantrel" / "vantrel-remote.log"));
    ASSERT_EQ(lines.size(), 2001u);
    EXPECT_EQ(lines.back().substr(13), "press 1999");
}

TEST(RemoteLog, NeverWritesThroughALinkOrWithoutAFile) {
    test::ScratchDir dir;
    fs::path target = dir.path() / "target";
    std::ofstream(target) << "keep";
    fs::path file = dir.path() / "vantrel-remote.log";
    fs::create_symlink(target, file);
    auto log = remotes::RemoteLog::open(file);
    EXPECT_FALSE(log->is_open());
    log->write_line("dropped");
    EXPECT_EQ(test::slurp(target), "keep");

    auto nowhere = remotes::RemoteLog::open(dir.path() / "target" / "vantrel-remote.log");
    EXPECT_FALSE(nowhere->is_open());
    nowhere->write_line("dropped");
    auto no_path = remotes::RemoteLog::open(std::nullopt);
    no_path->write_line("dropped");

    fs::path fresh = dir.path() / "fresh.log";
    remotes::RemoteLog::open(fresh);
    EXPECT_EQ(mode_of(fresh), 0600u);
}

TEST(RemoteLog, PrivateFolderPerUser) {
    test::ScratchDir runtime, tmp;
    Env env;
    env.set("XDG_RUNTIME_DIR", runtime.path().string());
    env.set("TMPDIR", tmp.path().string());
    EXPECT_EQ(remotes::private_runtime_folder(), runtime.path() / "vantrel");
    EXPECT_EQ(mode_of(runtime.path() / "vantrel"), 0700u);
    EXPECT_EQ(remotes::log_path(), runtime.path() / "vantrel" / "vantrel-remote.log");

    env.set("XDG_RUNTIME_DIR", std::nullopt);
    const fs::path own = tmp.path() / ("vantrel-" + std::to_string(::geteuid()));
    EXPECT_EQ(remotes::private_runtime_folder(), own);
    EXPECT_EQ(mode_of(own), 0700u);

    ::chmod(own.c_str(), 0777); // opened up by someone: taken back
    EXPECT_EQ(remotes::private_runtime_folder(), own);
    EXPECT_EQ(mode_of(own), 0700u);

    fs::remove(own);
    test::ScratchDir elsewhere;
    fs::create_directory_symlink(elsewhere.path(), own); // a planted link is refused
    EXPECT_EQ(remotes::private_runtime_folder(), std::nullopt);

    fs::remove(own);
    std::ofstream(own) << "not a folder";
    EXPECT_EQ(remotes::private_runtime_folder(), std::nullopt);
}

} // namespace
} // namespace vt
