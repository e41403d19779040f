// The process tree: the passes and filter over made-up lists, the reading of "/proc/<pid>/stat",
// and the ending of real sh chains (one root exiting first, one in a session of its own).
#include "platform/process.h"
#include "platform/process_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

using namespace vt::platform;
using namespace std::chrono_literals;

namespace {

std::set<ProcessId> sorted(const std::unordered_set<ProcessId>& s) {
    return {s.begin(), s.end()};
}

// pid, ppid, group, start, session
ProcessEntry entry(ProcessId pid, ProcessId ppid, std::uint64_t start = 10, ProcessId group = 0,
                   ProcessId session = 0) {
    return {pid, ppid, group, start, session};
}

} // namespace

TEST(PlatformProcessTree, PassesAndFilterOverAList) {
    struct Case {
        const char* what;
        std::vector<ProcessEntry> entries;
        std::vector<ProcessId> roots;
        bool groups;
        std::set<ProcessId> tree;
    };
    const Case cases[] = {
        {"no children", {entry(5, 1), entry(6, 1)}, {5}, false, {}},
        {"an empty list of roots", {entry(5, 1), entry(6, 5)}, {}, false, {}},
        {"a chain, root given twice",
         {entry(5, 1), entry(6, 5), entry(7, 6)},
         {5, 5},
         false,
         {6, 7}},
        {"a child listed before its parent",
         {entry(8, 7), entry(7, 6), entry(6, 5)},
         {5},
         false,
         {6, 7, 8}},
        // The root is gone; its children still name it.
        {"a root that exited", {entry(6, 5), entry(7, 6)}, {5}, false, {6, 7}},
        {"a root below another root", {entry(5, 1), entry(6, 5), entry(7, 6)}, {5, 6}, false, {7}},
        {"pid 0 is never added", {entry(5, 1), entry(0, 5)}, {5}, false, {}},
        // Process 6 started before process 5 did: 5 is a recycled id, 6 a stranger.
        {"a recycled parent id",
         {entry(5, 1, 100), entry(6, 5, 50), entry(7, 5, 100)},
         {5},
         false,
         {7}},
        {"group members only when asked",
         {entry(5, 1, 10, 5), entry(9, 1, 20, 5), entry(10, 9, 30, 5)},
         {5},
         false,
         {}},
        {"group members and their children",
         {entry(5, 1, 10, 5), entry(9, 1, 20, 5), entry(10, 9, 30, 0), entry(11, 1, 5, 5)},
         {5},
         true,
         {9, 10}},
        // A game that made a group of its own after its launcher (the session's leader) exited.
        {"session members",
         {entry(9, 1, 20, 9, 5), entry(10, 9, 30, 9, 5), entry(12, 1, 20, 12, 6)},
         {5},
         true,
         {9, 10}},
        {"a session named by a recycled id",
         {entry(5, 1, 100, 5, 5), entry(9, 1, 20, 9, 5)},
         {5},
         true,
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sorted(tree_of(c.entries, c.roots, c.groups)), c.tree) << c.what;
}

TEST(PlatformProcessTree, ReadsTheStatLine) {
    const auto e = parse_process_stat(
        "4242 (a (tricky) name) S 17 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654 "
        "2445312 200 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->pid, 4242u);
    EXPECT_EQ(e->ppid, 17u);
    EXPECT_EQ(e->group, 4242u);
    EXPECT_EQ(e->session, 4242u);
    EXPECT_EQ(e->start, 987654u);
    EXPECT_FALSE(e->zombie);
    const auto zombie =
        parse_process_stat("7 (z) Z 1 7 7 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 55 0 0 0 0 0 0 0 0");
    ASSERT_TRUE(zombie);
    EXPECT_TRUE(zombie->zombie);
    EXPECT_EQ(zombie->start, 55u);
    for (const char* bad :
         {"", "12 (x) S 1 2", "x (y) S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19"})
        EXPECT_FALSE(parse_process_stat(bad)) << bad;

    const auto all = process_snapshot();
    const auto me = std::find_if(all.begin(), all.end(), [](const ProcessEntry& p) {
        return p.pid == ProcessId(::getpid());
    });
    ASSERT_NE(me, all.end());
    EXPECT_EQ(me->ppid, ProcessId(::getppid()));
    EXPECT_EQ(me->session, ProcessId(::getsid(0)));
    EXPECT_LE(me->start, process_clock_now());
}

namespace {

bool alive(ProcessId pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && line.compare(close + 2, 1, "Z") != 0;
}

bool gone_soon(ProcessId pid) {
    for (int i = 0; i < 100 && alive(pid); ++i)
        std::this_thread::sleep_for(20ms);
    return !alive(pid);
}

// The pids a chain's script wrote, one a line, once it has written `count` of them.
std::vector<ProcessId> read_pids(const std::string& file, std::size_t count) {
    std::vector<ProcessId> pids;
    for (int i = 0; i < 250 && pids.size() < count; ++i) {
        std::this_thread::sleep_for(20ms);
        pids.clear();
        std::ifstream in(file);
        for (ProcessId p; in >> p;)
            pids.push_back(p);
    }
    return pids;
}

} // namespace

TEST(PlatformProcessTree, EndsAChainBelowALiveRootButNotTheRoot) {
    const std::string file = testing::TempDir() + "vt-tree-" + std::to_string(::getpid());
    // The root sh starts a child sh that starts a sleep; both write their pids.
    auto root = Process::spawn(
        {"/bin/sh", "-c",
         "sh -c 'sleep 300 & echo $! >>" + file + "; echo $$ >>" + file + "; wait' & wait"});
    ASSERT_TRUE(root) << root.error();
    const auto pids = read_pids(file, 2);
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_EQ(sorted(process_tree({root->pid()})), std::set<ProcessId>(pids.begin(), pids.end()));

    kill_process_tree({root->pid()});
    for (const ProcessId p : pids)
        EXPECT_TRUE(gone_soon(p)) << p;
    // The root only sees its children end.
    const auto end = root->wait_for(5s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->signal, 0);
    std::remove(file.c_str());
}

TEST(PlatformProcessTree, ASessionRootThatExitedFirstStillHasItsGroupEnded) {
    const std::string file = testing::TempDir() + "vt-tree-s-" + std::to_string(::getpid());
    // setsid makes the root a session and group leader; its sleep outlives it and is re-parented.
    auto root = Process::spawn(
        {"/usr/bin/setsid", "/bin/sh", "-c", "sleep 300 & echo $! >" + file + "; exit 0"});
    ASSERT_TRUE(root) << root.error();
    const auto root_pid = root->pid();
    const auto end = root->wait_for(5s);
    ASSERT_TRUE(end);
    const auto pids = read_pids(file, 1);
    ASSERT_EQ(pids.size(), 1u);
    ASSERT_TRUE(alive(pids[0]));
    // Its parent is no longer the root, so only the group finds it.
    EXPECT_TRUE(process_tree({root_pid}).empty());
    kill_process_tree({root_pid});
    EXPECT_TRUE(gone_soon(pids[0]));
    std::remove(file.c_str());
}

TEST(PlatformProcessTree, AChildInAGroupOfItsOwnIsFoundAndEndedByItsSession) {
    const std::string file = testing::TempDir() + "vt-tree-g-" + std::to_string(::getpid());
    const auto before = process_clock_now();
    // The sleep leaves the root's group (setsid's session stays) and outlives the root.
    SpawnOptions options;
    options.new_session = true;
    auto root = Process::spawn({"/usr/bin/python3", "-c",
                                "import os, subprocess\n"
                                "p = subprocess.Popen(['sleep', '300'], preexec_fn=lambda: "
                                "os.setpgid(0, 0))\n"
                                "open('" +
                                    file + "', 'w').write(str(p.pid))\n"},
                               options);
    ASSERT_TRUE(root) << root.error();
    const auto root_pid = root->pid();
    ASSERT_TRUE(root->wait_for(5s));
    const auto pids = read_pids(file, 1);
    ASSERT_EQ(pids.size(), 1u);
    ASSERT_TRUE(alive(pids[0]));
    const auto all = process_snapshot();
    const auto game = std::find_if(all.begin(), all.end(),
                                   [&](const ProcessEntry& p) { return p.pid == pids[0]; });
    ASSERT_NE(game, all.end());
    EXPECT_NE(game->group, root_pid);
    EXPECT_EQ(game->session, root_pid);
    EXPECT_GE(game->start, before);
    EXPECT_EQ(sorted(tree_of(all, {root_pid}, true)), std::set<ProcessId>{pids[0]});
    kill_process_tree({root_pid});
    EXPECT_TRUE(gone_soon(pids[0]));
    std::remove(file.c_str());
}

TEST(PlatformProcessTree, AChildCanLeadItsOwnSessionWithItsStreamsOnPipes) {
    SpawnOptions options;
    options.stdout_pipe = options.stderr_pipe = options.stdin_pipe = true;
    options.new_session = true;
    options.environment = {{"VT_A", "1"}, {"VT_B", "2"}, {"VT_A", "3"}};
    auto child = Process::spawn(
        {"/bin/sh", "-c", "read x; echo \"$x $VT_A $VT_B\" >&2; cut -d' ' -f6 /proc/$$/stat"},
        options);
    ASSERT_TRUE(child) << child.error();
    const int in = child->take_input(), out = child->take_output(), err = child->take_error();
    ASSERT_TRUE(in >= 0 && out >= 0 && err >= 0);
    EXPECT_EQ(child->take_input(), -1);
    ASSERT_EQ(::write(in, "hi\n", 3), 3);
    ::close(in);
    auto slurp_fd = [](int fd) {
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            text.append(buffer, std::size_t(n));
        ::close(fd);
        return text;
    };
    EXPECT_EQ(slurp_fd(err), "hi 3 2\n");
    EXPECT_EQ(slurp_fd(out), std::to_string(child->pid()) + "\n"); // its session's id
    const auto end = child->wait_for(5s);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->exit_code, 0);
}

TEST(PlatformProcessTree, ReadsAProcesssArgumentsEmptyOnesIncluded) {
    const std::vector<std::string> argv{"/bin/sh", "-c", "sleep 300; :", "sh", "", "x y"};
    auto child = Process::spawn(argv);
    ASSERT_TRUE(child) << child.error();
    // The command line is the new program's once it has replaced the spawning one.
    std::vector<std::string> seen;
    for (int i = 0; i < 500 && seen != argv; ++i) {
        seen = process_arguments(child->pid());
        if (seen != argv) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(seen, argv);
    // Its sleep holds the test's output open, so it is ended too: once the shell has started it,
    // or a tree taken before the fork would miss it.
    for (int i = 0; i < 500 && process_tree({child->pid()}).size() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    kill_process_tree({child->pid()});
    child->kill();
    child->wait();
    EXPECT_TRUE(process_arguments(child->pid()).empty());
}
