// The kids filter over real preferences in a scratch folder, with the fake TMDB on loopback; and
// "meta.find" on a kids profile, with a fake add-on.
#include "catalog/kids.h"
#include "catalog/rig.h"
#include "catalog/tmdb.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/core_rig.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vt {
namespace {

using media::MetaPreview;
using test::CatalogRig;

MetaPreview title(std::string id, std::string type = "movie",
                  std::optional<std::vector<std::string>> genres = std::nullopt) {
    MetaPreview m;
    m.id = std::move(id);
    m.type = std::move(type);
    m.name = "Title " + m.id;
    m.genres = std::move(genres);
    return m;
}

kids::Services services(CatalogRig& rig) {
    return {rig.records(), rig.prefs(), http::build_client()};
}

void set_key(CatalogRig& rig) {
    store::put(rig.records(), std::string(tmdb::kKeyRecord), Json("a-key"));
}

// TMDB knows imdb_id as the film or series tmdb_id, with that US certification.
void rated(test::FakeTmdb& tmdb, const std::string& imdb_id, int tmdb_id, bool series,
           const std::string& us) {
    const std::string match = R"([{"id":)" + std::to_string(tmdb_id) + "}]";
    const auto id = std::to_string(tmdb_id);
    if (series) {
        tmdb.answer("/find/" + imdb_id, R"({"movie_results":[],"tv_results":)" + match + "}");
        tmdb.answer(
            "/tv/" + id + "/content_ratings",
            R"({"results":[{"iso_3166_1":"GB","rating":"12"},{"iso_3166_1":"US","rating":")" + us +
                R"("}]})");
    } else {
        tmdb.answer("/find/" + imdb_id, R"({"movie_results":)" + match + R"(,"tv_results":[]})");
        tmdb.answer("/movie/" + id + "/release_dates",
                    R"({"results":[{"iso_3166_1":"US","release_dates":[{"certification":""},)"
                    R"({"certification":")" +
                        us + R"("}]}]})");
    }
}

std::vector<std::string> ids(const std::vector<MetaPreview>& items) {
    std::vector<std::string> out;
    for (const auto& m : items)
        out.push_back(m.id);
    return out;
}

Json ratings_on_disk(CatalogRig& rig) {
    return Json::parse(test::slurp(rig.dir / "prefs.json"))["kids_ratings"];
}

TEST(KidsRules, GenresAndRatings) {
    using G = std::vector<std::string>;
    struct {
        std::optional<G> genres;
        bool kids;
    } genre_cases[] = {
        {G{"Animation", "Family"}, true},
        {G{"Animation", "Horror"}, false},
        {G{"Comedy"}, false},
        {std::nullopt, false},
        {G{}, false},
        {G{"ANIMATION", "Thriller"}, false}, // both lower-cased
        {G{"Animation ", "Family"}, true},   // the untrimmed one matches nothing
        {G{"Animation "}, false},
        {G{"Kids", "CRIME"}, false},       // an excluding genre anywhere wins
        {G{"\u00C0nime", "Family"}, true}, // not ASCII: no match, Family decides
        {G{"CHILDREN"}, true},
    };
    for (const auto& c : genre_cases)
        EXPECT_EQ(kids::is_kids_genre(title("tt1", "movie", c.genres)), c.kids)
            << (c.genres ? Json(*c.genres).dump() : "none");

    struct {
        std::string type, rating;
        bool kids;
    } rating_cases[] = {
        {"movie", "PG", true},     {"series", "PG", false},   {"series", "TV-Y7-FV", true},
        {"movie", "PG-13", false}, {"movie", "R", false},     {"movie", "pg", false},
        {"series", "G", false},    {"movie", "G", true},      {"channel", "G", true},
        {"movie", "TV-G", true},   {"series", "TV-PG", true}, {"series", "TV-14", false},
        {"Series", "G", true},     {"movie", "PG ", false},   {"movie", "", false},
    };
    for (const auto& c : rating_cases)
        EXPECT_EQ(kids::is_kids_rating(c.type, c.rating), c.kids) << c.type << " " << c.rating;
}

// What each kind of TMDB answer becomes, what it costs and what is remembered; then the same
// lookups again: remembered ones cost nothing, failed ones ask again.
TEST(KidsCertification, AnswersRequestsAndWhatIsRemembered) {
    CatalogRig rig;
    rated(rig.tmdb, "tt1", 11, false, "PG"); // the empty certification before it is skipped
    rated(rig.tmdb, "tt2", 12, false, " ");  // only a blank one: unrated
    rated(rig.tmdb, "tt3", 13, true, "TV-Y7-FV");
    rig.tmdb.answer("/find/tt4", R"({"movie_results":[],"tv_results":[{"id":14}]})");
    rig.tmdb.answer("/find/tt5", R"({"movie_results":[{"id":"15"}]})");
    rig.tmdb.answer("/find/tt6", R"({"tv_results":[{"id":16}]})");
    rig.tmdb.answer(
        "/tv/16/content_ratings",
        R"({"results":[{"iso_3166_1":"DE","rating":"6"},{"iso_3166_1":"us","rating":"TV-Y"}]})");
    rig.tmdb.answer("/find/tt7", R"({"movie_results":[{"id":17}]})");
    rig.tmdb.answer("/movie/17/release_dates", R"({"status_message":"Down."})", 500);
    rig.tmdb.answer("/find/tt8", R"([])");

    struct Case {
        std::string id, type;
        std::optional<std::string> rating;
        std::size_t requests;
    } cases[] = {
        {"tt1", "movie", "PG", 2},
        {"tt2", "movie", "", 2},
        {"tt3:1:2", "series", "TV-Y7-FV", 2}, // an episode is looked up by its title
        {"tt4", "movie", "", 1},              // found as a series only
        {"tt5", "movie", "", 1},              // an id that is no whole number
        {"tt6", "series", "", 2},             // "us" is not "US"
        {"tt7", "movie", std::nullopt, 2},    // the rating request failed
        {"tt9", "movie", std::nullopt, 1},    // the find request failed (404)
        {"tt8", "movie", "", 1},              // an answer that is no object
        {"kitsu:1234", "series", std::nullopt, 0},
        {"tt", "movie", std::nullopt, 0},
        {"tt12a", "movie", std::nullopt, 0},
    };
    auto lookup = [&](const Case& c) {
        rig.tmdb.clear_log();
        auto r = async::block_on(kids::certification(services(rig), "a-key", c.id, c.type));
        return std::pair(r, rig.tmdb.seen().size());
    };
    for (const auto& c : cases) {
        auto [rating, requests] = lookup(c);
        EXPECT_EQ(rating, c.rating) << c.id;
        EXPECT_EQ(requests, c.requests) << c.id;
    }
    EXPECT_EQ(ratings_on_disk(rig).dump(),
              R"({"tt1":"PG","tt2":"","tt3":"TV-Y7-FV","tt4":"","tt5":"","tt6":"","tt8":""})");
    for (const auto& c : cases) {
        auto [rating, requests] = lookup(c);
        EXPECT_EQ(rating, c.rating) << c.id << ", second time";
        EXPECT_EQ(requests, c.rating ? 0u : c.requests) << c.id << ", second time";
    }
}

// Twenty new titles: never more than 8 lookups at once, the kept ones in input order, every
// certification in "prefs.json"; the second pass, also after a restart, asks TMDB nothing.
TEST(KidsFilter, NewTitlesEightAtATimeThenFromTheRememberedRatings) {
    CatalogRig rig;
    set_key(rig);
    rig.tmdb.hold_until_in_flight(8);
    const char* verdicts[] = {"G", "PG-13", "TV-Y", "R", ""};
    std::vector<MetaPreview> items;
    for (int i = 0; i < 20; ++i) {
        const std::string id = "tt" + std::to_string(100 + i);
        const bool series = i % 3 == 0;
        rated(rig.tmdb, id, 500 + i, series, verdicts[i % 5]);
        // Unrated titles fall back to genres: the odd ones are animated.
        items.push_back(title(id, series ? "series" : "movie",
                              std::vector<std::string>{i % 2 ? "Animation" : "Drama"}));
    }
    // Series rated G dropped (tt100, tt115), unrated ones kept when animated (tt109, tt119).
    const std::vector<std::string> expected = {"tt102", "tt105", "tt107", "tt109",
                                               "tt110", "tt112", "tt117", "tt119"};

    auto first = async::block_on(kids::filter_items(services(rig), items));
    EXPECT_EQ(ids(first), expected);
    EXPECT_EQ(rig.tmdb.seen().size(), 40u);
    EXPECT_EQ(rig.tmdb.max_in_flight(), 8);
    const Json disk = ratings_on_disk(rig);
    ASSERT_EQ(disk.size(), 20u);
    EXPECT_EQ(disk["tt101"], "PG-13");
    EXPECT_EQ(disk["tt104"], "");

    rig.tmdb.clear_log();
    EXPECT_EQ(ids(async::block_on(kids::filter_items(services(rig), items))), expected);
    auto restarted = store::load_prefs(rig.dir / "prefs.json");
    EXPECT_EQ(ids(async::block_on(
                  kids::filter_items({rig.records(), *restarted, http::build_client()}, items))),
              expected);
    EXPECT_TRUE(rig.tmdb.seen().empty());
}

// The key decides how titles without a rating are judged: a kitsu id is dropped with a key and
// judged by its genres without; a failed lookup drops its title this time only.
TEST(KidsFilter, WithAndWithoutAKey) {
    CatalogRig rig;
    const std::vector<MetaPreview> items = {
        title("kitsu:1234", "series", std::vector<std::string>{"Animation", "Kids"}),
        title("tt1", "movie", std::vector<std::string>{"Family"}),
        title("tt2", "movie", std::vector<std::string>{"Horror"}),
    };
    auto run = [&](std::vector<MetaPreview> list) {
        return ids(async::block_on(kids::filter_items(services(rig), std::move(list))));
    };
    EXPECT_EQ(run(items), (std::vector<std::string>{"kitsu:1234", "tt1"}));
    EXPECT_TRUE(rig.tmdb.seen().empty());
    EXPECT_TRUE(run({}).empty());

    set_key(rig);
    rated(rig.tmdb, "tt2", 2, false, "PG"); // tt1 is unknown to the fake: its find fails
    EXPECT_EQ(run(items), (std::vector<std::string>{"tt2"}));
    EXPECT_EQ(rig.tmdb.count("/find/tt1"), 1u);
    EXPECT_FALSE(ratings_on_disk(rig).contains("tt1"));
    EXPECT_TRUE(run({}).empty());

    rated(rig.tmdb, "tt1", 1, false, "");
    EXPECT_EQ(run(items), (std::vector<std::string>{"tt1", "tt2"}));
    EXPECT_EQ(rig.tmdb.count("/find/tt1"), 2u);
    EXPECT_EQ(rig.tmdb.count("/find/tt2"), 1u);
}

TEST(KidsRatings, ANonObjectPreferenceBecomesAnObjectAndNonTextEntriesDoNotCount) {
    CatalogRig rig;
    store::update_prefs(rig.prefs(), [](store::PrefsData& d) { d.kids_ratings = Json("x"); });
    EXPECT_EQ(kids::cached_rating(rig.prefs(), "tt1"), std::nullopt);
    kids::remember_rating(rig.prefs(), "tt1", "PG");
    EXPECT_EQ(ratings_on_disk(rig).dump(), R"({"tt1":"PG"})");
    EXPECT_EQ(kids::cached_rating(rig.prefs(), "tt1"), "PG");

    store::update_prefs(rig.prefs(),
                        [](store::PrefsData& d) { d.kids_ratings["tt2"] = Json::array(); });
    EXPECT_EQ(kids::cached_rating(rig.prefs(), "tt2"), std::nullopt);
    kids::remember_rating(rig.prefs(), "tt1", "");
    EXPECT_EQ(ratings_on_disk(rig).dump(), R"({"tt1":"","tt2":[]})");
}

// "meta.find" answers every title; on a kids profile one the filter drops carries
// "kidsBlocked": true as its last key.
TEST(KidsMetaFind, AKidsProfileGetsUnsuitableTitlesMarked) {
    test::FakeServer addon;
    addon.routes().Get("/manifest.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            R"({"id":"kids.test","name":"Kids Test","version":"1.0.0","types":["movie"],)"
            R"("resources":["meta"],"idPrefixes":["tt"]})",
            "application/json");
    });
    addon.routes().Get(
        R"(/meta/movie/(tt\d+)\.json)", [](const httplib::Request& req, httplib::Response& res) {
            const bool toon = req.matches[1] == "tt1";
            Json meta = {{"id", req.matches[1]},
                         {"type", "movie"},
                         {"name", toon ? "Toy Tale" : "Dark Night"},
                         {"genres", toon ? Json{"Animation", "Family"} : Json{"Crime"}}};
            res.set_content(Json{{"meta", meta}}.dump(), "application/json");
        });
    addon.start();
    setenv("VANTREL_ENDPOINT_CINEMETA", "http://127.0.0.1:1", 1);
    test::Core core;
    ASSERT_TRUE(core.call("addons.install", Json{{"url", addon.base() + "/manifest.json"}}));
    auto find = [&](const std::string& id) {
        auto r = core.call("meta.find", Json{{"type", "movie"}, {"id", id}});
        return r ? *r : Json(r.error());
    };
    for (const char* id : {"tt1", "tt2"}) {
        auto meta = find(id);
        EXPECT_EQ(meta["id"], id);
        EXPECT_FALSE(meta.contains("kidsBlocked")) << id;
    }

    ASSERT_TRUE(core.call("profiles.add", Json{{"name", "Grown-up"}}));
    ASSERT_TRUE(core.call("profiles.setKids", Json{{"id", "default"}, {"kids", true}}));
    EXPECT_FALSE(find("tt1").contains("kidsBlocked"));
    auto dark = find("tt2");
    EXPECT_EQ(dark["name"], "Dark Night");
    ASSERT_TRUE(dark.is_object() && !dark.empty());
    EXPECT_EQ(dark.items().begin().key(), "id");
    EXPECT_EQ((--dark.end()).key(), "kidsBlocked");
    EXPECT_EQ(dark["kidsBlocked"], true);
    unsetenv("VANTREL_ENDPOINT_CINEMETA");
}

} // namespace
} // namespace vt
