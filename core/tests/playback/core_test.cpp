// A started core on a private session bus: "playback.update" shows the title in MPRIS with its
// position in microseconds, a Next call comes back as "media" {"button":"next"} and a set
// position as {"button":"seek"}, "playback.stop" leaves it stopped; and "skip.segments" answers
// from a local IntroDB.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "session_bus.h"
#include "support/capture.h"
#include "support/core_rig.h"
#include "support/reply.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::Capture;
using test::reply;

// Drives one started core from outside, the way a desktop does: commands go in through reply,
// while busctl, playerctl and dbus-send run as separate programs to read the player and press its
// buttons. The bus and the local segments server stand before start_core, because the core takes
// its connections from them. State flows outward first (status, title, position), then button
// presses flow back as messages that Capture collects. The stop comes last, since the checks
// before it need a playing title.
TEST(PlaybackInCore, TheDesktopSeesWhatPlaysAndItsButtonsComeBack) {
    platform::PrivateSessionBus bus;
    ASSERT_TRUE(bus.running());
    // Has to come before start_core. Further down, playerctl is given no bus address, unlike
    // busctl and dbus-send, so it relies on this call just as the core does.
    bus.makeCurrent();
    test::FakeServer introdb;
    introdb.routes().Get("/segments", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"intro":{"start_sec":5,"end_sec":65}})", "application/json");
    });
    introdb.start();
    test::ScratchDir dir;
    bridge::set_poster(&Capture::post);
    bridge::set_port(5);
    test::start_core(dir / "data", dir / "cache", "0.3.12", {{"INTRODB", introdb.base()}});

    // The server's whole seconds come back as floating-point numbers: start_sec 5 turns into start
    // 5.0.
    EXPECT_EQ(json::dump(reply("skip.segments", {{"videoId", "tt0944947:1:1"}})["v"]),
              R"([{"type":"intro","start":5.0,"end":65.0,"source":"IntroDB"}])");

    const Json update = {{"meta", {{"id", "tt0306414"}, {"type", "series"}, {"name", "The Wire"}}},
                         {"videoId", "tt0306414:1:2"},
                         {"episodeLabel", "S1 E2"},
                         {"positionMs", 6000},
                         {"durationMs", 3600000},
                         {"playing", true}};
    // A null answer says that the command was accepted, not that the bus shows the title yet, so
    // the status below is polled.
    EXPECT_EQ(reply("playback.update", update)["v"], nullptr);
    // busctl prints the type before the value, so a string property reads as s "Playing" with a
    // newline at the end.
    const auto property = [&](const char* name) {
        return platform::programOutput({"busctl", "--address=" + bus.address(), "get-property",
                                        "org.mpris.MediaPlayer2.vantrel", "/org/mpris/MediaPlayer2",
                                        "org.mpris.MediaPlayer2.Player", name});
    };
    // Tries up to 300 times with 10 ms between reads and looks for wanted anywhere in the output.
    // After a timeout it still returns the last text read, so a failing comparison shows what the
    // bus had.
    const auto wait_for = [&](const char* name, const std::string& wanted) {
        std::string now;
        for (int i = 0; i < 300 && now.find(wanted) == std::string::npos; ++i) {
            now = property(name);
            std::this_thread::sleep_for(10ms);
        }
        return now;
    };
    EXPECT_EQ(wait_for("PlaybackStatus", "Playing"), "s \"Playing\"\n");
    // Read once without polling, as the status has already turned to Playing by now.
    EXPECT_NE(property("Metadata").find(R"("xesam:title" s "The Wire")"), std::string::npos);
    EXPECT_EQ(platform::programOutput({"playerctl", "-p", "vantrel", "status"}), "Playing\n");
    // 6000 ms went in, and playerctl prints seconds. The position may run on while these programs
    // start, so the check allows a window of two seconds instead of asking for exactly 6.
    const double position =
        std::stod(platform::programOutput({"playerctl", "-p", "vantrel", "position"}));
    EXPECT_GE(position, 6.0);
    EXPECT_LT(position, 8.0) << "6 s into the episode, in seconds as playerctl shows it";

    // Taken before the first button press, so messages posted earlier can't be mistaken for its
    // event.
    const std::size_t from = Capture::instance().posted().size();
    platform::programOutput({"dbus-send", "--bus=" + bus.address(), "--print-reply",
                             "--dest=org.mpris.MediaPlayer2.vantrel", "/org/mpris/MediaPlayer2",
                             "org.mpris.MediaPlayer2.Player.Next"});
    bool next = false;
    // The event may arrive after dbus-send has returned, so the messages from that index on are
    // scanned again every 10 ms, up to 200 times.
    for (int i = 0; i < 200 && !next; ++i) {
        auto texts = Capture::instance().texts();
        for (std::size_t k = from; k < texts.size(); ++k)
            next = next || texts[k] == R"({"t":"e","n":"media","v":{"button":"next"}})";
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(next);
    // playerctl takes seconds and the event carries milliseconds: 30 comes back as 30000. The scan
    // can reuse the same start index because the "next" event has a different text.
    platform::programOutput({"playerctl", "-p", "vantrel", "position", "30"});
    bool seek = false;
    for (int i = 0; i < 200 && !seek; ++i) {
        auto texts = Capture::instance().texts();
        for (std::size_t k = from; k < texts.size(); ++k)
            seek = seek ||
                   texts[k] == R"({"t":"e","n":"media","v":{"button":"seek","positionMs":30000}})";
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(seek);

    EXPECT_EQ(reply("playback.stop", {{"positionMs", 90000}})["v"], nullptr);
    EXPECT_EQ(wait_for("PlaybackStatus", "Stopped"), "s \"Stopped\"\n");
    // A dictionary with zero entries: after the stop no title is left behind in the metadata.
    EXPECT_EQ(property("Metadata"), "a{sv} 0\n");

    // Waited for before the poster is taken away, so the check begun at the start is over when the
    // test ends.
    ASSERT_TRUE(test::first_update_check_ended());
    bridge::set_poster(nullptr);
}

} // namespace
} // namespace vt
