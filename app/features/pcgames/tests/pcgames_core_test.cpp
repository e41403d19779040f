// The PC games section on the real core under an X server of its own, with the store tools'
// fakes served by a fake release host: Epic is signed in (legendary's user file), the start-up
// refresh lists three games through the fake legendary, and by keys the Games tab's PC card opens
// the library with its summary line and OK on a card opens the game's page. There, by keys: a
// launch whose tool fails at once shows the core's error; Install shows the sizes the core read,
// installs into the folder shown, draws the job's progress and ends with Play; Play runs the
// fake launcher's game, the page follows it while it plays and offers Play again once it ends.

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "features/pcgames/tests/pc_core_rig.h"
#include "vantrel_names.h"

#include "support/core_rig.h"
#include "support/pcgames/fake_tools.h"

#include <QDir>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace vt {
namespace {

using testing::coreState;
using testing::epicFiles;
using testing::focused;
using testing::pressUntil;
using testing::propertyOf;
using testing::textOf;

// The argument lists legendary was run with, and the pid of the game its launch left running.
std::vector<Json> legendaryRuns(const std::filesystem::path& log) {
    std::vector<Json> runs;
    for (const auto& call : test::fake_calls(log))
        if (call["tool"] == "legendary" && call.contains("argv")) runs.push_back(call["argv"]);
    return runs;
}

pid_t legendaryGame(const std::filesystem::path& log) {
    for (const auto& call : test::fake_calls(log))
        if (call["tool"] == "legendary" && call.contains("game")) return call["game"].get<pid_t>();
    return 0;
}

bool ranWith(const std::vector<Json>& runs, const Json& argv) {
    return std::find(runs.begin(), runs.end(), argv) != runs.end();
}

TEST(PcGamesCoreTest, TheLibraryAGamePageAnInstallAndAPlayOfAnEpicStoreByKeys) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    testing::EpicScratch scratch;
    const std::filesystem::path& dir = scratch.dir;
    const std::filesystem::path& legendary = scratch.legendary;
    // app0's launcher fails at once; app1's sizes are the store's, its install runs long enough
    // to be seen, and its launcher leaves a game running (ended by the test).
    const auto calls = dir / "calls.jsonl";
    const Json sizes = {{"game", {{"app_name", "app1"}}},
                        {"manifest", {{"download_size", 1610612736}, {"disk_size", 3328599654}}}};
    test::use_fake_files(dir,
                         {{"legendary list --third-party", {{"write", epicFiles(legendary)}}},
                          {"legendary launch app0",
                           {{"stderr", {"[cli] ERROR: Game is out of date", "bye"}}, {"exit", 1}}},
                          {"legendary info app1 --json", {{"answer", sizes}}},
                          {"legendary install app1", {{"lines", 60}, {"interval", 0.2}}},
                          {"legendary launch app1", {{"game", {{"seconds", 120}}}}}});

    // The Games tab's PC card opens the library.
    testing::PcProgram program;
    ASSERT_TRUE(testing::openPcLibrary(program, QDir(scratch.scratch.path())));
    QQuickWindow* window = program.window;
    QQuickItem* root = program.root;
    EXPECT_EQ(Nav::instance()->top()->identity(), "games windows");

    // The start-up refresh fills the grid: the summary names the store, the first card (by
    // title) has the focus.
    ASSERT_TRUE(waitFor(
        [&] { return textOf(root, "pcSummary") == "3 games · 1 installed · Epic Games"; }, 30000))
        << textOf(root, "pcSummary").toStdString() << " " << coreState().toStdString();
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcCard_epic:app1"; }, 5000))
        << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "pcCard_epic:app0", 2))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return findItem(root, "pcGameScreen") != nullptr; }, 10000));
    EXPECT_EQ(Nav::instance()->top()->identity(), "pc game epic app0");
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcAction_play"; }, 5000))
        << focused(*window).toStdString();
    EXPECT_EQ(textOf(root, "pcGameTitle"), "gamma");
    EXPECT_EQ(textOf(root, "pcStatusTag"), "Installed");

    // A launch whose tool fails at once: the core's error in the page's notice, OK back to Play.
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcDialogConfirm"; }, 20000))
        << focused(*window).toStdString();
    EXPECT_EQ(propertyOf(root, "pcNoticeDialog", "title"), "The game didn't start");
    // The tool's line in plain words, without its tag and prefix.
    EXPECT_EQ(textOf(root, "pcDialogBody"), "Game is out of date");
    EXPECT_TRUE(ranWith(legendaryRuns(calls), Json::array({"launch", "app0"})));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return findItem(root, "pcNoticeDialog") == nullptr; }, 5000));
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcAction_play"; }, 5000))
        << focused(*window).toStdString();

    // Back to the game opened (the launch put it in the recently played row meanwhile), left
    // to the game not installed: Install asks for the sizes, in the core's folder.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcCard_epic:app0"; }, 5000))
        << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Left, "pcCard_epic:app1", 3))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcAction_install"; }, 10000))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcInstallConfirm"; }, 5000))
        << focused(*window).toStdString();
    QQuickItem* checking = findItem(root, "pcChecking");
    ASSERT_TRUE(checking);
    ASSERT_TRUE(waitFor([&] { return !checking->isVisible(); }, 20000))
        << "the size query never ended";
    EXPECT_EQ(textOf(root, "pcDownloadSize"), "Download size: 1.5 GB");
    EXPECT_EQ(textOf(root, "pcDiskSize"), "Install size: 3.1 GB");
    EXPECT_FALSE(findItem(root, "pcSizeError")->isVisible())
        << textOf(root, "pcSizeError").toStdString();
    const std::string folder = (dir / "home/Games/Vantrel").string();
    EXPECT_EQ(textOf(root, "pcFolder"), QString::fromStdString(folder));

    // Install: the dialog closes, the page draws the running job, then the game is installed.
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return findItem(root, "pcInstallDialog") == nullptr; }, 5000));
    // The fake legendary's ticks: a percent, "Downloaded: 512.00 MiB", a speed.
    const QRegularExpression running(QStringLiteral(R"(^Installing  ·  \d+\.\d%  ·  512 MB  ·  )"));
    ASSERT_TRUE(
        waitFor([&] { return running.match(textOf(root, "pcProgressLine")).hasMatch(); }, 20000))
        << textOf(root, "pcProgressLine").toStdString() << " " << coreState().toStdString();
    EXPECT_TRUE(waitFor([&] { return focused(*window) == "pcAction_pause"; }, 5000))
        << focused(*window).toStdString();
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcAction_play"; }, 60000))
        << focused(*window).toStdString() << " " << coreState().toStdString();
    EXPECT_EQ(textOf(root, "pcStatusTag"), "Installed");
    EXPECT_EQ(textOf(root, "pcProgressLine"), "");
    const auto runs = legendaryRuns(calls);
    const auto install = std::find_if(runs.begin(), runs.end(), [](const Json& argv) {
        return argv.size() > 1 && argv[0] == "install" && argv[1] == "app1";
    });
    ASSERT_NE(install, runs.end());
    const auto base = std::find(install->begin(), install->end(), Json("--base-path"));
    ASSERT_TRUE(base != install->end() && base + 1 != install->end()) << install->dump();
    EXPECT_EQ(*(base + 1), folder) << "installed into the folder the dialog showed";

    // Play: the page follows the running game (Stop first), and offers Play again once it ends.
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcAction_stop"; }, 20000))
        << focused(*window).toStdString();
    EXPECT_TRUE(textOf(root, "pcInfoLine").contains("Playing now"));
    pid_t game = 0;
    ASSERT_TRUE(waitFor([&] { return (game = legendaryGame(calls)) > 0; }, 20000));
    ::kill(game, SIGTERM);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcAction_play"; }, 30000))
        << focused(*window).toStdString();
    EXPECT_FALSE(textOf(root, "pcInfoLine").contains("Playing now"));
    EXPECT_EQ(findItem(root, "pcNoticeDialog"), nullptr) << "a game that ran is no failure";
}

} // namespace
} // namespace vt
