// The cheats screen's model: the groups and their headings, favourites by display text, an
// arcade game without own cheats, the cheats switch on either source, the commands of the rows
// and the editor's answers, and a failed download whose text outlives the reload.

#include "features/games/retro_cheats_model.h"
#include "features/games/retro_menu_routes.h"
#include "features/games/retro_settings.h"
#include "vantrel_names.h"

#include "testing/feature_fakes.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace vt::games {
namespace {

// The two texts matter separately: desc is what the list shows and favourites match on, while name
// is the description the editor starts with. A cheat without a description has its code as desc
// and an empty name, as cheat 1 in cheatState does.
QJsonObject cheat(const QString& desc, const QString& name, const QString& code, bool on) {
    return {{"desc", desc}, {"name", name}, {"code", code}, {"enabled", on}};
}

// The four cheats cover the cases the list must tell apart: 0 is off and no favourite, 1 is on and
// a favourite known by its code, and 2 and 3 share the text "Star" but have different codes. Their
// positions in the array are the indexes the model sends back in its commands, so inserting a
// cheat here changes the expected numbers in the tests below.
QJsonObject cheatState(QJsonObject extra = {}) {
    QJsonObject s{{"system", "snes"},
                  {"core", "Snes9x"},
                  {"on", false},
                  {"haveDatabase", true},
                  {"file", "Mario (USA)"},
                  {"source", "database"},
                  {"cheats", QJsonArray{cheat("Lives", "Lives", "7E0DBE63", false),
                                        cheat("7E0019FF", "", "7E0019FF", true),
                                        cheat("Star", "Star", "DD32-6DAD", false),
                                        cheat("Star", "Star", "DD33-6DAD", false)}},
                  {"favorites", QJsonArray{"Star", "7E0019FF"}},
                  {"choices", QJsonArray{"Mario (USA)", "Mario (Japan)"}}};
    // Insert replaces a key that is already there, so extra wins over the defaults. It works on
    // whole values: a test that passes "cheats" gets just its own array, not one merged with the
    // four above.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

// Setting the route makes the model ask the core for the cheats, and the constructor answers at
// once, so a test starts with a loaded, idle model. The member order is needed: the model is built
// from rig.env and holds on to nothing declared after it, so it is destroyed before the route and
// the rig.
struct CheatsRig {
    vt::test::FeatureRig<> rig{QDateTime::currentDateTime()};
    RetroCheatsRoute route{"mario", "Super Mario World"};
    RetroCheatsModel model{rig.env};
    explicit CheatsRig(const QJsonObject& state) {
        model.setRoute(&route);
        EXPECT_EQ(rig.core.lastCall(vt::names::cmd::retro_cheats)->args,
                  QJsonObject({{"gameId", "mario"}}));
        rig.core.answer(vt::names::cmd::retro_cheats, state);
    }
    // The list as "head:<title>" and "<index><*: favourite><on: +>".
    QStringList shape() const {
        // The index is the cheat's position in the core's array, not its place on the screen.
        // "1*+" is therefore cheat 1, both favourite and on, wherever its group puts it.
        QStringList out;
        for (const QVariant& v : model.rows()) {
            const QVariantMap r = v.toMap();
            if (r.value("type") == "head")
                out << r.value("title").toString();
            else
                out << r.value("index").toString() + (r.value("favorite").toBool() ? "*" : "") +
                           (r.value("enabled").toBool() ? "+" : "");
        }
        return out;
    }
};

TEST(RetroCheatsModel, GroupsFavouritesAndTexts) {
    // Cheat 1 is on and a favourite but is listed once, under On. The favourite text "Star"
    // matches cheats 2 and 3, and cheat 0 is left for the last group, so the headings count 1, 2
    // and 1.
    CheatsRig r(cheatState());
    // A favourite that is on stays under On; two cheats of one text are favourites together.
    EXPECT_EQ(r.shape(),
              QStringList({"On · 1", "1*+", "Favorites · 2", "2*", "3*", "Other cheats · 1", "0"}));
    // Row 0 is the heading, so this is the first cheat's row. Its id is made of the group's name
    // without the count, followed by 1.
    EXPECT_EQ(r.model.rows()[1].toMap().value("id").toString(), "On 1");
    EXPECT_EQ(r.model.subtitle(), "Super Mario World");
    // The words in brackets don't come from the enabled flags: cheat 1 is on in this state and
    // they still appear, while the state with source "game" below has both cheats off and doesn't
    // show them.
    EXPECT_EQ(r.model.status(), "Cheat file: Mario (USA) (none on yet)");
    EXPECT_TRUE(r.model.canAdd());
    // The editor gets the empty name, not desc; otherwise the code would turn up a second time as
    // the description.
    EXPECT_EQ(r.model.editStart(1), QVariantMap({{"desc", ""}, {"code", "7E0019FF"}}));

    // With nothing on and no favourites there is a single group, and its heading is "All cheats"
    // instead of "Other cheats".
    CheatsRig plain(cheatState(
        {{"favorites", QJsonArray{}},
         {"cheats", QJsonArray{cheat("A", "A", "1", false), cheat("B", "B", "2", false)}},
         {"source", "game"}}));
    EXPECT_EQ(plain.shape(), QStringList({"All cheats · 2", "0", "1"}));
    EXPECT_EQ(plain.model.status(), "Cheat file: Mario (USA)");

    // Each case lays extra over the default state. The name goes into the failure message, since
    // the loop's checks share their source lines.
    struct Case {
        const char* name;
        QJsonObject extra;
        const char* status;
        const char* empty;
    };
    const Case cases[] = {
        {"no file, own cheats welcome",
         {{"file", QJsonValue()}, {"cheats", QJsonArray{}}},
         "No cheat file matches this game.",
         "Add your own cheats with Add cheat (Game Genie, Action Replay, GameShark… codes)."},
        {"an arcade game takes none of its own",
         {{"system", "arcade"}, {"file", QJsonValue()}, {"cheats", QJsonArray{}}},
         "No cheat file matches this game.",
         ""},
        {"an empty file",
         {{"cheats", QJsonArray{}}},
         "Cheat file: Mario (USA) (none on yet)",
         "This cheat file has no cheats in it. Add your own with Add cheat."},
        {"no database",
         {{"haveDatabase", false}, {"file", QJsonValue()}, {"cheats", QJsonArray{}}},
         "RetroArch's cheat lists aren't on this PC yet (about 40 MB from libretro).",
         ""},
    };
    for (const Case& c : cases) {
        CheatsRig k(cheatState(c.extra));
        EXPECT_EQ(k.model.status(), c.status) << c.name;
        EXPECT_EQ(k.model.emptyLine(), c.empty) << c.name;
    }
    // The file and its four cheats are still there, so it is the system alone that forbids adding.
    // The model refuses the call itself and sends nothing, even if a screen were to offer the
    // command.
    CheatsRig arcade(cheatState({{"system", "arcade"}}));
    EXPECT_FALSE(arcade.model.canAdd());
    arcade.model.add({{"desc", "x"}, {"code", "1"}});
    EXPECT_EQ(arcade.rig.core.callsOf(vt::names::cmd::retro_addCheat), 0);
}

// The switch can be set by the "on" field of the cheats answer or by the vt_cheats entry of the
// settings event. Toggling writes the setting and leaves the single cheats alone.
TEST(RetroCheatsModel, TheSwitchReadsEitherSourceAndWritesTheSetting) {
    CheatsRig r(cheatState({{"on", true}}));
    EXPECT_TRUE(r.model.on());
    r.model.toggleCheats();
    const auto* set = r.rig.core.lastCall(vt::names::cmd::retro_setSetting);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->args.value("key").toString(), "vt_cheats");
    // The setting travels as text. A JSON false would come out of toString() empty and fail here.
    EXPECT_EQ(set->args.value("value").toString(), "false");
    EXPECT_FALSE(r.model.on()); // at once
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_setCheat), 0);

    CheatsRig s(cheatState());
    // The loaded state says off, and the event that arrives later turns the switch on without a
    // new request for the cheats.
    s.rig.core.emitEvent("retroSettings", QJsonObject{{"ra", QJsonObject{{"vt_cheats", "true"}}}});
    EXPECT_TRUE(s.model.on());
}

// The model runs one command at a time, so each one below is answered before the next is given. A
// call made while busy is dropped, not queued.
TEST(RetroCheatsModel, RowCommandsOneAtATime) {
    CheatsRig r(cheatState());
    // Cheat 1 is on in the loaded state, so the command asks for the opposite, false.
    r.model.toggle(1);
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_setCheat)->args,
              QJsonObject({{"gameId", "mario"}, {"index", 1}, {"on", false}}));
    EXPECT_TRUE(r.model.busy());
    r.model.toggleFavorite(0); // busy: nothing
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_setCheatFavorite), 0);
    // While the answer is outstanding the rows may still be rebuilt, so there is no row to focus
    // yet.
    EXPECT_EQ(r.model.followIndex(), -1) << "followed once the answer is drawn";
    r.rig.core.answer(vt::names::cmd::retro_setCheat, cheatState());
    // The switched cheat's row (in whichever group it is now) takes the focus back.
    EXPECT_EQ(r.model.followIndex(), 1);
    EXPECT_EQ(r.model.followPart(), "row");
    // Taking the focus clears the request; left in place, it would pull the focus back at a later
    // redraw.
    r.model.followTaken();
    EXPECT_EQ(r.model.followIndex(), -1);
    // A favourite is named by its text, not its index, which is why cheats with the same text
    // change together.
    r.model.toggleFavorite(1);
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_setCheatFavorite)->args,
              QJsonObject({{"gameId", "mario"}, {"desc", "7E0019FF"}, {"on", false}}));
    // A failure keeps the state and shows the sentence.
    r.rig.core.answer(vt::names::cmd::retro_setCheatFavorite,
                      tl::make_unexpected(QString("Type the cheat's code.")));
    EXPECT_EQ(r.model.error(), "Type the cheat's code.");
    // Seven rows are the three headings and four cheats from before the failure.
    EXPECT_EQ(r.model.rows().size(), 7);
    // Even after a refusal the focus goes back to the part that was used, here the star and not
    // the row.
    EXPECT_EQ(r.model.followPart(), "star");

    r.model.edit(2, {{"desc", "Star!"}, {"code", "DD32-6DAF"}});
    EXPECT_EQ(
        r.rig.core.lastCall(vt::names::cmd::retro_editCheat)->args,
        QJsonObject({{"gameId", "mario"}, {"index", 2}, {"desc", "Star!"}, {"code", "DD32-6DAF"}}));
    r.rig.core.answer(vt::names::cmd::retro_editCheat, cheatState());
    // The sentence from the failed favourite is gone once another command has succeeded.
    EXPECT_EQ(r.model.error(), "");
    EXPECT_EQ(r.model.followIndex(), -1) << "a change follows no row";
    r.model.add({{"desc", "New"}, {"code", "ABCD"}, {"enabled", true}});
    EXPECT_EQ(
        r.rig.core.lastCall(vt::names::cmd::retro_addCheat)->args,
        QJsonObject({{"gameId", "mario"}, {"desc", "New"}, {"code", "ABCD"}, {"enabled", true}}));
    r.rig.core.answer(vt::names::cmd::retro_addCheat, cheatState());
    r.model.remove(3);
    EXPECT_EQ(r.rig.core.lastCall(vt::names::cmd::retro_deleteCheat)->args.value("index").toInt(),
              3);
    r.rig.core.answer(vt::names::cmd::retro_deleteCheat, cheatState());
    r.model.chooseFile("Mario (Japan)");
    EXPECT_EQ(
        r.rig.core.lastCall(vt::names::cmd::retro_loadCheatFile)->args.value("name").toString(),
        "Mario (Japan)");
    r.rig.core.answer(vt::names::cmd::retro_loadCheatFile, cheatState());
    r.model.removeOwn();
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_removeCheats), 1);
}

// A failed download is followed by a reload of the cheats. The reload succeeds, and its success
// must not wipe the text that explains the failure.
TEST(RetroCheatsModel, AFailedDownloadKeepsItsTextThroughTheReload) {
    CheatsRig r(cheatState({{"haveDatabase", false}}));
    r.model.download();
    EXPECT_TRUE(r.model.busy());
    r.rig.core.answer(vt::names::cmd::retro_downloadCheats,
                      tl::make_unexpected(QString("No connection.")));
    // One call is the rig's first load, the other the reload after the failure.
    EXPECT_EQ(r.rig.core.callsOf(vt::names::cmd::retro_cheats), 2);
    // Busy spans both steps, so no command can slip in between the download's answer and the
    // reload's.
    EXPECT_TRUE(r.model.busy());
    r.rig.core.answer(vt::names::cmd::retro_cheats, cheatState({{"haveDatabase", false}}));
    EXPECT_FALSE(r.model.busy());
    EXPECT_EQ(r.model.error(), "The cheat lists couldn't be downloaded: No connection.");
    // It goes with the next command that succeeds.
    r.model.toggle(0);
    r.rig.core.answer(vt::names::cmd::retro_setCheat, cheatState());
    EXPECT_EQ(r.model.error(), "");

    CheatsRig ok(cheatState({{"haveDatabase", false}}));
    ok.model.download();
    // The download's answer carries no state. That the database is there now is learned from the
    // reload answered next.
    ok.rig.core.answer(vt::names::cmd::retro_downloadCheats, QJsonValue());
    ok.rig.core.answer(vt::names::cmd::retro_cheats, cheatState());
    EXPECT_TRUE(ok.model.haveDatabase());
    EXPECT_EQ(ok.model.error(), "");
}

} // namespace
} // namespace vt::games
