// One source fetched against the fake TMDB and fakes of Trakt and MDBList: what each kind asks
// and how its answer becomes titles.
#include "collections/sources.h"
#include "http/client_ids.h"
#include "rig.h"

#include <gtest/gtest.h>

using namespace vt;
using namespace vt::collections;
using vt::test::CollectionsRig;

namespace {

// Runs the asynchronous fetch to its end on the calling thread, so a test can look at the fakes'
// logs straight afterwards. Without a limit the source's own page count decides how much comes
// back.
SourceItems fetch(CollectionsRig& rig, CollectionSource source,
                  std::optional<std::size_t> limit = std::nullopt) {
    return async::block_on(fetch_source(rig.services(), std::move(source), limit));
}

// Keeps order and duplicates, which the tests below compare too.
std::vector<std::string> names(const SourceItems& got) {
    std::vector<std::string> out;
    for (const auto& item : got.items)
        out.push_back(item.name);
    return out;
}

// TMDB entries id..id+count-1 as films named "M<id>" with IMDb ids.
void answer_films(vt::test::FakeTmdb& tmdb, int id, int count) {
    for (int i = id; i < id + count; ++i)
        tmdb.answer("/movie/" + std::to_string(i) + "/external_ids",
                    fmt::format(R"({{"imdb_id":"tt{:07}"}})", i));
}

std::string films_page(int id, int count) {
    // The entries carry TMDB ids and no IMDb ids; those come from the answers that answer_films
    // sets up for the same range.
    Json results = Json::array();
    for (int i = id; i < id + count; ++i)
        results.push_back(Json{{"id", i}, {"title", "M" + std::to_string(i)}});
    return Json{{"results", results}}.dump();
}

} // namespace

TEST(CollectionsSources, TmdbKindsOrderAndCut) {
    CollectionsRig rig;
    // Covers the film ids used below, which run from 1 to 20. The series with id 12 gets its own
    // answer under /tv/.
    answer_films(rig.tmdb, 1, 30);
    // Nothing without a key, and nothing asked.
    EXPECT_TRUE(fetch(rig, TmdbCollection{7}).items.empty());
    EXPECT_TRUE(fetch(rig, TmdbCompanyNamed{"Pixar", std::nullopt}).items.empty());
    // Checked before the key is set, so an empty result can't hide a request that was sent and
    // refused.
    EXPECT_EQ(rig.tmdb.seen().size(), 0u);
    rig.set_tmdb_key();

    // The parts come back by release date: M3 of 1999, its date read despite the blanks, then M1
    // of 2005, and M2 without a date last.
    rig.tmdb.answer("/collection/7", R"({"parts":[{"id":1,"title":"M1","release_date":"2005-06-15"},
        {"id":2,"title":"M2"},{"id":3,"title":"M3","release_date":" 1999-03-31 "}]})");
    EXPECT_EQ(names(fetch(rig, TmdbCollection{7})), (std::vector<std::string>{"M3", "M1", "M2"}));

    // Five crew rows leave three films: "director" in lower case and the undated M6 drop out,
    // while " Director " with blanks counts. The rest go by date, 2003 before 2010, and the
    // repeated M4 stays twice.
    rig.tmdb.answer("/person/9/movie_credits", R"({"crew":[
        {"id":4,"title":"M4","job":"Director","release_date":"2010-01-01"},
        {"id":5,"title":"M5","job":"director","release_date":"2001-01-01"},
        {"id":6,"title":"M6","job":"Director"},
        {"id":7,"title":"M7","job":" Director ","release_date":"2003-01-01"},
        {"id":4,"title":"M4","job":"Director","release_date":"2010-01-01"}],
        "cast":[{"id":8,"title":"M8","release_date":"1990-01-01"}]})");
    EXPECT_EQ(names(fetch(rig, TmdbPerson{9, true, false})),
              (std::vector<std::string>{"M7", "M4", "M4"}));
    // With the first flag off the same answer is read from its cast instead of its crew.
    EXPECT_EQ(names(fetch(rig, TmdbPerson{9, false, false})), (std::vector<std::string>{"M8"}));

    rig.tmdb.answer(
        "/list/3",
        R"({"items":[{"id":11,"title":"M11"},{"id":12,"name":"S12","media_type":"tv"}]})");
    rig.tmdb.answer("/tv/12/external_ids", R"({"imdb_id":"tt0000012"})");
    auto list = fetch(rig, TmdbList{3});
    // The size is asserted first, because the next line indexes the second entry.
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[1].type, "series");

    // Discover: one page for a limit of 20 or less, else three, cut to the limit.
    rig.tmdb.answer("/discover/movie", films_page(1, 20));
    // Empties the log, so that the first entry read below is the discover request and not one of
    // the earlier lookups.
    rig.tmdb.clear_log();
    EXPECT_EQ(
        fetch(rig, TmdbDiscover{{{"with_genres", "16"}}, std::nullopt, false}, 20).items.size(),
        20u);
    ASSERT_EQ(rig.tmdb.count("/discover/movie"), 1u);
    EXPECT_EQ(rig.tmdb.seen()[0].query,
              "with_genres=16&sort_by=popularity.desc&include_adult=false&page=1&api_key=k");
    rig.tmdb.clear_log();
    // One title over a page is enough to ask for three. The fake gives the same 20 films for each
    // page, so 60 arrive and are cut to 21.
    EXPECT_EQ(fetch(rig, TmdbDiscover{{}, "vote_average.desc", false}, 21).items.size(), 21u);
    EXPECT_EQ(rig.tmdb.count("/discover/movie"), 3u);
    // Without a limit the 60 stay, repeated films included.
    EXPECT_EQ(fetch(rig, TmdbDiscover{{}, std::nullopt, false}).items.size(), 60u);
}

TEST(CollectionsSources, FindByNamePicksTheSameNameIgnoringCase) {
    CollectionsRig rig;
    rig.set_tmdb_key();
    // The first company merely begins with the wanted name. The second equals it apart from case
    // and must win although it comes later.
    rig.tmdb.answer("/search/company", R"({"results":[{"id":1,"name":"Harbor Films"},
        {"id":2,"name":"HARBOR","backdrop_path":"/h.jpg"}]})");
    auto found = async::block_on(find_by_name(rig.services(), "/search/company", "harbor"));
    // Two checks in one: the outer value says that the search worked, the inner one that it found
    // a company.
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->id, 2);
    EXPECT_EQ((*found)->backdrop, "http://127.0.0.1:1/w780/h.jpg");
    found = async::block_on(find_by_name(rig.services(), "/search/company", "Dock"));
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->id, 1); // none equal: the first

    // A company found by name lists its films with the fixed vote floor.
    rig.tmdb.answer("/discover/movie", films_page(1, 2));
    answer_films(rig.tmdb, 1, 2);
    EXPECT_EQ(fetch(rig, TmdbCompanyNamed{"harbor", "primary_release_date.asc"}).items.size(),
              6u); // three pages of the same two
    // The log also holds the company search and the lookups of IMDb ids, so other paths are
    // skipped.
    for (const auto& seen : rig.tmdb.seen()) {
        if (seen.path != "/discover/movie") continue;
        // The 2 is the id of "HARBOR" from the search above, which shows that the name was
        // resolved first. Just the start is compared, because the page number differs between the
        // requests.
        EXPECT_TRUE(seen.query.starts_with(
            "with_companies=2&vote_count.gte=50&sort_by=primary_release_date.asc"))
            << seen.query;
    }
}

TEST(CollectionsSources, TraktListWithBothHeadersAndEncodedIds) {
    CollectionsRig rig;
    // Three entries of three types: the person is no title and has to disappear without failing
    // the list.
    const std::string trakt_list = R"([
        {"type":"movie","movie":{"title":"Heat","year":1995,"ids":{"imdb":"tt0113277"}}},
        {"type":"person","person":{"name":"Al"}},
        {"type":"show","show":{"title":"Lost","ids":{"imdb":"tt0411008"}}}])";
    // Whether the fake sees the path decoded or not, it answers.
    rig.trakt.answer("/lists/my%20list/items", trakt_list);
    rig.trakt.answer("/lists/my list/items", trakt_list);
    auto got = fetch(rig, TraktList{"my list"});
    EXPECT_EQ(names(got), (std::vector<std::string>{"Heat", "Lost"}));
    // Asserted before the first element is used, and it also shows that the list took a single
    // request.
    ASSERT_EQ(rig.trakt.headers.size(), 1u);
    const auto& headers = rig.trakt.headers[0];
    // Gives "-" for a header that wasn't sent, so that a missing one can be compared like the
    // others.
    auto header = [&headers](const char* name) {
        auto it = headers.find(name);
        return it == headers.end() ? std::string("-") : it->second;
    };
    EXPECT_EQ(header("trakt-api-version"), "2");
    EXPECT_EQ(header("trakt-api-key"), std::string(endpoints::kTraktClientId));
    EXPECT_EQ(header("Authorization"), "-");

    // The client id is a build setting: "trakt" in the preferences holds accounts, not the id.
    store::update_prefs(rig.prefs(), [](store::PrefsData& d) {
        store::set_pref_key(d.trakt, "clientId", Json("mine"));
    });
    ::setenv("VANTREL_TRAKT_CLIENT_ID", "built-with-this-id", 1);
    fetch(rig, TraktList{"my list"});
    ::unsetenv("VANTREL_TRAKT_CLIENT_ID");
    // The last request is the one made while the variable was set, and the "mine" from the
    // preferences must not show up in it.
    EXPECT_EQ(rig.trakt.headers.back().find("trakt-api-key")->second, "built-with-this-id");

    // Ids that would climb out of the list path are never asked.
    for (const char* bad : {"..", "."})
        EXPECT_TRUE(fetch(rig, TraktList{bad}).items.empty());
    EXPECT_TRUE(fetch(rig, MdblistList{"u/../../x"}).items.empty());
    // Still the two requests for "my list" from above, so the refused ids never reached the fake.
    // An empty result alone wouldn't prove that, since an unanswered path could give one too.
    EXPECT_EQ(rig.trakt.headers.size(), 2u);
    EXPECT_EQ(rig.mdblist.headers.size(), 0u);

    // A failed list is reported as failed; an answer that is no array is simply empty.
    rig.trakt.answer("/lists/gone/items", {{404, R"({"error":"not found"})"}});
    // The flag lets a caller tell a list that couldn't be read from one that has no titles.
    EXPECT_TRUE(fetch(rig, TraktList{"gone"}).failed);
    rig.trakt.answer("/lists/odd/items", R"({"items":[]})");
    auto odd = fetch(rig, TraktList{"odd"});
    EXPECT_FALSE(odd.failed);
    EXPECT_TRUE(odd.items.empty());
}

TEST(CollectionsSources, MdblistAddressesReduceToTheirSlug) {
    CollectionsRig rig;
    rig.mdblist.answer("/lists/u/top/json", vt::test::mdblist_export(1, 2));
    // A full address with "/json/" at its end is accepted in place of "u/top". The count below
    // shows that it was asked in the plain form, without the last slash.
    auto got = fetch(rig, MdblistList{rig.mdblist.base() + "/lists/u/top/json/"});
    EXPECT_EQ(got.items.size(), 2u);
    EXPECT_EQ(rig.mdblist.count("/lists/u/top/json"), 1);
}
