// The stores' sign-in on the real core with the fake store tools, under an X server of its own:
// from the library's Stores to the Stores page, and there, by keys, Steam by account name and
// password with the Steam Guard code the fake tool asks for, then GOG and Epic Games through the
// fake sign-in site in the real web view; each card then reads "Signed in as" the account the tool
// gave.

#include "features/pcgames/tests/pc_program.h"
#include "frame/screen_table.h"
#include "platform/web_engine.h"
#include "testing/tree_path_qt.h"

#include "support/core_rig.h"
#include "support/pcgames/fake_tools.h"

#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace vt {
namespace {

// The web engine is set up before the test main makes the application.
const bool webEngineReady = [] {
    platform::prepare_web_engine();
    QtWebEngineQuick::initialize();
    return true;
}();

QString focused(QQuickWindow& window) {
    for (QQuickItem* i = window.activeFocusItem(); i; i = i->parentItem())
        if (!i->objectName().isEmpty()) return i->objectName();
    return {};
}

bool pressUntil(QQuickWindow& window, Qt::Key key, const QString& name, int max) {
    for (int i = 0; i <= max; ++i) {
        if (focused(window) == name) return true;
        if (i == max) break;
        QTest::keyClick(&window, key);
        waitFor([] { return false; }, 80);
    }
    return false;
}

void typeText(QQuickWindow& window, const char* text) {
    for (const char* c = text; *c; ++c)
        QTest::keyClick(&window, *c);
}

QString status(QQuickItem* root, const QString& store) {
    QQuickItem* card = findItem(root, "storeCard_" + store);
    QQuickItem* line = card ? findItem(card, "storeStatus") : nullptr;
    return line ? line->property("text").toString() : QString();
}

// Enter on a web store's Sign in: its page opens, its code signs it in, the Stores page is back.
void signInOnTheWeb(QQuickWindow& window, QQuickItem* root, const QString& store,
                    const QString& account) {
    // Up to Back, then down into the first card and across.
    ASSERT_TRUE(pressUntil(window, Qt::Key_Up, "storesBack", 6)) << focused(window).toStdString();
    ASSERT_TRUE(pressUntil(window, Qt::Key_Down, "storeSignIn_epic", 1))
        << focused(window).toStdString();
    ASSERT_TRUE(pressUntil(window, Qt::Key_Right, "storeSignIn_" + store, 2))
        << focused(window).toStdString();
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return findItem(root, "pcLoginScreen") != nullptr; }, 10000));
    ASSERT_TRUE(waitFor([&] { return status(root, store) == "Signed in as " + account; }, 60000))
        << store.toStdString() << ": " << status(root, store).toStdString();
    EXPECT_TRUE(waitFor([&] { return findItem(root, "pcLoginScreen") == nullptr; }, 10000))
        << "the sign-in screen closes";
    // Back on the Stores page, the focus is where Sign in was: the card's new Refresh.
    EXPECT_TRUE(waitFor([&] { return focused(window) == "storeRefresh_" + store; }, 5000))
        << focused(window).toStdString();
}

TEST(PcSignInCore, SteamGogAndEpicSignInByKeys) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    ASSERT_TRUE(webEngineReady);
    QTemporaryDir scratch;
    const QDir dir(scratch.path());
    QProcess site;
    site.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    site.start("python3", {vt::testing::treePath(VT_SIGNIN_SITE)});
    ASSERT_TRUE(site.waitForReadyRead(10000)) << "the fake sign-in site didn't start";
    const std::string base =
        "http://127.0.0.1:" + site.readLine().trimmed().split(' ').value(0).toStdString();
    for (const char* name : {"GOG_AUTH", "GOG_EMBED", "EPIC_LOGIN", "EPIC_ACCOUNT"})
        ::setenv((std::string("VANTREL_ENDPOINT_") + name).c_str(), base.c_str(), 1);
    const test::fs::path data = dir.filePath("data").toStdString();
    test::install_fake_tools(data / "pcgames" / "bin");
    test::use_fake_files(dir.path().toStdString());

    // The Games tab's PC card, then the library's Stores.
    testing::PcProgram program;
    ASSERT_TRUE(testing::openPcLibrary(program, dir));
    QQuickWindow* window = program.window;
    QQuickItem* root = program.root;
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "pcSignIn"; }, 5000))
        << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Up, "pcBack", 3)) << focused(*window).toStdString();
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Right, "pcStores", 3))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return findItem(root, "storeCard_steam") != nullptr; }, 20000));
    EXPECT_EQ(Nav::instance()->top()->identity(), "pc stores");
    for (const char* store : {"epic", "gog", "amazon", "steam"})
        EXPECT_EQ(status(root, store), "Not signed in") << store;
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "storeSignIn_epic"; }, 5000))
        << focused(*window).toStdString();

    // Steam: account name, password, then the code the tool asks for.
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "storeSignIn_steam", 1))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "steamName"; }, 5000));
    typeText(*window, "gabe");
    ASSERT_TRUE(pressUntil(*window, Qt::Key_Down, "steamPassword", 1));
    typeText(*window, "hunter2 x");
    // Return is done typing: the focus moves on to Sign in, which OK then activates.
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "steamSignIn"; }, 5000))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "steamGuard"; }, 30000))
        << "the guard code is asked for; focus on " << focused(*window).toStdString();
    typeText(*window, "7QX2K");
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focused(*window) == "steamSend"; }, 5000))
        << focused(*window).toStdString();
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return status(root, "steam") == "Signed in as gabe"; }, 30000))
        << status(root, "steam").toStdString();
    EXPECT_TRUE(waitFor([&] { return findItem(root, "steamLoginDialog") == nullptr; }, 10000))
        << "the dialog closes";
    EXPECT_TRUE(waitFor([&] { return focused(*window) == "storeRefresh_steam"; }, 5000))
        << "the focus on the card's new Refresh, not " << focused(*window).toStdString();
    bool password = false, guard = false;
    for (const auto& call : test::fake_calls(dir.filePath("calls.jsonl").toStdString())) {
        if (!call.contains("stdin")) continue;
        password = password || call["stdin"].value("password", "") == "hunter2 x";
        guard = guard || call["stdin"].value("guard", "") == "7QX2K";
    }
    EXPECT_TRUE(password && guard) << "the tool read the password and the code";

    signInOnTheWeb(*window, root, "gog", "Gog Player");
    signInOnTheWeb(*window, root, "epic", "Epic Player");

    test::end_fake_steam_daemon(data / "pcgames");
    site.kill();
    site.waitForFinished(3000);
    // The tools leave read-only files behind, which the scratch folder couldn't remove.
    QProcess::execute("chmod", {"-R", "u+w", dir.path()});
}

} // namespace
} // namespace vt
