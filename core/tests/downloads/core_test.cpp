// Downloads in a started core: "downloads.add" through vt_call's road into the configured
// folder with "downloadDone"; pause and resume over Range; a child core killed mid-transfer and
// started again; a child core whose writes hit RLIMIT_FSIZE.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "downloads/state.h"
#include "file_server.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/reply.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

// Checks downloads end to end against a running core, both in this process and in child processes.
// The in-process test sends commands with reply() and watches the posted events. The cases that
// need a killed process or a process-wide limit run this binary again through start_child, and the
// parent follows the child only through the files it leaves and the server's log of ranges.
// configure_folder has to come before the core starts, so that the setting is there to be loaded,
// and a child has to be ended with end_child because it otherwise sleeps for two minutes.
extern char** environ;

namespace vt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Capture;
using test::file_bytes;
using test::reply;

// The condition is tried before the clock is read, so it runs at least once whatever the limit. It
// may run many times and has to bear repetition.
bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds limit = 20s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ok()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Compares whole messages, so the expected text has to match the event's JSON exactly, key order
// and spacing included.
bool posted(const std::string& text) {
    for (const auto& t : Capture::instance().texts())
        if (t == text) return true;
    return false;
}

// Makes the data folder only; the films folder is left for the download to create.
void configure_folder(const fs::path& data, const fs::path& films) {
    fs::create_directories(data);
    test::spit(data / "prefs.json", Json{{"player", {{"downloadFolder", films.string()}}}}.dump());
}

// A child may not have written the file yet, so a read or parse that throws counts as "no entry"
// and the caller polls again. Exactly one entry is required, which makes list[0] the download the
// test added.
std::optional<Json> stored_entry(const fs::path& data) {
    try {
        const Json list = Json::parse(test::slurp(data / "downloads.json"));
        if (list.is_array() && list.size() == 1) return list[0];
    } catch (...) {
    }
    return std::nullopt;
}

Json add_args(const std::string& video, const std::string& url) {
    return {{"meta", {{"name", "Film " + video}}}, {"videoId", video}, {"url", url}};
}

TEST(DownloadsInCore, DownloadsIntoTheConfiguredFolderAndResumesOverRange) {
    test::FileServer server;
    test::ScratchDir dir;
    const auto films = dir / "films";
    configure_folder(dir / "data", films);
    bridge::set_poster(&Capture::post);
    bridge::set_port(9);
    test::start_core(dir / "data", dir / "cache", "0.3.12");

    const Json added = reply("downloads.add", add_args("tt1", server.url("ok")));
    ASSERT_EQ(added["ok"], true) << added.dump();
    const std::string id = added["v"];
    ASSERT_TRUE(eventually(
        [&] { return posted(R"({"t":"e","n":"downloadDone","v":{"id":")" + id + R"("}})"); }));
    EXPECT_EQ(test::slurp(films / "Film tt1.mkv"), file_bytes(0, server.size()));
    // The list holds urls and request headers, so only its owner may read it.
    EXPECT_EQ(test::mode_of(dir / "data" / "downloads.json"), 0600u);
    EXPECT_TRUE(test::slurp(dir / "data" / "downloads.json").starts_with("[\n  {\n    \"id\""));

    const Json second = reply("downloads.add", add_args("tt2", server.url("hold")));
    const std::string paused = second["v"];
    auto state = downloads::current();
    ASSERT_TRUE(state);
    // Pausing before all 1000 bytes are counted could leave a shorter partial file, and the resume
    // would then ask for another offset. The lock is needed because the transfer changes the items
    // while this test polls.
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(state->items_lock);
        return state->items.back().received >= 1000;
    }));
    EXPECT_EQ(reply("downloads.pause", {{"id", paused}})["v"], nullptr);
    // The order matters: released before the pause, the first request could run to its end; left
    // unreleased, the resumed one would stop again after 1000 more bytes.
    server.release();
    reply("downloads.resume", {{"id", paused}});
    ASSERT_TRUE(eventually(
        [&] { return posted(R"({"t":"e","n":"downloadDone","v":{"id":")" + paused + R"("}})"); }));
    // Bytes 0 to 999 are already there, so the first one still wanted is 1000.
    EXPECT_EQ(server.ranges().back(), "bytes=1000-");
    EXPECT_EQ(test::slurp(films / "Film tt2.mkv"), file_bytes(0, server.size()));
    const Json listed = reply("downloads.list", Json::object())["v"];
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], paused);
    EXPECT_TRUE(test::first_update_check_ended());
}

// A child core: this program again, running only DownloadsChild.Run with the task in its
// environment. It runs until the parent ends it.
pid_t start_child(const std::string& task, const fs::path& data, const std::string& url) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("VT_DOWNLOADS_CHILD=" + task);
    env.push_back("VT_DOWNLOADS_DATA=" + data.string());
    env.push_back("VT_DOWNLOADS_URL=" + url);
    // envp only points into the strings of env, so env has to be complete first: another push_back
    // could move them and leave the pointers dangling.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=DownloadsChild.Run";
    std::vector<char*> argv{self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number instead of setting errno; 0 means success.
    EXPECT_EQ(posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
}

// SIGKILL leaves the core no chance to save or close anything, as in a crash. waitpid then reaps
// the process, so it's gone before the caller goes on.
void end_child(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST(DownloadsChild, Run) {
    const char* task = std::getenv("VT_DOWNLOADS_CHILD");
    if (!task) GTEST_SKIP() << "only as a child core";
    const fs::path data = std::getenv("VT_DOWNLOADS_DATA");
    if (std::string(task) == "fsize") {
        // Writes past 30,000 bytes fail with EFBIG instead of killing the process.
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit applies to each file separately: the 100,000-byte film can't be finished, but
        // the small downloads.json can still record the failure. It covers the whole process,
        // hence the child.
        rlimit limit{30'000, 30'000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    bridge::set_poster(&Capture::post);
    bridge::set_port(3);
    test::start_core(data, data.parent_path() / "cache", "0.3.12");
    // A restart adds nothing and never reads the url, so its transfer can only come from the
    // stored list.
    if (std::string(task) != "restart")
        reply("downloads.add", add_args("tt1", std::getenv("VT_DOWNLOADS_URL")));
    std::this_thread::sleep_for(120s);
}

TEST(DownloadsInCore, KilledMidTransferTheRestartResumesFromThePartialFile) {
    test::FileServer server;
    test::ScratchDir dir;
    const auto films = dir / "films";
    configure_folder(dir / "data", films);
    const pid_t first = start_child("add", dir / "data", server.url("hold"));
    // While the partial file doesn't exist, file_size returns the largest value of its type, which
    // isn't 1000, so polling goes on.
    ASSERT_TRUE(eventually([&] {
        std::error_code ec;
        return fs::file_size(films / "Film tt1.mkv.part", ec) == 1000;
    }));
    end_child(first);
    // Released only once the first child is dead, so that child can't receive more than its 1000
    // bytes.
    server.release();

    const pid_t second = start_child("restart", dir / "data", "");
    const bool finished = eventually([&] {
        auto entry = stored_entry(dir / "data");
        return entry && (*entry)["status"] == "done";
    });
    // Ended before the assertion, so a failed wait doesn't leave the child running.
    end_child(second);
    ASSERT_TRUE(finished);
    // Two requests in all: the first without a Range header, the second from byte 1000 on. A
    // restart from zero would log another empty string.
    EXPECT_EQ(server.ranges(), (std::vector<std::string>{"", "bytes=1000-"}));
    EXPECT_EQ(test::slurp(films / "Film tt1.mkv"), file_bytes(0, server.size()));
    EXPECT_EQ((*stored_entry(dir / "data"))["received"], server.size());
}

TEST(DownloadsInCore, AWriteFailureUnderTheFileSizeLimitFailsTheDownload) {
    test::FileServer server;
    test::ScratchDir dir;
    const auto films = dir / "films";
    configure_folder(dir / "data", films);
    const pid_t child = start_child("fsize", dir / "data", server.url("ok"));
    std::optional<Json> entry;
    const bool failed = eventually([&] {
        entry = stored_entry(dir / "data");
        return entry && (*entry)["status"] == "failed";
    });
    end_child(child);
    ASSERT_TRUE(failed);
    EXPECT_EQ((*entry)["error"], "Couldn't write the file (is the disk full?): File too large");
    // The write that crosses the limit is cut off at 30,000 bytes and the next one fails. What was
    // written stays under the .part name, and the final name never appears.
    EXPECT_EQ(fs::file_size(films / "Film tt1.mkv.part"), 30'000u);
    EXPECT_FALSE(fs::exists(films / "Film tt1.mkv"));
}

} // namespace
} // namespace vt
