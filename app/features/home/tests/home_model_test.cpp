// The home tab: hero, continue row and the order of the rows.

#include "features/home/home_model.h"
#include "testing/input_fakes.h"
#include "vantrel_names.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace vt::home {
namespace {

QJsonObject title(const QString& id, const QString& type = "movie", const QString& bg = {}) {
    QJsonObject t{{"id", id}, {"type", type}, {"name", "Name " + id}, {"poster", "p/" + id}};
    if (!bg.isEmpty()) t.insert("background", bg);
    return t;
}

QJsonObject row(const QString& key, QJsonArray items, bool loading = false) {
    return {{"key", key},
            {"title", "Row " + key},
            {"addonName", "Addon"},
            {"loading", loading},
            {"items", items}};
}

// A "profiles" state of one profile, the current one.
QJsonObject profiles(const char* id, bool kids) {
    const QJsonObject p{{"id", id}, {"name", id}, {"kids", kids}, {"hasPin", false}};
    return QJsonObject{{"list", QJsonArray{p}}, {"current", p}};
}

struct HomeRig {
    input::test::FakeCore core;
    input::test::FakeClock clock;
    collections::Collections rails{core};
    QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
    int picked = 0;
    HomeModel model{core, clock, rails, [this] { return now; }, [this](int) { return picked; }};
    QAbstractItemModelTester tester{model.rows(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal};

    QStringList keys() const {
        QStringList out;
        for (const auto& e : const_cast<HomeModel&>(model).rows()->entries())
            out << e.key;
        return out;
    }
    void railsReply(int count) {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(QJsonObject{{"key", QString::number(i)},
                                    {"title", "Rail"},
                                    {"folders", QJsonArray{QJsonObject{{"id", "f"}}}}});
        core.replies[vt::names::cmd::collections_list] = QJsonValue(QJsonObject{{"rails", list}});
    }
};

TEST(HomeHeroTest, FiveQuickFocusMovesChangeTheHeroOnceToTheLast) {
    HomeRig rig;
    rig.core.lastValues["home"] = QJsonArray{row("a", {title("tt1")})};
    rig.model.start();
    ASSERT_EQ(rig.model.hero().value("id").toString(), "tt1");
    int changes = 0;
    QObject::connect(&rig.model, &HomeModel::heroChanged, [&] { ++changes; });
    for (int i = 2; i <= 6; ++i) {
        rig.model.candidate(title("x" + QString::number(i), "movie").toVariantMap());
        rig.clock.advanceMs(200);
    }
    EXPECT_EQ(changes, 0);
    rig.clock.advanceMs(80);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rig.model.hero().value("id").toString(), "x6");
    // No background and no IMDb id: the backdrop is the poster.
    EXPECT_EQ(rig.model.backdrop(), "p/x6");

    // Off screen, a candidate's timer does nothing.
    rig.model.setShown(false);
    rig.model.candidate(title("x7").toVariantMap());
    rig.clock.advanceMs(300);
    EXPECT_EQ(rig.model.hero().value("id").toString(), "x6");
}

TEST(HomeHeroTest, TheFirstHeroComesFromImdbTitlesElseFromTitlesWithABackground) {
    HomeRig rig;
    rig.core.lastValues["home"] = QJsonArray{row("a", {title("k1", "movie"), title("k2", "tv")})};
    rig.model.start();
    EXPECT_TRUE(rig.model.hero().isEmpty()) << "nothing suitable: no hero yet";

    rig.picked = 1;
    rig.core.emitEvent("home", QJsonArray{row("a", {title("k1", "movie", "bg1"), title("k3"),
                                                    title("k4", "channel", "bg4")})});
    EXPECT_EQ(rig.model.hero().value("id").toString(), "k4");
    EXPECT_EQ(rig.model.backdrop(), "bg4");

    // Picked once: a later state with IMDb titles keeps it.
    rig.picked = 0;
    rig.core.emitEvent("home", QJsonArray{row("a", {title("tt9", "series")})});
    EXPECT_EQ(rig.model.hero().value("id").toString(), "k4");

    HomeRig imdb;
    imdb.picked = 1;
    imdb.core.lastValues["home"] = QJsonArray{
        row("a", {title("tt1", "channel"), title("tt2", "series"), title("k", "movie", "b")}),
        row("b", {title("tt3", "movie")})};
    imdb.model.start();
    EXPECT_EQ(imdb.model.hero().value("id").toString(), "tt3");
    EXPECT_EQ(imdb.model.hero().value("kindLabel").toString(), "Movie");
}

// A switch to a kids profile picks the hero again, from that profile's (filtered) rows: the title
// picked before never stays, and the rows still held from before are never used.
TEST(HomeHeroTest, AProfileChangePicksTheHeroAgainFromItsRows) {
    HomeRig rig;
    rig.core.lastValues["profiles"] = profiles("me", false);
    rig.core.lastValues["home"] = QJsonArray{row("a", {title("tt1"), title("tt2")})};
    rig.model.start();
    ASSERT_EQ(rig.model.hero().value("id").toString(), "tt1");

    rig.core.emitEvent("profiles", profiles("kid", true));
    EXPECT_TRUE(rig.model.hero().isEmpty()) << "the grown-up's hero goes at once";
    rig.core.emitEvent("progress", QJsonObject{});
    EXPECT_TRUE(rig.model.hero().isEmpty()) << "not from the rows held from before";
    rig.picked = 0;
    rig.core.emitEvent("home", QJsonArray{row("a", {title("tt7")})});
    EXPECT_EQ(rig.model.hero().value("id").toString(), "tt7");

    // The same profile again changes nothing; the kids flag of the same profile does.
    rig.core.emitEvent("profiles", profiles("kid", true));
    EXPECT_EQ(rig.model.hero().value("id").toString(), "tt7");
    rig.core.emitEvent("profiles", profiles("kid", false));
    EXPECT_TRUE(rig.model.hero().isEmpty());
    // Rows that don't come again: after a while the ones held serve.
    rig.clock.advanceMs(HomeModel::kRowsWaitMs);
    EXPECT_EQ(rig.model.hero().value("id").toString(), "tt7");
}

// A switch to a kids profile while the core is still making its rows: the grown-up's rows held
// are neither shown nor taken for the hero, however long the kid's rows take; the hero comes
// from the kid's own rows.
TEST(HomeHeroTest, AKidsProfileHeroComesFromItsOwnRowsOnly) {
    HomeRig rig;
    rig.core.lastValues["profiles"] = profiles("me", false);
    rig.core.lastValues["home"] = QJsonArray{row("a", {title("tt14", "series")})};
    rig.model.start();
    ASSERT_EQ(rig.model.hero().value("id").toString(), "tt14");

    rig.core.emitEvent("profiles", profiles("kiddo", true));
    rig.clock.advanceMs(HomeModel::kRowsWaitMs * 3);
    rig.model.candidate(title("tt14", "series").toVariantMap()); // a card still focused
    rig.clock.advanceMs(HomeModel::kRowsWaitMs);
    EXPECT_TRUE(rig.model.hero().isEmpty())
        << rig.model.hero().value("id").toString().toStdString();
    EXPECT_EQ(rig.keys(), QStringList{"shimmer"});
    rig.core.emitEvent("home", QJsonArray{row("k", {title("tt5")})});
    EXPECT_EQ(rig.model.hero().value("id").toString(), "tt5");
    EXPECT_EQ(rig.keys(), QStringList{"k"});
}

TEST(HomeRowsTest, RailsFollowTheSecondCatalogueRowOrTheLastOne) {
    const QJsonArray two{title("tt1")};
    struct Case {
        QJsonArray home;
        QStringList keys;
    };
    const QList<Case> cases{
        {{}, {"collections 0", "shimmer"}},
        {{row("a", two)}, {"a", "collections 0"}},
        {{row("a", two), row("b", two), row("c", two)}, {"a", "b", "collections 0", "c"}},
        // A row that finished empty is left out and does not count; a loading one does.
        {{row("a", {}), row("b", {}, true), row("c", two)}, {"b", "c", "collections 0"}},
    };
    for (const Case& c : cases) {
        HomeRig rig;
        rig.railsReply(1);
        rig.core.lastValues["home"] = c.home;
        rig.model.start();
        EXPECT_EQ(rig.keys(), c.keys) << QJsonDocument(c.home).toJson().constData();
    }
    HomeRig none;
    none.railsReply(0);
    none.core.lastValues["home"] = QJsonArray{row("a", two)};
    none.model.start();
    EXPECT_EQ(none.keys(), QStringList{"a"});
}

// A home with nothing to show says so, once the placeholder has waited its time when no row has
// come at all, and at once when every row came back empty, naming those rows' add-ons.
TEST(HomeRowsTest, NothingToShowReplacesThePlaceholder) {
    HomeRig rig;
    rig.core.lastValues["home"] = QJsonArray{};
    rig.model.start();
    EXPECT_EQ(rig.keys(), QStringList{"shimmer"});
    rig.clock.advanceMs(HomeModel::kWaitMs - 1);
    EXPECT_EQ(rig.keys(), QStringList{"shimmer"});
    rig.clock.advanceMs(1);
    ASSERT_EQ(rig.keys(), QStringList{"empty"});
    EXPECT_EQ(rig.model.rows()->entries()[0].data.value("title").toString(), "Nothing to show yet");
    EXPECT_TRUE(rig.model.rows()->entries()[0].data.value("text").toString().contains(
        "Settings › Add-ons"));

    // Rows arrive later: they replace it, and a row still loading shows as such.
    rig.core.emitEvent("home", QJsonArray{row("a", {}, true)});
    EXPECT_EQ(rig.keys(), QStringList{"a"});

    // Every row came back empty.
    QJsonObject other = row("b", {});
    other["addonName"] = "Peer";
    rig.core.emitEvent("home", QJsonArray{row("a", {}), other, row("c", {})});
    ASSERT_EQ(rig.keys(), QStringList{"empty"});
    EXPECT_EQ(rig.model.rows()->entries()[0].data.value("kind").toString(), "empty");
    EXPECT_EQ(rig.model.rows()->entries()[0].data.value("text").toString(),
              "No titles came from Addon, Peer. Check the connection, or install another "
              "catalogue add-on in Settings › Add-ons.");

    // At once, without waiting, and before the rails.
    HomeRig failed;
    failed.railsReply(1);
    failed.core.lastValues["home"] = QJsonArray{row("a", {})};
    failed.model.start();
    EXPECT_EQ(failed.keys(), (QStringList{"empty", "collections 0"}));
}

TEST(HomeRowsTest, AnUpdateKeepsTheModelsOfRowsThatStay) {
    HomeRig rig;
    rig.core.lastValues["home"] = QJsonArray{row("a", {title("tt1")}), row("b", {title("tt2")})};
    rig.model.start();
    lists::KeyedList* a = rig.model.rowModel("a");
    ASSERT_NE(a, nullptr);
    int resets = 0;
    QObject::connect(a, &QAbstractItemModel::rowsRemoved, [&] { ++resets; });
    rig.core.emitEvent(
        "home", QJsonArray{row("b", {title("tt2")}), row("a", {title("tt1"), title("tt5")})});
    EXPECT_EQ(rig.model.rowModel("a"), a);
    EXPECT_EQ(a->count(), 2);
    EXPECT_EQ(resets, 0) << "the kept card stays, the new one is inserted";
    EXPECT_EQ(rig.keys(), (QStringList{"b", "a"}));
}

TEST(HomeContinueTest, EntriesMergeNewestFirstWithTheirLabels) {
    HomeRig rig;
    const qint64 nowMs = rig.now.toMSecsSinceEpoch();
    const qint64 day = 24LL * 3600 * 1000;
    auto upcoming = [&](const char* id, qint64 airsAt, qint64 updated) {
        return QJsonObject{{"media", title("tt-" + QString(id), "series")},
                           {"video", QJsonObject{{"id", id}, {"season", 1}, {"episode", 2}}},
                           {"airsAt", airsAt},
                           {"updated", updated}};
    };
    rig.core.lastValues["upcoming"] =
        QJsonArray{upcoming("tomorrow", nowMs + day, 10), upcoming("two", nowMs - 2 * day, 30),
                   upcoming("ten", nowMs - 10 * day, 5)};
    rig.core.lastValues["progress"] = QJsonObject{
        {"all", QJsonArray{}},
        {"continue",
         QJsonArray{QJsonObject{{"metaId", "tt7"},
                                {"videoId", "tt7"},
                                {"positionMs", 60000},
                                {"updated", 20},
                                {"media", title("tt7")}},
                    QJsonObject{{"metaId", "tt8"}, {"videoId", "tt8"}, {"updated", 40}}}}};
    rig.model.start();
    lists::KeyedList* row = rig.model.rowModel("continue");
    ASSERT_EQ(rig.keys().value(0), "continue");
    QStringList keys, labels, badges;
    for (const auto& e : row->entries()) {
        keys << e.key;
        labels << e.data.value("label").toString();
        badges << e.data.value("badge").toString();
    }
    // The progress without its title is left out.
    EXPECT_EQ(keys, (QStringList{"u-two", "r-tt7", "u-tomorrow", "u-ten"}));
    EXPECT_EQ(labels[0], QString::fromUtf8("Name tt-two  ·  S1:E2  ·  New episode"));
    EXPECT_EQ(badges[0], "NEW EPISODE");
    EXPECT_EQ(labels[1], "Name tt7") << "no duration: no time left";
    EXPECT_EQ(row->entries()[1].data.value("progress").toDouble(), 0.0);
    EXPECT_TRUE(labels[2].endsWith("Airs tomorrow"));
    EXPECT_EQ(badges[2], "AIRS TOMORROW");
    EXPECT_TRUE(labels[3].endsWith("Next episode"));
}

// An update with the keys in the same order changes only the rows whose content changed, in
// place; one that reorders still moves rows by key.
TEST(KeyedList, TheSameKeysChangeOnlyTheChangedRowsInPlace) {
    lists::KeyedList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto entries = [](std::initializer_list<std::pair<const char*, int>> rows) {
        QList<lists::KeyedList::Entry> out;
        for (const auto& [key, n] : rows)
            out.push_back({key, QVariantMap{{"n", n}}, nullptr});
        return out;
    };
    list.update(entries({{"a", 1}, {"b", 2}, {"c", 3}}));
    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&list, &QAbstractItemModel::rowsMoved);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);

    const QList<lists::KeyedList::Entry> next = entries({{"a", 1}, {"b", 20}, {"c", 3}});
    list.update(next);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(list.at(1).value("n").toInt(), 20);
    EXPECT_EQ(next[1].data.value("n").toInt(), 20); // the caller's list is left as it was
    EXPECT_TRUE(moved.isEmpty() && inserted.isEmpty() && removed.isEmpty());

    list.update(entries({{"c", 3}, {"a", 1}, {"b", 20}}));
    EXPECT_EQ(moved.size(), 1);
    EXPECT_TRUE(inserted.isEmpty() && removed.isEmpty());
    EXPECT_EQ(list.entries()[0].key, "c");
    EXPECT_EQ(list.entries()[2].key, "b");
}

} // namespace
} // namespace vt::home
