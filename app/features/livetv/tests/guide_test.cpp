// The guide grid's model: the block geometry, the batched requests, the failed guide, the
// open rules, the programme dialog's texts and the now-line.

#include "features/livetv/guide_model.h"
#include "features/livetv/live_screen_model.h"
#include "features/livetv/tests/live_rig.h"
#include "frame/screen_table.h"
#include "vantrel_names.h"

#include <gtest/gtest.h>

namespace vt::livetv {
namespace {

using namespace vt::livetv::test;

// The live player's screen stands in here so that routes are pushed.
[[maybe_unused]] const bool liveRow =
    screens::find(RouteKind::live) ? true : screens::add({{RouteKind::live, "x.qml"}});

struct Guide : LiveRig, ::testing::Test {
    LiveTv& tv = LiveTv::of(env);
    QDateTime from = QDateTime(QDate(2026, 3, 10), QTime(13, 30));
    QDateTime to = from.addSecs(14400);

    ChannelList channels(int n) {
        ChannelList out;
        for (int i = 0; i < n; ++i)
            out.append(LiveChannel(channel(QString("c%1").arg(i), QString("Ch %1").arg(i))));
        return out;
    }
    std::unique_ptr<LiveGuideModel> make(int n) {
        auto g = std::make_unique<LiveGuideModel>(env, channels(n), from, to);
        g->setTimelineWidth(1200);
        return g;
    }
    QVariantList blocks(LiveGuideModel& g, int row) {
        return g.data(g.index(row), LiveGuideModel::BlocksRole).toList();
    }
};

TEST_F(Guide, BlocksSitOnTheTimeLineAndStayVisible) {
    auto g = make(1);
    g->want(0);
    clock.advanceMs(60);
    QJsonArray list{program(from.addSecs(-3600), from.addSecs(600), "Early"),
                    program(from.addSecs(3600), from.addSecs(3660), "One minute"),
                    program(to.addSecs(-600), to.addSecs(3600), "Late")};
    answer(names::cmd::livetv_guide, QJsonObject{{"c0", list}});
    const QVariantList b = blocks(*g, 0);
    ASSERT_EQ(b.size(), 3);
    EXPECT_DOUBLE_EQ(b[0].toMap()["x"].toDouble(), 0); // started before the window
    EXPECT_DOUBLE_EQ(b[0].toMap()["width"].toDouble(), 50 - 3);
    EXPECT_DOUBLE_EQ(b[1].toMap()["x"].toDouble(), 300);
    EXPECT_DOUBLE_EQ(b[1].toMap()["width"].toDouble(), 2); // 5 px of line, less the gap
    EXPECT_DOUBLE_EQ(b[2].toMap()["x"].toDouble(), 1150);
    EXPECT_DOUBLE_EQ(b[2].toMap()["width"].toDouble(), 47); // cut at the right edge
    EXPECT_EQ(b[1].toMap()["times"].toString(), QString("14:30\u201314:31"));

    const QVariantList labels = g->labels();
    ASSERT_EQ(labels.size(), 8);
    EXPECT_EQ(labels[0].toMap()["text"].toString(), "13:30");
    EXPECT_DOUBLE_EQ(labels[1].toMap()["x"].toDouble(), 154);
    EXPECT_EQ(labels[7].toMap()["text"].toString(), "17:00");
}

TEST_F(Guide, OneRequestPerBatchAndNoIdAskedTwice) {
    auto g = make(30);
    for (int row = 0; row < 12; ++row)
        g->want(row);
    EXPECT_EQ(core.callsOf(names::cmd::livetv_guide), 0);
    clock.advanceMs(60);
    EXPECT_EQ(core.callsOf(names::cmd::livetv_guide), 1);
    EXPECT_EQ(lastCall(names::cmd::livetv_guide)->args.value("ids").toArray().size(), 12);
    for (int row = 10; row < 20; ++row) // a scroll step: only the new rows
        g->want(row);
    clock.advanceMs(60);
    EXPECT_EQ(core.callsOf(names::cmd::livetv_guide), 2);
    EXPECT_EQ(lastCall(names::cmd::livetv_guide)->args.value("ids").toArray().size(), 8);
    for (int row = 0; row < 20; ++row) // scrolling back asks nothing
        g->want(row);
    clock.advanceMs(60);
    EXPECT_EQ(core.callsOf(names::cmd::livetv_guide), 2);
    EXPECT_EQ(g->requests(), 2);
}

// A guide the core is still reading (after a restart, a large cached guide) or a failed request
// answers nothing for good: the rows stay unanswered, and once the core has read its guide every
// row asked so far is asked again, in one request, and fills.
TEST_F(Guide, AnUnansweredRowIsAskedAgainWhenTheGuideChanges) {
    auto g = make(3);
    g->want(0);
    g->want(1);
    clock.advanceMs(60);
    answer(names::cmd::livetv_guide, tl::unexpected(QString("The guide is still loading.")));
    for (int row : {0, 1})
        EXPECT_FALSE(g->data(g->index(row), LiveGuideModel::AnsweredRole).toBool()) << row;
    g->want(0); // scrolling over it again asks nothing until the guide changes
    clock.advanceMs(60);
    EXPECT_EQ(core.callsOf(names::cmd::livetv_guide), 1);

    core.emitEvent("livetvChannels", QJsonObject{});
    answer(names::cmd::livetv_channels,
           channelsReply({channel("c0", "Ch 0"), channel("c1", "Ch 1"), channel("c2", "Ch 2")}));
    clock.advanceMs(60);
    ASSERT_EQ(core.callsOf(names::cmd::livetv_guide), 2);
    EXPECT_EQ(lastCall(names::cmd::livetv_guide)->args.value("ids").toArray(),
              QJsonArray({"c0", "c1"}));
    answer(names::cmd::livetv_guide,
           QJsonObject{{"c0", QJsonArray{program(from, from.addSecs(1800), "News")}}});
    EXPECT_EQ(blocks(*g, 0).size(), 1);
    // c1 left out of a real answer: it has no guide, and says so.
    EXPECT_TRUE(g->data(g->index(1), LiveGuideModel::AnsweredRole).toBool());
    EXPECT_TRUE(blocks(*g, 1).isEmpty());
    EXPECT_FALSE(g->data(g->index(2), LiveGuideModel::AnsweredRole).toBool());
}

// A new list arrives with its guide in one answer: the rows made for the list ask, then the
// guide's change asks again what was asked; ids still waiting for the batch go once.
TEST_F(Guide, ARowWaitingForItsBatchIsAskedOnceWhenTheGuideChanges) {
    auto g = make(3);
    g->want(0);
    g->want(1);
    core.emitEvent("livetvChannels", QJsonObject{});
    answer(names::cmd::livetv_channels,
           channelsReply({channel("c0", "Ch 0"), channel("c1", "Ch 1"), channel("c2", "Ch 2")}));
    clock.advanceMs(60);
    ASSERT_EQ(core.callsOf(names::cmd::livetv_guide), 1);
    EXPECT_EQ(lastCall(names::cmd::livetv_guide)->args.value("ids").toArray(),
              QJsonArray({"c0", "c1"}));
    EXPECT_EQ(g->sentIds(), 2);
}

TEST_F(Guide, AnAnswerAfterTheGuideHasGoneIsDropped) {
    auto g = make(1);
    g->want(0);
    g.reset(); // the batch timer goes with it
    clock.advanceMs(60);
    EXPECT_EQ(core.callsOf(names::cmd::livetv_guide), 0);
    auto h = make(1);
    h->want(0);
    clock.advanceMs(60);
    h.reset();
    EXPECT_TRUE(answer(names::cmd::livetv_guide, QJsonObject{{"c0", QJsonArray{}}}));
}

TEST_F(Guide, AMovedWindowIsAFreshGuideOnTheSameRows) {
    auto g = make(2);
    int moved = 0;
    QObject::connect(g.get(), &LiveGuideModel::windowMoved, [&] { ++moved; });
    g->want(0);
    clock.advanceMs(60);
    answer(names::cmd::livetv_guide, tl::unexpected(QString("The guide couldn't be read.")));
    g->want(1);
    clock.advanceMs(60); // still on its way when the window moves

    const QDateTime earlier = from.addSecs(-7200);
    g->setWindow(earlier, to.addSecs(-7200));
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(g->count(), 2);
    EXPECT_EQ(g->requests(), 0);
    EXPECT_FALSE(g->asked("c0")); // the failure was the old window's
    EXPECT_FALSE(g->data(g->index(0), LiveGuideModel::AnsweredRole).toBool());
    EXPECT_EQ(g->labels()[0].toMap()["text"].toString(), "11:30");
    // The old window's answer finds nothing to fill.
    answer(names::cmd::livetv_guide, QJsonObject{{"c1", QJsonArray{program(from, to, "Old")}}});
    EXPECT_FALSE(g->data(g->index(1), LiveGuideModel::AnsweredRole).toBool());

    g->want(0); // what the built rows do on windowMoved
    g->want(1);
    clock.advanceMs(60);
    ASSERT_EQ(core.callsOf(names::cmd::livetv_guide), 3);
    EXPECT_EQ(lastCall(names::cmd::livetv_guide)->args.value("ids").toArray().size(), 2);
    EXPECT_EQ(lastCall(names::cmd::livetv_guide)->args.value("from").toInteger(),
              earlier.toMSecsSinceEpoch());
    answer(names::cmd::livetv_guide,
           QJsonObject{{"c0", QJsonArray{program(earlier, earlier.addSecs(3600), "Morning")}},
                       {"c1", QJsonArray{}}});
    const QVariantList b = blocks(*g, 0);
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b[0].toMap()["title"].toString(), "Morning");
    EXPECT_DOUBLE_EQ(b[0].toMap()["width"].toDouble(), 300 - 3);
    g->setWindow(earlier, to.addSecs(-7200)); // the same window changes nothing
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(blocks(*g, 0).size(), 1);
}

TEST_F(Guide, OpenRules) {
    now = from.addSecs(3600); // 14:30
    auto g = make(2);
    g->want(0);
    g->want(1);
    clock.advanceMs(60);
    QJsonArray c0{program(now.addSecs(-5400), now.addSecs(-3000), "Catch me", true),
                  program(now.addSecs(-3000), now.addSecs(-1800), "Gone"),
                  program(now.addSecs(-60), now.addSecs(1800), "On now"),
                  program(now.addSecs(90), now.addSecs(1800), "Soon", false, "About it")};
    answer(names::cmd::livetv_guide, QJsonObject{{"c0", c0}, {"c1", QJsonArray{}}});

    EXPECT_TRUE(g->open(0, 0).isEmpty());
    EXPECT_EQ(g->lastOpened(), LiveGuideModel::Opened::catchup);
    ASSERT_FALSE(nav.stack.isEmpty());
    auto* catchup = qobject_cast<LiveRoute*>(nav.stack.back());
    ASSERT_NE(catchup, nullptr);
    EXPECT_EQ(catchup->title().toString(), "Catch me");
    EXPECT_EQ(catchup->channels(), (QStringList{"c0", "c1"}));
    EXPECT_EQ(catchup->start(), now.addSecs(-5400));

    const QVariantMap gone = g->open(0, 1);
    EXPECT_EQ(g->lastOpened(), LiveGuideModel::Opened::dialog);
    EXPECT_EQ(gone["note"].toString(), "This channel can't play programmes that already aired.");
    EXPECT_EQ(gone["heading"].toString(), "Ch 0");

    const QVariantMap soon = g->open(0, 3);
    EXPECT_EQ(soon["times"].toString(), QString("14:31\u201315:00  \u00B7  starts in 1 min"));
    EXPECT_EQ(soon["desc"].toString(), "About it");
    EXPECT_EQ(soon["note"].toString(), "");

    g->open(0, 2); // on now: a live route on this channel
    EXPECT_EQ(g->lastOpened(), LiveGuideModel::Opened::playedLive);
    auto* live = qobject_cast<LiveRoute*>(nav.stack.back());
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->live());
    EXPECT_EQ(live->identity(), "live c0 null");

    nav.enterLivePip(); // the same channel in the mini player comes back without a new tune
    const auto before = nav.stack.size();
    g->play(0);
    EXPECT_EQ(g->lastOpened(), LiveGuideModel::Opened::backToMiniPlayer);
    EXPECT_EQ(nav.exits, 1);
    EXPECT_EQ(nav.stack.size(), before + 1);
    nav.enterLivePip();
    g->play(1); // another channel: a new player
    EXPECT_EQ(g->lastOpened(), LiveGuideModel::Opened::playedLive);
    EXPECT_EQ(qobject_cast<LiveRoute*>(nav.stack.back())->id(), "c1");
    EXPECT_EQ(nav.livePipRoute, nullptr);
}

TEST_F(Guide, TheNowLineAfterOneAndTwoEarlier) {
    core.emitEvent("livetv",
                   QJsonObject{{"sources", QJsonArray{QJsonObject{{"id", "s"}, {"kind", "m3u"}}}}});
    LiveTvScreenModel screen(env);
    screen.start();
    answer(names::cmd::livetv_channels, channelsReply({channel("a", "A")}));
    ASSERT_NE(screen.guide(), nullptr);
    screen.guide()->setTimelineWidth(1200);
    EXPECT_DOUBLE_EQ(screen.guide()->nowX(), 250 + 200); // 14:10 in 13:30–17:30
    screen.earlier();
    screen.guide()->setTimelineWidth(1200);
    EXPECT_DOUBLE_EQ(screen.guide()->nowX(), 250 + 800);
    screen.earlier();
    screen.guide()->setTimelineWidth(1200);
    EXPECT_LT(screen.guide()->nowX(), 0);
}

} // namespace
} // namespace vt::livetv
