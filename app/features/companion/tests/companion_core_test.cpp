// The phone companion end to end: the staged interface and the real core (build/stage) in this
// process, every web address on loopback, the companion's service on a free port, and phones
// played by python3-websockets (core/tests/companion/phone.py). One phone holds a token that
// "companion.json" knows by its digest: it mirrors the Settings pages, opens another section,
// flips a switch and types into the TMDB key box. Another says hello without one: the code
// shows on the TV (a PNG under build/test-screens/) and closes when it pairs.

#include "features/companion/companion.h"
#include "features/settings/settings_screen.h"
#include "shell/companion_wiring.h"
#include "shell/feature_root.h"
#include "testing/qt_app.h"
#include "testing/quick_items.h"
#include "testing/quick_setup.h"
#include "testing/staged_core.h"
#include "testing/tree_path_qt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace vt {
namespace {

// The phone sends this text itself, while companion.json is given only its SHA-256 digest in hex.
constexpr char kToken[] = "5f1c0a9b7e3d2c4b6a8f0e1d3c5b7a9f1e2d3c4b5a6f7e8d";

// The phone program, one JSON command a line (see phone.py).
class Phone {
  public:
    Phone() {
        process_.start("/usr/bin/python3",
                       {vt::testing::treePath(VT_SOURCE_DIR "/core/tests/companion/phone.py")});
        process_.waitForStarted(5000);
    }
    // Closes the program's input and gives it 3 s to end by itself before it is killed. The last
    // wait lets a killed process finish before the QProcess member is destroyed.
    ~Phone() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(1000);
    }
    QJsonObject cmd(const QJsonObject& command) {
        // Compact JSON holds no line breaks, so the newline marks the end of exactly one command.
        process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + "\n");
        // The phone answers every command; the interface's events run meanwhile.
        waitFor([&] { return process_.canReadLine(); }, 30000);
        // If no answer came within 30 s, this parses to an empty object: open() then returns false
        // and until() goes on polling.
        return QJsonDocument::fromJson(process_.readLine()).object();
    }
    bool open(const QString& c, int port) {
        return cmd({{"op", "open"}, {"c", c}, {"port", port}})["ok"].toBool();
    }
    void send(const QString& c, const QJsonObject& message) {
        // The message travels as a string inside the command, so it is JSON within JSON; until()
        // undoes the same nesting with a second parse.
        cmd({{"op", "send"},
             {"c", c},
             {"text", QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact))}});
    }
    // The next message whose "t" is type and that satisfies want; an empty object when none
    // came in time.
    QJsonObject until(const QString& c, const QString& type,
                      const std::function<bool(const QJsonObject&)>& want, int seconds = 20) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000) {
            // The short timeout brings the loop back to its own deadline often, instead of
            // spending the whole wait in one command.
            const QJsonObject got = cmd({{"op", "recv"}, {"c", c}, {"timeout", 0.2}});
            if (!got.contains("msg")) continue;
            const QJsonObject message =
                QJsonDocument::fromJson(got["msg"].toString().toUtf8()).object();
            // A message that doesn't match is dropped, not kept for later. Calls must therefore
            // follow the order in which the messages are expected: one skipped here can't be found
            // by a later until().
            if (message["t"].toString() == type && want(message)) return message;
        }
        return {};
    }

  private:
    QProcess process_;
};

int freePort() {
    QTcpServer probe;
    // With no port given, the system picks a free one. The probe stops listening when it is
    // destroyed on return, which leaves the number to the core's service.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

QJsonObject actionTitled(const QJsonObject& screen, const QString& title) {
    // The first action with the title wins; without one the empty object lets callers test
    // isEmpty().
    for (const QJsonValue& a : screen["actions"].toArray())
        if (a["title"].toString() == title) return a.toObject();
    return {};
}

QJsonObject fieldLabelled(const QJsonObject& screen, const QString& label) {
    for (const QJsonValue& f : screen["fields"].toArray())
        if (f["label"].toString() == label) return f.toObject();
    return {};
}

// The settings row on screen with this title.
QQuickItem* rowTitled(QQuickItem* in, const QString& title) {
    if (!in) return nullptr;
    // Both the name prefix and the title must match, since other items may show the same title.
    // The search is depth first, and a matching row is returned before its children are looked at.
    if (in->objectName().startsWith("switch:") && in->property("title").toString() == title)
        return in;
    for (QQuickItem* child : in->childItems())
        if (QQuickItem* found = rowTitled(child, title)) return found;
    return nullptr;
}

// The leading colons are needed: inside namespace vt, a plain testing would find vt::testing. The
// core, window and port are made once for the suite, so in file order the second test starts with
// the window as the first one left it.
class CompanionCoreTest : public ::testing::Test {
  protected:
    // The order of the steps matters: the saved phone and the port variable are in place before
    // the core starts, and the window exists before the companion is started.
    static void SetUpTestSuite() {
        qtApp();
        scratch = new QTemporaryDir;
        QDir().mkpath(scratch->filePath("data"));
        QFile saved(scratch->filePath("data/companion.json"));
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
        // The hash covers the token's characters without the terminating zero, the same text that
        // the phone sends in its hello.
        const QByteArray digest =
            QCryptographicHash::hash(kToken, QCryptographicHash::Sha256).toHex();
        saved.write(
            QJsonDocument(QJsonObject{{"enabled", true},
                                      {"devices", QJsonArray{QJsonObject{{"id", "phone-1"},
                                                                         {"name", "Test phone"},
                                                                         {"token", QString(digest)},
                                                                         {"added", 1}}}}})
                .toJson());
        // Closing flushes the file, so its whole content is on disk before the core starts.
        saved.close();
        port = freePort();
        ::setenv("VANTREL_COMPANION_PORT", std::to_string(port).c_str(), 1);
        vt::testing::startStagedCore(QDir(scratch->path())); // the service stays off mDNS
        // Opens the settings at the player section, which is the page the first test waits for.
        vt::testing::runStartupOptions({"vantrel", "--settings", "player"});

        engine = new QQmlApplicationEngine;
        vt::testing::prepareEngine(engine, vt::testing::treePath(VT_DATA_DIR));
        engine->loadData("import QtQuick\nimport Vantrel\nWindow { width: 1280; height: 720; "
                         "visible: true; color: VT.bg\n UiScale { anchors.fill: parent; AppRoot { "
                         "anchors.fill: parent } } }\n");
        ASSERT_EQ(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects()[0]);
        ASSERT_TRUE(window);
        vt::testing::watchWindow(window);
        // The start-up's step after the root view started.
        vt::shell::startCompanion();
        // Waits for the service to run, so that a phone's open command doesn't come before
        // anything listens on the port.
        ASSERT_TRUE(waitFor([] { return companion().running(); }, 20000))
            << "the core's service listens";
    }
    static companion::Companion& companion() { return companion::Companion::of(programEnv()); }
    // Read from the program's own settings holder, so a test can compare the page the phone was
    // told of with the one really open.
    static QString section() { return settings::SettingsHolder::of(programEnv()).currentName(); }

    static inline QTemporaryDir* scratch = nullptr;
    static inline QQmlApplicationEngine* engine = nullptr;
    static inline QQuickWindow* window = nullptr;
    static inline int port = 0;
};

// Each operation goes out through the phone and is then checked in what the phone receives, in the
// program's own state, or in both. The steps build on each other: every id sent comes from a
// description received earlier in the test.
TEST_F(CompanionCoreTest, APairedPhoneMirrorsTheSettingsAndDrivesThem) {
    Phone phone;
    ASSERT_TRUE(phone.open("a", port));
    phone.send("a", {{"t", "hello"}, {"token", kToken}, {"name", "Test phone"}});
    ASSERT_FALSE(phone.until("a", "welcome", [](auto&) { return true; }).isEmpty());

    auto onPage = [](const char* page) {
        // A description made while no section is in front has a null page, which reads as an empty
        // string and so matches no name.
        return [page](const QJsonObject& s) { return s["page"].toString() == page; };
    };
    QJsonObject screen = phone.until("a", "screen", onPage("player"));
    ASSERT_FALSE(screen.isEmpty()) << "the Settings page's description reaches the phone";
    // Pins the number of settings sections: adding or removing one changes this figure.
    EXPECT_EQ(screen["pages"].toArray().size(), 12);
    QJsonObject toggle;
    for (const QJsonValue& a : screen["actions"].toArray())
        if (a["kind"] == "row" && a.toObject().contains("checked")) {
            toggle = a.toObject();
            break;
        }
    ASSERT_FALSE(toggle.isEmpty()) << "a switch row with its state";

    // "action" on the switch row: the next description and the core's settings show it.
    QQuickItem* row = rowTitled(window->contentItem(), toggle["title"].toString());
    ASSERT_NE(row, nullptr);
    // The object name is "switch:" followed by the setting's key; the prefix is 7 characters long,
    // so mid(7) leaves the key.
    const QString key = row->objectName().mid(7);
    const bool was = toggle["checked"].toBool();
    phone.send("a", {{"t", "action"}, {"id", toggle["id"]}});
    // The mirror may send descriptions with the old state before the flip shows, so the wait
    // passes over those.
    const QJsonObject flipped = phone.until("a", "screen", [&](const QJsonObject& s) {
        return actionTitled(s, toggle["title"].toString())["checked"].toBool() != was;
    });
    EXPECT_FALSE(flipped.isEmpty()) << "the switch flipped on the phone: " << key.toStdString();
    EXPECT_TRUE(waitFor(
        [&] {
            // toBool(!was) gives !was for any value that isn't a boolean, so this half alone would
            // also pass with no stored value. The contains() check rules that out by asking for
            // the key itself.
            return AppState::instance()->settingAny(key, QJsonValue()).toBool(!was) == !was &&
                   AppState::instance()->playerSettings().contains(key);
        },
        10000))
        << "and in the core's settings";

    // "page" opens another section.
    phone.send("a", {{"t", "page"}, {"id", "display"}});
    EXPECT_FALSE(phone.until("a", "screen", onPage("display")).isEmpty());
    // The phone's view is checked above, the program's own here; the wait below then covers an
    // item that appears later than the section's name.
    EXPECT_EQ(section(), "display");
    EXPECT_TRUE(waitFor([] { return findItem(window->contentItem(), "displaySettings"); }, 5000));

    // "field" types into the TMDB key box, which the phone is told of without its text.
    phone.send("a", {{"t", "page"}, {"id", "tmdb"}});
    screen = phone.until("a", "screen", onPage("tmdb"));
    QQuickItem* add = nullptr;
    // The assignment inside the condition keeps the item found, so it needn't be searched for
    // again.
    ASSERT_TRUE(waitFor([&] { return (add = findItem(window->contentItem(), "tmdbAdd")); }, 5000));
    // The title is read from the button itself, so the test holds when its wording changes.
    const QJsonObject addAction = actionTitled(screen, add->property("title").toString());
    ASSERT_FALSE(addAction.isEmpty());
    phone.send("a", {{"t", "action"}, {"id", addAction["id"]}});
    const QString label = "TMDB API key or read access token";
    // The box isn't expected until the button has been pressed, so this waits for a description
    // that names it.
    screen = phone.until("a", "screen",
                         [&](const QJsonObject& s) { return !fieldLabelled(s, label).isEmpty(); });
    const QJsonObject box = fieldLabelled(screen, label);
    ASSERT_FALSE(box.isEmpty());
    // True because the box's echo mode isn't the normal one; its text is then sent empty, so the
    // typed text has to be checked on the item in the window.
    EXPECT_TRUE(box["password"].toBool());
    phone.send("a", {{"t", "field"}, {"id", box["id"]}, {"text", "typedonthephone42"}});
    QQuickItem* field = findItem(window->contentItem(), "tmdbKeyField");
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(waitFor([&] { return field->property("text") == "typedonthephone42"; }, 10000));
    phone.cmd({{"op", "close"}, {"c", "a"}});
    // Waits until the program counts no phone, so the next test starts without this one.
    EXPECT_TRUE(waitFor([] { return companion().connected() == 0; }, 10000));
}

TEST_F(CompanionCoreTest, APhoneAskingToPairSeesTheCodeOnTheTvUntilItPairs) {
    Phone phone;
    ASSERT_TRUE(phone.open("p", port));
    // No token is sent, so the service asks for pairing. The name holds markup to check that the
    // title keeps it character for character.
    phone.send("p", {{"t", "hello"}, {"name", "Pixel <i>8</i>"}});
    ASSERT_FALSE(phone.until("p", "pin", [](auto&) { return true; }).isEmpty());
    QQuickItem* dialog = nullptr;
    ASSERT_TRUE(waitFor(
        [&] { return (dialog = findItem(window->contentItem(), "companionPinDialog")); }, 10000))
        << "the code dialog opens";
    QQuickItem* title = findItem(dialog, "pinTitle");
    EXPECT_EQ(title->property("text").toString(), "Pair Pixel <i>8</i>");
    // The code is taken from the dialog on the TV, as a person would read it, and sent back in the
    // "pair" message below.
    const QString code = findItem(dialog, "pinCode")->property("text").toString();
    EXPECT_EQ(code.size(), 4);
    // The condition is never true, so this lets events run for the full 500 ms and the dialog be
    // drawn before the picture is taken.
    waitFor([] { return false; }, 500);
    // Saving an image doesn't create directories, so the folder must exist first.
    QDir().mkpath(vt::testing::treePath(VT_BINARY_DIR "/test-screens"));
    window->grabWindow().save(
        vt::testing::treePath(VT_BINARY_DIR "/test-screens/companion-core-pairing.png"));

    phone.send("p", {{"t", "pair"}, {"pin", code}, {"name", "Pixel 8"}, {"id", "pixel-8"}});
    EXPECT_FALSE(phone.until("p", "paired", [](auto&) { return true; }).isEmpty());
    EXPECT_TRUE(
        waitFor([&] { return !findItem(window->contentItem(), "companionPinDialog"); }, 10000))
        << "paired: the dialog closes";
}

} // namespace
} // namespace vt

int main(int argc, char** argv) {
    // The application object is made before any test runs; the suite's set-up calls qtApp() again.
    qtApp();
    // Takes GoogleTest's own flags, such as a test filter, out of the arguments.
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
