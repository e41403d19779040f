// A real player on the served stream: Debian's mpv, headless, with the answered Authorization
// header, plays the seeder's movie for 2 s and seeks (play_and_seek.lua decides the exit code).
#include "torrent_rig.h"
#include "tree_path.h"

#include "support/scratch.h"
#include "torrent/stream_start.h"

#include <gtest/gtest.h>

namespace vt::torrent {
namespace {

using test::seeder;

constexpr int kPlayedAndSeeked = 42; // play_and_seek.lua's exit code when all went as asked

// mpv without a user's configuration, pictures or sound. Its buffers are kept tiny so the seek
// is a new ranged request to the server, not a jump inside what mpv already holds.
std::vector<std::string> mpv(const std::vector<std::string>& extra) {
    std::vector<std::string> argv{"mpv",
                                  "--no-config",
                                  "--really-quiet",
                                  "--ytdl=no",
                                  "--vo=null",
                                  "--ao=null",
                                  "--network-timeout=20",
                                  "--cache=no",
                                  "--stream-buffer-size=4KiB",
                                  "--demuxer-readahead-secs=0.2",
                                  "--demuxer-max-bytes=16KiB"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
}

TEST(TorrentPlayer, MpvPlaysAndSeeksTheServedMovie) {
    const auto probe =
        test::run_program(mpv({"--length=0.2", "av://lavfi:testsrc"}), test::Output::quiet);
    if (probe == -1) GTEST_SKIP() << "mpv is not installed (scripts/install-deps.sh installs it)";
    if (probe != 0) GTEST_SKIP() << "mpv can't play headless here (--vo=null --ao=null)";

    auto holder = test::quiet_holder();
    const auto started = async::block_on(
        start_stream(holder, seeder().movie_hash, 0, {"tracker:" + seeder().tracker}, {}, {}));
    ASSERT_TRUE(started) << started.error();
    const auto header = "Authorization: " + started->headers.at(0).second;
    const std::string script = vt::test::tree_path(VT_TORRENT_SCRIPTS "/play_and_seek.lua");
    EXPECT_EQ(test::run_program(
                  mpv({"--http-header-fields=" + header, "--script=" + script, started->url})),
              kPlayedAndSeeked);
    // Without the header the server turns mpv away: the file can't be opened.
    EXPECT_EQ(test::run_program(mpv({started->url}), test::Output::quiet), 2);
}

} // namespace
} // namespace vt::torrent
