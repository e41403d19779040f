/*
 * Checks how a magnet link is put together and how the file to play is picked. Tracker entries
 * among a stream's sources are extracted first, then joined with the built-in list into one link.
 * File choice goes from the episode's tag to the largest video and then to the largest file of
 * all.
 */
#include "torrent/stream_start.h"

#include <gtest/gtest.h>

namespace vt::torrent {
namespace {

TEST(TorrentMagnet, TrackersOfTheSourcesThenTheBuiltInOnes) {
    // The prefix match is case-sensitive, so "Tracker:" is dropped like "dht:". A bare "tracker:"
    // still counts and yields an empty address.
    const std::vector<std::string> sources{"tracker:udp://10.0.0.1:80/announce", "dht:0a1b",
                                           "Tracker:udp://10.0.0.2:1/announce", "tracker:"};
    EXPECT_EQ(tracker_sources(sources),
              (std::vector<std::string>{"udp://10.0.0.1:80/announce", ""}));
    const auto builtin = builtin_trackers(false);
    ASSERT_EQ(builtin.size(), 6u);
    EXPECT_TRUE(builtin_trackers(true).empty());
    // Slashes become %2F while colons stay as they are. The empty address is kept as a "&tr=" with
    // nothing after it.
    std::string expected = "magnet:?xt=urn:btih:0a1b&tr=udp:%2F%2F10.0.0.1:80%2Fannounce&tr=";
    for (const auto& t : builtin) {
        EXPECT_TRUE(t.starts_with("udp://") && t.ends_with("/announce")) << t;
        std::string encoded;
        for (char c : t)
            encoded += c == '/' ? std::string("%2F") : std::string(1, c);
        expected += "&tr=" + encoded;
    }
    EXPECT_EQ(magnet_link("0a1b", sources, builtin), expected);
}

TEST(TorrentMagnet, BuiltInTrackersAreConfigurable) {
    // The variable's number counts from 1, so _2 replaces element 1. The environment is read on
    // each call: the default is back right after unsetenv.
    setenv("VANTREL_TORRENT_TRACKER_2", "http://127.0.0.1:9/announce", 1);
    EXPECT_EQ(builtin_trackers(false)[1], "http://127.0.0.1:9/announce");
    unsetenv("VANTREL_TORRENT_TRACKER_2");
    EXPECT_NE(builtin_trackers(false)[1], "http://127.0.0.1:9/announce");
}

TEST(TorrentFiles, EpisodeTags) {
    EXPECT_TRUE(has_episode_tag("show.s01e05.mkv", "s01e05"));
    // A digit directly after the tag, or before it as in 11x05, makes it another episode.
    EXPECT_FALSE(has_episode_tag("show.s01e051.mkv", "s01e05"));
    EXPECT_TRUE(has_episode_tag("show 1x05.mkv", "1x05"));
    EXPECT_FALSE(has_episode_tag("show 11x05.mkv", "1x05"));
    EXPECT_TRUE(has_episode_tag("s01e050 then s01e05", "s01e05")); // a later occurrence counts
    EXPECT_TRUE(has_episode_tag("s01e05", "s01e05"));
    EXPECT_TRUE(is_video_file("a.webm"));
    EXPECT_FALSE(is_video_file("a.MKV")); // callers lower-case first
}

TEST(TorrentFiles, ChoosingTheFileToPlay) {
    using Files = std::vector<TorrentFile>;
    constexpr std::uint64_t GB = 1'000'000'000, MB = 1'000'000;
    struct Case {
        const char* what;
        Files files;
        std::optional<std::int32_t> season, episode;
        std::uint64_t chosen;
    };
    // A tag beats size: 1 GB with s01e05 wins over 2 GB with s01e06. A tagged .txt loses even to a
    // smaller video.
    const Case cases[] = {
        {"the episode's tag",
         {{"show/show.s01e05.mkv", 0, 1 * GB}, {"show/show.s01e06.mkv", 1, 2 * GB}},
         1,
         5,
         0},
        {"s01e050 is another episode; 1x05 is this one",
         {{"show.s01e050.mkv", 0, 2 * GB}, {"show 1x05.mkv", 1, 1 * GB}},
         1,
         5,
         1},
        {"long tags for long numbers", {{"a.s12e103.mkv", 0, 1}, {"b.mkv", 1, 9}}, 12, 103, 0},
        {"tags only in video files", {{"s01e05.txt", 0, 9}, {"other.mkv", 1, 1}}, 1, 5, 1},
        {"largest video, the later one on a tie",
         {{"a.mkv", 0, 700 * MB}, {"b.mkv", 1, 700 * MB}, {"c.iso", 2, 4 * GB}},
         {},
         {},
         1},
        {"no tag: largest video", {{"a.mkv", 0, 700 * MB}, {"b.mp4", 1, 800 * MB}}, 1, 9, 1},
        {"no video: largest file", {{"c.iso", 0, 4 * GB}, {"notes.txt", 1, 1}}, {}, {}, 0},
        {"no files", {}, {}, {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_file(c.files, c.season, c.episode), c.chosen) << c.what;
    // An unresolved torrent is an error, unlike an empty file list, which gives 0.
    EXPECT_EQ(choose_file(std::nullopt, 1, 5),
              tl::unexpected(std::string("torrent is not resolved")));
}

} // namespace
} // namespace vt::torrent
