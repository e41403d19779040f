// The outside players' list and names, and the outside-player screen's view model against a
// scripted core: the launch, the events, the saves and reports, the texts, and the hand-back.
#include "features/external/external_panel_model.h"
#include "features/external/external_players.h"
#include "features/external/external_screen_model.h"
#include "frame/feature_env.h"
#include "state/records/title.h"
#include "testing/feature_fakes.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace vt::external {
namespace {

using test::StackNav;

// The settings, the resume position and the window's state as plain members that a test sets
// directly. Left alone, there are no settings, nothing to resume and no full screen.
class Host final : public FeatureHost {
  public:
    QJsonValue setting(const QString& key) const override {
        // A key that was not inserted reads as Undefined, which QJsonValue keeps apart from a
        // stored Null.
        return settings.contains(key) ? settings.value(key) : QJsonValue(QJsonValue::Undefined);
    }
    // The video id is ignored, so a rig with resume set gives the same saved position to every
    // route it makes.
    std::optional<qint64> resumeMs(const QString&) const override { return resume; }
    bool fullscreen() const override { return full; }

    QJsonObject settings;
    std::optional<qint64> resume;
    bool full = false;
};

// The clock starts at a fixed moment and a test moves it by assigning now, so the 10 s between two
// saves can be checked to the millisecond without waiting.
struct Rig : test::FeatureRig<StackNav, Host> {
    Rig() : FeatureRig(QDateTime(QDate(2026, 3, 10), QTime(20, 0))) {}

    // Builds a route for the same film each time, varying only the player, the video id and the
    // episode label, and makes it the top of the navigation stack. A second call on the same rig
    // therefore takes the first route off the top, which matters because the screen leaves only
    // while its own route is there.
    PlayerRoute* route(const QString& player = "mpv", const QString& videoId = "tt0113277",
                       const QString& episode = {}) {
        auto* r = new PlayerRoute;
        r->external = player;
        r->meta = MetaPreview(QJsonObject{{"id", "tt0113277"},
                                          {"type", "movie"},
                                          {"name", "Heat"},
                                          {"poster", "http://img/poster.jpg"},
                                          {"logo", "http://img/logo.png"}});
        r->videoId = videoId;
        r->episodeLabel = episode;
        r->url = "http://10.0.0.2/heat.mp4";
        r->title = "Heat 1080p";
        r->headers = {{"User-Agent", "Vantrel"}};
        r->runtimeMinutes = 170;
        // The rig owns the route, as the model holds it by QPointer only. Tests declare their
        // models after the rig, so the models are destroyed first and still find their route while
        // closing.
        routes.emplace_back(r);
        nav.top = r->seq();
        return r;
    }
    // Gives the arguments in the order the commands went out: index 0 is the oldest, back() the
    // newest. It reads core.sent, while launch() reads core.calls, where the commands that wait
    // for a reply are kept.
    std::vector<QJsonObject> sent(const QString& command) const {
        std::vector<QJsonObject> out;
        for (const auto& s : core.sent)
            if (s.command == command) out.push_back(s.args);
        return out;
    }
    // Gives the first launch only, so a test for a repeated launch has to count with callsOf().
    // Without a launch the object is empty and the comparison with the expected arguments fails.
    QJsonObject launch() const {
        for (const auto& c : core.calls)
            if (c.command == vt::names::cmd::external_launch) return c.args;
        return {};
    }
    // Delivers the reply the model is waiting for. If no launch is pending the test is marked as
    // failed but goes on, so the checks after it may fail too.
    void answerLaunch(const tl::expected<QJsonValue, QString>& value) {
        if (!core.answer(vt::names::cmd::external_launch, value))
            ADD_FAILURE() << "no launch pending";
    }
    // Goes through the core's event channel and not straight to onEvent(), so the subscription
    // that start() makes is tested along with the handling.
    void event(int token, bool running, bool tracks, double positionMs, double durationMs,
               bool playing = true) {
        core.emitEvent("external", QJsonObject{{"token", token},
                                               {"running", running},
                                               {"tracks", tracks},
                                               {"positionMs", positionMs},
                                               {"durationMs", durationMs},
                                               {"playing", playing}});
    }
    std::vector<std::unique_ptr<PlayerRoute>> routes;
};

TEST(ExternalPlayers, NamesAndTheListWithTheCustomProgram) {
    // Each row holds the id, the custom program's path and the expected name. A path gives its
    // last part, after a slash or a backslash, less an ".exe" ending in any case:
    // PotPlayerMini64.EXE becomes PotPlayerMini64. In my.exe.player the ".exe" is not at the end,
    // so the name stays whole. An id outside the known ones, here kodi, is shown as it is.
    const std::tuple<const char*, const char*, const char*> names[] = {
        {"vlc", "", "VLC"},
        {"mpv", "", "mpv"},
        {"mpc", "", "MPC"},
        {"custom", "", "your player"},
        {"custom", "C:\\Programs\\PotPlayer\\PotPlayerMini64.EXE", "PotPlayerMini64"},
        {"custom", "/opt/players/smplayer", "smplayer"},
        {"custom", "/opt/players/my.exe.player", "my.exe.player"},
        {"kodi", "", "kodi"},
    };
    for (const auto& [id, path, name] : names)
        EXPECT_EQ(externalName(id, path), QString::fromUtf8(name)) << id << " " << path;

    const QJsonArray detected{
        QJsonObject{{"id", "vlc"}, {"name", "VLC"}, {"path", "/usr/bin/vlc"}, {"tracks", true}},
        QJsonObject{{"id", "mpv"}, {"name", "mpv"}, {"path", "/usr/bin/mpv"}, {"tracks", true}}};
    // The path adds a third entry after the two detected ones, whose order is kept. Foo.Exe shows
    // that the ending is dropped in mixed case too.
    const QVariantList both = playerList(QJsonValue(detected), "/opt/Players/Foo.Exe");
    ASSERT_EQ(both.size(), 3);
    EXPECT_EQ(both[0].toMap().value("id"), "vlc");
    EXPECT_EQ(both[1].toMap().value("id"), "mpv");
    EXPECT_EQ(both[2].toMap(), (QVariantMap{{"id", "custom"},
                                            {"name", "Foo"},
                                            {"path", "/opt/Players/Foo.Exe"},
                                            {"tracks", false}}));
    // A failed call counts as no players; without a program setting nothing is added.
    EXPECT_TRUE(playerList(tl::unexpected(QString("Core is gone.")), "").isEmpty());
    // The custom entry comes from the setting and not from the core's answer, so it is there even
    // when the call failed.
    EXPECT_EQ(playerList(tl::unexpected(QString("Core is gone.")), "/x/y").size(), 1);
    // An object where a list is expected counts as no players.
    EXPECT_TRUE(playerList(QJsonValue(QJsonObject{}), "").isEmpty());

    Rig rig;
    rig.host.settings.insert("externalPlayerPath", "/usr/local/bin/celluloid");
    // With the reply set beforehand the fake core answers during load(), so loaded() and the list
    // can be checked right after it.
    rig.core.replies[vt::names::cmd::external_players] = QJsonValue(detected);
    ExternalPlayers players(rig.env);
    players.load();
    EXPECT_TRUE(players.loaded());
    EXPECT_EQ(players.players().size(), 3);
    EXPECT_EQ(players.nameOf("custom"), "celluloid");
}

TEST(ExternalScreen, TheStartPositionAndTheLaunchArguments) {
    // An invalid routeStart stands for a route that names no start, and an empty saved for a video
    // with nothing to resume. The last field is the position expected both in the launch and in
    // the model.
    struct Case {
        QVariant routeStart;
        std::optional<qint64> saved;
        qint64 start;
    };
    const Case cases[] = {
        {QVariant(qint64(90'000)), 1'200'000, 90'000}, // the route's start beats the saved one
        {QVariant(), 1'200'000, 1'200'000},            // else the resumable saved position
        {QVariant(), std::nullopt, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.host.resume = c.saved;
        // Full screen is on here and off for the custom program further down, so both values are
        // seen to reach the launch.
        rig.host.full = true;
        PlayerRoute* route = rig.route("vlc", "tt1:1:2", "S1 E2");
        route->startMs = c.routeStart;
        ExternalScreenModel model(rig.env, route);
        model.start();
        // The second start() must do nothing: the count below stays at 1.
        model.start();
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::external_launch), 1);
        // The whole object is compared, so an argument too many fails as well, for example a path
        // sent for a player that isn't the custom one.
        EXPECT_EQ(rig.launch(), (QJsonObject{{"token", model.token()},
                                             {"player", "vlc"},
                                             {"url", "http://10.0.0.2/heat.mp4"},
                                             {"headers", QJsonObject{{"User-Agent", "Vantrel"}}},
                                             {"title", QString::fromUtf8("Heat · S1 E2")},
                                             {"startMs", c.start},
                                             {"fullscreen", true}}));
        EXPECT_EQ(model.positionMs(), c.start);
    }
    // The custom program's path goes with it; a film's title is its name alone; each screen
    // has its own token.
    Rig rig;
    rig.host.settings.insert("externalPlayerPath", "/opt/tools/PLAYER.EXE");
    ExternalScreenModel first(rig.env, rig.route("custom"));
    ExternalScreenModel second(rig.env, rig.route("custom"));
    // Both screens exist at the same time and hear the same events; the token is how each tells
    // its own program's events from the other's.
    EXPECT_NE(first.token(), second.token());
    first.start();
    EXPECT_EQ(rig.launch().value("path"), "/opt/tools/PLAYER.EXE");
    EXPECT_EQ(rig.launch().value("title"), "Heat");
    // The default of true makes a missing argument fail: only a false that was really sent passes.
    EXPECT_FALSE(rig.launch().value("fullscreen").toBool(true));
    EXPECT_EQ(first.eyebrow(), "Playing in PLAYER");
}

TEST(ExternalScreen, StatusTextsThroughTheStates) {
    Rig rig;
    ExternalScreenModel model(rig.env, rig.route("vlc"));
    model.start();
    EXPECT_EQ(model.eyebrow(), "Playing in VLC");
    EXPECT_EQ(model.status(), QString::fromUtf8("Opening…"));
    // A reply without an error means the program was started, whatever its value. The model counts
    // it as running from here, before any event has come.
    rig.answerLaunch(QJsonValue());
    EXPECT_TRUE(model.running());
    // Events of another screen's token change nothing.
    rig.event(model.token() + 100, false, true, 5000, 60'000);
    EXPECT_EQ(model.durationMs(), 0);
    // The program reports a position but no length yet. That is enough to withdraw "Mark as
    // watched", while the bar and the times wait for a duration.
    rig.event(model.token(), true, true, 0, 0);
    EXPECT_EQ(model.status(), QString::fromUtf8("Starting…"));
    EXPECT_FALSE(model.offersMarkWatched());
    rig.event(model.token(), true, true, 61'000, 3'725'000, false);
    EXPECT_TRUE(model.showsBar());
    // 3,725,000 ms are 3725 s, or 1 h 2 min 5 s, shown as 1:02:05. The position of 61 s is under
    // an hour and has no hours part: 1:01.
    EXPECT_EQ(model.status(), QString::fromUtf8("Paused  ·  1:01 of 1:02:05"));
    rig.event(model.token(), true, true, 62'000, 3'725'000, true);
    EXPECT_EQ(model.status(), QString::fromUtf8("Playing  ·  1:02 of 1:02:05"));
    // An event without a duration keeps what is known.
    rig.event(model.token(), true, true, 0, 0, false);
    EXPECT_EQ(model.positionMs(), 62'000);
    // The event's playing flag was false, yet it is dropped together with its zero position.
    EXPECT_TRUE(model.playing());

    Rig quiet;
    ExternalScreenModel custom(quiet.env, quiet.route("custom"));
    custom.start();
    // Only the launch is answered and no event follows, so tracks() is still false and the status
    // asks the user to mark the video by hand.
    quiet.answerLaunch(QJsonValue());
    EXPECT_EQ(custom.status(), QString::fromUtf8("your player doesn't tell Vantrel where you are, "
                                                 "so mark it watched when you're done."));
    EXPECT_TRUE(custom.offersMarkWatched());

    Rig broken;
    ExternalScreenModel failed(broken.env, broken.route("mpv"));
    failed.start();
    // The core's error text becomes the status word for word, and the eyebrow changes from playing
    // to failing.
    broken.answerLaunch(tl::unexpected(QString("mpv isn't installed")));
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(failed.eyebrow(), "Couldn't open mpv");
    EXPECT_EQ(failed.status(), "mpv isn't installed");
    EXPECT_FALSE(failed.offersMarkWatched());
}

TEST(ExternalScreen, EachPartNotifiesOnlyWhenItChanged) {
    const QStringList parts{"routeChanged", "programChanged", "statusChanged", "positionChanged"};
    // The steps run on one model, each starting from the state the one before left. Moving or
    // removing a step changes what the later ones should fire.
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    Rig rig;
    // Gives start() a position other than the initial 0, so the launch has a change to announce in
    // positionChanged.
    rig.host.resume = 30'000;
    ExternalScreenModel model(rig.env, rig.route("vlc"));
    const auto answer = [&](const tl::expected<QJsonValue, QString>& value) {
        if (!rig.core.answer(names::cmd::external_launch, value)) ADD_FAILURE() << "no launch";
    };
    // The steps show which values share a signal. Going from paused to playing at 61,000 moves
    // both the playing flag, which is in the position group, and the status text. From 61,000 to
    // 61,400 the position moves but the text still reads 1:01, so only positionChanged fires. The
    // first event without a length leaves the position at 30,000, so it fires no positionChanged.
    // A route for another program changes the player's name and with it the status group.
    const Step steps[] = {
        {"the launch at the saved position", [&] { model.start(); }, {"positionChanged"}},
        {"the program runs", [&] { answer(QJsonValue()); }, {"programChanged", "statusChanged"}},
        {"another screen's event", [&] { rig.event(model.token() + 100, false, false, 1, 2); }, {}},
        {"it tells its position without a length",
         [&] { rig.event(model.token(), true, true, 0, 0); },
         {"programChanged", "statusChanged"}},
        {"the same event", [&] { rig.event(model.token(), true, true, 0, 0); }, {}},
        {"the length is known, paused",
         [&] { rig.event(model.token(), true, true, 61'000, 3'725'000, false); },
         {"statusChanged", "positionChanged"}},
        {"it plays on from there",
         [&] { rig.event(model.token(), true, true, 61'000, 3'725'000, true); },
         {"statusChanged", "positionChanged"}},
        {"within the same second",
         [&] { rig.event(model.token(), true, true, 61'400, 3'725'000, true); },
         {"positionChanged"}},
        {"an event without a length", [&] { rig.event(model.token(), true, true, 0, 0); }, {}},
        {"another episode in the same program",
         [&] { model.setRoute(rig.route("vlc", "tt1:1:2", "S1 E2")); },
         {"routeChanged"}},
        {"another program",
         [&] { model.setRoute(rig.route("mpv", "tt1:1:2", "S1 E2")); },
         {"routeChanged", "statusChanged"}},
    };
    // The lists must match exactly, so a needless signal fails a step as surely as a missing one.
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(model, parts, s.run), s.fired) << s.name;

    // A launch that fails is news for the status (the screen moves the focus on it) and takes
    // "Mark as watched" away.
    Rig broken;
    ExternalScreenModel failed(broken.env, broken.route("mpv"));
    // start() runs before the signals are counted, so only those caused by the failed reply are
    // compared.
    failed.start();
    EXPECT_EQ(test::fired(failed, parts,
                          [&] {
                              broken.core.answer(names::cmd::external_launch,
                                                 tl::unexpected(QString("mpv isn't installed")));
                          }),
              (QStringList{"programChanged", "statusChanged"}));
}

// A player that ends before it told any length never played: the screen stays and says so; one
// that played and ended goes back.
TEST(ExternalScreen, APlayerThatClosesBeforeItPlaysSaysSo) {
    Rig rig;
    ExternalScreenModel model(rig.env, rig.route("vlc"));
    model.start();
    rig.answerLaunch(QJsonValue());
    rig.event(model.token(), true, true, 0, 0);
    // The end comes while the known duration is still 0, which is how the model tells a program
    // that never played. It sets the error and doesn't pop, but "playback.stop" goes out all the
    // same.
    rig.event(model.token(), false, true, 0, 0);
    EXPECT_TRUE(model.failed());
    EXPECT_EQ(model.eyebrow(), "Couldn't open VLC");
    EXPECT_EQ(model.status(), "VLC closed before it played. Try another player.");
    EXPECT_EQ(rig.nav.pops, 0);
    EXPECT_EQ(rig.sent(vt::names::cmd::playback_stop).size(), 1u);

    Rig played;
    ExternalScreenModel film(played.env, played.route("mpv"));
    film.start();
    played.answerLaunch(QJsonValue());
    // One event with a length is enough to count as played, so the end that follows pops the
    // screen without an error.
    played.event(film.token(), true, true, 1000, 600'000);
    played.event(film.token(), false, true, 600'000, 600'000);
    EXPECT_FALSE(film.failed());
    EXPECT_EQ(played.nav.pops, 1);
}

TEST(ExternalScreen, SavesAtOnceThenEvery10SecondsAndAtTheEndReportingEveryEvent) {
    Rig rig;
    ExternalScreenModel model(rig.env, rig.route("mpv", "tt1:1:2", "S1 E2"));
    model.start();
    rig.answerLaunch(QJsonValue());
    rig.event(model.token(), true, true, 0, 0);
    // With a duration of 0 the event is neither saved nor reported, though the program does report
    // its position.
    EXPECT_TRUE(rig.sent(vt::names::cmd::progress_save).empty());
    EXPECT_TRUE(rig.sent(vt::names::cmd::playback_update).empty());
    // The first event that knows the duration saves at once.
    rig.event(model.token(), true, true, 5000, 3'600'000);
    // ASSERT ends the test here if nothing was saved; with EXPECT the next line would read the
    // first element of an empty vector.
    ASSERT_EQ(rig.sent(vt::names::cmd::progress_save).size(), 1u);
    const QJsonObject save = rig.sent(vt::names::cmd::progress_save)[0];
    EXPECT_EQ(save.value("videoId"), "tt1:1:2");
    EXPECT_EQ(save.value("episodeLabel"), "S1 E2");
    EXPECT_EQ(save.value("positionMs").toInteger(), 5000);
    EXPECT_EQ(save.value("durationMs").toInteger(), 3'600'000);
    EXPECT_EQ(save.value("meta").toObject().value("name"), "Heat");
    // Exactly 10 s after the first save is not enough, since more than 10 s must have passed: the
    // count stays at 1.
    rig.now = rig.now.addSecs(10);
    rig.event(model.token(), true, true, 15'000, 3'600'000);
    EXPECT_EQ(rig.sent(vt::names::cmd::progress_save).size(), 1u);
    // One millisecond later, 10,001 ms after the first save, the second one is due.
    rig.now = rig.now.addMSecs(1);
    rig.event(model.token(), true, true, 15'001, 3'600'000);
    EXPECT_EQ(rig.sent(vt::names::cmd::progress_save).size(), 2u);
    // Three events carried a duration, at 5000, 15,000 and 15,001; the one at 0 before them isn't
    // counted.
    EXPECT_EQ(rig.sent(vt::names::cmd::playback_update).size(), 3u);
    EXPECT_EQ(rig.sent(vt::names::cmd::playback_update).back(),
              (QJsonObject{{"meta", save.value("meta")},
                           {"videoId", "tt1:1:2"},
                           {"episodeLabel", "S1 E2"},
                           {"positionMs", 15'001},
                           {"durationMs", 3'600'000},
                           {"playing", true}}));
    // The end always saves, stops the playback with the last values and leaves the screen.
    rig.event(model.token(), false, true, 20'000, 3'600'000, false);
    // The clock hasn't moved since the second save, so the 10 s rule can't account for this third
    // one.
    EXPECT_EQ(rig.sent(vt::names::cmd::progress_save).size(), 3u);
    ASSERT_EQ(rig.sent(vt::names::cmd::playback_stop).size(), 1u);
    // The stop carries the final event's position, 20,000, not the 15,001 of the report before it.
    EXPECT_EQ(rig.sent(vt::names::cmd::playback_stop)[0],
              (QJsonObject{{"positionMs", 20'000}, {"durationMs", 3'600'000}}));
    EXPECT_EQ(rig.nav.pops, 1);
    model.close();
    // The end of the program and close() together put the display's rate back once, not twice.
    EXPECT_EQ(rig.sent(vt::names::cmd::display_restoreRate).size(), 1u);
}

TEST(ExternalScreen, ShortAndCloudVideosAndAProgramThatNeverReports) {
    // Under two minutes: reported, never saved; two minutes are saved.
    for (const auto& [duration, saves] : {std::pair{119'999, 0u}, std::pair{120'000, 1u}}) {
        Rig rig;
        ExternalScreenModel model(rig.env, rig.route());
        model.start();
        // The launch is never answered in this test: an event alone is enough for the model to
        // follow the program.
        rig.event(model.token(), true, true, 30'000, duration);
        // The limit itself is long enough: 119,999 gives no save and 120,000 gives one.
        EXPECT_EQ(rig.sent(vt::names::cmd::progress_save).size(), saves) << duration;
        EXPECT_EQ(rig.sent(vt::names::cmd::playback_update).size(), 1u) << duration;
    }
    // A debrid cloud file: neither reported nor saved, and no "Mark as watched".
    Rig cloud;
    // Only the video id sets this route apart from an ordinary one for VLC, so the id is what
    // marks the cloud file.
    ExternalScreenModel file(cloud.env, cloud.route("vlc", "cloud:rd:42"));
    file.start();
    cloud.event(file.token(), true, false, 0, 0);
    // The program doesn't report and nothing failed, so an ordinary video would offer the button
    // here; being a cloud file is the one reason against it.
    EXPECT_FALSE(file.offersMarkWatched());
    // The route does have a logo, so an empty address shows that it is held back.
    EXPECT_TRUE(file.logoUrl().isEmpty());
    // These values would be saved and reported for an ordinary video, being an hour long with a
    // known position. Here only the stop goes out.
    cloud.event(file.token(), false, true, 600'000, 3'600'000);
    EXPECT_TRUE(cloud.sent(vt::names::cmd::progress_save).empty());
    EXPECT_TRUE(cloud.sent(vt::names::cmd::playback_update).empty());
    EXPECT_EQ(cloud.sent(vt::names::cmd::playback_stop).size(), 1u);

    // A program that never reports: the stop carries the start position and 0; the screen
    // closes only while it is on top.
    Rig rig;
    rig.host.resume = 700'000;
    ExternalScreenModel model(rig.env, rig.route("custom"));
    model.start();
    rig.event(model.token(), true, false, 0, 0);
    // Makes the top differ from this route's number, as when another screen lies above it, so the
    // end that follows must not pop.
    rig.nav.top = -1;
    rig.event(model.token(), false, false, 0, 0);
    EXPECT_EQ(rig.sent(vt::names::cmd::playback_stop)[0],
              (QJsonObject{{"positionMs", 700'000}, {"durationMs", 0}}));
    EXPECT_EQ(rig.nav.pops, 0);
    EXPECT_TRUE(rig.sent(vt::names::cmd::progress_save).empty());
}

TEST(ExternalScreen, PlayInVantrelMarkAsWatchedAndBack) {
    // After 10 minutes in a reporting player: the integrated player there, the program asked to
    // close, and no refresh-rate restore (the player does that).
    Rig rig;
    PlayerRoute* route = rig.route("mpv");
    // Set only to check further down that the route handed to the integrated player keeps it.
    route->restoreFullscreen = true;
    {
        // The inner scope destroys the model before the rate is checked, so the check also covers
        // what the model does while it goes.
        ExternalScreenModel model(rig.env, route);
        model.start();
        rig.event(model.token(), true, true, 600'000, 3'600'000);
        model.playHere();
        EXPECT_EQ(rig.sent(vt::names::cmd::external_close)[0],
                  (QJsonObject{{"token", model.token()}}));
        // The cast gives null when nothing was put in the route's place or it is no PlayerRoute,
        // and the ASSERT then stops the test before any field is read.
        auto* next = qobject_cast<PlayerRoute*>(rig.nav.replaced.get());
        ASSERT_TRUE(next);
        EXPECT_EQ(next->external, "");
        EXPECT_EQ(next->startMs.toLongLong(), 600'000);
        EXPECT_EQ(next->url, "http://10.0.0.2/heat.mp4");
        EXPECT_TRUE(next->restoreFullscreen.toBool());
        // The program's end arriving after the hand-back doesn't leave the new screen.
        rig.event(model.token(), false, true, 601'000, 3'600'000);
        EXPECT_EQ(rig.nav.pops, 0);
    }
    EXPECT_TRUE(rig.sent(vt::names::cmd::display_restoreRate).empty());

    // A player that doesn't report: no start position.
    Rig quiet;
    ExternalScreenModel custom(quiet.env, quiet.route("custom"));
    custom.start();
    quiet.event(custom.token(), true, false, 0, 0);
    custom.playHere();
    auto* next = qobject_cast<PlayerRoute*>(quiet.nav.replaced.get());
    ASSERT_TRUE(next);
    // Invalid is not the same as 0: the route names no start at all, because the program never
    // told where it was.
    EXPECT_FALSE(next->startMs.isValid());

    // "Mark as watched" leaves the program running; Back (the screen going) restores the rate.
    Rig marks;
    {
        // Nothing calls close() in this block. The model goes at the end of the scope, and by then
        // the rate must have been put back exactly once.
        ExternalScreenModel model(marks.env, marks.route("custom", "tt1:1:2", "S1 E2"));
        model.start();
        model.markWatched();
        EXPECT_EQ(marks.nav.pops, 1);
        const QJsonObject watched = marks.sent(vt::names::cmd::progress_markWatched).at(0);
        EXPECT_EQ(watched.value("videoId"), "tt1:1:2");
        EXPECT_EQ(watched.value("episodeLabel"), "S1 E2");
        // No duration was ever reported, and the mark is sent with 0 instead of waiting for one.
        EXPECT_EQ(watched.value("durationMs").toInteger(), 0);
    }
    // Unlike playHere(), marking must not ask the program to close.
    EXPECT_TRUE(marks.sent(vt::names::cmd::external_close).empty());
    EXPECT_EQ(marks.sent(vt::names::cmd::display_restoreRate).size(), 1u);
}

TEST(ExternalPanel, TheLastChipPicksAProgramThenChoosesIt) {
    Rig rig;
    // The panel asks for a program by handing over a callback. The test keeps each one and answers
    // it later, in place of a file dialog.
    std::vector<ExternalPanelModel::Picked> asked;
    ExternalPanelModel panel(
        rig.env, [&](ExternalPanelModel::Picked done) { asked.push_back(std::move(done)); });
    // The failed call leaves two chips, the integrated player at 0 and the picker at 1.
    rig.core.replies[vt::names::cmd::external_players] = tl::unexpected(QString("Core is gone."));
    panel.start();
    EXPECT_EQ(panel.chips(), (QStringList{"Vantrel", QString::fromUtf8("Other program…")}));
    // A setting naming a player that isn't here selects nothing.
    rig.core.emitEvent("playerSettings", QJsonObject{{"externalPlayer", "vlc"}});
    EXPECT_EQ(panel.selected(), -1);
    panel.choose(1);
    ASSERT_EQ(asked.size(), 1u);
    // An empty optional is the cancelled picker. The second request below gets a callback of its
    // own, asked[1].
    asked[0](std::nullopt);
    EXPECT_TRUE(rig.sent(vt::names::cmd::player_set).empty())
        << "a cancelled picker changes nothing";
    panel.choose(1);
    asked[1](QString("/opt/mpv.AppImage"));
    const auto sets = rig.sent(vt::names::cmd::player_set);
    // Two writes in a fixed order: the path first, then the choice of the custom player, so that
    // it isn't chosen before its path is known.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0],
              (QJsonObject{{"key", "externalPlayerPath"}, {"value", "/opt/mpv.AppImage"}}));
    EXPECT_EQ(sets[1], (QJsonObject{{"key", "externalPlayer"}, {"value", "custom"}}));
    // The test plays the core's part and announces the new settings, which the chips and the
    // selection below reflect.
    rig.core.emitEvent("playerSettings", QJsonObject{{"externalPlayer", "custom"},
                                                     {"externalPlayerPath", "/opt/mpv.AppImage"}});
    // The chosen program now takes index 1 and the picker moves to 2 under another text. The chip
    // keeps the ending of mpv.AppImage, as only ".exe" is dropped.
    EXPECT_EQ(panel.chips(),
              (QStringList{"Vantrel", "mpv.AppImage", QString::fromUtf8("Change program…")}));
    EXPECT_EQ(panel.selected(), 1);
    panel.choose(0);
    EXPECT_EQ(rig.sent(vt::names::cmd::player_set).back(),
              (QJsonObject{{"key", "externalPlayer"}, {"value", ""}}));
}

} // namespace
} // namespace vt::external
