// The profiles page and its PIN dialog on a scripted core and a virtual clock.

#include "features/settings/pin_dialog_model.h"
#include "features/settings/profile_settings_model.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::settings {
namespace {

using input::test::FakeClock;
using input::test::FakeCore;

// Tests the profiles page model and the PIN dialog model, each against a fake core. Profile states
// arrive as whole events holding a list and the current profile, and the page rebuilds its rows
// and edit panel from them. Commands leave in two ways: core.sent records those sent without
// waiting for an answer, and core.calls those whose reply the model handles. For a protected
// profile the page sends nothing itself but emits pinRequested with the command and arguments,
// which is the same pair the PIN dialog takes in submitTo.
QJsonObject profile(const char* id, const char* name, bool kids = false, bool pin = false) {
    return {{"id", id}, {"name", name}, {"kids", kids}, {"hasPin", pin}};
}

// Builds a state with a personal, a kids and a PIN-protected profile, in that order, which the row
// numbers in the tests rely on. The current profile is a copy of the list entry with the given id.
// An id that is not in the list leaves it an empty object.
QJsonObject household(const char* current) {
    const QJsonArray list{profile("me", "Ada"), profile("kid", "Tom", true),
                          profile("locked", "Bea", false, true)};
    QJsonObject chosen;
    for (const QJsonValue& p : list)
        if (p["id"].toString() == current) chosen = p.toObject();
    return {{"list", list}, {"current", chosen}};
}

struct ProfilesRig {
    FakeCore core;
    FakeClock clock;
    ProfileSettingsModel model{core, clock, "plenwick.test"};
    QStringList pinTitles;
    std::vector<std::pair<QString, QJsonObject>> pinTargets;

    ProfilesRig() {
        QObject::connect(
            &model, &ProfileSettingsModel::pinRequested,
            [this](const QString& title, const QString& command, const QJsonObject& args) {
                pinTitles << title;
                pinTargets.push_back({command, args});
            });
        // The state must be in place before start(), so that the model begins with Ada as the
        // current profile and not with its placeholder.
        core.lastValues["profiles"] = household("me");
        model.start();
    }
};

TEST(ProfileSettingsTest, RowsShowKindPinAndTheActiveOne) {
    ProfilesRig rig;
    const QVariantList rows = rig.model.rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].toMap()["line"].toString(), "Personal profile");
    EXPECT_TRUE(rows[0].toMap()["current"].toBool());
    EXPECT_EQ(rows[1].toMap()["line"].toString(), "Kids profile");
    EXPECT_EQ(rows[2].toMap()["line"].toString(), QString::fromUtf8("Personal profile · PIN"));
    EXPECT_EQ(rig.model.intro(), "Each profile has its own library, watch progress and addons.");
    // Signing in only adds a sentence to the end of the intro; the rows come from the profiles
    // state.
    rig.core.emitEvent("plenwick", QJsonObject{{"signedIn", true}});
    EXPECT_TRUE(rig.model.intro().endsWith(
        " Profiles are shared with your Vantrel account on plenwick.test."));
}

TEST(ProfileSettingsTest, SelectingDoesNothingForTheCurrentSendsForNoPinAndAsksForAPin) {
    ProfilesRig rig;
    // Row 0 is the current profile, so pressing it neither sends a command nor asks for a PIN.
    rig.model.activateRow(0);
    EXPECT_TRUE(rig.core.sent.empty());
    EXPECT_TRUE(rig.pinTitles.isEmpty());
    rig.model.activateRow(1);
    ASSERT_EQ(rig.core.sent.size(), 1u);
    EXPECT_EQ(rig.core.sent[0].command, names::cmd::profiles_select);
    EXPECT_EQ(rig.core.sent[0].args, (QJsonObject{{"id", "kid"}}));
    rig.model.activateRow(2);
    EXPECT_EQ(rig.pinTitles, QStringList{"Enter Bea's PIN"});
    // The request names the command to run once the PIN is known. The sent count stays at 1, from
    // the kids profile above.
    EXPECT_EQ(rig.pinTargets[0].first, names::cmd::profiles_select);
    EXPECT_EQ(rig.core.sent.size(), 1u) << "nothing sent before the PIN";

    // From a kids profile a protected one still asks.
    rig.core.emitEvent("profiles", household("kid"));
    rig.model.activateRow(2);
    EXPECT_EQ(rig.pinTitles.size(), 2);
}

TEST(ProfileSettingsTest, TheEditPanelSendsForTheCurrentIdAndRefusesBlankNames) {
    ProfilesRig rig;
    EXPECT_EQ(rig.model.nameText(), "Ada");
    EXPECT_FALSE(rig.model.saveNameEnabled()) << "unchanged";
    // saveNameEnabled governs the button, while saveName() has its own check: it refuses a blank
    // name but lets an unchanged one through.
    rig.model.saveName(); // Enter saves even unchanged
    rig.model.setNameText("   ");
    EXPECT_FALSE(rig.model.saveNameEnabled());
    rig.model.saveName();
    // The spaces around the name are removed when it is sent, so "Ada L" goes out.
    rig.model.setNameText("  Ada L  ");
    EXPECT_TRUE(rig.model.saveNameEnabled());
    rig.model.saveName();
    rig.model.setKids(false); // also when already selected
    // Removing a PIN uses the same command as setting one, with an empty text as the PIN.
    rig.model.removePin();
    // Over-long input is cut to 80 characters, not refused.
    rig.model.setNameText(QString(100, 'x'));
    EXPECT_EQ(rig.model.nameText().size(), 80);
    const std::vector<std::pair<QString, QJsonObject>> expected{
        {vt::names::cmd::profiles_rename, {{"id", "me"}, {"name", "Ada"}}},
        {vt::names::cmd::profiles_rename, {{"id", "me"}, {"name", "Ada L"}}},
        {vt::names::cmd::profiles_setKids, {{"id", "me"}, {"kids", false}}},
        {vt::names::cmd::profiles_setPin, {{"id", "me"}, {"pin", ""}}}};
    // The blank save left no entry, so there are two renames and not three.
    ASSERT_EQ(rig.core.sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rig.core.sent[i].command, expected[i].first) << i;
        EXPECT_EQ(rig.core.sent[i].args, expected[i].second) << i;
    }
    rig.model.changePin();
    // The title uses the stored name Ada, not the 80 letters now in the name field. It says
    // "Choose" because this profile has no PIN yet; with one it says "New PIN", as the next test
    // shows for Bea.
    EXPECT_EQ(rig.pinTitles.back(), "Choose a PIN for Ada");
    EXPECT_EQ(rig.pinTargets.back().first, vt::names::cmd::profiles_setPin);
}

TEST(ProfileSettingsTest, RemovalAsksOnceNeedsTwoProfilesAndASwitchResetsThePanel) {
    ProfilesRig rig;
    rig.model.askRemove();
    EXPECT_TRUE(rig.model.confirming());
    rig.model.keep();
    EXPECT_FALSE(rig.model.confirming());
    rig.model.askRemove();
    rig.model.setNameText("typed");
    rig.model.remove();
    EXPECT_EQ(rig.core.sent.back().command, vt::names::cmd::profiles_remove);
    // A change of the current profile drops the open question and the typed text, so neither is
    // carried over to Bea.
    rig.core.emitEvent("profiles", household("locked"));
    EXPECT_FALSE(rig.model.confirming()) << "a new current profile starts afresh";
    EXPECT_EQ(rig.model.nameText(), "Bea");
    rig.model.changePin();
    EXPECT_EQ(rig.pinTitles.back(), "New PIN for Bea");

    // With one profile left, both askRemove() and remove() do nothing. The second check matters
    // because remove() is called here without a question being open.
    rig.core.emitEvent("profiles", QJsonObject{{"list", QJsonArray{profile("me", "Ada")}},
                                               {"current", profile("me", "Ada")}});
    EXPECT_FALSE(rig.model.removable());
    const auto before = rig.core.sent.size();
    rig.model.askRemove();
    rig.model.remove();
    EXPECT_FALSE(rig.model.confirming());
    EXPECT_EQ(rig.core.sent.size(), before);
}

TEST(ProfileSettingsTest, BeforeTheFirstEventThePlaceholderMeIsEdited) {
    FakeCore core;
    FakeClock clock;
    ProfileSettingsModel model{core, clock, "plenwick.test"};
    model.start();
    EXPECT_TRUE(model.rows().isEmpty());
    EXPECT_EQ(model.nameText(), "Me");
    // Turning kids on opens a question first, so the command goes out on confirmKids(). It carries
    // the id "default", which the placeholder has before any state arrives.
    model.setKids(true);
    model.confirmKids();
    EXPECT_EQ(core.calls.back().args, (QJsonObject{{"id", "default"}, {"kids", true}}));
    // The default profile renamed: the field follows the stored name, not the placeholder.
    core.emitEvent("profiles", QJsonObject{{"list", QJsonArray{profile("default", "Parent")}},
                                           {"current", profile("default", "Parent")}});
    EXPECT_EQ(model.nameText(), "Parent");
    EXPECT_FALSE(model.saveNameEnabled());
}

// "Kids" on a personal profile asks first; the core's refusal (the last grown-up) shows; a kids
// profile's locked controls say why.
TEST(ProfileSettingsTest, KidsAsksFirstAndARefusalShows) {
    ProfilesRig rig;
    rig.model.setKids(true);
    EXPECT_TRUE(rig.model.confirmingKids());
    EXPECT_EQ(rig.model.kidsWarning(),
              "Ada will become a kids profile and can't change profiles afterwards.");
    // Both records are checked, since the command could leave through either of them.
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::profiles_setKids), 0);
    EXPECT_TRUE(rig.core.sent.empty());
    rig.model.cancelKids();
    EXPECT_FALSE(rig.model.confirmingKids());
    rig.model.confirmKids(); // nothing asked: nothing sent
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::profiles_setKids), 0);

    // The refusal is scripted before the confirmation because the fake core answers a call with a
    // scripted reply at once. The message then shows and the question closes, even though the
    // change failed.
    rig.core.replies[vt::names::cmd::profiles_setKids] =
        tl::unexpected(QString("Keep at least one grown-up profile."));
    rig.model.setKids(true);
    rig.model.confirmKids();
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::profiles_setKids), 1);
    EXPECT_EQ(rig.model.snack(), "Keep at least one grown-up profile.");
    EXPECT_FALSE(rig.model.confirmingKids());

    EXPECT_EQ(rig.model.lockedNote(), "");
    rig.core.emitEvent("profiles", household("kid"));
    EXPECT_EQ(rig.model.lockedNote(), "A kids profile can't change profiles.");
}

TEST(ProfileSettingsTest, AddSelectsTheNewProfileAndResetsAFailureShowsFourSeconds) {
    ProfilesRig rig;
    // add() checks the name itself, so a blank one sends nothing even when it is called past the
    // disabled button.
    rig.model.setAddName("   ");
    EXPECT_FALSE(rig.model.addEnabled());
    rig.model.add();
    EXPECT_EQ(rig.core.callsOf(names::cmd::profiles_add), 0);

    rig.model.setAddName(" Kid two ");
    rig.model.setAddKids(true);
    rig.core.replies[names::cmd::profiles_add] =
        tl::unexpected(QString("A kids profile can only add kids profiles."));
    rig.model.add();
    EXPECT_EQ(rig.model.snack(), "A kids profile can only add kids profiles.");
    EXPECT_EQ(rig.model.addName(), " Kid two ") << "kept after a failure";
    // The message lasts exactly 4000 ms: it is still there at 3999 and gone one millisecond later.
    rig.clock.advanceMs(3999);
    EXPECT_FALSE(rig.model.snack().isEmpty());
    rig.clock.advanceMs(1);
    EXPECT_TRUE(rig.model.snack().isEmpty());

    // A successful reply carries the new profile's id, which the model passes straight to
    // profiles_select. The kept name " Kid two " is sent without its spaces, and the add form is
    // then cleared.
    rig.core.replies[names::cmd::profiles_add] = QJsonValue("p7");
    rig.model.add();
    EXPECT_EQ(rig.core.calls.back().args, (QJsonObject{{"name", "Kid two"}, {"kids", true}}));
    EXPECT_EQ(rig.core.sent.back().command, names::cmd::profiles_select);
    EXPECT_EQ(rig.core.sent.back().args, (QJsonObject{{"id", "p7"}}));
    EXPECT_EQ(rig.model.addName(), "");
    EXPECT_FALSE(rig.model.addKids());
}

// Each part of the page notifies when one of its own values moved, and only then.
TEST(ProfileSettingsTest, EachPartNotifiesOnlyWhenItChanged) {
    ProfilesRig rig;
    const QStringList parts{"listChanged",     "currentChanged", "questionsChanged",
                            "nameTextChanged", "addChanged",     "snackChanged"};
    // Returns a function that emits the state later, when the step runs. It copies the pointer to
    // the id but refers to the rig, which outlives the steps.
    const auto post = [&](const char* current) {
        return [&rig, current] { rig.core.emitEvent(names::event::profiles, household(current)); };
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps share one rig and depend on their order. The removal and the kids question are
    // open together after "kids asked", so keep() closes one and cancelKids() the other, with a
    // signal each. Repeating a call that changes nothing fires nothing.
    const Step steps[] = {
        {"the same profiles again", post("me"), {}},
        {"signed out again",
         [&] { rig.core.emitEvent(names::event::plenwick, QJsonObject{}); },
         {}},
        {"signed in",
         [&] {
             // Signing in changes the intro text, which is announced together with the list.
             rig.core.emitEvent(names::event::plenwick, QJsonObject{{"signedIn", true}});
         },
         {"listChanged"}},
        {"a letter typed", [&] { rig.model.setNameText("Adam"); }, {"nameTextChanged"}},
        {"the same text", [&] { rig.model.setNameText("Adam"); }, {}},
        {"removal asked", [&] { rig.model.askRemove(); }, {"questionsChanged"}},
        {"asked again", [&] { rig.model.askRemove(); }, {}},
        {"kids asked", [&] { rig.model.setKids(true); }, {"questionsChanged"}},
        {"kept", [&] { rig.model.keep(); }, {"questionsChanged"}},
        {"kept again", [&] { rig.model.keep(); }, {}},
        {"kids cancelled", [&] { rig.model.cancelKids(); }, {"questionsChanged"}},
        {"cancelled again", [&] { rig.model.cancelKids(); }, {}},
        {"a name to add", [&] { rig.model.setAddName("Zoe"); }, {"addChanged"}},
        {"the same kind", [&] { rig.model.setAddKids(false); }, {}},
        {"another profile is current",
         post("kid"),
         {"listChanged", "currentChanged", "questionsChanged", "nameTextChanged"}},
        {"a profile's PIN is set elsewhere",
         [&] {
             // The PIN goes on Ada's entry while Tom is current, so the row text changes but
             // nothing about the current profile does.
             QJsonObject state = household("kid");
             QJsonArray list = state["list"].toArray();
             list[0] = profile("me", "Ada", false, true);
             state["list"] = list;
             rig.core.emitEvent(names::event::profiles, state);
         },
         {"listChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(rig.model, parts, s.run), s.fired) << s.name;

    // A refusal shown twice in a row is one notification; it clears once.
    rig.core.replies[names::cmd::profiles_add] = tl::unexpected(QString("No."));
    // This relies on the name "Zoe" left by the steps above, because add() with a blank name would
    // never reach the core. The failure keeps that name, so addChanged does not fire and the
    // second call can refuse again.
    EXPECT_EQ(test::fired(rig.model, parts, [&] { rig.model.add(); }), QStringList{"snackChanged"});
    EXPECT_EQ(test::fired(rig.model, parts, [&] { rig.model.add(); }), QStringList{});
    EXPECT_EQ(
        test::fired(rig.model, parts, [&] { rig.clock.advanceMs(ProfileSettingsModel::kSnackMs); }),
        QStringList{"snackChanged"});
}

// ---- the PIN dialog --------------------------------------------------------------------------

struct PinRig {
    FakeCore core;
    PinDialogModel pin{core};
    int accepted = 0;
    PinRig() {
        // The target must be set before the digits are typed. The dialog adds the PIN to these
        // arguments when it submits.
        pin.submitTo(names::cmd::profiles_select, {{"id", "locked"}});
        QObject::connect(&pin, &PinDialogModel::accepted, [this] { ++accepted; });
    }
    // Presses the labels one character at a time, as the on-screen keys do. Backspace has its own
    // label and is pressed separately.
    void type(const QString& labels) {
        for (QChar c : labels)
            pin.press(QString(c));
    }
};

TEST(PinDialogTest, TheFourthDigitSubmitsOnceAndPressesWaitMeanwhile) {
    PinRig rig;
    rig.type("12");
    // Backspace turns "12" into "1", so the 5 of "345" is the fourth digit and submits 1345.
    rig.pin.press(QString::fromUtf8(PinDialogModel::kBackspace));
    rig.type("345");
    EXPECT_EQ(rig.pin.entered(), 4);
    ASSERT_EQ(rig.core.calls.size(), 1u);
    EXPECT_EQ(rig.core.calls[0].args, (QJsonObject{{"id", "locked"}, {"pin", "1345"}}));
    EXPECT_TRUE(rig.pin.busy());
    rig.type("6");
    rig.pin.press(QString::fromUtf8(PinDialogModel::kBackspace));
    EXPECT_EQ(rig.pin.entered(), 4) << "ignored while busy";
    EXPECT_EQ(rig.core.calls.size(), 1u);
    // No reply is scripted here, so the call waits in pending until the test runs its callback.
    // That keeps the dialog busy long enough to try more presses.
    rig.core.pending.front().second(QJsonValue());
    EXPECT_EQ(rig.accepted, 1);
}

TEST(PinDialogTest, AWrongPinClearsTheDotsAndTheNextDigitTheMessage) {
    PinRig rig;
    rig.type("0000");
    rig.core.pending.front().second(tl::unexpected(QString("Wrong PIN")));
    EXPECT_EQ(rig.pin.error(), "Wrong PIN");
    EXPECT_EQ(rig.pin.entered(), 0);
    EXPECT_FALSE(rig.pin.busy());
    EXPECT_EQ(rig.accepted, 0);
    // The message stays after the dots are cleared, and the first new digit removes it. That digit
    // counts towards the new PIN, so "234" completes it and makes the second call.
    rig.type("1");
    EXPECT_EQ(rig.pin.error(), "");
    rig.type("234");
    EXPECT_EQ(rig.core.calls.size(), 2u) << "no limit on tries";
}

TEST(PinDialogTest, KeysTakeDigitsAndBackspaceOnly) {
    PinRig rig;
    struct Key {
        int key;
        const char* text;
        bool taken;
    };
    // The result says whether the dialog took the key. Only the digits 0 to 9 count, so a digit
    // from another script is refused, as are letters and signs. After 7, 8 and a backspace one
    // digit is left.
    const Key keys[] = {{Qt::Key_Backspace, "", true}, // nothing to remove: still taken
                        {Qt::Key_7, "7", true},
                        {Qt::Key_A, "a", false},
                        {Qt::Key_unknown, "\u0663", false}, // an Arabic-Indic three
                        {Qt::Key_Plus, "+", false},
                        {Qt::Key_8, "8", true},
                        {Qt::Key_Backspace, "", true}};
    for (const Key& k : keys)
        EXPECT_EQ(rig.pin.onKey(k.key, QString::fromUtf8(k.text)), k.taken) << k.text;
    EXPECT_EQ(rig.pin.entered(), 1);
    rig.pin.press("x");
    // A label must be a single digit; "12" is ignored as a whole and not split into two presses.
    rig.pin.press("12");
    EXPECT_EQ(rig.pin.entered(), 1);
}

} // namespace
} // namespace vt::settings
