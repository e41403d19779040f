// The emulator options screen's model: the scope from the first state, the sections and their
// lines, the choice dialog, a choice shown at once and put back when refused, the same value
// sending nothing, and the reset's question and command per scope.

#include "features/games/retro_menu_routes.h"
#include "features/games/retro_options_model.h"
#include "vantrel_names.h"

#include "testing/feature_fakes.h"
#include "testing/signal_tally.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace vt::games {
namespace {

// Runs a RetroOptionsModel against a fake core whose replies the tests hand in themselves, so no
// emulator is needed. The two helpers at the top build the JSON state that such a reply carries,
// and OptionsRig joins the fake, a route and the model and finds rows in the page. A test builds a
// rig, which sends the request for the options, then answers it and reads what the model shows.
// Answers must follow the calls they belong to: a chosen value stays pending until the set command
// is answered.
QJsonObject option(const QString& key, const QString& category, QJsonObject extra = {}) {
    QJsonObject o{{"key", key},
                  {"desc", key + " label"},
                  {"info", key + " help"},
                  {"category", category},
                  {"values", QJsonArray{QJsonArray{"on", "On"}, QJsonArray{"off", "Off"}}},
                  {"default", "off"}};
    // Inserting a key that is already there replaces its value, so a caller can override a default
    // field as well as add one. For "bare", a null "values" takes the place of the on/off list.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// One state with a case per option. "a" differs from its default, "b" has no value and so falls
// back to "off", "lost" names a category that isn't listed, and "odd" holds a value outside its
// list. The one option of the category "empty" is invisible, so that section has nothing to show.
// The tests check these by key and by section, so a change here reaches nearly all of them.
QJsonObject optionState(const QString& scope) {
    return {{"emulator", "Snes9x"},
            {"scope", scope},
            {"categories",
             QJsonArray{QJsonObject{{"key", "video"}, {"desc", "Video"}, {"info", "Pictures."}},
                        QJsonObject{{"key", "empty"}, {"desc", "Empty"}}}},
            {"options",
             QJsonArray{option("a", "", {{"value", "on"}}),
                        option("b", "video", {{"descCategorized", "B short"}}),
                        option("hidden", "", {{"visible", false}}), option("lost", "nowhere"),
                        option("odd", "video", {{"value", "weird"}}),
                        option("bare", "", {{"values", QJsonValue()}}),
                        option("c", "empty", {{"visible", false}})}}};
}

// The order of the members matters: the model is built from the rig's env and is given a pointer
// to the route. Members are destroyed in reverse, so the model goes before both.
struct OptionsRig {
    vt::test::FeatureRig<> rig{QDateTime::currentDateTime()};
    RetroOptionsRoute route;
    RetroOptionsModel model{rig.env};
    // An empty gameId means the whole system, and the title is then dropped too, whatever the
    // caller passed.
    explicit OptionsRig(const QString& gameId, const QString& title = "Mario")
        : route("snes", "Super Nintendo", gameId, gameId.isEmpty() ? QString() : title) {
        // The request for the options is out by the time the constructor returns, so a test can
        // answer it straight away.
        model.setRoute(&route);
    }
    // Gives "type:title" per row in page order. A row without a title keeps its colon, so a note
    // reads "note:".
    QStringList rowTypes() const {
        QStringList out;
        for (const QVariant& r : model.rows())
            out << r.toMap().value("type").toString() + ":" + r.toMap().value("title").toString();
        return out;
    }
    // The first row of the type. When there is none the map is empty, and its values then read as
    // an empty string or false.
    QVariantMap row(const QString& type) const {
        for (const QVariant& r : model.rows())
            if (r.toMap().value("type") == type) return r.toMap();
        return {};
    }
    // Looks through the options of all rows, whichever section they are in. An empty map means
    // that the page has no line for the key, which is how the tests show that an option was left
    // out.
    QVariantMap line(const QString& key) const {
        for (const QVariant& r : model.rows())
            for (const QVariant& o : r.toMap().value("options").toList())
                if (o.toMap().value("key") == key) return o.toMap();
        return {};
    }
};

TEST(RetroOptionsModel, ForEveryGameOfTheSystem) {
    OptionsRig r("");
    EXPECT_EQ(r.model.title(), "Emulator options");
    EXPECT_EQ(r.model.rows()[0].toMap().value("text").toString(),
              "Asking the emulator for its options…");
    const auto* call = r.rig.core.lastCall(vt::names::cmd::retro_coreOptions);
    ASSERT_TRUE(call);
    // Compares the whole object, so this also shows that no gameId is sent for a system.
    EXPECT_EQ(call->args, QJsonObject({{"system", "snes"}}));
    r.rig.core.answer(vt::names::cmd::retro_coreOptions, optionState("game"));
    EXPECT_EQ(r.model.scope(), "core"); // no game: never the game's own
    EXPECT_EQ(r.model.title(), "Snes9x options");
    EXPECT_EQ(r.model.subtitle(), "Super Nintendo");
    // "General" holds the options with an empty category. "Empty" gets no section because its
    // single option is invisible.
    EXPECT_EQ(r.rowTypes(), QStringList({"note:", "section:General", "section:Video", "reset:"}));
    EXPECT_EQ(r.model.rows()[0].toMap().value("text").toString(),
              "For every Super Nintendo game. A game can have its own from the pause menu.");
    // Lines: the label of the value in force, at its default or not; inside a category the
    // categorised label; a value outside the list as its own text.
    EXPECT_EQ(r.line("a").value("value").toString(), "On");
    // "a" is "on" while its default is "off".
    EXPECT_FALSE(r.line("a").value("atDefault").toBool());
    EXPECT_EQ(r.line("b").value("title").toString(), "B short");
    // The state gives "b" no value, so its default "off" is in force and appears under its label
    // "Off".
    EXPECT_EQ(r.line("b").value("value").toString(), "Off");
    EXPECT_TRUE(r.line("b").value("atDefault").toBool());
    EXPECT_EQ(r.line("odd").value("value").toString(), "weird");
    EXPECT_TRUE(r.line("hidden").isEmpty());
    EXPECT_TRUE(r.line("lost").isEmpty());
    EXPECT_EQ(r.row("reset").value("label").toString(), "Reset to the emulator's defaults");
    EXPECT_TRUE(r.row("reset").value("enabled").toBool());

    // The choice dialog: "Default" on the default, the value in force selected; none for a
    // value outside the list; no lines without values.
    const QVariantList choices = r.model.picker("a").value("choices").toList();
    // The choices keep the order of the option's values: index 0 is "on", the value in force, and
    // index 1 is "off", the default.
    ASSERT_EQ(choices.size(), 2);
    EXPECT_TRUE(choices[0].toMap().value("selected").toBool());
    EXPECT_TRUE(choices[1].toMap().value("isDefault").toBool());
    for (const QVariant& c : r.model.picker("odd").value("choices").toList())
        EXPECT_FALSE(c.toMap().value("selected").toBool());
    EXPECT_TRUE(r.model.picker("bare").value("choices").toList().isEmpty());

    // The value in force sends nothing; another is shown at once and goes for every game.
    r.model.choose("a", "on");
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_setCoreOption), 0);
    r.model.choose("a", "off");
    EXPECT_EQ(r.line("a").value("value").toString(), "Off");
    // The new value shows already, but the model stays busy until the core answers.
    EXPECT_TRUE(r.model.busy());
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_setCoreOption)->args,
              QJsonObject({{"system", "snes"}, {"key", "a"}, {"value", "off"}, {"scope", "core"}}));
    // Refused: the value before comes back, with the core's sentence.
    r.rig.core.answer(vt::names::cmd::retro_setCoreOption,
                      tl::make_unexpected(QString("The emulator couldn't be loaded.")));
    // "a" was "on" before the choice, so the refusal turns "Off" back into "On".
    EXPECT_EQ(r.line("a").value("value").toString(), "On");
    EXPECT_EQ(r.model.error(), "The emulator couldn't be loaded.");
    EXPECT_FALSE(r.model.busy());
    // The next success clears it.
    r.model.choose("b", "on");
    // A set that succeeds is answered with a whole option state, in the same form as the first
    // load.
    r.rig.core.answer(vt::names::cmd::retro_setCoreOption, optionState("core"));
    EXPECT_EQ(r.model.error(), "");

    EXPECT_EQ(r.model.resetQuestion(),
              QVariantMap({{"title", "Reset Snes9x's options?"},
                           {"body", "Every option goes back to the emulator's own default, for "
                                    "all its games that don't have options of their own."},
                           {"action", "Reset"}}));
    r.model.reset();
    EXPECT_EQ(
        r.rig.core.lastCall(vt::names::cmd::retro_resetCoreOptions)->args.value("scope").toString(),
        "core");
}

TEST(RetroOptionsModel, ScopeOfAGame) {
    struct Case {
        const char* scope;
        // The scope the model takes from the state: "folder" becomes "core", and "game" stays as
        // it is.
        const char* startsAs;
        const char* line;
        const char* reset;
        bool enabled;
    };
    const Case cases[] = {
        {"folder", "core",
         "Changes here apply to every game on this emulator without options of its own.",
         "Reset to the emulator's defaults", true},
        {"game", "game",
         "This game has options of its own, so it doesn't follow the changes made for every "
         "game.",
         "Remove this game's options", true},
    };
    for (const Case& c : cases) {
        // A new rig per case, so that no scope or call carries over from the case before.
        OptionsRig r("mario");
        EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_coreOptions)->args,
                  QJsonObject({{"system", "snes"}, {"gameId", "mario"}}));
        r.rig.core.answer(vt::names::cmd::retro_coreOptions, optionState(c.scope));
        EXPECT_EQ(r.model.scope(), c.startsAs) << c.scope;
        EXPECT_EQ(r.model.subtitle(), "Mario · Super Nintendo");
        EXPECT_EQ(r.row("chips").value("every").toString(), "Every Super Nintendo game");
        EXPECT_EQ(r.row("chips").value("text").toString(), c.line) << c.scope;
        EXPECT_EQ(r.row("reset").value("label").toString(), c.reset) << c.scope;
        EXPECT_EQ(r.row("reset").value("enabled").toBool(), c.enabled) << c.scope;
    }

    // Just this game without options of its own yet: the first change makes them; the
    // reset can't remove what isn't there.
    OptionsRig r("mario");
    // "core" from the state means that the game has no options of its own.
    r.rig.core.answer(vt::names::cmd::retro_coreOptions, optionState("core"));
    r.model.setScope("game");
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_coreOptions), 1); // switching sends nothing
    EXPECT_EQ(r.row("chips").value("text").toString(),
              "Your first change saves this game's own options, starting from the ones it uses "
              "now.");
    EXPECT_FALSE(r.row("reset").value("enabled").toBool());
    // The question follows the scope chosen on the screen, although the core's state still says
    // "core".
    EXPECT_EQ(r.model.resetQuestion().value("title").toString(), "Remove this game's options?");
    EXPECT_EQ(r.model.resetQuestion().value("body").toString(),
              "This game goes back to the options every Super Nintendo game uses.");
    r.model.choose("a", "off");
    // "a" was "on", so "off" is a real change and is sent, with the switched scope and the game's
    // id.
    EXPECT_EQ(
        r.rig.core.lastCall(vt::names::cmd::retro_setCoreOption)->args.value("scope").toString(),
        "game");
    EXPECT_EQ(
        r.rig.core.lastCall(vt::names::cmd::retro_setCoreOption)->args.value("gameId").toString(),
        "mario");
}

// Each part of the page notifies when it changed, and only then.
TEST(RetroOptionsModel, EachPartNotifiesOnlyWhenItChanged) {
    // The steps below share this rig and run in order, each starting from what the one before
    // left. The refusal, for example, answers the set command that the choice before it sent.
    OptionsRig r("mario");
    const QStringList parts{"routeChanged", "statusChanged", "scopeChanged", "pageChanged"};
    struct Step {
        const char* name;
        std::function<void()> run;
        // The expected signals, with a repeated one listed as often as it fires. An empty list
        // means that the step must be silent.
        QStringList fired;
    };
    const Step steps[] = {
        {"the first state, the game's own",
         [&] { r.rig.core.answer(vt::names::cmd::retro_coreOptions, optionState("game")); },
         {"statusChanged", "scopeChanged", "pageChanged"}},
        {"the scope switched", [&] { r.model.setScope("core"); }, {"scopeChanged", "pageChanged"}},
        {"the same scope", [&] { r.model.setScope("core"); }, {}},
        {"a value chosen: shown, then the page waits for the core",
         [&] { r.model.choose("b", "on"); },
         {"statusChanged", "pageChanged", "pageChanged"}},
        {"the core refuses: the error, and the value back",
         [&] {
             // The end of the wait and the new error come in one statusChanged.
             r.rig.core.answer(vt::names::cmd::retro_setCoreOption,
                               tl::make_unexpected(QString("No.")));
         },
         {"statusChanged", "pageChanged"}},
        {"another route", [&] { r.model.setRoute(nullptr); }, {"routeChanged", "pageChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(r.model, parts, s.run), s.fired) << s.name;
}

TEST(RetroOptionsModel, NothingToShowAndAFailedFirstLoad) {
    OptionsRig hidden("");
    QJsonObject state = optionState("core");
    // Replaces the whole list with one invisible option. The categories are still in the state,
    // yet without visible options they give no sections.
    state["options"] = QJsonArray{option("h", "", {{"visible", false}})};
    hidden.rig.core.answer(vt::names::cmd::retro_coreOptions, state);
    // The first note is the one about the scope, the second says that there are no options. The
    // reset row stays even then.
    EXPECT_EQ(hidden.rowTypes(), QStringList({"note:", "note:", "reset:"}));
    EXPECT_EQ(hidden.model.rows()[1].toMap().value("text").toString(),
              "This emulator has no options.");

    OptionsRig failed("");
    failed.rig.core.answer(vt::names::cmd::retro_coreOptions,
                           tl::make_unexpected(QString("The emulator didn't list its options.")));
    // The emulator's name comes with the state, so after a failed first load the title stays the
    // general one.
    EXPECT_EQ(failed.model.title(), "Emulator options");
    EXPECT_EQ(failed.model.error(), "The emulator didn't list its options.");
    // The note shown while waiting goes as well, which leaves the error as the message.
    EXPECT_TRUE(failed.model.rows().isEmpty());
}

} // namespace
} // namespace vt::games
