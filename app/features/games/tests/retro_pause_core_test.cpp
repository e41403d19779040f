// The pause menu on the real core under an X server of its own, with the core's stand-in player
// (its pause answer carries a real PNG and two disc labels; it refuses to save slot 2): "Back to
// game" on the banner brings the menu over the paused picture, Save → slot 1 saves, the refused
// slot shows the core's sentence, and Quit, confirmed, ends the game back on the retro home.

#include "features/games/tests/games_core_kit.h"
#include "shell/nav.h"
#include "testing/program_window.h"
#include "vantrel_names.h"

#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace vt {
namespace {

using namespace vt::games::test;

QString text(QQuickItem* root, const char* name) {
    QQuickItem* item = findItem(root, name);
    return item ? item->property("text").toString() : QString();
}

TEST(RetroPauseCoreTest, BackToGameSaveARefusedSaveAndQuit) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    const QString shot = dir.filePath("paused.png");
    QImage picture(640, 360, QImage::Format_RGB32);
    picture.fill(QColor(30, 60, 120));
    QPainter(&picture).fillRect(100, 100, 200, 120, QColor(220, 180, 40));
    ASSERT_TRUE(picture.save(shot, "PNG"));
    writeFile(dir.filePath("player.script"),
              "on pause send {\"t\":\"paused\",\"screenshot\":\"" + shot.toUtf8() +
                  "\",\"fast_forward\":false,\"discs\":[\"Disc 1\",\"Disc 2\"],\"disc\":0}\n"
                  "on saveSlot:2 send {\"t\":\"stateSaved\",\"slot\":2,\"ok\":false}\n"
                  "serve\n");
    const QString record = dir.filePath("record.txt");
    ::setenv("VT_FAKE_PLAYER_SCRIPT", dir.filePath("player.script").toLocal8Bit(), 1);
    ::setenv("VT_FAKE_PLAYER_RECORD", record.toLocal8Bit(), 1);
    const QJsonValue state = startScannedCore(dir, vt::testing::treePath(VT_FAKE_RETRO_PLAYER));
    ASSERT_TRUE(state.isObject()) << "the scan found nothing";
    const QJsonObject game = gameBoyGame(state);
    ASSERT_FALSE(game.isEmpty());
    callCore(vt::names::cmd::retro_launch, {{"id", game.value("id")}});
    ASSERT_TRUE(waitFor([] { return gameRunning(); }, 20000));

    Nav* nav = Nav::instance();
    nav->reset(AppTab::games);
    nav->push(nav->route(RouteKind::games, {{"section", "retro"}}));
    QQmlApplicationEngine engine;
    QQuickWindow* window = vt::testing::openProgramWindow(engine, "AppRoot");
    ASSERT_TRUE(window) << "the window didn't load or never became active";
    QQuickItem* root = window->contentItem();
    ASSERT_TRUE(waitFor([&] { return findItem(root, "retroHome") != nullptr; }, 20000));
    ASSERT_TRUE(waitFor([&] { return focused(*window).startsWith("hero:"); }, 5000))
        << focused(*window).toStdString();

    // "Back to game": the menu over the paused picture, Resume focused.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "bannerBackToGame", 6) ||
                pressUntil(*window, Qt::Key_Left, "bannerBackToGame", 3))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "tileResume"; }, 15000))
        << focused(*window).toStdString();
    EXPECT_TRUE(window->activeFocusItem()->property("inverted").toBool());
    EXPECT_EQ(text(root, "pauseTitle"), game.value("title").toString());
    QQuickItem* screenshot = findItem(root, "pauseScreenshot");
    ASSERT_TRUE(screenshot);
    EXPECT_TRUE(screenshot->isVisible());
    EXPECT_EQ(screenshot->property("sourceSize").toSize(), QSize(640, 360));
    QQuickItem* disc = findItem(root, "tileDisc");
    ASSERT_TRUE(disc);
    EXPECT_TRUE(disc->isVisible());
    // The player hears that the menu shows.
    EXPECT_TRUE(waitFor(
        [&] {
            QFile f(record);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("pauseShown");
        },
        10000));

    // Save → slot 1.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "tileSave", 1))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "slot_1"; }, 5000))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return text(root, "slotMessage") == "Saved to slot 1"; }, 10000))
        << text(root, "slotMessage").toStdString();
    // The message's band resizes the card: the next move is judged on the frame that shows it
    // (a frame polishes the layout first), as a user sees it.
    {
        QSignalSpy frames(window, &QQuickWindow::frameSwapped);
        window->update();
        ASSERT_TRUE(frames.wait(5000));
    }
    ASSERT_EQ(focused(*window), "slot_1");
    // A save the player refuses.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "slot_2", 1)) << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(
        waitFor([&] { return text(root, "slotMessage") == "The game couldn't be saved."; }, 10000))
        << text(root, "slotMessage").toStdString();

    // Back to the menu, then Quit, confirmed: the game ends and the retro home shows.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "tileSave"; }, 5000))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Down);
    ASSERT_TRUE(waitFor([&] { return focused(*window) != "tileSave"; }, 3000));
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "tileQuit", 6))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "quitCancel"; }, 5000))
        << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "quitConfirm", 1));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitFor([] { return !gameRunning(); }, 20000));
    EXPECT_TRUE(waitFor(
        [&] {
            return findItem(root, "retroPauseScreen") == nullptr &&
                   findItem(root, "retroHome") != nullptr && nav->top()->kind() == RouteKind::games;
        },
        10000));
}

} // namespace
} // namespace vt
