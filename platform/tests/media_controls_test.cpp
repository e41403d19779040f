// The MPRIS2 controls on a private session bus: what busctl and playerctl read after each
// change, and the button every method of the Player interface presses.

#include "platform/media_controls.h"
#include "session_bus.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using vt::platform::MediaButton;
using vt::platform::programOutput;

// Drives the media controls from the owner's side with show, setStatus and clear, and from the
// desktop's side with busctl, dbus-send and playerctl run as separate programs on a private bus.
// Changes reach the bus a moment after the call, so tests wait with player_reads before they read
// related properties or send a command that depends on the status. Commands come back through two
// callbacks, one collecting buttons in Presses and one collecting positions in seeks, both under a
// lock.
constexpr const char* kName = "org.mpris.MediaPlayer2.vantrel";

// Collects button presses that arrive from the controls' callback while the test's thread waits
// for them.
class Presses {
  public:
    void add(MediaButton b) {
        std::lock_guard lock(m_);
        seen_.push_back(b);
        cv_.notify_all();
    }
    // The presses once n have arrived (or after two seconds).
    std::vector<MediaButton> wait(std::size_t n) {
        std::unique_lock lock(m_);
        // The condition is tested before sleeping, so presses that came early count and wait(0)
        // returns at once. After a timeout the shorter list is still returned, and the caller's
        // comparison shows what is missing.
        cv_.wait_for(lock, 2s, [&] { return seen_.size() >= n; });
        return seen_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<MediaButton> seen_;
};

class MediaControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes the test framework skip the test's body, so the tests can use
        // controls without checking it.
        ASSERT_TRUE(bus.running());
        bus.makeCurrent();
        controls = vt::platform::openMediaControls([this](MediaButton b) { presses.add(b); },
                                                   [this](std::int64_t us) {
                                                       std::lock_guard lock(seekMutex);
                                                       seeks.push_back(us);
                                                   });
        ASSERT_TRUE(controls);
    }
    // Asks through a separate program, so the answer has really crossed the bus. The text is
    // busctl's: the type, the value and a newline, as in "b false".
    std::string property(const std::string& interface, const std::string& name,
                         const std::string& dest = kName) {
        return programOutput({"busctl", "--address=" + bus.address(), "get-property", dest,
                              "/org/mpris/MediaPlayer2", interface, name});
    }
    std::string player(const std::string& name) {
        return property("org.mpris.MediaPlayer2.Player", name);
    }
    // The property once it reads wanted (changes reach the bus thread a moment later).
    std::string player_reads(const std::string& name, const std::string& wanted) {
        std::string text;
        // Up to 100 tries with 10 ms between them. The last text is returned whether or not it
        // matched, so a caller that cares must still compare it.
        for (int i = 0; i < 100; ++i) {
            text = player(name);
            if (text.find(wanted) != std::string::npos) break;
            std::this_thread::sleep_for(10ms);
        }
        return text;
    }
    // An argument is in dbus-send's type:value form, such as "int64:0"; an empty one is left off.
    // With --print-reply dbus-send waits for the answer, so successive calls arrive in the order
    // they are written.
    void call(const std::string& method, const std::string& argument = "") {
        std::vector<std::string> args{"dbus-send",
                                      "--bus=" + bus.address(),
                                      "--print-reply",
                                      std::string("--dest=") + kName,
                                      "/org/mpris/MediaPlayer2",
                                      "org.mpris.MediaPlayer2.Player." + method};
        if (!argument.empty()) args.push_back(argument);
        programOutput(args);
    }

    vt::platform::PrivateSessionBus bus;
    Presses presses;
    std::mutex seekMutex;
    std::vector<std::int64_t> seeks; // the positions asked for, guarded by seekMutex
    // Declared last so that it is destroyed first: its callbacks use presses, seekMutex and seeks,
    // which must outlive it.
    std::unique_ptr<vt::platform::MediaControls> controls;
};

TEST_F(MediaControlsTest, TheRootNamesTheProgram) {
    EXPECT_EQ(property("org.mpris.MediaPlayer2", "Identity"), "s \"Vantrel\"\n");
    EXPECT_EQ(property("org.mpris.MediaPlayer2", "DesktopEntry"), "s \"vantrel\"\n");
    EXPECT_EQ(player("PlaybackStatus"), "s \"Stopped\"\n");
    EXPECT_EQ(player("CanPlay"), "b false\n");
}

TEST_F(MediaControlsTest, ShowSetsTheMetadataAndStatusOnlyTheStatus) {
    controls->show({"The Wire", "S1 E2 · The Detail", "https://img.example/p.jpg", true});
    EXPECT_EQ(player_reads("PlaybackStatus", "Playing"), "s \"Playing\"\n");
    const std::string shown = player("Metadata");
    EXPECT_NE(shown.find("\"xesam:title\" s \"The Wire\""), std::string::npos) << shown;
    // busctl writes non-ASCII bytes in octal.
    EXPECT_NE(shown.find(R"("xesam:artist" as 1 "S1 E2 \302\267 The Detail")"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("\"mpris:artUrl\" s \"https://img.example/p.jpg\""), std::string::npos);
    EXPECT_NE(shown.find("\"mpris:trackid\" o \"/org/mpris/MediaPlayer2/vantrel/track/1\""),
              std::string::npos);
    for (const char* flag :
         {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious", "CanSeek", "CanControl"})
        EXPECT_EQ(player(flag), "b true\n") << flag;

    controls->setStatus({"The Wire", "S1 E2 · The Detail", "https://img.example/p.jpg", false});
    EXPECT_EQ(player_reads("PlaybackStatus", "Paused"), "s \"Paused\"\n");
    // Compares the whole text with the earlier reading, so a new track id would fail here too.
    EXPECT_EQ(player("Metadata"), shown); // the same track: only the status changed

    EXPECT_EQ(programOutput({"playerctl", "-p", "vantrel", "status"}), "Paused\n");
    EXPECT_EQ(programOutput({"playerctl", "-p", "vantrel", "metadata", "xesam:title"}),
              "The Wire\n");
}

TEST_F(MediaControlsTest, ArtworkThatIsNoWebAddressIsLeftOut) {
    controls->show({"Heat", "1995", "/home/me/poster.jpg", false});
    // Waits for the title, since the metadata is empty until the show has reached the bus; the
    // missing artwork would otherwise prove nothing.
    const std::string shown = player_reads("Metadata", "Heat");
    EXPECT_NE(shown.find("\"xesam:title\" s \"Heat\""), std::string::npos) << shown;
    EXPECT_EQ(shown.find("mpris:artUrl"), std::string::npos) << shown;
    EXPECT_EQ(player("PlaybackStatus"), "s \"Paused\"\n");
}

TEST_F(MediaControlsTest, ClearStopsAndDisablesEverything) {
    controls->show({"Heat", "1995", std::nullopt, true});
    // Stopped is also the state before anything is shown. Without this wait the check after clear
    // could pass on that first state.
    player_reads("PlaybackStatus", "Playing");
    controls->clear();
    EXPECT_EQ(player_reads("PlaybackStatus", "Stopped"), "s \"Stopped\"\n");
    // An empty dictionary: the title is gone as well as the status.
    EXPECT_EQ(player("Metadata"), "a{sv} 0\n");
    EXPECT_EQ(player("CanGoNext"), "b false\n");
    EXPECT_EQ(player("CanControl"), "b false\n");
}

TEST_F(MediaControlsTest, EveryMethodPressesItsButton) {
    controls->show({"Heat", "1995", std::nullopt, true});
    // PlayPause picks its button from the current status, so Playing must be in place before the
    // calls start.
    player_reads("PlaybackStatus", "Playing");
    call("Play");
    call("Pause");
    call("PlayPause"); // playing: pause
    call("Stop");
    call("Next");
    call("Previous");
    controls->setStatus({"Heat", "1995", std::nullopt, false});
    // The same wait for the other direction: sent too early, PlayPause would press Pause again.
    player_reads("PlaybackStatus", "Paused");
    call("PlayPause"); // paused: play
    programOutput({"playerctl", "-p", "vantrel", "next"});
    EXPECT_EQ(presses.wait(8),
              (std::vector<MediaButton>{MediaButton::Play, MediaButton::Pause, MediaButton::Pause,
                                        MediaButton::Stop, MediaButton::Next, MediaButton::Previous,
                                        MediaButton::Play, MediaButton::Next}));
}

// dbus-monitor on the bus, for the signals named by rule, read as it writes them.
class Monitor {
  public:
    // If the pipe or the program can't be started, the object still stands: until then gives back
    // whatever text it has, and the destructor skips what was never opened.
    Monitor(const std::string& address, const std::string& rule) {
        int out[2];
        // Close-on-exec keeps both pipe ends out of the child, apart from the copy made as its
        // standard output.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Line by line: into a pipe, its output would wait for a full buffer.
        const char* argv[] = {"stdbuf",        "-oL",        "dbus-monitor", "--address",
                              address.c_str(), rule.c_str(), nullptr};
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    // The pid is tested first because kill with pid 0 would signal the test's own process group.
    // Waiting afterwards reaps the child.
    ~Monitor() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
    }
    // Everything written so far, once it holds wanted (or after five seconds).
    std::string until(const std::string& wanted) {
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (text_.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd fd{out_, POLLIN, 0};
            // Waits in slices of 100 ms so that the deadline is looked at even when nothing is
            // written.
            if (::poll(&fd, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            // Zero means the writer has gone, which can be seen only because the constructor
            // closed its own copy of the write end.
            if (n <= 0) break;
            // The text is kept between calls, so a later until also returns what earlier ones
            // read.
            text_.append(buffer, static_cast<std::size_t>(n));
        }
        return text_;
    }

  private:
    pid_t pid_ = 0;
    int out_ = -1;
    std::string text_;
};

// MPRIS counts in microseconds: the position playerctl reads runs on from the one shown while
// playing and stays while paused, a report away from where playback would have come is a
// Seeked signal, and "set position" on the title shown reaches the owner in microseconds.
TEST_F(MediaControlsTest, PositionSeekedAndSetPositionInMicroseconds) {
    // The last two values are the position and the length in microseconds: 6 s into a title of 60
    // s.
    controls->show({"Heat", "1995", std::nullopt, true, 6'000'000, 60'000'000});
    player_reads("PlaybackStatus", "Playing");
    // playerctl prints seconds. Text that is no number gives 0 from atof, which fails the lower
    // bound.
    const double at = std::atof(programOutput({"playerctl", "-p", "vantrel", "position"}).c_str());
    EXPECT_GE(at, 6.0);
    EXPECT_LT(at, 8.0) << "about 6 s into the film";
    EXPECT_NE(player("Metadata").find("\"mpris:length\" x 60000000"), std::string::npos)
        << player("Metadata");

    controls->setStatus({"Heat", "1995", std::nullopt, false, 6'500'000, 60'000'000});
    EXPECT_EQ(player_reads("PlaybackStatus", "Paused"), "s \"Paused\"\n");
    EXPECT_EQ(player("Position"), "x 6500000\n") << "paused, it stays";

    Monitor seeked(bus.address(), "type='signal',member='Seeked'");
    // dbus-monitor prints the NameAcquired signal it gets on connecting. Waiting for it keeps the
    // position changes below from being sent before anyone listens.
    ASSERT_NE(seeked.until("NameAcquired").find("NameAcquired"), std::string::npos);
    // From 6.5 s to 6.6 s is too small a step to signal, while 6.6 s to 30 s is a jump. The small
    // one goes first, so once the jump's signal is read, a signal for 6.6 s would already be in
    // the text.
    controls->setStatus({"Heat", "1995", std::nullopt, false, 6'600'000, 60'000'000});
    controls->setStatus({"Heat", "1995", std::nullopt, false, 30'000'000, 60'000'000});
    const std::string signals = seeked.until("int64 30000000");
    EXPECT_NE(signals.find("int64 30000000"), std::string::npos) << signals;
    EXPECT_EQ(signals.find("int64 6600000"), std::string::npos) << "a step of 0.1 s is no seek";

    programOutput({"playerctl", "-p", "vantrel", "position", "42"});
    // Another track's id, or a place past the end, asks for nothing.
    programOutput({"dbus-send", "--bus=" + bus.address(), "--print-reply",
                   std::string("--dest=") + kName, "/org/mpris/MediaPlayer2",
                   "org.mpris.MediaPlayer2.Player.SetPosition",
                   "objpath:/org/mpris/MediaPlayer2/vantrel/track/99", "int64:1000000"});
    // The right track, but 61 s lies beyond its 60 s.
    programOutput({"dbus-send", "--bus=" + bus.address(), "--print-reply",
                   std::string("--dest=") + kName, "/org/mpris/MediaPlayer2",
                   "org.mpris.MediaPlayer2.Player.SetPosition",
                   "objpath:/org/mpris/MediaPlayer2/vantrel/track/1", "int64:61000000"});
    programOutput({"playerctl", "-p", "vantrel", "position", "12.5"});
    std::lock_guard lock(seekMutex);
    // Two accepted requests surround the two refused ones, so a refused one would show as an extra
    // entry between 42 s and 12.5 s.
    EXPECT_EQ(seeks, (std::vector<std::int64_t>{42'000'000, 12'500'000}));
}

// A relative seek moves by its offset from where playback is, kept inside the title; it
// presses no button.
TEST_F(MediaControlsTest, SeekMovesByItsOffsetInMicroseconds) {
    // Paused, so that the position stays at exactly 200 s and the sums below come out exact.
    controls->show({"Heat", "1995", std::nullopt, false, 200'000'000, 300'000'000});
    player_reads("PlaybackStatus", "Paused");
    programOutput({"playerctl", "-p", "vantrel", "position", "3+"});
    programOutput({"playerctl", "-p", "vantrel", "position", "5-"});
    call("Seek", "int64:-30000000");
    call("Seek", "int64:0"); // no move: nothing
    call("Seek", "int64:-900000000");
    call("Seek", "int64:900000000");
    std::lock_guard lock(seekMutex);
    // Every offset counts from 200 s, because no setStatus reports a new position in between: 200
    // - 5 is 195, not 198. 200 - 900 stops at 0 and 200 + 900 at the length, 300 s.
    EXPECT_EQ(seeks,
              (std::vector<std::int64_t>{203'000'000, 195'000'000, 170'000'000, 0, 300'000'000}));
    EXPECT_TRUE(presses.wait(0).empty());
}

TEST_F(MediaControlsTest, ASecondProgramTakesTheInstanceName) {
    // The fixture's controls already hold the plain name on this bus, so this second set has to
    // find another one.
    auto second = vt::platform::openMediaControls({});
    ASSERT_TRUE(second);
    second->show({"Second", "", std::nullopt, true});
    const std::string instance = std::string(kName) + ".instance" + std::to_string(::getpid());
    std::string status;
    // Until the second name is on the bus and its status has changed, busctl's output differs from
    // the wanted text, so the loop asks again, up to 100 times.
    for (int i = 0; i < 100 && status != "s \"Playing\"\n"; ++i) {
        status = property("org.mpris.MediaPlayer2.Player", "PlaybackStatus", instance);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(status, "s \"Playing\"\n");
    EXPECT_EQ(player("PlaybackStatus"), "s \"Stopped\"\n"); // the first keeps its own
}

TEST(MediaControlsWithoutBus, OpeningGivesNothing) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrel-bus", 1);
    // No bus can be reached at that address, and opening reports this by an empty result instead
    // of throwing.
    EXPECT_FALSE(vt::platform::openMediaControls({}));
}

} // namespace
