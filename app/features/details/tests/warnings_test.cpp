// Content warnings, spoiler hiding and the trailer page's addresses.

#include "features/details/content_warnings_model.h"
#include "features/details/spoilers.h"
#include "features/details/trailer_model.h"
#include "features/streams/tests/title_rig.h"
#include "testing/signal_tally.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace vt::details {
namespace {

// Checks the warnings panel, the spoiler rule and the trailer model without a real core, clock or
// browser. The panel and trailer tests build a model on a TitleRig and call it as the page would;
// the rig then answers the core call, moves time forward or lists the addresses that were opened.
// The spoiler rule is made of plain functions, so its test needs no rig. Each test builds its own
// models, so no state passes from one test to the next.
QJsonObject advisory(const char* label, const char* severity) {
    return {{"label", label}, {"severity", severity}};
}

TEST(ContentWarningsTest, ShowsAtMostFiveForSevenSeconds) {
    streams::test::TitleRig rig;
    ContentWarningsModel panel(rig.env);
    // The request that start() makes carries this meta, so it has to be set first.
    panel.setMeta({{"id", "tt1"}});
    panel.start();
    EXPECT_EQ(rig.lastCall("warnings")->args, (QJsonObject{{"meta", QJsonObject{{"id", "tt1"}}}}));
    // One entry more than the panel shows, with a severity in fourth place ("odd") that is none of
    // the three known words.
    QJsonArray six;
    for (const char* s : {"severe", "moderate", "mild", "odd", "mild", "mild"})
        six.append(advisory("Violence & gore", s));
    rig.answer("warnings", QJsonObject{{"rating", "R"}, {"warnings", six}});
    EXPECT_TRUE(panel.visible());
    EXPECT_EQ(panel.ratingLine(), "Rated R");
    const QVariantList shown = panel.warnings();
    ASSERT_EQ(shown.size(), 5);
    // Covers the first four rows; the fifth is only counted. An unknown severity keeps its own
    // spelling and gets the colour of "mild", while "moderate" has an empty colour.
    const std::vector<std::pair<QString, QString>> expected{
        {"Severe", "#FF8A80"}, {"Moderate", ""}, {"Mild", "#ADB0BE"}, {"odd", "#ADB0BE"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(shown[qsizetype(i)].toMap().value("word").toString(), expected[i].first);
        EXPECT_EQ(shown[qsizetype(i)].toMap().value("color").toString(), expected[i].second);
    }
    // The time runs from the answer, as the clock hasn't moved before this: still shown at 6999
    // ms, gone at 7000 ms.
    rig.clock.advanceMs(6999);
    EXPECT_TRUE(panel.visible());
    rig.clock.advanceMs(1);
    EXPECT_FALSE(panel.visible());
}

TEST(ContentWarningsTest, NothingToShowTakesNoRoom) {
    // A failed call, a value that isn't an object, an answer with nothing in it, and two with a
    // field of the wrong type. In the fourth, the numeric rating keeps the panel hidden although
    // the advisory beside it is well formed.
    const std::vector<tl::expected<QJsonValue, QString>> answers{
        tl::unexpected(QString("Something went wrong.")),
        QJsonValue("not an object"),
        QJsonObject{{"rating", QJsonValue()}, {"warnings", QJsonArray()}},
        QJsonObject{{"rating", 7}, {"warnings", QJsonArray{advisory("Drugs", "mild")}}},
        QJsonObject{{"warnings", "many"}},
    };
    for (const auto& answer : answers) {
        // A new rig and panel for each answer, so that one case can't leave the panel hidden or
        // shown for the next.
        streams::test::TitleRig rig;
        ContentWarningsModel panel(rig.env);
        panel.start();
        rig.answer("warnings", answer);
        EXPECT_FALSE(panel.visible());
    }
    // A rating alone is enough.
    streams::test::TitleRig rig;
    ContentWarningsModel panel(rig.env);
    panel.start();
    rig.answer("warnings", QJsonObject{{"rating", "PG-13"}});
    EXPECT_TRUE(panel.visible());
    EXPECT_TRUE(panel.warnings().isEmpty());
}

TEST(SpoilersTest, HiddenOnlyWhenTheSettingIsOnAndTheEpisodeIsNotStarted) {
    // The result of read() is dereferenced unchecked, so the object must hold what a valid record
    // needs; only position and duration vary between cases.
    auto progress = [](qint64 position, qint64 duration) {
        return *WatchProgress::read(QJsonObject{{"metaId", "tt9"},
                                                {"videoId", "tt9:1:1"},
                                                {"positionMs", position},
                                                {"durationMs", duration}});
    };
    struct Case {
        std::optional<WatchProgress> progress;
        bool setting, hidden;
    };
    // With the setting on, no record, position 0 and a duration of 0 (even at 500 ms) all count as
    // not started, while 1 ms of 1000 is enough to reveal the episode. With the setting off
    // nothing is hidden.
    const std::vector<Case> cases{
        {std::nullopt, true, true},     {progress(0, 1000), true, true},
        {progress(500, 0), true, true}, {progress(1, 1000), true, false},
        {std::nullopt, false, false},   {progress(0, 1000), false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSpoiler(c.progress, c.setting), c.hidden);
    // A hidden title falls back to the episode's number, and to the bare word "Episode" when there
    // is no number.
    const Video numbered(QJsonObject{{"title", "Pilot"}, {"number", 4}});
    EXPECT_EQ(episodeTitle(numbered, true), "Episode 4");
    EXPECT_EQ(episodeTitle(numbered, false), "Pilot");
    EXPECT_EQ(episodeTitle(Video(QJsonObject{{"title", "Pilot"}}), true), "Episode");
}

TEST(TrailerTest, OnlyVideoSiteIdsAreLoadedOrOpened) {
    struct Case {
        QString id;
        bool valid;
    };
    // The two valid ids cover letters, digits, "-" and "_". The next two are one character too
    // short and one too long. The path, the "#" and the "é" ids have the right length of 11, so
    // they fail on their characters alone.
    const std::vector<Case> cases{
        {"dQw4w9WgXcQ", true},
        {"a-b_C1234xZ", true},
        {"dQw4w9WgXc", false},
        {"dQw4w9WgXcQQ", false},
        {"../../x?y=1", false},
        {"dQw4w9WgX#Q", false},
        {QString::fromUtf8("dQw4w9WgXcé"), false},
        {"", false},
    };
    for (const Case& c : cases) {
        streams::test::TitleRig rig;
        TrailerModel trailer(rig.env, "http://127.0.0.1:9/site");
        trailer.setTrailerId(c.id);
        // Called for the bad ids too: their watch address is empty, so nothing may reach the rig's
        // list of opened addresses.
        trailer.openOnSite();
        if (c.valid) {
            EXPECT_EQ(trailer.embedUrl(), "http://127.0.0.1:9/site/embed/" + c.id +
                                              "?autoplay=1&rel=0&modestbranding=1&playsinline=1");
            EXPECT_EQ(rig.opened, QStringList{"http://127.0.0.1:9/site/watch?v=" + c.id});
            EXPECT_EQ(trailer.error(), "");
        } else {
            EXPECT_EQ(trailer.embedUrl(), "") << c.id.toStdString();
            EXPECT_TRUE(rig.opened.isEmpty()) << c.id.toStdString();
            EXPECT_EQ(trailer.error(), "Trailers can't play here. Open it on YouTube instead.");
        }
    }
}

TEST(TrailerTest, AViewThatFailsShowsTheErrorAndTheSiteStillOpens) {
    streams::test::TitleRig rig;
    TrailerModel trailer(rig.env, "https://video.example");
    trailer.setName("Film");
    trailer.setTrailerId("dQw4w9WgXcQ");
    EXPECT_EQ(trailer.heading(), QString::fromUtf8("Film · Trailer"));
    // A failed load sets the error but leaves the id alone. openOnSite() depends only on the id,
    // so the watch page can still be opened below.
    trailer.loaded(false);
    EXPECT_FALSE(trailer.ready());
    EXPECT_EQ(trailer.error(), "Trailers can't play here. Open it on YouTube instead.");
    trailer.openOnSite();
    EXPECT_EQ(rig.opened, QStringList{"https://video.example/watch?v=dQw4w9WgXcQ"});
}

// A web view whose page process can't start (or ends) says so in the trailer's place, even
// after the page had loaded.
TEST(TrailerTest, AWebViewThatCantStartSaysSo) {
    streams::test::TitleRig rig;
    TrailerModel trailer(rig.env, "https://video.example");
    trailer.setTrailerId("dQw4w9WgXcQ");
    trailer.loaded(true);
    EXPECT_TRUE(trailer.ready());
    // Unlike loaded(), which is ignored once the page is ready, viewFailed() replaces a finished
    // load.
    trailer.viewFailed();
    EXPECT_FALSE(trailer.ready());
    EXPECT_EQ(trailer.error(), "Trailers can't play on this computer.");
}

TEST(TrailerTest, EachPartNotifiesOnlyWhenItChanged) {
    streams::test::TitleRig rig;
    TrailerModel trailer(rig.env, "https://video.example");
    const QStringList parts{"trailerChanged", "viewChanged"};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps share one model and run in order, each starting from the state the last one left.
    // Setting the same id again only turns ready off, so viewChanged fires alone. The bad id
    // changes both the id and the error text. When the view ends, ready is already false and only
    // the text differs, which still counts as a change.
    const Step steps[] = {
        {"the name", [&] { trailer.setName("Film"); }, {"trailerChanged"}},
        {"the same name", [&] { trailer.setName("Film"); }, {}},
        {"an id", [&] { trailer.setTrailerId("dQw4w9WgXcQ"); }, {"trailerChanged"}},
        {"the page loads", [&] { trailer.loaded(true); }, {"viewChanged"}},
        {"a second word of the load", [&] { trailer.loaded(true); }, {}},
        {"the same id starts over", [&] { trailer.setTrailerId("dQw4w9WgXcQ"); }, {"viewChanged"}},
        {"an id that isn't the site's",
         [&] { trailer.setTrailerId("../x"); },
         {"trailerChanged", "viewChanged"}},
        {"the view ends", [&] { trailer.viewFailed(); }, {"viewChanged"}},
        {"and ends again", [&] { trailer.viewFailed(); }, {}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(trailer, parts, s.run), s.fired) << s.name;
}

} // namespace
} // namespace vt::details
