// Failed installs on the real core under an X server of its own, by keys, with the fake
// legendary of a signed-in Epic store: each failure said on the game's page, also after leaving
// it and coming back, and a tool gone after the sign-in said in the Install dialog.

#include "features/pcgames/tests/pc_core_rig.h"

#include "support/pcgames/fake_tools.h"

#include <QDir>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace vt {
namespace {

using testing::coreState;
using testing::epicFiles;
using testing::focused;
using testing::pressUntil;
using testing::textOf;

// Every failed install is said on its game page, by keys, and still after leaving it and coming
// back: a tool that says ERROR and exits 1 before any progress, and one that exits 1 after its
// progress. A store tool that is gone after the sign-in (and can't be fetched) is said in the
// Install dialog, which then offers only Cancel.
TEST(PcGamesCoreTest, EveryFailedInstallIsSaidOnItsGamePage) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    testing::EpicScratch scratch;
    const std::filesystem::path& dir = scratch.dir;
    const std::filesystem::path& legendary = scratch.legendary;
    test::use_fake_files(
        dir, {{"legendary list --third-party", {{"write", epicFiles(legendary)}}},
              {"legendary install app1", {{"lines", 0}, {"error", "something broke"}, {"exit", 1}}},
              {"legendary install app2", {{"lines", 3}, {"exit", 1}}}});

    testing::PcProgram program;
    ASSERT_TRUE(testing::openPcLibrary(program, QDir(scratch.scratch.path())));
    QQuickWindow* window = program.window;
    QQuickItem* root = program.root;
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcCard_epic:app1"; }, 30000))
        << focused(*window).toStdString();

    // On a card: OK opens its page, then Install and the dialog's Install.
    const auto install = [&](const char* card) -> ::testing::AssertionResult {
        if (!pressUntil(*window, Qt::Key_Right, card, 3) &&
            !pressUntil(*window, Qt::Key_Left, card, 3))
            return ::testing::AssertionFailure() << "no ring on " << card;
        QTest::keyClick(window, Qt::Key_Return);
        if (!waitFor([&] { return focused(*window) == "pcAction_install"; }, 10000))
            return ::testing::AssertionFailure()
                   << "no Install: " << focused(*window).toStdString();
        QTest::keyClick(window, Qt::Key_Return);
        QQuickItem* checking = nullptr;
        if (!waitFor([&] { return (checking = findItem(root, "pcChecking")) != nullptr; }, 5000) ||
            !waitFor([&] { return !checking->isVisible(); }, 20000))
            return ::testing::AssertionFailure() << "the size query never ended";
        if (!waitFor([&] { return focused(*window) == "pcInstallConfirm"; }, 5000))
            return ::testing::AssertionFailure() << focused(*window).toStdString();
        QTest::keyClick(window, Qt::Key_Return);
        if (!waitFor([&] { return findItem(root, "pcInstallDialog") == nullptr; }, 5000))
            return ::testing::AssertionFailure() << "the dialog stayed";
        return ::testing::AssertionSuccess();
    };
    const auto problemReads = [&](const QString& line) {
        return waitFor(
            [&] {
                QQuickItem* problem = findItem(root, "pcProblem");
                return problem && problem->isVisible() && problem->property("text") == line;
            },
            30000);
    };
    const struct {
        const char* card;
        QString line;
    } failures[] = {{"pcCard_epic:app1", "The install failed: Something broke"},
                    {"pcCard_epic:app2", "The install failed: The store tool ended with code 1."}};
    for (const auto& f : failures) {
        ASSERT_TRUE(install(f.card));
        EXPECT_TRUE(problemReads(f.line))
            << f.card << ": " << textOf(root, "pcProblem").toStdString() << " "
            << coreState().toStdString();
        EXPECT_TRUE(waitFor([&] { return focused(*window) == "pcAction_install"; }, 5000));
        // Back to the library and into the page again: still said.
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return focused(*window) == f.card; }, 5000))
            << focused(*window).toStdString();
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_TRUE(problemReads(f.line)) << f.card << " again";
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return focused(*window) == f.card; }, 5000));
    }

    // The tool removed by hand, and no release table to fetch it from.
    std::filesystem::remove(*pcgames::tool_path(dir / "data" / "pcgames" / "bin", "legendary"));
    ::unsetenv("VANTREL_PCGAMES_TOOLS");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcAction_install"; }, 10000));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcInstallCancel"; }, 20000))
        << focused(*window).toStdString();
    EXPECT_EQ(textOf(root, "pcSizeError"),
              "The Epic Games tool (legendary) isn't installed, and Vantrel can't download it "
              "yet. Put it in place by hand as the README's \"What Vantrel doesn't do\" says, "
              "then try again.");
    EXPECT_FALSE(findItem(root, "pcInstallConfirm")->isVisible()) << "Install is offered";
    EXPECT_FALSE(findItem(root, "pcDownloadSize")->isVisible());
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_EQ(focused(*window), "pcInstallCancel") << "nothing to the right of Cancel";
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return findItem(root, "pcInstallDialog") == nullptr; }, 5000));
}

} // namespace
} // namespace vt
