// "--settings account" and "--settings integrations", one process each, on the real core
// (build/stage) under an X server of its own, every web address on loopback with the fakes of
// the account service, Stremio, Trakt, MDBList and Gemini: the computer is linked by a code
// approved on the second poll, Stremio signs in, Trakt connects through its code, and each key
// panel refuses one key (its sentence under the panel, the field keeping its text) and stores
// another typed on the on-screen keyboard. Every control is reached by arrow presses from the
// top menu, as a user on the sofa would reach it.

#include "input/text_keyboard.h"
#include "testing/gl_driver.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"
#include "testing/quick_setup.h"
#include "testing/tree_path_qt.h"

#include "support/core_rig.h"
#include "support/fake_account.h"
#include "support/fake_gemini.h"
#include "support/fake_mdblist.h"
#include "support/fake_stremio.h"
#include "support/fake_trakt_simkl.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace vt {
namespace {

QString text(QQuickItem* item) {
    return item ? item->property("text").toString() : QString();
}

// The named item at or above item; empty when none has a name.
QString nameAbove(QQuickItem* item) {
    for (; item; item = item->parentItem())
        if (!item->objectName().isEmpty()) return item->objectName();
    return {};
}

bool inside(QQuickItem* item, const QString& name) {
    for (; item; item = item->parentItem())
        if (item->objectName() == name) return true;
    return false;
}

// The program's window on the Settings tab, opened on the section the start-up option names.
struct ProgramWindow {
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    QString section;

    explicit ProgramWindow(const char* name) : section(QString::fromLatin1(name)) {
        vt::testing::runStartupOptions({"vantrel", "--settings", section});
        vt::testing::prepareEngine(&engine, vt::testing::treePath(VT_DATA_DIR));
        engine.loadData("import QtQuick\nimport Vantrel\nWindow { width: 1280; height: 720; "
                        "visible: true; color: VT.bg\n UiScale { anchors.fill: parent; AppRoot "
                        "{ anchors.fill: parent } } }\n");
        if (engine.rootObjects().size() != 1) return;
        window = qobject_cast<QQuickWindow*>(engine.rootObjects()[0]);
        vt::testing::watchWindow(window);
        window->requestActivate();
        waitFor([&] { return window->isActive(); }, 5000);
    }
    QQuickItem* root() const { return window ? window->contentItem() : nullptr; }
    QQuickItem* find(const char* name, QQuickItem* in = nullptr) const {
        return findItem(in ? in : root(), name);
    }
    // The arrow a user would press next on the way to control: Down from the top menu to the
    // section's rail item, Right into its page, then up or down a row at a time, and along the
    // row once the control is on it.
    Qt::Key nextArrow(QQuickItem* at, QQuickItem* control) const {
        if (!inside(at, QStringLiteral("settingsPageLoader")))
            return nameAbove(at) == "rail-" + section ? Qt::Key_Right : Qt::Key_Down;
        const QPointF from = at->mapToScene(QPointF(at->width() / 2, at->height() / 2));
        const QPointF to =
            control->mapToScene(QPointF(control->width() / 2, control->height() / 2));
        if (std::abs(to.y() - from.y()) > std::max(at->height(), control->height()) / 2)
            return to.y() > from.y() ? Qt::Key_Down : Qt::Key_Up;
        return to.x() > from.x() ? Qt::Key_Right : Qt::Key_Left;
    }
    // The focus is on control or inside it.
    bool holds(QQuickItem* control) const {
        for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem())
            if (item == control) return true;
        return false;
    }
    // Moves the focus to control by arrow presses alone.
    void reach(QQuickItem* control) const {
        ASSERT_NE(control, nullptr);
        ASSERT_TRUE(waitFor([&] { return control->isVisible(); }, 5000))
            << control->objectName().toStdString();
        for (int i = 0; i < 80 && !holds(control); ++i) {
            QQuickItem* at = window->activeFocusItem();
            QTest::keyClick(window, at ? nextArrow(at, control) : Qt::Key_Down);
            waitFor([] { return false; }, 40);
        }
        ASSERT_TRUE(holds(control))
            << "the arrows reach " << control->objectName().toStdString() << "; the focus is on "
            << nameAbove(window->activeFocusItem()).toStdString();
    }
    // Reaches the control by arrows, then presses Enter.
    void press(QQuickItem* control) const {
        reach(control);
        QTest::keyClick(window, Qt::Key_Return);
    }
    void shoot(const char* name) const {
        waitFor([] { return false; }, 300);
        QDir().mkpath(vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
        window->grabWindow().save(vt::testing::treePath(VT_BINARY_DIR "/test-screens/") +
                                  QLatin1String(name) + ".png");
    }
};

// Types text on the on-screen keyboard into the field, then Done (which submits it).
void typeOnKeyboard(QQuickItem* field, const QString& typed, bool obscured) {
    ASSERT_NE(field, nullptr);
    auto* box = field->property("input").value<QObject*>();
    ASSERT_NE(box, nullptr);
    input::TextKeyboard keyboard;
    keyboard.setBox(box);
    keyboard.clear();
    for (QChar c : typed)
        keyboard.type(QString(c));
    EXPECT_EQ(keyboard.display(), obscured ? QString(typed.size(), QChar(0x2022)) : typed);
    keyboard.done();
}

class AccountSettingsCoreTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        account = new test::FakeAccount;
        stremio = new test::FakeStremio;
        trakt = new test::FakeTrakt;
        mdblist = new test::FakeMdbList;
        gemini = new test::FakeGemini;
        account->use_in_environment();
        stremio->use_in_environment();
        mdblist->use_in_environment();
        gemini->use_in_environment();
        ::setenv("VANTREL_ENDPOINT_TRAKT", trakt->base().c_str(), 1);
        ::setenv("VANTREL_TRAKT_CLIENT_ID", test::FakeTrakt::kClientId, 1);
        ::setenv("VANTREL_DISCORD_CLIENT_ID", "1234567890", 1);
        test::keep_web_local(test::UpdateFeed::closed);
        scratch = new QTemporaryDir;
        vt::testing::startCore(vt::testing::treePath(VT_STAGE_DIR), QDir(scratch->path()));
        vt::testing::startProgramInput();
    }
    static inline test::FakeAccount* account = nullptr;
    static inline test::FakeStremio* stremio = nullptr;
    static inline test::FakeTrakt* trakt = nullptr;
    static inline test::FakeMdbList* mdblist = nullptr;
    static inline test::FakeGemini* gemini = nullptr;
    static inline QTemporaryDir* scratch = nullptr;
};

TEST_F(AccountSettingsCoreTest, account_LinksByCodeAndStremioSignsIn) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    account->script("/devices/poll",
                    {test::FakeAccount::pending(), test::FakeAccount::granted("TOKEN-1")});
    ProgramWindow program("account");
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(waitFor([&] { return program.find("accountSettings") != nullptr; }, 20000))
        << "the Account page opens";
    QQuickItem* link = program.find("linkComputer");
    ASSERT_TRUE(waitFor([&] { return link && link->isVisible(); }, 20000));

    program.press(link);
    QQuickItem* code = program.find("linkUserCode");
    ASSERT_TRUE(waitFor([&] { return !text(code).isEmpty(); }, 20000)) << "the code arrives";
    EXPECT_TRUE(program.find("linkQr")->isVisible());
    EXPECT_EQ(program.find("linkQr")->property("text").toString().toStdString(),
              account->base() + "/account/link");
    EXPECT_TRUE(text(program.find("linkStatus")).startsWith("Waiting for approval"));
    program.shoot("settings-account-core-link");

    QQuickItem* name = program.find("accountName");
    ASSERT_TRUE(waitFor([&] { return name && name->isVisible() && text(name) == "Ada"; }, 30000))
        << "approved on the second poll: " << text(program.find("linkStatus")).toStdString();
    EXPECT_EQ(text(program.find("accountEmail")), "ada@example.org");
    EXPECT_FALSE(program.find("linkStatus")->isVisible());

    QQuickItem* email = program.find("stremioEmail");
    QQuickItem* password = program.find("stremioPassword");
    ASSERT_TRUE(email && password);
    program.reach(email);
    typeOnKeyboard(email, QString::fromLatin1(test::FakeStremio::kEmail), false);
    program.reach(password);
    typeOnKeyboard(password, QString::fromLatin1(test::FakeStremio::kPassword), true);
    QQuickItem* stremioAccount = program.find("stremioAccount");
    ASSERT_TRUE(waitFor([&] { return stremioAccount->isVisible(); }, 20000))
        << text(program.find("stremioError")).toStdString();
    EXPECT_EQ(text(stremioAccount), test::FakeStremio::kEmail);
    program.shoot("settings-account-core");
}

TEST_F(AccountSettingsCoreTest, integrations_TraktByCodeAndBothKeysStored) {
    trakt->script("/oauth/device/code",
                  {{200,
                    R"({"device_code":"dc","user_code":"5055CC52",)"
                    R"("verification_url":"https://trakt.tv/activate","interval":1})",
                    {}}});
    trakt->script("/oauth/device/token", {test::FakeTrakt::pending(), test::FakeTrakt::grant()});
    mdblist->accept("mdbgood1234");
    gemini->accept("gemgood5678");
    ProgramWindow program("integrations");
    ASSERT_NE(program.window, nullptr);
    ASSERT_TRUE(waitFor([&] { return program.find("integrationSettings") != nullptr; }, 20000));
    QQuickItem* traktPanel = program.find("servicePanel:trakt");
    ASSERT_NE(traktPanel, nullptr);

    program.press(program.find("serviceConnect", traktPanel));
    QQuickItem* userCode = program.find("serviceUserCode", traktPanel);
    ASSERT_TRUE(waitFor([&] { return text(userCode) == "5055CC52"; }, 20000));
    EXPECT_EQ(text(program.find("serviceGoTo", traktPanel)), "Go to trakt.tv/activate and enter");
    program.shoot("settings-integrations-core-trakt-code");
    QQuickItem* header = program.find("serviceHeader", traktPanel);
    ASSERT_TRUE(waitFor(
        [&] { return text(header).startsWith(QString::fromUtf8("Connected as ada · ")); }, 30000))
        << text(header).toStdString();
    EXPECT_FALSE(program.find("serviceCode", traktPanel)->isVisible());

    struct Key {
        const char* panel;
        const char* refusedStart;
        const char* good;
        const char* stored;
    };
    const Key keys[] = {
        {"keyPanel:Ratings (MDBList)", "MDBList didn't accept that key. Copy it from 127.0.0.1:",
         "mdbgood1234", "Connected · key ending in 1234. "},
        {"keyPanel:AI subtitles for Live TV (Gemini)",
         "Google didn't accept that key. Make one at 127.0.0.1:", "gemgood5678",
         "Key ending in 5678. "},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.panel);
        QQuickItem* panel = program.find(k.panel);
        ASSERT_NE(panel, nullptr);
        program.press(program.find("keyEdit", panel));
        QQuickItem* field = program.find("keyField", panel);
        ASSERT_TRUE(waitFor([&] { return field->isVisible(); }, 5000));
        program.reach(field);
        typeOnKeyboard(field, "refused0000", true);
        QQuickItem* error = program.find("keyError", panel);
        ASSERT_TRUE(waitFor([&] { return !text(error).isEmpty(); }, 20000));
        EXPECT_TRUE(text(error).startsWith(k.refusedStart)) << text(error).toStdString();
        EXPECT_EQ(text(field), "refused0000") << "the field keeps its text";
        program.reach(field);
        typeOnKeyboard(field, k.good, true);
        QQuickItem* keyHeader = program.find("keyHeader", panel);
        ASSERT_TRUE(
            waitFor([&] { return text(keyHeader).startsWith(QString::fromUtf8(k.stored)); }, 20000))
            << text(keyHeader).toStdString() << " / " << text(error).toStdString();
        EXPECT_EQ(text(field), "");
        EXPECT_EQ(text(error), "");
    }
    // A Discord client id is set: the row has its switch.
    QQuickItem* row = program.find("discordRow");
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(waitFor([&] { return program.find("discordSwitch", row) != nullptr; }, 5000));
    program.shoot("settings-integrations-core");
    vt::testing::keepGlDriversLoaded();
}

} // namespace
} // namespace vt

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
