// The stream list: its session, the view's sections and cards, playing and downloading.

#include "features/streams/streams_model.h"
#include "features/streams/tests/title_rig.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace vt::streams {
namespace {

// The meta every list here is opened with. It has to come back unchanged in the arguments of the
// open and the download commands, and its id is the first "tt1" in the lines FakeNav records.
const QJsonObject kFilm{{"id", "tt1"}, {"type", "movie"}, {"name", "Film"}};

// A playable stream of the add-on "Peer" unless extra says otherwise: insert() replaces the value
// of a key that is already there, so {"playable", false} overrides the default and new keys such
// as "debrid" are added. Passing QJsonValue() as a value stores a JSON null and keeps the key.
QJsonObject entry(const QString& key, QJsonObject extra = {}) {
    QJsonObject e{
        {"key", key}, {"name", "Stream " + key}, {"addonName", "Peer"}, {"playable", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

// The total follows the number of streams given, but extra can overwrite it, which is how a test
// describes an add-on that found more than it lists: two streams with {"total", 5}.
QJsonObject group(const QString& name, QJsonArray streams, QJsonObject extra = {}) {
    QJsonObject g{{"addonName", name}, {"total", streams.size()}, {"streams", streams}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        g.insert(it.key(), it.value());
    return g;
}

// A stream list that is already open on its own rig. The model is declared after the rig because
// it is built on rig.env, and so it is also destroyed first, while the core and the clock it
// refers to still exist.
struct ListRig {
    test::TitleRig rig;
    StreamsModel model{rig.env};
    // The route comes before start(), since the open command carries the meta and runtime set
    // there. The last argument, 7, is the route's sequence number and equals FakeNav's initial
    // topSeq, so the list counts as the screen on top until a test changes topSeq.
    ListRig(QString label = {}) {
        model.setRoute(kFilm, "tt1", std::move(label), "", QVariant(95), 7);
        model.start();
    }
    // Sends a view as the core would, stamped with this model's token. Without the matching token
    // the event would not reach the model.
    void event(const QJsonObject& view) {
        rig.core.emitEvent("streams", QJsonObject{{"token", model.token()}, {"view", view}});
    }
    // Each row as "header name|line" or "row name|badges|reason".
    QStringList rows() const {
        // Headers and rows share one flat index, so the position of a line in this list is also
        // its model row. Tests use that to pick rows by number.
        QStringList out;
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex at = model.index(i);
            if (model.data(at, StreamsModel::KindRole).toString() == "header")
                out << "header " + model.data(at, StreamsModel::NameRole).toString() + "|" +
                           model.data(at, StreamsModel::LineRole).toString();
            else
                out << "row " + model.data(at, StreamsModel::NameRole).toString() + "|" +
                           model.data(at, StreamsModel::BadgesRole).toStringList().join(",") + "|" +
                           model.data(at, StreamsModel::ReasonRole).toString();
        }
        return out;
    }
};

// The command list is compared whole, so a second open or a second close would fail the test even
// if the arguments were right.
TEST(StreamsModelTest, OpensItsSessionOnceAndClosesItExactlyOnce) {
    auto list = std::make_unique<ListRig>("S1:E2");
    // This refers to an element of the core's sent list, so everything about the open command is
    // checked before close() adds another entry to that list.
    const auto& open = list->rig.core.sent.at(0);
    EXPECT_EQ(open.command, vt::names::cmd::streams_open);
    EXPECT_EQ(open.args.value("token").toInteger(), list->model.token());
    EXPECT_EQ(open.args.value("meta").toObject(), kFilm);
    EXPECT_EQ(open.args.value("runtime").toInt(), 95);
    EXPECT_EQ(open.args.value("display").toObject(),
              (QJsonObject{{"hdr", true}, {"dolbyVision", false}}));
    EXPECT_EQ(list->model.titleLine(), QString::fromUtf8("Film  ·  S1:E2"));
    // Closing twice must send one close command: the second call finds the session already ended
    // and stays silent.
    list->model.close();
    list->model.close();
    auto& rig = list->rig;
    // The token is still readable after the close, and the close command has to name that same
    // token and nothing else.
    const qint64 token = list->model.token();
    EXPECT_EQ(rig.sentCommands(),
              (QStringList{vt::names::cmd::streams_open, vt::names::cmd::streams_close}));
    EXPECT_EQ(rig.core.sent.back().args, (QJsonObject{{"token", token}}));
}

// Before any view arrives the model has to look like a search in progress, not like an empty
// result: the card has its searching message and the English header stands alone.
TEST(StreamsModelTest, BeforeTheFirstViewItSearchesAndIgnoresOtherTokens) {
    ListRig list;
    EXPECT_EQ(list.model.best().value("message").toString(),
              QString::fromUtf8("Finding the best source…"));
    EXPECT_EQ(list.rows(), QStringList{QString::fromUtf8("header English|Searching…")});
    // The neighbouring token stands for another list's session. Its view says noAddons, so if the
    // model took it, the flag checked below would turn true.
    list.rig.core.emitEvent("streams", QJsonObject{{"token", list.model.token() + 1},
                                                   {"view", QJsonObject{{"noAddons", true}}}});
    EXPECT_FALSE(list.model.noAddons());
}

// The view deliberately contradicts itself: it carries a best pick and an English stream next to
// noAddons. The flag has to win, hiding the card and the whole English section, header included,
// while the add-on groups stay listed.
TEST(StreamsModelTest, NoAddonsShowsOnlyItsTextAndTheGroups) {
    ListRig list;
    list.event({{"noAddons", true},
                {"searching", 0},
                {"best", entry("0#0")},
                {"english", QJsonArray{entry("0#0")}},
                {"groups", QJsonArray{group("Peer", {}, {{"total", 0}})}}});
    EXPECT_TRUE(list.model.noAddons());
    EXPECT_FALSE(list.model.best().value("shown").toBool());
    EXPECT_EQ(list.rows(), QStringList{"header Peer|No sources"});
}

// Without a pick the card holds a message and no pills; with one the message is empty and note,
// pills, heading and description are filled. Each case checks both sides, so a text left over in
// the wrong field fails.
TEST(StreamsModelTest, TheBestPickCardReadsTheView) {
    struct Case {
        QJsonObject view;
        QString message, note;
        QStringList pills;
    };
    // Several traits overlap on purpose. With hdr and dolbyVision both set only the Dolby Vision
    // pill is expected, and dub counts only when the view is marked anime: the same pick gives
    // "English" in a plain view and "English Dub" in an anime one.
    const QJsonObject best{{"key", "0#1"},
                           {"addonName", "Peer"},
                           {"description", "Film.2024\n2160p"},
                           {"traits", QJsonObject{{"english", true},
                                                  {"dub", true},
                                                  {"qualityLabel", "4K"},
                                                  {"hdr", true},
                                                  {"dolbyVision", true},
                                                  {"sizeLabel", "3.2 GB"}}},
                           {"debrid", QJsonObject{{"cached", true}, {"providerShort", "RD"}}}};
    // The same pick with the cap flag set and a debrid service that reports no cached state. The
    // size label stays 3.2 GB, so it is the flag and not the label that selects the "No source is
    // 5 GB or smaller" note, and the last pill becomes "Via debrid".
    QJsonObject oversized = best;
    oversized["overSizeCap"] = true;
    oversized["debrid"] = QJsonObject{{"provider", "AllDebrid"}};
    // The messages depend on how far the search is. A count above zero gives the searching text;
    // once it is over, an anime view names the missing dub, and otherwise the text depends on
    // whether some group holds a playable stream. The note repeats the count with its plural: 1
    // gives "1 addon", 3 gives "3 addons".
    const std::vector<Case> cases{
        {{{"searching", 1}}, QString::fromUtf8("Finding the best source…"), {}, {}},
        {{{"searching", "0"}, {"anime", true}},
         "No English dub source found. Pick one below to watch with subtitles.",
         {},
         {}},
        {{{"searching", 0}}, "No playable sources yet.", {}, {}},
        // Rows that play but none that matched the title: the list is the way.
        {{{"searching", 0},
          {"groups", QJsonArray{QJsonObject{
                         {"addonName", "Peer"},
                         {"total", 1},
                         {"streams", QJsonArray{QJsonObject{{"key", "k"}, {"playable", true}}}}}}}},
         "No source matched this title; pick one from the list.",
         {},
         {}},
        {{{"searching", 1}, {"best", best}},
         {},
         QString::fromUtf8("Best source up to 5 GB.  Still checking 1 addon…"),
         {"English", "4K", "Dolby Vision", "3.2 GB", QString::fromUtf8("Cached · RD")}},
        {{{"searching", 3}, {"anime", true}, {"best", oversized}},
         {},
         QString::fromUtf8("No source is 5 GB or smaller; this is the smallest one.  Still "
                           "checking 3 addons…"),
         {"English Dub", "4K", "Dolby Vision", "3.2 GB", "Via debrid"}},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so that no card text can come from the view before it.
        ListRig list;
        list.event(c.view);
        const QVariantMap card = list.model.best();
        EXPECT_TRUE(card.value("shown").toBool());
        EXPECT_EQ(card.value("message").toString(), c.message);
        EXPECT_EQ(card.value("note").toString(), c.note);
        EXPECT_EQ(card.value("pills").toStringList(), c.pills);
        // An empty message means that the case has a pick. The line break in its description
        // becomes a space, and as the pick has no name, the heading is the add-on's name alone.
        if (c.message.isEmpty()) {
            EXPECT_EQ(card.value("description").toString(), "Film.2024 2160p");
            EXPECT_EQ(card.value("heading").toString(), "Peer");
        }
    }
}

// One view that puts each kind of group and row side by side, so the expected list also proves
// that sections keep the order of their groups.
TEST(StreamsModelTest, SectionsAndRowsFollowTheirGroups) {
    ListRig list;
    const QJsonArray two{entry("1#0"), entry("1#1")};
    // "Hidden" claims 5 streams but lists none, so it gets no header, unlike "Empty", whose total
    // of 0 gives "No sources". "Failed" has a total of 0 as well, but its error comes first and
    // gives "Unavailable". "Loading" says it is searching even though it already has a row.
    list.event(
        {{"searching", 1},
         {"english", QJsonArray{entry("0#0", {{"best", true},
                                              {"lastUsed", true},
                                              {"debrid", QJsonObject{{"cached", true},
                                                                     {"providerShort", "TB"}}}})}},
         {"groups",
          QJsonArray{group("Hidden", {}, {{"total", 5}}), group("Partial", two, {{"total", 5}}),
                     group("Empty", {}, {{"total", 0}}),
                     group("Loading", QJsonArray{entry("3#0")}, {{"loading", true}}),
                     group("Failed", {}, {{"error", true}}),
                     group("Torrents",
                           QJsonArray{entry("5#0", {{"playable", false},
                                                    {"torrent", true},
                                                    {"debrid", QJsonObject{{"cached", false}}}}),
                                      entry("5#1", {{"playable", false}, {"torrent", true}}),
                                      entry("5#2", {{"playable", false}, {"name", QJsonValue()}}),
                                      entry("5#3", {{"debrid", QJsonObject{}}})})}}});
    // "Partial" lists 2 of 5, so its line counts the 2 rows shown and says "more"; "Torrents"
    // lists all 4 and gets a plain count. Among the unplayable rows, a torrent known to be
    // uncached, a torrent without debrid data and a stream that is no torrent each get their own
    // reason. A null name falls back to "Stream", and an empty debrid object still earns the
    // "Debrid" badge.
    EXPECT_EQ(list.rows(),
              (QStringList{
                  QString::fromUtf8("header English|1 source · searching…"),
                  QString::fromUtf8("row Stream 0#0|English,Last used,Best for you,Cached · TB|"),
                  "header Partial|2 more sources", "row Stream 1#0||", "row Stream 1#1||",
                  "header Empty|No sources", QString::fromUtf8("header Loading|Searching…"),
                  "row Stream 3#0||", "header Failed|Unavailable", "header Torrents|4 sources",
                  "row Stream 5#0||Not cached on your debrid services",
                  QString::fromUtf8("row Stream 5#1||Torrent: connect a debrid service in Settings "
                                    "→ Debrid, or turn on \"Play torrents without debrid\" in "
                                    "Settings → Player"),
                  "row Stream||Opens outside the app: not supported", "row Stream 5#3|Debrid|"}));
    // The English section names each row's add-on; the add-on sections don't.
    EXPECT_EQ(list.model.data(list.model.index(1), StreamsModel::AddonNameRole).toString(), "Peer");
    // Row 3 is "Stream 1#0", the first row under "Partial": row 0 is the English header, 1 its
    // stream and 2 the next header. Its entry does hold "Peer", so the empty text comes from the
    // section it is in.
    EXPECT_EQ(list.model.data(list.model.index(3), StreamsModel::AddonNameRole).toString(), "");
}

// The English header is expected at row 0 even when the section has no streams, so its line has to
// explain the emptiness: still searching, or finished with nothing found. The anime flag changes
// the wording to "English Dub".
TEST(StreamsModelTest, TheEnglishLineCountsOrSaysNoneWereFound) {
    struct Case {
        QJsonObject view;
        QString line;
    };
    const std::vector<Case> cases{
        {{{"searching", 0}, {"english", QJsonArray{entry("0#0"), entry("0#1")}}}, "2 sources"},
        {{{"searching", 0}, {"english", QJsonArray{entry("0#0")}}}, "1 source"},
        {{{"searching", 2}}, QString::fromUtf8("Searching…")},
        {{{"searching", 0}}, "No English sources found"},
        {{{"searching", 0}, {"anime", true}}, "No English Dub sources found"},
    };
    for (const Case& c : cases) {
        ListRig list;
        list.event(c.view);
        EXPECT_EQ(list.model.data(list.model.index(0), StreamsModel::LineRole).toString(), c.line);
    }
}

// One model takes a series of views, so each view is applied as a change to the rows left by the
// one before.
TEST(StreamsModelTest, GrowingViewsKeepTheModelConsistent) {
    ListRig list;
    // The tester checks the model's signals and indexes while rows come and go. In Fatal mode an
    // inconsistency, such as rows changing without the matching begin and end calls, aborts the
    // run at the point where it happens.
    QAbstractItemModelTester tester(&list.model,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Group g gets rows + g streams, so the groups differ in size and the changes fall at
    // different offsets. With rows = 2 and three groups they hold 2, 3 and 4 streams; with rows =
    // 0 they hold 0, 1 and 2 and are marked as loading.
    auto view = [](int rows, int groups, int searching) {
        QJsonArray gs;
        for (int g = 0; g < groups; ++g) {
            QJsonArray streams;
            for (int r = 0; r < rows + g; ++r)
                streams.append(entry(QString("%1#%2").arg(g).arg(r)));
            gs.append(group("Addon " + QString::number(g), streams,
                            {{"loading", rows == 0}, {"total", rows + g}}));
        }
        return QJsonObject{{"searching", searching}, {"groups", gs}};
    };
    // The views grow from 3 streams to 9 and then 18, and the last one drops to 3 and loses a
    // whole group, so removal inside the kept groups and removal of a section happen in one
    // update.
    for (const auto& [rows, groups, searching] :
         std::vector<std::tuple<int, int, int>>{{0, 3, 3}, {2, 3, 2}, {5, 3, 1}, {1, 2, 0}}) {
        const QJsonObject v = view(rows, groups, searching);
        list.event(v);
        // listItems() builds the list for this view from nothing, which makes it the reference: a
        // model that was updated step by step must end up with the same rows.
        std::vector<StreamListItem> expected = listItems(v);
        // The sizes have to match before the loop, because it uses the expected index to read from
        // the model as well.
        ASSERT_EQ(size_t(list.model.rowCount()), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(list.model.data(list.model.index(int(i)), StreamsModel::NameRole).toString(),
                      expected[i].name);
    }
}

// Rows are read once and kept: a new view must change exactly the rows whose entry changed,
// and those must show their new texts.
TEST(StreamsModelTest, AKeptRowIsReadAgainOnlyWhenItsEntryChanges) {
    ListRig list;
    // Only the second stream varies. The rows are the English header, the "Peer" header, "Stream
    // 1#0" and then the varying stream, which is why the checks look at row 3.
    auto view = [](QJsonObject second) {
        return QJsonObject{{"searching", 0},
                           {"groups", QJsonArray{group("Peer", {entry("1#0"), second})}}};
    };
    list.event(view(entry("1#1")));
    ASSERT_EQ(list.rows().at(3), "row Stream 1#1||");
    // The spies are attached after the first view, so the insertions that filled the list are not
    // counted.
    QSignalSpy changed(&list.model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&list.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list.model, &QAbstractItemModel::rowsRemoved);
    // This view is built anew but is equal in value, so the comparison has to go by content and
    // not by which object arrived.
    list.event(view(entry("1#1")));
    EXPECT_EQ(changed.size(), 0) << "an equal view changes nothing";
    list.event(
        view(entry("1#1", {{"debrid", QJsonObject{{"cached", true}, {"providerShort", "RD"}}}})));
    // The test stops here if no signal or more than one came, since the next line reads the first
    // one. Its argument 0 is the top-left index of the changed range.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(list.rows().at(3), QString::fromUtf8("row Stream 1#1|Cached · RD|"));
    // The key stayed "1#1", so the row must be updated in place. Removing and inserting it again
    // would show the same text but lose the view's position on that row.
    EXPECT_EQ(inserted.size() + removed.size(), 0);
}

// Each change of a view touches only its rows: the count of rows each signal covers, for
// entries added, inserted, dropped, changed, a section shown or hidden and the label turned.
TEST(StreamsModelTest, ANewViewSignalsOnlyTheRowsThatChanged) {
    // The total is fixed at 9, above what any case lists. An empty "Peer" group therefore has no
    // header at all, and a filled one says "2 more sources" and the like, so its header line
    // changes whenever the number of listed rows does.
    auto view = [](QJsonArray english, QJsonArray peer, QJsonObject extra = {}) {
        QJsonObject v{{"searching", 0},
                      {"english", english},
                      {"groups", QJsonArray{group("Peer", peer, {{"total", 9}})}}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            v.insert(it.key(), it.value());
        return v;
    };
    const QJsonObject a = entry("a"), b = entry("b"), c = entry("c"), x = entry("x");
    // It has the key of b but other content, so it must count as one changed row and not as a
    // removal plus an insertion.
    const QJsonObject cached =
        entry("b", {{"debrid", QJsonObject{{"cached", true}, {"providerShort", "RD"}}}});
    struct Case {
        const char* what;
        QJsonObject before, after;
        int inserted, removed, changed; // rows covered; changed counts a header's new line
    };
    // In the first case 2 rows are inserted and 1 changes, because the header goes from "2 more
    // sources" to "4 more sources". Showing a section inserts 3 rows, its header and two streams,
    // and changes none. Turning the label touches the English header and its two rows, but neither
    // the "Peer" header nor c.
    const std::vector<Case> cases{
        {"rows added at the end", view({}, {a, b}), view({}, {a, b, c, x}), 2, 0, 1},
        {"a row inserted inside", view({}, {a, b, c}), view({}, {a, x, b, c}), 1, 0, 1},
        {"a row dropped inside", view({}, {a, b, c}), view({}, {a, c}), 0, 1, 1},
        {"one entry changed", view({}, {a, b, c}), view({}, {a, cached, c}), 0, 0, 1},
        {"a section shown", view({}, {}), view({}, {a, b}), 3, 0, 0},
        {"a section hidden", view({}, {a, b}), view({}, {}), 0, 3, 0},
        {"the English label turned", view({a, b}, {c}), view({a, b}, {c}, {{"anime", true}}), 0, 0,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListRig list;
        QAbstractItemModelTester tester(&list.model,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The starting view is sent before the connections are made, so only the signals of the
        // second view are counted.
        list.event(c.before);
        int inserted = 0, removed = 0, changed = 0;
        // Both ends of a range belong to it: a signal for rows 3 to 4 covers 2. Adding up rows
        // instead of signals makes the result the same whether the model reports one range or
        // several single rows.
        auto rows = [](int first, int last) { return last - first + 1; };
        QObject::connect(&list.model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int f, int l) { inserted += rows(f, l); });
        QObject::connect(&list.model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int f, int l) { removed += rows(f, l); });
        QObject::connect(
            &list.model, &QAbstractItemModel::dataChanged,
            [&](const QModelIndex& f, const QModelIndex& l) { changed += rows(f.row(), l.row()); });
        list.event(c.after);
        EXPECT_EQ(inserted, c.inserted);
        EXPECT_EQ(removed, c.removed);
        EXPECT_EQ(changed, c.changed);
        // The counts alone would pass if the wrong rows had been touched, so the texts are also
        // compared with a list built directly from the second view.
        QStringList expected;
        for (const StreamListItem& item : listItems(c.after))
            expected << item.name + "|" + item.line + "|" + item.badges.join(",");
        QStringList shown;
        for (int i = 0; i < list.model.rowCount(); ++i) {
            const QModelIndex at = list.model.index(i);
            shown << list.model.data(at, StreamsModel::NameRole).toString() + "|" +
                         list.model.data(at, StreamsModel::LineRole).toString() + "|" +
                         list.model.data(at, StreamsModel::BadgesRole).toStringList().join(",");
        }
        EXPECT_EQ(shown, expected);
    }
}

TEST(StreamsModelTest, LastUsedSaysHowItMatchesAndHowLongAgo) {
    struct Case {
        QJsonObject last;
        QString note;
    };
    // This rig is there only for its time. Each TitleRig starts with the same fixed now, so times
    // worked out from this one also fit the list built in the loop.
    test::TitleRig clockOnly;
    const qint64 now = clockOnly.now.toMSecsSinceEpoch();
    // The time is left out when "at" is 0. A play 30000 ms ago reads "just now", and 3 * 3600000
    // ms reads "3 h ago"; that last one is passed as a string, so both forms have to be
    // understood. An inexact match speaks of the same release, while an exact one depends on
    // sameVideo for its wording.
    const std::vector<Case> cases{
        {{{"exact", true}, {"sameVideo", false}, {"at", 0}}, "The source you used last time."},
        {{{"exact", true}, {"sameVideo", true}, {"at", now - 30000}},
         "You played this source just now."},
        {{{"exact", false}, {"at", QString::number(now - 3 * 3600000)}},
         "Same release as the source you used last time, 3 h ago."},
    };
    for (const Case& c : cases) {
        ListRig list;
        QJsonObject last = entry("0#4", c.last);
        last["traits"] = QJsonObject{{"qualityLabel", "1080p"}, {"remux", true}};
        // With an empty description the card has to fall back to the title, which the last check
        // of the loop confirms.
        last["description"] = "";
        last["title"] = "Release title";
        list.event({{"searching", 0}, {"lastUsed", last}});
        const QVariantMap card = list.model.lastUsed();
        EXPECT_TRUE(card.value("shown").toBool());
        EXPECT_EQ(card.value("note").toString(), c.note);
        EXPECT_EQ(card.value("pills").toStringList(), (QStringList{"1080p", "Remux"}));
        EXPECT_EQ(card.value("heading").toString(), QString::fromUtf8("Stream 0#4  ·  Peer"));
        EXPECT_EQ(card.value("description").toString(), "Release title");
    }
}

// Plays are limited to one at a time, while downloads use the same command without that limit. The
// order of the answers below matters, because the rig answers the oldest waiting call first.
TEST(StreamsModelTest, OnePlayAtATimeOpensThePlayerOnlyWhileOnTop) {
    ListRig list("S1:E2");
    list.event(
        {{"searching", 0},
         {"english",
          QJsonArray{entry("0#0"),
                     entry("0#1", {{"torrent", true},
                                   {"debrid", QJsonObject{{"provider", "Real-Debrid"}}}})}}});
    // This stream is a torrent that goes through a debrid service, so the notice names the
    // provider while the link is awaited, and it is marked as status and not as an error.
    list.model.play("0#1");
    EXPECT_EQ(list.model.noticeText(), QString::fromUtf8("Getting the link from Real-Debrid…"));
    EXPECT_TRUE(list.model.noticeIsStatus());
    // The first play has no answer yet, so this one must be ignored: the count of play commands
    // stays at 1.
    list.model.play("0#0");
    EXPECT_EQ(list.rig.core.callsOf(vt::names::cmd::streams_play), 1);
    // A download still goes ahead while the play is in flight.
    list.model.download("0#0");
    EXPECT_EQ(list.rig.core.callsOf(vt::names::cmd::streams_play), 2);
    // The oldest waiting call is the play of "0#1", so this link opens the player and not the
    // download.
    list.rig.answer(vt::names::cmd::streams_play,
                    QJsonObject{{"ok", true}, {"url", "http://peer/1.mp4"}});
    EXPECT_EQ(list.rig.nav.pushed,
              QStringList{"player tt1 tt1 [S1:E2] http://peer/1.mp4 runtime=95"});
    // The download still waits for its link here, so busy() follows the play alone.
    EXPECT_FALSE(list.model.busy());
    // The download's call has to be used up as well. If it were left waiting, the answer given
    // further down would go to it and not to the next play.
    list.rig.answer(vt::names::cmd::streams_play,
                    QJsonObject{{"ok", false}}); // the download's link
    // Another route on top: the answer opens nothing.
    list.rig.nav.topSeq = 8;
    list.model.play("0#0");
    list.rig.answer(vt::names::cmd::streams_play,
                    QJsonObject{{"ok", true}, {"url", "http://peer/2.mp4"}});
    EXPECT_EQ(list.rig.nav.pushed.size(), 1);
}

// It uses the bare rig because ListRig starts the session in its constructor, and here the signal
// of that start is the first thing to observe.
TEST(StreamsModelTest, EachPartNotifiesOnlyWhenItChanged) {
    test::TitleRig rig;
    StreamsModel model{rig.env};
    model.setRoute(kFilm, "tt1", "S1:E2", "", QVariant(95), 7);
    const QStringList parts{"sessionChanged", "noticeChanged", "cardsChanged", "busyChanged"};
    // The token is read when the event is sent and not when the lambda is made, because at that
    // point the session has not been started.
    const auto event = [&](const QJsonObject& view) {
        rig.core.emitEvent(names::event::streams,
                           QJsonObject{{"token", model.token()}, {"view", view}});
    };
    // The second view repeats the first and adds an add-on group, which changes the rows but
    // nothing that the cards or the notice show.
    const QJsonObject one{{"english", QJsonArray{entry("0#0")}}};
    const QJsonObject more{{"english", QJsonArray{entry("0#0")}},
                           {"groups", QJsonArray{group("Peer", QJsonArray{entry("1#0")})}}};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps run in this order on one model, and each relies on the state left by the one
    // before: the refusal at the end answers the play two steps earlier. The expected names are
    // listed in the order of parts. Playing a plain stream moves only busyChanged, since no
    // provider is named in a notice for it.
    const Step steps[] = {
        {"the session opens", [&] { model.start(); }, {"sessionChanged"}},
        {"it opens once", [&] { model.start(); }, {}},
        {"a view with no add-ons",
         [&] {
             event({{"noAddons", true}});
         },
         {"noticeChanged", "cardsChanged"}},
        {"a view with a stream", [&] { event(one); }, {"noticeChanged", "cardsChanged"}},
        {"the same view", [&] { event(one); }, {}},
        {"rows come below the cards", [&] { event(more); }, {}},
        {"a play asks for the link", [&] { model.play("0#0"); }, {"busyChanged"}},
        {"a second play waits for it", [&] { model.play("1#0"); }, {}},
        {"the link is refused",
         [&] {
             rig.answer(names::cmd::streams_play,
                        QJsonObject{{"ok", false}, {"message", "That source is gone."}});
         },
         {"noticeChanged", "busyChanged"}},
    };
    for (const Step& s : steps)
        EXPECT_EQ(vt::test::fired(model, parts, s.run), s.fired) << s.name;
}

TEST(StreamsModelTest, RefusalsAndFailuresShowInTheNoticeBox) {
    ListRig list;
    // The route is set again to give it a note, and the notice box shows that note without waiting
    // for a view.
    list.model.setRoute(kFilm, "tt1", {}, "Couldn't reach your addons. Try Play manually.", {}, 7);
    EXPECT_EQ(list.model.noticeText(), "Couldn't reach your addons. Try Play manually.");
    // No view ever listed this key. The model still asks the core, and the core's refusal becomes
    // the notice, replacing the route's note.
    list.model.play("0#9");
    list.rig.answer(vt::names::cmd::streams_play,
                    QJsonObject{{"ok", false}, {"message", "That source is no longer available."}});
    EXPECT_EQ(list.model.noticeText(), "That source is no longer available.");
    EXPECT_FALSE(list.model.noticeIsStatus());
    // Here the call itself fails, where before it was answered with ok set to false. Both ways
    // have to end in the same box with their own text.
    list.model.play("0#9");
    list.rig.answer(vt::names::cmd::streams_play,
                    tl::unexpected(QString("The core isn't started.")));
    EXPECT_EQ(list.model.noticeText(), "The core isn't started.");
}

TEST(StreamsModelTest, DownloadsResolveTheLinkThenQueueIt) {
    // The first answer is for the link and the second for queueing it. An empty added means that
    // the download must not be queued at all, which differs from an add that is asked and fails.
    struct Case {
        tl::expected<QJsonValue, QString> link;
        std::optional<tl::expected<QJsonValue, QString>> added; // when "downloads.add" is asked
        QString notice;
    };
    const QJsonObject direct{{"ok", true},
                             {"url", "https://peer/1.mp4"},
                             {"headers", QJsonObject{{"Referer", "https://peer"}}}};
    // QJsonValue() in the first case is a successful answer without content, not an absent one.
    // The magnet link is answered with ok and still refused, because it is no file that can be
    // fetched. A refusal without a message gets the general text, and one with a message keeps its
    // own.
    const std::vector<Case> cases{
        {direct, QJsonValue(), QString::fromUtf8("Downloading. Find it in Library › Downloads.")},
        {direct, tl::unexpected(QString("Downloads aren't ready")), "Downloads aren't ready"},
        {QJsonObject{{"ok", true}, {"url", "magnet:?xt=1"}}, std::nullopt,
         "This source can't be downloaded."},
        {QJsonObject{{"ok", false}}, std::nullopt, "This source can't be downloaded."},
        {QJsonObject{{"ok", false}, {"message", "That source is no longer available."}},
         std::nullopt, "That source is no longer available."},
        {tl::unexpected(QString("Something went wrong.")), std::nullopt, "Something went wrong."},
    };
    for (const Case& c : cases) {
        ListRig list("S1:E2");
        // The line break in the name must reach the download as a space: "Peer\n1080p" is queued
        // with the source "Peer 1080p".
        list.event({{"english", QJsonArray{entry("0#0", {{"name", "Peer\n1080p"}})}}});
        list.model.download("0#0");
        EXPECT_EQ(list.model.noticeText(), QString::fromUtf8("Getting the link…"));
        list.rig.answer(vt::names::cmd::streams_play, c.link);
        if (c.added) {
            const auto* add = list.rig.lastCall(vt::names::cmd::downloads_add);
            ASSERT_TRUE(add);
            // The whole object is compared, so the headers that came with the link have to be
            // passed on, and no further key may slip in.
            EXPECT_EQ(add->args,
                      (QJsonObject{{"meta", kFilm},
                                   {"videoId", "tt1"},
                                   {"episodeLabel", "S1:E2"},
                                   {"source", "Peer 1080p"},
                                   {"url", "https://peer/1.mp4"},
                                   {"headers", QJsonObject{{"Referer", "https://peer"}}}}));
            list.rig.answer(vt::names::cmd::downloads_add, *c.added);
        } else {
            // When the link is unusable, the add command must never be sent, whatever the notice
            // says.
            EXPECT_EQ(list.rig.core.callsOf(vt::names::cmd::downloads_add), 0);
        }
        EXPECT_EQ(list.model.noticeText(), c.notice);
    }
}

// The route number still matches topSeq, so the closed session is the only thing that keeps this
// late link from opening the player.
TEST(StreamsModelTest, AnswersAfterTheListClosedChangeNothing) {
    auto list = std::make_unique<ListRig>();
    list->model.play("0#0");
    list->model.close();
    list->rig.answer(vt::names::cmd::streams_play,
                     QJsonObject{{"ok", true}, {"url", "http://peer/1.mp4"}});
    EXPECT_TRUE(list->rig.nav.pushed.isEmpty());
}

} // namespace
} // namespace vt::streams
