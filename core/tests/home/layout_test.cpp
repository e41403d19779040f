// The pure parts of the home area: which catalogues become rows, the layout step and its
// titles, the artwork links and the order in which the slides take titles.
#include "home/artwork.h"
#include "home/layout.h"
#include "home/slides.h"
#include "http/endpoints.h"

#include <gtest/gtest.h>

#include <cctype>

namespace vt::home {
namespace {

// Without a name the title has to come from the id. The extras stay unset for the tests that need
// them.
addons::AddonCatalog catalog(std::string type, std::string id,
                             std::optional<std::string> name = std::nullopt) {
    addons::AddonCatalog c;
    c.type = std::move(type);
    c.id = std::move(id);
    c.name = std::move(name);
    return c;
}

addons::LoadedAddon addon(std::string id, std::vector<addons::AddonCatalog> catalogs) {
    addons::LoadedAddon a;
    a.manifest.id = std::move(id);
    a.manifest.catalogs = std::move(catalogs);
    return a;
}

std::vector<std::string> keys(const std::vector<CatalogRef>& refs) {
    std::vector<std::string> out;
    for (const auto& r : refs)
        out.push_back(row_key(r));
    return out;
}

// A catalogue is left out when one of its extras is marked required or extraRequired names one;
// optional extras and an empty extraRequired let it through. Both functions apply this, but only
// row_candidates drops channels, and it compares the type exactly: "channel" goes, "Channel"
// stays.
TEST(HomeCatalogs, OnlyCataloguesThatNeedNoExtraBecomeRowsAndChannelsNever) {
    auto search = catalog("movie", "search");
    search.extra = {{"search", true}};
    auto required = catalog("movie", "picked");
    required.extraRequired = std::vector<std::string>{"genre"};
    auto empty_required = catalog("movie", "open");
    empty_required.extraRequired = std::vector<std::string>{};
    auto optional = catalog("movie", "genres");
    optional.extra = {{"genre", false}, {"skip", false}};
    auto loaded = std::vector{
        addon("a", {search, catalog("channel", "live"), required, optional}),
        addon("b", {catalog("Channel", "caps"), empty_required}),
    };
    EXPECT_EQ(keys(collect_catalogs(loaded)),
              (std::vector<std::string>{"a:channel:live", "a:movie:genres", "b:Channel:caps",
                                        "b:movie:open"}));
    EXPECT_EQ(keys(row_candidates(loaded)),
              (std::vector<std::string>{"a:movie:genres", "b:Channel:caps", "b:movie:open"}));
}

// The title is the name, or the capitalized id when the name is missing or blank, followed by the
// type. "movie" becomes "Movies", but "Movie" is not matched and stays. A name with text is used
// untrimmed, so " Airing " keeps both spaces. Capitalizing can lengthen the text: "ß" gives "SS".
TEST(HomeLayout, DefaultTitles) {
    struct Case {
        addons::AddonCatalog catalog;
        std::string title;
    };
    const Case cases[] = {
        {catalog("movie", "top", "Popular"), "Popular \u00B7 Movies"},
        {catalog("series", "top"), "Top \u00B7 Series"},
        {catalog("anime", "trending"), "Trending \u00B7 Anime"},
        {catalog("anime", "airing", " Airing "), " Airing  \u00B7 Anime"},
        {catalog("Movie", "x", "   "), "X \u00B7 Movie"},
        {catalog("tv", "\u00DFtop"), "SStop \u00B7 Tv"},
        {catalog("", ""), " \u00B7 "},
    };
    for (const auto& c : cases) {
        CatalogRef ref;
        ref.catalog = c.catalog;
        EXPECT_EQ(default_row_title(ref), c.title) << c.catalog.type << "/" << c.catalog.id;
    }
    EXPECT_EQ(capitalize_first("\u00E9t\u00E9"), "\u00C9t\u00E9");
    // A byte that is not UTF-8 comes back unchanged. The literal is split because "\xFFabc" would
    // read a, b and c as further hex digits.
    EXPECT_EQ(capitalize_first("\xFF"
                               "abc"),
              "\xFF"
              "abc");
}

// Order entries that match no row, repeat one or are not strings are skipped: e comes first, then
// both b rows, then a, c and d as they stood. Keys compare exactly, so "P:MOVIE:D" hides nothing.
// A custom name is trimmed; a blank or non-string one gives way to the default title.
TEST(HomeLayout, OrderNamesAndHiddenRows) {
    std::vector<CatalogRef> refs;
    for (auto id : {"a", "b", "c", "d", "e"}) {
        CatalogRef r;
        r.manifest.id = "p";
        r.catalog = catalog("movie", id, std::string(1, char(std::toupper(*id))));
        refs.push_back(r);
    }
    refs.push_back(refs[1]); // the same add-on twice: the same key, its place kept
    auto layout = Json::parse(R"({
        "order": ["p:movie:e", "gone:movie:x", "p:movie:b", 7, {}, "p:movie:e"],
        "hidden": ["p:movie:c", "P:MOVIE:D"],
        "names": {"p:movie:e": "  Mine  ", "p:movie:a": "   ", "p:movie:b": 3}})");
    auto laid = apply_home_layout(layout, refs);
    std::vector<std::string> seen;
    for (const auto& row : laid)
        seen.push_back(row_key(row.ref) + "|" + row.title + (row.hidden ? "|hidden" : ""));
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "p:movie:e|Mine",
                        "p:movie:b|B \u00B7 Movies",
                        "p:movie:b|B \u00B7 Movies",
                        "p:movie:a|A \u00B7 Movies",
                        "p:movie:c|C \u00B7 Movies|hidden",
                        "p:movie:d|D \u00B7 Movies",
                    }));
    // A layout of another kind reads as none.
    EXPECT_EQ(apply_home_layout(Json::array({1, 2}), refs).front().title, "A \u00B7 Movies");
}

media::MetaPreview item(std::string type, std::string id) {
    media::MetaPreview m;
    m.type = std::move(type);
    m.id = std::move(id);
    m.name = m.id;
    return m;
}

TEST(HomeArtwork, OwnPicturesElseTheServiceByImdbId) {
    const std::string art = endpoints::address(endpoints::Service::Artwork);
    auto film = item("movie", "tt0111161");
    EXPECT_EQ(poster_url(film), art + "/poster/medium/tt0111161/img");
    EXPECT_EQ(background_url(film), art + "/background/medium/tt0111161/img");
    EXPECT_EQ(logo_url(film), art + "/logo/medium/tt0111161/img");

    // The same relative link is treated in two ways: as a poster it gives way to the service, as a
    // background it is kept. An empty logo counts as missing.
    film.poster = "/relative.jpg";
    film.background = "/relative.jpg";
    film.logo = "";
    EXPECT_EQ(poster_url(film), art + "/poster/medium/tt0111161/img");
    EXPECT_EQ(background_url(film), "/relative.jpg");
    EXPECT_EQ(logo_url(film), art + "/logo/medium/tt0111161/img");
    film.poster = "https://own/p.jpg";
    EXPECT_EQ(poster_url(film), "https://own/p.jpg");

    // The season and episode are cut from the id, so the series' own picture is used.
    EXPECT_EQ(background_url(item("series", "tt0944947:1:1")),
              art + "/background/medium/tt0944947/img");
    // With neither an IMDb id nor a picture of its own there is nothing to link to, and without a
    // background there is no slide.
    auto other = item("anime", "kitsu:12");
    EXPECT_EQ(poster_url(other), std::nullopt);
    EXPECT_EQ(background_url(other), std::nullopt);
    other.background = "";
    EXPECT_EQ(make_slide(other), std::nullopt);
}

// The lists are read across: the first title of each, then the second, and so on. At the fourth
// position a gives A4 and b gives A9, so A9 is skipped when a reaches it. Titles count as the same
// only when type and id both match.
TEST(HomeSlides, TitlesTakenByPositionOnceEachAtMostThirty) {
    std::vector<media::MetaPreview> a, b, c;
    for (int i = 1; i <= 10; ++i)
        a.push_back(item("movie", "A" + std::to_string(i)));
    for (int i = 1; i <= 4; ++i)
        b.push_back(item("movie", "B" + std::to_string(i)));
    b[3] = item("movie", "A9");        // met again later: skipped
    b.push_back(item("series", "A1")); // another type: its own slide
    std::string order;
    for (const auto& m : slide_items({a, b, c}))
        order += m.id + " ";
    EXPECT_EQ(order, "A1 B1 A2 B2 A3 B3 A4 A9 A5 A1 A6 A7 A8 A10 ");

    // Forty distinct titles, four per position: seven full positions give 28, and the last two
    // come from lists 0 and 1 at index 7, hence "1-7".
    std::vector<std::vector<media::MetaPreview>> many(4);
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < 10; ++i)
            many[l].push_back(item("movie", std::to_string(l) + "-" + std::to_string(i)));
    auto picked = slide_items(many);
    ASSERT_EQ(picked.size(), 30u);
    EXPECT_EQ(picked.back().id, "1-7");
}

// The key joins type and id, so a film and a series with the same id stay apart. Comparing the
// dumped text fixes the order of the members too.
TEST(HomeSlides, ASlideCarriesItsKeyArtworkAndThreeGenres) {
    auto m = item("series", "tt0903747");
    m.name = "Breaking Bad";
    m.genres = std::vector<std::string>{"Crime", "Drama", "Thriller", "Western", "Noir"};
    m.logo = "https://own/logo.png";
    const std::string art = endpoints::address(endpoints::Service::Artwork);
    EXPECT_EQ(make_slide(m)->dump(),
              R"({"id":"series:tt0903747","title":"Breaking Bad","backdropUrl":")" + art +
                  R"(/background/medium/tt0903747/img",)"
                  R"("logoUrl":"https://own/logo.png","genres":["Crime","Drama","Thriller"]})");
    // A background of its own is enough for a slide, though "x1" is no IMDb id. The missing logo
    // becomes null and the missing genres an empty list; the title equals the id because item()
    // sets the name to it.
    auto bare = item("movie", "x1");
    bare.background = "https://own/b.jpg";
    EXPECT_EQ(
        make_slide(bare)->dump(),
        R"({"id":"movie:x1","title":"x1","backdropUrl":"https://own/b.jpg","logoUrl":null,"genres":[]})");
}

} // namespace
} // namespace vt::home
