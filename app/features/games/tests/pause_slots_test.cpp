// The pause menu's slots and discs: the slot width, one save at a time, a refused save keeping
// the slots, a refused load or disc change keeping the menu open, and the 4 s messages.

#include "features/games/pause_slots.h"
#include "vantrel_names.h"

#include "testing/feature_fakes.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

namespace vt::games {
namespace {

// The core's four slots, those numbered in `saved` holding a state.
QJsonArray slotList(std::initializer_list<int> saved) {
    // Slot numbers start at 1 while list positions start at 0. For saved {1, 3} the modified
    // values are 1000, null, 3000, null.
    QJsonArray list;
    for (int n = 1; n <= 4; ++n) {
        const bool s = std::find(saved.begin(), saved.end(), n) != saved.end();
        list.append(
            QJsonObject{{"slot", n},
                        {"save", s},
                        {"modified", s ? QJsonValue(1000 * n) : QJsonValue()},
                        {"image", s ? QJsonValue(QString("/s/%1.png").arg(n)) : QJsonValue()}});
    }
    return list;
}

// Setting the game id sends the first slots call, answered here with slot 3 filled, so each test
// begins with the flags --S-. The rig is declared before the model because the model is built on
// its env and must be destroyed first.
struct SlotsRig {
    vt::test::FeatureRig<> rig{QDateTime::currentDateTime()};
    PauseSlots model{rig.env};
    SlotsRig() {
        model.setGameId("m");
        EXPECT_EQ(rig.core.lastCall(vt::names::cmd::retro_slots)->args.value("id").toString(), "m");
        rig.core.answer(vt::names::cmd::retro_slots, slotList({3}));
    }
    QString savedFlags() const {
        QString out;
        for (const QVariant& v : model.entries())
            out += v.toMap().value("saved").toBool() ? 'S' : '-';
        return out;
    }
};

// A width of 900 gives 214.5 per slot, so four slots take 858 and leave 42. At 1000 the upper
// bound of 220 holds, at 300 the lower bound of 100.
TEST(PauseSlots, SlotWidthHeldBetweenBounds) {
    EXPECT_DOUBLE_EQ(PauseSlots::slotWidth(900), 214.5);
    EXPECT_DOUBLE_EQ(PauseSlots::slotWidth(1000), 220);
    EXPECT_DOUBLE_EQ(PauseSlots::slotWidth(300), 100);
}

TEST(PauseSlots, SavesOnceAndKeepsTheSlotsOnARefusal) {
    SlotsRig r;
    EXPECT_EQ(r.savedFlags(), "--S-");
    r.model.show("save");
    // The first call came from setting the game id, the second from showing the save page, which
    // reads the slots again.
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_slots), 2);
    // A refused re-read keeps what was there.
    EXPECT_TRUE(
        r.rig.core.answer(vt::names::cmd::retro_slots, tl::make_unexpected(QString("No."))));
    // A reply that succeeds but isn't a list is ignored as well, so the old slots stay.
    r.model.reload();
    EXPECT_TRUE(r.rig.core.answer(vt::names::cmd::retro_slots, QJsonValue("odd")));
    EXPECT_EQ(r.savedFlags(), "--S-");

    // pick takes a list position and the core gets the position plus one, so pick(0) saves to slot
    // 1. The second pick comes while that save is still unanswered and is dropped, which is why
    // only one call is counted.
    r.model.pick(0);
    r.model.pick(1);
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_saveSlot), 1);
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_saveSlot)->args.value("slot").toInt(), 1);
    EXPECT_TRUE(r.model.busy());
    EXPECT_EQ(r.model.message(), "Saving to slot 1…");
    // The reply to a save carries the new slot list, so the entries change without another read.
    r.rig.core.answer(vt::names::cmd::retro_saveSlot, slotList({1, 3}));
    EXPECT_FALSE(r.model.busy());
    EXPECT_EQ(r.savedFlags(), "S-S-");
    EXPECT_EQ(r.model.entries()[0].toMap().value("modified").toLongLong(), 1000);
    EXPECT_EQ(r.model.message(), "Saved to slot 1");

    // A refusal must clear busy, or no later save could start; the core's text becomes the message
    // and the slots stay as they were.
    r.model.pick(1);
    r.rig.core.answer(vt::names::cmd::retro_saveSlot,
                      tl::make_unexpected(QString("The game couldn't be saved.")));
    EXPECT_FALSE(r.model.busy());
    EXPECT_EQ(r.savedFlags(), "S-S-");
    EXPECT_EQ(r.model.message(), "The game couldn't be saved.");
    EXPECT_FALSE(r.model.leaving());
}

TEST(PauseSlots, ARefusedLoadKeepsTheMenuOpen) {
    SlotsRig r;
    QSignalSpy close(&r.model, &PauseSlots::closeRequested);
    r.model.show("load");
    // Slot 1 is empty, so the model answers with a message itself and sends nothing to the core.
    r.model.pick(0);
    EXPECT_EQ(r.model.message(), "No saved game in slot 1");
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_loadSlot), 0);

    // The first pick sends the load of slot 3 and sets leaving at once; the second finds it set
    // and sends nothing.
    r.model.pick(2);
    r.model.pick(2);
    ASSERT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_loadSlot), 1);
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_loadSlot)->args.value("slot").toInt(), 3);
    EXPECT_TRUE(r.model.leaving());
    r.rig.core.answer(vt::names::cmd::retro_loadSlot,
                      tl::make_unexpected(QString("That save couldn't be loaded.")));
    EXPECT_EQ(close.size(), 0);
    // The refusal takes leaving back; without that the retry below would be swallowed.
    EXPECT_FALSE(r.model.leaving());
    EXPECT_EQ(r.model.message(), "That save couldn't be loaded.");

    // Tried again, it loads; the core resumes the game itself.
    r.model.pick(2);
    r.rig.core.answer(vt::names::cmd::retro_loadSlot, QJsonValue());
    ASSERT_EQ(close.size(), 1);
    // The signal carries false after a load and true after a disc change.
    EXPECT_FALSE(close[0][0].toBool());
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_resume), 0);
}

TEST(PauseSlots, ARefusedDiscChangeDoesNotResume) {
    SlotsRig r;
    QSignalSpy close(&r.model, &PauseSlots::closeRequested);
    r.model.setMode("disc");
    // The disc index goes to the core unchanged, unlike a slot position, which is raised by one.
    // The repeated call is dropped while the first waits.
    r.model.changeDisc(2);
    r.model.changeDisc(2);
    ASSERT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_setDisc), 1);
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_setDisc)->args.value("index").toInt(), 2);
    r.rig.core.answer(vt::names::cmd::retro_setDisc, tl::make_unexpected(QString("")));
    EXPECT_EQ(close.size(), 0);
    EXPECT_FALSE(r.model.leaving());
    EXPECT_EQ(r.model.message(), "The disc couldn't be changed.");

    r.model.changeDisc(2);
    r.rig.core.answer(vt::names::cmd::retro_setDisc, QJsonValue());
    ASSERT_EQ(close.size(), 1);
    EXPECT_TRUE(close[0][0].toBool());
    // Once leaving, neither a load nor another disc change follows.
    r.model.show("load");
    // Slot 3 still holds a state in the entries, so it is leaving, not an empty slot, that stops
    // this load.
    r.model.pick(2);
    r.model.changeDisc(0);
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_loadSlot), 0);
    // The two calls are the refused change and the accepted one; the request for disc 0 adds none.
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_setDisc), 2);
}

// The second message starts at 3000 ms. At 6000 the first one's 4 s are over, yet the second still
// shows, so the old timer must not clear it; at 7000 its own time ends.
TEST(PauseSlots, MessagesReplaceEachOtherForTheirFullTime) {
    SlotsRig r;
    r.model.say("First");
    r.rig.clock.advanceMs(3000);
    r.model.say("Second");
    r.rig.clock.advanceMs(3000);
    EXPECT_EQ(r.model.message(), "Second");
    r.rig.clock.advanceMs(1000);
    EXPECT_EQ(r.model.message(), "");
    // A model gone before its reply or its timer is not touched.
    {
        // This model is destroyed with its slots call unanswered and its message timer running.
        // The answer below then finds a waiting call, and 5000 ms carries the clock past the 4 s
        // timer, so both callbacks have to cope with the model being gone.
        PauseSlots late(r.rig.env);
        late.setGameId("m");
        late.say("Gone");
    }
    EXPECT_TRUE(r.rig.core.answer(vt::names::cmd::retro_slots, slotList({})));
    r.rig.clock.advanceMs(5000);
}

} // namespace
} // namespace vt::games
