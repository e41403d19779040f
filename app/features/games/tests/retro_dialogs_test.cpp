// The retro dialogs' models: the game dialog's one launch and its kept refusal, the description
// asked for once, the save slots, the ROM folders and the play statistics.

#include "features/games/retro_dialogs.h"
#include "features/games/retro_store.h"
#include "features/games/tests/retro_fixture.h"
#include "vantrel_names.h"

#include "testing/feature_fakes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vt::games {
namespace {

using test::game;

// The state is emitted before the store is first asked for, so the models under test begin with
// two games already loaded. Mario has play time but no description, and the other game has a
// description, which decides whether the dialog looks one up. Folder "/a" is listed twice for the
// folder test.
struct DialogRig {
    vt::test::FeatureRig<> rig{QDateTime::currentDateTime()};
    DialogRig() {
        rig.core.emitEvent(
            "retro",
            test::state({game("m", "Mario", "snes", "SNES", {{"sessions", 1}, {"seconds", 3660}}),
                         game("d", "Described", "nes", "NES", {{"description", "Text."}})},
                        {{"folders", QJsonArray{"/a", "/b", "/a"}}}));
        RetroStore::of(rig.env);
    }
};

// A launch is held until the core answers, so the second play() sends nothing. A refusal leaves
// the dialog open with its text, and launched is emitted only on success.
TEST(GameDialog, PlaysOnceAndKeepsARefusal) {
    DialogRig r;
    GameDialogModel d(r.rig.env);
    QSignalSpy launched(&d, &GameDialogModel::launched);
    d.setGameId("m");
    EXPECT_EQ(d.playTitle(), "Play now");
    // 3660 seconds give "1 h 1 m", and the missing last play time gives "never".
    EXPECT_EQ(d.playLine(), "1 h 1 m played  ·  1 session  ·  last played never");
    d.play();
    d.play();
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_launch), 1);
    EXPECT_EQ(d.playTitle(), "Starting…");
    // Without a slot number the argument is left out altogether, so the core isn't handed a
    // made-up slot.
    EXPECT_FALSE(r.rig.core.lastCall(vt::names::cmd::retro_launch)->args.contains("slot"));
    r.rig.core.answer(vt::names::cmd::retro_launch,
                      tl::unexpected(QString("A game is already running.")));
    EXPECT_EQ(d.error(), "A game is already running.");
    EXPECT_EQ(launched.size(), 0);
    d.play(2);
    // The old refusal is cleared as soon as the new launch starts, before its answer.
    EXPECT_TRUE(d.error().isEmpty());
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_launch)->args.value("slot").toInt(), 2);
    r.rig.core.answer(vt::names::cmd::retro_launch, QJsonValue());
    EXPECT_EQ(launched.size(), 1);
}

// Choosing the game is what triggers the lookup, and it is skipped when the state already has a
// text.
TEST(GameDialog, DescribesOnlyAGameWithoutText) {
    DialogRig r;
    {
        GameDialogModel d(r.rig.env);
        d.setGameId("d");
        EXPECT_EQ(d.descriptionText(), "Text.");
    }
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_describe), 0);
    GameDialogModel d(r.rig.env);
    d.setGameId("m");
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_describe), 1);
    EXPECT_EQ(d.descriptionText(), "Looking up this game…");
    // An empty answer ends the waiting text, so the dialog doesn't go on saying that it is
    // looking.
    r.rig.core.answer(vt::names::cmd::retro_describe, QJsonValue());
    EXPECT_EQ(d.descriptionText(), "No description found for this game.");
    // Completion flips, sent and not awaited.
    d.toggleCompleted();
    ASSERT_EQ(r.rig.core.sentCount(vt::names::cmd::retro_complete), 1);
    // The state has no completed field for this game, which counts as not completed, so the flip
    // sends true.
    EXPECT_TRUE(r.rig.core.sent.back().args.value("completed").toBool());
}

TEST(GameDialog, NamesTheEmulatorBeingDownloaded) {
    DialogRig r;
    GameDialogModel d(r.rig.env);
    d.setGameId("d");
    // The download begins after the game was chosen, so the title must follow a new state and not
    // just the one present at setGameId.
    r.rig.core.emitEvent("retro",
                         test::state({game("d", "D", "nes", "NES")}, {{"downloading", "Mesen"}}));
    EXPECT_EQ(d.playTitle(), "Downloading the Mesen emulator…");
}

// The picker turns the slot list into records and says which one to focus.
TEST(SlotPicker, FocusesTheFirstSavedSlot) {
    DialogRig r;
    SlotPicker p(r.rig.env);
    QSignalSpy ready(&p, &SlotPicker::ready);
    QSignalSpy empty(&p, &SlotPicker::empty);
    QJsonArray list;
    for (int n = 1; n <= 4; ++n)
        list.append(QJsonObject{{"slot", n},
                                {"save", n == 3},
                                {"modified", n == 3 ? 1000 : QJsonValue()},
                                {"image", n == 3 ? "/s/3.png" : QJsonValue()}});
    p.fetch("m");
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_slots)->args.value("id").toString(), "m");
    r.rig.core.answer(vt::names::cmd::retro_slots, list);
    ASSERT_EQ(ready.size(), 1);
    // Slot numbers start at 1 and the focus index at 0, so slot 3, the one saved slot, is index 2.
    EXPECT_EQ(ready[0][1].toInt(), 2);
    const QVariantList records = ready[0][0].toList();
    EXPECT_EQ(records[0].toMap().value("when").toString(), "Empty");
    EXPECT_TRUE(records[2].toMap().value("saved").toBool());
    EXPECT_EQ(records[2].toMap().value("image").toString(), "/s/3.png");

    // A reply without slots emits empty instead of ready, so no picker with nothing in it opens.
    p.fetch("gone");
    r.rig.core.answer(vt::names::cmd::retro_slots, QJsonArray());
    EXPECT_EQ(empty.size(), 1);
    // A picker gone before the reply shows nothing.
    {
        SlotPicker late(r.rig.env);
        late.fetch("m");
    }
    // The reply arrives after its picker was destroyed and must not touch it.
    EXPECT_TRUE(r.rig.core.answer(vt::names::cmd::retro_slots, list));
}

TEST(Folders, RemoveAddAndScan) {
    DialogRig r;
    std::function<void(std::optional<QString>)> answer;
    // The folder chooser is passed in as a function. The test keeps its callback and plays the
    // user's answer later.
    FoldersModel f(r.rig.env, [&](auto done) { answer = std::move(done); });
    EXPECT_EQ(f.status(), "2 games found.");
    f.remove("/a");
    ASSERT_EQ(r.rig.core.sentCount(vt::names::cmd::retro_setFolders), 1);
    // Removing goes by path, so both entries of "/a" disappear and "/b" remains.
    EXPECT_EQ(r.rig.core.sent.back().args.value("folders").toArray(), QJsonArray{"/b"});
    f.addFolder();
    // No value means the chooser was cancelled. The count of calls stays 0 although remove() sent
    // the same command, because the fake core counts sent commands apart from awaited calls.
    answer(std::nullopt);
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_setFolders), 0);
    f.addFolder();
    answer(QString("/c"));
    ASSERT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_setFolders), 1);
    // The new folder goes to the end of the list from the last state. Both "/a" entries are back
    // because no state has confirmed the removal.
    EXPECT_EQ(
        r.rig.core.lastCall(vt::names::cmd::retro_setFolders)->args.value("folders").toArray(),
        (QJsonArray{"/a", "/b", "/a", "/c"}));
    f.scan();
    EXPECT_EQ(r.rig.core.sentCount(vt::names::cmd::retro_scan), 1);
    // While a scan runs, its line takes the place of the number of games found.
    r.rig.core.emitEvent("retro", test::state({}, {{"scanning", true}}));
    EXPECT_EQ(f.status(), "Looking for games…");
}

TEST(Folders, AFolderThatIsntThereIsMarked) {
    DialogRig r;
    QTemporaryDir there;
    FoldersModel f(r.rig.env, [](auto) {});
    r.rig.core.emitEvent("retro",
                         test::state({}, {{"folders", QJsonArray{there.path(), "/nowhere/roms"}}}));
    EXPECT_EQ(f.missing(), QStringList{"/nowhere/roms"});
}

// The totals come from the stats object and are not added up from the games: it says 8 played
// although the state lists two. The bars use the games' own seconds.
TEST(PlayStats, FiguresBarsAndSessions) {
    vt::test::FeatureRig<> rig{QDateTime::currentDateTime()};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    rig.core.emitEvent(
        "retro",
        test::state(
            {game("a", "Alpha", "nes", "NES",
                  {{"sessions", 2}, {"seconds", 600}, {"completed", true}}),
             game("b", "Beta", "nes", "NES", {{"sessions", 1}, {"seconds", 1200}})},
            {{"stats",
              QJsonObject{
                  {"seconds", 1800},
                  {"weekSeconds", 59},
                  {"sessions", 3},
                  {"played", 8},
                  {"completed", 1},
                  {"recentSessions",
                   QJsonArray{
                       QJsonObject{{"game", "gone"}, {"start", now}, {"end", now + 59999}},
                       QJsonObject{{"game", "a"}, {"start", now}, {"end", now + 600000}}}}}}}));
    PlayStatsModel s(rig.env);
    const QVariantList f = s.figures();
    EXPECT_EQ(f[0].toMap().value("value").toString(), "30 m");
    // 59 seconds show as "0 m" here, since the figures use the duration text, while the session
    // list below says "Under a minute".
    EXPECT_EQ(f[1].toMap().value("value").toString(), "0 m");
    EXPECT_EQ(f[2].toMap().value("value").toString(), "3");
    EXPECT_EQ(f[3].toMap().value("value").toString(), "13%");
    EXPECT_EQ(f[3].toMap().value("label").toString(), "Completed (1 of 8 played)");
    const QVariantList bars = s.mostPlayed();
    ASSERT_EQ(bars.size(), 2);
    EXPECT_EQ(bars[0].toMap().value("name").toString(), "Beta");
    // A bar is measured against the longest one: Alpha's 600 seconds are half of Beta's 1200.
    EXPECT_DOUBLE_EQ(bars[1].toMap().value("fraction").toDouble(), 0.5);
    EXPECT_TRUE(bars[1].toMap().value("completed").toBool());
    const QVariantList recent = s.recentSessions();
    // A session outlives its game: the id "gone" isn't among the games, so a general name is shown
    // and the entry stays.
    EXPECT_EQ(recent[0].toMap().value("name").toString(), "A removed game");
    // The length is 59999 ms, one short of a minute, and is cut down to 59 seconds; rounding would
    // show "1 m".
    EXPECT_EQ(recent[0].toMap().value("when").toString(), "Today  ·  Under a minute");
    EXPECT_EQ(s.summary(), "Your profile builds itself as you play.");
    EXPECT_FALSE(s.heatmapShown());
}

} // namespace
} // namespace vt::games
