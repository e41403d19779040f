#include "base/digest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vt {
namespace {

constexpr const char* abc_sha256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Digest, HexOfTextAndOfFile) {
    EXPECT_EQ(digest::sha256_hex("abc"), abc_sha256);
    EXPECT_EQ(digest::sha256_hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    std::string tmpl = (std::filesystem::temp_directory_path() / "vt-digest-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path folder = tmpl;
    {
        std::ofstream(folder / "abc", std::ios::binary) << "abc";
        // More than one read's worth, so the pieces are joined.
        std::ofstream big(folder / "big", std::ios::binary);
        big << std::string(200000, 'x');
    }
    EXPECT_EQ(digest::sha256_file_hex(folder / "abc"), abc_sha256);
    EXPECT_EQ(digest::sha256_file_hex(folder / "big"),
              digest::sha256_hex(std::string(200000, 'x')));
    EXPECT_EQ(digest::sha256_file_hex(folder / "missing"), std::nullopt);
    EXPECT_EQ(digest::sha256_file_hex(folder), std::nullopt); // a folder opens, its read fails
    std::filesystem::remove_all(folder);
}

// Pieces of any size, and a hasher used again after finish(), give the one-shot digest; the
// second text spans two SHA-256 blocks.
TEST(Digest, HasherInPiecesAndAgainMatchesTheOneShot) {
    const std::string two_blocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string two_blocks_sha256 =
        "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    EXPECT_EQ(digest::hex(digest::sha256(two_blocks)), two_blocks_sha256);

    digest::Sha256 hasher;
    EXPECT_EQ(digest::hex(hasher.update("a").update("").update("bc").finish()), abc_sha256);
    for (std::size_t cut : {0u, 1u, 28u, 55u, 56u}) {
        hasher.update(std::string_view(two_blocks).substr(0, cut));
        hasher.update(std::string_view(two_blocks).substr(cut));
        EXPECT_EQ(digest::hex(hasher.finish()), two_blocks_sha256) << "cut at " << cut;
    }
    digest::Sha256 moved = std::move(hasher);
    EXPECT_EQ(digest::hex(moved.update("abc").finish()), abc_sha256);
    EXPECT_EQ(digest::sha256("abc"), digest::Sha256().update("abc").finish());
}

// The hasher runs the provider's functions itself; at every length around the block and padding
// bounds (55, 56, 64 bytes and their multiples) it gives what OpenSSL's one-shot EVP_Digest does,
// also after a longer text left its state full.
TEST(Digest, EveryLengthMatchesOpenSsl) {
    std::string text;
    digest::Sha256 hasher;
    for (std::size_t n = 0; n <= 200; ++n) {
        digest::Sha256Digest expected{};
        unsigned int length = 0;
        ASSERT_EQ(
            EVP_Digest(text.data(), text.size(), expected.data(), &length, EVP_sha256(), nullptr),
            1);
        EXPECT_EQ(digest::sha256(text), expected) << n;
        hasher.update(std::string(300 - n, 'z')).finish();
        EXPECT_EQ(hasher.update(text).finish(), expected) << n;
        text.push_back(static_cast<char>('a' + n % 26));
    }
}

} // namespace
} // namespace vt
