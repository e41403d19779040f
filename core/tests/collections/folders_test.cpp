// "collections.list" and "collections.folder": the reply shapes, which rails a profile sees,
// gathering a folder from its sources, the item cache and the kids filter.
#include "profiles/keys.h"
#include "rig.h"

#include <gtest/gtest.h>

using namespace vt;
using vt::test::CollectionsRig;
using vt::test::j;
using vt::test::mdblist_export;

namespace {

std::vector<std::string> keys_of(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items())
        keys.push_back(k);
    return keys;
}

// A pasted pack with one collection "r" whose folders hold the given MDBList slugs, one
// folder per entry; the folder keys in order.
std::vector<std::string> import_lists(CollectionsRig& rig,
                                      const std::vector<std::vector<std::string>>& folders) {
    Json list = Json::array();
    for (std::size_t f = 0; f < folders.size(); ++f) {
        Json sources = Json::array();
        for (const auto& slug : folders[f])
            sources.push_back(Json{{"provider", "mdblist"}, {"slug", slug}});
        list.push_back(Json{{"id", "f" + std::to_string(f)},
                            {"title", "Folder " + std::to_string(f)},
                            {"sources", sources}});
    }
    const Json doc = Json::array({Json{{"id", "r"}, {"title", "R"}, {"folders", list}}});
    rig.import_text(doc);
    auto rails = rig.call("collections.list").value()["rails"];
    std::vector<std::string> keys;
    if (rails.empty()) return keys; // nothing in it for a kids profile
    for (const auto& folder : rails.back()["folders"])
        keys.push_back(folder["id"]);
    return keys;
}

std::vector<std::string> item_ids(const Json& reply) {
    std::vector<std::string> ids;
    for (const auto& item : reply["items"])
        ids.push_back(item["id"]);
    return ids;
}

// The fake TMDB finds every name and lists one title for each kind the built-ins use.
void answer_builtins(vt::test::FakeTmdb& tmdb) {
    tmdb.answer("/search/collection",
                R"({"results":[{"id":10,"name":"Any","backdrop_path":"/b.jpg"}]})");
    tmdb.answer("/search/company", R"({"results":[{"id":20,"name":"Any"}]})");
    tmdb.answer("/search/keyword", R"({"results":[{"id":30,"name":"Any"}]})");
    tmdb.answer("/search/person", R"({"results":[{"id":40,"name":"Any"}]})");
    tmdb.answer("/discover/movie",
                R"({"results":[{"id":5,"title":"Found","poster_path":"/p5.jpg"}]})");
    tmdb.answer("/person/40/movie_credits",
                R"({"crew":[{"id":6,"title":"Made","job":"Director","release_date":"2001-01-01",
                             "backdrop_path":"/d6.jpg"}]})");
    tmdb.answer("/movie/5/external_ids", R"({"imdb_id":"tt0000005"})");
    tmdb.answer("/movie/6/external_ids", R"({"imdb_id":"tt0000006"})");
}

} // namespace

TEST(CollectionsList, ShapeKeyOrderAndCovers) {
    CollectionsRig rig;
    EXPECT_EQ(rig.text("collections.list"),
              R"({"tmdb":false,"builtin":true,"rails":[],"packs":[]})");

    rig.set_tmdb_key();
    answer_builtins(rig.tmdb);
    auto reply = rig.call("collections.list").value();
    EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"tmdb", "builtin", "rails", "packs"}));
    ASSERT_EQ(reply["rails"].size(), 2u);
    const Json& franchises = reply["rails"][0];
    EXPECT_EQ(keys_of(franchises), (std::vector<std::string>{"key", "title", "pack", "folders"}));
    EXPECT_EQ(franchises["pack"], nullptr);
    ASSERT_EQ(franchises["folders"].size(), 16u);
    ASSERT_EQ(reply["rails"][1]["folders"].size(), 8u);
    EXPECT_EQ(
        franchises["folders"][0].dump(),
        R"({"id":"b-harry-potter","title":"Harry Potter",)"
        R"("cover":"http://127.0.0.1:1/w780/b.jpg",)"
        R"("description":"Every film in the Wizarding World of Harry Potter.","poster":false})");
    const Json& studios = reply["rails"][1]["folders"];
    EXPECT_EQ(studios[0]["cover"], "http://127.0.0.1:1/w500/p5.jpg"); // poster: no background
    EXPECT_EQ(studios[7]["cover"], "http://127.0.0.1:1/w1280/d6.jpg");
    // A cover lookup asks for one item only: page 1 of discover, and caches no folder.
    EXPECT_EQ(rig.tmdb.count("/discover/movie"), 7u);
    EXPECT_FALSE(rig.caches.items.find("b-pixar"));
}

TEST(CollectionsList, WhichRailsAProfileSees) {
    CollectionsRig rig;
    rig.mdblist.answer("/lists/u/a/json", mdblist_export(1, 2));
    const auto keys = import_lists(rig, {{"u/a"}});
    // A stored pack whose document no longer validates: listed with no folders, no rail.
    store::update(rig.records(), profiles::data_key("default", "collections"),
                  [](std::optional<Json> v) {
                      (*v)["packs"].push_back(
                          Json{{"id", " pbad "}, {"name", "Bad"}, {"doc", Json::array()}});
                      return v;
                  });

    // No key: built-ins are left out of the list but still open.
    auto reply = rig.call("collections.list").value();
    EXPECT_EQ(reply["tmdb"], false);
    ASSERT_EQ(reply["rails"].size(), 1u);
    EXPECT_EQ(reply["rails"][0]["folders"][0]["cover"], nullptr);
    EXPECT_EQ(reply["packs"][1].dump(), R"({"id":"pbad","name":"Bad","url":null,"folders":0})");
    EXPECT_EQ(reply["packs"][0]["folders"], 1);
    EXPECT_EQ(rig.text("collections.folder", {{"id", "b-harry-potter"}}),
              R"({"id":"b-harry-potter","title":"Harry Potter",)"
              R"("description":"Every film in the Wizarding World of Harry Potter.",)"
              R"("cover":null,"items":[]})");
    EXPECT_EQ(rig.tmdb.seen().size(), 0u);

    // "builtin": false hides them from both commands.
    rig.set_tmdb_key();
    answer_builtins(rig.tmdb);
    EXPECT_EQ(rig.call("collections.list").value()["rails"].size(), 3u);
    ASSERT_TRUE(rig.call("collections.setBuiltin", {{"on", false}}));
    reply = rig.call("collections.list").value();
    EXPECT_EQ(reply["builtin"], false);
    ASSERT_EQ(reply["rails"].size(), 1u);
    EXPECT_EQ(reply["rails"][0]["folders"][0]["id"], keys[0]);
    EXPECT_EQ(rig.text("collections.folder", {{"id", "b-harry-potter"}}),
              "error: That collection is gone.");
    EXPECT_EQ(rig.text("collections.folder"), "error: missing id");
}

TEST(CollectionsFolder, MergesInSourceOrderWithoutRepeatsUpTo80) {
    CollectionsRig rig;
    rig.mdblist.answer("/lists/u/a/json", mdblist_export(1, 50));
    rig.mdblist.answer("/lists/u/b/json", mdblist_export(41, 50)); // 41..50 repeat the first
    rig.mdblist.answer("/lists/u/c/json", mdblist_export(91, 50));
    const auto keys = import_lists(rig, {{"u/a", "u/b", "u/c"}});
    auto reply = rig.call("collections.folder", {{"id", keys[0]}}).value();
    EXPECT_EQ(keys_of(reply),
              (std::vector<std::string>{"id", "title", "description", "cover", "items"}));
    auto ids = item_ids(reply);
    ASSERT_EQ(ids.size(), 80u);
    for (std::size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(ids[i], fmt::format("tt{:07}", i + 1)) << i;
    EXPECT_EQ(reply["items"][40]["name"], "Title 41");
    EXPECT_EQ(reply["cover"], "http://127.0.0.1:9/background/medium/tt0000001/img");
}

TEST(CollectionsFolder, AKidsProfileGetsTheCachedListFiltered) {
    CollectionsRig rig;
    rig.mdblist.answer("/lists/u/a/json", mdblist_export(1, 6));
    // Each profile has its own packs: the same text gives the same pack id, so the same keys.
    auto kid = rig.call("profiles.add", {{"name", "Kid"}, {"kids", true}}).value();
    ASSERT_TRUE(rig.call("profiles.select", {{"id", kid}}));
    // Without TMDB's ratings nothing in it is for the kid: the folder isn't offered.
    EXPECT_TRUE(import_lists(rig, {{"u/a"}}).empty());
    ASSERT_TRUE(rig.call("profiles.select", {{"id", "default"}}));
    const auto keys = import_lists(rig, {{"u/a"}});
    ASSERT_EQ(item_ids(rig.call("collections.folder", {{"id", keys[0]}}).value()).size(), 6u);

    // Two titles rated G; TMDB knows nothing of the others, so a kids profile doesn't see them.
    rig.set_tmdb_key();
    for (int i : {2, 5}) {
        rig.tmdb.answer(fmt::format("/find/tt{:07}", i),
                        fmt::format(R"({{"movie_results":[{{"id":{}}}]}})", 700 + i));
        rig.tmdb.answer(
            fmt::format("/movie/{}/release_dates", 700 + i),
            R"({"results":[{"iso_3166_1":"US","release_dates":[{"certification":"G"}]}]})");
    }
    ASSERT_TRUE(rig.call("profiles.select", {{"id", kid}}));
    const auto kid_rails = rig.call("collections.list").value()["rails"];
    ASSERT_FALSE(kid_rails.empty());
    EXPECT_EQ(kid_rails.back()["folders"][0]["id"], keys[0]) << "the same text, the same keys";
    const auto fetched = rig.mdblist.count("/lists/u/a/json");
    for (int view = 0; view < 2; ++view)
        EXPECT_EQ(item_ids(rig.call("collections.folder", {{"id", keys[0]}}).value()),
                  (std::vector<std::string>{"tt0000002", "tt0000005"}));
    EXPECT_EQ(rig.mdblist.count("/lists/u/a/json"), fetched); // both views from the cache
    EXPECT_EQ(rig.caches.items.find(keys[0])->size(), 6u);    // kept unfiltered
}

// A kids profile is offered a folder only when its filtered list holds a title, and a rail only
// with such a folder: neither the built-in franchises TMDB rates nothing in for children, nor a
// folder of unrated titles.
TEST(CollectionsList, AKidsProfileSeesOnlyFoldersWithTitlesForIt) {
    CollectionsRig rig;
    rig.mdblist.answer("/lists/u/a/json", mdblist_export(1, 6));
    rig.mdblist.answer("/lists/u/b/json", mdblist_export(11, 3));
    rig.set_tmdb_key();
    answer_builtins(rig.tmdb); // one unrated title in every built-in folder
    rig.tmdb.answer("/find/tt0000002", R"({"movie_results":[{"id":702}]})");
    rig.tmdb.answer("/movie/702/release_dates",
                    R"({"results":[{"iso_3166_1":"US","release_dates":[{"certification":"G"}]}]})");
    auto kid = rig.call("profiles.add", {{"name", "Kid"}, {"kids", true}}).value();
    ASSERT_TRUE(rig.call("profiles.select", {{"id", kid}}));
    const auto keys = import_lists(rig, {{"u/a"}, {"u/b"}});
    ASSERT_EQ(keys.size(), 1u) << "the import's own listing is the kid's too";
    const auto reply = rig.call("collections.list").value();
    ASSERT_EQ(reply["rails"].size(), 1u) << reply["rails"].dump();
    ASSERT_EQ(reply["rails"][0]["folders"].size(), 1u);
    EXPECT_EQ(reply["rails"][0]["folders"][0]["id"], keys[0]);
    EXPECT_EQ(reply["rails"][0]["folders"][0]["title"], "Folder 0");
    // The grown-up sees every rail.
    ASSERT_TRUE(rig.call("profiles.select", {{"id", "default"}}));
    EXPECT_EQ(rig.call("collections.list").value()["rails"].size(), 2u);
}

TEST(CollectionsFolder, FailedSourcesAndSearchesAreAskedAgain) {
    CollectionsRig rig;
    rig.mdblist.answer("/lists/u/a/json",
                       {{500, R"({"error":"busy"})"}, {200, mdblist_export(1, 3)}});
    const auto keys = import_lists(rig, {{"u/a"}});
    EXPECT_EQ(item_ids(rig.call("collections.folder", {{"id", keys[0]}}).value()).size(), 0u);
    EXPECT_EQ(item_ids(rig.call("collections.folder", {{"id", keys[0]}}).value()).size(), 3u);
    EXPECT_EQ(item_ids(rig.call("collections.folder", {{"id", keys[0]}}).value()).size(), 3u);
    EXPECT_EQ(rig.mdblist.count("/lists/u/a/json"), 2);

    rig.set_tmdb_key();
    rig.tmdb.answer("/search/collection", R"({"status_message":"busy"})", 503);
    auto covers = [&rig] {
        return rig.call("collections.list").value()["rails"][0]["folders"][0]["cover"];
    };
    EXPECT_EQ(covers(), nullptr);
    rig.tmdb.answer("/search/collection",
                    R"({"results":[{"id":10,"name":"x","backdrop_path":"/b.jpg"}]})");
    EXPECT_EQ(covers(), "http://127.0.0.1:1/w780/b.jpg");
    // A real no-match is remembered.
    rig.tmdb.clear_log();
    rig.tmdb.answer("/search/company", R"({"results":[]})");
    EXPECT_EQ(rig.call("collections.folder", {{"id", "b-pixar"}}).value()["items"], Json::array());
    EXPECT_EQ(rig.call("collections.folder", {{"id", "b-a24"}}).value()["items"], Json::array());
    EXPECT_EQ(rig.tmdb.count("/search/company"), 2u); // Pixar and A24, once each
    EXPECT_EQ(rig.call("collections.folder", {{"id", "b-pixar"}}).value()["items"], Json::array());
    EXPECT_EQ(rig.tmdb.count("/search/company"), 2u);
}

TEST(CollectionsFolder, AtMostEightSourcesAtATimeInSourceOrder) {
    CollectionsRig rig;
    std::vector<std::string> slugs;
    for (int i = 0; i < 24; ++i) {
        slugs.push_back("u/l" + std::to_string(i));
        rig.mdblist.answer("/lists/u/l" + std::to_string(i) + "/json", mdblist_export(100 + i, 1));
    }
    const auto keys = import_lists(rig, {slugs});
    rig.mdblist.hold_until_in_flight(8); // the first eight answer together
    auto ids = item_ids(rig.call("collections.folder", {{"id", keys[0]}}).value());
    ASSERT_EQ(ids.size(), 24u);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(ids[i], fmt::format("tt{:07}", 100 + i));
    EXPECT_LE(rig.mdblist.max_in_flight, 8);
    EXPECT_GE(rig.mdblist.max_in_flight, 2);
}

TEST(CollectionsFolder, TheFirstOfTwoFoldersWithOneKeyServes) {
    CollectionsRig rig;
    rig.import_text(j(R"([{"id":"r","title":"R","folders":[
        {"id":"same","title":"First","sources":[{"provider":"mdblist","slug":"u/a"}]},
        {"id":"SAME","title":"Second","sources":[{"provider":"mdblist","slug":"u/b"}]}]}])"));
    auto rails = rig.call("collections.list").value()["rails"];
    const std::string key = rails[0]["folders"][1]["id"];
    EXPECT_EQ(rails[0]["folders"][0]["id"], key);
    EXPECT_EQ(rig.call("collections.folder", {{"id", key}}).value()["title"], "First");
    EXPECT_EQ(rig.mdblist.count("/lists/u/b/json"), 0);
}
