// The retro settings: the local change before the core's answer and the reload after a refusal,
// the layout routines, the value comparison, and the settings screen's pages as rows.

#include "features/games/controller_setup.h"
#include "features/games/retro_settings.h"
#include "features/games/retro_settings_model.h"
#include "vantrel_names.h"

#include "testing/feature_fakes.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <QImage>
#include <limits>

namespace vt::games {
namespace {

struct SettingsRig {
    vt::test::FeatureRig<> rig{QDateTime::currentDateTime()};
    RetroSettings& settings = RetroSettings::of(rig.env);
    void post(const QJsonObject& state) { rig.core.emitEvent("retroSettings", state); }
    int setCalls() const { return rig.core.callsOf(vt::names::cmd::retro_setSetting); }
    // Takes every change as it goes out, one after the other; how many went.
    int takeAll() {
        int n = 0;
        while (rig.core.answer(vt::names::cmd::retro_setSetting, QJsonValue()))
            ++n;
        return n;
    }
};

TEST(RetroSettingsModel, LocalChangeFirstAndARefusalReloads) {
    SettingsRig r;
    r.post({{"ra", QJsonObject{{"video_smooth", "true"}}}});
    QSignalSpy changed(&r.settings, &RetroSettings::changed);
    r.settings.set("video_smooth", std::nullopt);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(r.settings.ra().contains("video_smooth")); // before the core answers
    const auto* call = r.rig.core.lastCall(vt::names::cmd::retro_setSetting);
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->args.contains("value")); // present also when null
    EXPECT_TRUE(call->args.value("value").isNull());
    EXPECT_FALSE(call->args.contains("system"));

    r.settings.set("vt_shader", QStringLiteral("off"), "snes");
    EXPECT_EQ(r.settings.system("snes").value("vt_shader").toString(), "off");
    EXPECT_EQ(r.setCalls(), 1); // the second waits for the first's answer

    // A refusal loads the stored state again, and the next change goes out.
    const int loads = r.rig.core.callsOf(vt::names::cmd::retro_settings);
    r.rig.core.answer(vt::names::cmd::retro_setSetting,
                      tl::unexpected(QString("Vantrel sets that one itself.")));
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_settings), loads + 1);
    ASSERT_EQ(r.setCalls(), 2);
    EXPECT_EQ(
        r.rig.core.lastCall(vt::names::cmd::retro_setSetting)->args.value("system").toString(),
        "snes");
    r.rig.core.answer(vt::names::cmd::retro_settings,
                      QJsonObject{{"ra", QJsonObject{{"video_smooth", "true"}}}});
    EXPECT_EQ(r.settings.ra().value("video_smooth").toString(), "true");
    // The change still out stays on top of the stored state until its answer.
    EXPECT_EQ(r.settings.system("snes").value("vt_shader").toString(), "off");
    r.rig.core.answer(vt::names::cmd::retro_setSetting,
                      tl::unexpected(QString("That system isn't known.")));
    EXPECT_TRUE(r.settings.system("snes").isEmpty());
}

// One choice's two changes ("Fill the screen") go to the core one after the other, and a state
// event holding the first only doesn't show the choice half made; an answer to "retro.settings"
// asked before the latest event is dropped, as it may have been read before that event's change.
TEST(RetroSettingsModel, ChangesGoOutInTurnAndOnlyWholeChoicesShow) {
    SettingsRig r;
    r.post({{"ra", QJsonObject{}}});
    r.settings.set("aspect_ratio_index", QStringLiteral("24"));
    r.settings.set("video_scale_integer", QStringLiteral("false"));
    ASSERT_EQ(r.setCalls(), 1);
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_setSetting)->args.value("key").toString(),
              "aspect_ratio_index");

    const QJsonObject both{{"aspect_ratio_index", "24"}, {"video_scale_integer", "false"}};
    r.post({{"ra", QJsonObject{{"aspect_ratio_index", "24"}}}}); // the first one stored
    EXPECT_EQ(r.settings.ra(), both);
    ASSERT_TRUE(r.rig.core.answer(vt::names::cmd::retro_setSetting, QJsonValue()));
    ASSERT_EQ(r.setCalls(), 2);
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_setSetting)->args.value("key").toString(),
              "video_scale_integer");
    EXPECT_EQ(r.settings.ra(), both);
    r.post({{"ra", both}});
    ASSERT_TRUE(r.rig.core.answer(vt::names::cmd::retro_setSetting, QJsonValue()));
    EXPECT_EQ(r.settings.ra(), both);
    EXPECT_FALSE(
        r.rig.core.answer(vt::names::cmd::retro_setSetting, QJsonValue())); // nothing else went out

    // A load asked, then an event, then the load's answer read before the event's change.
    r.settings.load();
    r.post({{"ra", QJsonObject{{"video_smooth", "true"}}}});
    ASSERT_TRUE(r.rig.core.answer(vt::names::cmd::retro_settings, QJsonObject{{"ra", both}}));
    EXPECT_EQ(r.settings.ra(), (QJsonObject{{"video_smooth", "true"}}));
    // With no event between, the answer counts.
    r.settings.load();
    ASSERT_TRUE(r.rig.core.answer(vt::names::cmd::retro_settings, QJsonObject{{"ra", both}}));
    EXPECT_EQ(r.settings.ra(), both);
}

TEST(RetroSettingsRoutines, Layouts) {
    EXPECT_EQ(layoutOf({}), "snes");
    EXPECT_EQ(layoutOf({{"input_player1_btn_b", "8"}}), "custom");
    EXPECT_EQ(layoutOf({{"input_player1_btn_b", "8"},
                        {"input_player1_btn_a", "0"},
                        {"input_player1_btn_y", "9"},
                        {"input_player1_btn_x", "1"}}),
              "letters");
    EXPECT_EQ(layoutOf({{"input_player2_btn_b", "8"}}), "snes"); // only player 1 counts

    const QList<SettingChange> global = layoutChanges("snes", false);
    ASSERT_EQ(global.size(), 16);
    EXPECT_TRUE(std::all_of(global.begin(), global.end(), [](auto& c) { return !c.value; }));
    const QList<SettingChange> system = layoutChanges("snes", true);
    EXPECT_EQ(system[0].key, "input_player1_btn_b");
    EXPECT_EQ(system[1].key, "input_player2_btn_b");
    EXPECT_EQ(system[4].key, "input_player1_btn_a");
    EXPECT_EQ(system[4].value, QStringLiteral("8"));
    const QList<SettingChange> nes = layoutChanges("nes", false);
    EXPECT_EQ(nes[0].value, QStringLiteral("8"));
    for (const char* id : {"custom", ""})
        for (const auto& c : layoutChanges(id, true))
            EXPECT_FALSE(c.value) << id;

    SettingsRig r;
    r.settings.setLayout("letters", "snes");
    EXPECT_EQ(layoutOf(r.settings.system("snes")), "letters"); // shown whole at once
    EXPECT_EQ(r.takeAll(), 16);
    EXPECT_EQ(layoutOf(r.settings.system("snes")), "letters");
}

TEST(RetroSettingsRoutines, SameValue) {
    EXPECT_TRUE(sameValue("0.10", "0.1"));
    EXPECT_TRUE(sameValue("0.0050", "0.005"));
    EXPECT_TRUE(sameValue("auto", "auto"));
    EXPECT_FALSE(sameValue("auto", "0"));
    EXPECT_FALSE(sameValue("nan", "nan"));
    EXPECT_FALSE(sameValue("1", "2"));
}

QJsonObject advancedState() {
    QJsonArray advanced{
        QJsonObject{{"section", "Picture"},
                    {"key", "video_vsync"},
                    {"label", "Vsync"},
                    {"help", "h"},
                    {"default", "true"},
                    {"choices", QJsonArray{}}},
        QJsonObject{
            {"section", "Sound"},
            {"key", "audio_rate_control_delta"},
            {"label", "Sound speed matching"},
            {"help", "h"},
            {"default", "0.005"},
            {"choices", QJsonArray{QJsonArray{"0", "Off"}, QJsonArray{"0.002", "Gentle"},
                                   QJsonArray{"0.005", "Normal"}, QJsonArray{"0.01", "Strong"}}}},
        QJsonObject{{"section", "Sound"},
                    {"key", "audio_latency"},
                    {"label", "Sound buffer"},
                    {"help", "h"},
                    {"default", "64"},
                    {"choices", QJsonArray{QJsonArray{"32", "32 ms"}, QJsonArray{"64", "64 ms"}}}}};
    return {
        {"ra", QJsonObject{{"audio_rate_control_delta", "0.0050"}, {"audio_latency", "40"}}},
        {"librarySystems", QJsonArray{QJsonObject{{"id", "snes"}, {"name", "Super Nintendo"}}}},
        {"shaders", QJsonArray{QJsonObject{{"id", "off"}, {"name", "Off"}, {"about", ""}},
                               QJsonObject{{"id", "zfast-crt"}, {"name", "zfast"}, {"about", ""}}}},
        {"advanced", advanced},
        {"pads", 1}};
}

// The page's rows, those of its groups and its cards, in page order.
QVariantList lines(const QVariantList& rows) {
    QVariantList out;
    for (const QVariant& v : rows) {
        out.append(v);
        out += lines(v.toMap().value("rows").toList());
        out += lines(v.toMap().value("cards").toList());
    }
    return out;
}

QVariantMap rowLabelled(const RetroSettingsModel& m, const QString& label) {
    for (const QVariant& v : lines(m.rows()))
        if (v.toMap().value("label").toString() == label ||
            v.toMap().value("title").toString() == label)
            return v.toMap();
    return {};
}

TEST(RetroSettingsScreen, PagesFromTheRouteAndTheState) {
    SettingsRig r;
    RetroSettingsModel m(r.rig.env);
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_settings), 1); // opening loads
    // An empty state: only Basic on the rail.
    int labels = 0;
    for (const QVariant& v : m.rail())
        labels += v.toMap().value("kind").toString() == "label";
    EXPECT_EQ(labels, 1);
    // Page 1 with a system not known yet: Controls, then its page when the state brings it.
    m.setSystemId("snes");
    m.setPageIndex(1);
    EXPECT_FALSE(rowLabelled(m, "Controls").isEmpty());
    for (const QVariant& v : m.rail())
        EXPECT_FALSE(v.toMap().value("current").toBool()) << "no rail item is current";
    r.post(advancedState());
    EXPECT_EQ(m.page(), "sys:snes");
    EXPECT_EQ(rowLabelled(m, "Super Nintendo").value("type").toString(), "header");
    RetroSettingsModel advanced(r.rig.env);
    advanced.setPageIndex(2);
    EXPECT_EQ(advanced.page(), "adv:Picture");
}

TEST(RetroSettingsScreen, ShaderPicturesLoadOrAreLeftOut) {
    SettingsRig r;
    r.post(advancedState());
    RetroSettingsModel m(r.rig.env);
    // Each shader card's picture loads, or is left out when the tree has none for that shader.
    m.open("picture");
    QStringList pictures;
    for (const QVariant& v : lines(m.rows()))
        if (v.toMap().contains("picture")) pictures << v.toMap().value("picture").toString();
    ASSERT_EQ(pictures.size(), 2);
    ASSERT_TRUE(pictures[0].startsWith("qrc:/")) << pictures[0].toStdString();
    EXPECT_EQ(QImage(pictures[0].mid(3)).size(), QSize(512, 448));
    EXPECT_TRUE(pictures[1].isEmpty() || !QImage(pictures[1].mid(3)).isNull())
        << pictures[1].toStdString();
}

TEST(RetroSettingsScreen, BasicPages) {
    SettingsRig r;
    r.post(advancedState());
    RetroSettingsModel m(r.rig.env);
    EXPECT_EQ(rowLabelled(m, "Controls").value("subtitle").toString(),
              "1 controller is connected.");
    r.post(QJsonObject{{"pads", 2}});
    EXPECT_EQ(rowLabelled(m, "Controls").value("subtitle").toString(),
              "2 controllers are connected.");
    r.post(QJsonObject{{"pads", "x"}});
    EXPECT_EQ(rowLabelled(m, "Controls").value("subtitle").toString(),
              "No Xbox-style controller is connected right now.");

    // Fill the screen: two keys on, both removed off.
    m.open("picture");
    QVariantMap fill = rowLabelled(m, "Fill the screen");
    m.activate(fill.value("id").toInt());
    EXPECT_EQ(r.settings.ra().value("aspect_ratio_index").toString(), "24");
    EXPECT_EQ(r.settings.ra().value("video_scale_integer").toString(), "false");
    fill = rowLabelled(m, "Fill the screen");
    EXPECT_TRUE(fill.value("on").toBool());
    m.activate(fill.value("id").toInt());
    EXPECT_TRUE(r.settings.ra().isEmpty());

    // Frame delay: Automatic whatever the delay holds; 8 ms stores "false" and "8".
    r.post(QJsonObject{
        {"ra", QJsonObject{{"video_frame_delay_auto", "true"}, {"video_frame_delay", "12"}}}});
    m.open("response");
    QVariantMap delay = rowLabelled(m, "Frame delay");
    EXPECT_EQ(delay.value("value").toString(), "Automatic");
    m.pick(delay.value("id").toInt(), 3);
    EXPECT_EQ(r.settings.ra().value("video_frame_delay_auto").toString(), "false");
    EXPECT_EQ(r.settings.ra().value("video_frame_delay").toString(), "8");

    // A stored ratio of 5 shows as it stands.
    r.post(QJsonObject{{"ra", QJsonObject{{"fastforward_ratio", "5"}}}});
    m.open("rewind");
    EXPECT_EQ(rowLabelled(m, "Fast-forward speed").value("value").toString(), "5");

    // The update message, while the screen is open.
    m.open("updates");
    EXPECT_EQ(rowLabelled(m, "Update now").value("status").toString(),
              "Never updated: using what came with Vantrel.");
    r.rig.core.emitEvent(
        "retroUpdated", QJsonObject{{"ok", false}, {"error", "the download couldn't be unpacked"}});
    EXPECT_EQ(rowLabelled(m, "Update now").value("status").toString(),
              "The update stopped: the download couldn't be unpacked");
    RetroSettingsModel reopened(r.rig.env);
    reopened.open("updates");
    EXPECT_EQ(rowLabelled(reopened, "Update now").value("status").toString(),
              "Never updated: using what came with Vantrel.");
}

TEST(RetroSettingsScreen, SystemPageAndBackToBasic) {
    SettingsRig r;
    r.post(advancedState());
    RetroSettingsModel m(r.rig.env);
    QSignalSpy confirm(&m, &RetroSettingsModel::confirmRequested);
    m.open("sys:snes");
    EXPECT_TRUE(rowLabelled(m, "Back to Basic").isEmpty());
    QVariantMap shader = rowLabelled(m, "Shader");
    EXPECT_EQ(shader.value("value").toString(), "Same as Basic");
    m.pick(shader.value("id").toInt(), 1); // "Off"
    EXPECT_EQ(r.settings.system("snes").value("vt_shader").toString(), "off");
    m.pick(rowLabelled(m, "Left stick as D-pad").value("id").toInt(), 1); // "None" stores "0"
    EXPECT_EQ(r.settings.system("snes").value("input_player4_analog_dpad_mode").toString(), "0");
    const QVariantMap back = rowLabelled(m, "Back to Basic");
    ASSERT_FALSE(back.isEmpty());
    EXPECT_EQ(r.takeAll(), 5); // the shader and four stick keys
    m.activate(back.value("id").toInt());
    ASSERT_EQ(confirm.size(), 1);
    EXPECT_EQ(confirm[0][0].toString(), "Super Nintendo");
    m.backToBasic();
    EXPECT_EQ(r.takeAll(), 5); // the same five removed
    EXPECT_TRUE(r.settings.system("snes").isEmpty());
}

TEST(RetroSettingsScreen, AdvancedRowsAndTheirDefaults) {
    SettingsRig r;
    r.post(advancedState());
    RetroSettingsModel m(r.rig.env);
    m.open("adv:Sound");
    QVariantMap speed = rowLabelled(m, "Sound speed matching");
    EXPECT_EQ(speed.value("value").toString(), "Normal (default)");
    const int before = r.setCalls();
    m.pick(speed.value("id").toInt(), 2); // the current choice again
    EXPECT_EQ(r.setCalls(), before);
    m.pick(speed.value("id").toInt(), 1);
    EXPECT_EQ(r.settings.ra().value("audio_rate_control_delta").toString(), "0.002");
    m.pick(rowLabelled(m, "Sound speed matching").value("id").toInt(), 2);
    EXPECT_FALSE(r.settings.ra().contains("audio_rate_control_delta"));
    // A value that is no choice shows as it stands; the default choice removes it.
    QVariantMap buffer = rowLabelled(m, "Sound buffer");
    EXPECT_EQ(buffer.value("value").toString(), "40");
    m.pick(buffer.value("id").toInt(), 1);
    EXPECT_FALSE(r.settings.ra().contains("audio_latency"));
    // A switch whose default is on: off stores "false", on again removes it.
    m.open("adv:Picture");
    m.activate(rowLabelled(m, "Vsync").value("id").toInt());
    EXPECT_EQ(r.settings.ra().value("video_vsync").toString(), "false");
    m.activate(rowLabelled(m, "Vsync").value("id").toInt());
    EXPECT_FALSE(r.settings.ra().contains("video_vsync"));
}

} // namespace
} // namespace vt::games

namespace vt::games {
namespace {

int captures(const vt::input::test::FakeCore& core, bool on) {
    int n = 0;
    for (const auto& s : core.sent)
        n += s.command == vt::names::cmd::retro_capture && s.args.value("on").toBool() == on;
    return n;
}

TEST(ControllerSetup, StepsFromPadPresses) {
    SettingsRig r;
    {
        ControllerSetupModel setup(r.rig.env);
        EXPECT_EQ(captures(r.rig.core, true), 1);
        EXPECT_EQ(setup.step(), -1);
        r.rig.core.emitEvent("padRaw", QJsonObject{{"input", "a"}});
        EXPECT_EQ(setup.step(), 0); // the first press only starts
        EXPECT_EQ(setup.counter(), "1 of 20");
        r.rig.core.emitEvent("padRaw", QJsonObject{{"input", "dpad_up"}});
        r.rig.core.emitEvent("padRaw", QJsonObject{});
        EXPECT_EQ(setup.step(), 1);
        EXPECT_EQ(setup.roles()[0].toMap().value("shown").toString(), "D-pad up");
        for (int i = 0; i < 25; ++i)
            setup.skip();
        EXPECT_EQ(setup.step(), 20);
        EXPECT_EQ(captures(r.rig.core, false), 1);
        EXPECT_EQ(setup.roles()[1].toMap().value("shown").toString(), "skipped");
        setup.startOver();
        EXPECT_EQ(setup.step(), 0);
        EXPECT_EQ(captures(r.rig.core, true), 2);
        for (int i = 0; i < 20; ++i)
            setup.skip();
        EXPECT_FALSE(setup.canSave()); // nothing bound
        setup.startOver();
        r.rig.core.emitEvent("padRaw", QJsonObject{{"input", "lb"}});
        for (int i = 0; i < 19; ++i)
            setup.skip();
        ASSERT_TRUE(setup.canSave());
        // A refused save stays at "All set" with the core's sentence and the bindings.
        QSignalSpy saved(&setup, &ControllerSetupModel::saved);
        setup.save();
        EXPECT_EQ(
            r.rig.core.lastCall(vt::names::cmd::retro_setControls)->args.value("binds").toObject(),
            (QJsonObject{{"up", "lb"}}));
        r.rig.core.answer(vt::names::cmd::retro_setControls,
                          tl::unexpected(QString("The settings couldn't be saved.")));
        EXPECT_EQ(saved.size(), 0);
        EXPECT_EQ(setup.error(), "The settings couldn't be saved.");
        EXPECT_EQ(setup.step(), 20);
        EXPECT_TRUE(setup.canSave());
        setup.save();
        r.rig.core.answer(vt::names::cmd::retro_setControls, QJsonValue());
        EXPECT_EQ(saved.size(), 1);
    }
    // Capture went off at "All set" and is not sent again as the dialog goes.
    EXPECT_EQ(captures(r.rig.core, false), 3);
    {
        ControllerSetupModel asking(r.rig.env);
        r.rig.core.emitEvent("padRaw", QJsonObject{{"input", "a"}});
    } // removed while asking
    EXPECT_EQ(captures(r.rig.core, false), 4);
}

TEST(ControllerSetup, InputNames) {
    EXPECT_EQ(ControllerSetupModel::inputName("lb"), "Left bumper");
    EXPECT_EQ(ControllerSetupModel::inputName("rs"), "Right stick press");
    EXPECT_EQ(ControllerSetupModel::inputName("dpad_up"), "D-pad up");
    EXPECT_EQ(ControllerSetupModel::inputName("lstick_left"), "Left stick left");
}

} // namespace
} // namespace vt::games
