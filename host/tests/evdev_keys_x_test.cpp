// Every row of the Linux reader's key table through the host's own wiring, under an X server of
// the test's own (xvfb-run): the evdev key is pressed with XTest as the X server's keycode for it
// (the evdev code + 8, the evdev keymap's numbering), Qt's xcb platform turns it into the window's
// key event, and the host's virtual_key_for must give the row's virtual key, or none where the
// row has none. That equality is what lets the host's duplicate drop match the core's answer for
// a key a remote sends.
#include "app_commands.h"

#include "platform/evdev_keys.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

// Last: Xlib's macros (None, Bool, KeyPress …) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vt::host {
namespace {

class KeyWindow final : public QWindow {
  public:
    std::optional<int> last;

  protected:
    void keyPressEvent(QKeyEvent* e) override { last = e->key(); }
};

// The Qt key the window receives for evdev code `code`, or none within a quarter second.
std::optional<int> qt_key_for(Display* x, KeyWindow& window, int code) {
    window.last.reset();
    if (code + 8 > 255) return std::nullopt; // past X's keycodes: the X server delivers nothing
    XTestFakeKeyEvent(x, static_cast<unsigned>(code + 8), 1, 0);
    XTestFakeKeyEvent(x, static_cast<unsigned>(code + 8), 0, 0);
    XFlush(x);
    QElapsedTimer waited;
    waited.start();
    while (!window.last && waited.elapsed() < 250)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return window.last;
}

TEST(EvdevKeysUnderX, EachRowsVirtualKeyIsTheOneTheHostGivesTheKeyXDelivers) {
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr) << "run under xvfb-run";
    KeyWindow window;
    window.resize(200, 100);
    window.show();
    window.requestActivate();
    QElapsedTimer waited;
    waited.start();
    while (!window.isActive() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(window.isActive()) << "the window never took the input focus";
    // The first press proves the path (Escape is in every keymap).
    ASSERT_EQ(qt_key_for(x, window, 1), Qt::Key_Escape);

    for (const auto& row : platform::evdev_keys()) {
        const auto key = qt_key_for(x, window, row.code);
        const std::optional<int> vk = key ? virtual_key_for(*key) : std::nullopt;
        const std::optional<int> expected =
            row.vk ? std::optional<int>(row.vk) : std::optional<int>();
        EXPECT_EQ(vk, expected) << "evdev key " << row.code << " arrived as Qt key 0x" << std::hex
                                << key.value_or(0);
    }
    XCloseDisplay(x);
}

} // namespace
} // namespace vt::host

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
