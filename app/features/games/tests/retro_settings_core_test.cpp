// The retro settings screen on the real core under an X server of its own: by keys the Picture
// page's "Fill the screen" is focused with its ring shown and switched on, which the core stores
// in its settings file as "aspect_ratio_index" "24" and "video_scale_integer" "false", and off,
// which removes both; Back then leaves the screen.

#include "features/games/retro_route_kinds.h"
#include "features/games/tests/games_core_kit.h"
#include "shell/nav.h"
#include "testing/program_window.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include "support/core_rig.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vt {
namespace {

using vt::games::test::focused;
using vt::games::test::pressUntil;

// The global map of the core's retro settings file, empty until it is written.
QJsonObject storedRa(const QDir& dir) {
    QFile file(dir.filePath("data/retro/settings.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object().value("ra").toObject();
}

TEST(RetroSettingsCoreTest, FillTheScreenByKeysIsStoredAndRemoved) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    ::setenv("VANTREL_MDNS", "off", 1);
    test::keep_web_local(test::UpdateFeed::closed);
    vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), dir);
    vt::testing::startProgramInput();

    Nav::instance()->reset(AppTab::games);
    Nav::instance()->push(Nav::instance()->route(RouteKind::retroSettings, {{"page", 0}}));
    QQmlApplicationEngine engine;
    QQuickWindow* window = vt::testing::openProgramWindow(engine, "AppRoot");
    ASSERT_TRUE(window) << "the window didn't load or never became active";
    QQuickItem* root = window->contentItem();
    ASSERT_TRUE(waitFor([&] { return findItem(root, "retroSettingsScreen") != nullptr; }, 20000));
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "rail_controls"; }, 10000))
        << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "rail_picture", 2))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    waitFor([] { return false; }, 300);
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "setting_Fill the screen", 2))
        << focused(*window).toStdString();
    QQuickItem* fill = findItem(root, "setting_Fill the screen");
    ASSERT_TRUE(fill);
    EXPECT_TRUE(fill->property("ringShown").toBool()); // the focus shows on it
    QQuickItem* onOff = findItem(fill, "switch");
    ASSERT_TRUE(onOff);
    EXPECT_FALSE(onOff->property("checked").toBool());

    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitFor(
        [&] {
            const QJsonObject ra = storedRa(dir);
            return ra.value("aspect_ratio_index").toString() == "24" &&
                   ra.value("video_scale_integer").toString() == "false";
        },
        20000))
        << QJsonDocument(storedRa(dir)).toJson().toStdString();

    EXPECT_TRUE(waitFor([&] { return onOff->property("checked").toBool(); }, 5000));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitFor(
        [&] {
            const QJsonObject ra = storedRa(dir);
            return !ra.contains("aspect_ratio_index") && !ra.contains("video_scale_integer");
        },
        20000))
        << QJsonDocument(storedRa(dir)).toJson().toStdString();
    EXPECT_FALSE(onOff->property("checked").toBool());
    EXPECT_EQ(focused(*window), "setting_Fill the screen");

    // Back leaves the settings for the Games tab.
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return findItem(root, "retroSettingsScreen") == nullptr; }, 10000));
    EXPECT_NE(Nav::instance()->top()->kind(), RouteKind::retroSettings);
}

} // namespace
} // namespace vt
