// The retro section on the real core under an X server of its own: a ROM folder the test makes
// (a hand-made Game Boy cartridge and two empty NES files) is scanned, and by keys the Games
// tab's retro card opens the home, whose big tile starts the game through "retro.launch" with
// the core's stand-in player; the banner then names the running game.

#include "features/games/tests/games_core_kit.h"
#include "shell/nav.h"
#include "testing/program_window.h"
#include "vantrel_names.h"

#include <QQmlApplicationEngine>
#include <QTemporaryDir>

namespace vt {
namespace {

using namespace vt::games::test;

TEST(GamesCoreTest, PlayFromTheHomeByKeysShowsTheRunningBanner) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    QTemporaryDir scratch;
    const QJsonValue state =
        startScannedCore(QDir(scratch.path()), vt::testing::treePath(VT_FAKE_RETRO_PLAYER));
    ASSERT_TRUE(state.isObject()) << "the scan found nothing";
    const QString title = gameBoyGame(state).value("title").toString();
    ASSERT_FALSE(title.isEmpty());

    Nav::instance()->reset(AppTab::games);
    QQmlApplicationEngine engine;
    QQuickWindow* window = vt::testing::openProgramWindow(engine, "AppRoot");
    ASSERT_TRUE(window) << "the window didn't load or never became active";
    QQuickItem* root = window->contentItem();

    // The tab: "What are we playing?" over the two cards; Enter on Retro Games opens the home.
    ASSERT_TRUE(toRetroCard(*window));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return findItem(root, "retroHome") != nullptr; }, 10000));
    ASSERT_TRUE(waitFor([&] { return focused(*window).startsWith("hero:"); }, 5000))
        << focused(*window).toStdString();
    // Down to the Game Boy row, whose one tile plays the cartridge with one press.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "sys:gb:", 3)) << focused(*window).toStdString();
    EXPECT_EQ(window->activeFocusItem()->property("game").toMap().value("title").toString(), title);
    QTest::keyClick(window, Qt::Key_Return);

    QQuickItem* banner = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            banner = findItem(root, "bannerText");
            return banner && banner->isVisible() &&
                   banner->property("text").toString() == title + " is still running.";
        },
        20000))
        << (banner ? banner->property("text").toString().toStdString() : "no banner");
    EXPECT_TRUE(findItem(root, "bannerBackToGame")->isVisible());
    EXPECT_TRUE(findItem(root, "bannerQuit")->isVisible());

    // Quit game from the banner ends the session.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "bannerQuit", 6) ||
                pressUntil(*window, Qt::Key_Right, "bannerQuit", 3))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitFor([] { return !gameRunning(); }, 20000));
}

} // namespace
} // namespace vt
