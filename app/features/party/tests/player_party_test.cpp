// The player's part in a watch party on a playback session (the player tests' rig) and a
// WatchParty on the same scripted core: the party control and T, the chat's hold on keys and
// Back, chat notes, a guest following the host, and a host's reports.
#include "features/party/player_party.h"
#include "features/party/watch_party.h"
#include "features/player/tests/session_rig.h"
#include "features/streams/play_starter.h"
#include "vantrel_names.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::player::test {
namespace {

using party::PlayerParty;

// A party's state as the join's and the polls' answers carry it, with position in seconds. An
// empty label goes out as JSON null rather than as an empty string, and the member list is always
// empty.
QJsonObject hostState(const QString& videoId, double position, bool playing,
                      const QString& label = {}) {
    return {{"video", QJsonObject{{"meta", kMovie},
                                  {"videoId", videoId},
                                  {"episodeLabel", label.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                   : QJsonValue(label)}}},
            {"position", position},
            {"playing", playing},
            {"members", QJsonArray()}};
}

// The members from env to watch each lean on ones declared before them, so their order matters.
// control comes last and is therefore destroyed first: it holds watch as a raw pointer, which must
// not outlive its target. The session belongs to the base and outlives both.
struct PartyRig : Rig {
    FeatureEnv env = host.env(core, clock);
    streams::StreamTokens tokens;
    streams::TokenEvents playStatus{core, names::event::playStatus};
    streams::PlayStarter starter{core, tokens, playStatus};
    party::WatchParty watch{env, starter};
    PlayerParty control;

    // The party is set before the session, since a control without one falls back to the party of
    // the session's env. The player stands at 60 s and stays there while the virtual clock moves,
    // so gaps in these tests are measured from 60.
    PartyRig() {
        control.setParty(&watch);
        playing(*this, 60, 3600);
        control.setSession(session.get());
    }
    // Joins as guest; the party's first state comes with the join's answer.
    void join(const QJsonObject& state) {
        watch.join("ABCDEF", {}, [](auto) {});
        reply(names::cmd::party_call, QJsonObject{{"memberId", "m2"}, {"party", state}});
        core.pending.clear(); // the first poll and the opening of the video wait forever
    }
    // One poll answered with the host's state (and messages).
    void poll(const QJsonObject& state, const QJsonArray& messages = {}) {
        // pollNow sends even though the join's first poll was dropped without an answer; only the
        // timer's polls wait for the one before.
        watch.pollNow();
        reply(names::cmd::party_call, QJsonObject{{"party", state}, {"messages", messages}});
    }
    // Filters by action because polls, chat and reports all travel under the one party command.
    int partySends(const QString& action) const {
        int n = 0;
        for (const auto& s : core.sent)
            n += s.command == names::cmd::party_call && s.args.value("action") == action;
        return n;
    }
};

TEST(PlayerParty, TheControlAndTOpenTheDialogOutsideAPartyAndTheChatInOne) {
    PartyRig rig;
    auto& overlay = rig.session->overlay();
    QSignalSpy asked(&overlay, &PlayerOverlay::partyRequested);
    EXPECT_TRUE(overlay.key(Qt::Key_T, true, false, false));
    EXPECT_TRUE(overlay.activate("party"));
    // The key and the control only raise the request. Nothing in this test answers the signal, so
    // openParty is called by hand below.
    EXPECT_EQ(asked.count(), 2);
    // Reads the controls afresh at each call, as the tooltip and the dot change with the
    // membership. Without a party control the map is empty and the tooltip checks fail.
    const auto control = [&] {
        for (const QVariant& c : overlay.controls())
            if (c.toMap().value("slot") == "party") return c.toMap();
        return QVariantMap();
    };
    EXPECT_EQ(control().value("tooltip"), "Watch party: watch with friends (T)");
    EXPECT_FALSE(control().value("dot").toBool());

    EXPECT_TRUE(rig.control.openParty()) << "not in a party: the dialog";
    EXPECT_TRUE(overlay.dialogOpen());
    rig.control.dialogClosed();
    EXPECT_FALSE(overlay.dialogOpen());

    // The host is on this session's video at the player's own position, so joining causes neither
    // a seek nor a move.
    rig.join(hostState("tt2", 60, true));
    EXPECT_EQ(control().value("tooltip"), "Watch party chat (T)");
    EXPECT_TRUE(control().value("dot").toBool());
    EXPECT_FALSE(rig.control.openParty()) << "in a party: the chat";
    EXPECT_TRUE(rig.control.chatOpen());
    // The chat takes the keys and the remote; Back closes it.
    EXPECT_FALSE(overlay.key(Qt::Key_T, true, false, false));
    // False means the overlay left the key alone, so that it can reach the chat's text box.
    EXPECT_FALSE(overlay.key(Qt::Key_Left, true, false, false));
    EXPECT_FALSE(overlay.onRemote(RemoteCommand::left));
    QSignalSpy closing(&overlay, &PlayerOverlay::chatCloseRequested);
    EXPECT_TRUE(overlay.onBack());
    // Back only asks for the close. No one acts on the signal here, so the control still counts
    // the chat as open, which the last check needs.
    EXPECT_EQ(closing.count(), 1);
    EXPECT_TRUE(rig.control.openParty()) << "with the chat open: the dialog";
}

TEST(PlayerParty, NewMessagesShowAsNotesOnlyWhileTheChatIsClosed) {
    PartyRig rig;
    rig.join(hostState("tt2", 60, true));
    const auto state = hostState("tt2", 60, true);
    rig.poll(state, {QJsonObject{{"id", 1}, {"from", ""}, {"text", "Bo joined the party"}},
                     QJsonObject{{"id", 2}, {"from", "Bo"}, {"text", "hi"}}});
    // A message with a sender shows as "Bo: hi"; one with an empty sender, as in the next poll,
    // shows its text alone.
    EXPECT_EQ(rig.session->overlay().note(), "Bo: hi");
    rig.poll(state, {QJsonObject{{"id", 3}, {"from", ""}, {"text", "Cy joined the party"}}});
    EXPECT_EQ(rig.session->overlay().note(), "Cy joined the party");
    // A marker: any note raised by a later message would replace it. The poll after closeChat
    // brings nothing new and shows that messages which arrived with the chat open count as seen.
    rig.session->overlay().showNote("other");
    rig.control.openParty(); // the chat
    rig.poll(state, {QJsonObject{{"id", 4}, {"from", "Bo"}, {"text", "seen in the chat"}}});
    rig.control.closeChat();
    rig.poll(state);
    EXPECT_EQ(rig.session->overlay().note(), "other") << "nothing raised or replayed";
}

TEST(PlayerParty, AGuestFollowsTheHostsPositionAndPlayState) {
    PartyRig rig;
    rig.join(hostState("tt2", 63.0, true)); // 3 s ahead
    // 63 - 60 = 3 s is over the 2.5 s limit, so the player is sent to the host's position, 63 *
    // 1000 ms.
    EXPECT_TRUE(rig.player->log.contains("seek 63000"));
    rig.player->log.clear();
    rig.poll(hostState("tt2", 62.0, true)); // 2 s apart: left alone
    EXPECT_FALSE(rig.player->log.join(",").contains("seek"));
    rig.poll(hostState("tt2", 61.5, false));
    EXPECT_TRUE(rig.player->log.contains("pause"));
    // The test delivers the player's event itself. The session now counts as paused, which is why
    // the last poll has to produce a play.
    rig.events().playingChanged(false);
    rig.player->log.clear();
    // While buffering, neither seeking nor play and pause.
    rig.events().bufferingChanged(true);
    rig.poll(hostState("tt2", 200.0, true));
    EXPECT_TRUE(rig.player->log.isEmpty());
    rig.events().bufferingChanged(false);
    // A different position from the poll before shows which answer the seek came from: 201000, not
    // 200000.
    rig.poll(hostState("tt2", 201.0, true));
    EXPECT_TRUE(rig.player->log.contains("seek 201000"));
    EXPECT_TRUE(rig.player->log.contains("play"));
}

TEST(PlayerParty, AGuestMovesOnWithTheHostAndAFailedMoveRestoresTheClose) {
    PartyRig rig;
    rig.join(hostState("tt2", 60, true));
    rig.poll(hostState("tt3", 5, true, "S1 E2"));
    EXPECT_EQ(rig.session->overlay().note(), QString::fromUtf8("The host moved on to S1 E2…"));
    EXPECT_TRUE(rig.control.followingHost());
    // The session is marked as handed off as soon as the move begins, before a source is found, so
    // a failed search has to take the mark back.
    EXPECT_TRUE(rig.session->handedOff());
    rig.poll(hostState("tt3", 7, true, "S1 E2"));
    // One move at a time: the search for the host's video runs once.
    rig.reply(names::cmd::downloads_local, QJsonValue(QString()));
    rig.reply(names::cmd::play_best, QJsonObject{{"ok", false}});
    EXPECT_FALSE(rig.control.followingHost());
    EXPECT_FALSE(rig.session->handedOff());
    EXPECT_EQ(rig.session->overlay().note(), "Couldn't find a source for this video.");
    // Had the second tt3 poll begun its own search, that search's first request would still be
    // waiting here.
    EXPECT_TRUE(rig.core.pending.empty());
    // Closing now restores what a player's close restores.
    const auto keeps = rig.sent(names::cmd::torrent_keepOnly).size();
    rig.session->close();
    EXPECT_EQ(rig.sent(names::cmd::torrent_keepOnly).size(), keeps + 1);
    EXPECT_EQ(rig.sent(names::cmd::display_restoreRate).size(), 1u);
}

TEST(PlayerParty, AHostReportsEveryTwoSecondsAndPlayingFalseAtTheClose) {
    PartyRig rig;
    rig.watch.start(rig.route, 60'000, true, [](auto) {});
    rig.reply(names::cmd::party_call,
              QJsonObject{{"code", "QWERTY"}, {"hostKey", "hk"}, {"memberId", "m1"}});
    rig.core.pending.clear();
    rig.clock.advanceMs(2000);
    EXPECT_EQ(rig.partySends("state"), 1);
    rig.clock.advanceMs(4000);
    // 2000 + 4000 ms make three ticks of 2 s.
    EXPECT_EQ(rig.partySends("state"), 3);
    rig.events().playingChanged(false); // with the session's own reports
    EXPECT_EQ(rig.partySends("state"), 4);
    rig.session->close();
    // An assertion that stops the test, since the search below is dereferenced and needs a party
    // call to find. It searches from the end because a close sends other commands too.
    ASSERT_EQ(rig.partySends("state"), 5);
    const auto last = std::find_if(rig.core.sent.rbegin(), rig.core.sent.rend(), [](const auto& s) {
        return s.command == names::cmd::party_call;
    });
    EXPECT_EQ(last->args.value("playing"), false);
    EXPECT_EQ(last->args.value("position").toDouble(), 60.0);
    rig.clock.advanceMs(4000);
    // Another 4 s would have added two reports had the timer survived the close.
    EXPECT_EQ(rig.partySends("state"), 5) << "no reports after the close";
}

} // namespace
} // namespace vt::player::test
