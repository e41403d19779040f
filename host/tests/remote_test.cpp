// The duplicate drop, the application-command table and the bridge's filtering of window events.
#include "app_commands.h"
#include "remote_bridge.h"
#include "remote_channel.h"
#include "swallow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QThread>
#include <QWindow>

#include <gtest/gtest.h>

#include <thread>

using namespace vt::host;

namespace {

// The left arrow's virtual-key number. A core code carries the kind of event above the low byte
// and this number in it, so 0x100 | kLeft is 0x125, a press of Left, and 0x300 | kLeft is its
// release.
constexpr std::uint64_t kLeft = 0x25;

TEST(SwallowList, KeyPressDropsTheFollowingKeyDownOnlyOnce) {
    SwallowList list;
    list.remember(0x100 | kLeft, 1000);
    EXPECT_FALSE(list.swallow(InputEvent::key_up, kLeft, 1010))
        << "the release was not reported by the core";
    EXPECT_FALSE(list.swallow(InputEvent::key_down, 0x26, 1020)) << "another key leaves the entry";
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(list.swallow(InputEvent::key_down, kLeft, 1400))
        << "400 ms is still inside the window";
    // Fails on two counts: the entry was used up by the call before, and 1401 is 401 ms after it
    // was remembered.
    EXPECT_FALSE(list.swallow(InputEvent::key_down, kLeft, 1401));
}

TEST(SwallowList, ReleaseCodeMatchesOnlyTheKeyUp) {
    SwallowList list;
    list.remember(0x300 | kLeft, 0);
    EXPECT_FALSE(list.swallow(InputEvent::key_down, kLeft, 1));
    EXPECT_TRUE(list.swallow(InputEvent::key_up, kLeft, 2));
}

TEST(SwallowList, ExpiredEntryNeverSwallowsAndIsDropped) {
    SwallowList list;
    list.remember(0x100 | kLeft, 0);
    // One millisecond past the 400 ms window. The failed lookup also removes the entry, so stale
    // ones don't pile up.
    EXPECT_FALSE(list.swallow(InputEvent::key_down, kLeft, 401));
    EXPECT_EQ(list.size(), 0u);
}

TEST(SwallowList, TwoPressesGiveTwoEntriesUsedOldestFirst) {
    SwallowList list;
    list.remember(0x100 | kLeft, 0);
    list.remember(0x100 | kLeft, 300);
    // Both entries are still valid here, 350 ms and 50 ms old. Had the newer one been taken, the
    // entry left would be 650 ms old at the last check and would no longer count.
    EXPECT_TRUE(list.swallow(InputEvent::key_down, kLeft, 350));
    EXPECT_EQ(list.size(), 1u);
    // The remaining entry is the later one: it still counts at 650 ms.
    EXPECT_TRUE(list.swallow(InputEvent::key_down, kLeft, 650));
}

TEST(SwallowList, MouseButtonEntryNeverMatchesAKeyWithTheSameNumber) {
    SwallowList list;
    // 0x400 marks a mouse button and the low byte is its number, 1 for the left one. The kind has
    // to match as well as the number, or key number 1 would use up this entry.
    list.remember(0x401, 0);
    EXPECT_FALSE(list.swallow(InputEvent::key_down, 1, 5));
    EXPECT_TRUE(list.swallow(InputEvent::button_press, 1, 6));
    list.remember(0, 10);
    EXPECT_EQ(list.size(), 0u) << "code 0 means the core did nothing";
}

TEST(AppCommands, HostTableMapsOnlyItsNumbers) {
    const std::pair<int, const char*> mapped[] = {{1, "back"},         {7, "home"},
                                                  {14, "playPause"},   {46, "play"},
                                                  {49, "fastForward"}, {52, "channelDown"}};
    for (auto [number, name] : mapped)
        EXPECT_EQ(app_command_name(number), name) << number;
    // These lie before, between and after the mapped numbers. The 8 matters further down: it is
    // what the mute key gives, a command with a number but no name.
    for (int number : {0, 4, 8, 9, 10, 15, 45, 48, 53})
        EXPECT_FALSE(app_command_name(number)) << number;
    EXPECT_EQ(app_command_for_key(Qt::Key_MediaPlay), 14) << "XF86AudioPlay toggles";
    EXPECT_EQ(app_command_for_key(Qt::Key_VolumeMute), 8);
    EXPECT_FALSE(app_command_for_key(Qt::Key_A));
    EXPECT_EQ(virtual_key_for(Qt::Key_A), 0x41);
    EXPECT_EQ(virtual_key_for(Qt::Key_F11), 0x7A);
    EXPECT_EQ(virtual_key_for(Qt::Key_Return), 0x0D);
}

// A core whose remote functions the test steers; plain functions, as the bound exports are.
struct FakeCore {
    // Static state, because the bound functions are plain pointers and can't carry an object. It
    // outlives each test, so the fixture calls reset() before it builds a bridge.
    static inline int starts = 0;
    static inline std::uint16_t next_code = 0;
    static inline bool consume = false;
    static inline std::vector<int> commands;
    static inline std::thread::id input_thread;
    static void start() { ++starts; }
    static std::uint16_t input(const void*, std::uint32_t size) {
        input_thread = std::this_thread::get_id();
        // A bridge that passed the wrong record size would get 0, "did nothing", and the tests
        // that expect a dropped event would fail.
        return size == sizeof(vt::platform::RawRecord) ? next_code : 0;
    }
    static bool appcommand(std::int32_t n) {
        commands.push_back(n);
        return consume;
    }
    static CoreRemote bound() { return {start, input, nullptr, appcommand}; }
    static void reset() { starts = 0, next_code = 0, consume = false, commands.clear(); }
};

// Delivers one record from a thread of its own, as a device reader would.
class ThreadedRawInput : public vt::platform::RawInput {
  public:
    void start(RecordSink records, DeviceSink) override { records_ = std::move(records); }
    void stop() override {}
    // The join means the sink has run, and the reference to r is no longer in use, when this
    // returns. Work the sink has queued for the main thread is still waiting then.
    void deliver(const vt::platform::RawRecord& r) {
        std::thread([&] { records_(r); }).join();
    }

  private:
    RecordSink records_;
};

// Counts the key and mouse events that get past the bridge's filter.
struct RecordingWindow : QWindow {
    int seen = 0;
    bool event(QEvent* e) override {
        // Only input events count, so other events the platform sends to the window don't disturb
        // the number.
        if (dynamic_cast<QInputEvent*>(e)) ++seen;
        return QWindow::event(e);
    }
};

class BridgeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Has to come before the application is made, since the platform is chosen there. The
        // final 0 keeps a value already set by whoever runs the tests.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Static because QGuiApplication keeps referring to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "host_remote_test";
        static char* argv[] = {name, nullptr};
        static auto* app =
            new QGuiApplication(argc, argv); // never destroyed: Qt must outlive every static
        (void)app;
    }
    void SetUp() override {
        FakeCore::reset();
        // The bridge owns this object; the fixture's pointer only borrows it to deliver records,
        // and is valid only while this first bridge lives.
        raw = new ThreadedRawInput;
        bridge = std::make_unique<RemoteBridge>(FakeCore::bound(),
                                                std::unique_ptr<vt::platform::RawInput>(raw),
                                                &channel, [this] { return now; });
        bridge->watch(&window);
    }

    // True when the window saw the event.
    bool passes(QEvent&& e) {
        // Compares counts because sendEvent also returns true when a filter has stopped the event,
        // so its result can't tell the two apart.
        int before = window.seen;
        QCoreApplication::sendEvent(&window, &e);
        return window.seen > before;
    }
    static QKeyEvent key(QEvent::Type type, int k) { return QKeyEvent(type, k, Qt::NoModifier); }
    static QMouseEvent mouse(QEvent::Type type, Qt::MouseButton b) {
        return QMouseEvent(type, QPointF(5, 5), QPointF(5, 5), b, b, Qt::NoModifier);
    }
    // Makes the core answer one record with this code. The record's content doesn't matter, as the
    // fake looks only at its size. The reader thread merely hands the record over; processEvents
    // is what lets the main thread pass it to the core, and without it no code would be remembered
    // yet.
    void core_acts_on(std::uint16_t code) {
        FakeCore::next_code = code;
        raw->deliver(vt::platform::RawRecord{});
        QCoreApplication::processEvents();
    }

    // The bridge's clock reads this field, so a test moves time on by adding to it and never has
    // to sleep.
    std::uint64_t now = 1000;
    RecordingWindow window;
    RemoteChannel channel;
    ThreadedRawInput* raw = nullptr;
    // Declared last and so destroyed first, while the window and channel it was given still exist.
    std::unique_ptr<RemoteBridge> bridge;
};

TEST_F(BridgeTest, StartsTheCoreEngineOnce) {
    EXPECT_EQ(FakeCore::starts, 1);
}

TEST_F(BridgeTest, RecordFromReaderThreadReachesTheCoreOnTheMainThread) {
    core_acts_on(0x100 | 0x25);
    EXPECT_EQ(FakeCore::input_thread, std::this_thread::get_id());
    EXPECT_EQ(bridge->swallowed().size(), 1u);
}

TEST_F(BridgeTest, KeyTheCoreActedOnIsDroppedButItsReleasePasses) {
    core_acts_on(0x100 | 0x25);
    EXPECT_FALSE(passes(key(QEvent::KeyPress, Qt::Key_Left)));
    EXPECT_TRUE(passes(key(QEvent::KeyRelease, Qt::Key_Left)));
    EXPECT_TRUE(passes(key(QEvent::KeyPress, Qt::Key_Left)))
        << "one consumed input drops one event";
}

TEST_F(BridgeTest, LateDuplicatePassesAfterTheWindow) {
    core_acts_on(0x100 | 0x25);
    // The code was remembered at 1000 and the key arrives at 1401, just outside the 400 ms window.
    now += 401;
    EXPECT_TRUE(passes(key(QEvent::KeyPress, Qt::Key_Left)));
}

TEST_F(BridgeTest, MouseCodeDropsDoubleClickAsLeftPress) {
    core_acts_on(0x401);
    EXPECT_TRUE(passes(mouse(QEvent::MouseButtonRelease, Qt::LeftButton)));
    // Qt sends the second press of a double click as MouseButtonDblClick in place of a press, so
    // it has to match the press code 0x401. The release before it passed and left the entry alone.
    EXPECT_FALSE(passes(mouse(QEvent::MouseButtonDblClick, Qt::LeftButton)));
}

TEST_F(BridgeTest, MediaKeyGoesToTheCoreThenToTheChannel) {
    QSignalSpy spy(&channel, &RemoteChannel::invoked);
    // The core is offered command 14 first and declines it, so the channel gets its name. The
    // window doesn't see the key in either case, whether the core or the channel takes the
    // command.
    EXPECT_FALSE(passes(key(QEvent::KeyPress, Qt::Key_MediaPlay)));
    EXPECT_EQ(FakeCore::commands, std::vector<int>{14});
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toString(), "command");
    EXPECT_EQ(spy[0][1].toString(), "playPause");

    FakeCore::consume = true;
    EXPECT_FALSE(passes(key(QEvent::KeyPress, Qt::Key_MediaNext)));
    EXPECT_EQ(spy.size(), 1) << "a command the core consumed is not passed on";
}

TEST_F(BridgeTest, UnmappedCommandIsLeftToTheWindow) {
    QSignalSpy spy(&channel, &RemoteChannel::invoked);
    // Mute is command 8, which has no name in the table. The core declines it and there is nothing
    // to send on the channel, so the key event carries on to the window.
    EXPECT_TRUE(passes(key(QEvent::KeyPress, Qt::Key_VolumeMute)));
    EXPECT_EQ(FakeCore::commands, std::vector<int>{8});
    EXPECT_EQ(spy.size(), 0);
}

TEST_F(BridgeTest, UnboundCoreStillMapsCommandsAndRemembersNothing) {
    // Replaces the fixture's bridge, which also destroys the raw input it owned, so core_acts_on()
    // can't be used from here on. With no core function to call, a record gives no code to
    // remember.
    bridge =
        std::make_unique<RemoteBridge>(CoreRemote{}, nullptr, &channel, [this] { return now; });
    bridge->handle_record(vt::platform::RawRecord{});
    EXPECT_EQ(bridge->swallowed().size(), 0u);
    QSignalSpy spy(&channel, &RemoteChannel::invoked);
    EXPECT_TRUE(bridge->handle_appcommand(14));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][1].toString(), "playPause");
}

} // namespace
