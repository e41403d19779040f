// The sources' view models: the add-source form's kinds, texts and result line, the playlists
// dialog's rows, the country chips and the English-only row.

#include "features/livetv/sources_model.h"
#include "features/livetv/tests/live_rig.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <gtest/gtest.h>

namespace vt::livetv {
namespace {

using namespace vt::livetv::test;

// The models under test are built on the same env as tv, so a state emitted by the core reaches
// them and can be read back through tv. LiveRig is a base, so env exists before tv is initialised.
struct Sources : LiveRig, ::testing::Test {
    LiveTv& tv = LiveTv::of(env);
};

// Switching the kind must not empty or hold back the other kind's boxes. The spaces around the
// link are deliberate: the form passes them on and leaves the checking to the core.
TEST_F(Sources, EveryBoxIsSentAsTypedWhateverTheKind) {
    AddSourceModel form(env);
    form.setProperty("url", " http://host/list.m3u ");
    form.setProperty("xtream", true);
    form.setProperty("server", "http://tv.example:8080");
    form.setProperty("username", "me");
    form.setProperty("password", "secret");
    form.setProperty("xtream", false); // back to the playlist: the login's boxes keep theirs
    form.add();
    EXPECT_TRUE(form.busy());
    EXPECT_EQ(form.addLabel(), QString("Checking\u2026"));
    const auto* call = lastCall(vt::names::cmd::livetv_addSource);
    ASSERT_NE(call, nullptr);
    // The whole object is compared, so an extra or a missing key fails too. Boxes never typed in
    // are sent as empty strings, not left out.
    EXPECT_EQ(call->args, (QJsonObject{{"kind", "m3u"},
                                       {"name", ""},
                                       {"url", " http://host/list.m3u "},
                                       {"epgUrl", ""},
                                       {"server", "http://tv.example:8080"},
                                       {"username", "me"},
                                       {"password", "secret"}}));
    // On a refusal the core's text becomes the message unchanged and the boxes keep what was
    // typed, so the user can correct it and try again.
    answer(vt::names::cmd::livetv_addSource,
           tl::unexpected(QString("Paste the playlist's link (http\u2026).")));
    EXPECT_FALSE(form.busy());
    EXPECT_TRUE(form.failed());
    EXPECT_EQ(form.message(), QString("Paste the playlist's link (http\u2026)."));
    EXPECT_EQ(form.property("password").toString(), "secret");

    // Connected only now, so the count covers the second attempt alone. It must be one, although
    // several boxes are emptied.
    int cleared = 0;
    QObject::connect(&form, &AddSourceModel::cleared, [&] { ++cleared; });
    form.add();
    answer(vt::names::cmd::livetv_addSource, QJsonObject{{"channels", 312}});
    EXPECT_FALSE(form.failed());
    EXPECT_EQ(form.message(), "Added 312 channels. The TV guide loads in the background.");
    EXPECT_EQ(form.property("url").toString(), "");
    EXPECT_EQ(form.property("server").toString(), "");
    EXPECT_EQ(cleared, 1);
}

// The form is destroyed between the call and its answer. The answer still has to be delivered, and
// its handler must not touch the form that is gone.
TEST_F(Sources, AnAnswerAfterTheFormHasGoneChangesNothing) {
    auto form = std::make_unique<AddSourceModel>(env);
    form->add();
    form.reset();
    EXPECT_TRUE(answer(vt::names::cmd::livetv_addSource, tl::unexpected(QString(""))));
}

// The dialog shows what the state says and not what was asked for. Each command is therefore
// checked as sent, and the rows and chips are checked again only after a new state is emitted.
TEST_F(Sources, RowsChipsAndEnglishOnlyFollowTheState) {
    PlaylistsModel dialog(env);
    EXPECT_FALSE(dialog.hasSources());
    EXPECT_FALSE(dialog.countriesShown());
    core.emitEvent(
        "livetv",
        QJsonObject{
            {"sources",
             QJsonArray{QJsonObject{{"id", "x1"},
                                    {"kind", "xtream"},
                                    {"name", "Home"},
                                    {"detail", "http://tv · me"}},
                        QJsonObject{{"id", "m1"}, {"kind", "m3u"}, {"detail", "http://h/l.m3u"}}}},
            {"countries", QJsonArray{QJsonObject{{"code", "US"}, {"count", 40}},
                                     QJsonObject{{"code", "GB"}, {"count", 12}}}},
            {"shownCountries", QJsonArray{}},
            {"englishOnly", false},
            {"otherLanguage", 9}});
    // A subtitle joins the kind's label and the detail with a dot. The second source has no name,
    // so its title stays empty and isn't filled from the link.
    const QVariantList rows = dialog.sources();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap()["subtitle"].toString(),
              QString("Xtream Codes  \u00B7  http://tv · me"));
    EXPECT_EQ(rows[1].toMap()["subtitle"].toString(), QString("M3U  \u00B7  http://h/l.m3u"));
    EXPECT_EQ(rows[1].toMap()["title"].toString(), "");
    dialog.remove("m1");
    EXPECT_EQ(core.sent.back().command, vt::names::cmd::livetv_removeSource);
    EXPECT_EQ(core.sent.back().args.value("id").toString(), "m1");
    EXPECT_EQ(dialog.sources().size(), 2); // until the next state

    EXPECT_EQ(dialog.countriesHint(),
              "Channels from every country show. Pick countries to show only theirs.");
    // Two countries give three chips: 0 is every country, chosen while shownCountries is empty,
    // then 1 is US and 2 is GB. A label is the code, two spaces and the count, as in US  40.
    QVariantList chips = dialog.chips();
    ASSERT_EQ(chips.size(), 3);
    EXPECT_TRUE(chips[0].toMap()["chosen"].toBool());
    EXPECT_EQ(chips[1].toMap()["label"].toString(), "US  40");
    dialog.pick(2);
    EXPECT_EQ(core.sent.back().args.value("countries").toArray(), QJsonArray({"GB"}));

    // Starts from the current state and changes one key, so the sources and the countries are
    // still in the event that follows.
    QJsonObject next = tv.state();
    next["shownCountries"] = QJsonArray{"GB"};
    core.emitEvent("livetv", next);
    EXPECT_EQ(dialog.countriesHint(), "Only channels from the picked countries show.");
    chips = dialog.chips();
    EXPECT_FALSE(chips[0].toMap()["chosen"].toBool());
    EXPECT_TRUE(chips[2].toMap()["chosen"].toBool());
    dialog.pick(2); // the only picked one: every country again
    EXPECT_EQ(core.sent.back().args.value("countries").toArray(), QJsonArray());
    // The pick before this only sent a command, so GB is still picked in the state. Adding US to
    // it therefore gives GB, US and not US alone.
    dialog.pick(1);
    EXPECT_EQ(core.sent.back().args.value("countries").toArray(), QJsonArray({"GB", "US"}));

    EXPECT_EQ(dialog.englishSubtitle(), "Hides Spanish, French and other non-English channels.");
    // Sends the opposite of the state's value: englishOnly is false here, so the command carries
    // on as true.
    dialog.toggleEnglish();
    EXPECT_EQ(core.sent.back().command, vt::names::cmd::livetv_setEnglishOnly);
    EXPECT_TRUE(core.sent.back().args.value("on").toBool());
    EXPECT_FALSE(dialog.englishOnly()); // only the next state turns it on
    next["englishOnly"] = true;
    core.emitEvent("livetv", next);
    EXPECT_TRUE(dialog.englishOnly());
    // The 9 is otherLanguage from the state. It appears only while the filter is on; the subtitle
    // checked earlier had no number.
    EXPECT_EQ(dialog.englishSubtitle(),
              "Spanish, French and other channels are hidden (9 of them).");
}

// One action and the notifications it must cause. fired names a signal once for each time it is
// emitted, so a repeat in the list counts.
struct Step {
    const char* name;
    std::function<void()> run;
    QStringList fired;
};

// Each part of the form notifies when it changed, and only then: a box typed tells its own
// kind's boxes, and a successful add empties (and tells) only the boxes that held text.
TEST_F(Sources, EachPartOfTheFormNotifiesOnlyWhenItChanged) {
    AddSourceModel form(env);
    // Only these signals are compared. The form's cleared signal isn't among them, so the last
    // step doesn't list it.
    const QStringList parts{"kindChanged", "playlistChanged", "loginChanged",
                            "nameChanged", "busyChanged",     "resultChanged"};
    // The steps share one form and build on each other, so their order matters. The second add
    // sends no signal because a check is already running, and the last step empties what the first
    // ones typed.
    const Step steps[] = {
        {"a playlist link typed",
         [&] { form.setProperty("url", "http://h/l.m3u"); },
         {"playlistChanged"}},
        {"the same link again", [&] { form.setProperty("url", "http://h/l.m3u"); }, {}},
        {"the login's kind", [&] { form.setProperty("xtream", true); }, {"kindChanged"}},
        {"a password typed, then taken back",
         [&] {
             // Two changes give two signals. They also leave the login's boxes empty, which is why
             // the successful add at the end doesn't fire loginChanged.
             form.setProperty("password", "x");
             form.setProperty("password", "");
         },
         {"loginChanged", "loginChanged"}},
        {"a name typed", [&] { form.setProperty("name", "Home"); }, {"nameChanged"}},
        {"the check starts", [&] { form.add(); }, {"busyChanged"}},
        {"Add again while it runs", [&] { form.add(); }, {}},
        {"the core refuses",
         [&] { ASSERT_TRUE(answer(names::cmd::livetv_addSource, tl::unexpected(QString("No.")))); },
         {"busyChanged", "resultChanged"}},
        {"the next check clears the refusal",
         [&] { form.add(); },
         {"busyChanged", "resultChanged"}},
        {"added: the boxes that held text empty",
         [&] {
             // Only the link and the name hold text by now, so only their two parts notify, along
             // with the end of the check and its result.
             ASSERT_TRUE(answer(names::cmd::livetv_addSource, QJsonObject{{"channels", 3}}));
         },
         {"playlistChanged", "nameChanged", "busyChanged", "resultChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(form, parts, s.run), s.fired) << s.name;
}

// The dialog's rows, chips and English-only row each notify when the state moved them, and
// only then.
TEST_F(Sources, EachPartOfTheDialogNotifiesOnlyWhenItChanged) {
    PlaylistsModel dialog(env);
    const QStringList parts{"sourcesChanged", "countriesChanged", "englishChanged"};
    QJsonObject state{
        {"sources", QJsonArray{QJsonObject{{"id", "m1"}, {"kind", "m3u"}, {"detail", "http://h"}}}},
        {"countries", QJsonArray{QJsonObject{{"code", "US"}, {"count", 40}}}},
        {"shownCountries", QJsonArray{}},
        {"englishOnly", false},
        {"otherLanguage", 9}};
    // Writes the key into the shared state and emits all of it, so changes add up from step to
    // step: when the source is removed, the picked country and English only are still set.
    const auto with = [&](const char* key, const QJsonValue& value) {
        state[key] = value;
        core.emitEvent("livetv", state);
    };
    // The first state brings otherLanguage 9 without englishChanged, because the row shows no
    // number while the filter is off. Once it is on, going from 9 to 10 does notify.
    const Step steps[] = {
        {"a source and its countries",
         [&] { core.emitEvent("livetv", state); },
         {"sourcesChanged", "countriesChanged"}},
        {"only the guide's count moves", [&] { with("guide", 120); }, {}},
        {"a country picked",
         [&] { with("shownCountries", QJsonArray{"US"}); },
         {"countriesChanged"}},
        {"English only", [&] { with("englishOnly", true); }, {"englishChanged"}},
        {"more channels hidden", [&] { with("otherLanguage", 10); }, {"englishChanged"}},
        {"the source removed", [&] { with("sources", QJsonArray{}); }, {"sourcesChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(dialog, parts, s.run), s.fired) << s.name;
}

} // namespace
} // namespace vt::livetv
