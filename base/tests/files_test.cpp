#include "base/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace vt {
namespace {
namespace fs = std::filesystem;

class ReadBytes : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "vt-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(ReadBytes, EachKindOfFileReadsOrGivesItsErrno) {
    std::ofstream(dir_ / "four", std::ios::binary) << "abcd";
    std::ofstream(dir_ / "empty", std::ios::binary);
    fs::create_directories(dir_ / "folder");
    struct Case {
        const char* name;
        std::uint64_t most;
        std::optional<std::string> bytes;
        int error;
    };
    const Case cases[] = {
        {"four", 4, "abcd", 0}, // exactly the bound
        {"four", 3, std::nullopt, EFBIG},
        {"empty", 0, "", 0},
        {"missing", 10, std::nullopt, ENOENT},
        {"folder", 10, std::nullopt, EISDIR},
        {"four/below", 10, std::nullopt, ENOTDIR},
    };
    for (const Case& c : cases) {
        const auto read = retro_common::read_bytes((dir_ / c.name).string(), c.most);
        ASSERT_EQ(read.has_value(), c.bytes.has_value()) << c.name << " " << c.most;
        if (read)
            EXPECT_EQ(std::string(read->begin(), read->end()), *c.bytes) << c.name;
        else
            EXPECT_EQ(read.error(), c.error) << c.name << " " << c.most;
    }
}

// The buffer is made once at the file's size: a large file (sparse, so it costs no disk) comes
// back in a buffer of exactly its size, never a grown one, and one above the bound is refused
// before anything is read.
TEST_F(ReadBytes, TheSizeFirstAndOneBuffer) {
    const fs::path big = dir_ / "big";
    { std::ofstream(big, std::ios::binary) << "x"; }
    fs::resize_file(big, (std::uint64_t{48} << 20) + 3);
    const auto read = retro_common::read_bytes(big.string());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), (std::size_t{48} << 20) + 3);
    EXPECT_EQ(read->capacity(), read->size());
    EXPECT_EQ((*read)[0], 'x');
    fs::resize_file(big, std::uint64_t{1} << 40); // a terabyte: only its size is looked at
    const auto refused = retro_common::read_bytes(big.string(), std::uint64_t{1} << 30);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), EFBIG);
}

// A pipe has no size: it is read to its end, in more than one piece, and the bound still holds.
TEST_F(ReadBytes, AFileWithoutASizeIsReadToItsEndWithinTheBound) {
    for (const std::uint64_t most : {std::uint64_t{300000}, std::uint64_t{100000}}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_GE(::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20), 200000);
        const std::string text(200000, 'p');
        ASSERT_EQ(::write(fds[1], text.data(), text.size()), 200000);
        ::close(fds[1]);
        const auto read = retro_common::read_bytes("/proc/self/fd/" + std::to_string(fds[0]), most);
        ::close(fds[0]);
        if (most > text.size()) {
            ASSERT_TRUE(read);
            EXPECT_EQ(std::string(read->begin(), read->end()), text);
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error(), EFBIG);
        }
    }
}

} // namespace
} // namespace vt
