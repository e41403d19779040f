/*
 * Pins down the string handling around the local stream server: reading and building its
 * addresses, base-64, info hashes, passwords and Range headers. Each function is called directly
 * on literal input, so no server or engine runs.
 */
#include "torrent/server.h"
#include "torrent/urls.h"

#include <gtest/gtest.h>

#include <regex>

namespace vt::torrent {
namespace {

TEST(TorrentUrls, IdOfAnAddress) {
    EXPECT_EQ(torrent_id_from_url("http://127.0.0.1:5000/torrents/ABCDEF/stream/0"), "ABCDEF");
    // An empty id is still an id, distinct from nullopt for an address without /torrents/. Letter
    // case is kept, and a query is not cut off.
    EXPECT_EQ(torrent_id_from_url("http://127.0.0.1:5000/torrents//stream/0"), "");
    EXPECT_EQ(torrent_id_from_url("x/torrents/ab?q=1"), "ab?q=1");
    EXPECT_EQ(torrent_id_from_url("https://example.com/video.mkv"), std::nullopt);
    EXPECT_EQ(torrent_id_from_url(""), std::nullopt);
}

TEST(TorrentUrls, LocalStreamAddresses) {
    EXPECT_TRUE(is_local_stream_url("http://127.0.0.1:8080/torrents/0a1b/stream/0"));
    EXPECT_FALSE(is_local_stream_url("https://127.0.0.1:8080/torrents/0a1b/stream/0"));
    EXPECT_FALSE(is_local_stream_url("http://127.0.0.1:"));
    EXPECT_FALSE(is_local_stream_url("http://127.0.0.1:8080/video.mkv"));
    EXPECT_EQ(stream_url(8080, "0a1b", 3), "http://127.0.0.1:8080/torrents/0a1b/stream/3");
}

TEST(TorrentUrls, Base64OfRfc4648) {
    // The last row fixes the alphabet: bits 111111 111111 111000 give 63, 63 and 56, hence "//4"
    // plus padding. It also needs bytes above 0x7f taken as unsigned.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xfe", "//4="},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(base64_encode(in), out) << in;
}

TEST(TorrentUrls, InfoHashesFromAddOns) {
    const std::string hex = "0123456789abcdef0123456789abcdef01234567";
    EXPECT_EQ(normalise_info_hash(" 0123456789ABCDEF0123456789abcdef01234567\n"), hex);
    // 32 base-32 characters are the same 20 bytes.
    EXPECT_EQ(normalise_info_hash("AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH"), hex);
    EXPECT_EQ(normalise_info_hash("aeruKZ4JVPG66AJDIVTYTK6N54ASGRLH"), hex);
    // Rejected here are, among others, a non-hex g, 39 digits instead of 40, and a 1, which
    // base-32 lacks.
    for (const char* bad :
         {"", "abc", "0123456789abcdef0123456789abcdef0123456g",
          "0123456789abcdef0123456789abcdef012345678", "../../../../../../../../../etc/passwd",
          "AERUKZ4JVPG66AJDIVTYTK6N54ASGRL1"})
        EXPECT_EQ(normalise_info_hash(bad), std::nullopt) << bad;
}

TEST(TorrentUrls, PasswordsAreFreshUuids) {
    // The fixed 4 is the UUID version, and 8, 9, a or b carries the variant bits.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const auto a = make_password(), b = make_password();
    EXPECT_TRUE(std::regex_match(a, form)) << a;
    EXPECT_NE(a, b);
}

TEST(TorrentUrls, RangeHeaders) {
    using K = RangeAsk::Kind;
    struct Case {
        const char* header;
        std::uint64_t size;
        K kind;
        std::uint64_t first, last;
    };
    // Both ends are inclusive and clamped to the size: of 100 bytes, 90-500 gives 90 to 99, and
    // -10 starts at 100 - 10 = 90. A start at or past the end is unsatisfiable, while malformed,
    // reversed or multiple ranges fall back to the whole file.
    const Case cases[] = {
        {"", 100, K::whole, 0, 0},
        {"bytes=0-9", 100, K::one, 0, 9},
        {"bytes=90-", 100, K::one, 90, 99},
        {"bytes=90-500", 100, K::one, 90, 99},
        {"bytes=-10", 100, K::one, 90, 99},
        {"bytes=-500", 100, K::one, 0, 99},
        {"bytes=100-", 100, K::unsatisfiable, 0, 0},
        {"bytes=-0", 100, K::unsatisfiable, 0, 0},
        {"bytes=0-", 0, K::unsatisfiable, 0, 0},
        {"bytes=0-1,5-6", 100, K::whole, 0, 0},
        {"bytes=9-1", 100, K::whole, 0, 0},
        {"bytes=x-1", 100, K::whole, 0, 0},
        {"items=0-1", 100, K::whole, 0, 0},
    };
    for (const auto& c : cases) {
        const auto ask = read_range(c.header, c.size);
        EXPECT_EQ(ask.kind, c.kind) << c.header;
        // Only a single range has meaningful ends, so the zeros in the other rows assert nothing.
        if (c.kind == K::one) {
            EXPECT_EQ(ask.first, c.first) << c.header;
            EXPECT_EQ(ask.last, c.last) << c.header;
        }
    }
}

} // namespace
} // namespace vt::torrent
