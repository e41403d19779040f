// The crash handlers, in a child process that dies of the signal.
#include "platform/crash.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// Checks the crash handlers by letting death-test children install them and die of a signal, then
// reading in the parent the log and dump they left behind. The deaths happen inside EXPECT_EXIT,
// so the test process itself lives on to look at the result. The folder on disk is what carries
// evidence from child to parent, which is why each test removes it before the first child runs and
// again only after the last read.
std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Exit codes 3 and 4 stand for a failed install and a signal that was survived. Neither is a death
// by signal, so KilledBySignal fails the test in both cases.
[[noreturn]] void crash_in(const std::string& folder, int how) {
    if (!vt::platform::crash::install(folder)) std::_Exit(3);
    if (how == SIGABRT) std::abort();
    std::raise(how);
    std::_Exit(4);
}

[[noreturn]] void overflow_a_worker(const std::string& folder) {
    if (!vt::platform::crash::install(folder)) std::_Exit(3);
    vt::platform::crash::overflow_a_worker_stack();
    std::_Exit(4);
}

// Without its own alternate stack the handler can't run on the overflowed thread, and the
// process dies with no record.
TEST(CrashDeathTest, StackOverflowOnAWorkerThreadIsLogged) {
    auto folder =
        std::filesystem::temp_directory_path() / ("vt-overflow-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    EXPECT_EXIT(overflow_a_worker(folder.string()), testing::KilledBySignal(SIGSEGV), "");
    const std::string log = read(folder / "vantrel-crash.log");
    EXPECT_NE(log.find(" crash SIGSEGV (11) at 0x"), std::string::npos) << log;
    std::filesystem::remove_all(folder);
}

TEST(CrashDeathTest, AbortWritesRecordWithoutAccessLineAndDiesOfTheSignal) {
    auto folder = std::filesystem::temp_directory_path() / ("vt-crash-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    // The parent folder was just removed, so install has to create two levels, and the second run
    // finds them already there with one record in the log.
    EXPECT_EXIT(crash_in(folder.string() + "/nested", SIGABRT), testing::KilledBySignal(SIGABRT),
                "");
    EXPECT_EXIT(crash_in(folder.string() + "/nested", SIGABRT), testing::KilledBySignal(SIGABRT),
                "");

    auto dir = folder / "nested";
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::string log = read(dir / "vantrel-crash.log");
    std::size_t first = log.find(" crash SIGABRT (6) at 0x");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(" crash SIGABRT (6)", first + 1), std::string::npos)
        << "two crashes, two records";
    // rfind from position 0 can match only at the very start, so this is a starts-with test.
    EXPECT_EQ(log.rfind("\n20", 0), 0u) << "each record starts with an empty line";
    EXPECT_EQ(log.find("access"), std::string::npos);
    EXPECT_NE(log.find("  [sp+0x"), std::string::npos) << "stack lines name their modules";
    EXPECT_NE(log.find("libc.so"), std::string::npos);

    std::string dump = read(dir / "vantrel-crash.dmp");
    EXPECT_EQ(dump.rfind("VANTREL-CRASH-DUMP 1\nsignal 6\n", 0), 0u);
    EXPECT_NE(dump.find("\nrip 0x"), std::string::npos);
    EXPECT_NE(dump.find("\nmodules\n"), std::string::npos);
    // The closing line shows that the dump was written through to its end.
    EXPECT_EQ(dump.substr(dump.size() - 4), "end\n");
    std::filesystem::remove_all(folder);
}

} // namespace
