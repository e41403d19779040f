// Every browse tab filled by the real core: the add-on SDK peer (two home catalogues and a
// search catalogue) and the fake TMDB with a key, every other web address on a closed
// loopback port. The view models run on the interface's core bridge with a virtual clock.

#include "anime_model.h"
#include "collection_model.h"
#include "collections.h"
#include "core_bridge.h"
#include "home_model.h"
#include "input_fakes.h"
#include "qt_app.h"
#include "qt_links.h"
#include "search_model.h"
#include "tree_path_qt.h"

#include "http/endpoints.h"
#include "support/fake_tmdb.h"
#include "support/node_peer.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

QJsonValue callCore(const QString& name, const QJsonObject& args) {
    std::optional<tl::expected<QJsonValue, QString>> reply;
    auto link = bridge::coreAdapter();
    link->call(name, args, [&](tl::expected<QJsonValue, QString> r) { reply = std::move(r); });
    EXPECT_TRUE(waitFor([&] { return reply.has_value(); }, 20000)) << name.toStdString();
    EXPECT_TRUE(reply && *reply) << name.toStdString() << ": "
                                 << (reply && !*reply ? reply->error().toStdString() : "");
    return reply && *reply ? **reply : QJsonValue();
}

TEST(BrowseCoreTest, EveryTabFilledFromThePeerAndTmdb) {
    setenv("NODE_PATH", vt::test::tree_path(VT_ADDON_MODULES).c_str(), 1);
    test::NodePeer peer(vt::test::tree_path(VT_BROWSE_PEER));
    ASSERT_GT(peer.port(), 0) << "the browse peer did not start";
    test::FakeTmdb tmdb;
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
    keepWebLocal({{"TMDB", tmdb.api()}, {"TMDB_SITE", tmdb.base()}});

    qtApp();
    QTemporaryDir dir;
    auto loaded = CoreBridge::instance()->load(vt::testing::treePath(VT_STAGE_DIR));
    ASSERT_TRUE(loaded) << loaded.error().toStdString();
    CoreBridge::instance()->start(QString::fromLatin1(CoreBridge::kPortName), dir.filePath("data"),
                                  dir.filePath("cache"));
    auto core = bridge::coreAdapter();
    input::test::FakeClock clock;
    callCore("addons.install", {{"url", QString::fromStdString(peer.base()) + "/manifest.json"}});
    callCore("tmdb.setKey", {{"key", "a-key"}});

    // Home: the peer's catalogues as rows, a hero, the built-in rails after the second row.
    collections::Collections rails(*core);
    rails.start();
    home::HomeModel home(
        *core, clock, rails, [] { return QDateTime::currentDateTime(); }, [](int) { return 0; });
    home.start();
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

} // namespace
} // namespace vt
