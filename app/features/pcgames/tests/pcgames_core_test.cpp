// The PC games section on the real core under an X server of its own, with the store tools'
// fakes served by a fake release host: Epic is signed in (legendary's user file), the start-up
// refresh lists three games through the fake legendary, and by keys the Games tab's PC card opens
// the library with its summary line, OK on a card opens the game's page, and Install on a game
// not installed asks the core for the sizes and shows the core's install folder.

#include "core_bridge.h"
#include "nav.h"
#include "program_window.h"
#include "qt_app.h"
#include "qt_links.h"
#include "quick_items.h"
#include "quick_setup.h"

#include "support/core_rig.h"
#include "support/pcgames/fake_tools.h"

#include <QDir>
#include <QJsonDocument>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vt {
namespace {

QString coreState() {
    std::optional<tl::expected<QJsonValue, QString>> reply;
    bridge::coreAdapter()->call("pcgames.state", {},
                                [&](tl::expected<QJsonValue, QString> r) { reply = std::move(r); });
    waitFor([&] { return reply.has_value(); }, 10000);
    if (!reply || !*reply) return QStringLiteral("no state");
    return QString::fromUtf8(
        QJsonDocument(reply->value().toObject()).toJson(QJsonDocument::Compact));
}

QString focused(QQuickWindow& window) {
    for (QQuickItem* i = window.activeFocusItem(); i; i = i->parentItem())
        if (!i->objectName().isEmpty()) return i->objectName();
    return {};
}

bool pressUntil(QQuickWindow& window, Qt::Key key, const QString& prefix, int max) {
    for (int i = 0; i <= max; ++i) {
        if (focused(window).startsWith(prefix)) return true;
        if (i == max) break;
        QTest::keyClick(&window, key);
        waitFor([] { return false; }, 60);
    }
    return false;
}

QString textOf(QQuickItem* root, const char* name) {
    QQuickItem* item = findItem(root, QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("(no %1)").arg(name);
}

// What legendary keeps for three games, the first of them installed.
Json epicFiles(const std::filesystem::path& folder) {
    Json files = Json::object();
    const char* titles[] = {"gamma", "alpha", "Beta"};
    for (int i = 0; i < 3; ++i) {
        const std::string app = "app" + std::to_string(i);
        files[(folder / "metadata" / (app + ".json")).string()] =
            Json({{"app_name", app}, {"metadata", {{"title", titles[i]}}}}).dump();
    }
    files[(folder / "installed.json").string()] =
        R"({"app0":{"install_path":"/g/0","version":"1","platform":"Windows"}})";
    files[(folder / "user.json").string()] = R"({"displayName":"Ann"})";
    return files;
}

TEST(PcGamesCoreTest, TheLibraryOfARefreshedEpicStoreByKeys) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    QTemporaryDir scratch;
    const std::filesystem::path dir = scratch.path().toStdString();
    const auto pcgames = dir / "data" / "pcgames";
    const auto legendary = pcgames / "legendary";
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("VANTREL_MDNS", "off", 1);
    test::keep_web_local(test::UpdateFeed::closed);
    test::FakeReleaseHost releases;
    releases.publish(dir / "tools.json");
    test::install_fake_tools(pcgames / "bin");
    test::use_fake_files(dir,
                         {{"legendary list --third-party", {{"write", epicFiles(legendary)}}}});
    std::filesystem::create_directories(legendary);
    test::spit(legendary / "user.json", R"({"displayName":"Ann"})");

    vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), QDir(scratch.path()));
    vt::testing::startProgramInput();
    Nav::instance()->reset(AppTab::games);
    QQmlApplicationEngine engine;
    QQuickWindow* window = vt::testing::openProgramWindow(engine, "AppRoot");
    ASSERT_TRUE(window) << "the window didn't load or never became active";
    QQuickItem* root = window->contentItem();

    // The tab's PC card opens the library.
    ASSERT_TRUE(waitFor([&] { return findItem(root, "gameCard_windows") != nullptr; }, 20000));
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "gameCard", 3)) << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "gameCard_windows", 1))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return findItem(root, "pcGamesScreen") != nullptr; }, 10000));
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

    // Back, then the game not installed: Install asks for the sizes, in the core's folder.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return focused(*window).startsWith("pcCard_"); }, 5000))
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
    EXPECT_EQ(textOf(root, "pcFolder"),
              QString::fromStdString((dir / "home/Games/Vantrel").string()));
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return findItem(root, "pcInstallDialog") == nullptr; }, 5000));
}

} // namespace
} // namespace vt
