// The retro set-up on the real core under an X server of its own, by keys only: from a profile
// with no ROM folder, OK on "Choose ROM folder" opens the couch's folder picker in the user's
// home; Down and OK enter the ROM folder, Up reaches "Use this folder", OK chooses it; the core
// scans it and the retro home takes the set-up's place.

#include "features/games/tests/games_core_kit.h"
#include "shell/nav.h"
#include "testing/program_window.h"
#include "vantrel_names.h"

#include <QQmlApplicationEngine>
#include <QTemporaryDir>

namespace vt {
namespace {

using namespace vt::games::test;

// One key, then the focus on name (the focus engine's answer to it, not a pause).
bool press(QQuickWindow& window, Qt::Key key, const QString& name) {
    QTest::keyClick(&window, key);
    return waitFor([&] { return focused(window) == name; }, 5000);
}

TEST(RomFolderKeysTest, AFolderChosenByKeysIsScanned) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    // The user's home: a folder to pass over and the ROM folder.
    const QString home = QDir(dir.filePath("home")).absolutePath();
    const QString roms = home + "/roms";
    QDir().mkpath(home + "/Documents");
    writeFile(roms + "/gb/Pocket Cart.gb", gameBoyRom("POCKETCART"));
    writeFile(roms + "/nes/Empty One.nes", {});
    startRetroCore(dir, QDir(dir.filePath("profile")), vt::testing::treePath(VT_FAKE_RETRO_PLAYER));
    ASSERT_EQ(gamesIn(callCore(vt::names::cmd::retro_state, {})), 0)
        << "a fresh profile has no games";
    // The picker opens in the home when nothing else is asked; the core has read its own.
    const QByteArray oldHome = qgetenv("HOME");
    ::setenv("HOME", QFile::encodeName(home).constData(), 1);

    Nav::instance()->reset(AppTab::games);
    QQmlApplicationEngine engine;
    QQuickWindow* window = vt::testing::openProgramWindow(engine, "AppRoot");
    ASSERT_TRUE(window) << "the window didn't load or never became active";
    QQuickItem* root = window->contentItem();

    ASSERT_TRUE(toRetroCard(*window));
    ASSERT_TRUE(press(*window, Qt::Key_Return, "setupChoose")) << focused(*window).toStdString();

    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "folder:Documents"; }, 5000))
        << "the picker opens in the home on its first folder, not "
        << focused(*window).toStdString();
    QQuickItem* picker = findItem(root, "romFolderPicker");
    ASSERT_TRUE(picker);
    EXPECT_EQ(findItem(picker, "folderPickerPath")->property("text").toString(), home);
    ASSERT_TRUE(press(*window, Qt::Key_Down, "folder:roms")) << focused(*window).toStdString();
    ASSERT_TRUE(press(*window, Qt::Key_Return, "folder:gb")) << focused(*window).toStdString();
    ASSERT_TRUE(press(*window, Qt::Key_Up, "up:Up one level")) << focused(*window).toStdString();
    ASSERT_TRUE(press(*window, Qt::Key_Up, "use:Use this folder"))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);

    const QJsonValue state = waitScanned();
    EXPECT_TRUE(state.isObject()) << "the chosen folder was never scanned";
    EXPECT_EQ(state.toObject().value("folders").toArray(), QJsonArray{roms});
    EXPECT_TRUE(waitFor([&] { return findItem(root, "romFolderPicker") == nullptr; }, 5000));
    EXPECT_TRUE(waitFor([&] { return findItem(root, "retroHome") != nullptr; }, 10000))
        << "the scanned library takes the set-up's place";
    ::setenv("HOME", oldHome.constData(), 1);
}

} // namespace
} // namespace vt
