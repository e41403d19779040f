// "search": which catalogues are asked, how the answers merge, and the command over real stores
// with the fake TMDB.
#include "addons/manifest.h"
#include "catalog/browse_rig.h"
#include "catalog/interleave.h"
#include "catalog/search.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

using media::MetaPreview;

// An empty name falls back to the id, read from m.id because the id parameter has already been
// moved from. Tests that compare only ids can therefore leave the name out and still get items
// that have one.
MetaPreview item(std::string id, std::string type = "movie", std::string name = "") {
    MetaPreview m;
    m.id = std::move(id);
    m.type = std::move(type);
    m.name = name.empty() ? m.id : std::move(name);
    return m;
}

// "prefix0" … "prefix<n-1>".
std::vector<MetaPreview> numbered(const std::string& prefix, int n) {
    std::vector<MetaPreview> list;
    for (int i = 0; i < n; ++i)
        list.push_back(item(prefix + std::to_string(i)));
    return list;
}

std::vector<MetaPreview> items(std::initializer_list<const char*> ids) {
    std::vector<MetaPreview> list;
    for (const char* id : ids)
        list.push_back(item(id));
    return list;
}

// Joins the ids with single spaces, so a whole merge order can be compared as one string and a
// failure shows the full order.
std::string ids(const std::vector<MetaPreview>& list) {
    std::string text;
    for (const auto& m : list)
        text += (text.empty() ? "" : " ") + m.id;
    return text;
}

// In the first case the first turn gives a1, b1 and c1. The second places hold t1, which TMDB
// already gave, and a1, which the first catalogue gave, so both are skipped and a2 and b2 follow.
TEST(SearchMerge, TmdbFirstThenTheCataloguesInTurnsEachIdOnce) {
    struct {
        const char* name;
        std::vector<MetaPreview> tmdb;
        std::vector<std::vector<MetaPreview>> lists;
        std::string merged;
    } cases[] = {
        {"turns, repeats of TMDB and of earlier catalogues left out",
         items({"t1", "t2"}),
         {items({"a1", "t1", "a2"}), items({"b1", "a1", "b2"}), items({"c1"})},
         "t1 t2 a1 b1 c1 a2 b2"},
        {"no TMDB", {}, {items({"a1", "a2"}), items({"b1"})}, "a1 b1 a2"},
        {"no catalogue", items({"t1", "t2"}), {}, "t1 t2"},
        {"empty lists keep their turn", {}, {{}, items({"b1", "b2"}), {}}, "b1 b2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(search::merge(c.tmdb, c.lists)), c.merged) << c.name;

    // TMDB's 20 and three catalogues of 30: TMDB's, then 40 taken in turns.
    auto merged =
        search::merge(numbered("t", 20), {numbered("a", 30), numbered("b", 30), numbered("c", 30)});
    // TMDB's 20 leave room for 40 of the 90 catalogue items. Three lists give three items a turn,
    // so 13 full turns fill 39 places and index 59, the 40th, is the first list's item of the 14th
    // turn: a13.
    ASSERT_EQ(merged.size(), 60u);
    EXPECT_EQ(merged[19].id, "t19");
    EXPECT_EQ(ids({merged.begin() + 20, merged.begin() + 26}), "a0 b0 c0 a1 b1 c1");
    EXPECT_EQ(merged[59].id, "a13");
    // More than 60 from TMDB, or from the catalogues alone, are cut to 60.
    EXPECT_EQ(search::merge(numbered("t", 70), {numbered("a", 5)}).back().id, "t59");
    EXPECT_EQ(search::merge({}, {numbered("a", 50), numbered("b", 50)}).size(), 60u);
}

// Repeats are judged by id alone, not by type or name. The x from TMDB wins over the add-on's x,
// and the y of the second list is met a turn earlier than the series y of the third.
TEST(SearchMerge, TheFirstItemOfAnIdKeepsItsData) {
    auto merged =
        search::merge({item("x", "movie", "From TMDB")}, {{item("x", "movie", "From the add-on")},
                                                          {item("y", "movie")},
                                                          {item("y", "series", "Series y")}});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].name, "From TMDB");
    EXPECT_EQ(merged[1].type, "movie"); // a film and a series sharing an id: the first met
    // The limit counts items over all lists together, not per list: 3 of the 10 here, and a limit
    // of 0 gives an empty list.
    EXPECT_EQ(catalog::interleave({numbered("a", 5), numbered("b", 5)}, 3).size(), 3u);
    EXPECT_TRUE(catalog::interleave({numbered("a", 5)}, 0).empty());
}

// A catalogue counts if "search" is named in either the extra objects or the older extraSupported
// list, whether or not it is required. The match is case-sensitive, so "Search" fails in both
// forms, and the catalogue's type plays no part, as the channel shows.
TEST(SearchCatalogs, OnlyCataloguesThatTakeASearchText) {
    const auto loaded = [](const char* base, const char* catalogs) {
        addons::LoadedAddon addon;
        addon.entry.object = Json{{"url", std::string(base) + "/manifest.json"}};
        // The result is dereferenced without a check, so the catalogs text passed in has to make a
        // manifest that read_manifest accepts.
        addon.manifest = *addons::read_manifest(Json::parse(
            R"({"id":"a","name":"A","version":"1","catalogs":)" + std::string(catalogs) + "}"));
        return addon;
    };
    std::vector<addons::LoadedAddon> installed{
        loaded("http://one.test", R"([
            {"type":"movie","id":"required","extra":[{"name":"search","isRequired":true}]},
            {"type":"series","id":"old","extraSupported":["search","genre"]},
            {"type":"movie","id":"capital","extra":[{"name":"Search"}]},
            {"type":"movie","id":"genre","extra":[{"name":"genre"}],"extraSupported":["Search"]}])"),
        loaded("http://two.test", R"([{"type":"channel","id":"any","extra":[{"name":"search"}]}])"),
    };
    std::string found;
    for (const auto& c : search::search_catalogs(installed))
        found += c.base + " " + c.type + "/" + c.id + "; ";
    // The base comes from the add-on's address with "/manifest.json" taken off, and the order is
    // that of the installed add-ons and of the catalogues within each.
    EXPECT_EQ(found, "http://one.test movie/required; http://one.test series/old; "
                     "http://two.test channel/any; ");
}

TEST(Search, BlankQueriesAskNobody) {
    test::BrowseRig rig;
    // With a key stored, the empty log at the end can only come from the blank query and not from
    // a missing key.
    rig.set_key();
    // No query, only white space and null all count as blank. The white space includes U+3000, the
    // ideographic space, so trimming has to know more than the ASCII blanks.
    for (Json args : {Json::object(), Json{{"query", " \t\u3000"}}, Json{{"query", nullptr}}})
        EXPECT_EQ(rig.reply("search", args), Json::array()) << args.dump();
    EXPECT_TRUE(rig.tmdb.seen().empty());
}

TEST(Search, AKidsProfileGetsTheFilteredMerge) {
    test::BrowseRig rig;
    rig.set_key();
    rig.tmdb.answer("/search/multi", R"({"results":[{"id":1,"media_type":"movie","title":"Kept"},)"
                                     R"({"id":2,"media_type":"movie","title":"Dropped"}]})");
    for (int id : {1, 2})
        rig.tmdb.answer("/movie/" + std::to_string(id) + "/external_ids",
                        R"({"imdb_id":"tt)" + std::to_string(id) + R"("})");
    auto reply = rig.reply("search", Json{{"query", "  Kept  "}});
    EXPECT_EQ(reply.size(), 2u);
    // The first request is the search itself, sent with the spaces round the query already trimmed
    // off.
    EXPECT_EQ(rig.tmdb.seen().front().query, "query=Kept&include_adult=false&api_key=a-key");

    // From here the same search is filtered. Film 1 is traced from its IMDb id back to a TMDB id
    // and then to a US certification of PG, which passes. No such answers are set up for tt2, so
    // the film that was in the first reply is gone from this one.
    rig.set_kids();
    rig.tmdb.answer("/find/tt1", R"({"movie_results":[{"id":1}],"tv_results":[]})");
    rig.tmdb.answer(
        "/movie/1/release_dates",
        R"({"results":[{"iso_3166_1":"US","release_dates":[{"certification":"PG"}]}]})");
    reply = rig.reply("search", Json{{"query", "Kept"}});
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0]["id"], "tt1");
}

} // namespace
} // namespace vt
