// The debrid cloud page: pretty names and sizes, the list's texts and filter, and one play at
// a time into the player while the page is on top.

#include "features/downloads/cloud_model.h"
#include "features/downloads/tests/library_rig.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace vt::downloads {
namespace {

// What follows the last dot goes as an extension, so "Show.S01E02" loses its episode, while the
// leading dot of ".hidden_file" does not count as one. Runs of dots and underscores become one
// space, with none left at the ends. Sizes are decimal, and the unit is chosen before rounding:
// 999.6e6 is below 1e9 and so reads "1000 MB". Zero, negative and null sizes give no text.
TEST(CloudTexts, PrettyNamesAndDecimalSizes) {
    const std::pair<const char*, const char*> names[] = {
        {"The.Movie_2019.1080p.mkv", "The Movie 2019 1080p"},
        {"Show.S01E02", "Show"},
        {".hidden_file", "hidden file"},
        {"_hidden.file", "hidden"},
        {"plain", "plain"},
        {"a..b__c.mp4", "a b c"}};
    for (const auto& [name, pretty] : names)
        EXPECT_EQ(prettyName(name).toStdString(), pretty) << name;
    const std::pair<QJsonValue, const char*> sizes[] = {
        {1.5e9, "1.5 GB"},    {734e6, "734 MB"},    {0, ""},        {QJsonValue(), ""},
        {QJsonValue(-3), ""}, {999.6e6, "1000 MB"}, {1e9, "1.0 GB"}};
    for (const auto& [size, text] : sizes)
        EXPECT_EQ(cloudSize(size).toStdString(), text) << size.toDouble();
}

// The default size shows as "734 MB", which the expected row texts below rely on.
QJsonObject file(const char* key, const char* name, QJsonValue size = 734e6,
                 const char* provider = "TorBox") {
    return {{"key", key}, {"name", name}, {"provider", provider}, {"size", size}};
}

QJsonObject listing(QJsonArray items, QJsonArray providers = {"TorBox", "Real-Debrid"},
                    QJsonArray problems = {}) {
    return {{"items", items}, {"providers", providers}, {"problems", problems}};
}

// rig is declared before model because the model is built on rig.env and must be destroyed first.
struct CloudPage : ::testing::Test {
    test::LibraryRig rig;
    CloudModel model{rig.env};

    // Joins each row's name and line as "name | line", so that one comparison checks content and
    // order.
    QStringList rows() {
        QStringList out;
        for (const auto& e : model.rows()->entries())
            out << e.data["name"].toString() + " | " + e.data["line"].toString();
        return out;
    }
    // Gives the page route number 3, which the tests set against rig.nav.topSeq, then loads and
    // answers the list. It returns void because ASSERT_TRUE can only be used in such a function.
    void open(const QJsonObject& reply) {
        model.setProperty("routeSeq", 3);
        model.load();
        ASSERT_TRUE(rig.answer(vt::names::cmd::cloud_list, QJsonValue(reply)));
    }
};

// Walks one page through loading, a filled list, a filter with and without matches, and an empty
// account. The second file has size 0, so its line is the provider alone.
TEST_F(CloudPage, ListsFindsAndSaysWhyNothingShows) {
    model.load();
    EXPECT_TRUE(model.loading());
    EXPECT_EQ(model.bodyText(), "Loading…");
    EXPECT_EQ(model.subtitle(), "") << "neither sentence while loading";
    EXPECT_FALSE(model.findShown());
    ASSERT_TRUE(rig.answer(
        vt::names::cmd::cloud_list,
        QJsonValue(listing(
            {file("t:1", "the.movie.mkv", 1.5e9), file("r:2", "Other_Film.mp4", 0, "Real-Debrid")},
            {"TorBox", "Real-Debrid"}, {"Premiumize: Premiumize didn't answer"}))));
    EXPECT_EQ(model.subtitle(), "Videos you already have in TorBox, Real-Debrid, newest first. "
                                "They play straight away.");
    EXPECT_TRUE(model.findShown());
    EXPECT_EQ(model.problems(), QStringList{"Premiumize: Premiumize didn't answer"});
    EXPECT_EQ(rows(), (QStringList{"the movie | TorBox · 1.5 GB", "Other Film | Real-Debrid"}));
    EXPECT_EQ(model.bodyText(), "");
    EXPECT_TRUE(model.rowTakesFocus());

    // The query is matched without its outer spaces and without regard to case: "  MOVIE " finds
    // "the movie".
    model.setQuery("  MOVIE ");
    EXPECT_EQ(rows(), QStringList{"the movie | TorBox · 1.5 GB"});
    EXPECT_FALSE(model.rowTakesFocus()) << "typing keeps the focus in the box";
    model.setQuery("zzz");
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(model.bodyText(), "Nothing matches.");

    // The filter is cleared first, so that the empty list gets the empty account's text and not
    // the one for a filter without matches.
    model.setQuery("");
    open(listing({}));
    EXPECT_EQ(model.bodyText(), "No videos in your account yet.");
}

// A failed call becomes the single entry of problems. With no providers known, the subtitle asks
// the user to connect one and the body stays empty.
TEST_F(CloudPage, AFailedListIsTheOnlyProblem) {
    model.load();
    ASSERT_TRUE(
        rig.answer(vt::names::cmd::cloud_list, tl::unexpected(QString("The core isn't started."))));
    EXPECT_EQ(model.problems(), QStringList{"The core isn't started."});
    EXPECT_EQ(model.subtitle(), "Connect TorBox, Premiumize or Real-Debrid in Settings › Debrid to "
                                "see what's in your account.");
    EXPECT_FALSE(model.findShown());
    EXPECT_EQ(model.bodyText(), "") << "no providers: nothing in place of rows";

    // Refresh goes back to loading; only the newest request's answer counts.
    model.load();
    model.load();
    EXPECT_TRUE(model.loading());
    // This answer belongs to the first of the two loads, which the second has replaced, so the
    // page keeps loading and "old" never shows.
    ASSERT_TRUE(
        rig.answer(vt::names::cmd::cloud_list, QJsonValue(listing({file("old", "old.mkv")}))));
    EXPECT_TRUE(model.loading());
    ASSERT_TRUE(
        rig.answer(vt::names::cmd::cloud_list, QJsonValue(listing({file("new", "new.mkv")}))));
    EXPECT_EQ(rows(), QStringList{"new | TorBox · 734 MB"});
}

// Follows cloud_play through success, a page no longer on top, a refusal and a failed call. The
// order matters: each part starts from the rows, the error and the player count that the one
// before it left.
TEST_F(CloudPage, PlaysOneAtATimeWhileOnTop) {
    open(listing({file("torbox:55:0", "Show.S01E02.mkv"), file("rd:1", "b.mkv")}));
    model.play("torbox:55:0");
    model.play("rd:1");
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::cloud_play), 1)
        << "a second row does nothing meanwhile";
    EXPECT_EQ(rig.core.calls.back().args, (QJsonObject{{"key", "torbox:55:0"}}));
    EXPECT_EQ(model.busyKey(), "torbox:55:0");
    EXPECT_EQ(rows()[0], "Show S01E02 | TorBox · 734 MB · Getting the link…");
    EXPECT_TRUE(model.rows()->entries()[0].data["busy"].toBool());
    ASSERT_TRUE(rig.answer(vt::names::cmd::cloud_play,
                           QJsonValue(QJsonObject{{"ok", true},
                                                  {"url", "https://store.torbox.app/dl/55/0"},
                                                  {"headers", QJsonObject{{"A", "b"}}}})));
    EXPECT_EQ(model.busyKey(), "");
    EXPECT_EQ(rows()[0], "Show S01E02 | TorBox · 734 MB");
    ASSERT_EQ(rig.nav.players.size(), 1u);
    const test::Opened& opened = rig.nav.players[0];
    // The key with "cloud:" before it serves as both title id and video id. The title's name is
    // the pretty one, while the player's title line keeps the raw file name and adds the provider.
    EXPECT_EQ(
        opened.meta,
        (QJsonObject{{"id", "cloud:torbox:55:0"}, {"type", "movie"}, {"name", "Show S01E02"}}));
    EXPECT_EQ(opened.videoId, "cloud:torbox:55:0");
    EXPECT_EQ(opened.episodeLabel, "");
    EXPECT_EQ(opened.start.value("url"), "https://store.torbox.app/dl/55/0");
    EXPECT_EQ(opened.start.value("title"), "Show.S01E02.mkv · TorBox");
    EXPECT_EQ(opened.start.value("headers"), QJsonObject({{"A", "b"}}));

    // Another route on top: the link arrives, nothing opens.
    rig.nav.topSeq = 9;
    model.play("rd:1");
    ASSERT_TRUE(rig.answer(vt::names::cmd::cloud_play,
                           QJsonValue(QJsonObject{{"ok", true}, {"url", "u"}})));
    EXPECT_EQ(rig.nav.players.size(), 1u);
    EXPECT_EQ(model.busyKey(), "");

    // Refused, then a failed call: the texts show and the next play clears them.
    rig.nav.topSeq = 3;
    model.play("rd:1");
    ASSERT_TRUE(rig.answer(
        vt::names::cmd::cloud_play,
        QJsonValue(QJsonObject{{"ok", false}, {"message", "That item is no longer available."}})));
    EXPECT_EQ(model.error(), "That item is no longer available.");
    model.play("rd:1");
    EXPECT_EQ(model.error(), "");
    ASSERT_TRUE(
        rig.answer(vt::names::cmd::cloud_play, tl::unexpected(QString("The core isn't started."))));
    EXPECT_EQ(model.error(), "The core isn't started.");
    EXPECT_EQ(rig.nav.players.size(), 1u);
}

// The steps run in order on one model, and each starts from the state the last one left. Expected
// signals are listed in the order of parts.
TEST_F(CloudPage, EachPartNotifiesOnlyWhenItChanged) {
    const QStringList parts{"listChanged", "errorChanged", "rowTakesFocusChanged"};
    const auto answer = [&](const char* command, const tl::expected<QJsonValue, QString>& reply) {
        // Records the failure with the command's name and lets the remaining steps run.
        if (!rig.answer(command, reply)) ADD_FAILURE() << "no " << command << " asked";
    };
    const QJsonObject two = listing({file("t:1", "the.movie.mkv"), file("r:2", "other.mkv")});
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // listChanged covers the texts around the rows, not the rows themselves: narrowing to "movie"
    // leaves the body text empty and fires only the focus signal, while "zzz" brings up "Nothing
    // matches." and fires listChanged. Clearing the query fires it again as that text goes. "
    // MOVIE " equals the query already set once trimmed and lowered, so nothing fires. Starting a
    // play changes only its row, which is no signal of this list.
    const Step steps[] = {
        {"the list is asked for", [&] { model.load(); }, {}},
        {"it answers",
         [&] { answer(names::cmd::cloud_list, QJsonValue(two)); },
         {"listChanged", "rowTakesFocusChanged"}},
        {"the Find box narrows the rows",
         [&] { model.setQuery("movie"); },
         {"rowTakesFocusChanged"}},
        {"the same query", [&] { model.setQuery(" MOVIE "); }, {}},
        {"nothing matches", [&] { model.setQuery("zzz"); }, {"listChanged"}},
        {"the query goes", [&] { model.setQuery(""); }, {"listChanged"}},
        {"a play asks for the link", [&] { model.play("t:1"); }, {}},
        {"the link is refused",
         [&] {
             answer(names::cmd::cloud_play,
                    QJsonValue(QJsonObject{{"ok", false}, {"message", "That item is gone."}}));
         },
         {"errorChanged"}},
        {"the next play clears it", [&] { model.play("r:2"); }, {"errorChanged"}},
        {"a refresh loads again", [&] { model.load(); }, {"listChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(model, parts, s.run), s.fired) << s.name;
}

// Leaves a play and a second list request open, then destroys the page. The route number is set as
// for a page on top, so that the page's end is what keeps the player from opening.
TEST(CloudPageLife, AnswersAfterThePageLeftChangeNothing) {
    test::LibraryRig rig;
    auto model = std::make_unique<CloudModel>(rig.env);
    model->setProperty("routeSeq", 3);
    model->load();
    ASSERT_TRUE(rig.answer(vt::names::cmd::cloud_list, QJsonValue(listing({file("k", "a.mkv")}))));
    model->play("k");
    model->load();
    model.reset();
    // A true result shows that the request was still waiting, so its callback does run after the
    // model is gone.
    EXPECT_TRUE(rig.answer(vt::names::cmd::cloud_play,
                           QJsonValue(QJsonObject{{"ok", true}, {"url", "u"}})));
    EXPECT_TRUE(rig.answer(vt::names::cmd::cloud_list, QJsonValue(listing({}))));
    EXPECT_TRUE(rig.nav.players.empty());
}

} // namespace
} // namespace vt::downloads
