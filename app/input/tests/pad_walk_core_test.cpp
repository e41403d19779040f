// Every screen from the couch with a game pad alone, on the real core in build/stage under an X
// server of its own: SDL2's own virtual game controller, held by the test as a hand holds a pad,
// is read by the core's pad thread, whose "pad" events the interface's remote input carries out.
// An add-on peer (the Stremio add-on SDK under node) gives a catalogue whose films stream an
// ffmpeg-made clip from the same server on loopback; every other web address is local too. From
// Home the D-pad and A open a title, its stream list and the player on the clip, B backs out,
// and the profile button's menu, a dialog, leads on to Settings. A PNG a screen goes to
// build/test-screens/.

#include "bridge/core_bridge.h"
#include "features/details/details_route.h"
#include "features/streams/streams_route.h"
#include "shell/nav.h"
#include "testing/gl_driver.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include "support/core_rig.h"
#include "support/node_peer.h"

#include "virtual_pad.h"

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

namespace vt {
namespace {

const QString kScreens = vt::testing::treePath(VT_BINARY_DIR "/test-screens");

QJsonValue await(QFuture<QJsonValue> reply, QString* error = nullptr) {
    if (!waitFor([&] { return reply.isFinished(); }, 15000)) return QJsonValue::Undefined;
    try {
        return reply.result();
    } catch (const CoreError& e) {
        if (error) *error = e.message();
        return QJsonValue::Undefined;
    }
}

// The names of the focused item and its named ancestors, innermost first: where the focus is.
QStringList focusPath(QQuickWindow* window) {
    QStringList names;
    for (QQuickItem* i = window->activeFocusItem(); i; i = i->parentItem())
        if (!i->objectName().isEmpty()) names << i->objectName();
    return names;
}

bool shown(QQuickItem* root, const char* name) {
    QQuickItem* item = findItem(root, name);
    return item && item->isVisible();
}

// What the walk presses; each hand turns it into its own button.
enum class Press { up, down, left, right, a, b };

// The device in the test's hand.
class Hand {
  public:
    virtual ~Hand() = default;
    // Presses and lets go, as a thumb does; then the interface has a moment to carry it out.
    virtual void tap(Press p) = 0;
};

// SDL2's virtual game controller, read by the core's pad thread through SDL.
class VirtualPad final : public Hand {
  public:
    VirtualPad() {
        const int index = platform::attach_virtual_controller("Pad walk controller");
        stick_ = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    }
    ~VirtualPad() override {
        if (stick_) platform::detach_virtual_controller(stick_);
    }
    bool ready() const { return stick_ != nullptr; }
    void tap(Press p) override {
        static constexpr SDL_GameControllerButton buttons[] = {
            SDL_CONTROLLER_BUTTON_DPAD_UP,   SDL_CONTROLLER_BUTTON_DPAD_DOWN,
            SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
            SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B};
        const auto button = buttons[static_cast<int>(p)];
        SDL_JoystickSetVirtualButton(stick_, button, SDL_PRESSED);
        waitFor([] { return false; }, 60); // the pad thread reads every 8 ms
        SDL_JoystickSetVirtualButton(stick_, button, SDL_RELEASED);
        waitFor([] { return false; }, 250);
    }

  private:
    SDL_Joystick* stick_ = nullptr;
};

// Real kernel devices made through /dev/uinput by uinput_devices.py: a TV remote's
// consumer-control node, read by the core's evdev reader, and an Xbox-style pad that SDL opens
// through evdev. `device` picks which one the walk holds.
class UinputHand final : public Hand {
  public:
    explicit UinputHand(const char* device) : device_(device) {
        helper_.start(QStringLiteral("/usr/bin/python3"),
                      {vt::testing::treePath(VT_UINPUT_DEVICES)});
        ready_ = helper_.waitForReadyRead(10000) && helper_.readLine().trimmed() == "ready";
        waitFor([] { return false; }, 2500); // the reader's hot-plug and SDL's rescan
    }
    ~UinputHand() override {
        helper_.closeWriteChannel();
        helper_.waitForFinished(5000);
    }
    bool ready() const { return ready_; }
    void tap(Press p) override {
        static constexpr const char* remote[] = {"KEY_UP",    "KEY_DOWN",   "KEY_LEFT",
                                                 "KEY_RIGHT", "KEY_SELECT", "KEY_BACK"};
        static constexpr const char* pad[] = {"HAT_UP",    "HAT_DOWN",  "HAT_LEFT",
                                              "HAT_RIGHT", "BTN_SOUTH", "BTN_EAST"};
        const char* name = (device_ == "pad" ? pad : remote)[static_cast<int>(p)];
        helper_.write(device_ + " " + name + "\n");
        helper_.waitForReadyRead(2000);
        helper_.readAll();
        waitFor([] { return false; }, 250);
    }

  private:
    QByteArray device_;
    QProcess helper_;
    bool ready_ = false;
};

// Taps p until done holds, at most `most` times; true when it held.
template <typename Done> bool tapUntil(Hand& hand, Press p, Done done, int most) {
    for (int i = 0; i < most && !done(); ++i)
        hand.tap(p);
    return waitFor(done, 2000);
}

RouteKind::Kind topKind() {
    return Nav::instance()->top()->kind();
}

// The interface on the real core, once a process: the clip, the peer, the core with the peer's
// add-on installed, and the whole interface in a window of its own.
struct Scene {
    QTemporaryDir scratch;
    std::unique_ptr<test::NodePeer> peer;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QString failure;

    Scene() {
        const QString clip = scratch.filePath("clip.mp4");
        const std::string make_clip =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 "
            "-f lavfi -i sine=frequency=440 -t 30 -c:v libx264 -pix_fmt yuv420p -c:a aac "
            "-shortest '" +
            clip.toStdString() + "'";
        if (std::system(make_clip.c_str()) != 0) {
            failure = "ffmpeg made no clip";
            return;
        }
        ::setenv("PAD_WALK_CLIP", clip.toLocal8Bit().constData(), 1);
        peer = std::make_unique<test::NodePeer>(vt::test::tree_path(VT_PAD_PEER));
        if (peer->port() <= 0) {
            failure = "the add-on peer did not start";
            return;
        }
        // The test's hold on SDL's joysticks, before the core's pad thread starts its own.
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
            failure = SDL_GetError();
            return;
        }
        test::keep_web_local(test::UpdateFeed::closed);
        vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), QDir(scratch.path()));
        vt::testing::startProgramInput();
        QString error;
        await(CoreBridge::instance()->call(
                  names::cmd::addons_install,
                  {{"url", QString::fromStdString(peer->base()) + "/manifest.json"}}),
              &error);
        if (!error.isEmpty()) {
            failure = "the peer's add-on wasn't installed: " + error;
            return;
        }
        vt::testing::prepareEngine(&engine, vt::testing::treePath(VT_DATA_DIR));
        engine.loadData(
            "import QtQuick\nimport Vantrel\nWindow { width: 1280; height: 720; visible: "
            "true; color: VT.bg\n UiScale { anchors.fill: parent; AppRoot { "
            "anchors.fill: parent } } }\n");
        window = engine.rootObjects().size() == 1
                     ? qobject_cast<QQuickWindow*>(engine.rootObjects()[0])
                     : nullptr;
        if (!window) {
            failure = "the interface didn't load";
            return;
        }
        vt::testing::watchWindow(window);
        window->requestActivate();
        if (!waitFor([&] { return window->isActive(); }, 5000)) failure = "no active window";
    }
    // Made by the first walk; ended by main while the application still exists (the core
    // itself runs on to the process's end).
    static std::unique_ptr<Scene>& slot() {
        static std::unique_ptr<Scene> scene;
        return scene;
    }
    static Scene& get() {
        if (!slot()) slot() = std::make_unique<Scene>();
        return *slot();
    }
    QQuickItem* root() const { return window->contentItem(); }
    std::string where() const { return focusPath(window).join(" < ").toStdString(); }
    bool focusIn(const char* name) const { return focusPath(window).contains(name); }
    // Whether the focus is inside an item of the QML type `type` (a dialog without a name).
    bool focusInType(const char* type) const {
        for (QQuickItem* i = window->activeFocusItem(); i; i = i->parentItem())
            if (QString::fromLatin1(i->metaObject()->className()).startsWith(type)) return true;
        return false;
    }
    void save(const QString& prefix, const char* screen) const {
        waitFor([] { return false; }, 400); // the transition settles
        QDir().mkpath(kScreens);
        window->grabWindow().save(kScreens + "/" + prefix + "-" + screen + ".png");
    }
};

// The walk: from Home to a title, its streams and the player, back out, then the profile menu
// and Settings.
void walk(Scene& s, Hand& hand, const QString& prefix) {
    QQuickItem* root = s.root();
    Nav::instance()->reset(AppTab::home);
    ASSERT_TRUE(waitFor([&] { return shown(root, "homeRows"); }, 20000));
    ASSERT_TRUE(
        waitFor([&] { return findItem(root, "homeRows")->property("count").toInt() > 0; }, 20000));
    s.save(prefix, "home");

    // Down from the top menu into the rows, then A on the focused poster: the title.
    ASSERT_TRUE(tapUntil(
        hand, Press::down, [&] { return s.focusIn("homeRows"); }, 4))
        << s.where();
    hand.tap(Press::a);
    ASSERT_TRUE(waitFor([] { return topKind() == RouteKind::details; }, 10000)) << s.where();
    ASSERT_TRUE(waitFor(
        [&] {
            QQuickItem* h = findItem(root, "heading");
            return h && h->property("text").toString().startsWith("Pad Film");
        },
        15000));
    s.save(prefix, "title");

    // Over to "Sources", A: the stream list, the peer's clip its best pick.
    ASSERT_TRUE(tapUntil(
        hand, Press::right, [&] { return s.focusIn("sourcesButton"); }, 4))
        << s.where();
    hand.tap(Press::a);
    ASSERT_TRUE(waitFor([] { return topKind() == RouteKind::streams; }, 10000)) << s.where();
    ASSERT_TRUE(waitFor([&] { return shown(root, "bestCard"); }, 15000));
    s.save(prefix, "streams");

    // A on the best pick: the player, on the clip.
    ASSERT_TRUE(tapUntil(
        hand, Press::down, [&] { return s.focusIn("bestCard"); }, 3))
        << s.where();
    hand.tap(Press::a);
    ASSERT_TRUE(waitFor([] { return topKind() == RouteKind::player; }, 15000)) << s.where();
    waitFor([] { return false; }, 3000); // a few seconds of the clip
    s.save(prefix, "player");

    // B backs out: the stream list, the title, Home.
    for (const RouteKind::Kind back : {RouteKind::streams, RouteKind::details, RouteKind::main})
        ASSERT_TRUE(tapUntil(
            hand, Press::b, [back] { return topKind() == back; }, 3))
            << "B to " << RouteKind::name(back).toStdString() << ", focus " << s.where();

    // Up to the top menu, left to the profile button, A: its menu, a dialog; A on its
    // "Settings": the Settings tab.
    ASSERT_TRUE(tapUntil(
        hand, Press::up, [&] { return !s.focusIn("homeRows"); }, 4))
        << s.where();
    ASSERT_TRUE(tapUntil(
        hand, Press::left, [&] { return s.focusIn("profileButton"); }, 10))
        << s.where();
    hand.tap(Press::a);
    ASSERT_TRUE(waitFor([&] { return s.focusInType("ProfileMenu"); }, 5000)) << s.where();
    s.save(prefix, "profile-menu");
    hand.tap(Press::a);
    ASSERT_TRUE(waitFor([] { return Nav::instance()->tab() == AppTab::settings; }, 5000))
        << s.where();
    ASSERT_TRUE(waitFor([&] { return shown(root, "settingsRail"); }, 10000));
    s.save(prefix, "settings");
}

TEST(PadWalkOnTheRealCore, EveryScreenWithSdlsVirtualPad) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    Scene& scene = Scene::get();
    ASSERT_TRUE(scene.failure.isEmpty()) << scene.failure.toStdString();
    VirtualPad pad;
    ASSERT_TRUE(pad.ready()) << SDL_GetError();
    waitFor([] { return false; }, 1500); // the pad thread's rescan finds the controller
    walk(scene, pad, "pad-walk");
    vt::testing::keepGlDriversLoaded();
}

// The same walk on real kernel devices: the uinput pad through SDL's evdev path, then the uinput
// remote through the core's evdev reader.
TEST(PadWalkOnTheRealCore, TheSameWalkWithUinputDevices) {
    if (::access("/dev/uinput", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/uinput on this machine: the real-device path (a uinput "
                        "remote and pad read through evdev) did not run";
    Scene& scene = Scene::get();
    ASSERT_TRUE(scene.failure.isEmpty()) << scene.failure.toStdString();
    {
        UinputHand pad("pad");
        ASSERT_TRUE(pad.ready()) << "uinput_devices.py didn't make its devices";
        walk(scene, pad, "uinput-pad-walk");
    }
    UinputHand remote("remote");
    ASSERT_TRUE(remote.ready());
    walk(scene, remote, "uinput-remote-walk");
}

} // namespace
} // namespace vt

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    const int failed = RUN_ALL_TESTS();
    vt::Scene::slot().reset();
    return failed;
}
