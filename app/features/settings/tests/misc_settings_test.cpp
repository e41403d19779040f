// The Screensaver and About pages on a scripted core: the minute chips as the "ambient" state
// gives them, what each control sends, and the About page's texts.

#include "features/settings/misc_settings_model.h"
#include "testing/input_fakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace vt::settings {
namespace {

using input::test::FakeCore;

// Drives the screensaver and about models against a fake core and reads back what they show or
// send. The core can hold a state before start() or emit it as an event afterwards, and the tests
// use both routes. Presses on controls are checked through core.sent, which keeps the commands
// with their JSON arguments in order. The tables build a new core and model for each row, so no
// state passes between rows.
TEST(ScreensaverSettingsTest, TheAmbientStateGivesTheChipsAndTheSelection) {
    struct Case {
        QJsonValue state;
        bool enabled;
        QStringList labels;
        int selected;
    };
    const QStringList standard{"1 min", "2 min", "5 min", "10 min", "15 min", "30 min"};
    // The selected value is an index into the labels, or -1 when the stored minutes have no chip.
    // In the fifth row 3.9 is cut to 3 and matches chip 0, while the text "x" among the options
    // becomes 5 minutes. An empty options array gives no chips, not the standard six.
    const Case cases[] = {
        {QJsonValue(), true, standard, 2}, // nothing yet
        {QJsonObject{{"enabled", false}, {"timeoutMinutes", 10}}, false, standard, 3},
        {QJsonObject{{"timeoutMinutes", 7}}, true, standard, -1},   // not offered
        {QJsonObject{{"timeoutMinutes", "10"}}, true, standard, 2}, // not a number: 5
        {QJsonObject{{"timeoutMinutes", 3.9}, {"options", QJsonArray{3, "x", 20}}},
         true,
         {"3 min", "5 min", "20 min"},
         0},
        {QJsonObject{{"options", QJsonArray{}}}, true, {}, -1},
    };
    for (const Case& c : cases) {
        FakeCore core;
        // A null state is not stored at all, so the first row meets a core without any ambient
        // state: switched on, with 5 minutes at index 2.
        if (!c.state.isUndefined() && !c.state.isNull()) core.lastValues["ambient"] = c.state;
        ScreensaverSettingsModel model{core};
        model.start();
        EXPECT_EQ(model.enabled(), c.enabled);
        EXPECT_EQ(model.optionLabels(), c.labels);
        EXPECT_EQ(model.selectedIndex(), c.selected)
            << QJsonDocument(c.state.toObject()).toJson(QJsonDocument::Compact).toStdString();
    }
}

TEST(ScreensaverSettingsTest, AMinuteChipAlwaysSwitchesOnAndTheSwitchKeepsTheMinutes) {
    FakeCore core;
    core.lastValues["ambient"] = QJsonObject{{"enabled", true}, {"timeoutMinutes", 15}};
    ScreensaverSettingsModel model{core};
    model.start();
    model.toggle();
    // The screensaver is switched off elsewhere before the chip is pressed.
    core.emitEvent("ambient", QJsonObject{{"enabled", false}, {"timeoutMinutes", 15}});
    EXPECT_FALSE(model.enabled());
    // The chip sends enabled true with its own minutes, 2 at index 1, although the last event said
    // off.
    model.choose(1);
    model.choose(6); // past the end: nothing
    QStringList sent;
    for (const auto& s : core.sent)
        sent << s.command + " " + QJsonDocument(s.args).toJson(QJsonDocument::Compact);
    EXPECT_EQ(sent, QStringList({R"(ambient.set {"enabled":false,"timeoutMinutes":15})",
                                 R"(ambient.set {"enabled":true,"timeoutMinutes":2})"}));
}

TEST(AboutSettingsTest, TheAccountLineFollowsThePlenwickState) {
    struct Case {
        QJsonObject state;
        const char* line;
    };
    const Case cases[] = {
        {{}, "Not linked · plenwick.test/account"},
        {{{"signedIn", false}, {"email", "ada@example.test"}},
         "Not linked · plenwick.test/account"},
        {{{"signedIn", true}, {"email", "ada@example.test"}},
         "ada@example.test · plenwick.test/account"},
        {{{"signedIn", true}, {"email", QJsonValue()}}, "Signed in · plenwick.test/account"},
        {{{"signedIn", "true"}}, "Not linked · plenwick.test/account"}, // only true is true
    };
    for (const Case& c : cases) {
        FakeCore core;
        AboutSettingsModel model{core, "plenwick.test"};
        model.start();
        core.emitEvent("plenwick", c.state);
        EXPECT_EQ(model.accountLine(), QString::fromUtf8(c.line));
    }
    FakeCore core;
    // This model is never started: the version and platform texts need no state from the core.
    AboutSettingsModel model{core, "plenwick.test"};
    EXPECT_EQ(model.version(), "Version 0.3.12");
    EXPECT_EQ(model.platform(), "Linux");
}

TEST(AboutSettingsTest, TheAccountDomainIsTheHostOfTheAccountAddress) {
    // The address is read again on each call, so the override must be removed before the built-in
    // host can be checked. The port stays in the result, while the scheme and the closing slash
    // go.
    qputenv("VANTREL_ENDPOINT_PLENWICK_ACCOUNT", "http://127.0.0.1:4567/");
    EXPECT_EQ(AboutSettingsModel::programAccountDomain(), "127.0.0.1:4567");
    qunsetenv("VANTREL_ENDPOINT_PLENWICK_ACCOUNT");
    EXPECT_EQ(AboutSettingsModel::programAccountDomain(), "plenwick.app");
}

} // namespace
} // namespace vt::settings
