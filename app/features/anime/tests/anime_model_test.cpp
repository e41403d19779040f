// The anime tab: rows in batches of three, the stop on failure, the feed when active.

#include "features/anime/anime_model.h"
#include "testing/input_fakes.h"

#include <QJsonArray>
#include <gtest/gtest.h>

namespace vt::anime {
namespace {

// A model on a fake core and clock. Requests wait in core.pending until a test answers them,
// oldest first, so each test decides when a batch ends.
struct AnimeRig {
    input::test::FakeCore core;
    input::test::FakeClock clock;
    AnimeModel model{core, clock, QString("US")};

    // Answers the oldest request with n items (0: an empty row).
    void answer(int n) {
        ASSERT_FALSE(core.pending.empty());
        // Copied and popped before it runs, because the last reply of a batch makes the model
        // queue new requests from inside the call.
        auto reply = core.pending.front().second;
        core.pending.pop_front();
        QJsonArray items;
        for (int i = 0; i < n; ++i)
            items.append(QJsonObject{{"id", QString::number(i)}, {"type", "series"}});
        reply(QJsonValue(QJsonObject{{"items", items}}));
    }
    void fail() {
        auto reply = core.pending.front().second;
        core.pending.pop_front();
        reply(tl::unexpected(QString("Add a TMDB key in Settings.")));
    }
    // Titles in page order, with "…" added to the rows still loading.
    QStringList titles() {
        QStringList out;
        for (const auto& e : model.rows()->entries())
            out << e.data.value("title").toString() + (e.data.value("loading").toBool() ? "…" : "");
        return out;
    }
};

TEST(AnimeModelTest, RowsLoadThreeAtATimeAndEmptyRowsGo) {
    AnimeRig rig;
    rig.model.start();
    ASSERT_EQ(rig.core.callsOf("discover"), 3);
    EXPECT_EQ(rig.core.calls[1].args,
              (QJsonObject{{"type", "anime"}, {"sort", "top"}, {"minVotes", 200}, {"page", 0}}));
    EXPECT_EQ(rig.titles().size(), 13) << "every row waits with its title";
    // Row 0 gets two items and row 1 none; the batch stays open until row 2 is answered.
    rig.answer(2);
    rig.answer(0);
    EXPECT_EQ(rig.core.callsOf("discover"), 3) << "the batch is not done";
    rig.answer(1);
    ASSERT_EQ(rig.core.callsOf("discover"), 6);
    EXPECT_EQ(rig.core.calls[3].args.value("type"), "anime_movie");
    // Row 1 was empty, so the list goes from row 0 to row 2, then to rows 3 and 4, which are still
    // loading.
    EXPECT_EQ(rig.titles().mid(0, 4),
              (QStringList{"Popular Anime", "New Anime", QString::fromUtf8("Anime Movies…"),
                           QString::fromUtf8("Top Rated Anime Movies…")}));
    // Nine replies finish rows 3 to 11, and the last of them asks for row 12 alone, which makes 13
    // calls.
    for (int i = 0; i < 9; ++i)
        rig.answer(1);
    EXPECT_EQ(rig.core.callsOf("discover"), 13);
    EXPECT_EQ(rig.core.calls[12].args,
              (QJsonObject{{"type", "anime"}, {"genres", QJsonArray{27}}, {"page", 0}}));
    rig.answer(1);
    // Thirteen rows less the empty one.
    EXPECT_EQ(rig.titles().size(), 12);
    EXPECT_EQ(rig.model.rows()->entries()[0].rowModel->property("count").toInt(), 2);
}

TEST(AnimeModelTest, AFailingBatchStopsTheLoadAndTryAgainStartsOver) {
    AnimeRig rig;
    rig.model.start();
    rig.fail();
    // The other two replies succeed and close the batch, yet the kept error holds back the next
    // three requests.
    rig.answer(1);
    rig.answer(1);
    EXPECT_EQ(rig.core.callsOf("discover"), 3);
    EXPECT_EQ(rig.model.error(), "Add a TMDB key in Settings.");
    rig.model.loadRows();
    EXPECT_EQ(rig.model.error(), "");
    // Three calls from the stopped load and three from the new one.
    EXPECT_EQ(rig.core.callsOf("discover"), 6);
    EXPECT_EQ(rig.titles().size(), 13);
}

TEST(AnimeModelTest, TheFeedShowsForAnimeMoviesOrAFilterAndTheRowsStay) {
    AnimeRig rig;
    rig.model.start();
    for (int i = 0; i < 3; ++i)
        rig.answer(1);
    EXPECT_FALSE(rig.model.showFeed());
    rig.model.filters()->setType(discover::Kind::animeMovies);
    EXPECT_TRUE(rig.model.showFeed());
    rig.model.filters()->setType(discover::Kind::anime);
    EXPECT_FALSE(rig.model.showFeed());
    // Two batches of three: the third answer above had already started the second.
    EXPECT_EQ(rig.core.callsOf("discover"), 6) << "no rows asked again";
    rig.model.filters()->toggleGenre(28);
    EXPECT_TRUE(rig.model.showFeed());
    rig.model.filters()->clear();
    EXPECT_FALSE(rig.model.showFeed());
}

} // namespace
} // namespace vt::anime
