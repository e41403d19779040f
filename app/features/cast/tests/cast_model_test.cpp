// The cast screen's and the device picker's view models against a scripted core: what they send
// and when, the texts they show, the saves and reports, and the hand-back to the player.
#include "features/cast/cast_route.h"
#include "features/cast/cast_screen_model.h"
#include "features/cast/device_picker_model.h"
#include "frame/feature_env.h"
#include "state/records/title.h"
#include "testing/feature_fakes.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace vt::cast {
namespace {

using test::StackNav;

// Joins a scripted core, a fake navigation stack and a clock that stands still until a test moves
// it. Tests feed the model events and read back the commands it sent. Declare the rig before the
// model: the model holds a reference to the rig's environment, and its destructor still sends the
// closing commands through it.
struct Rig : test::FeatureRig<StackNav> {
    Rig() : FeatureRig(QDateTime(QDate(2026, 3, 10), QTime(20, 0))) {}

    // The route of a title cast to "Living Room TV".
    CastRoute* route(const QString& videoId = "tt0113277", const QString& episode = {}) {
        auto* player = new PlayerRoute;
        player->meta = MetaPreview(QJsonObject{{"id", "tt0113277"},
                                               {"type", "movie"},
                                               {"name", "Heat"},
                                               {"poster", "http://img/poster.jpg"},
                                               {"background", "http://img/backdrop.jpg"}});
        // Only the video id varies; the meta keeps its own id, so a test can pass an episode or a
        // cloud file without building another title.
        player->videoId = videoId;
        player->episodeLabel = episode;
        player->url = "http://10.0.0.2/heat.mp4";
        player->title = "Heat 1080p";
        player->headers = {{"User-Agent", "Vantrel"}};
        auto* r = new CastRoute(player,
                                QJsonObject{{"id", "tv-1"},
                                            {"name", "Living Room TV"},
                                            {"model", "Chromecast Ultra"},
                                            {"address", "10.0.0.5:8009"}},
                                90'000);
        // The rig keeps each route alive, since the model holds only a QPointer to it. Setting
        // nav.top to the route's seq puts its screen on top, which the model needs before it pops.
        routes.emplace_back(r);
        nav.top = r->seq();
        return r;
    }
    // Copies one command's sends in the order they went out, so index 0 is the first of that
    // command whatever came between. The copy doesn't grow: fetch it again after further events.
    std::vector<input::test::FakeCore::Sent> sentOf(const QString& command) const {
        std::vector<input::test::FakeCore::Sent> out;
        for (const auto& s : core.sent)
            if (s.command == command) out.push_back(s);
        return out;
    }
    // Tests read the model straight after this call, so they rely on the event being handled
    // before it returns.
    void event(const QJsonObject& value) { core.emitEvent("cast", value); }
    std::vector<std::unique_ptr<CastRoute>> routes;
};

// Fills in all the fields, with a null error unless one is given. A test of a missing field has to
// build its own object.
QJsonObject ev(const QString& state, double position, double duration, double volume = 1,
               const QJsonValue& error = QJsonValue()) {
    return {{"device", "Living Room TV"}, {"state", state},   {"position", position},
            {"duration", duration},       {"volume", volume}, {"error", error}};
}

TEST(CastScreen, StartsTheCastWithTheRoutesStream) {
    Rig rig;
    CastScreenModel model(rig.env, rig.route("tt1:1:2", "S1 E2"));
    // The second start() must add nothing, hence the single send expected below.
    model.start();
    model.start();
    const auto starts = rig.sentOf(vt::names::cmd::cast_start);
    ASSERT_EQ(starts.size(), 1u);
    // The whole object is compared, so an extra key fails too. The title is the meta's "Heat", not
    // the stream's "Heat 1080p"; the image is the backdrop though a poster exists; the route's
    // 90,000 ms pass unchanged.
    EXPECT_EQ(starts[0].args, (QJsonObject{{"address", "10.0.0.5:8009"},
                                           {"device", "Living Room TV"},
                                           {"url", "http://10.0.0.2/heat.mp4"},
                                           {"title", "Heat"},
                                           {"subtitle", "S1 E2"},
                                           {"image", "http://img/backdrop.jpg"},
                                           {"startMs", 90000}}));
    EXPECT_EQ(model.statusLine(), QString::fromUtf8("Connecting to Living Room TV…"));
    // A film: "subtitle" null.
    Rig film;
    CastScreenModel other(film.env, film.route());
    other.start();
    // A missing key would read as undefined, for which isNull() is false, so the key has to be
    // sent with a null value.
    EXPECT_TRUE(film.sentOf(vt::names::cmd::cast_start)[0].args.value("subtitle").isNull());
}

TEST(CastScreen, StatusLinesFollowTheState) {
    Rig rig;
    CastScreenModel model(rig.env, rig.route());
    model.start();
    // "idle" shares the line of "playing". "error" stands last because the checks after the loop
    // go on from that state.
    const std::pair<const char*, const char*> lines[] = {
        {"buffering", "Loading on Living Room TV…"},  {"paused", "Paused on Living Room TV"},
        {"playing", "Playing on Living Room TV"},     {"idle", "Playing on Living Room TV"},
        {"error", "Couldn't cast to Living Room TV"},
    };
    for (const auto& [state, line] : lines) {
        rig.event(ev(state, 1, 0));
        EXPECT_EQ(model.statusLine(), QString::fromUtf8(line)) << state;
    }
    rig.event(ev("error", 0, 0, 1, "Couldn't reach Living Room TV"));
    EXPECT_TRUE(model.hasError());
    EXPECT_EQ(model.error(), "Couldn't reach Living Room TV");
    // An event without a state keeps it; the error goes with an event without one.
    rig.event(QJsonObject{{"position", 3}});
    // hasError() looks at the error text alone, so the state can still be "error" while it answers
    // false.
    EXPECT_EQ(model.state(), "error");
    EXPECT_FALSE(model.hasError());
}

TEST(CastScreen, EachPartNotifiesOnlyWhenItChanged) {
    Rig rig;
    CastScreenModel model(rig.env, rig.route());
    const QStringList parts{"routeChanged", "statusChanged", "positionChanged", "volumeChanged"};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps share one model and each goes on from the values the last one left, so their order
    // matters. Starting fires nothing because the state is "connecting" from the outset. Going
    // from 5 to 5.2 s notifies although both show as "0:05": the raw values are compared. The drag
    // has already moved the position to 60, so the release there finds nothing changed. The
    // failure repeats position 60 and volume 0.5 to leave those groups quiet.
    const Step steps[] = {
        {"the cast starts", [&] { model.start(); }, {}},
        {"the receiver loads", [&] { rig.event(ev("buffering", 0, 0)); }, {"statusChanged"}},
        {"the same event", [&] { rig.event(ev("buffering", 0, 0)); }, {}},
        {"it plays",
         [&] { rig.event(ev("playing", 5, 3600)); },
         {"statusChanged", "positionChanged"}},
        {"within the same second",
         [&] { rig.event(ev("playing", 5.2, 3600)); },
         {"positionChanged"}},
        {"the volume", [&] { rig.event(ev("playing", 5.2, 3600, 0.5)); }, {"volumeChanged"}},
        {"the slider is dragged", [&] { model.drag(60); }, {"positionChanged"}},
        {"and released there", [&] { model.release(60); }, {}},
        {"the receiver fails",
         [&] { rig.event(ev("error", 60, 3600, 0.5, "Couldn't reach Living Room TV")); },
         {"statusChanged"}},
        {"another route to the same receiver",
         [&] { model.setRoute(rig.route("tt2")); },
         {"routeChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(model, parts, s.run), s.fired) << s.name;
    // The release notified nobody, yet its seek to 60 must have been sent.
    EXPECT_EQ(rig.sentOf(names::cmd::cast_control).back().args.value("value"), 60);
}

TEST(CastScreen, SavesAndReportsOnlyOnceTheDurationIsKnownEvery10Seconds) {
    Rig rig;
    CastScreenModel model(rig.env, rig.route());
    model.start();
    // A duration of 0 means not yet known, so neither a save nor a report may go out, even while
    // playing.
    rig.event(ev("buffering", 90, 0));
    rig.event(ev("playing", 91, 0));
    EXPECT_TRUE(rig.sentOf(vt::names::cmd::progress_save).empty());
    EXPECT_TRUE(rig.sentOf(vt::names::cmd::playback_update).empty());

    // The first event with a duration is saved and reported at once, as there is no earlier save
    // to wait for. 92.4 s goes out as 92,400 ms.
    rig.event(ev("playing", 92.4, 5400, 0.5));
    auto updates = rig.sentOf(vt::names::cmd::playback_update);
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].args.value("positionMs"), 92400);
    EXPECT_EQ(updates[0].args.value("durationMs"), 5400000);
    EXPECT_EQ(updates[0].args.value("playing"), true);
    EXPECT_EQ(updates[0].args.value("videoId"), "tt0113277");
    EXPECT_TRUE(updates[0].args.value("episodeLabel").isNull());
    EXPECT_EQ(updates[0].args.value("meta").toObject().value("name"), "Heat");
    ASSERT_EQ(rig.sentOf(vt::names::cmd::progress_save).size(), 1u);
    EXPECT_EQ(rig.sentOf(vt::names::cmd::progress_save)[0].args.value("positionMs"), 92400);

    // Within 10 s: nothing more; a duration of 0 in an event keeps the known one.
    rig.now = rig.now.addSecs(10);
    rig.event(ev("paused", 100, 0));
    EXPECT_EQ(rig.sentOf(vt::names::cmd::playback_update).size(), 1u);
    EXPECT_EQ(model.duration(), 5400);
    // Exactly 10 s after the last report was still too soon; one millisecond more lets the next
    // one through.
    rig.now = rig.now.addMSecs(1);
    rig.event(ev("paused", 101, 5400));
    updates = rig.sentOf(vt::names::cmd::playback_update);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].args.value("playing"), false);
}

TEST(CastScreen, FinishedSavesTheDurationThenTheLastPositionOnClose) {
    Rig rig;
    CastScreenModel model(rig.env, rig.route());
    model.start();
    rig.event(ev("playing", 5390, 5400));
    // The clock hasn't moved since the save at 5390 s, so the end of the cast must save without
    // waiting for the 10 s to pass.
    rig.event(ev("finished", 5398, 5400));
    EXPECT_EQ(rig.nav.pops, 1);
    model.close();
    const auto saves = rig.sentOf(vt::names::cmd::progress_save);
    ASSERT_EQ(saves.size(), 3u);
    EXPECT_EQ(saves[1].args.value("positionMs"), 5400000) << "ended: the whole duration";
    EXPECT_EQ(saves[2].args.value("positionMs"), 5398000) << "closing: the last position";
    const auto stops = rig.sentOf(vt::names::cmd::playback_stop);
    ASSERT_EQ(stops.size(), 1u);
    // The closing report carries the last position, 5398 s, and not the full duration that was
    // saved when the video ended.
    EXPECT_EQ(stops[0].args, (QJsonObject{{"positionMs", 5398000}, {"durationMs", 5400000}}));
    EXPECT_EQ(rig.sentOf(vt::names::cmd::display_restoreRate).size(), 1u);
    // Stopped elsewhere: the last position twice; not popped when not on top.
    Rig other;
    CastScreenModel second(other.env, other.route());
    second.start();
    other.event(ev("playing", 600, 5400));
    // The route's seq is no longer on top, as when another screen covers it; popping now would
    // remove the wrong one.
    other.nav.top = -1;
    other.event(ev("stopped", 610, 5400));
    second.close();
    EXPECT_EQ(other.nav.pops, 0);
    const auto twice = other.sentOf(vt::names::cmd::progress_save);
    // The first save is the 600 s one from the playing event; stopping and closing add the other
    // two.
    ASSERT_EQ(twice.size(), 3u);
    EXPECT_EQ(twice[1].args.value("positionMs"), 610000);
    EXPECT_EQ(twice[2].args.value("positionMs"), 610000);
}

TEST(CastScreen, ShortVideosAndCloudFilesAreNeverSaved) {
    for (const auto& [videoId, duration] :
         {std::pair<QString, double>{"tt1", 119.9}, {"cloud:torbox:9", 3600}}) {
        Rig rig;
        CastScreenModel model(rig.env, rig.route(videoId));
        model.start();
        rig.event(ev("playing", 50, duration));
        rig.event(ev("finished", 60, duration));
        model.close();
        EXPECT_TRUE(rig.sentOf(vt::names::cmd::progress_save).empty()) << videoId.toStdString();
        // The clock stands still, so the first report is the only one; the rule against saving
        // doesn't hold it back.
        EXPECT_EQ(rig.sentOf(vt::names::cmd::playback_update).size(), 1u) << "still reported";
        EXPECT_EQ(rig.sentOf(vt::names::cmd::playback_stop).size(), 1u);
    }
}

TEST(CastScreen, ButtonsSendTheirCommands) {
    Rig rig;
    CastScreenModel model(rig.env, rig.route());
    model.start();
    rig.event(ev("playing", 5, 5400, 1));
    model.togglePlay();
    model.back10();    // 5 - 10 → 0
    // Gives 35, that is 5 + 30: the seek to 0 before it didn't move the model's own position,
    // which waits for the receiver's next event.
    model.forward30(); // unclamped
    model.louder();    // 1 + 0.1 → 1
    // Sets new starting values: paused makes the toggle send "play", and 5395 + 30 seeks to 5425,
    // past the 5400 s duration.
    rig.event(ev("paused", 5395, 5400, 0.05));
    model.togglePlay();
    model.forward30();
    model.quieter(); // 0.05 - 0.1 → 0
    model.release(1234.5);
    // Pairs in one list check the order of the commands as well as their values.
    std::vector<std::pair<QString, double>> sent;
    for (const auto& s : rig.sentOf(vt::names::cmd::cast_control))
        sent.emplace_back(s.args.value("command").toString(), s.args.value("value").toDouble());
    const std::vector<std::pair<QString, double>> expected = {
        {"pause", 0}, {"seek", 0},    {"seek", 35},  {"volume", 1},
        {"play", 0},  {"seek", 5425}, {"volume", 0}, {"seek", 1234.5}};
    EXPECT_EQ(sent, expected);
    // Dragging moves the position on screen only.
    const auto before = rig.core.sent.size();
    model.drag(60);
    EXPECT_EQ(model.position(), 60);
    EXPECT_EQ(model.timeLine(), "1:00 of 1:30:00");
    EXPECT_EQ(rig.core.sent.size(), before);
}

TEST(CastScreen, PlayHereHandsTheStreamBackAtThePosition) {
    Rig rig;
    CastScreenModel model(rig.env, rig.route());
    model.start();
    rig.event(ev("playing", 754.6, 5400));
    model.playHere();
    // The receiver is told to stop, so the stream doesn't go on there while it plays here.
    ASSERT_EQ(rig.sentOf(vt::names::cmd::cast_control).back().args.value("command"), "stop");
    auto* player = qobject_cast<PlayerRoute*>(rig.nav.replaced.get());
    ASSERT_TRUE(player);
    EXPECT_EQ(player->external, "");
    // The fraction of a second survives: 754.6 s becomes 754,600 ms.
    EXPECT_EQ(player->startMs.toLongLong(), 754600);
    EXPECT_EQ(player->url, "http://10.0.0.2/heat.mp4");
    EXPECT_EQ(player->videoId, "tt0113277");
    // Closing after the hand-back still ends the playback report, but must leave the refresh rate
    // alone.
    model.close();
    EXPECT_EQ(rig.sentOf(vt::names::cmd::playback_stop).size(), 1u);
    EXPECT_TRUE(rig.sentOf(vt::names::cmd::display_restoreRate).empty())
        << "the integrated player restores the rate itself";
}

TEST(CastScreen, StopAndBackLeaveTheScreen) {
    Rig rig;
    CastScreenModel model(rig.env, rig.route());
    model.start();
    rig.event(ev("playing", 300, 5400));
    model.stop();
    EXPECT_EQ(rig.sentOf(vt::names::cmd::cast_control).back().args.value("command"), "stop");
    EXPECT_EQ(rig.nav.pops, 1);
    // Back: no stop sent, the cast goes on; the save, the report's end and the rate.
    Rig back;
    {
        // Nothing calls close() here: leaving the scope destroys the model, and its destructor
        // must do the same work.
        CastScreenModel leaving(back.env, back.route());
        leaving.start();
        back.event(ev("playing", 300, 5400));
    }
    EXPECT_TRUE(back.sentOf(vt::names::cmd::cast_control).empty());
    EXPECT_EQ(back.sentOf(vt::names::cmd::playback_stop).size(), 1u);
    EXPECT_EQ(back.sentOf(vt::names::cmd::display_restoreRate).size(), 1u);
    // One save from the playing event and one from closing.
    EXPECT_EQ(back.sentOf(vt::names::cmd::progress_save).size(), 2u);
    // Events after the screen went are ignored.
    back.event(ev("stopped", 310, 5400));
    EXPECT_EQ(back.sentOf(vt::names::cmd::progress_save).size(), 2u);
}

TEST(CastScreen, TimeFormat) {
    // Rounding comes before the format is chosen: 59.5 becomes 60 and shows "1:00", while 3599.4
    // becomes 3599 and stays under the hour form. 754.6 rounds to 755, which is 12 × 60 + 35.
    // Hours take no leading zero; minutes after them do.
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},       {5.4, "0:05"},     {59.5, "1:00"},    {754.6, "12:35"},
        {3599.4, "59:59"}, {3600, "1:00:00"}, {5400, "1:30:00"}, {36061, "10:01:01"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(CastScreenModel::fmt(seconds), text) << seconds;
}

TEST(CastPicker, RowsAndDefaults) {
    Rig rig;
    DevicePickerModel picker(rig.env);
    QSignalSpy changed(&picker, &DevicePickerModel::changed);
    picker.search();
    EXPECT_TRUE(picker.searching());
    // The list has no rows yet, but empty() stays false during a search, so "none found" can't
    // show too early.
    EXPECT_FALSE(picker.empty());
    ASSERT_EQ(rig.core.pending.size(), 1u);
    EXPECT_EQ(rig.core.pending.front().first, vt::names::cmd::cast_discover);
    // The test answers the pending call itself, which lets it look at the model in mid-search. The
    // reply holds a complete receiver, one with no name and an empty model, and a number, which
    // must be skipped rather than become a row.
    rig.core.pending.front().second(QJsonValue(QJsonArray{
        QJsonObject{
            {"id", "a"}, {"name", "Kitchen"}, {"model", "Google TV"}, {"address", "10.0.0.5:8009"}},
        QJsonObject{{"id", "b"}, {"model", ""}, {"address", "10.0.0.6:8009"}},
        42,
    }));
    rig.core.pending.pop_front();
    EXPECT_FALSE(picker.searching());
    const QVariantList rows = picker.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("name").toString(), "Kitchen");
    EXPECT_EQ(rows[0].toMap().value("model").toString(), "Google TV");
    EXPECT_EQ(rows[1].toMap().value("name").toString(), "TV");
    EXPECT_EQ(rows[1].toMap().value("model").toString(), "Chromecast");
    EXPECT_EQ(rows[1].toMap().value("device").toMap().value("address").toString(), "10.0.0.6:8009");
    // One notification when the search began and one when the reply came, not one for each row.
    EXPECT_EQ(changed.count(), 2);

    // A failed search is none found.
    picker.search();
    // The rows of the first search were cleared when this one began, so after the failure nothing
    // old is left to show.
    rig.core.pending.front().second(tl::unexpected(QString("timeout")));
    rig.core.pending.pop_front();
    EXPECT_TRUE(picker.empty());
}

} // namespace
} // namespace vt::cast
