// The episode, continue-watching and picker dialogs.

#include "features/details/episode_dialog_model.h"
#include "features/details/episode_picker_model.h"
#include "features/streams/tests/title_rig.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::details {
namespace {

// Drives the episode dialog, the continue-watching dialog and the episode picker without a real
// core. A test builds a TitleRig, gives the model an item or entry and its progress, then triggers
// a choice. The rig records the commands sent and the pages pushed, and the test plays the core by
// answering pending calls in the order the model makes them. The small builders below supply the
// JSON, and their ids must agree: a progress entry applies to an episode when its videoId equals
// the video's id. Table tests build a fresh rig and model per case, while the notification tests
// run their steps in order on one model.
const QJsonObject kShow{
    {"id", "tt9"}, {"type", "series"}, {"name", "Show"}, {"background", "http://img/bg"}};

// The id is built from the numbers, so video(1, 2) gives "tt9:1:2", the same form the tests pass
// to entry(). The default release date lies in the past for these tests, so an episode counts as
// out unless a case passes a later date.
QJsonObject video(int season, int episode, const char* released = "2026-01-01") {
    return {{"id", QString("tt9:%1:%2").arg(season).arg(episode)},
            {"season", season},
            {"episode", episode},
            {"title", "Title"},
            {"thumbnail", "http://img/wide"},
            {"released", released}};
}

// Position and duration decide the watched state: 65000 of 600000 is part watched, 590000 of
// 600000 is finished, and 0 of 0 is not started. The label stays "S1:E2" whatever videoId is
// passed, so don't read the episode number from it.
QJsonObject entry(const QString& videoId, qint64 position, qint64 duration,
                  QJsonObject media = {}) {
    return {{"metaId", "tt9"},         {"videoId", videoId},     {"type", "series"},
            {"positionMs", position},  {"durationMs", duration}, {"updated", 1},
            {"episodeLabel", "S1:E2"}, {"media", media}};
}

// The result of read() is dereferenced at once, so the entries must be ones ProgressState accepts.
// The continue-watching list is left empty because these models are tested on the "all" list.
ProgressState progress(QJsonArray entries) {
    return *ProgressState::read(QJsonObject{{"all", entries}, {"continueWatching", QJsonArray()}});
}

// "id:title:subtitle:enabled:autofocus" of each option.
QStringList options(const PlayDialogModel& model) {
    // Flattening to one string lets a mismatch show the whole option list in the test output. An
    // option without autofocus ends in a bare colon, as in "on:". Colons inside a text, as in
    // "1:05", do no harm because the strings are compared whole and never split again.
    QStringList out;
    for (const QVariant& o : model.options()) {
        const QVariantMap m = o.toMap();
        out << QStringList{m["id"].toString(), m["title"].toString(), m["subtitle"].toString(),
                           m["enabled"].toBool() ? "on" : "off",
                           m["autofocus"].toBool() ? "focus" : ""}
                   .join(":");
    }
    return out;
}

TEST(EpisodeDialogTest, OptionsFollowTheEpisodesState) {
    struct Case {
        const char* what;
        QJsonObject video;
        QJsonArray progress;
        bool fromContinue;
        QStringList options;
    };
    // The release date, the progress and the way the dialog was opened each change the list. "Airs
    // tomorrow" for 2026-03-11 holds only while the model's today is 2026-03-10. With play
    // disabled, the focus moves to "watched". A position of 65000 ms is 65 seconds, shown as 1:05,
    // and 590000 of 600000 is about 98%, enough to turn "watched" into "unwatched" and Resume into
    // Play now. Opening from Continue watching adds "other" and "hide" at the end.
    const std::vector<Case> cases{
        {"not out yet",
         video(1, 3, "2026-03-11"),
         {},
         false,
         {"play:Not out yet:Airs tomorrow:off:",
          "watched:Mark watched:Counts as watched on every device:on:focus",
          "manual:Play manually:Pick the source yourself:off:"}},
        {"half watched, from continue",
         video(1, 2),
         {entry("tt9:1:2", 65000, 600000)},
         true,
         {"play:Resume:Resume at 1:05 with the best source:on:focus",
          "watched:Mark watched:Counts as watched on every device:on:",
          "manual:Play manually:Pick the source yourself:on:",
          "other:Choose other episode:Pick any season and episode:on:",
          "hide:Remove from Continue watching:Hidden until you watch an episode of this show "
          "again:on:"}},
        {"finished",
         video(1, 2),
         {entry("tt9:1:2", 590000, 600000)},
         false,
         {"play:Play now:Play with the best source:on:focus",
          "unwatched:Mark unwatched:Clear this episode's watched status:on:",
          "manual:Play manually:Pick the source yourself:on:"}},
    };
    for (const Case& c : cases) {
        streams::test::TitleRig rig;
        EpisodeDialogModel model(rig.env);
        model.setItem(kShow, c.video, {}, c.fromContinue);
        model.setProgress(progress(c.progress));
        EXPECT_EQ(options(model), c.options) << c.what;
    }
}

TEST(EpisodeDialogTest, ChoicesSendTheirCommandsAndClose) {
    struct Case {
        QString choice;
        QVariant runtime;
        QString command;
        QJsonObject args;
    };
    const QJsonObject v = video(1, 2);
    // The runtime is in minutes and the command wants milliseconds: 42 * 60 * 1000 = 2520000. With
    // no runtime known the duration is sent as 0 and the command still goes out.
    const std::vector<Case> cases{
        {"watched",
         42,
         vt::names::cmd::progress_markWatched,
         {{"meta", kShow},
          {"videoId", "tt9:1:2"},
          {"episodeLabel", "S1:E2"},
          {"durationMs", 2520000}}},
        {"watched",
         {},
         vt::names::cmd::progress_markWatched,
         {{"meta", kShow}, {"videoId", "tt9:1:2"}, {"episodeLabel", "S1:E2"}, {"durationMs", 0}}},
        {"unwatched", {}, vt::names::cmd::progress_remove, {{"videoId", "tt9:1:2"}}},
        {"hide", {}, vt::names::cmd::progress_hideFromContinue, {{"metaId", "tt9"}}},
    };
    for (const Case& c : cases) {
        streams::test::TitleRig rig;
        EpisodeDialogModel model(rig.env);
        model.setItem(kShow, v, c.runtime, true);
        QSignalSpy closed(&model, &PlayDialogModel::closeRequested);
        model.choose(c.choice);
        // Exactly one command may have gone out, which also proves that setItem sends nothing by
        // itself. This is an ASSERT because the lines below read sent[0].
        ASSERT_EQ(rig.core.sent.size(), 1u);
        EXPECT_EQ(rig.core.sent[0].command, c.command);
        EXPECT_EQ(rig.core.sent[0].args, c.args);
        EXPECT_EQ(closed.count(), 1);
    }
}

// Back closes the dialog while Play finds a source: the start is stopped with it.
TEST(EpisodeDialogTest, ClosedWhilePlayFindsASourceStopsIt) {
    streams::test::TitleRig rig;
    {
        EpisodeDialogModel model(rig.env);
        model.setItem(kShow, video(1, 2), 42, false);
        model.choose("play");
        // Play asks for a downloaded copy first. A null answer means there is none, and only then
        // does the model call play_best.
        rig.answer(vt::names::cmd::downloads_local, QJsonValue());
        ASSERT_EQ(rig.core.callsOf(vt::names::cmd::play_best), 1);
        EXPECT_TRUE(rig.sentCommands().isEmpty());
    }
    EXPECT_EQ(rig.sentCommands(), QStringList{vt::names::cmd::streams_close});
    // The close must carry the token of the pending play_best call, otherwise the core could not
    // tell which start to stop.
    EXPECT_EQ(rig.core.sent.back().args.value("token"),
              rig.lastCall(vt::names::cmd::play_best)->args.value("token"));
}

TEST(EpisodeDialogTest, PlayKeepsTheDialogOpenWithTheMessageWhenItFails) {
    streams::test::TitleRig rig;
    EpisodeDialogModel model(rig.env);
    model.setItem(kShow, video(1, 2), 42, false);
    QSignalSpy closed(&model, &PlayDialogModel::closeRequested);
    model.choose("play");
    // The second press comes while the first is still looking for a source and must be ignored, so
    // downloads_local is called once, not twice.
    model.choose("play");
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::downloads_local), 1);
    EXPECT_EQ(options(model).front(),
              QString::fromUtf8("play:Finding the best source…:Back to cancel:on:focus"));
    rig.answer(vt::names::cmd::downloads_local, QJsonValue());
    // The core's raw error text must not reach the viewer: the model swaps it for a message that
    // points to Play manually. The dialog stays open so that choice is at hand.
    rig.answer(vt::names::cmd::play_best, tl::unexpected(QString("unknown method play.best")));
    EXPECT_EQ(model.message(), "Couldn't reach your addons. Try Play manually.");
    EXPECT_EQ(closed.count(), 0);
    // After a failure Play can be pressed again and starts over with the download lookup. This
    // time the answer is a file path, so the player opens on that file without waiting for a
    // play_best answer, and the dialog closes.
    model.choose("play");
    rig.answer(vt::names::cmd::downloads_local, QJsonValue("/videos/Show S1E2.mkv"));
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(rig.nav.pushed,
              QStringList{"player tt9 tt9:1:2 [S1:E2] /videos/Show S1E2.mkv runtime=42"});
}

TEST(EpisodeDialogTest, ASpoilerShowsTheBackdropAndTheNumber) {
    streams::test::TitleRig rig;
    EpisodeDialogModel model(rig.env);
    model.setItem(kShow, video(1, 2), {}, false);
    // No progress was given, so the episode counts as unseen and is hidden: the show's background
    // replaces the thumbnail, and "Episode 2" replaces "Title".
    model.setHideSpoilers(true);
    EXPECT_EQ(model.picture(), "http://img/bg");
    EXPECT_EQ(model.titleLine(), QString::fromUtf8("S1:E2  ·  Episode 2"));
}

TEST(ContinueWatchingTest, AFilmOffersDetailsAndAShowAnotherEpisode) {
    streams::test::TitleRig rig;
    ContinueWatchingModel film(rig.env);
    // entry() builds a series entry, so the type, metaId and label are overwritten to make a film.
    // The media object needs its own id and type as well.
    QJsonObject e =
        entry("tt1", 65000, 6000000, {{"id", "tt1"}, {"type", "movie"}, {"name", "Film"}});
    e["type"] = "movie";
    e["metaId"] = "tt1";
    e["episodeLabel"] = "";
    film.setEntry(e);
    EXPECT_EQ(
        options(film),
        (QStringList{"play:Play now:Resume at 1:05 with the best source:on:focus",
                     "details:Details:Cast, info and more:on:",
                     "manual:Play manually:Pick the source yourself:on:",
                     "watched:Watched:Mark as watched and remove it from Continue watching:on:",
                     "hide:Remove from Continue watching:Hidden until you watch it again:on:"}));
    EXPECT_EQ(film.detailLine(), "1h 39m left"); // 98:55 left, to the nearest minute
    film.choose("details");
    // No runtime is passed in, so the expected 100 comes from the entry's duration: 6000000 ms /
    // 60000 = 100 minutes. The empty brackets are the film's empty episode label.
    film.choose("manual");
    EXPECT_EQ(rig.nav.pushed,
              (QStringList{"details movie tt1", "streams tt1 tt1 [] notice= runtime=100"}));

    ContinueWatchingModel show(rig.env);
    show.setEntry(entry("tt9:1:2", 0, 0, kShow));
    QSignalSpy other(&show, &PlayDialogModel::chooseOtherRequested);
    // A show has "other" in the second place, where a film has "details". With position 0 the play
    // text says Start instead of Resume.
    EXPECT_EQ(options(show)[1], "other:Choose other episode:Pick any season and episode:on:");
    EXPECT_EQ(options(show)[0], "play:Play now:Start with the best source:on:focus");
    show.choose("other");
    EXPECT_EQ(other.count(), 1);
}

// One action on a model and the signals it should cause. An empty list means the action must stay
// silent. The expected names are written in the order of the test's parts list.
struct Step {
    const char* name;
    std::function<void()> run;
    QStringList fired;
};

TEST(EpisodeDialogTest, EachPartNotifiesOnlyWhenItChanged) {
    streams::test::TitleRig rig;
    EpisodeDialogModel model(rig.env);
    model.setItem(kShow, video(1, 2), 42, false);
    const QStringList parts{"itemChanged", "stateChanged", "headerChanged", "playChanged",
                            "optionsChanged"};
    const ProgressState part = progress({entry("tt9:1:2", 65000, 600000)});
    // The steps share one model, so each starts from the state the previous one left and they
    // can't be reordered freely. Repeating a value must fire nothing, and a fresh model already
    // counts as having empty progress. Writing fromContinue back to false undoes the step before
    // it, which matters for the count at the end.
    const Step steps[] = {
        {"the same episode", [&] { model.setItem(kShow, video(1, 2), 42, false); }, {}},
        {"opened from the continue row",
         [&] { model.setItem(kShow, video(1, 2), 42, true); },
         {"itemChanged", "optionsChanged"}},
        {"QML writes one field",
         [&] { model.setProperty("fromContinue", false); },
         {"itemChanged", "optionsChanged"}},
        {"the same empty progress", [&] { model.setProgress(progress({})); }, {}},
        {"the episode is part watched",
         [&] { model.setProgress(part); },
         {"stateChanged", "headerChanged", "optionsChanged"}},
        {"the same progress", [&] { model.setProgress(part); }, {}},
        // A started episode is no spoiler: the header stays.
        {"spoilers hidden", [&] { model.setHideSpoilers(true); }, {"stateChanged"}},
        {"the same setting", [&] { model.setHideSpoilers(true); }, {}},
        {"Play looks for a source",
         [&] {
             model.choose("play");
             rig.answer(names::cmd::downloads_local, QJsonValue());
         },
         {"playChanged", "optionsChanged"}},
        {"the start says where it looks",
         [&] {
             // The status event names the start it belongs to, so the token is taken from the
             // pending play_best call. The search is already running, so its text changes the
             // options but not the play state.
             const qint64 token = rig.lastCall(names::cmd::play_best)->args["token"].toInteger();
             rig.core.emitEvent(names::event::playStatus,
                                QJsonObject{{"token", token}, {"text", "Asking Peer"}});
         },
         {"optionsChanged"}},
        {"the start fails",
         [&] { rig.answer(names::cmd::play_best, tl::unexpected(QString("No sources."))); },
         {"playChanged", "optionsChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(model, parts, s.run), s.fired) << s.name;
    // Three options remain, play, watched and manual, since fromContinue is false again and the
    // episode is only part watched.
    EXPECT_EQ(model.optionList()->property("count").toInt(), 3);
}

TEST(ContinueWatchingTest, EachPartNotifiesOnlyWhenItChanged) {
    streams::test::TitleRig rig;
    ContinueWatchingModel model(rig.env);
    model.setEntry(entry("tt9:1:2", 0, 0, kShow));
    const QStringList parts{"entryChanged", "headerChanged", "playChanged", "optionsChanged"};
    // An unreadable entry is ignored and the previous one stays, so the step after it still
    // compares with the entry at position 0. Moving to 65000 of 600000 then changes the entry, the
    // header and the options together.
    const Step steps[] = {
        {"the same entry", [&] { model.setEntry(entry("tt9:1:2", 0, 0, kShow)); }, {}},
        {"an entry that can't be read", [&] { model.setEntry({}); }, {}},
        {"the entry moves on",
         [&] { model.setEntry(entry("tt9:1:2", 65000, 600000, kShow)); },
         {"entryChanged", "headerChanged", "optionsChanged"}},
        {"Play looks for a source",
         [&] { model.choose("play"); },
         {"playChanged", "optionsChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(model, parts, s.run), s.fired) << s.name;
    EXPECT_EQ(model.optionList()->property("count").toInt(), 5);
}

TEST(EpisodePickerTest, PreselectsTheEpisodeToWatchNext) {
    struct Case {
        const char* what;
        QJsonArray progress;
        QString target;
        int index;
        bool chips;
    };
    QJsonArray videos{video(1, 1), video(1, 2), video(2, 1), video(2, 2), video(2, 3)};
    // An episode without a season must be left out of the rows. Its id, "tt9:0:9", is what the
    // loop below looks for.
    QJsonObject noSeason = video(0, 9);
    noSeason.remove("season");
    videos.append(noSeason);
    // At 990 of 1000 an episode is finished and the next one is the target, across seasons too:
    // S1:E2 leads to S2:E1. After the last episode the target stays on it, and at 400 of 1000 it
    // is the same episode. The index counts within the target's season, so S2:E3 is 2, not 4.
    const std::vector<Case> cases{
        {"nothing watched", {}, "tt9:1:1", 0, true},
        {"finished S1:E2", {entry("tt9:1:2", 990, 1000)}, "tt9:2:1", 0, true},
        {"finished S2:E2", {entry("tt9:2:2", 990, 1000)}, "tt9:2:3", 2, true},
        {"finished the last", {entry("tt9:2:3", 990, 1000)}, "tt9:2:3", 2, true},
        {"half way through S2:E2", {entry("tt9:2:2", 400, 1000)}, "tt9:2:2", 1, true},
    };
    for (const Case& c : cases) {
        streams::test::TitleRig rig;
        EpisodePickerModel picker(rig.env);
        picker.setItem(kShow);
        // Progress has to be set before start(), because the request for the episodes already
        // carries the watched episode's id in mustContain. Without progress that value is empty.
        picker.setProgress(progress(c.progress));
        picker.start();
        const QJsonValue mustContain =
            rig.lastCall(vt::names::cmd::series_meta)->args.value("mustContain");
        EXPECT_EQ(mustContain.toString(), c.progress.isEmpty()
                                              ? QString()
                                              : c.progress[0].toObject()["videoId"].toString());
        EXPECT_EQ(picker.state(), "loading");
        rig.answer(vt::names::cmd::series_meta, QJsonObject{{"id", "tt9"}, {"videos", videos}});
        EXPECT_EQ(picker.state(), "loaded") << c.what;
        EXPECT_EQ(picker.targetId(), c.target) << c.what;
        EXPECT_EQ(picker.targetIndex(), c.index) << c.what;
        for (const QVariant& row : picker.rows())
            EXPECT_NE(row.toMap().value("id").toString(), "tt9:0:9");
    }
    // The offset stays between 0 and the given maximum: row 0 needs no scrolling, and row 9 stops
    // at 500.
    EXPECT_EQ(EpisodePickerModel::scrollFor(0, 500), 0);
    EXPECT_EQ(EpisodePickerModel::scrollFor(2, 500), 152);
    EXPECT_EQ(EpisodePickerModel::scrollFor(9, 500), 500);
}

TEST(EpisodePickerTest, OneSeasonHasNoChipsAndAFailureSaysSo) {
    streams::test::TitleRig rig;
    EpisodePickerModel one(rig.env);
    one.setItem(kShow);
    one.start();
    rig.answer(vt::names::cmd::series_meta,
               QJsonObject{{"id", "tt9"}, {"videos", QJsonArray{video(1, 1), video(1, 2)}}});
    EXPECT_TRUE(one.seasons().isEmpty());
    QSignalSpy picked(&one, &EpisodePickerModel::picked);
    one.pick("tt9:1:2");
    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked[0][0].toJsonObject().value("id").toString(), "tt9:1:2");

    // An error and a good reply with no episodes must end the same way, in "failed", so the picker
    // never shows an empty list as loaded.
    for (const auto& answer :
         {tl::expected<QJsonValue, QString>(tl::unexpected(QString("Something went wrong."))),
          tl::expected<QJsonValue, QString>(
              QJsonObject{{"id", "tt9"}, {"videos", QJsonArray()}})}) {
        EpisodePickerModel failing(rig.env);
        failing.setItem(kShow);
        failing.start();
        rig.answer(vt::names::cmd::series_meta, answer);
        EXPECT_EQ(failing.state(), "failed");
    }
}

TEST(EpisodePickerTest, EachPartNotifiesOnlyWhenItChanged) {
    streams::test::TitleRig rig;
    EpisodePickerModel picker(rig.env);
    picker.setItem(kShow);
    picker.start();
    const QStringList parts{"itemChanged", "appStateChanged", "episodesChanged", "stateChanged"};
    const ProgressState part = progress({entry("tt9:1:1", 400, 1000)});
    // The order matters here too: progress and spoiler changes rebuild the episodes because the
    // list has loaded by then. Selecting season 2 leaves one row, S2:E1, which is the final count.
    const Step steps[] = {
        {"the same show", [&] { picker.setItem(kShow); }, {}},
        {"the same empty progress", [&] { picker.setProgress(progress({})); }, {}},
        {"the episodes load",
         [&] {
             rig.answer(names::cmd::series_meta,
                        QJsonObject{{"id", "tt9"},
                                    {"videos", QJsonArray{video(1, 1), video(1, 2), video(2, 1)}}});
         },
         {"episodesChanged", "stateChanged"}},
        {"an episode is part watched",
         [&] { picker.setProgress(part); },
         {"appStateChanged", "episodesChanged"}},
        {"the same progress", [&] { picker.setProgress(part); }, {}},
        {"spoilers hidden",
         [&] { picker.setProperty("hideSpoilers", true); },
         {"appStateChanged", "episodesChanged"}},
        {"the same setting", [&] { picker.setProperty("hideSpoilers", true); }, {}},
        {"another season", [&] { picker.selectSeason(2); }, {"episodesChanged"}},
        {"the same season", [&] { picker.selectSeason(2); }, {}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(picker, parts, s.run), s.fired) << s.name;
    EXPECT_EQ(picker.rowList()->property("count").toInt(), 1);
}

} // namespace
} // namespace vt::details
