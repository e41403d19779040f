// Reading collections files: the root forms, limits and rejection sentences, keys, sources and
// list entries, checked without a network.
#include "collections/file.h"
#include "collections/sources.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

using namespace vt;
using namespace vt::collections;

namespace {

// Throws on malformed text, so a typo in a test's JSON ends that test instead of passing for a
// rejected document.
Json j(const std::string& text) {
    return Json::parse(text);
}

// The smallest readable source: without a provider it counts as an add-on catalog, which needs
// both a type and a catalog id.
Json addon_source() {
    return Json{{"type", "movie"}, {"catalogId", "top"}};
}

// Has no id, so the folder's key falls back to its position, as in "f0".
Json folder(const std::string& title) {
    return Json{{"title", title}, {"sources", Json::array({addon_source()})}};
}

// count collections of folders_each readable folders.
Json document(int count, int folders_each) {
    // The collections get no id either, so their keys are positions too. The two counts multiply
    // to the total the folder limit looks at: document(3, 167) has 501 folders.
    Json rails = Json::array();
    for (int i = 0; i < count; ++i) {
        Json list = Json::array();
        for (int f = 0; f < folders_each; ++f)
            list.push_back(folder("F"));
        rails.push_back(Json{{"title", "C"}, {"folders", list}});
    }
    return rails;
}

// Gives either the rejection sentence or the folder keys in order, joined by spaces, so one string
// comparison covers both results and a wrongly accepted document shows its keys in the failure.
std::string outcome(const Json& doc) {
    auto rails = validate(doc, "p1");
    if (!rails) return rails.error();
    std::string keys;
    for (const auto& rail : *rails)
        for (const auto& f : rail.folders)
            keys += (keys.empty() ? "" : " ") + f.key;
    return keys;
}

} // namespace

TEST(CollectionsFile, ValidateRootsLimitsAndKeys) {
    const Json one_folder = Json::array({folder("A")});
    struct Case {
        const char* what;
        Json doc;
        std::string expected;
    };
    // A key is pack, collection and folder joined by dashes. An id becomes lower case, with each
    // run of other characters turned into one dash and outer dashes dropped: "Déjà Vu" gives
    // "d-j-vu", and "?!", with nothing left, gives "x". A skipped folder still uses up its
    // position, hence f0 and f2. The collection limit is checked before the contents: 101 empty
    // objects are too many, while 100 get as far as having no readable folders. The folder limit
    // counts the whole document, as no collection of the 501 case exceeds 167.
    const Case cases[] = {
        {"array", Json::array({Json{{"id", "Mine"}, {"folders", one_folder}}}), "p1-mine-f0"},
        {"collections member", Json{{"collections", Json::array({Json{{"folders", one_folder}}})}},
         "p1-c0-f0"},
        {"single collection", Json{{"title", "Solo"}, {"folders", one_folder}}, "p1-c0-f0"},
        {"other root", j(R"({"name":"x"})"), std::string(kNotCollections)},
        {"empty array", Json::array(), std::string(kNotCollections)},
        {"101 empty objects", Json(std::vector<Json>(101, Json::object())),
         std::string(kTooManyCollections)},
        {"100 without readable folders", Json(std::vector<Json>(100, Json::object())),
         std::string(kNoReadableFolders)},
        {"unreadable sources only",
         Json::array({Json{
             {"folders",
              Json::array({Json{{"title", "A"}, {"sources", j(R"([{"provider":"x"}])")}}})}}}),
         std::string(kNoReadableFolders)},
        {"501 folders spread", document(3, 167), std::string(kTooManyFolders)},
        {"Déjà Vu slug",
         Json::array(
             {Json{{"id", "Déjà Vu"},
                   {"folders", Json::array({Json{{"id", "--Star Wars: Episode I--"},
                                                 {"title", "A"},
                                                 {"sources", Json::array({addon_source()})}}})}}}),
         "p1-d-j-vu-star-wars-episode-i"},
        {"punctuation slug", Json::array({Json{{"id", "?!"}, {"folders", one_folder}}}), "p1-x-f0"},
        {"blank folder keeps positions",
         Json::array({Json{{"folders", Json::array({folder("A"), folder("   "), folder("C")})}}}),
         "p1-c0-f0 p1-c0-f2"},
        {"empty sources fall back to catalogSources",
         Json::array({Json{
             {"folders", Json::array({Json{{"title", "A"},
                                           {"sources", Json::array()},
                                           {"catalogSources", Json::array({addon_source()})}}})}}}),
         "p1-c0-f0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(c.doc), c.expected) << c.what;

    // 500 folders in all are accepted; skipped folders do not count.
    Json five_hundred = document(5, 100);
    // The first collection now has 101 entries and the document 501, but the one without sources
    // is dropped before counting, leaving 500.
    five_hundred[0]["folders"].push_back(Json{{"title", "no sources"}});
    auto rails = validate(five_hundred, "p1");
    // Has to stop here on failure, as rails is dereferenced next.
    ASSERT_TRUE(rails) << rails.error();
    EXPECT_EQ(folder_count(*rails), 500u);
}

TEST(CollectionsFile, FolderFieldsAreTrimmedAndTileShapeIsExact) {
    // The first folder has only a backdrop, which then serves as its cover; the second has both
    // pictures, and the cover image wins. The tile shape ignores case but must match as a whole
    // word: "PoStEr" counts, "posters" doesn't.
    auto rails = validate(j(R"([{"title":" Rail ","folders":[
        {"title":" A ","description":"  ","heroBackdropUrl":" h.jpg ","tileShape":"PoStEr",
         "sources":[{"type":"movie","catalogId":"top"}]},
        {"title":"B","coverImageUrl":"c.jpg","heroBackdropUrl":"h.jpg","tileShape":"posters",
         "description":" Two ","sources":[{"type":"movie","catalogId":"top"}]}]}])"),
                          "p1");
    ASSERT_TRUE(rails);
    const auto& r = rails->front();
    EXPECT_EQ(r.title, "Rail");
    EXPECT_EQ(r.pack, "p1");
    EXPECT_EQ(r.folders[0].title, "A");
    // A description of blanks only is the same as none, not an empty string.
    EXPECT_EQ(r.folders[0].description, std::nullopt);
    EXPECT_EQ(r.folders[0].cover, "h.jpg");
    EXPECT_TRUE(r.folders[0].poster);
    EXPECT_EQ(r.folders[1].cover, "c.jpg");
    EXPECT_EQ(r.folders[1].description, "Two");
    EXPECT_FALSE(r.folders[1].poster);
}

TEST(CollectionsFile, ReadSourceTable) {
    struct Case {
        const char* source;
        std::string expected; // a short rendering, "none" when unreadable
    };
    // Renders a source as one line so that a table row can state it whole. An absent optional
    // field shows as "-". A kind without a branch here, such as TmdbKeywordNamed, gives "other",
    // which no row expects.
    auto render = [](const std::optional<CollectionSource>& s) -> std::string {
        if (!s) return "none";
        if (auto* a = std::get_if<AddonCatalog>(&*s))
            return "addon " + a->type + " " + a->catalog_id + " " + a->addon_id.value_or("-") +
                   " " + a->genre.value_or("-");
        if (auto* t = std::get_if<TraktList>(&*s)) return "trakt " + t->list_id;
        if (auto* m = std::get_if<MdblistList>(&*s)) return "mdblist " + m->slug;
        if (auto* c = std::get_if<TmdbCollection>(&*s))
            return "collection " + std::to_string(c->id);
        if (auto* l = std::get_if<TmdbList>(&*s)) return "list " + std::to_string(l->id);
        // "director" sets the directed flag and the media type "Series" the series flag; a PERSON
        // source without a media type means films.
        if (auto* p = std::get_if<TmdbPerson>(&*s))
            return std::string("person ") + std::to_string(p->id) +
                   (p->directed ? " directed" : "") + (p->series ? " tv" : " movie");
        if (auto* d = std::get_if<TmdbDiscover>(&*s)) {
            // Parameters are written in stored order with repeats kept, because a source's own id
            // and a filter may both set the same one: NETWORK 49 with the filter "2" gives
            // with_networks=49 and then with_networks=2. NETWORK is read as series even when the
            // media type says movie.
            std::string out = std::string("discover") + (d->series ? " tv" : " movie");
            for (const auto& [k, v] : d->params)
                out += " " + k + "=" + v;
            return out + " sort=" + d->sort.value_or("-");
        }
        return "other";
    };
    // Providers and source types ignore case. A TMDB id may be a number or text with a plus sign
    // or leading zeros ("0041" is 41), but must be above zero. A blank provider counts as an
    // add-on, while an unknown one is unreadable even with a valid type and catalog id. The sort
    // "original" leaves the sort unset. Filter values are trimmed and empty ones dropped, and a
    // film source ignores withNetworks. For MDBList, "slug" wins over "mdblistSlug".
    const Case cases[] = {
        {R"({"provider":"TMDB","tmdbSourceType":"collection","tmdbId":"10"})", "collection 10"},
        {R"({"provider":"tmdb","tmdbSourceType":"LIST","tmdbId":"+7"})", "list 7"},
        {R"({"provider":"tmdb","tmdbSourceType":"LIST","tmdbId":"0"})", "none"},
        {R"({"provider":"tmdb","tmdbSourceType":"LIST","tmdbId":"-5"})", "none"},
        {R"({"provider":"tmdb","tmdbSourceType":"LIST","tmdbId":"abc"})", "none"},
        {R"({"provider":"tmdb","tmdbSourceType":"LIST"})", "none"},
        {R"({"provider":"tmdb","tmdbSourceType":"SEASON","tmdbId":3})", "none"},
        {R"({"provider":"tmdb","tmdbSourceType":"DISCOVER","sortBy":"original"})",
         "discover movie sort=-"},
        {R"({"provider":"tmdb","tmdbSourceType":"NETWORK","tmdbId":49,"mediaType":"movie",
             "filters":{"withNetworks":"2","year":"2020"}})",
         "discover tv with_networks=49 with_networks=2 first_air_date_year=2020 sort=-"},
        {R"({"provider":"tmdb","tmdbSourceType":"COMPANY","tmdbId":"0041","sortBy":"vote_average.desc",
             "filters":{"withCompanies":" 3|4 ","withNetworks":"2","year":2001,"voteCountGte":""}})",
         "discover movie with_companies=41 with_companies=3|4 primary_release_year=2001 "
         "sort=vote_average.desc"},
        {R"({"provider":"tmdb","tmdbSourceType":"director","tmdbId":525,"mediaType":"Series"})",
         "person 525 directed tv"},
        {R"({"provider":"tmdb","tmdbSourceType":"PERSON","tmdbId":1})", "person 1 movie"},
        {R"({"type":"movie","catalogId":"top"})", "addon movie top - -"},
        {R"({"provider":" ","type":"series","catalogId":"c","addonId":"a","genre":"Drama"})",
         "addon series c a Drama"},
        {R"({"provider":"addon","type":"movie"})", "none"},
        {R"({"provider":"Trakt","traktListId":"0"})", "none"},
        {R"({"provider":"trakt","traktListId":123})", "trakt 123"},
        {R"({"provider":"mdblist","mdblistSlug":"u/l"})", "mdblist u/l"},
        {R"({"provider":"mdblist","slug":"a/b","mdblistSlug":"u/l"})", "mdblist a/b"},
        {R"({"provider":"mdblist"})", "none"},
        {R"({"provider":"plex","type":"movie","catalogId":"top"})", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render(read_source(j(c.source))), c.expected) << c.source;
}

TEST(CollectionsFile, EveryFilterKeyInItsOrder) {
    // Each value is the position its parameter must get, and the keys are written in reverse, so
    // the right order can't come from just copying the input.
    const Json filters = j(R"({"withoutWatchProviders":"18","withWatchProviders":"17",
        "watchRegion":"16","year":"15","withNetworks":"14","withoutCompanies":"13",
        "withCompanies":"12","withoutKeywords":"11","withKeywords":"10","withOriginCountry":"9",
        "withOriginalLanguage":"8","voteCountGte":"7","voteAverageLte":"6","voteAverageGte":"5",
        "releaseDateLte":"4","releaseDateGte":"3","withoutGenres":"2","withGenres":"1"})");
    Headers series;
    fill_filters(filters, true, series);
    // Must hold before the fixed positions below are indexed.
    ASSERT_EQ(series.size(), 18u);
    for (std::size_t i = 0; i < series.size(); ++i)
        EXPECT_EQ(series[i].second, std::to_string(i + 1)) << series[i].first;
    // The date and year filters change their names with the kind: first_air_date for series,
    // primary_release for films.
    EXPECT_EQ(series[2].first, "first_air_date.gte");
    EXPECT_EQ(series[14].first, "first_air_date_year");
    Headers films;
    fill_filters(filters, false, films);
    EXPECT_EQ(films.size(), 17u); // no with_networks for films
    EXPECT_EQ(films[3].first, "primary_release_date.lte");
    // One place earlier than for series (13 instead of 14), because the left-out with_networks
    // stood just before it.
    EXPECT_EQ(films[13].first, "primary_release_year");
}

TEST(CollectionsFile, BuiltinRails) {
    auto rails = builtin_packs();
    // Stops the test on a wrong count, since both rails are indexed below.
    ASSERT_EQ(rails.size(), 2u);
    EXPECT_EQ(rails[0].key, "b-franchises");
    EXPECT_EQ(rails[0].title, "Franchises");
    EXPECT_EQ(rails[0].folders.size(), 16u);
    EXPECT_EQ(rails[1].key, "b-studios");
    EXPECT_EQ(rails[1].title, "Studios & universes");
    EXPECT_EQ(rails[1].folders.size(), 8u);
    EXPECT_EQ(rails[0].folders[0].key, "b-harry-potter");
    // Built-in rails belong to no stored pack, so this stays unset; their keys start with "b"
    // where a pack's rails carry its id.
    EXPECT_FALSE(rails[0].pack);
    // Built-in folders carry no picture of their own, so a cover for them has to be found from
    // their single source.
    for (const auto& rail : rails)
        for (const auto& f : rail.folders) {
            EXPECT_EQ(f.sources.size(), 1u) << f.key;
            EXPECT_FALSE(f.cover);
            EXPECT_FALSE(f.poster);
        }
    // std::get throws if the source is of another kind, which fails the test. These sources hold a
    // name instead of a TMDB id, so it has to be searched for before the titles can be listed.
    const auto& mcu = std::get<TmdbKeywordNamed>(rails[1].folders[0].sources[0]);
    EXPECT_EQ(mcu.name, "marvel cinematic universe (mcu)");
    EXPECT_EQ(mcu.sort, "primary_release_date.asc");
    EXPECT_TRUE(std::holds_alternative<TmdbDirectorNamed>(rails[1].folders[7].sources[0]));
}

TEST(CollectionsFile, TraktAndMdblistEntries) {
    // Set before the first entry is read, since the poster and background addresses are built on
    // this base. The variable stays set for later tests in the same process.
    setenv("VANTREL_ENDPOINT_ARTWORK", "http://127.0.0.1:9", 1);
    auto movie = trakt_item(j(R"({"type":"movie","movie":{"title":" Heat ","year":1995,
                                  "ids":{"imdb":"tt0113277"}}})"));
    ASSERT_TRUE(movie);
    // Comparing the whole text also fixes the order of the members and shows that the year stays a
    // number.
    EXPECT_EQ(media::write_meta_preview(*movie).dump(),
              R"({"id":"tt0113277","type":"movie","name":"Heat",)"
              R"("poster":"http://127.0.0.1:9/poster/medium/tt0113277/img",)"
              R"("background":"http://127.0.0.1:9/background/medium/tt0113277/img",)"
              R"("releaseInfo":1995})");
    auto show = trakt_item(j(R"({"type":"show","show":{"title":"Lost","year":null,
                                 "ids":{"imdb":"tt0411008"}}})"));
    ASSERT_TRUE(show);
    EXPECT_EQ(show->type, "series");
    // A null year leaves the field unset; the entry itself is still accepted.
    EXPECT_FALSE(show->releaseInfo);
    EXPECT_FALSE(
        trakt_item(j(R"({"type":"episode","episode":{"title":"E","ids":{"imdb":"tt1"}}})")));
    // What counts is the object holding the title, not the entry's type: an episode entry is read
    // once it has a "movie" object.
    EXPECT_TRUE(trakt_item(j(R"({"type":"episode","movie":{"title":"E","ids":{"imdb":"tt12"}}})")));
    // An IMDb id alone isn't enough; without a title the entry is refused.
    EXPECT_FALSE(trakt_item(j(R"({"type":"movie","movie":{"ids":{"imdb":"tt0113277"}}})")));

    auto listed = mdblist_item(j(R"({"imdb_id":"tt0411008","mediatype":"show","title":"Lost",
                                     "release_year":"2004"})"));
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->type, "series");
    // The year keeps the form it came in: text here, a number in the Trakt entry above.
    EXPECT_EQ(listed->releaseInfo, Json("2004"));
    // Of these two media types only "show" makes a series; "TV" falls back to movie.
    EXPECT_EQ(mdblist_item(j(R"({"imdb_id":"tt1","mediatype":"TV","title":"A"})"))->type, "movie");
    // The id has to start with "tt", so "t1" is refused despite the title.
    EXPECT_FALSE(mdblist_item(j(R"({"imdb_id":"t1","title":"A"})")));
}

TEST(CollectionsFile, ListPathsEncodeSegmentsAndRefuseDots) {
    // mdblist_slug recognises a full address by this base, so it must be set before the first
    // call.
    setenv("VANTREL_ENDPOINT_MDBLIST_SITE", "http://127.0.0.1:9", 1);
    // Prefix and ending are removed as often as they occur, so an address pasted onto another
    // still comes down to user and list, as does a doubled "/json".
    EXPECT_EQ(mdblist_slug("http://127.0.0.1:9/lists/http://127.0.0.1:9/lists/u/l/json/"), "u/l");
    EXPECT_EQ(mdblist_slug("u/l/json/json"), "u/l");
    // With true, slashes separate segments and each one is encoded by itself, so the space becomes
    // %20 and the slash stays. With false the whole text is one segment, and its slash becomes
    // %2F.
    EXPECT_EQ(list_path("u/my list", true, "/json"), "/lists/u/my%20list/json");
    EXPECT_EQ(list_path("a/b?c#d", false, "/items"), "/lists/a%2Fb%3Fc%23d/items");
    // Dot segments would be resolved by URL rules and lead to another path than the list's, so the
    // slug is refused whole, as it is for an empty segment in the middle or at the end.
    for (const char* bad : {"..", "u/..", "./l", "u//l", "u/"})
        EXPECT_EQ(list_path(bad, true, "/json"), std::nullopt) << bad;
    // Encoding can't help here, since dots aren't escaped, so the single-segment form has to
    // refuse them too.
    EXPECT_EQ(list_path("..", false, "/items"), std::nullopt);
}
