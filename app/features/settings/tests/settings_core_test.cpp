// The TMDB and debrid pages shown in a window on the real core (build/stage), every web address
// on this machine: the fake TMDB takes a key typed on the on-screen keyboard after refusing one,
// and the Real-Debrid fake approves a code sign-in on its second poll, one second apart.

#include "bridge/core_bridge.h"
#include "input/text_keyboard.h"
#include "testing/qt_app.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include "http/endpoints.h"
#include "support/fake_debrid.h"
#include "support/fake_tmdb.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace vt {
namespace {

// A window holding one settings page, loaded from the staged module.
struct PageWindow {
    // Members are destroyed in reverse order, so the window, declared after the engine, goes
    // first. QML objects must not outlive the engine they were made in.
    QQmlEngine engine;
    std::unique_ptr<QObject> window;

    explicit PageWindow(const char* page) {
        // The import path has to be set before the component is compiled, since `import Vantrel`
        // in its text is looked up there.
        engine.addImportPath(vt::testing::treePath(VT_DATA_DIR));
        QQmlComponent component(&engine);
        // The page name is spliced in as a QML type: "TmdbSettings" gives a window whose one child
        // is `TmdbSettings { x: 40; y: 20; ... }`. A name the module does not offer fails at
        // create(), not here.
        component.setData(
            QByteArray("import QtQuick\nimport Vantrel\nWindow { width: 1100; height: "
                       "1400; visible: true; color: VT.bg\n ") +
                page + " { x: 40; y: 20; width: 1020; focus: true } }",
            QUrl());
        // create() returns null when the text does not compile. The check below does not stop the
        // test, but find() then returns null for every name and the test's own assertions stop it.
        window.reset(component.create());
        EXPECT_TRUE(window) << component.errorString().toStdString();
    }
    QQuickItem* find(const char* name) const {
        auto* w = qobject_cast<QQuickWindow*>(window.get());
        return w ? find(w->contentItem(), name) : nullptr;
    }
    // Searches the visual tree, where the pages' delegates live.
    static QQuickItem* find(QQuickItem* in, const char* name) {
        // Depth first, the item itself before its children, so when two items share a name the
        // first in tree order wins. A null root is accepted, which lets a failed lookup be passed
        // on.
        if (!in) return nullptr;
        if (in->objectName() == QLatin1String(name)) return in;
        for (QQuickItem* child : in->childItems())
            if (QQuickItem* found = find(child, name)) return found;
        return nullptr;
    }
    // A missing item reads as empty text. A wait for some text then simply runs out, but a check
    // that the text is empty would pass on an item that is not there.
    QString text(QQuickItem* item) const {
        return item ? item->property("text").toString() : QString();
    }
};

// Calls the control's `activated` by name, so neither a key press nor the focus is involved. The
// assertions leave only this function: a failed one is recorded, and the calling test carries on.
void activate(QQuickItem* control) {
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isVisible()) << control->objectName().toStdString();
    QMetaObject::invokeMethod(control, "activated");
}

// Types text on the on-screen keyboard into the box, then Done.
void typeOnKeyboard(QQuickItem* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    // The field hands out its inner text box through the `input` property, and the keyboard edits
    // that object directly.
    auto* box = field->property("input").value<QObject*>();
    ASSERT_NE(box, nullptr);
    input::TextKeyboard keyboard;
    keyboard.setBox(box);
    // Cleared first, so the display below counts this text alone: "goodkey9f3c" must show exactly
    // 11 dots even when typed after a refused key.
    keyboard.clear();
    for (QChar c : text)
        keyboard.type(QString(c));
    EXPECT_EQ(keyboard.display(), QString(text.size(), QChar(0x2022))) << "the key shows as dots";
    // Done also submits the form: the tests press no save control after it, they just wait for the
    // outcome.
    keyboard.done();
}

// One core, one data folder and one pair of fake servers serve the whole suite. Nothing is reset
// between tests, so what one test stores, such as the TMDB key, is still there for the next.
class SettingsCoreTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tmdb = new test::FakeTmdb;
        realdebrid = new test::FakeDebrid;
        test::script_realdebrid(*realdebrid);
        // Each known endpoint is first pointed at port 1 of this machine, so a service the tests
        // do not fake cannot reach the web. The three fakes then overwrite their own entries,
        // which is why they come after the loop, and all of it is set before the core is loaded.
        for (const auto& entry : endpoints::table())
            ::setenv(("VANTREL_ENDPOINT_" + std::string(entry.name)).c_str(), "http://127.0.0.1:1",
                     1);
        ::setenv("VANTREL_ENDPOINT_TMDB", tmdb->api().c_str(), 1);
        ::setenv("VANTREL_ENDPOINT_TMDB_SITE", tmdb->base().c_str(), 1);
        ::setenv("VANTREL_ENDPOINT_REALDEBRID", realdebrid->base().c_str(), 1);
        qtApp();
        dir = new QTemporaryDir;
        auto loaded = CoreBridge::instance()->load(vt::testing::treePath(VT_STAGE_DIR));
        ASSERT_TRUE(loaded) << loaded.error().toStdString();
        // Data and cache go into the temporary folder, so the suite starts with no stored key or
        // account. The debrid test reads prefs.json back from this data folder.
        CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName),
                                      dir->filePath("data"), dir->filePath("cache"));
        testing::startProgramInput();
    }
    static inline test::FakeTmdb* tmdb = nullptr;
    static inline test::FakeDebrid* realdebrid = nullptr;
    static inline QTemporaryDir* dir = nullptr;
};

TEST_F(SettingsCoreTest, ATmdbKeyTypedOnTheKeyboardIsStoredAfterARefusedOne) {
    PageWindow page("TmdbSettings");
    QQuickItem* status = page.find("tmdbStatus");
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(waitFor([&] { return page.text(status) == "Not connected"; }, 20000))
        << page.text(status).toStdString();

    // The refusal is scripted before the key is typed, because Done sends the key at once.
    tmdb->answer("/configuration", R"({"status_code":7,"status_message":"Invalid API key"})", 401);
    activate(page.find("tmdbAdd"));
    typeOnKeyboard(page.find("tmdbKeyField"), "refusedkey0");
    QQuickItem* error = page.find("tmdbError");
    // The message arrives some time after Done, so the test waits for any text first and compares
    // the wording afterwards.
    ASSERT_TRUE(waitFor([&] { return !page.text(error).isEmpty(); }, 20000));
    EXPECT_EQ(page.text(error).toStdString(),
              "TMDB didn't accept that key. Copy the API key (or the read access token) from " +
                  tmdb->base() + " \u203A Settings \u203A API.");

    tmdb->answer("/configuration", "{}");
    // No second press of `tmdbAdd` is needed, as the form stays open after a refusal. The last
    // four characters typed, 9f3c, are the ending the status line shows.
    typeOnKeyboard(page.find("tmdbKeyField"), "goodkey9f3c");
    ASSERT_TRUE(waitFor(
        [&] { return page.text(status) == QString::fromUtf8("Connected · key ending in 9f3c"); },
        20000))
        << page.text(status).toStdString();
    EXPECT_EQ(page.text(error), "");
}

TEST_F(SettingsCoreTest, RealDebridSignsInByACodeApprovedOnTheSecondPoll) {
    // An interval of 1 makes the core poll every second, which keeps the two polls well inside the
    // 20 second waits.
    realdebrid->script("GET /oauth/v2/device/code",
                       {{200, R"({"device_code":"RDDEVICE","user_code":"ABCD1234","interval":1,
                          "expires_in":1800,"verification_url":"https://real-debrid.com/device",
                          "direct_verification_url":"https://real-debrid.com/device?code=ABCD1234"})"}});
    // The replies are used in order: the first poll gets the 403 that means still waiting, the
    // second gets the client's credentials. The sign-in must treat that 403 as a reason to poll
    // again, not as a failure.
    realdebrid->script("GET /oauth/v2/device/credentials",
                       {{403, R"({"error":"authorization_pending","error_code":0})"},
                        {200, R"({"client_id":"RDCLIENT","client_secret":"RDSECRET"})"}});
    PageWindow page("DebridSettings");
    QQuickItem* panel = nullptr;
    // The panel is built by a delegate once the services are known, so the wait itself looks it up
    // again each time and keeps the result.
    ASSERT_TRUE(
        waitFor([&] { return (panel = page.find("debridPanel:realdebrid")) != nullptr; }, 20000));
    // Searched from the panel down, since a search from the window would take the first
    // `accountLine` in the tree, whichever service it belongs to.
    QQuickItem* account = page.find(panel, "accountLine");
    ASSERT_TRUE(waitFor([&] { return page.text(account) == "Not connected"; }, 20000));

    activate(page.find(panel, "signInWithCode"));
    QQuickItem* code = page.find(panel, "userCode");
    ASSERT_TRUE(waitFor([&] { return page.text(code) == "ABCD1234"; }, 20000));
    // The QR code carries the direct address with the code already in it, not the plain
    // `verification_url`.
    EXPECT_EQ(page.find(panel, "codeQr")->property("text").toString(),
              "https://real-debrid.com/device?code=ABCD1234");
    EXPECT_TRUE(page.find(panel, "codeQr")->isVisible());

    ASSERT_TRUE(waitFor([&] { return page.text(account).startsWith("ada  ·  "); }, 20000))
        << page.text(account).toStdString();
    // One pending answer and one approval: a third request would mean the polling went on after it
    // had succeeded.
    EXPECT_EQ(realdebrid->count("GET /oauth/v2/device/credentials"), 2u);
    EXPECT_EQ(page.text(page.find("debridCount")), "1 service connected");

    QFile prefs(dir->filePath("data/prefs.json"));
    // The file may be written a little after the page shows the account, so its existence is
    // awaited too.
    ASSERT_TRUE(waitFor([&] { return prefs.exists(); }, 5000));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(prefs.readAll()).object();
    EXPECT_EQ(stored["debrid_accounts"].toObject()["realdebrid"].toObject()["username"].toString(),
              "ada");
}

} // namespace
} // namespace vt
