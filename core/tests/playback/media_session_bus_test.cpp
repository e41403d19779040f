// The media-controls thread on a real private session bus: what the desktop reads, and the
// "media" events its methods post.
#include "dispatch/bridge.h"
#include "playback/media_session.h"
#include "session_bus.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using platform::MediaInfo;
using playback::smtc::MediaSession;

// The "media" events posted from message `from` on, once there are n (or after two seconds).
Lines media_events(std::size_t from, std::size_t n) {
    // Emptied in each round, because the whole range from `from` on is scanned again and earlier
    // matches would otherwise be counted twice. If the wait runs out, the events found so far are
    // returned, so a comparison shows which ones are absent.
    Lines out;
    for (int i = 0; i < 200; ++i) {
        out.clear();
        auto texts = test::Capture::instance().texts();
        for (std::size_t k = from; k < texts.size(); ++k)
            if (texts[k].starts_with(R"({"t":"e","n":"media")")) out.push_back(texts[k]);
        if (out.size() >= n) break;
        std::this_thread::sleep_for(10ms);
    }
    return out;
}

TEST(MediaSessionOnTheBus, ShownOnceTheBusExistsAndItsMethodsPostMedia) {
    bridge::set_poster(&test::Capture::post);
    bridge::set_port(7);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrel-bus", 1);
    // Created while the bus address leads nowhere, so its thread can't open the controls until a
    // later message finds a real bus.
    MediaSession session;
    session.update_media_session(MediaInfo{"Before", "", std::nullopt, true}); // dropped
    // Gives the thread time to take "Before" while there is still no bus. Without the pause that
    // message could be handled after makeCurrent and be shown after all.
    std::this_thread::sleep_for(100ms);

    platform::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    bus.makeCurrent();
    // The dropped message is not repeated once a bus exists, so the title has to be sent again to
    // appear.
    session.update_media_session(MediaInfo{"Heat", "1995", std::nullopt, true});
    const auto status = [&] {
        return platform::programOutput({"busctl", "--address=" + bus.address(), "get-property",
                                        "org.mpris.MediaPlayer2.vantrel", "/org/mpris/MediaPlayer2",
                                        "org.mpris.MediaPlayer2.Player", "PlaybackStatus"});
    };
    std::string now;
    // Compares the whole output of busctl, with type, quotes and newline, and starts from an empty
    // text so that at least one read is made.
    for (int i = 0; i < 200 && now != "s \"Playing\"\n"; ++i) {
        now = status();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(now, "s \"Playing\"\n");
    EXPECT_EQ(platform::programOutput({"playerctl", "-p", "vantrel", "metadata", "xesam:title"}),
              "Heat\n");

    // Taken before the methods are called, so the result holds just the events they cause.
    const std::size_t from = test::Capture::instance().posted().size();
    // With --print-reply each dbus-send waits for its answer, so the four calls run one after
    // another and the order of their events can be checked too.
    for (const char* method : {"Next", "Previous", "PlayPause", "Stop"})
        platform::programOutput({"dbus-send", "--bus=" + bus.address(), "--print-reply",
                                 "--dest=org.mpris.MediaPlayer2.vantrel", "/org/mpris/MediaPlayer2",
                                 std::string("org.mpris.MediaPlayer2.Player.") + method});
    // PlayPause comes back as "pause" here, as the title was shown as playing.
    EXPECT_EQ(media_events(from, 4), (Lines{R"({"t":"e","n":"media","v":{"button":"next"}})",
                                            R"({"t":"e","n":"media","v":{"button":"previous"}})",
                                            R"({"t":"e","n":"media","v":{"button":"pause"}})",
                                            R"({"t":"e","n":"media","v":{"button":"stop"}})"}));

    // No media info means nothing is shown any more. `now` still holds the Playing text of the
    // first wait, so the loop below reads the status anew.
    session.update_media_session(std::nullopt);
    for (int i = 0; i < 200 && now != "s \"Stopped\"\n"; ++i) {
        now = status();
        std::this_thread::sleep_for(10ms);
    }
    // As above, a timeout leaves the last status in `now`, and the failure message then shows it.
    EXPECT_EQ(now, "s \"Stopped\"\n");
    bridge::set_poster(nullptr);
}

} // namespace
} // namespace vt
