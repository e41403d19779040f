// "--settings remotes" on the real core (build/stage, every web address on loopback) under an
// X server of its own: the page opens on the Remotes section, the phone app shows as not in this
// version yet (the core doesn't publish its state), the core's "remotes" state lists no remote,
// and "Try it" names the action of each real key press as remote input carries it out.

#include "testing/gl_driver.h"
#include "testing/program_window.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include "support/core_rig.h"

#include <QDir>
#include <QKeyEvent>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vt {
namespace {

QString text(QQuickItem* root, const char* name) {
    QQuickItem* item = findItem(root, name);
    return item ? item->property("text").toString() : QString();
}

bool shown(QQuickItem* root, const char* name) {
    QQuickItem* item = findItem(root, name);
    return item && item->isVisible();
}

TEST(RemoteSettingsCoreTest, TryItFollowsRealKeysOnTheRealCore) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    QTemporaryDir scratch;
    test::keep_web_local(test::UpdateFeed::closed);
    vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), QDir(scratch.path()));
    vt::testing::startProgramInput();
    vt::testing::runStartupOptions({"vantrel", "--settings", "remotes"});

    QQmlApplicationEngine engine;
    QQuickWindow* window = vt::testing::openProgramWindow(engine, "AppRoot");
    ASSERT_TRUE(window) << "the window didn't load or never became active";
    QQuickItem* root = window->contentItem();
    ASSERT_TRUE(waitFor([&] { return findItem(root, "remoteSettings") != nullptr; }, 20000))
        << "the Remotes page opens";
    // The real core publishes the companion's state, so its "not yet" note goes.
    EXPECT_TRUE(waitFor([&] { return !shown(root, "companionNotYet"); }, 5000));
    EXPECT_TRUE(waitFor([&] { return shown(root, "noRemote"); }, 5000));
    EXPECT_FALSE(shown(root, "remotesNotYet"));
    EXPECT_FALSE(shown(root, "othersNotYet"));

    struct Press {
        Qt::Key key;
        const char* label;
    };
    // Keys that are commands; the arrows only move the focus.
    const Press presses[] = {{Qt::Key_MediaTogglePlayPause, "Play/Pause"},
                             {Qt::Key_MediaStop, "Stop"},
                             {Qt::Key_MediaNext, "Next"}};
    for (const Press& p : presses) {
        // QTest names no media key: the press and release the system would send.
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, p.key, Qt::NoModifier);
            QCoreApplication::sendEvent(window, &event);
        }
        EXPECT_TRUE(waitFor([&] { return text(root, "tryItLabel") == p.label; }, 5000))
            << p.label << ": " << text(root, "tryItLabel").toStdString();
        EXPECT_TRUE(shown(root, "tryItLabel"));
    }
    waitFor([] { return false; }, 500);
    QDir().mkpath(vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    window->grabWindow().save(
        vt::testing::treePath(VT_BINARY_DIR "/test-screens/settings-remotes-core.png"));
    vt::testing::keepGlDriversLoaded();
}

} // namespace
} // namespace vt
