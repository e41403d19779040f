// The player page's table: chips, switches, the preview and what each control sends.

#include "features/settings/player_settings_model.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <functional>
#include <gtest/gtest.h>

namespace vt::settings {
namespace {

using input::test::FakeCore;

// Checks the player settings model by posting whole "playerSettings" states and reading the chips,
// switches, preview values and notifications that follow. The rig starts the model on a fake core,
// so a test begins with the defaults until it posts something. Data goes round in one direction: a
// control just sends a player_set command, and the page changes when the core emits the next
// state. Settings missing from a posted state take their defaults.
struct PlayerRig {
    FakeCore core;
    PlayerSettingsModel model{core};
    PlayerRig() { model.start(); }
    void post(const QJsonObject& settings) { core.emitEvent("playerSettings", settings); }
    int chip(const char* key) const { return model.selectedIndex(key); }
    bool on(const char* key) const { return model.switchOn(key); }
};

TEST(PlayerSettingsTest, ChipsSelectOnExactEqualityAndDefaultsFillTheGaps) {
    struct Case {
        QJsonObject stored;
        const char* key;
        int chip;
    };
    // The chip column is an index, or -1 when the stored value is valid but matches no chip. A
    // value of the wrong kind is different: the text "56" falls back to the default 44.0 and so
    // selects chip 1. Seconds are cut to a whole number before the comparison, so 15.7 selects the
    // 15 chip.
    const Case cases[] = {
        {{}, "subtitleSize", 1},                                   // 44.0 by default
        {{{"subtitleSize", 44}}, "subtitleSize", 1},               // a whole 44 is 44.0
        {{{"subtitleSize", 48}}, "subtitleSize", -1},              // set elsewhere: no chip
        {{{"subtitleSize", "56"}}, "subtitleSize", 1},             // wrong kind: the default
        {{{"subtitleColor", "#GG0000"}}, "subtitleColor", -1},     //
        {{{"subtitleColor", "#ffe45c"}}, "subtitleColor", -1},     // texts compare exactly
        {{{"subtitleBackground", 0.85}}, "subtitleBackground", 2}, //
        {{}, "subtitlePosition", 1},                               // 48.0
        {{{"audioLanguage", "original"}}, "audioLanguage", 1},     //
        {{}, "subtitleLanguage", 0},                               // "eng"
        {{{"skipIntro", "off"}}, "skipIntro", 2},                  //
        {{{"upNextSeconds", 15.7}}, "upNextSeconds", 2},           // cut to 15
        {{}, "upNextSeconds", 1},                                  // 10
    };
    for (const Case& c : cases) {
        // A new rig for each case keeps an earlier stored value from hiding a wrong default.
        PlayerRig rig;
        rig.post(c.stored);
        EXPECT_EQ(rig.chip(c.key), c.chip)
            << c.key << " " << QJsonValue(c.stored).toVariant().toString().toStdString();
    }
}

TEST(PlayerSettingsTest, ThePreviewDrawsAsThePlayerWouldAtHalfSize) {
    PlayerRig rig;
    // The default size 44 is halved to 22. The bottom distance is half the position plus 10: 48
    // gives 34 here, and 110 gives 65 below.
    EXPECT_DOUBLE_EQ(rig.model.previewSize(), 22);
    EXPECT_DOUBLE_EQ(rig.model.previewBottom(), 34);
    EXPECT_TRUE(rig.model.previewBold());
    EXPECT_TRUE(rig.model.previewOutline());

    rig.post({{"subtitleSize", 48},
              {"subtitleColor", "#GG0000"},
              {"subtitleBackground", 0.5},
              {"subtitlePosition", 110},
              {"subtitleBold", false}});
    EXPECT_DOUBLE_EQ(rig.model.previewSize(), 24);
    // "#GG0000" has no chip and can't be read as a colour, so the preview draws white.
    EXPECT_EQ(rig.model.previewColor(), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(rig.model.previewBox(), 0.5);
    // The outline gives way to the backing box: it is off at 0.5 and returns when the box goes
    // back to 0.0.
    EXPECT_FALSE(rig.model.previewOutline());
    EXPECT_DOUBLE_EQ(rig.model.previewBottom(), 65);
    EXPECT_FALSE(rig.model.previewBold());

    rig.post({{"subtitleBackground", 0.0}, {"subtitleColor", "#7FE3FF"}});
    EXPECT_TRUE(rig.model.previewOutline());
    EXPECT_DOUBLE_EQ(rig.model.previewBox(), 0);
    EXPECT_EQ(rig.model.previewColor(), QColor(0x7F, 0xE3, 0xFF));
}

TEST(PlayerSettingsTest, ColoursReadAsFFAndTheHexDigits) {
    // The reader removes a "#" if there is one, puts "FF" in front and reads the result as one
    // hexadecimal number. "#FFE45C" becomes FFFFE45C, which is opaque. "#1234" becomes FF1234,
    // only six digits, so the alpha byte is 00 and the colour is fully transparent. Text that
    // can't be read this way, or that is too long for 32 bits, gives white.
    const std::pair<const char*, QRgb> cases[] = {
        {"#FFE45C", 0xFFFFE45C},   {"9BFF8A", 0xFF9BFF8A}, // no "#" to remove
        {"#GG0000", 0xFFFFFFFF},                           // not hexadecimal: white
        {"#-12345", 0xFFFFFFFF},                           // a sign is no digit
        {"#FFFFFFFF", 0xFFFFFFFF},                         // longer than ARGB: white
        {"#1234", 0x00FF1234},                             // a number all the same, as written
    };
    for (const auto& [stored, argb] : cases)
        EXPECT_EQ(PlayerSettingsModel::subtitleColor(stored).rgba(), argb) << stored;
}

TEST(PlayerSettingsTest, UpNextOffHidesTheCountdownAndOnShowsItWithTheStoredChoice) {
    PlayerRig rig;
    EXPECT_TRUE(rig.model.countdownShown());
    rig.post({{"upNext", false}, {"upNextSeconds", 30}});
    EXPECT_FALSE(rig.model.countdownShown());
    rig.post({{"upNext", true}, {"upNextSeconds", 30}});
    EXPECT_TRUE(rig.model.countdownShown());
    // Hiding the countdown does not change the stored seconds, so 30 is still selected at index 3.
    EXPECT_EQ(rig.chip("upNextSeconds"), 3);
    const QVariantList blocks = rig.model.blocks();
    // The blocks are counted from the end: the note is last, the countdown chips are before it,
    // and the block of five switches is before those. A block added near the end moves these
    // positions.
    const QVariantMap last = blocks[blocks.size() - 2].toMap();
    EXPECT_EQ(last["key"].toString(), "upNextSeconds") << "after the switches, before the note";
    EXPECT_EQ(blocks[blocks.size() - 3].toMap()["rows"].toList().size(), 5);
}

TEST(PlayerSettingsTest, ControlsSendTheChipValueOrTheOppositeAndChangeNothingLocally) {
    PlayerRig rig;
    rig.post({{"subtitleStart", "remember"}, {"nightMode", false}});
    rig.model.choose("subtitleSize", 3);
    rig.model.choose("subtitleColor", 1);
    rig.model.choose("upNextSeconds", 0);
    // A toggle sends the opposite of the value now shown. nightMode is stored as false and sends
    // true, and autoplay is not stored but is on by default, so it sends false. subtitleStart is a
    // switch over texts and sends "off" in place of "remember".
    rig.model.toggle("nightMode");
    rig.model.toggle("subtitleStart");
    rig.model.toggle("autoplay");
    rig.model.choose("subtitleSize", 9); // no such chip
    rig.model.toggle("noSuchKey");
    const std::vector<QJsonObject> expected{{{"key", "subtitleSize"}, {"value", 72.0}},
                                            {{"key", "subtitleColor"}, {"value", "#FFE45C"}},
                                            {{"key", "upNextSeconds"}, {"value", 5}},
                                            {{"key", "nightMode"}, {"value", true}},
                                            {{"key", "subtitleStart"}, {"value", "off"}},
                                            {{"key", "autoplay"}, {"value", false}}};
    // Eight presses give six commands, because the unknown chip and the unknown key send nothing.
    // The assertion stops the test here on a wrong size, so the loop can't index past the end of
    // sent.
    ASSERT_EQ(rig.core.sent.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(rig.core.sent[i].command, vt::names::cmd::player_set);
        EXPECT_EQ(rig.core.sent[i].args, expected[i]) << i;
    }
    EXPECT_FALSE(rig.on("nightMode")) << "only the next event turns it on";
    // The stored size was never posted, so the chip is still the default 44 and not the 72 that
    // was sent.
    EXPECT_EQ(rig.chip("subtitleSize"), 1);

    // Any other stored text counts as off, and switching it on sends "remember".
    rig.post({{"subtitleStart", "always"}});
    EXPECT_FALSE(rig.on("subtitleStart"));
    rig.model.toggle("subtitleStart");
    EXPECT_EQ(rig.core.sent.back().args.value("value").toString(), "remember");
}

TEST(PlayerSettingsTest, AnEventThatRepeatsTheValuesAnnouncesNothing) {
    PlayerRig rig;
    int changes = 0;
    QObject::connect(&rig.model, &PlayerSettingsModel::changed, [&] { ++changes; });
    // Autoplay is on by default, so the first post is a real change and the second is a repeat.
    rig.post({{"autoplay", false}});
    rig.post({{"autoplay", false}});
    EXPECT_EQ(changes, 1);
}

// Each part of the preview notifies when its own settings moved, and only then; revision
// counts every change the page shows.
TEST(PlayerSettingsTest, EachPartNotifiesOnlyWhenItChanged) {
    PlayerRig rig;
    // The stored settings build up from step to step, as a posted state replaces the one before.
    // Sending just the new key would return the earlier ones to their defaults and fire signals
    // that don't belong to the step.
    QJsonObject stored;
    const QStringList parts{"switchesChanged", "previewTextChanged", "previewBoxChanged",
                            "previewPlaceChanged", "changed"};
    struct Step {
        const char* name;
        const char* key;
        QJsonValue value;
        QStringList fired;
    };
    // The order matters, since each step is compared with the state the previous one left. Bold is
    // a switch and also part of the preview text, so it fires both signals. Going from 0.0 to -0.3
    // leaves the drawn box at none, but the chip selection moves, so just the general signal
    // fires.
    const Step steps[] = {
        {"a setting the page doesn't show", "volume", 70, {}},
        {"the size", "subtitleSize", 56.0, {"previewTextChanged", "changed"}},
        {"the same size", "subtitleSize", 56.0, {}},
        {"the colour", "subtitleColor", "#FFE45C", {"previewTextChanged", "changed"}},
        {"bold off", "subtitleBold", false, {"switchesChanged", "previewTextChanged", "changed"}},
        {"a backing box", "subtitleBackground", 0.5, {"previewBoxChanged", "changed"}},
        {"no box", "subtitleBackground", 0.0, {"previewBoxChanged", "changed"}},
        {"a negative box is none too", "subtitleBackground", -0.3, {"changed"}}, // its chip
        {"the height", "subtitlePosition", 110.0, {"previewPlaceChanged", "changed"}},
        {"a switch outside the preview", "autoplay", false, {"switchesChanged", "changed"}},
        {"a chip outside the preview", "audioLanguage", "original", {"changed"}},
    };
    for (const Step& s : steps) {
        stored[QLatin1String(s.key)] = s.value;
        EXPECT_EQ(vt::test::fired(rig.model, parts, [&] { rig.post(stored); }), s.fired) << s.name;
    }
}

} // namespace
} // namespace vt::settings
