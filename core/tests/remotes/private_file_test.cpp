// The files the core takes from the private run-time folder: only regular files directly inside
// it and within the size bound are read and deleted; everything else stays where it is.
#include "remotes/log.h"
#include "remotes/private_file.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vt {
namespace {
namespace fs = std::filesystem;

struct PrivateFolder {
    test::ScratchDir runtime;
    std::string saved;
    bool had = false;
    PrivateFolder() {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) had = true, saved = old;
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    ~PrivateFolder() {
        had ? ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    }
    fs::path folder() const { return *remotes::private_runtime_folder(); }
};

TEST(PrivateFile, TakesOnlyRegularFilesDirectlyInsideWithinTheBound) {
    PrivateFolder env;
    const fs::path folder = env.folder();
    test::ScratchDir elsewhere;

    const fs::path good = folder / "chunk.wav";
    test::spit(good, "RIFF1234");
    EXPECT_EQ(remotes::take_private_file(good, 8), "RIFF1234");
    EXPECT_FALSE(fs::exists(good));

    // A dotted way to the same folder is the same file.
    test::spit(good, "again");
    EXPECT_EQ(remotes::take_private_file(folder / "sub" / ".." / "chunk.wav", 8), "again");
    EXPECT_FALSE(fs::exists(good));

    struct Case {
        const char* what;
        fs::path path;
    };
    const fs::path outside = elsewhere / "user.txt";
    test::spit(outside, "the user's own file");
    const fs::path link = folder / "link.wav";
    fs::create_symlink(outside, link);
    const fs::path big = folder / "big.wav";
    test::spit(big, "nine byte");
    fs::create_directory(folder / "deeper");
    const fs::path deeper = folder / "deeper" / "a.wav";
    test::spit(deeper, "deeper");
    const fs::path fifo = folder / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path relative = fs::relative(good.parent_path() / "x.wav", fs::current_path());
    test::spit(folder / "x.wav", "x");
    const Case refused[] = {
        {"outside the folder", outside}, {"a link to a file outside", link},
        {"past the bound", big},         {"in a folder inside", deeper},
        {"not a regular file", fifo},    {"the folder itself", folder},
        {"a relative path", relative},   {"missing", folder / "none.wav"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(remotes::take_private_file(c.path, 8), std::nullopt) << c.what;
    }
    EXPECT_EQ(test::slurp(outside), "the user's own file");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::exists(big));
    EXPECT_TRUE(fs::exists(deeper));
    EXPECT_TRUE(fs::exists(fifo));
    EXPECT_TRUE(fs::exists(folder / "x.wav"));
}

TEST(PrivateFile, NothingWithoutAPrivateFolder) {
    PrivateFolder env;
    const fs::path folder = env.folder();
    test::spit(folder / "a.wav", "a");
    // The folder opened up to others and taken over by a link: no folder, nothing taken.
    test::ScratchDir other;
    fs::rename(folder, other / "moved");
    fs::create_directory_symlink(other / "moved", folder);
    EXPECT_EQ(remotes::take_private_file(folder / "a.wav", 8), std::nullopt);
    EXPECT_TRUE(fs::exists(other / "moved" / "a.wav"));
}

} // namespace
} // namespace vt
