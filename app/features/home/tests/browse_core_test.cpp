// Every browse tab filled by the real core: the add-on SDK peer (two home catalogues and a
// search catalogue) and the fake TMDB with a key, every other web address on a closed
// loopback port. The view models run on the interface's core bridge with a virtual clock.

#include "bridge/core_bridge.h"
#include "bridge/qt_links.h"
#include "features/anime/anime_model.h"
#include "features/collections/collection_model.h"
#include "features/collections/collections.h"
#include "features/home/home_model.h"
#include "features/search/search_model.h"
#include "state/records/profile.h"
#include "testing/core_call.h"
#include "testing/input_fakes.h"
#include "testing/qt_app.h"
#include "testing/tree_path_qt.h"
#include "vantrel_names.h"

#include "http/endpoints.h"
#include "support/fake_tmdb.h"
#include "support/node_peer.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace vt {
namespace {

// TMDB pages of anime series (ids from..from+count) and their IMDb ids.
void answerDiscover(test::FakeTmdb& tmdb, const std::string& path, int page, int from, int count,
                    int pages) {
    std::string results;
    for (int id = from; id < from + count; ++id) {
        if (!results.empty()) results += ",";
        results += "{\"id\":" + std::to_string(id) + ",\"name\":\"Anime " + std::to_string(id) +
                   "\",\"title\":\"Anime " + std::to_string(id) + "\"}";
        const std::string kind = path == "/discover/tv" ? "/tv/" : "/movie/";
        tmdb.answer(kind + std::to_string(id) + "/external_ids",
                    "{\"imdb_id\":\"tt7" + std::to_string(id) + "\"}");
    }
    tmdb.answer_page(path, page,
                     "{\"page\":" + std::to_string(page) + ",\"total_pages\":" +
                         std::to_string(pages) + ",\"results\":[" + results + "]}");
}

// Every address the core knows points at this machine: the fakes given, else a closed port.
void keepWebLocal(const std::map<std::string, std::string>& fakes) {
    for (const auto& entry : endpoints::table()) {
        const auto fake = fakes.find(std::string(entry.name));
        ::setenv(("VANTREL_ENDPOINT_" + std::string(entry.name)).c_str(),
                 fake != fakes.end() ? fake->second.c_str() : "http://127.0.0.1:1", 1);
    }
}

// Every command here is one the core must carry out.
QJsonValue callCore(const QString& name, const QJsonObject& args) {
    return vt::testing::callCore(name, args, vt::testing::MustSucceed::yes);
}

// The peer, the fake TMDB and the core, started once for the tests of this program; the peer
// and the fake end after the last test (a peer left running would hold the test's output open).
struct Peers : ::testing::Environment {
    test::NodePeer* peer = nullptr;
    test::FakeTmdb* tmdb = nullptr;
    QTemporaryDir* dir = nullptr;
    void TearDown() override {
        delete std::exchange(peer, nullptr);
        delete std::exchange(tmdb, nullptr);
    }
};

Peers& peers() {
    static Peers& p = *static_cast<Peers*>(::testing::AddGlobalTestEnvironment(new Peers));
    if (p.peer) return p;
    setenv("NODE_PATH", vt::test::tree_path(VT_ADDON_MODULES).c_str(), 1);
    p.peer = new test::NodePeer(vt::test::tree_path(VT_BROWSE_PEER));
    p.tmdb = new test::FakeTmdb;
    p.dir = new QTemporaryDir;
    test::FakeTmdb& tmdb = *p.tmdb;
    tmdb.answer("/configuration", "{}");
    tmdb.answer("/search/multi", R"({"results":[]})");
    answerDiscover(tmdb, "/discover/tv", 1, 100, 20, 2);
    answerDiscover(tmdb, "/discover/tv", 2, 120, 20, 2);
    answerDiscover(tmdb, "/discover/movie", 1, 200, 10, 1);
    tmdb.answer("/search/collection",
                R"({"results":[{"id":10,"name":"Harry Potter Collection"}]})");
    tmdb.answer("/collection/10", R"({"parts":[{"id":5,"title":"Part One",)"
                                  R"("release_date":"2001-11-16"}]})");
    tmdb.answer("/movie/5/external_ids", R"({"imdb_id":"tt0000005"})");
    // On a kids profile one film of the peer is rated G; every other title's lookup fails, and
    // a title without a certification is left out.
    tmdb.answer("/find/tt10000", R"({"movie_results":[{"id":77}]})");
    tmdb.answer("/movie/77/release_dates",
                R"({"results":[{"iso_3166_1":"US","release_dates":[{"certification":"G"}]}]})");
    keepWebLocal({{"TMDB", tmdb.api()}, {"TMDB_SITE", tmdb.base()}});

    qtApp();
    auto loaded = CoreBridge::instance()->load(vt::testing::treePath(VT_STAGE_DIR));
    EXPECT_TRUE(loaded) << loaded.error().toStdString();
    CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName),
                                  p.dir->filePath("data"), p.dir->filePath("cache"));
    callCore(vt::names::cmd::addons_install,
             {{"url", QString::fromStdString(p.peer->base()) + "/manifest.json"}});
    callCore(vt::names::cmd::tmdb_setKey, {{"key", "a-key"}});
    return p;
}

// The built-in rails and the home over them, each started as the program starts them; pick
// places the hero among the titles.
struct HomeOnRails {
    HomeOnRails(bridge::CoreLink& core, bridge::InputClock& clock, home::HomeModel::Pick pick)
        : rails(core) {
        rails.start();
        home.emplace(
            core, clock, rails, [] { return QDateTime::currentDateTime(); }, std::move(pick));
        home->start();
    }
    collections::Collections rails;
    std::optional<home::HomeModel> home;
};

// Whether the home's rows hold a catalogue row with titles.
bool filledRows(home::HomeModel& home) {
    for (const auto& e : home.rows()->entries())
        if (e.data.value("kind") == "catalog" && e.rowModel &&
            e.rowModel->property("count").toInt() > 0)
            return true;
    return false;
}

TEST(BrowseCoreTest, EveryTabFilledFromThePeerAndTmdb) {
    ASSERT_GT(peers().peer->port(), 0) << "the browse peer did not start";
    auto core = bridge::coreAdapter();
    input::test::FakeClock clock;

    // Home: the peer's catalogues as rows, a hero, the built-in rails after the second row.
    HomeOnRails started(*core, clock, [](int) { return 0; });
    collections::Collections& rails = started.rails;
    home::HomeModel& home = *started.home;
    auto filled = [&](const QString& key) {
        auto* row = home.rowModel(key);
        return row && row->count() > 0;
    };
    ASSERT_TRUE(waitFor(
        [&] {
            int rows = 0;
            for (const auto& e : home.rows()->entries())
                rows += e.data.value("kind") == "catalog" && filled(e.key);
            return rows >= 2 &&
                   home.rows()->indexOf("collections " +
                                        rails.rails().value(0).toMap()["key"].toString()) > 0;
        },
        20000))
        << home.rows()->count();
    EXPECT_FALSE(home.hero().isEmpty());
    EXPECT_EQ(home.rows()->entries()[0].data.value("title").toString(),
              QString::fromUtf8("Top Films · Movies"));
    EXPECT_EQ(home.rows()->entries()[0].rowModel->property("count").toInt(), 40);
    EXPECT_EQ(home.rows()->entries()[2].data.value("kind").toString(), "rail");

    // Search: the peer's search catalogue answers.
    search::SearchModel search(*core, clock, nullptr, QString("US"));
    search.start();
    search.set("Quest");
    clock.advanceMs(350);
    ASSERT_TRUE(waitFor([&] { return search.body() == "results"; }, 20000))
        << search.body().toStdString();
    EXPECT_TRUE(search.suggestions().contains("Quest found 1"));

    // The discover feed on the search tab, through two pages.
    search.clear();
    search.filters()->setType(discover::Kind::anime);
    clock.advanceMs(350);
    ASSERT_TRUE(waitFor([&] { return search.feed()->items()->count() >= 20; }, 20000));
    search.feed()->setGrid(true, 0);
    clock.frame();
    ASSERT_TRUE(waitFor([&] { return search.feed()->items()->count() >= 40; }, 20000))
        << search.feed()->items()->count();
    EXPECT_FALSE(search.feed()->loading());

    // Anime: the thirteen rows from TMDB.
    anime::AnimeModel anime(*core, clock, QString("US"));
    anime.start();
    ASSERT_TRUE(waitFor(
        [&] {
            for (const auto& e : anime.rows()->entries())
                if (e.data.value("loading").toBool()) return false;
            return anime.rows()->count() > 0 || !anime.error().isEmpty();
        },
        30000));
    EXPECT_EQ(anime.error(), "");
    EXPECT_GT(anime.rows()->count(), 0);

    // A built-in rail's folder.
    const QVariantList folders = rails.rails().value(0).toMap()["folders"].toList();
    ASSERT_FALSE(folders.isEmpty());
    collections::CollectionModel folder(*core);
    folder.setFolderId(folders[0].toMap()["id"].toString());
    folder.start();
    ASSERT_TRUE(waitFor([&] { return folder.answered() || !folder.error().isEmpty(); }, 20000));
    EXPECT_EQ(folder.error(), "");
    EXPECT_GT(folder.shown()->count(), 0) << folder.emptyText().toStdString();
}

// A kids profile made and switched to as "Add profile" does, then left and chosen again: from
// the switch on, the hero and the rows are only what the kids rule lets through (the peer's one
// G-rated film), never the grown-up's hero or rows while the kid's rows are on their way.
TEST(BrowseCoreTest, AKidsProfileShowsOnlyWhatTheKidsRuleLetsThrough) {
    ASSERT_GT(peers().peer->port(), 0) << "the browse peer did not start";
    auto core = bridge::coreAdapter();
    input::test::FakeClock clock;
    HomeOnRails started(*core, clock, [](int size) { return size - 1; });
    home::HomeModel& home = *started.home;
    ASSERT_TRUE(waitFor([&] { return filledRows(home) && !home.hero().isEmpty(); }, 20000));
    const QString kidsFilm = "tt10000";
    ASSERT_NE(home.hero().value("id").toString(), kidsFilm) << "the grown-up's hero is another";

    // What the home shows that the kids rule doesn't allow: a hero or a row's title.
    const auto blocked = [&] {
        QStringList out;
        const QString hero = home.hero().value("id").toString();
        if (!hero.isEmpty() && hero != kidsFilm) out << "hero " + hero;
        for (const auto& e : home.rows()->entries()) {
            if (e.data.value("kind") != "catalog" || !e.rowModel) continue;
            for (const auto& item : static_cast<lists::KeyedList*>(e.rowModel)->entries()) {
                const QString id = item.data.value("id").toString();
                if (id != kidsFilm) out << e.key + " " + id;
            }
        }
        return out;
    };
    // Whether the app has heard of the switch to the kid, and the kid's homes since; shared
    // with the handlers, which stay with the core after this test.
    struct Watch {
        QString kid;
        bool switched = false;
        int kidsHomes = 0;
    };
    const auto watch = std::make_shared<Watch>();
    core->on(names::event::profiles, [watch](const QJsonValue& v) {
        watch->switched =
            !watch->kid.isEmpty() && currentProfileKey(v).startsWith(watch->kid + "/");
    });
    core->on(names::event::home, [watch](const QJsonValue&) {
        if (watch->switched) ++watch->kidsHomes;
    });
    // From the switch until the kid's rows have come, and the rows' wait after: nothing the
    // kids rule doesn't allow.
    const auto onlyKidsTitles = [&](const QString& kid, const char* when) {
        watch->kid = kid;
        watch->kidsHomes = 0;
        QStringList seen;
        const bool came = waitFor(
            [&] {
                clock.advanceMs(100);
                if (watch->switched)
                    for (const QString& b : blocked())
                        if (!seen.contains(b)) seen << b;
                return watch->kidsHomes > 0 && blocked().isEmpty();
            },
            20000);
        EXPECT_TRUE(came) << when << ": the kid's rows came";
        // The rows' wait run out too: the hero is still only the kid's.
        for (int i = 0; i < 30; ++i) {
            clock.advanceMs(100);
            QCoreApplication::processEvents();
        }
        seen << blocked();
        seen.removeDuplicates();
        EXPECT_EQ(seen.mid(0, 8).join(", ").toStdString(), "") << when << ", of " << seen.size();
        watch->kid.clear();
    };

    const QString kid =
        callCore(names::cmd::profiles_add, {{"name", "Kiddo"}, {"kids", true}}).toString();
    ASSERT_FALSE(kid.isEmpty());
    core->send(names::cmd::profiles_select, {{"id", kid}});
    onlyKidsTitles(kid, "right after the profile is made");

    callCore(names::cmd::profiles_select, {{"id", "default"}});
    ASSERT_TRUE(waitFor(
        [&] {
            clock.advanceMs(100);
            return !home.hero().isEmpty() && home.hero().value("id").toString() != kidsFilm;
        },
        20000))
        << "the grown-up's home again";
    core->send(names::cmd::profiles_select, {{"id", kid}});
    onlyKidsTitles(kid, "back on the kids profile");
    callCore(names::cmd::profiles_select, {{"id", "default"}});
}

} // namespace
} // namespace vt
