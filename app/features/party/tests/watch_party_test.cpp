// WatchParty on a scripted core and virtual time: what each operation sends, how poll answers
// change the membership and the chat, and answers that arrive late or out of order.
#include "features/party/watch_party.h"
#include "features/streams/play_starter.h"
#include "features/streams/player_route.h"
#include "testing/feature_fakes.h"
#include "testing/input_fakes.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <deque>

namespace vt::party {
namespace {

using Reply = tl::expected<QJsonValue, QString>;

// A core whose party requests wait until the test answers them, in any order.
class PartyCore final : public CoreLink {
  public:
    // Only the entries in waiting carry a usable done; the copies kept in all and sent have an
    // empty one and can't be answered.
    struct Call {
        QString command;
        QJsonObject args;
        CoreLink::Reply done;
    };
    void on(const QString& event, Handler handler) override {
        handlers[event].push_back(std::move(handler));
    }
    // Undefined stands for an event that has had no value yet, unless a test puts one into
    // lastValues.
    QJsonValue last(const QString& event) const override {
        return lastValues.value(event, QJsonValue::Undefined);
    }
    // Commands that expect no answer, such as a host's reports, are kept apart from calls, so a
    // test can tell which way a request went.
    void send(const QString& command, const QJsonObject& args) override {
        sent.push_back({command, args, {}});
    }
    // Logged twice: all keeps the record after the call is taken or waiting is cleared, so count()
    // still sees it. Nothing is answered from inside call(), so the answer's timing is entirely
    // the test's.
    void call(const QString& command, const QJsonObject& args, CoreLink::Reply done) override {
        all.push_back({command, args, {}});
        waiting.push_back({command, args, std::move(done)});
    }
    void emitEvent(const QString& event, const QJsonValue& value) {
        for (auto& h : handlers[event])
            h(value);
    }
    // The oldest waiting call of command (and party action, when given), taken off the queue.
    std::optional<Call> take(const QString& command, const QString& action = {}) {
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            if (it->command != command) continue;
            if (!action.isEmpty() && it->args.value("action") != action) continue;
            // Moved out before the erase, which invalidates the iterator. The call has also left
            // the queue before its done runs, and that matters because an answer may queue a new
            // call, as a chat's answer queues a poll.
            Call c = std::move(*it);
            waiting.erase(it);
            return c;
        }
        return std::nullopt;
    }
    // Counts requests ever made, answered or not, over both calls and sends.
    int count(const QString& action) const {
        int n = 0;
        for (const auto& c : all)
            n += c.command == names::cmd::party_call && c.args.value("action") == action;
        for (const auto& c : sent)
            n += c.command == names::cmd::party_call && c.args.value("action") == action;
        return n;
    }

    QMap<QString, QJsonValue> lastValues;
    std::vector<Call> all, sent;
    // Clearing this drops requests without running their done, which leaves them unanswered for
    // good.
    std::deque<Call> waiting;
    std::map<QString, std::vector<Handler>> handlers;
};

// Records each route with the way it was opened and keeps it alive for the checks. top doesn't
// follow the pushes; a test sets it to say what is on screen.
class PartyNav final : public test::QuietNav {
  public:
    RouteKind::Kind topKind() const override { return top; }
    void push(AppRoute* route) override { opened.push_back({"push", own(route)}); }
    void replace(AppRoute* route) override { opened.push_back({"replace", own(route)}); }
    static std::shared_ptr<PlayerRoute> own(AppRoute* route) {
        return std::shared_ptr<PlayerRoute>(qobject_cast<PlayerRoute*>(route));
    }

    RouteKind::Kind top = RouteKind::main;
    std::vector<std::pair<QString, std::shared_ptr<PlayerRoute>>> opened;
};

// Every video belongs to the same show, so two of them differ only by videoId and label.
QJsonObject video(const QString& id, const QString& label = {}) {
    return {{"meta", QJsonObject{{"id", "tt1"}, {"type", "series"}, {"name", "Show"}}},
            {"videoId", id},
            {"episodeLabel", label.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(label)}};
}

// Ids run from `from` to from + count - 1 and each text is its id, so messages(151, 3) gives 151,
// 152 and 153 and a row's text tells which message it is.
QJsonArray messages(int from, int count) {
    QJsonArray out;
    for (int i = from; i < from + count; ++i)
        out.append(QJsonObject{{"id", i}, {"from", "Bo"}, {"text", QString::number(i)}});
    return out;
}

// An empty list leaves the "messages" key out altogether, the case of a poll with nothing new.
QJsonObject pollReply(const QJsonObject& party, const QJsonArray& list = {}) {
    QJsonObject out{{"party", party}};
    if (!list.isEmpty()) out.insert("messages", list);
    return out;
}

class WatchPartyTest : public ::testing::Test {
  protected:
    // This body runs after the members are built, so party already exists when the profile is
    // stored and no event announces it. The name "Ann" in the requests therefore has to be read
    // when a party is started or joined.
    WatchPartyTest() {
        core.lastValues[names::event::profiles] =
            QJsonObject{{"list", QJsonArray()},
                        {"current", QJsonObject{{"id", "p1"}, {"name", "Ann"}, {"kids", false}}}};
    }
    // Answers the oldest waiting party call of that action. False means there was none; with
    // several polls waiting, tests clear the queue first so that the answer reaches the one they
    // mean.
    bool answer(const QString& action, Reply reply) {
        auto c = core.take(names::cmd::party_call, action);
        if (!c) return false;
        c->done(std::move(reply));
        return true;
    }
    // The default state has no video, so the join completes with its answer. With a video it
    // completes only once the search for a stream has ended. joined isn't reset between calls.
    void joinAsGuest(const QJsonObject& state = {{"members", QJsonArray()}}) {
        party.join("  abcdef ", {}, [this](std::optional<QString> e) {
            joined = true;
            joinError = e;
        });
        ASSERT_TRUE(answer("join", QJsonObject{{"memberId", "m2"}, {"party", state}}));
    }
    // The route is gone when this returns, so the party can't lean on it after the create's
    // answer.
    void host() {
        PlayerRoute route;
        route.videoId = "tt1:1:1";
        party.start(route, 12'345, true, [this](auto code) { started = code; });
        ASSERT_TRUE(answer("create",
                           QJsonObject{{"code", "QWERTY"}, {"hostKey", "hk"}, {"memberId", "m1"}}));
    }

    PartyCore core;
    input::test::FakeClock clock;
    streams::StreamTokens tokens;
    streams::TokenEvents playStatus{core, names::event::playStatus};
    streams::PlayStarter starter{core, tokens, playStatus};
    PartyNav nav;
    FeatureHost featureHost;
    FeatureShared shared;
    FeatureEnv env{core,
                   clock,
                   nav,
                   featureHost,
                   [](const QString&) { return true; },
                   [] { return QDateTime(); },
                   shared};
    // Declared after the core, clock, starter and env it works with, so that it is destroyed
    // before them.
    WatchParty party{env, starter};
    bool joined = false;
    std::optional<QString> joinError;
    std::optional<tl::expected<QString, QString>> started;
};

TEST_F(WatchPartyTest, StartHostsAndPollsEveryOneAndAHalfSeconds) {
    host();
    ASSERT_TRUE(started && *started);
    EXPECT_EQ(**started, "QWERTY");
    const auto& create = core.all.front().args;
    EXPECT_EQ(create.value("name"), "Ann");
    // Positions come in as milliseconds and go to the server as seconds: 12'345 becomes 12.345.
    EXPECT_EQ(create.value("position").toDouble(), 12.345);
    EXPECT_EQ(create.value("playing"), true);
    EXPECT_EQ(create.value("video").toObject().value("videoId"), "tt1:1:1");
    EXPECT_TRUE(party.isHost());
    EXPECT_EQ(core.count("poll"), 1); // at once
    // The first poll has to be answered, or the tick at 1500 ms would be skipped and the count
    // would stay at 1.
    answer("poll", pollReply({}));
    clock.advanceMs(1500);
    EXPECT_EQ(core.count("poll"), 2);
    party.leave();
    EXPECT_FALSE(party.polling());
}

TEST_F(WatchPartyTest, AFailedOrIncompleteCreateChangesNothing) {
    PlayerRoute route;
    for (const Reply& reply :
         {Reply(tl::unexpected(QString("Couldn't reach the watch party server."))),
          Reply(QJsonObject{{"code", "QWERTY"}, {"memberId", "m1"}})}) {
        std::optional<tl::expected<QString, QString>> out;
        party.start(route, 0, false, [&](auto r) { out = r; });
        answer("create", reply);
        ASSERT_TRUE(out);
        // The second reply is a success that lacks the host key. A host's reports carry that key,
        // so without it the start counts as failed.
        EXPECT_FALSE(*out);
        EXPECT_FALSE(party.inParty());
        EXPECT_FALSE(party.polling());
    }
    EXPECT_EQ(core.count("poll"), 0);
}

TEST_F(WatchPartyTest, JoinTrimsAndUpperCasesTheCode) {
    joinAsGuest();
    EXPECT_EQ(core.all.front().args.value("code"), "ABCDEF");
    EXPECT_EQ(core.all.front().args.value("name"), "Ann");
    EXPECT_EQ(party.code(), "ABCDEF");
    EXPECT_FALSE(party.isHost());
    EXPECT_TRUE(joined); // no video yet: joined, nothing opened
    EXPECT_FALSE(joinError);
    EXPECT_TRUE(nav.opened.empty());
    // since is the newest message id already held, 0 for a new member.
    EXPECT_EQ(core.take(names::cmd::party_call, "poll")->args.value("since").toInteger(), 0);
    // The members as the chat lists them.
    joinAsGuest({{"members", QJsonArray{QJsonObject{{"name", "Ann"}, {"host", true}},
                                        QJsonObject{{"name", "Bo"}}}}});
    // Taken from the join's own state, before any poll has answered. A member without a host flag
    // is listed by name alone.
    EXPECT_EQ(party.memberLine(), "Ann (host), Bo");
    party.leave();
    EXPECT_EQ(party.memberLine(), "");
}

TEST_F(WatchPartyTest, MessagesKeepTheNewestHundred) {
    joinAsGuest();
    answer("poll", pollReply({}, messages(1, 150)));
    // Of ids 1 to 150 the oldest 50 are dropped, which leaves 51 to 150.
    ASSERT_EQ(party.messageList().size(), 100);
    EXPECT_EQ(party.messageList().first().toObject().value("id").toInt(), 51);
    EXPECT_EQ(party.lastId(), 150);
    party.pollNow();
    EXPECT_EQ(core.take(names::cmd::party_call, "poll")->args.value("since").toInteger(), 150)
        << "the next poll asks from the newest id";
    // Leaves nothing older in the queue, so the answer below can only reach the poll sent next.
    core.waiting.clear();
    party.pollNow();
    answer("poll", pollReply({}, messages(151, 3)));
    ASSERT_EQ(party.messageList().size(), 100);
    // 100 + 3 messages push out 51, 52 and 53, so the list now begins at 54.
    EXPECT_EQ(party.messageList().first().toObject().value("id").toInt(), 54);
    EXPECT_EQ(party.messageList().last().toObject().value("id").toInt(), 153);
    // The chat panel's rows follow, newest first.
    auto* lines = party.chatLines();
    ASSERT_EQ(lines->rowCount(), 100);
    EXPECT_EQ(lines->data(lines->index(0, 0), PartyMessages::LineRole), "153");
    // Rows run against the list's order: row 0 is its last message and row 99 its first, 153 - 99
    // = 54.
    EXPECT_EQ(lines->data(lines->index(99, 0), PartyMessages::LineRole), "54");
    EXPECT_EQ(lines->data(lines->index(0, 0), PartyMessages::SenderRole), "Bo");
    // A poll without "messages" keeps the list and the newest id.
    party.pollNow();
    answer("poll", pollReply({}));
    EXPECT_EQ(party.messageList().size(), 100);
    EXPECT_EQ(party.lastId(), 153);
}

TEST_F(WatchPartyTest, EndedStopsAGuestButNotTheHost) {
    joinAsGuest();
    answer("poll", pollReply({}, messages(1, 2)));
    party.pollNow();
    answer("poll", pollReply({{"ended", true}}));
    EXPECT_FALSE(party.inParty());
    EXPECT_FALSE(party.polling());
    EXPECT_FALSE(party.partyObject());
    EXPECT_EQ(party.messageList().size(), 2) << "the chat stays readable";
    // The party has ended at the server already, so a guest clears its own side and sends no
    // leave.
    EXPECT_EQ(core.count("leave"), 0);

    host();
    // The same state that ended the guest's membership is ignored by the host, who goes on
    // polling.
    answer("poll", pollReply({{"ended", true}}));
    EXPECT_TRUE(party.inParty());
    EXPECT_TRUE(party.polling());
}

// Both failures arrive as plain strings and differ only in their wording, so it is this exact
// sentence that ends a membership. Any other failure is taken as passing, and the next poll tries
// again.
TEST_F(WatchPartyTest, APollFailureEndsTheMembershipOnlyWhenThePartyIsGone) {
    joinAsGuest();
    answer("poll", tl::unexpected(QString("The party server answered 502")));
    EXPECT_TRUE(party.inParty());
    party.pollNow();
    answer("poll", tl::unexpected(QString("No party with that code.")));
    EXPECT_FALSE(party.inParty());
    EXPECT_EQ(core.count("leave"), 0);
}

TEST_F(WatchPartyTest, HostPositionRunsOnOnlyWhileTheHostPlays) {
    EXPECT_FALSE(party.hostPosition());
    joinAsGuest();
    answer("poll", pollReply({{"position", 600.0}, {"playing", false}}));
    clock.advanceMs(5000);
    EXPECT_EQ(party.hostPosition(), 600.0);
    // The 5 s above let the timer send another poll, which still waits. Without the clear, the
    // answer would go to that one instead of the poll sent here.
    core.waiting.clear();
    party.pollNow();
    answer("poll", pollReply({{"position", 600.0}, {"playing", true}}));
    clock.advanceMs(1200);
    // 600 + 1.2 s since the answer. The 1200 ms stay below the 1500 ms tick, so no further poll
    // goes out in between.
    EXPECT_DOUBLE_EQ(*party.hostPosition(), 601.2);
    party.leave();
    EXPECT_FALSE(party.hostPosition());
}

TEST_F(WatchPartyTest, WhatSendsNothing) {
    PlayerRoute route;
    party.leave(); // outside a party
    party.chat("hi");
    joinAsGuest();
    core.waiting.clear();
    // Taken after the join, whose own call and first poll are already in the log.
    const auto before = core.all.size();
    party.report(route, 1000, true); // a guest doesn't report
    party.chat("   ");               // spaces: no message and no poll
    EXPECT_EQ(core.all.size(), before);
    // Reports go out through send and would not show in all, so both logs are checked.
    EXPECT_TRUE(core.sent.empty());
    EXPECT_EQ(core.count("leave"), 0);
}

TEST_F(WatchPartyTest, ReportChatAndLeave) {
    host();
    core.waiting.clear();
    PlayerRoute route;
    route.videoId = "tt1:1:2";
    route.episodeLabel = "S1 E2";
    party.report(route, 61'500, false);
    // A report is sent without waiting for an answer, so a lost one is simply followed by the
    // next.
    ASSERT_EQ(core.sent.size(), 1u);
    const auto state = core.sent.front().args;
    EXPECT_EQ(state.value("action"), "state");
    EXPECT_EQ(state.value("hostKey"), "hk");
    EXPECT_EQ(state.value("position").toDouble(), 61.5);
    EXPECT_EQ(state.value("video").toObject().value("episodeLabel"), "S1 E2");

    party.chat("  hello  ");
    auto chat = core.take(names::cmd::party_call, "chat");
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->args.value("text"), "hello");
    // This one is the poll made at the start. The chat's own poll goes out only when the chat is
    // answered, so that it can bring back the new line.
    EXPECT_EQ(core.count("poll"), 1);
    chat->done(tl::unexpected(QString("The party server answered 500")));
    EXPECT_EQ(core.count("poll"), 2) << "a poll follows the chat, also after a failure";

    party.leave();
    EXPECT_FALSE(party.inParty()); // cleared before the server answers
    auto leave = core.take(names::cmd::party_call, "leave");
    ASSERT_TRUE(leave);
    // The request still names the party and the member although the membership is already cleared,
    // so these have to be copied into it before the clearing.
    EXPECT_EQ(leave->args.value("code"), "QWERTY");
    EXPECT_EQ(leave->args.value("memberId"), "m1");
}

TEST_F(WatchPartyTest, OverlappingPollsShowEachMessageOnceAndNeverGoBack) {
    joinAsGuest();
    // Taken but not answered: for the party this poll is still under way until its done is run
    // below.
    auto first = core.take(names::cmd::party_call, "poll"); // in flight...
    clock.advanceMs(1500);
    EXPECT_EQ(core.count("poll"), 1) << "a tick is skipped while a poll waits";
    party.chat("hi"); // the chat's own poll overlaps the first
    answer("chat", QJsonObject{});
    auto second = core.take(names::cmd::party_call, "poll");
    ASSERT_TRUE(first && second);
    // Nothing has been received yet, so both polls ask from the same id and their answers overlap.
    EXPECT_EQ(second->args.value("since"), first->args.value("since"));
    // The newer answers first, then the late one with the same messages and an older state.
    second->done(pollReply({{"position", 300.0}, {"playing", true}}, messages(1, 3)));
    // Ids 1 and 2 are already in the list and are skipped, so it stays at 3 messages rather than
    // 5. The 290 s state belongs to the older request and must not replace 300, or a guest could
    // be pulled back.
    first->done(pollReply({{"position", 290.0}, {"playing", true}}, messages(1, 2)));
    EXPECT_EQ(party.messageList().size(), 3);
    EXPECT_EQ(party.lastId(), 3);
    EXPECT_EQ(party.partyObject()->value("position").toDouble(), 300.0);
    // A late answer from the membership before doesn't reach this one.
    party.pollNow();
    auto stale = core.take(names::cmd::party_call, "poll");
    // The new membership has the same code and member id as the old one, so those can't tell the
    // late answer apart; it has to be tied to the membership it was asked in.
    joinAsGuest();
    stale->done(pollReply({{"position", 10.0}}, messages(1, 50)));
    EXPECT_TRUE(party.messageList().isEmpty());
}

TEST_F(WatchPartyTest, PlayPartyVideoOpensTheIntegratedPlayerAtTheHostsLastReport) {
    // False means that no search was started.
    EXPECT_FALSE(party.playPartyVideo({}, [](auto) {})) << "no party";
    joinAsGuest(QJsonObject{{"video", video("tt1:1:3", "S1 E3")}, {"position", 75.4321}});
    // The starter looks for a download first, then asks for the best stream.
    core.take(names::cmd::downloads_local)->done(QJsonValue(QString()));
    auto best = core.take(names::cmd::play_best);
    ASSERT_TRUE(best);
    // The starter asks for the stream only after the download lookup has been answered, so the two
    // calls must be taken in this order.
    EXPECT_EQ(best->args.value("videoId"), "tt1:1:3");
    best->done(QJsonObject{{"ok", true},
                           {"url", "http://127.0.0.1:9/v.mkv"},
                           {"title", "1080p"},
                           {"headers", QJsonObject{{"A", "b"}}}});
    ASSERT_EQ(nav.opened.size(), 1u);
    EXPECT_EQ(nav.opened[0].first, "push");
    const auto& route = *nav.opened[0].second;
    EXPECT_EQ(route.external, "") << "the integrated player, whatever the user's choice";
    // 75.4321 s is 75432.1 ms, kept as whole milliseconds.
    EXPECT_EQ(route.startMs.toLongLong(), 75'432);
    EXPECT_EQ(route.episodeLabel, "S1 E3");
    EXPECT_EQ(route.url, "http://127.0.0.1:9/v.mkv");
    // The join's callback has come only now, with the player opened.
    EXPECT_TRUE(joined);
    EXPECT_FALSE(joinError);

    // With a player on top it is replaced; a failed search is the failure's sentence.
    nav.top = RouteKind::player;
    std::vector<std::optional<QString>> outcomes;
    for (const QJsonObject& answerOf :
         {QJsonObject{{"ok", true}, {"url", "http://x/2"}}, QJsonObject{{"ok", false}},
          QJsonObject{{"ok", false}, {"message", "No streams."}}}) {
        // Three rounds: a stream that opens, a failure without a message, which gets the standard
        // sentence, and a failure with its own message, which is passed on. An empty outcome means
        // success.
        ASSERT_TRUE(party.playPartyVideo({}, [&](auto e) { outcomes.push_back(e); }));
        core.take(names::cmd::downloads_local)->done(QJsonValue(QString()));
        core.take(names::cmd::play_best)->done(answerOf);
    }
    // One route from the join and one from the first round; the two failed searches opened
    // nothing.
    ASSERT_EQ(nav.opened.size(), 2u);
    EXPECT_EQ(nav.opened[1].first, "replace");
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_FALSE(outcomes[0]);
    EXPECT_EQ(outcomes[1], "Couldn't find a source for this video.");
    EXPECT_EQ(outcomes[2], "No streams.");
    EXPECT_TRUE(party.inParty()) << "a video that didn't open leaves the membership";
}

} // namespace
} // namespace vt::party
