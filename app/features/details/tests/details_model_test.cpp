// The title page: loading, the heading and pills, the action row, seasons and episode cards.

#include "features/details/details_model.h"
#include "features/streams/tests/title_rig.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace vt::details {
namespace {

// Builds one episode whose id, "tt9:season:episode", is what the progress entries refer to. The
// extras go in last, so they can replace a default such as the release date.
QJsonObject video(int season, int episode, QJsonObject extra = {}) {
    QJsonObject v{{"id", QString("tt9:%1:%2").arg(season).arg(episode)},
                  {"season", season},
                  {"episode", episode},
                  {"title", QString("Episode title %1.%2").arg(season).arg(episode)},
                  {"overview", "What happens"},
                  {"thumbnail", "http://img/wide"},
                  {"released", "2026-01-01T00:00:00.000Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        v.insert(it.key(), it.value());
    return v;
}

// The id matches the metaId of entry() and the default route of PageRig, which is what ties
// videos, progress and page together.
QJsonObject series(QJsonArray videos, QJsonObject extra = {}) {
    QJsonObject m{{"id", "tt9"}, {"type", "series"}, {"name", "Show"}, {"videos", videos}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// Dereferences the read result directly, so the entries have to be valid records. The
// continue-watching list stays empty; the tests steer the page through "all" alone.
ProgressState progress(QJsonArray entries) {
    return *ProgressState::read(QJsonObject{{"all", entries}, {"continueWatching", QJsonArray()}});
}

// Position and duration decide how the page sees the episode: 950 of 1000 is finished, 300 of 1000
// can be resumed and 0 counts as not started.
QJsonObject entry(const QString& videoId, qint64 position, qint64 duration,
                  const QString& label = {}) {
    return {{"metaId", "tt9"},        {"videoId", videoId},     {"type", "series"},
            {"positionMs", position}, {"durationMs", duration}, {"updated", 1},
            {"episodeLabel", label}};
}

// The rig is declared before the model because the model is built from rig.env; members are
// destroyed in reverse, so the environment also outlives the model. The 7 given to the route is
// the page's place in the navigation, which LeavingMidStartOpensNothing plays against.
struct PageRig {
    streams::test::TitleRig rig;
    DetailsModel model{rig.env};
    explicit PageRig(QString type = "series", QString id = "tt9", QJsonObject preview = {}) {
        model.setRoute(std::move(type), std::move(id), std::move(preview), 7);
    }
    // The order of the answers matters: the runtime is requested only once the title has arrived,
    // so it can't be answered earlier. Progress and settings that should shape the first result
    // are set before this call.
    void load(const QJsonValue& meta, QJsonValue minutes = 45) {
        model.start();
        rig.answer("ratings", QJsonArray());
        rig.answer(vt::names::cmd::meta_find, meta);
        rig.answer(vt::names::cmd::runtime_minutes, minutes);
    }
};

TEST(DetailsModelTest, LoadsTheTitleThenItsRuntime) {
    PageRig page("movie", "tt1",
                 {{"id", "tt1"}, {"type", "movie"}, {"name", ""}, {"poster", "http://img/poster"}});
    // Starting sends two requests, the ratings first and then the title, which is why the calls
    // are checked by position. The preview's empty name leaves the heading on its loading text.
    page.model.start();
    EXPECT_EQ(page.model.heading(), QString::fromUtf8("Loading…"));
    EXPECT_EQ(page.rig.core.calls.at(0).command, "ratings");
    EXPECT_EQ(page.rig.core.calls.at(1).args, (QJsonObject{{"type", "movie"}, {"id", "tt1"}}));
    // Five cast members and five genres, one more than the lines show, so the checks below also
    // cover the cut after four. The poster is left out on purpose for the merge with the route's
    // preview.
    page.rig.answer(vt::names::cmd::meta_find,
                    QJsonObject{{"id", "tt1"},
                                {"type", "movie"},
                                {"name", "Film"},
                                {"runtime", "1h 52min"},
                                {"imdbRating", "7.1"},
                                {"cast", QJsonArray{"A", "B", "C", "D", "E"}},
                                {"genres", QJsonArray{"Drama", "War", "History", "Epic", "More"}}});
    EXPECT_EQ(page.rig.lastCall(vt::names::cmd::runtime_minutes)->args,
              (QJsonObject{{"runtime", "1h 52min"}}));
    // The title alone doesn't end the loading; the page waits for the runtime as well.
    EXPECT_TRUE(page.model.loading());
    // The runtime arrives as a string here and must still come out as the number 112.
    page.rig.answer(vt::names::cmd::runtime_minutes, QJsonValue("112"));
    EXPECT_FALSE(page.model.loading());
    EXPECT_EQ(page.model.heading(), "Film");
    EXPECT_EQ(page.model.runtimeMinutes(), QVariant(112));
    EXPECT_EQ(page.model.castLine(), "Starring A, B, C, D");
    EXPECT_EQ(page.model.genresLine(), QString::fromUtf8("Drama · War · History · Epic"));
    // The loaded title lacks a poster: the route's is kept.
    EXPECT_EQ(page.model.item().value("poster").toString(), "http://img/poster");
    // The ratings answered after the title: a listed IMDb rating replaces the badge.
    QVariantList pills = page.model.pills();
    // Until the ratings answer, the badge comes from the title's own imdbRating of 7.1.
    EXPECT_EQ(pills.front().toMap().value("kind").toString(), "imdb");
    page.rig.answer("ratings", QJsonArray{QJsonObject{
                                   {"source", "imdb"}, {"label", "IMDb"}, {"value", "7.4"}}});
    pills = page.model.pills();
    // Three pills, not four: the rating takes the place of the badge instead of joining it,
    // followed by the runtime and the type.
    ASSERT_EQ(pills.size(), 3);
    EXPECT_EQ(pills[0].toMap().value("kind").toString(), "rating");
    EXPECT_EQ(pills[1].toMap().value("text").toString(), "1h 52min");
    EXPECT_EQ(pills[2].toMap().value("text").toString(), "Movie");
}

TEST(DetailsModelTest, AFailedLoadShowsTheRouteItemOrUntitled) {
    // A null reply and an error must look the same to the user. The route has no preview, so there
    // is no name to fall back on and the heading is "Untitled".
    for (const auto& failure :
         {tl::expected<QJsonValue, QString>(QJsonValue()),
          tl::expected<QJsonValue, QString>(tl::unexpected(QString("unknown method meta.find")))}) {
        PageRig page;
        page.model.start();
        page.rig.answer(vt::names::cmd::meta_find, failure);
        // With no title there is no runtime to ask for.
        EXPECT_EQ(page.rig.core.callsOf(vt::names::cmd::runtime_minutes), 0);
        EXPECT_FALSE(page.model.loading());
        EXPECT_EQ(page.model.heading(), "Untitled");
        EXPECT_EQ(page.model.episodeSection(), "");
        EXPECT_FALSE(page.model.mainEnabled());
    }
    // A failing runtime counts as a failed load too.
    PageRig page;
    // The title itself arrives here with a name and an episode, yet the page still shows none of
    // it, because both answers are needed for a successful load.
    page.model.start();
    page.rig.answer(vt::names::cmd::meta_find, series({video(1, 1)}));
    page.rig.answer(vt::names::cmd::runtime_minutes,
                    tl::unexpected(QString("Something went wrong.")));
    EXPECT_EQ(page.model.heading(), "Untitled");
}

TEST(DetailsModelTest, TheMainButtonFollowsProgress) {
    struct Case {
        const char* what;
        QJsonArray progress;
        QString label;
    };
    // The special stands last in the list, so the cases also show that it is neither the first
    // episode to play nor the one that follows the last.
    const QJsonArray videos{video(1, 1), video(1, 2), video(2, 1), video(0, 1)};
    // After a finished 1:2 comes 2:1, across the season border. After a finished 2:1 the button
    // starts over at 1:1, where the episode picker would stay on the last episode. The padded
    // label " S1:E2 " checks the trimming, and the entry with duration 0 checks that a position
    // alone is enough to resume.
    const std::vector<Case> cases{
        {"nothing watched", {}, "Play S1:E1"},
        {"finished, not the last", {entry("tt9:1:2", 950, 1000)}, "Play S2:E1"},
        {"finished, the last", {entry("tt9:2:1", 990, 1000)}, "Play S1:E1"},
        {"resumable", {entry("tt9:1:2", 300, 1000, " S1:E2 ")}, "Resume S1:E2"},
        {"position but no duration", {entry("tt9:1:2", 300, 0, "S1:E2")}, "Resume S1:E2"},
    };
    for (const Case& c : cases) {
        PageRig page;
        // Set before the load, so the label is right from the first result on.
        page.model.setProgress(progress(c.progress));
        page.load(series(videos));
        EXPECT_EQ(page.model.mainLabel(), c.label) << c.what;
        EXPECT_TRUE(page.model.mainEnabled()) << c.what;
        EXPECT_TRUE(page.model.showSources()) << c.what;
    }
}

TEST(DetailsModelTest, PlayStartsTheBestStreamAndFallsBackToTheList) {
    PageRig page;
    page.load(series({video(1, 1), video(1, 2)}));
    // One start runs in two steps: a look for a local download, then, when that gives nothing, the
    // search for the best stream. The button's label serves as the progress line meanwhile.
    page.model.playMain();
    EXPECT_TRUE(page.model.busy());
    EXPECT_EQ(page.model.mainLabel(), QString::fromUtf8("Finding the best source…"));
    page.model.playMain(); // ignored while busy
    page.rig.answer(vt::names::cmd::downloads_local, QJsonValue());
    // The token ties status events to the start that asked for them, so the event below has to
    // carry the one from the request.
    const qint64 token =
        page.rig.lastCall(vt::names::cmd::play_best)->args.value("token").toInteger();
    EXPECT_EQ(page.rig.lastCall(vt::names::cmd::play_best)->args.value("videoId").toString(),
              "tt9:1:1");
    EXPECT_EQ(page.rig.lastCall(vt::names::cmd::play_best)->args.value("runtime").toInt(), 45);
    page.rig.core.emitEvent("playStatus", QJsonObject{{"token", token}, {"text", "Asking Peer"}});
    EXPECT_EQ(page.model.mainLabel(), "Asking Peer");
    // The raw error text must not reach the user: the source list opens with a readable notice in
    // its place.
    page.rig.answer(vt::names::cmd::play_best, tl::unexpected(QString("unknown method play.best")));
    EXPECT_FALSE(page.model.busy());
    // Still one lookup, which proves that the second press while busy started nothing.
    EXPECT_EQ(page.rig.core.callsOf(vt::names::cmd::downloads_local), 1);
    EXPECT_EQ(page.rig.nav.pushed,
              QStringList{"streams tt9 tt9:1:1 [S1:E1] notice=Couldn't reach your addons. Try "
                          "Play manually. runtime=45"});

    // A failed start leaves the page ready for another. This one succeeds and opens the player
    // with the stream's address, the episode label and the runtime.
    page.model.playMain();
    page.rig.answer(vt::names::cmd::downloads_local, QJsonValue());
    page.rig.answer(vt::names::cmd::play_best,
                    QJsonObject{{"ok", true}, {"url", "http://peer/1.mp4"}});
    EXPECT_EQ(page.rig.nav.pushed.back(),
              "player tt9 tt9:1:1 [S1:E1] http://peer/1.mp4 runtime=45");
}

TEST(DetailsModelTest, LeavingMidStartOpensNothing) {
    PageRig page("movie", "tt1");
    page.load(QJsonObject{{"id", "tt1"}, {"type", "movie"}, {"name", "Film"}});
    page.model.playMain();
    // The page was opened as number 7, so with 99 on top it is no longer the one the user sees,
    // and a stream that is found must not open a player over the other page.
    page.rig.nav.topSeq = 99; // another page on top
    page.rig.answer(vt::names::cmd::downloads_local, QJsonValue());
    page.rig.answer(vt::names::cmd::play_best,
                    QJsonObject{{"ok", true}, {"url", "http://peer/1.mp4"}});
    EXPECT_TRUE(page.rig.nav.pushed.isEmpty());
    // The page itself is gone: the late answer is dropped.
    streams::test::TitleRig rig;
    // Held by pointer so it can be destroyed between the request and its answers, while the rig
    // lives on to deliver them.
    auto gone = std::make_unique<DetailsModel>(rig.env);
    gone->setRoute("movie", "tt1", {}, 7);
    gone->playMain();
    gone.reset();
    rig.answer(vt::names::cmd::downloads_local, QJsonValue());
    rig.answer(vt::names::cmd::play_best, QJsonObject{{"ok", true}, {"url", "http://peer/1.mp4"}});
    EXPECT_TRUE(rig.nav.pushed.isEmpty());
}

// With autoplay off the main button goes straight to the source list without looking for a
// download or a stream. A separate sources button would lead to the same place, so it is hidden.
TEST(DetailsModelTest, AutoplayOffOpensTheListAndHidesSources) {
    PageRig page("movie", "tt1");
    page.model.setAutoplay(false);
    page.load(QJsonObject{{"id", "tt1"}, {"type", "movie"}, {"name", "Film"}});
    EXPECT_FALSE(page.model.showSources());
    page.model.playMain();
    EXPECT_EQ(page.rig.core.callsOf(vt::names::cmd::downloads_local), 0);
    // A movie uses its title id as the video id too, and has neither an episode label nor a
    // notice.
    EXPECT_EQ(page.rig.nav.pushed, QStringList{"streams tt1 tt1 [] notice= runtime=45"});
}

// The title does carry an episode and a trailer, so the empty section comes from the block and not
// from missing data.
TEST(DetailsModelTest, AKidsBlockedSeriesShowsTheNoticeOnly) {
    PageRig page;
    page.load(
        series({video(1, 1)}, {{"kidsBlocked", true}, {"trailers", QJsonArray{"dQw4w9WgXcQ"}}}));
    EXPECT_TRUE(page.model.kidsBlocked());
    EXPECT_EQ(page.model.episodeSection(), "");
    EXPECT_TRUE(page.model.episodes().isEmpty());
}

TEST(DetailsModelTest, SeasonsPutSpecialsLastAndStartOnTheLatestSeason) {
    struct Case {
        QJsonArray videos;
        QJsonArray progress;
        QStringList chips;
        QString selected;
    };
    // One season gives no chips at all. With specials listed first, Season 1 still comes first and
    // is selected. In the last case the progress on 2:1 selects Season 2, although Season 1 leads
    // the row.
    const std::vector<Case> cases{
        {{video(1, 1), video(1, 2)}, {}, {}, ""},
        {{video(0, 1), video(1, 1)}, {}, {"Season 1", "Specials"}, "Season 1"},
        {{video(2, 1), video(1, 1), video(0, 1)},
         {entry("tt9:2:1", 10, 1000)},
         {"Season 1", "Season 2", "Specials"},
         "Season 2"},
    };
    for (const Case& c : cases) {
        PageRig page;
        page.model.setProgress(progress(c.progress));
        page.load(series(c.videos));
        QStringList chips;
        QString selected;
        for (const QVariant& chip : page.model.seasons()) {
            chips << chip.toMap().value("label").toString();
            // The label was appended just before, so chips.back() is the chip being looked at.
            if (chip.toMap().value("selected").toBool()) selected = chips.back();
        }
        EXPECT_EQ(chips, c.chips);
        EXPECT_EQ(selected, c.selected);
    }
}

TEST(DetailsModelTest, EpisodeCardsShowAirDatesMarksAndSpoilers) {
    PageRig page;
    page.model.setHideSpoilers(true);
    // Two entries for three episodes: 930 of 1000 counts as watched, while position 0 has an entry
    // but still counts as unstarted, so its name and story stay hidden.
    page.model.setProgress(progress({entry("tt9:1:1", 930, 1000), entry("tt9:1:2", 0, 1000)}));
    // The episodes are given as 3, 1, 2; the cards must come back as 1, 2, 3, which the indexes
    // below rely on.
    page.load(series({video(1, 3, {{"released", "2026-03-12"}}), video(1, 1), video(1, 2)},
                     {{"background", "http://img/bg"}}));
    const QVariantList cards = page.model.episodes();
    ASSERT_EQ(cards.size(), 3);
    const QVariantMap watched = cards[0].toMap(), unstarted = cards[1].toMap(),
                      upcoming = cards[2].toMap();
    EXPECT_TRUE(watched.value("watched").toBool());
    EXPECT_EQ(watched.value("title").toString(), "Episode title 1.1");
    EXPECT_FALSE(watched.value("blurred").toBool());
    EXPECT_EQ(unstarted.value("title").toString(), "Episode 2");
    EXPECT_TRUE(unstarted.value("blurred").toBool());
    EXPECT_EQ(unstarted.value("overview").toString(), "");
    EXPECT_EQ(unstarted.value("fraction").toDouble(), 0);
    // An upcoming episode isn't blurred even with spoilers hidden and no progress, since it shows
    // the show's background and not its own thumbnail.
    EXPECT_TRUE(upcoming.value("upcoming").toBool());
    EXPECT_FALSE(upcoming.value("blurred").toBool());
    EXPECT_EQ(upcoming.value("picture").toString(), "http://img/bg");
    EXPECT_EQ(upcoming.value("airsChip").toString(), "Airs Mar 12, 2026");
    // The release date is March 12, so this holds because the rig's clock stands two days before
    // it.
    EXPECT_EQ(upcoming.value("airsIn").toString(), "Airs in 2 days");
    // -1 sets a card without a progress bar value apart from the unstarted one above, which
    // reports 0.
    EXPECT_EQ(upcoming.value("fraction").toDouble(), -1);
}

TEST(DetailsModelTest, TheLibraryButtonSendsWithoutWaiting) {
    PageRig page("movie", "tt1");
    page.load(QJsonObject{{"id", "tt1"}, {"type", "movie"}, {"name", "Film"}});
    page.model.toggleLibrary();
    // The page learns about the library from outside: the first toggle only sends its command, and
    // the second becomes a removal because the title is listed by then.
    page.model.setLibrary({QVariant::fromValue(MetaPreview(QJsonObject{{"id", "tt1"}}))});
    EXPECT_TRUE(page.model.inLibrary());
    page.model.toggleLibrary();
    // The commands are looked up among those sent without a reply handler. Adding passes the
    // title's record, as the name shows, while removing needs just the id.
    EXPECT_EQ(page.rig.sentCommands(),
              (QStringList{vt::names::cmd::library_add, vt::names::cmd::library_remove}));
    EXPECT_EQ(page.rig.core.sent[0].args.value("meta").toObject().value("name").toString(), "Film");
    EXPECT_EQ(page.rig.core.sent[1].args, (QJsonObject{{"id", "tt1"}}));
}

// The steps run in order on one page and each builds on the state the earlier ones left, so moving
// or removing one changes what the later ones should fire. Repeating a value must fire nothing,
// which keeps QML from rebuilding parts that look the same.
TEST(DetailsModelTest, EachPartNotifiesOnlyWhenItChanged) {
    PageRig page;
    page.model.start();
    // The expected signals of each step are written in this order.
    const QStringList parts{"routeChanged", "stateChanged", "loadChanged",    "titleChanged",
                            "aboutChanged", "playChanged",  "actionsChanged", "episodesChanged"};
    const QJsonArray videos{video(1, 1), video(1, 2), video(2, 1)};
    const auto part = progress({entry("tt9:1:2", 300, 1000, "S1:E2")});
    const QVariantList library{QVariantMap{{"id", "tt9"}}};
    // Reads the token from the latest play_best request, so it can be used only after the step
    // that presses Play and answers the download lookup.
    const auto status = [&](const char* text) {
        const qint64 token = page.rig.lastCall(names::cmd::play_best)->args["token"].toInteger();
        page.rig.core.emitEvent(names::event::playStatus,
                                QJsonObject{{"token", token}, {"text", text}});
    };
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // Read each list as the parts that depend on the change. Progress moves the main button and
    // the cards but not the title, and a season choice touches the cards alone.
    const Step steps[] = {
        {"the ratings answer",
         [&] {
             page.rig.answer(names::cmd::ratings,
                             QJsonArray{QJsonObject{{"label", "Critics"}, {"value", "91%"}}});
         },
         {"aboutChanged"}},
        {"the title and its runtime load",
         [&] {
             page.rig.answer(names::cmd::meta_find,
                             series(videos, {{"trailers", QJsonArray{"dQw4w9WgXcQ"}}}));
             page.rig.answer(names::cmd::runtime_minutes, 45);
         },
         {"loadChanged", "titleChanged", "aboutChanged", "playChanged", "actionsChanged",
          "episodesChanged"}},
        {"the same empty progress", [&] { page.model.setProgress(progress({})); }, {}},
        {"an episode is part watched",
         [&] { page.model.setProgress(part); },
         {"stateChanged", "playChanged", "episodesChanged"}},
        {"the same progress again", [&] { page.model.setProgress(part); }, {}},
        {"the title joins the library",
         [&] { page.model.setLibrary(library); },
         {"stateChanged", "actionsChanged"}},
        {"the same library", [&] { page.model.setLibrary(library); }, {}},
        {"another season", [&] { page.model.selectSeason(2); }, {"episodesChanged"}},
        {"the same season", [&] { page.model.selectSeason(2); }, {}},
        {"spoilers hidden",
         [&] { page.model.setHideSpoilers(true); },
         {"stateChanged", "episodesChanged"}},
        {"autoplay off", [&] { page.model.setAutoplay(false); }, {"stateChanged", "playChanged"}},
        {"autoplay on", [&] { page.model.setAutoplay(true); }, {"stateChanged", "playChanged"}},
        {"Play looks for a source",
         [&] {
             page.model.playMain();
             page.rig.answer(names::cmd::downloads_local, QJsonValue());
         },
         {"playChanged"}},
        {"the start says where it looks", [&] { status("Asking Peer"); }, {"playChanged"}},
        {"the same line again", [&] { status("Asking Peer"); }, {}},
        {"the start fails",
         [&] { page.rig.answer(names::cmd::play_best, tl::unexpected(QString("No sources."))); },
         {"playChanged"}},
    };
    // The step's name is added to a failure, since the comparison alone wouldn't tell which one it
    // was.
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(page.model, parts, s.run), s.fired) << s.name;
    // The lists the cards draw from follow their groups.
    EXPECT_EQ(page.model.episodeList()->property("count").toInt(), 1);
    // The single episode counted above is 2:1, the only video of the season selected during the
    // steps.
    EXPECT_EQ(page.model.pillList()->property("count").toInt(), page.model.pills().size());
}

} // namespace
} // namespace vt::details
