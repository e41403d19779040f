// The Discord presence over the client's local IPC, against a python peer that logs every frame:
// the handshake, one SET_ACTIVITY for each report that reaches the outside effects, the clearing
// frame at a stop, and the sockets that are not used.
#include "discord_peer.h"
#include "media_controls_fake.h"
#include "playback/playback.h"
#include "store/prefs_store.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace vt {
namespace {

using playback::Playback;
using playback::play::PlaybackReport;

// Lets a presence send to python peers on numbered sockets in a scratch folder, then compares the
// JSON frames each peer logged. A peer must be listening before the first activity is shown, or
// there is nothing to connect to. Showing and clearing put messages in a queue, so the tests let
// the presence be destroyed, which works the queue off, before they look at the log. The folder
// reaches the presence through XDG_RUNTIME_DIR and not through an argument.
class DiscordIpc : public ::testing::Test {
  protected:
    // dir is declared last in the class, but members are built before this body runs, so its path
    // already exists here.
    DiscordIpc() { ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1); }
    std::filesystem::path socket(int n) const {
        return dir.path() / ("discord-ipc-" + std::to_string(n));
    }
    // A null id becomes "no id" and "" stays an empty id, so both cases can be tested. The lambda
    // keeps the bare pointer, so the text must outlive the presence, as string literals do.
    static std::unique_ptr<playback::discord::Presence> presence(const char* id) {
        return playback::discord::ipc_presence([id]() -> std::optional<std::string> {
            if (!id) return std::nullopt;
            return id;
        });
    }
    static Json activity(const std::string& details) { return {{"type", 3}, {"details", details}}; }

    test::ScratchDir dir;
};

TEST_F(DiscordIpc, HandshakeThenOneFramePerMessage) {
    test::DiscordPeer peer(socket(0), dir.path() / "frames");
    ASSERT_TRUE(peer.listening());
    {
        auto p = presence("1234567890");
        p->clear(); // nothing shown yet: no connection for it
        p->show(activity("Heat"));
        p->show(activity("Alien"));
        p->clear();
    } // handles the queue, then closes
    // Four frames: the handshake, two activities and the final clear. The clear before the first
    // show adds none.
    const auto frames = peer.frames(4);
    ASSERT_EQ(frames.size(), 4u) << Json(frames).dump();
    EXPECT_EQ(json::dump(frames[0]), R"({"op":0,"body":{"v":1,"client_id":"1234567890"}})");
    // The frames name the process that shows the activity, which is this test itself.
    const std::string pid = std::to_string(::getpid());
    // The nonce counts the activity messages and leaves out the handshake: Heat is "1", Alien "2"
    // and the clear "3".
    EXPECT_EQ(json::dump(frames[1]),
              R"({"op":1,"body":{"cmd":"SET_ACTIVITY","args":{"pid":)" + pid +
                  R"(,"activity":{"type":3,"details":"Heat"}},"nonce":"1"}})");
    EXPECT_EQ(frames[2]["body"]["args"]["activity"]["details"], "Alien");
    // A clear is the same command with the activity key left out of args, not set to null.
    EXPECT_EQ(json::dump(frames[3]), R"({"op":1,"body":{"cmd":"SET_ACTIVITY","args":{"pid":)" +
                                         pid + R"(},"nonce":"3"}})");
}

TEST_F(DiscordIpc, WithoutClientIdNothingIsSent) {
    test::DiscordPeer peer(socket(0), dir.path() / "frames");
    ASSERT_TRUE(peer.listening());
    // The temporary presence is destroyed at the end of the statement, so its queue is done before
    // the log is read.
    presence(nullptr)->show(activity("Heat"));
    presence("")->show(activity("Heat"));
    EXPECT_TRUE(peer.frames().empty());
}

TEST_F(DiscordIpc, ASocketOfAnotherUserIsPassedOver) {
    // The foreign socket gets the lower number, so a client that simply took the first socket it
    // found would end up at the wrong peer.
    test::DiscordPeer foreign(socket(0), dir.path() / "foreign");
    test::DiscordPeer own(socket(1), dir.path() / "own");
    ASSERT_TRUE(foreign.listening() && own.listening());
    // Changing the owner needs root, and root may connect to the socket whatever its permissions
    // are. What keeps the presence away from it is therefore the owner itself.
    if (::chown(socket(0).c_str(), ::geteuid() + 4242, ::getegid()) != 0)
        GTEST_SKIP() << "giving the socket to another user needs root";
    presence("42")->show(activity("Heat"));
    // The handshake and one activity.
    EXPECT_EQ(own.frames(2).size(), 2u);
    EXPECT_TRUE(foreign.frames().empty());
}

TEST_F(DiscordIpc, ReportsShowTheActivityAndAStopClearsIt) {
    test::DiscordPeer peer(socket(0), dir.path() / "frames");
    ASSERT_TRUE(peer.listening());
    auto prefs = store::load_prefs(dir.path() / "prefs.json");
    platform::FakeMediaLog media;
    {
        // Lives in an inner scope so that the playback and its presence are gone, with the queue
        // worked off, before the frames are counted. The media log is declared outside because it
        // must outlive the playback.
        Playback playback(platform::fakeMediaOpener(media));
        // Replaces the scrobble hook with one that does nothing, so the reports reach no outside
        // service.
        playback.scrobble = [](auto...) {};
        playback.presence = presence("42");
        PlaybackReport report;
        report.meta.id = "tt0113277";
        report.meta.name = "Heat";
        report.videoId = "tt0113277";
        report.durationMs = 600000;
        report.playing = true;
        using playback::play::report_playback_update;
        // Each position is measured against the one stored before it: 0 is the first report and
        // acts, 20000 is 20 s on and does not, 60000 and 100000 are each 40 s on and act. That
        // makes three activities.
        for (std::int64_t at : {0, 20000, 60000, 100000}) { // the second only moves the slot
            report.positionMs = at;
            report_playback_update(playback, *prefs, report);
        }
        playback::play::report_playback_stop(playback, 0, 0);
    }
    const auto frames = peer.frames(5);
    ASSERT_EQ(frames.size(), 5u) << Json(frames).dump();
    EXPECT_EQ(frames[0]["op"], 0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(frames[i]["body"]["args"]["activity"]["details"], "Heat") << i;
    // Frame 0 is the handshake and 1 to 3 are the activities, so index 4 is the clear from the
    // stop.
    EXPECT_FALSE(frames[4]["body"]["args"].contains("activity"));
}

} // namespace
} // namespace vt
