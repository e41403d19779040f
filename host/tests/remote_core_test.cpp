// The host's remote bridge on the real core library beside the program: a remote's key that
// the core acts on is dropped from the window's own key events once.
#include "core_remote.h"
#include "remote_bridge.h"
#include "remote_channel.h"
#include "tree_path.h"

#include "support/capture.h"
#include "support/core_rig.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <vantrel_core.h>

namespace {

using vt::test::Capture;

struct RecordingWindow : QWindow {
    int keys = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::KeyPress) ++keys;
        return QWindow::event(e);
    }
};

TEST(RemoteBridgeOnTheCore, AMappedKeyPressIsSwallowedOnceAndItsKeyEventDropped) {
    // No desktop answers which window is in front: the interface's report (none yet) counts.
    unsetenv("DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "host_remote_core_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);

    vt::test::ScratchDir dir;
    const std::string library = vt::test::tree_path(VT_STAGE_DIR "/libvantrel_core.so");
    auto exports = vt::core_loader::load(library);
    ASSERT_NE(exports.module, nullptr) << exports.missing;
    exports.register_poster(&Capture::post);
    std::string why;
    const auto core = vt::host::CoreRemote::bind(library, &why);
    ASSERT_NE(core.input, nullptr) << why;

    std::uint64_t now = 5000;
    vt::host::RemoteChannel channel;
    vt::host::RemoteBridge bridge(core, nullptr, &channel, [&] { return now; });
    RecordingWindow window;
    bridge.watch(&window);
    vt::test::start_core(exports, 12, dir / "data", dir / "cache", "0.3.12");
    // The start-up update check goes to the local feed: the test waits for its end, so that the
    // process never ends (and tears the TLS library down) under its handshake.
    ASSERT_TRUE(vt::test::first_update_event_posted());

    const std::string id = "bluetooth:1234:0001:tv remote";
    bridge.handle_device_change(
        {7, true,
         R"({"handle":7,"kind":2,"bus":"bluetooth","vendor":4660,"product":1,"name":"TV Remote",)"
         R"("path":"/dev/input/event7","startup":true})"});
    exports.call(1, "remotes.setAction",
                 R"({"id":"bluetooth:1234:0001:tv remote","code":"key:enter","action":"select"})");
    ASSERT_EQ(Capture::instance().reply(1), R"({"t":"r","id":1,"ok":true,"v":null})");

    vt::platform::RawRecord enter;
    enter.kind = vt::platform::RawKind::keyboard;
    enter.device = 7;
    enter.code = 0x0D;
    enter.value = 1;
    enter.report[0] = 28; // KEY_ENTER
    enter.report_size = 2;
    bridge.handle_record(enter);
    ASSERT_EQ(bridge.swallowed().size(), 1u) << "the core answered 0x10D";

    const auto press = [&] {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &e);
    };
    now += 30;
    press();
    EXPECT_EQ(window.keys, 0) << "the window's own press of the same key is dropped";
    press();
    EXPECT_EQ(window.keys, 1) << "once";
    bool button = false;
    for (const auto& text : Capture::instance().texts())
        button = button || text == R"({"t":"e","n":"remoteButton","v":{"id":")" + id +
                                       R"(","action":"select","down":true}})";
    EXPECT_TRUE(button);
}

} // namespace
