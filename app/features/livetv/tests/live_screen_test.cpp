// The live tab's view model: the welcome view, the groups and their counts, the shown
// channels and the search, the Flo Hockey order, the hockey list's reloads, the window and the
// header's texts.

#include "features/livetv/guide_model.h"
#include "features/livetv/live_screen_model.h"
#include "features/livetv/tests/live_rig.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <gtest/gtest.h>

namespace vt::livetv {
namespace {

using namespace vt::livetv::test;

// LiveTv is fetched when the fixture is built, before a screen model exists. A state emitted
// before open() is therefore already known to the model when it starts, and a test chooses the
// order of the two.
struct Screen : LiveRig, ::testing::Test {
    LiveTv& tv = LiveTv::of(env);
    std::unique_ptr<LiveTvScreenModel> model;
    QJsonObject withSource{{"sources", QJsonArray{QJsonObject{{"id", "s1"}, {"kind", "m3u"}}}}};

    void open() {
        model = std::make_unique<LiveTvScreenModel>(env);
        model->start();
    }
    QStringList names() const {
        QStringList out;
        // Names come out in shown order with repeats kept, which the hockey test relies on.
        for (const LiveChannel& c : model->shown())
            out << c.name();
        return out;
    }
    QStringList labels() const {
        QStringList out;
        // Joins a row's label and count with a space, so "UK" with 3 reads "UK 3".
        for (const QVariant& row : model->groupRows())
            out << row.toMap().value("label").toString() + " " +
                       row.toMap().value("count").toString();
        return out;
    }
};

TEST_F(Screen, NoSourceShowsTheWelcomeViewAndNoGuide) {
    open();
    EXPECT_TRUE(model->welcome());
    answer(vt::names::cmd::livetv_channels, channelsReply({channel("a", "A")}));
    // An empty list of sources counts the same as no state at all, even though a channel has
    // arrived by now.
    core.emitEvent("livetv", QJsonObject{{"sources", QJsonArray{}}});
    EXPECT_TRUE(model->welcome());
    EXPECT_EQ(model->guide(), nullptr);
    // The channels answered earlier were kept: the guide gets its one row from them with no second
    // reply.
    core.emitEvent("livetv", withSource);
    EXPECT_FALSE(model->welcome());
    ASSERT_NE(model->guide(), nullptr);
    EXPECT_EQ(model->guide()->count(), 1);
}

TEST_F(Screen, FavoritesAreChosenOnceAfterTheFirstLoad) {
    core.emitEvent("livetv", withSource);
    open();
    // Until the first reply there are no favourites to go by, so the group is still all channels.
    EXPECT_EQ(model->group(), LiveTvScreenModel::builtIn("all"));
    answer(vt::names::cmd::livetv_channels,
           channelsReply({channel("a", "A"), channel("b", "B")}, {"b"}));
    EXPECT_EQ(model->group(), LiveTvScreenModel::builtIn("favorites"));
    EXPECT_EQ(names(), QStringList{"B"});
    // Leaving the favourites by hand first makes the second, identical reply a real check: a
    // switch made on each load would show here.
    model->chooseGroup(LiveTvScreenModel::builtIn("all"));
    core.emitEvent("livetvChannels", true); // a later load leaves the chosen group
    answer(vt::names::cmd::livetv_channels,
           channelsReply({channel("a", "A"), channel("b", "B")}, {"b"}));
    EXPECT_EQ(model->group(), LiveTvScreenModel::builtIn("all"));
}

TEST_F(Screen, GroupsCountAndSearchMatchesEveryWordAnywhere) {
    core.emitEvent("livetv", withSource);
    open();
    answer(vt::names::cmd::livetv_channels,
           channelsReply({channel("1", "BBC One HD", "UK"), channel("2", "One BBC", "UK"),
                          channel("3", "BBC Two", "UK"), channel("4", "FloHockey", "Sport")},
                         {}, {"9", "3"},
                         {QJsonObject{{"name", "UK"}, {"count", "3"}},
                          QJsonObject{{"name", "Sport"}, {"count", "x"}}}));
    // The group counts arrive as text: "3" reads as 3 and "x" as 0. Recently watched counts the
    // stored ids, so it says 2 although id 9 has no channel. Flo Hockey finds its one channel by
    // name, and Hockey today stays at 0 because no hockey reply has come.
    EXPECT_EQ(labels(), (QStringList{"Hockey today 0", "Flo Hockey 1", "Favorites 0",
                                     "Recently watched 2", "All channels 4", "UK 3", "Sport 0"}));
    // The query splits into "bbc" and "one", the double space adding no empty word. Both must
    // occur, in either order and any case, so "BBC Two" drops out.
    model->setQuery("bbc  one");
    EXPECT_EQ(names(), (QStringList{"BBC One HD", "One BBC"}));
    // A query of blanks filters nothing, so all four channels are back. It stays set for the group
    // checks below.
    model->setQuery("   ");
    EXPECT_EQ(names().size(), 4);
    model->chooseGroup("UK");
    EXPECT_EQ(names(), (QStringList{"BBC One HD", "One BBC", "BBC Two"}));
    model->chooseGroup(LiveTvScreenModel::builtIn("recent")); // the gone id 9 is skipped
    EXPECT_EQ(names(), QStringList{"BBC Two"});
}

TEST_F(Screen, HockeyListsAChannelTwiceSkipsGoneIdsAndReloads) {
    core.emitEvent("livetv", withSource);
    open();
    answer(vt::names::cmd::livetv_channels, channelsReply({channel("a", "A"), channel("b", "B")}));
    // Three games on two distinct ids, one of which no channel has. The two games on "a" give two
    // rows, while the group's count stays at the three games of the reply.
    QJsonArray games{QJsonObject{{"id", "a"}}, QJsonObject{{"id", "gone"}},
                     QJsonObject{{"id", "a"}}};
    // The request is already waiting here, before the hockey group is chosen.
    ASSERT_TRUE(answer(vt::names::cmd::livetv_hockey, QJsonObject{{"games", games}}));
    model->chooseGroup(LiveTvScreenModel::builtIn("hockey"));
    EXPECT_EQ(names(), (QStringList{"A", "A"}));
    EXPECT_EQ(labels().first(), "Hockey today 3");

    EXPECT_EQ(core.callsOf(vt::names::cmd::livetv_hockey), 1);
    // A changed channel list asks for the games again at once, without waiting for the timer.
    core.emitEvent("livetvChannels", true);
    EXPECT_EQ(core.callsOf(vt::names::cmd::livetv_hockey), 2);
    // One minute is too short for the timed reload; the second minute brings the third call.
    clock.advanceMs(60000);
    EXPECT_EQ(core.callsOf(vt::names::cmd::livetv_hockey), 2);
    clock.advanceMs(60000);
    EXPECT_EQ(core.callsOf(vt::names::cmd::livetv_hockey), 3);
    // Two calls are waiting by now and the oldest gets this failure, the one sent on the channel
    // event.
    answer(vt::names::cmd::livetv_hockey,
           tl::unexpected(QString("No."))); // a failure keeps the list
    EXPECT_EQ(names().size(), 2);
}

TEST(FloHockey, TimedGamesFirstByTimeThenUntimed) {
    // The name matches in any case, with or without the space, so only "News" is left out. The
    // time is read from the closing brackets, with optional seconds and blanks allowed after them.
    // Month 13 is no date, so "w" counts as untimed and is kept.
    ChannelList list{LiveChannel(channel("x", "Flo Hockey: A v B (2026-03-02 19:00)")),
                     LiveChannel(channel("y", "FloHockey")), LiveChannel(channel("n", "News")),
                     LiveChannel(channel("z", "FLO HOCKEY C v D (2026-03-01 18:30:00)  ")),
                     LiveChannel(channel("w", "Flo Hockey (2026-13-45 99:00)"))};
    QStringList ids;
    for (const LiveChannel& c : LiveTvScreenModel::floHockeyGames(list))
        ids << c.id();
    // "z" on 1 March comes before "x" on 2 March although it is later in the list. The untimed "y"
    // and "w" follow in list order.
    EXPECT_EQ(ids, (QStringList{"z", "x", "y", "w"}));
}

TEST_F(Screen, WindowStartsHalfAnHourBeforeItsHalfHourAndMovesByTwoHours) {
    const QDate d(2026, 3, 10);
    // 14:10 rounds down to 14:00, and half an hour less gives 13:30. Seconds don't matter:
    // 14:45:59 rounds down to 14:30 and gives 14:00.
    EXPECT_EQ(LiveTvScreenModel::windowStart(QDateTime(d, QTime(14, 10))),
              QDateTime(d, QTime(13, 30)));
    EXPECT_EQ(LiveTvScreenModel::windowStart(QDateTime(d, QTime(14, 45, 59))),
              QDateTime(d, QTime(14, 0)));
    open(); // 14:10
    model->earlier();
    model->earlier();
    model->earlier();
    // Three steps of two hours take 13:30 back to 07:30, and the window stays four hours long.
    EXPECT_EQ(model->from(), QDateTime(d, QTime(7, 30)));
    EXPECT_EQ(model->to(), QDateTime(d, QTime(11, 30)));
    model->later();
    EXPECT_EQ(model->from(), QDateTime(d, QTime(9, 30)));
    // Only the wall clock moves here. The window stays where it was until now() works it out
    // afresh: 16:40, 16:30, then 16:00.
    now = QDateTime(d, QTime(16, 40));
    model->now();
    EXPECT_EQ(model->from(), QDateTime(d, QTime(16, 0)));
}

TEST_F(Screen, SummaryWhileLoadingAndAfter) {
    core.emitEvent("livetv",
                   QJsonObject{{"sources", withSource.value("sources")}, {"loading", true}});
    open();
    // With no channels yet, loading shows as the message; once they are in, it moves to the end of
    // the summary.
    EXPECT_EQ(model->message(), QString("Loading channels\u2026"));
    answer(vt::names::cmd::livetv_channels, channelsReply({channel("a", "A"), channel("b", "B")}));
    EXPECT_EQ(model->summary(),
              QString("2 channels  \u00B7  0 with a guide  \u00B7  loading the guide\u2026"));
    EXPECT_EQ(model->refreshLabel(), QString("Refreshing\u2026"));
    EXPECT_FALSE(model->refreshEnabled());
    // A refresh during loading is dropped rather than queued, so nothing has been sent by the next
    // line.
    model->refresh();
    EXPECT_EQ(sent(vt::names::cmd::livetv_refresh), 0);
    // An event replaces the state as a whole. Loading ends because the key is absent, which also
    // lets the refresh below go out.
    core.emitEvent("livetv", QJsonObject{{"sources", withSource.value("sources")},
                                         {"error", "The guide link failed."}});
    EXPECT_EQ(model->summary(), QString("2 channels  \u00B7  no TV guide yet"));
    EXPECT_EQ(model->error(), "The guide link failed.");
    model->refresh();
    EXPECT_EQ(sent(vt::names::cmd::livetv_refresh), 1);
    core.emitEvent("livetv", QJsonObject{{"sources", withSource.value("sources")}, {"guide", 1}});
    // The search leaves only "A", hence the singular "1 channel". The guide figure is the 1 from
    // the state just sent.
    model->setQuery("a");
    EXPECT_EQ(model->summary(), QString("1 channel  \u00B7  1 with a guide"));
    model->setQuery("zzz");
    EXPECT_EQ(model->message(), "No channels match.");
    // The query is cleared first so that the empty list is down to the group, which has a text of
    // its own.
    model->setQuery("");
    model->chooseGroup(LiveTvScreenModel::builtIn("favorites"));
    EXPECT_EQ(model->message(), "No favorites yet. The star next to a channel adds it here.");
}

TEST_F(Screen, ANewListUnderTheSameGuideKeepsItsProgrammes) {
    core.emitEvent("livetv", withSource);
    open();
    answer(vt::names::cmd::livetv_channels, channelsReply({channel("a", "A")}));
    // Kept to compare identity: the same pointer means the guide was not rebuilt. Use it only
    // while the model still returns it.
    LiveGuideModel* guide = model->guide();
    guide->want(0);
    // want() only queues the row; the request goes out once the batch delay has passed.
    clock.advanceMs(60);
    answer(vt::names::cmd::livetv_guide, QJsonObject{{"a", QJsonArray{}}});
    core.emitEvent("livetv",
                   QJsonObject{{"sources", withSource.value("sources")}, {"loading", true}});
    EXPECT_EQ(model->guide(), guide);
    model->earlier(); // another window: the same rows, their programmes asked afresh
    EXPECT_EQ(model->guide(), guide);
    EXPECT_EQ(guide->from(), model->from());
    EXPECT_FALSE(guide->asked("a"));
    model->setQuery("x");
    EXPECT_EQ(model->guide(), nullptr); // nothing shown: no guide
    // The old rows went with the search that matched nothing, so this guide is built anew and has
    // asked for nothing.
    model->setQuery("");
    EXPECT_NE(model->guide(), nullptr);
    EXPECT_FALSE(model->guide()->asked("a")); // a new guide starts afresh
}

// Each part of the tab notifies when it changed, and only then: a search leaves the groups
// alone, a moved window keeps the guide, and the clock's minute moves none of the texts.
TEST_F(Screen, EachPartNotifiesOnlyWhenItChanged) {
    // Opened without a source, so that the first step can leave the welcome view.
    open();
    // The expected lists below name the signals in this order.
    const QStringList parts{"welcomeChanged", "groupsChanged", "queryChanged",
                            "windowChanged",  "statusChanged", "guideChanged"};
    const QJsonValue sources = withSource.value("sources");
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps share one model and build on each other, so their order matters. The "alp" search,
    // for example, is still set when the later steps run; a step added or moved can change what
    // the following ones fire.
    const Step steps[] = {
        {"the first source",
         [&] { core.emitEvent("livetv", withSource); },
         {"welcomeChanged", "statusChanged"}},
        {"its channels",
         [&] {
             // A failed ASSERT leaves only this lambda, so the remaining steps still run and may
             // fail as a result.
             ASSERT_TRUE(answer(names::cmd::livetv_channels,
                                channelsReply({channel("a", "Alpha"), channel("b", "Bravo")})));
         },
         {"groupsChanged", "statusChanged", "guideChanged"}},
        {"the same state again", [&] { core.emitEvent("livetv", withSource); }, {}},
        {"a search",
         [&] { model->setQuery("alp"); },
         {"queryChanged", "statusChanged", "guideChanged"}},
        {"the same search", [&] { model->setQuery("alp"); }, {}},
        {"the chosen group again",
         [&] { model->chooseGroup(LiveTvScreenModel::builtIn("all")); },
         {}},
        {"a later window", [&] { model->later(); }, {"windowChanged"}},
        {"the guide starts loading",
         [&] {
             core.emitEvent("livetv", QJsonObject{{"sources", sources}, {"loading", true}});
         },
         {"statusChanged"}},
        {"a minute of the clock", [&] { clock.advanceMs(60000); }, {}},
        {"a group with nothing in it",
         [&] { model->chooseGroup(LiveTvScreenModel::builtIn("favorites")); },
         {"groupsChanged", "statusChanged", "guideChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(*model, parts, s.run), s.fired) << s.name;
}

} // namespace
} // namespace vt::livetv
