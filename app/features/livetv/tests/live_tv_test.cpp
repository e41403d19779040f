// The live TV model: the state, the channel list and its index, the one-window guide cache,
// favourites, the clock format and the live player keys.

#include "features/livetv/live_keys.h"
#include "features/livetv/live_tv.h"
#include "features/livetv/tests/live_rig.h"
#include "vantrel_names.h"

#include <QSignalSpy>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace vt::livetv {
namespace {

using namespace vt::livetv::test;

// The window runs four hours, 13:30 to 17:30. Tests pass the same two times again when they want
// the guide cache to be hit.
struct Model : LiveRig, ::testing::Test {
    LiveTv& tv = LiveTv::of(env);
    QDateTime from = QDateTime(QDate(2026, 3, 10), QTime(13, 30));
    QDateTime to = from.addSecs(14400);
};

TEST_F(Model, StateComesFromTheReplyThenFromEveryEvent) {
    // Building the fixture created LiveTv, which asked for its state straight away.
    EXPECT_EQ(core.callsOf(vt::names::cmd::livetv_state), 1);
    EXPECT_TRUE(tv.state().isEmpty());
    answer(vt::names::cmd::livetv_state, QJsonObject{{"loading", true}});
    EXPECT_TRUE(tv.state().value("loading").toBool());
    core.emitEvent("livetv", QJsonObject{{"guide", 3}});
    EXPECT_EQ(tv.state().value("guide").toInt(), 3);
    // A null payload empties the state instead of leaving the last one in place.
    core.emitEvent("livetv", QJsonValue::Null);
    EXPECT_TRUE(tv.state().isEmpty());
    EXPECT_EQ(core.callsOf(vt::names::cmd::livetv_channels), 0); // not loaded at creation
}

TEST_F(Model, ChannelsLoadOnTheEventAndTheIndexFollowsANewList) {
    core.emitEvent("livetvChannels", true);
    // A channel with nothing but an id is still listed. Its name reads as empty, while its number
    // and logo are null.
    QJsonObject bare{{"id", "b"}};
    ASSERT_TRUE(answer(vt::names::cmd::livetv_channels,
                       channelsReply({channel("a", "Alpha", "News", "7"), bare}, {"b"}, {"a"})));
    ASSERT_EQ(tv.channelCount(), 2);
    EXPECT_EQ(tv.byId("a")->name(), "Alpha");
    EXPECT_EQ(tv.byId("a")->number(), QVariant("7"));
    EXPECT_EQ(tv.byId("b")->name(), "");
    EXPECT_TRUE(tv.byId("b")->number().isNull());
    EXPECT_TRUE(tv.byId("b")->logo().isNull());
    EXPECT_EQ(tv.favorites(), QStringList{"b"});
    EXPECT_EQ(tv.recent(), QStringList{"a"});

    // The second list replaces the first, so the lookup by id has to be rebuilt with it: "a" must
    // give null and "c" must be found.
    tv.loadChannels();
    answer(vt::names::cmd::livetv_channels, channelsReply({channel("c", "Gamma")}));
    EXPECT_EQ(tv.byId("a"), nullptr);
    ASSERT_NE(tv.byId("c"), nullptr);
    EXPECT_EQ(tv.byId("c")->name(), "Gamma");

    tv.loadChannels(); // a failed reload keeps the list
    answer(vt::names::cmd::livetv_channels, tl::unexpected(QString("Nope.")));
    EXPECT_NE(tv.byId("c"), nullptr);
}

TEST_F(Model, GuideAsksOnlyForMissingIdsAndAsksAgainAfterAFailure) {
    GuideMap got;
    auto keep = [&](const GuideMap& m) { got = m; };
    // With no ids there is nothing to ask, so no request is sent.
    tv.guide({}, from, to, keep);
    EXPECT_EQ(core.callsOf(vt::names::cmd::livetv_guide), 0);
    EXPECT_TRUE(got.isEmpty());

    tv.guide({"a", "b"}, from, to, keep);
    const auto* call = lastCall(vt::names::cmd::livetv_guide);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->args.value("ids").toArray(), QJsonArray({"a", "b"}));
    EXPECT_EQ(call->args.value("from").toInteger(), from.toMSecsSinceEpoch());
    EXPECT_EQ(call->args.value("to").toInteger(), to.toMSecsSinceEpoch());
    // The second programme has no times. It is kept, and its start reads as 0 ms since the epoch.
    QJsonObject reply{{"a", QJsonArray{program(from, from.addSecs(1800), "News at two", true),
                                       QJsonObject{{"title", "No times"}}}}};
    answer(vt::names::cmd::livetv_guide, reply); // b is missing from the reply: stored empty
    ASSERT_EQ(got.value("a").size(), 2);
    EXPECT_TRUE(got.value("a")[0].catchup);
    EXPECT_EQ(got.value("a")[1].start.toMSecsSinceEpoch(), 0);
    EXPECT_TRUE(got.value("b").isEmpty());
    EXPECT_TRUE(got.contains("b"));

    // Only "c" goes out. "a" was answered, and the empty entry stored for "b" counts as an answer
    // too.
    tv.guide({"b", "c", "a"}, from, to, keep);
    EXPECT_EQ(lastCall(vt::names::cmd::livetv_guide)->args.value("ids").toArray(),
              QJsonArray({"c"}));
    answer(vt::names::cmd::livetv_guide, tl::unexpected(QString("The guide couldn't be read.")));
    // The callback still runs after a failure, with "a" and "b" from the cache. Leaving "c" out
    // lets a caller tell a failed request from a channel without programmes.
    EXPECT_EQ(got.size(), 2); // c unanswered, not empty
    EXPECT_FALSE(got.contains("c"));

    tv.guide({"c"}, from, to, keep); // the failed id is asked again
    EXPECT_EQ(lastCall(vt::names::cmd::livetv_guide)->args.value("ids").toArray(),
              QJsonArray({"c"}));
    // The three are "a" with "b", then "c", then "c" again.
    EXPECT_EQ(core.callsOf(vt::names::cmd::livetv_guide), 3);

    // Both ends move back by two hours. "a" was cached for the old window only, so it is asked for
    // again.
    tv.guide({"a"}, from.addSecs(-7200), to.addSecs(-7200), keep); // a new window asks again
    EXPECT_EQ(lastCall(vt::names::cmd::livetv_guide)->args.value("ids").toArray(),
              QJsonArray({"a"}));
}

TEST_F(Model, FavoriteShowsAtOnceAndIsNotPutBackOnFailure) {
    QSignalSpy spy(&tv, &LiveTv::favoritesChanged);
    // Each toggle is refused by the core, so the lists below show that the local change stands
    // without its consent.
    core.replies[vt::names::cmd::livetv_favorite] = tl::unexpected(QString("No."));
    tv.toggleFavorite("x");
    tv.toggleFavorite("y");
    EXPECT_EQ(tv.favorites(), (QStringList{"x", "y"}));
    tv.toggleFavorite("x");
    EXPECT_EQ(tv.favorites(), QStringList{"y"});
    // One signal for each toggle; putting a refused favourite back would add more.
    EXPECT_EQ(spy.count(), 3);
    // The call carries the new setting, off for "x", because the last toggle removed it.
    EXPECT_FALSE(core.calls.back().args.value("on").toBool());
    EXPECT_EQ(core.calls.back().args.value("id").toString(), "x");
}

TEST(LiveClock, HoursAndMinutesHaveTwoDigits) {
    EXPECT_EQ(hm(QDateTime(QDate(2026, 1, 1), QTime(9, 5))), "09:05");
    EXPECT_EQ(hm(QDateTime(QDate(2026, 1, 1), QTime(21, 30))), "21:30");
}

TEST_F(Model, KeysStayWhileTheRouteIsStackedOrInTheMiniPlayer) {
    LiveKeys& keys = LiveKeys::of(env);
    QSignalSpy dropped(&keys, &LiveKeys::dropped);
    // The navigation owns the route from push() on and deletes it in pop().
    auto* route = new LiveRoute("ch", {"ch", "other"});
    nav.push(route);
    const QString key = keys.liveKey(route);
    // Asking again for the same route gives the same key, not a new one.
    EXPECT_EQ(keys.liveKey(route), key);
    EXPECT_EQ(route->identity(), "live ch null");
    nav.enterLivePip(); // moved to the mini player: kept
    EXPECT_TRUE(keys.has(route->seq()));
    nav.exitMini(miniSlot::live);
    EXPECT_TRUE(keys.has(route->seq()));
    // Read before the pop, because the route is gone after it.
    const qint64 seq = route->seq();
    nav.pop();
    EXPECT_FALSE(keys.has(seq));
    // One drop in all, so the moves into and out of the mini player raised none. The signal's
    // second argument is the dropped key.
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped[0][1].toString(), key);

    // For a catch-up route the start time in milliseconds stands where a live route has "null", so
    // the two differ on the same channel.
    LiveRoute catchup("ch", {}, from, to, "Show");
    EXPECT_EQ(catchup.identity(), "live ch " + QString::number(from.toMSecsSinceEpoch()));
}

} // namespace
} // namespace vt::livetv
