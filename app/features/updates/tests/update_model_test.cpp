// The update prompt and the update section.

#include "features/updates/update_model.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <gtest/gtest.h>

namespace vt::updates {
namespace {

// The model gets a fixed "2 hours ago" for whatever time it asks about, a counter in place of
// closing the window, and the site name that appears in the checking text.
struct UpdateRig {
    input::test::FakeCore core;
    input::test::FakeClock clock;
    int closed = 0;
    UpdateModel model{core, clock, [](qint64) { return QString("2 hours ago"); },
                      [this] { ++closed; }, "plenwick.app"};

    // The notes hold one empty line and one of spaces only, next to three lines with text, so that
    // both kinds of blank line are covered.
    static QJsonObject ready(const char* version) {
        return {{"available",
                 QJsonObject{{"version", version}, {"notes", "Fixes\n\n• one\n  \n• two"}}},
                {"ready", true},
                {"currentVersion", "0.3.12"}};
    }
};

TEST(UpdatePromptTest, LaterHidesThatVersionOnly) {
    UpdateRig rig;
    // The state is there before start(), so the prompt can only come from the core's last known
    // value and not from an event.
    rig.core.lastValues["update"] = UpdateRig::ready("0.4.0");
    rig.model.start();
    EXPECT_TRUE(rig.model.promptShown());
    EXPECT_EQ(rig.model.versionLine(), QString::fromUtf8("Vantrel 0.4.0  ·  you have 0.3.12"));
    rig.model.later();
    EXPECT_FALSE(rig.model.promptShown());
    // The core may report the same release again, and that must not bring back a prompt that was
    // put off. A different version, 0.4.1, does.
    rig.core.emitEvent("update", UpdateRig::ready("0.4.0"));
    EXPECT_FALSE(rig.model.promptShown());
    rig.core.emitEvent("update", UpdateRig::ready("0.4.1"));
    EXPECT_TRUE(rig.model.promptShown());
}

TEST(UpdatePromptTest, NothingShowsOverAPlayerOrWithoutAReadyRelease) {
    UpdateRig rig;
    rig.model.start();
    // The update arrives while covered. It has to be kept and not dropped, since uncovering alone
    // must show the prompt.
    rig.model.setCovered(true);
    rig.core.emitEvent("update", UpdateRig::ready("0.4.0"));
    EXPECT_FALSE(rig.model.promptShown());
    rig.model.setCovered(false);
    EXPECT_TRUE(rig.model.promptShown());
    // A prompt needs both halves: this state is ready but names no release, and the next one names
    // a release that is not ready.
    rig.core.emitEvent("update", QJsonObject{{"ready", true}});
    EXPECT_FALSE(rig.model.promptShown());
    rig.core.emitEvent("update",
                       QJsonObject{{"available", QJsonObject{{"version", "1"}}}, {"ready", false}});
    EXPECT_FALSE(rig.model.promptShown());
}

TEST(UpdatePromptTest, NotesKeepTheirNonBlankLines) {
    UpdateRig rig;
    rig.model.setUpdate(UpdateRig::ready("0.4.0"));
    const QVariantList notes = rig.model.notes();
    // The five lines of text and blanks come down to "Fixes", "one" and "two". The bullet marks a
    // line as an item, so the first is none and the second is.
    ASSERT_EQ(notes.size(), 3);
    EXPECT_EQ(notes[0].toMap()["text"].toString(), "Fixes");
    EXPECT_FALSE(notes[0].toMap()["item"].toBool());
    EXPECT_TRUE(notes[1].toMap()["item"].toBool());
    QJsonObject blank = UpdateRig::ready("0.4.0");
    blank["available"] = QJsonObject{{"version", "0.4.0"}, {"notes", "\n  \n"}};
    rig.model.setUpdate(blank);
    EXPECT_TRUE(rig.model.notes().isEmpty());
}

TEST(UpdatePromptTest, InstallClosesTheWindow600msAfterTheCoreAnswered) {
    UpdateRig rig;
    rig.model.setUpdate(UpdateRig::ready("0.4.0"));
    rig.model.install();
    ASSERT_EQ(rig.core.pending.size(), 1u);
    // The wait starts with the core's answer and not with the call to install(). At 599 ms the
    // window is still open, and 1 ms more closes it.
    rig.core.pending.front().second(QJsonValue(true));
    rig.clock.advanceMs(599);
    EXPECT_EQ(rig.closed, 0);
    rig.clock.advanceMs(1);
    EXPECT_EQ(rig.closed, 1);
    rig.model.install();
    // back() is the call of the second install. It fails, so even after 1000 ms the count stays at
    // the 1 from the first.
    rig.core.pending.back().second(tl::unexpected(QString("The installer could not start.")));
    rig.clock.advanceMs(1000);
    EXPECT_EQ(rig.closed, 1);
}

TEST(UpdatesPanelTest, StatusTextTakesTheFirstRuleThatApplies) {
    UpdateRig rig;
    const QJsonObject release{{"version", "0.4.0"}};
    struct Case {
        QJsonObject update;
        const char* status;
    };
    // Several cases set more than one state to fix the order: checking comes before installing,
    // progress before an error, and an error before the mere availability. A progress of 0.426 is
    // rounded to 43%. The check time counts only as a number; given as a string, the line stops
    // after the version.
    const Case cases[] = {
        {{{"checking", true}, {"installing", true}}, "Checking plenwick.app…"},
        {{{"installing", true}, {"available", release}}, "Installing 0.4.0…"},
        {{{"progress", 0.426}, {"available", release}, {"error", "x"}}, "Downloading 0.4.0 · 43%"},
        {{{"available", release}, {"ready", true}, {"currentVersion", "0.3.12"}},
         "Version 0.4.0 is ready to install · you have 0.3.12"},
        {{{"available", release}, {"error", "The download failed."}}, "The download failed."},
        {{{"available", release}}, "Version 0.4.0 is available"},
        {{{"currentVersion", "0.3.12"}, {"lastChecked", "1700000000000"}}, "Version 0.3.12"},
        {{{"currentVersion", "0.3.12"}, {"lastChecked", 1700000000000.0}},
         "Version 0.3.12 is the newest · checked 2 hours ago"},
    };
    for (const Case& c : cases) {
        rig.model.setUpdate(c.update);
        EXPECT_EQ(rig.model.statusText(), QString::fromUtf8(c.status));
    }
    // A running download blocks a new check just as a running check does.
    rig.model.setUpdate({{"progress", 0.5}});
    EXPECT_FALSE(rig.model.checkEnabled());
    rig.model.setUpdate({{"checking", true}});
    EXPECT_FALSE(rig.model.checkEnabled());
    EXPECT_EQ(rig.model.checkLabel(), QString::fromUtf8("Checking…"));
    rig.model.setUpdate({});
    EXPECT_TRUE(rig.model.checkEnabled());
    rig.model.check();
    // Exactly one command in total shows that the many setUpdate() calls above sent nothing to the
    // core.
    ASSERT_EQ(rig.core.sent.size(), 1u);
    EXPECT_EQ(rig.core.sent[0].command, vt::names::cmd::update_check);
}

// Each part of the prompt and the section notifies when it changed, and only then: a
// download's progress moves the stage and the status line alone, and a prompt put off or
// covered tells only the prompt.
TEST(UpdatePromptTest, EachPartNotifiesOnlyWhenItChanged) {
    UpdateRig rig;
    const QStringList parts{"promptChanged", "releaseChanged", "stageChanged", "statusChanged",
                            "buttonsChanged"};
    // Only the progress varies between two of these states, so a signal about the release or the
    // buttons on the second one would be wrong.
    const auto downloading = [](double progress) {
        return QJsonObject{{"available", QJsonObject{{"version", "0.4.0"}}},
                           {"progress", progress},
                           {"currentVersion", "0.3.12"}};
    };
    QJsonObject installing = UpdateRig::ready("0.4.0");
    installing["installing"] = true;
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps build on each other in this order. Putting the prompt off while it is covered
    // fires nothing, because it was already hidden; the effect shows one step later, when
    // uncovering leaves promptShown() false.
    const Step steps[] = {
        {"a download starts",
         [&] { rig.model.setUpdate(downloading(0.1)); },
         {"releaseChanged", "stageChanged", "statusChanged", "buttonsChanged"}},
        {"its progress moves",
         [&] { rig.model.setUpdate(downloading(0.2)); },
         {"stageChanged", "statusChanged"}},
        {"the same state again", [&] { rig.model.setUpdate(downloading(0.2)); }, {}},
        {"it is ready, with its notes",
         [&] { rig.model.setUpdate(UpdateRig::ready("0.4.0")); },
         {"promptChanged", "releaseChanged", "stageChanged", "statusChanged", "buttonsChanged"}},
        {"a player covers the prompt", [&] { rig.model.setCovered(true); }, {"promptChanged"}},
        {"put off while covered: nothing shown moves", [&] { rig.model.later(); }, {}},
        {"uncovered: the put-off prompt stays hidden",
         [&] { rig.model.setCovered(false); },
         {"promptChanged"}},
        {"the installer starts",
         [&] { rig.model.setUpdate(installing); },
         {"stageChanged", "statusChanged", "buttonsChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(rig.model, parts, s.run), s.fired) << s.name;
    EXPECT_FALSE(rig.model.promptShown());
}

} // namespace
} // namespace vt::updates
