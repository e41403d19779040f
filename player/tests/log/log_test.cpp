// The log's line layout, and the file or standard error it writes to.
#include "log/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <thread>

namespace vt::retro_player::log {
namespace {

namespace fs = std::filesystem;

// Pins down how a log line is built from a millisecond count and a text, and where it ends up
// after the log has been opened. The folder tests share a temporary directory made before each
// test and removed after it. They open the log there, write through the public calls and read the
// file back, so the open must come before the writes that it is to catch.
TEST(LogLine, StampsAreRightAlignedInEightColumns) {
    struct Case {
        std::uint64_t ms;
        const char* text;
        const char* line;
    } cases[] = {
        {5, "x", "[       5] x\n"},
        {1234567, "x", "[ 1234567] x\n"},
        {99999999, "x", "[99999999] x\n"},
        {100000000, "x", "[       0] x\n"},
        {1700000012345, "x", "[   12345] x\n"},
        {5, "", "[       5] \n"},
        {5, "a\r\n", "[       5] a\n"},
        {5, "  lead kept\t \xE2\x80\x83", "[       5]   lead kept\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_line(c.ms, c.text), c.line) << c.ms;
}

class LogFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vt-retro-log-XXXXXX";
        // mkdtemp overwrites the X characters in place, so the template has to be a writable
        // array.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::vector<std::string> lines(const fs::path& file) {
        std::ifstream in(file);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    fs::path dir_;
};

TEST_F(LogFolder, LinesFromManyThreadsNeverInterleave) {
    open((dir_ / "a/b/logs").string());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 250; ++i)
                write_line("thread " + std::to_string(t) + " line " + std::to_string(i) +
                           std::string(100, '.'));
        });
    for (auto& thread : threads)
        thread.join();
    const auto written = lines(dir_ / "a/b/logs" / kFileName);
    ASSERT_EQ(written.size(), 1000u);
    // Four threads of 250 lines make 1000, and a torn line would fail this whole-line match.
    const std::regex layout(R"(\[[ 0-9]{7}[0-9]\] thread [0-3] line [0-9]+\.{100})");
    for (const auto& line : written)
        EXPECT_TRUE(std::regex_match(line, layout)) << line;
}

TEST_F(LogFolder, ASecondOpenStartsTheFileAfresh) {
    open(dir_.string());
    write_line("first run");
    open(dir_.string());
    write_line("second run");
    const auto written = lines(dir_ / kFileName);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].ends_with("] second run"));
}

TEST_F(LogFolder, WithoutAFileLinesGoToStandardErrorUnstamped) {
    std::ofstream(dir_ / "file") << "not a folder";
    // A regular file stands where the folder should be, so no log file can be made beneath it.
    open((dir_ / "file").string());
    testing::internal::CaptureStderr();
    write_line("to standard error \r\n");
    const char crash[] = "crashed: signal 11 at 0x10 (most likely in the emulator core)";
    // The length leaves out the array's terminating zero.
    write_signal_line(crash, sizeof crash - 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "to standard error\n" + std::string(crash) + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "file" / kFileName));
}

} // namespace
} // namespace vt::retro_player::log
