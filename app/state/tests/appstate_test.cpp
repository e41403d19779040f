// The application state fed through the bridge's port, without a QML engine.
#include "bridge/core_bridge.h"
#include "state/appstate.h"
#include "testing/qt_app.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// googletest builds a new fixture for each test, so every test starts with a fresh core and state
// and no event from another test.
class StateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        qtApp();
        state.listen();
    }
    // Delivers one event the way the core does and waits until it is handled.
    void event(const char* name, const char* valueJson) {
        // Splices the value in as raw JSON, so callers pass "null" or "[3]" as it would stand in
        // the message, and texts need their own quotes.
        QByteArray text = QByteArray(R"({"t":"e","n":")") + name + R"(","v":)" + valueJson + "}";
        core.receive(text);
        // A failed ASSERT in a helper returns from the helper only; the test itself goes on with
        // the next line.
        ASSERT_TRUE(waitFor([&] { return core.last(name).has_value() && seen(name, valueJson); }));
    }
    bool seen(const char* name, const char* valueJson) {
        // QJsonDocument parses only an object or array at the top level, so the value is wrapped
        // in a list and taken out again. This lets null and plain numbers through.
        QJsonValue want = QJsonDocument::fromJson(QByteArray("[") + valueJson + "]").array().at(0);
        return core.last(name) == want;
    }
    // Declared before the state that is built from it, so it is constructed first and destroyed
    // last.
    CoreBridge core{nullptr};
    AppState state{core};
};

// No event is sent here: the values are those the state has before the core says anything.
TEST_F(StateTest, StartsWithTheDocumentedValues) {
    EXPECT_EQ(state.profiles().current().id(), "default");
    EXPECT_EQ(state.profiles().current().name(), "Me");
    EXPECT_TRUE(state.calendar()["loading"].toBool());
    EXPECT_FALSE(state.signedIn());
}

TEST_F(StateTest, EventsReplaceTheirValueWholeAndNotifyOnce) {
    // The second spy watches an unrelated signal to show that a library event doesn't raise it.
    QSignalSpy library(&state, &AppState::libraryChanged);
    QSignalSpy downloads(&state, &AppState::downloadsChanged);
    event("library", R"([{"id":"tt1","name":"A"},{"id":"tt2"}])");
    EXPECT_EQ(library.count(), 1);
    EXPECT_EQ(state.library().size(), 2);
    event("library", R"([{"id":"tt3"}])");
    // One entry, not three: the new list takes the place of the old two instead of being added to
    // them.
    EXPECT_EQ(state.library().size(), 1);
    EXPECT_EQ(downloads.count(), 0);

    event(
        "profiles",
        R"({"list":[{"id":"a","name":"A"},{"id":"b","name":"B","kids":true}],"current":{"id":"b","name":"B","kids":true}})");
    EXPECT_EQ(state.profiles().list.size(), 2);
    EXPECT_TRUE(state.profiles().current().kids());

    // Leaves out the continue-watching part on purpose of the next checks: its absence is accepted
    // and reads as an empty list.
    event("progress", R"({"all":[{"metaId":"m","videoId":"v1"},{"metaId":"m","videoId":"v2"}]})");
    EXPECT_EQ(state.progress().all.size(), 2);
    EXPECT_TRUE(state.progress().continueWatching.isEmpty());
    // Neither record carries an "updated" time, so both count as 0, and the one listed first is
    // expected.
    EXPECT_EQ(state.progress().latestFor("m")->videoId(), "v1");
    EXPECT_EQ(state.progress().forVideo("v2")->metaId(), "m");
    EXPECT_FALSE(state.progress().forVideo("v3"));
}

TEST_F(StateTest, WrongShapesKeepThePreviousValue) {
    // Good values go in first, so that there is something to lose when the bad ones arrive.
    event("library", R"([{"id":"keep"}])");
    event("profiles", R"({"list":[],"current":{"id":"p","name":"P"}})");
    QSignalSpy any(&state, &AppState::libraryChanged);
    struct Bad {
        const char* name;
        const char* value;
    };
    // Covers a null where a list is needed, a list element that isn't an object, a null current
    // profile, a list entry without an id and a list where a map is needed.
    const Bad cases[] = {
        {"library", "null"},
        {"library", "[3]"},
        {"profiles", R"({"list":[],"current":null})"},
        {"profiles", R"({"list":[{"name":"no id"}],"current":{"id":"p","name":"P"}})"},
        {"calendar", "[1]"},
    };
    // event() waits on the core's last value, which takes the new JSON even when the state refuses
    // it, so these calls don't time out.
    for (const Bad& b : cases)
        event(b.name, b.value);
    // The spy was made after the good library event, so a count of 0 means that neither bad one
    // was announced.
    EXPECT_EQ(any.count(), 0);
    EXPECT_EQ(state.library().front().id(), "keep");
    EXPECT_EQ(state.profiles().current().id(), "p");
    // Still the starting value, because no good calendar event was sent.
    EXPECT_TRUE(state.calendar()["loading"].toBool());
}

TEST_F(StateTest, NullMapsAndDownloadsBecomeEmpty) {
    event("plenwick", R"({"signedIn":true})");
    EXPECT_TRUE(state.signedIn());
    // Unlike the library, which refuses null, this map is cleared by it, and the signed-in flag
    // goes with it.
    event("plenwick", "null");
    EXPECT_TRUE(state.plenwick().isEmpty());
    EXPECT_FALSE(state.signedIn());
    event("downloads", R"([{"id":1}])");
    event("downloads", "null");
    EXPECT_TRUE(state.downloads().isEmpty());
}

TEST_F(StateTest, SettingCoercions) {
    event(
        "playerSettings",
        R"({"upNextSeconds":12.7,"subtitleSize":2,"flag":"yes","theme":"ocean","lang":null,"on":true})");
    // The fraction is cut off, not rounded: 12.7 gives 12.
    EXPECT_EQ(state.settingInt("upNextSeconds", 10), 12);
    EXPECT_DOUBLE_EQ(state.settingReal("subtitleSize", 44.0), 2.0);
    // The text "yes" isn't a boolean, so the caller's fallback comes back; asking with both
    // fallbacks proves that.
    EXPECT_EQ(state.settingBool("flag", true), true);
    EXPECT_EQ(state.settingBool("flag", false), false);
    EXPECT_EQ(state.settingBool("on", false), true);
    EXPECT_EQ(state.settingText("theme", "dusk"), "ocean");
    // A number isn't turned into text, and in the next line a text that is no number isn't turned
    // into an integer; both give the fallback.
    EXPECT_EQ(state.settingText("upNextSeconds", "x"), "x");
    EXPECT_EQ(state.settingInt("theme", 4), 4);
    EXPECT_EQ(state.settingText("missing", "fb"), "fb");
    EXPECT_TRUE(state.settingAny("lang", "eng").isNull()); // a stored null counts for "any"
    EXPECT_EQ(state.settingAny("missing", "eng").toString(), "eng");
}

TEST(StateCommands, SetSettingSendsTheCommandAndChangesNothingLocally) {
    qtApp();
    // Declared before the core and the state, so the folder outlives both and is removed last.
    QTemporaryDir dir;
    CoreBridge core{nullptr};
    // Loads the fake core library, whose call counts the end of the test reads.
    ASSERT_TRUE(core.load(vt::testing::treePath(VT_FAKE_CORE_DIR)));
    ASSERT_TRUE(core.start(QString::fromLatin1(CoreBridge::kPortName), dir.filePath("d"),
                           dir.filePath("c")));
    AppState state(core);
    state.listen();
    core.receive(R"({"t":"e","n":"playerSettings","v":{"theme":"dusk"}})");
    ASSERT_TRUE(waitFor([&] { return state.settingText("theme", "") == "dusk"; }));
    state.setSetting("theme", "ocean");
    // Still the old theme: the command has gone out, but the local value changes only when a
    // playerSettings event brings it.
    EXPECT_EQ(state.settingText("theme", ""), "dusk");
    auto stats = core.call("fake.stats");
    ASSERT_TRUE(waitFor([&] { return stats.isFinished(); }));
    // The fake core counts calls by command name, so 1 means sent once.
    EXPECT_EQ(stats.result().toObject()["calls"].toObject()[vt::names::cmd::player_set].toInt(), 1);
}

} // namespace
