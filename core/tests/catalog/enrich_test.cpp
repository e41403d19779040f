/*
 * Runs titles through tmdb::enrich_meta against the fake TMDB and checks both the filled title and
 * the requests it took. A title's IMDb id is first looked up under /find, the TMDB id found there
 * leads to the details, and a series may then need some of its seasons. Each test registers
 * answers by path, enriches a title, and compares the written JSON or the fake's request log.
 * Answers, log and remembered lookups live in the fixture's rig, so tests that run several titles
 * use a new id for each and clear the log between runs.
 */
#include "catalog/enrich.h"
#include "catalog/rig.h"
#include "store/record_store.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

const std::string kKey(32, 'k');
// Expected image addresses are this base, a size and TMDB's file path: "/w500" for posters, logos
// and episode stills, "/w1280" for backgrounds.
const std::string kImages = "https://img.test/t/p";

// GoogleTest builds a new fixture for each test, so stored keys, answers and remembered lookups
// don't carry over from one test to the next.
class Enrich : public ::testing::Test {
  protected:
    Enrich() {
        setenv("VANTREL_ENDPOINT_TMDB_IMAGE", kImages.c_str(), 1);
        store::put(rig.records(), "settings/tmdbKey", Json(kKey));
    }
    // The environment belongs to the whole process, so the image address is removed before other
    // tests run.
    ~Enrich() override { unsetenv("VANTREL_ENDPOINT_TMDB_IMAGE"); }

    // Takes the title by value, which leaves the caller's copy unchanged for comparison
    // afterwards.
    media::Meta enrich(media::Meta meta) {
        return async::block_on(tmdb::enrich_meta(rig.access(), std::move(meta)));
    }
    // Lists the paths as logged, without their queries.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& seen : rig.tmdb.seen())
            out.push_back(seen.path);
        return out;
    }
    // Registers the two answers a film needs: the lookup from IMDb id to TMDB id, and the details
    // under that TMDB id.
    void film_found(const std::string& imdb, int id, const std::string& details) {
        rig.tmdb.answer("/find/" + imdb, R"({"movie_results":[{"id":)" + std::to_string(id) +
                                             R"(}],"tv_results":[]})");
        rig.tmdb.answer("/movie/" + std::to_string(id), details);
    }

    test::CatalogRig rig;
};

// Sets only id, type and name; the optional fields stay absent, which is what enrichment looks
// for.
media::Meta film(const std::string& id) {
    media::Meta m;
    m.id = id;
    m.type = "movie";
    m.name = "A Film";
    return m;
}

using Paths = std::vector<std::string>;

TEST_F(Enrich, FillsOnlyWhatTheAddonLeftEmpty) {
    // The English logo wins although the French one is listed first. Of the videos, the teaser and
    // the one from another site are dropped, and the official trailer moves ahead of the plain
    // one, giving "official", "plain".
    const std::string full = R"({
        "poster_path": "/p.jpg", "backdrop_path": "/b.jpg", "overview": "From TMDB.",
        "images": {"logos": [{"iso_639_1": "fr", "file_path": "/fr.png"},
                             {"iso_639_1": "en", "file_path": "/en.png"}]},
        "videos": {"results": [
            {"site": "YouTube", "type": "Teaser", "key": "teaser", "official": true},
            {"site": "YouTube", "type": "Trailer", "key": "plain"},
            {"site": "Vimeo", "type": "Trailer", "key": "elsewhere", "official": true},
            {"site": "YouTube", "type": "Trailer", "key": "official", "official": true}]}})";
    // Official trailers c and e come first, then the others in listed order, a and b; the limit of
    // three cuts b. The overview of spaces counts as no text.
    const std::string sparse = R"({
        "overview": "   ",
        "images": {"logos": [{"iso_639_1": "de", "file_path": "/de.png"},
                             {"iso_639_1": null, "file_path": "/none.png"}]},
        "videos": {"results": [
            {"site": "YouTube", "type": "Trailer", "key": "a"},
            {"site": "YouTube", "type": "Trailer", "key": "b", "official": "true"},
            {"site": "YouTube", "type": "Trailer", "key": "c", "official": true},
            {"site": "YouTube", "type": "Trailer", "key": "  ", "official": true},
            {"site": "YouTube", "type": "Trailer", "key": "e", "official": true}]}})";
    // The end shared by the expected texts, left open after "trailers" so that each case adds its
    // own list. Runtime and cast are written as null when absent, unlike the poster, logo and
    // description, which are left out.
    const std::string tail = R"("runtime":null,"cast":null,"videos":[],"trailers":)";
    struct Case {
        const char* what;
        std::string details;
        media::Meta title;
        std::string want;
    };
    media::Meta bare = film("tt0000001");
    // Present but empty texts, as opposed to the absent ones in bare; both must give the same
    // result.
    media::Meta emptied = bare;
    emptied.poster = "";
    emptied.background = "";
    emptied.logo = "";
    emptied.description = "";
    // With one trailer of its own the title gets none of TMDB's, so the list isn't merged.
    media::Meta complete = bare;
    complete.poster = "mine-p";
    complete.background = "mine-b";
    complete.logo = "mine-l";
    complete.description = "mine-d";
    complete.trailers = {"mine-t"};
    complete.genres = std::vector<std::string>{"Drama"};
    complete.releaseInfo = Json("1999");
    const std::string head = R"({"id":"tt0000001","type":"movie","name":"A Film",)";
    Case cases[] = {
        {"all missing", full, bare,
         head + R"("poster":")" + kImages + R"(/w500/p.jpg","background":")" + kImages +
             R"(/w1280/b.jpg","logo":")" + kImages +
             R"(/w500/en.png","description":"From TMDB.",)" + tail + R"(["official","plain"]})"},
        {"empty texts count as missing", full, emptied,
         head + R"("poster":")" + kImages + R"(/w500/p.jpg","background":")" + kImages +
             R"(/w1280/b.jpg","logo":")" + kImages +
             R"(/w500/en.png","description":"From TMDB.",)" + tail + R"(["official","plain"]})"},
        {"all present", full, complete,
         head +
             R"("poster":"mine-p","background":"mine-b","logo":"mine-l",)"
             R"("description":"mine-d","releaseInfo":"1999","genres":["Drama"],)" +
             tail + R"(["mine-t"]})"},
        // An empty text that TMDB can't fill either becomes absent; no English logo takes the
        // first; only a JSON true is official; three keys at most, blank keys skipped.
        {"TMDB has little", sparse, emptied,
         head + R"("logo":")" + kImages + R"(/w500/de.png",)" + tail + R"(["c","e","a"]})"},
    };
    // Each case gets its own number, used for both ids: the first is "tt101" and TMDB's 101. A
    // repeated id would reuse the lookup remembered from an earlier case.
    int id = 100;
    for (auto& c : cases) {
        ++id;
        c.title.id = "tt" + std::to_string(id);
        film_found(c.title.id, id, c.details);
        auto want = c.want;
        // Swaps the nine characters of the placeholder id for the case's own, which may be
        // shorter.
        want.replace(want.find("tt0000001"), 9, c.title.id);
        EXPECT_EQ(media::write_meta(enrich(c.title)).dump(), want) << c.what;
    }
}

// The ":1:2" after the IMDb id must be gone before the lookup, and the commas in the details query
// are sent percent-encoded.
TEST_F(Enrich, RequestsForAFilm) {
    film_found("tt1234567", 603, "{}");
    enrich(film("tt1234567:1:2"));
    auto seen = rig.tmdb.seen();
    // Stops the test here if a request is missing, because both entries are indexed next.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, "/find/tt1234567");
    EXPECT_EQ(seen[0].query, "external_source=imdb_id&api_key=" + kKey);
    EXPECT_EQ(seen[1].path, "/movie/603");
    EXPECT_EQ(seen[1].query,
              "append_to_response=images%2Cvideos&include_image_language=en%2Cnull&api_key=" +
                  kKey);

    // Ids that are no IMDb id, and a core without a key, ask nothing.
    rig.tmdb.clear_log();
    // Near misses of "tt" followed by digits: another scheme, no digits, extra characters and
    // capitals. The title must come back exactly as it went in.
    for (auto id : {"kitsu:123", "t", "tt", "tt12/../x", "TT1234567"}) {
        auto same = enrich(film(id));
        EXPECT_EQ(media::write_meta(same).dump(), media::write_meta(film(id)).dump());
    }
    // A key of spaces counts as no key. This id was found above, so a request would show up in the
    // log if the key were accepted.
    store::put(rig.records(), "settings/tmdbKey", Json("   "));
    enrich(film("tt1234567"));
    EXPECT_TRUE(rig.tmdb.seen().empty());
}

// A lookup that was answered is remembered even when it gave no match, while one that failed is
// asked again. Details are not remembered: the second run of tt4 skips /find but asks /movie/4
// once more.
TEST_F(Enrich, FindOutcomesAreRememberedButFailuresAreNot) {
    rig.tmdb.answer("/find/tt1", R"({"movie_results":[],"tv_results":[{"id":5}]})");
    rig.tmdb.answer("/find/tt2", R"({"movie_results":[{"id":603.5}]})");
    rig.tmdb.answer("/find/tt3", R"({"status_message":"Try later."})", 503);
    film_found("tt4", 4, R"({"overview":"Found."})");
    struct Case {
        const char* id;
        Paths first, again;
    } cases[] = {
        {"tt1", {"/find/tt1"}, {}}, // a series' match is no film's
        {"tt2", {"/find/tt2"}, {}}, // a fractional id is no match
        {"tt3", {"/find/tt3"}, {"/find/tt3"}},
        {"tt4", {"/find/tt4", "/movie/4"}, {"/movie/4"}},
    };
    // Clearing the log before each run leaves paths() with that run's requests alone.
    for (const auto& c : cases) {
        rig.tmdb.clear_log();
        enrich(film(c.id));
        EXPECT_EQ(paths(), c.first) << c.id;
        rig.tmdb.clear_log();
        enrich(film(c.id));
        EXPECT_EQ(paths(), c.again) << c.id;
    }
    // A failed details request changes nothing.
    rig.tmdb.answer("/find/tt5", R"({"movie_results":[{"id":5}]})");
    auto kept = enrich(film("tt5"));
    EXPECT_FALSE(kept.description);
}

// Builds an episode without picture or text. The flag puts the number into the number field
// instead of episode, to check that either one identifies it. A missing season or number shows as
// -1 in the id, as in "v-1.1".
media::Video episode(std::optional<std::int32_t> season, std::optional<std::int32_t> number,
                     bool by_number = false) {
    media::Video v;
    v.id = "v" + std::to_string(season.value_or(-1)) + "." + std::to_string(number.value_or(-1));
    v.season = season;
    (by_number ? v.number : v.episode) = number;
    return v;
}

// A season is asked only if it is above 0 and has an episode that lacks a picture or a text.
// Season 1 lacks nothing, since a description counts as the text; season 0 is left alone; season 2
// needs a picture for its first episode and both for its second; season 3 is asked but fails,
// which leaves its episode as it was.
TEST_F(Enrich, SeriesEpisodesFromTheSeasonsThatNeedIt) {
    media::Meta show = film("tt7");
    show.type = "series";
    show.poster = "mine";
    auto complete = episode(1, 1);
    complete.thumbnail = "t11";
    complete.overview = "o11";
    auto described = episode(1, 2);
    described.thumbnail = "t12";
    described.description = "d12";
    auto told = episode(2, 1);
    told.overview = "mine";
    auto by_number = episode(2, 2, true);
    auto special = episode(0, 1);
    auto failing = episode(3, 1);
    auto loose = episode(std::nullopt, 1);
    show.videos = {complete, described, told, by_number, special, failing, loose};

    rig.tmdb.answer("/find/tt7", R"({"tv_results":[{"id":70}]})");
    rig.tmdb.answer("/tv/70", R"({"poster_path":"/p.jpg"})");
    // Episode 2 is listed twice and the later entry wins whole: its blank overview leaves the text
    // absent instead of falling back to "old". The entries numbered 1.0 and "1" aren't JSON
    // integers, so they don't replace the picture of episode 1.
    rig.tmdb.answer("/tv/70/season/2", R"({"episodes":[
        {"episode_number": 1, "still_path": "/s21.jpg", "overview": "tmdb 21"},
        {"episode_number": 2, "still_path": "/old.jpg", "overview": "old"},
        {"episode_number": 2, "still_path": "/s22.jpg", "overview": "  "},
        {"episode_number": 1.0, "still_path": "/fraction.jpg"},
        {"episode_number": "1", "still_path": "/text.jpg"}]})");
    rig.tmdb.answer("/tv/70/season/3", "{}", 500);
    // Holds the season answers until two requests are in flight, so that seasons asked at once are
    // seen overlapping.
    rig.tmdb.hold_until_in_flight(2, "/tv/70/season/");
    auto done = enrich(show);
    rig.tmdb.hold_until_in_flight(0);

    // The lookup, the details and seasons 2 and 3.
    EXPECT_EQ(paths().size(), 4u);
    EXPECT_EQ(rig.tmdb.count("/tv/70/season/2"), 1u);
    EXPECT_EQ(rig.tmdb.count("/tv/70/season/3"), 1u);
    EXPECT_EQ(rig.tmdb.max_in_flight(), 2) << "the seasons are asked at once";
    EXPECT_EQ(done.poster, "mine");

    ASSERT_EQ(done.videos.size(), show.videos.size());
    // Comparing the written JSON covers all the written fields of an episode at once.
    auto same = [](const media::Video& v) { return media::write_video(v).dump(); };
    EXPECT_EQ(same(done.videos[0]), same(complete));
    EXPECT_EQ(same(done.videos[1]), same(described));
    EXPECT_EQ(done.videos[2].thumbnail, kImages + "/w500/s21.jpg");
    EXPECT_EQ(done.videos[2].overview, "mine");
    EXPECT_EQ(done.videos[3].thumbnail, kImages + "/w500/s22.jpg");
    EXPECT_EQ(done.videos[3].overview, std::nullopt);
    EXPECT_EQ(same(done.videos[4]), same(special));
    EXPECT_EQ(same(done.videos[5]), same(failing));
    EXPECT_EQ(same(done.videos[6]), same(loose));

    // Episodes that lack nothing ask for no season.
    show.id = "tt8";
    show.videos = {complete};
    rig.tmdb.answer("/find/tt8", R"({"tv_results":[{"id":80}]})");
    rig.tmdb.answer("/tv/80", "{}");
    rig.tmdb.clear_log();
    enrich(show);
    // The details are still asked, as the show itself lacks a background, logo and description.
    EXPECT_EQ(paths(), (Paths{"/find/tt8", "/tv/80"}));
}

} // namespace
} // namespace vt
