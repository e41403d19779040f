// The choice of a torrent's video file and the readers that list each service's files.
#include "debrid/cloud.h"
#include "debrid/files.h"

#include <gtest/gtest.h>

namespace vt::debrid {
namespace {

// The key is built before path is moved from: a braced list is evaluated left to right, so
// swapping these two members would leave the key with an empty path.
DebridFile file(std::string path, std::int64_t size = 100,
                std::optional<std::uint32_t> index = std::nullopt) {
    return {"k-" + path, std::move(path), index, size};
}

TEST(DebridFiles, ChoosesTheWantedVideo) {
    struct Case {
        std::string what;
        std::vector<DebridFile> files;
        FileHints hints;
        std::optional<std::string> chosen; // path
    };
    // The wanted episode is the smallest file on purpose. Picking by size alone would give episode
    // 20, and matching the episode without leaving out samples would give the 950 one.
    const std::vector<DebridFile> pack = {
        file("Show.S01E02.mkv", 500), file("Show.S01E12.mkv", 900),
        file("Show.S01E02.Sample.mkv", 950), file("Show.S01E20.mkv", 990)};
    // The hints are file name, file index, season and episode, in that order. A name is compared
    // by its last path part, ignoring case. An index refers to the file's own index, not its place
    // in the list: hint 3 finds the smaller b.mkv. When a hint matches nothing, or no file has an
    // index, the choice falls back and ends at the largest video. Samples and trailers are passed
    // over unless nothing else is left.
    const Case cases[] = {
        {"season pack", pack, {{}, {}, 1, 2}, "Show.S01E02.mkv"},
        {"1x02 form",
         {file("Show 1x12.avi", 900), file("Show 1x02.avi", 100)},
         {{}, {}, 1, 2},
         "Show 1x02.avi"},
        {"episode only",
         {file("Show - 05 [1080p].mkv", 10), file("Show - 06.mkv", 90)},
         {{}, {}, {}, 5},
         "Show - 05 [1080p].mkv"},
        {"v2 release",
         {file("Show - 05v2.mkv", 10), file("Show - 06.mkv", 90)},
         {{}, {}, {}, 5},
         "Show - 05v2.mkv"},
        {"105 is not 5",
         {file("Show - 105.mkv", 900), file("Show - 05.mkv", 10)},
         {{}, {}, {}, 5},
         "Show - 05.mkv"},
        {"season miss falls to episode",
         {file("Show - 05.mkv", 10), file("Big.mkv", 90)},
         {{}, {}, 1, 5},
         "Show - 05.mkv"},
        {"sample only", {file("Sample.mkv", 10), file("info.nfo", 90)}, {}, "Sample.mkv"},
        {"no video", {file("a.nfo"), file("b.jpg")}, {}, std::nullopt},
        {"name hint",
         {file("A/movie.mkv", 10), file("B/other.mkv", 90)},
         FileHints{.file_name = " Folder/MOVIE.MKV", .file_idx = {}, .season = {}, .episode = {}},
         "A/movie.mkv"},
        {"index", {file("a.mkv", 90, 0), file("b.mkv", 10, 3)}, {{}, 3, {}, {}}, "b.mkv"},
        {"index without indexes", {file("a.mkv", 90), file("b.mkv", 10)}, {{}, 3, {}, {}}, "a.mkv"},
        {"tie goes to the later", {file("a.mkv", 50), file("b.mkv", 50)}, {}, "b.mkv"},
        {"trailer left out", {file("Film.Trailer.mp4", 900), file("Film.mp4", 10)}, {}, "Film.mp4"},
    };
    for (const auto& c : cases) {
        auto chosen = choose_file(c.files, c.hints);
        // Both sides are optional paths, so "no file chosen" is compared like any other result.
        EXPECT_EQ(chosen ? std::optional(chosen->path) : std::nullopt, c.chosen) << c.what;
    }
}

TEST(DebridFiles, ReadersKeepWhatEachServiceGives) {
    // Real-Debrid's ids start at 1 and the index at 0, so id 4 gives index 3 and the text "2"
    // gives 1. The entry without an id is dropped, because nothing could select it later.
    auto rd = realdebrid_files(Json::parse(
        R"([{"id":4,"path":"/a/E01.mkv","bytes":7},{"path":"x.mkv"},{"id":"2","path":"b.mkv"}])"));
    ASSERT_EQ(rd.size(), 2u);
    EXPECT_EQ(rd[0], (DebridFile{"4", "/a/E01.mkv", 3u, 7}));
    EXPECT_EQ(rd[1].index, 1u);

    // AllDebrid nests folders in "e". The folder names are joined into the path and the link
    // serves as the key; a leaf without a link and an entry that is no object are skipped.
    auto ad = alldebrid_files(Json::parse(
        R"([{"n":"Season 1","e":[{"n":"E01.mkv","s":9,"l":"https://x/1"}]},{"n":"loose"},5])"));
    ASSERT_EQ(ad.size(), 1u);
    EXPECT_EQ(ad[0], (DebridFile{"https://x/1", "Season 1/E01.mkv", std::nullopt, 9}));
    EXPECT_EQ(file_name_of(ad[0]), "E01.mkv");

    // A file at 99 percent is left out although it already has a URL.
    auto dl = debridlink_files(Json::parse(
        R"([{"name":"a.mkv","downloadUrl":"https://x/a","downloadPercent":99},
            {"name":"b.mkv","downloadUrl":"https://x/b","downloadPercent":100,"size":3}])"));
    ASSERT_EQ(dl.size(), 1u);
    EXPECT_EQ(dl[0].key, "https://x/b");

    // Id 0 is a valid id and must not be mistaken for a missing one.
    auto tb = torbox_files(Json::parse(R"([{"id":0,"short_name":"s.mkv"},{"name":"x"}])"));
    ASSERT_EQ(tb.size(), 1u);
    EXPECT_EQ(tb[0].path, "s.mkv");
    // The stream link becomes the key; an entry with nothing in it is dropped.
    auto pm = premiumize_files(Json::parse(R"([{"stream_link":"https://s","path":"p.mp4"},{}])"));
    ASSERT_EQ(pm.size(), 1u);
    EXPECT_EQ(pm[0].key, "https://s");
}

TEST(DebridFiles, LargestVideoOfATorrent) {
    // The parsed value needs a name, since begin() and end() must come from the same object.
    const auto entries = [](const char* text) {
        auto list = Json::parse(text);
        return std::vector<Json>(list.begin(), list.end());
    };
    // The result is a position in the list. Files 1 and 2 tie at 900 bytes and the later one wins,
    // giving 2.
    EXPECT_EQ(cloud::largest_video(entries(
                  R"([{"path":"/a.mkv","bytes":700},{"path":"/b.mkv","bytes":900},
                      {"path":"/c.mkv","bytes":900}])")),
              2u);
    EXPECT_EQ(cloud::largest_video(entries(R"([{"path":"/a.srt","bytes":7},{"path":"/b.srt"}])")),
              std::nullopt);
    // A video without a size still beats a larger file that is no video.
    EXPECT_EQ(cloud::largest_video(entries(R"([{"path":"/a.mkv"},{"path":"/b.nfo","bytes":9}])")),
              0u);
    // Case doesn't matter, but the dot does: a bare "mkv" has no extension. Not every video format
    // counts, as .flv shows.
    EXPECT_TRUE(cloud::is_video_name("e01.MKV"));
    EXPECT_FALSE(cloud::is_video_name("mkv"));
    EXPECT_FALSE(cloud::is_video_name("film.flv"));
}

} // namespace
} // namespace vt::debrid
