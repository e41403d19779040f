// The downloads page: its size and time texts, each status's line and buttons, the summary,
// the folder requests and every button's command.

#include "features/downloads/download_texts.h"
#include "features/downloads/downloads_model.h"
#include "features/downloads/tests/library_rig.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::downloads {
namespace {

// The double factor keeps the products out of int range trouble: 14 GiB does not fit in 32 bits.
// JSON numbers are read back as doubles too.
constexpr double GiB = 1024.0 * 1024 * 1024;
constexpr double MiB = 1024.0 * 1024;

// The number of decimals is chosen before rounding, so 9.996 GiB is still below ten and prints as
// "10.00 GB". Sizes under 1 MiB show in KB and never less than 1, as the 100 bytes do. Seconds are
// rounded first, which turns 59.6 into 60 and so into "1 min", but minutes are cut off: 3599 s is
// 59 min and 59 s, shown as "59 min".
TEST(DownloadTexts, SizesAndTimeLeft) {
    const std::pair<double, const char*> sizes[] = {
        {1.5 * GiB, "1.50 GB"}, {14 * GiB, "14.0 GB"},
        {500 * MiB, "500 MB"},  {0, "0 MB"},
        {-5, "0 MB"},           {1023.4 * MiB, "1023 MB"},
        {1 * GiB, "1.00 GB"},   {9.996 * GiB, "10.00 GB"},
        {467 * 1024, "467 KB"}, {100, "1 KB"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(formatBytes(bytes).toStdString(), text) << bytes;
    const std::pair<double, const char*> times[] = {{3725, "1 h 2 min"}, {59.4, "59 s"},
                                                    {59.6, "1 min"},     {0, "0 s"},
                                                    {3599, "59 min"},    {3600, "1 h 0 min"}};
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(eta(seconds).toStdString(), text) << seconds;
}

// Builds an item whose path follows from its id, such as "/films/a.mkv". The extra fields go in
// last, so they can replace a base field as well as add one.
QJsonObject download(const char* id, const char* status, QJsonObject extra = {}) {
    QJsonObject item{{"id", id},
                     {"meta", QJsonObject{{"id", "local1"}, {"name", "Film"}, {"poster", "p.jpg"}}},
                     {"videoId", "tt1"},
                     {"path", QString("/films/%1.mkv").arg(id)},
                     {"status", status}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        item.insert(it.key(), it.value());
    return item;
}

// Marks a primary button with "*", so that one list checks labels, order and emphasis.
QStringList labels(const QJsonObject& item) {
    QStringList out;
    for (const Action& a : actions(item))
        out << a.label + (a.primary ? "*" : "");
    return out;
}

// One case per status and per missing field that changes the text. In the first, 1536 - 500 = 1036
// MiB remain, which at 2 MiB/s takes 518 s, shown as "8 min left". A finished item without
// "exists" counts as present, and only an explicit false turns it into a vanished file. A failed
// item shows its own error, or "Failed" when it has none.
TEST(DownloadTexts, StatusLinesAndButtonsPerStatus) {
    struct Case {
        QJsonObject item;
        const char* line;
        bool alarm, bar;
        QStringList buttons;
    };
    const double total = 1.5 * GiB;
    const Case cases[] = {
        {download("a", "downloading",
                  {{"received", 500 * MiB}, {"total", total}, {"speed", 2 * MiB}}),
         "500 MB of 1.50 GB  ·  2 MB/s  ·  8 min left",
         false,
         true,
         {"Pause", "Cancel"}},
        // Without a size: "?" and no time left.
        {download("b", "downloading", {{"received", 10 * MiB}, {"speed", MiB}}),
         "10 MB of ?  ·  1 MB/s",
         false,
         true,
         {"Pause", "Cancel"}},
        {download("c", "queued"),
         "Waiting for the other downloads",
         false,
         true,
         {"Pause", "Cancel"}},
        {download("d", "paused", {{"received", 500 * MiB}, {"total", total}}),
         "Paused at 500 MB of 1.50 GB",
         false,
         true,
         {"Resume*", "Cancel"}},
        {download("e", "paused", {{"received", 500 * MiB}}),
         "Paused at 500 MB",
         false,
         true,
         {"Resume*", "Cancel"}},
        {download("f", "done", {{"received", total}, {"total", total}, {"exists", true}}),
         "1.50 GB  ·  on this PC",
         false,
         false,
         {"Play*", "Show file", "Delete"}},
        {download("g", "done", {{"received", 14 * GiB}}),
         "14.0 GB  ·  on this PC",
         false,
         false,
         {"Play*", "Show file", "Delete"}},
        {download("h", "done", {{"total", total}, {"exists", false}}),
         "The file was moved or deleted",
         true,
         false,
         {"Delete"}},
        {download("i", "failed", {{"error", "The link has expired. Retry finds a fresh one."}}),
         "The link has expired. Retry finds a fresh one.",
         true,
         true,
         {"Retry*", "Cancel"}},
        {download("j", "failed"), "Failed", true, true, {"Retry*", "Cancel"}},
    };
    for (const Case& c : cases) {
        const auto id = c.item.value("id").toString().toStdString();
        EXPECT_EQ(statusLine(c.item).toStdString(), c.line) << id;
        EXPECT_EQ(alarming(c.item), c.alarm) << id;
        EXPECT_EQ(showsBar(c.item), c.bar) << id;
        EXPECT_EQ(labels(c.item), c.buttons) << id;
    }
    // 1.5 GiB is 1536 MiB, so the units cancel out.
    EXPECT_DOUBLE_EQ(fraction(cases[0].item), 500.0 / 1536);
    EXPECT_DOUBLE_EQ(fraction(cases[1].item), 0) << "no size: the bar stays at its least";
    // 9 of 3 would be 3.0 and is held at 1, so a total that is too small can't overfill the bar.
    EXPECT_DOUBLE_EQ(fraction(download("k", "downloading", {{"received", 9}, {"total", 3}})), 1);
}

// Every item counts as a video, but only queued and running ones count as downloading; the paused
// one does not. With no items the count is left out, and with no folder the last part is, so both
// missing give an empty text.
TEST(DownloadTexts, SummaryParts) {
    const QString folder = "/home/me/Videos";
    EXPECT_EQ(summary({download("a", "done")}, folder), "1 video  ·  Saved in /home/me/Videos");
    EXPECT_EQ(summary({download("a", "queued"), download("b", "done")}, folder),
              "2 videos  ·  1 downloading  ·  Saved in /home/me/Videos");
    EXPECT_EQ(summary({download("a", "downloading"), download("b", "paused")}, std::nullopt),
              "2 videos  ·  1 downloading");
    EXPECT_EQ(summary({}, folder), "Saved in /home/me/Videos");
    EXPECT_EQ(summary({}, std::nullopt), "");
}

TEST(DownloadTexts, TitleLineJoinsTheEpisodeLabel) {
    QJsonObject item = download("a", "done", {{"episodeLabel", "S1:E2"}});
    EXPECT_EQ(titleLine(item), "Film  ·  S1:E2");
    item.remove("episodeLabel");
    EXPECT_EQ(titleLine(item), "Film");
}

// The model keeps references to the rig's environment and picker, so rig comes first and is
// destroyed last.
struct DownloadsPage : ::testing::Test {
    test::LibraryRig rig;
    DownloadsModel model{rig.env, rig.picker};

    void post(QJsonArray items) { rig.core.emitEvent("downloads", items); }
};

// The state is set before start(), which proves that the page draws the last known value without
// waiting for an event. The second start() must add neither a listener nor a request.
TEST_F(DownloadsPage, AsksTheFolderOncePerRedrawAndKeepsTheLastAnswer) {
    rig.core.lastValues["downloads"] = QJsonArray{download("a", "downloading")};
    model.start();
    model.start();
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::downloads_folder), 1);
    EXPECT_EQ(model.summary(), "1 video  ·  1 downloading") << "no folder part until it answers";
    ASSERT_TRUE(rig.answer(vt::names::cmd::downloads_folder, QJsonValue("/films")));
    EXPECT_EQ(model.summary(), "1 video  ·  1 downloading  ·  Saved in /films");

    // Progress events while a request is out: one request at a time, one more afterwards.
    post({download("a", "downloading", {{"received", 1}})});
    post({download("a", "downloading", {{"received", 2}})});
    post({download("a", "downloading", {{"received", 3}})});
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::downloads_folder), 2);
    EXPECT_EQ(model.summary(), "1 video  ·  1 downloading  ·  Saved in /films")
        << "the last answer stays meanwhile";
    ASSERT_TRUE(rig.answer(vt::names::cmd::downloads_folder, QJsonValue("/films")));
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::downloads_folder), 3);
    ASSERT_TRUE(rig.answer(vt::names::cmd::downloads_folder, QJsonValue("/new")));
    EXPECT_EQ(rig.waiting(vt::names::cmd::downloads_folder), 0);
    EXPECT_EQ(model.summary(), "1 video  ·  1 downloading  ·  Saved in /new");

    // A failed answer leaves the part out; a settings change asks again.
    rig.core.emitEvent("playerSettings", QJsonObject{{"downloadFolder", "/x"}});
    ASSERT_TRUE(rig.answer(vt::names::cmd::downloads_folder,
                           tl::unexpected(QString("The core isn't started."))));
    EXPECT_EQ(model.summary(), "1 video  ·  1 downloading");
}

// Posts the same three items twice with only "b" different. The unchanged rows must be neither
// reported nor reset, which would make the view rebuild them.
TEST_F(DownloadsPage, ProgressChangesOnlyItsOwnRow) {
    model.start();
    QJsonArray items;
    for (const char* id : {"a", "b", "c"})
        items.append(download(id, "downloading", {{"received", 1}, {"total", 100}}));
    post(items);
    ASSERT_EQ(model.rows()->count(), 3);
    QSignalSpy changed(model.rows(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.rows(), &QAbstractItemModel::modelReset);
    // QJsonArray is implicitly shared: this write detaches the test's copy, and the model still
    // holds the old values to compare with.
    items[1] = download("b", "downloading", {{"received", 50}, {"total", 100}});
    post(items);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_DOUBLE_EQ(model.rows()->entries()[1].data["fraction"].toDouble(), 0.5);
    EXPECT_EQ(model.rows()->entries()[1].key, "b");
    EXPECT_EQ(model.rows()->entries()[1].data["thumb"].toString(), "p.jpg")
        << "the poster when the title has no backdrop";
}

// Covers the steps that go straight to the core, then play, which opens the player instead. "show"
// is the one that sends the path; the others send the id.
TEST_F(DownloadsPage, EachButtonSendsItsCommand) {
    model.start();
    post({download("done", "done", {{"episodeLabel", "S1:E2"}}), download("run", "downloading"),
          download("held", "paused")});
    model.act("done", "show");
    model.act("run", "pause");
    model.act("held", "resume");
    model.act("run", "remove");
    // Nothing for this id may appear in the list of sent commands below.
    model.act("gone", "remove"); // an id no longer listed: nothing
    EXPECT_EQ(rig.sent(),
              (QStringList{R"(downloads.show {"path":"/films/done.mkv"})",
                           R"(downloads.pause {"id":"run"})", R"(downloads.resume {"id":"held"})",
                           R"(downloads.remove {"id":"run"})"}));

    model.act("done", "play");
    ASSERT_EQ(rig.nav.players.size(), 1u);
    const test::Opened& opened = rig.nav.players[0];
    // The empty headers object is part of the expected start, since a local file needs none.
    EXPECT_EQ(opened.start, (QJsonObject{{"ok", true},
                                         {"url", "/films/done.mkv"},
                                         {"title", "Downloaded · on this PC"},
                                         {"headers", QJsonObject()}}));
    EXPECT_EQ(opened.meta.value("name"), "Film");
    EXPECT_EQ(opened.videoId, "tt1");
    EXPECT_EQ(opened.episodeLabel, "S1:E2");
}

// Three retries and two link requests: both for "x", whose error contains "expired", and none for
// "y". Each retry still ends in exactly one resume.
TEST_F(DownloadsPage, RetryAsksAFreshLinkOnlyForAnExpiredOne) {
    model.start();
    const QString expired = "The link has expired. Retry finds a fresh one.";
    post({download("x", "failed", {{"error", expired}}),
          download("y", "failed", {{"error", "The server refused the file (403)."}})});

    // Expired, and a fresh link found.
    model.act("x", "retry");
    ASSERT_EQ(rig.core.callsOf(vt::names::cmd::play_fallback), 1)
        << "with fallback, not the local file first";
    EXPECT_EQ(rig.core.calls.back().args.value("videoId"), "tt1");
    // The new url and headers must both reach the resume command.
    ASSERT_TRUE(rig.answer(vt::names::cmd::play_fallback,
                           QJsonValue(QJsonObject{{"ok", true},
                                                  {"url", "https://fresh/f.mkv"},
                                                  {"headers", QJsonObject{{"Referer", "r"}}}})));
    // Expired, and none found.
    model.act("x", "retry");
    ASSERT_TRUE(rig.answer(vt::names::cmd::play_fallback,
                           QJsonValue(QJsonObject{{"ok", false}, {"message", "Nothing"}})));
    // Another failure: the id alone, at once.
    model.act("y", "retry");
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::play_fallback), 2);
    // The keys stand in alphabetical order because QJsonObject keeps them sorted, whatever order
    // they were inserted in.
    EXPECT_EQ(
        rig.sent(),
        (QStringList{
            R"(downloads.resume {"headers":{"Referer":"r"},"id":"x","url":"https://fresh/f.mkv"})",
            R"(downloads.resume {"id":"x"})", R"(downloads.resume {"id":"y"})"}));
}

// The fake picker holds the callback in pending, so the test plays the user: first leaving without
// a choice, then picking a folder. Only the second may send a command.
TEST_F(DownloadsPage, ChangeFolderSendsTheChosenFolderOnly) {
    model.start();
    model.chooseFolder();
    EXPECT_EQ(rig.picker.label, "Save downloads here");
    ASSERT_TRUE(rig.picker.pending);
    rig.picker.pending(std::nullopt);
    EXPECT_TRUE(rig.core.sent.empty()) << "cancelled: nothing sent";
    model.chooseFolder();
    rig.picker.pending(QString("/media/films"));
    EXPECT_EQ(rig.sent(),
              (QStringList{R"(player.set {"key":"downloadFolder","value":"/media/films"})"}));
}

// Leaves three callbacks open, for the folder, a fresh link and the picker, besides the event
// listeners, and then destroys the model. Each one is run afterwards and must stop at its alive_
// check.
TEST(DownloadsPageLife, AnswersAfterThePageLeftChangeNothing) {
    test::LibraryRig rig;
    auto model = std::make_unique<DownloadsModel>(rig.env, rig.picker);
    model->start();
    // The error has to contain "expired": otherwise the retry would send its resume at once and
    // leave no request open to answer late.
    rig.core.emitEvent("downloads",
                       QJsonArray{download("x", "failed", {{"error", "Link expired"}})});
    model->act("x", "retry");
    model->chooseFolder();
    model.reset();
    rig.core.emitEvent("downloads", QJsonArray{});
    EXPECT_TRUE(rig.answer(vt::names::cmd::downloads_folder, QJsonValue("/films")));
    EXPECT_TRUE(rig.answer(vt::names::cmd::play_fallback,
                           QJsonValue(QJsonObject{{"ok", true}, {"url", "u"}})));
    rig.picker.pending(QString("/media"));
    // Checks both the link answer, which would have sent a resume, and the picked folder, which
    // would have sent a setting.
    EXPECT_TRUE(rig.core.sent.empty());
}

} // namespace
} // namespace vt::downloads
