/*
 * Checks that what protect() seals unprotect() gives back, that altered or foreign values don't
 * open, and that the key file must be private and no link. The fixture points XDG_CONFIG_HOME at a
 * new temporary folder, so the first protect() of a test creates the key there. Each test
 * therefore seals something before it looks at or changes the key file.
 */
#include "platform/protect.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

// Each test gets a config home of its own.
class Protect : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vt-protect-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home_ = pattern;
        ::setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(home_, ec);
    }
    fs::path key_file() const { return home_ / "vantrel" / "protect.key"; }
    fs::path home_;
};

// Uses lstat, so a link would show its own mode and not its target's; a missing path gives 0.
unsigned mode(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST_F(Protect, SealsAndOpensWithAPrivateKeyFile) {
    for (const std::string& plain : {std::string(), std::string("p4ss word"),
                                     std::string("\0x\xff", 3), std::string(5000, 'z')}) {
        auto sealed = protect(plain);
        ASSERT_TRUE(sealed) << sealed.error();
        // An empty string is found at position 0 of any text, so the empty case looks for a \x01
        // byte instead.
        EXPECT_EQ(sealed->find(plain.empty() ? "\x01" : plain), std::string::npos);
        EXPECT_EQ(unprotect(*sealed), plain);
    }
    EXPECT_EQ(mode(key_file()), 0600u);
    EXPECT_EQ(mode(key_file().parent_path()), 0700u);
    EXPECT_EQ(fs::file_size(key_file()), 32u);
    // A fresh nonce each time.
    EXPECT_NE(*protect("same"), *protect("same"));
}

TEST_F(Protect, ValuesThatDontOpen) {
    auto sealed = *protect("secret");
    std::string flipped = sealed;
    // Picks a letter that differs from the one there, so the value really changes.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    const std::string cases[] = {"",
                                 "secret",
                                 "hunter2",
                                 "VlRQMQ==", // typed by hand; "VTP1" alone
                                 flipped,
                                 sealed.substr(0, sealed.size() - 4),
                                 sealed + "AAAA",
                                 "!!!!"};
    for (const auto& c : cases)
        EXPECT_EQ(unprotect(c), std::nullopt) << c;
    // Another user's key (here: a new key) opens nothing sealed under the old one.
    fs::remove(key_file());
    EXPECT_EQ(unprotect(sealed), std::nullopt);
    EXPECT_FALSE(fs::exists(key_file())); // opening alone makes no key
    // This creates a new key, and the old value must stay shut under it too.
    EXPECT_TRUE(protect("x"));
    EXPECT_EQ(unprotect(sealed), std::nullopt);
}

TEST_F(Protect, RefusesAKeyFileOthersCanReadOrALink) {
    ASSERT_TRUE(protect("x"));
    ::chmod(key_file().c_str(), 0644);
    EXPECT_FALSE(protect("x"));
    ::chmod(key_file().c_str(), 0600);
    EXPECT_TRUE(protect("x"));
    const fs::path elsewhere = home_ / "elsewhere.key";
    // The moved key keeps its contents and 0600 mode, so only the link can cause the refusal.
    fs::rename(key_file(), elsewhere);
    fs::create_symlink(elsewhere, key_file());
    EXPECT_FALSE(protect("x"));
    EXPECT_TRUE(fs::is_symlink(key_file())); // left as found
}

} // namespace
} // namespace vt::platform
