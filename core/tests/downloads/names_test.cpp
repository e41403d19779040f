// File names on Linux: the cleaning, the base name, the extension, the free path within 255
// bytes, the partial file and the folder.
#include "downloads/names.h"

#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace vt::downloads {
namespace {

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "映" is three bytes and counts
// once. A lead byte left alone by a bad cut still counts as one, which the length check in the
// free path test relies on.
std::size_t chars(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Forbidden and control characters turn into spaces, runs of spaces shrink to one, and dots and
// spaces at the end go while leading dots stay. A name with nothing left becomes "Video".
TEST(DownloadNames, CleaningTable) {
    const std::string two_hundred(200, 'a');
    // "\xA0" and "break" are separate literals because a hex escape runs on through every hex
    // digit, and the "b" would join it.
    const std::pair<std::string, std::string> cases[] = {
        {"Who? What: Part 1/2", "Who What Part 1 2"},
        {"Alpha / Beta: Gamma?", "Alpha Beta Gamma"},
        {"  One\tTwo\r\nThree  ", "One Two Three"},
        {"No\xC2\xA0"
         "break\xE3\x80\x80wide",
         "No break wide"},
        {"Title...", "Title"},
        {"Title . . ", "Title"},
        {".hidden", ".hidden"},
        {"....", "Video"},
        {"???", "Video"},
        {"<>:\"/\\|?*", "Video"},
        {"..", "Video"},
        {"../../etc/passwd", ".. .. etc passwd"},
        {"ctl\x01\x1F\x7F"
         "x\xC2\x85y\xC2\x9Fz",
         "ctl x y z"},
        {"", "Video"},
        {two_hundred, std::string(150, 'a')},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(safe_name(in), out) << in;
    // 150 characters, never half of one; a cut may leave a space at the end.
    std::string cjk;
    for (int i = 0; i < 200; ++i)
        cjk += "\xE6\x98\xA0"; // 映
    EXPECT_EQ(safe_name(cjk).size(), 450u);
    // 151 characters go in; the cut drops only the "b", and the space before it is not trimmed
    // afterwards.
    EXPECT_EQ(safe_name(std::string(149, 'a') + " b"), std::string(149, 'a') + " ");
}

TEST(DownloadNames, BaseNameTable) {
    struct Case {
        Json meta;
        std::string video;
        std::string base;
    };
    // A numeric season and episode in the id give the episode form, padded to two digits. "x",
    // "-1" and 4294967296 (2^32) are no season, so the film form applies. Its year comes from the
    // first four bytes of releaseInfo, then cleaned: "20:1" gives "20 1", while "19" is too short
    // and "abcé" would be cut inside the "é", so neither adds one.
    const Case cases[] = {
        {{{"name", "The Show"}}, "tt0000001:1:5", "The Show - S01E05"},
        {{{"name", "The Show"}}, "tt1:100:12", "The Show - S100E12"},
        {{{"name", "The Show"}}, "tt1:0:0", "The Show - S00E00"},
        {{{"name", "The Show"}}, "tt1:+3:4", "The Show - S03E04"},
        {{{"name", "Film"}, {"releaseInfo", "2019"}}, "tt1:1", "Film (2019)"},
        {{{"name", "Film"}, {"releaseInfo", "2019"}}, "tt1:x:2", "Film (2019)"},
        {{{"name", "Film"}, {"releaseInfo", "2019"}}, "tt1:-1:2", "Film (2019)"},
        {{{"name", "Film"}, {"releaseInfo", "2019"}}, "tt1:4294967296:2", "Film (2019)"},
        {{{"name", "Film"},
          {"releaseInfo", "2019\xE2\x80\x93"
                          "2021"}},
         "tt1",
         "Film (2019)"},
        {{{"name", "Film"}, {"releaseInfo", 2019}}, "tt1", "Film (2019)"},
        {{{"name", "Film"}, {"releaseInfo", "19"}}, "tt1", "Film"},
        {{{"name", "Film"}, {"releaseInfo", "20:1"}}, "tt1", "Film (20 1)"},
        {{{"name", "Film"}, {"releaseInfo", "abc\xC3\xA9"}}, "tt1", "Film"},
        {{{"name", "  "}}, "tt1", "Video"},
        {Json("just text"), "tt1", "Video"},
        {{{"name", 42}}, "tt1", "42"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base_name(c.meta, c.video).text(), c.base) << c.meta.dump() << " " << c.video;
}

// Only the URL's path counts: the ".mp4" of "watch?file=a.mp4" sits in the query, so the fallback
// ".mkv" is the answer.
TEST(DownloadNames, ExtensionTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://h/Film.MP4?t=1", ".mp4"}, {"http://h/watch?file=a.mp4", ".mkv"},
        {"http://h/video", ".mkv"},        {"http://h/a.webm#t=5", ".webm"},
        {"http://h/a.ts", ".ts"},          {"http://h/a.M4V", ".m4v"},
        {"http://h/a.wmv?x.mkv", ".wmv"},  {"", ".mkv"},
    };
    for (const auto& [url, ext] : cases)
        EXPECT_EQ(extension_for(url), ext) << url;
}

TEST(DownloadNames, PartialFileBesideTheTarget) {
    EXPECT_EQ(part_path("/v/Show S1E2.mkv"), fs::path("/v/Show S1E2.mkv.part"));
    EXPECT_EQ(part_path("/v/Film (2019).mp4"), fs::path("/v/Film (2019).mp4.part"));
    // The dot in the folder "Vids.2024" is no extension, so the target gets ".mkv" before ".part".
    EXPECT_EQ(part_path("/v/Vids.2024/Show"), fs::path("/v/Vids.2024/Show.mkv.part"));
}

TEST(DownloadNames, FreePathCountsUpAndFitsLinux) {
    std::set<fs::path> taken;
    // Holds the set by reference, so each path inserted below is taken on the next call.
    const auto is_taken = [&](const fs::path& p) { return taken.count(p) > 0; };
    const BaseName film{"Film", " (2019)"};
    for (const char* expected : {"Film (2019).mkv", "Film (2019) (2).mkv", "Film (2019) (3).mkv"}) {
        const auto path = free_path("/v", film, ".mkv", is_taken);
        EXPECT_EQ(path, fs::path("/v") / expected);
        taken.insert(path);
    }

    // A 150-character CJK title (450 bytes) is cut on a character boundary so that the name
    // with " (k)" and ".part" stays within 255 bytes; the episode suffix survives the cut.
    std::string cjk;
    for (int i = 0; i < 150; ++i)
        cjk += "\xE6\x98\xA0";
    const BaseName show{safe_name(cjk), " - S01E02"};
    taken.clear();
    // Twelve rounds go past 9, where " (k)" grows from four bytes to five.
    for (int k = 1; k <= 12; ++k) {
        const auto path = free_path("/v", show, ".webm", is_taken);
        const std::string name = path.filename().string();
        // The 5 is ".part". For k = 12, " - S01E02" (9), " (12)" (5), ".webm" (5) and ".part" (5)
        // leave 231 of 255 bytes, at most 77 of these characters.
        EXPECT_LE(name.size() + 5, kMaxNameBytes) << k;
        EXPECT_EQ(path.parent_path(), fs::path("/v"));
        EXPECT_TRUE(name.starts_with("\xE6\x98\xA0"));
        // The suffix's position is the title's length in bytes, which is three times its
        // characters only if none was cut in half.
        EXPECT_EQ(chars(name.substr(0, name.find(" - S01E02"))) * 3, name.find(" - S01E02"));
        EXPECT_NE(name.find(" - S01E02"), std::string::npos);
        taken.insert(path);
    }

    // Titles of dots and slashes stay inside the folder.
    for (const char* title : {"..", "/", "../..", "a/../../b"}) {
        const auto path = free_path("/v", base_name(Json{{"name", title}}, "tt1"), ".mkv",
                                    [](const fs::path&) { return false; });
        EXPECT_EQ(path.parent_path(), fs::path("/v")) << title;
        // A name of ".." would pass the check above, since "/v/.." has the parent "/v"; only the
        // normalised path shows that it leaves the folder.
        EXPECT_EQ(path.lexically_normal().parent_path(), fs::path("/v")) << title;
    }
}

TEST(DownloadNames, FolderFromTheSettingElseTheXdgVideos) {
    test::ScratchDir dir;
    const auto home = dir / "home";
    fs::create_directories(home / ".config");
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // A folder from the setting is trimmed and used as it is; "Vantrel" is added only to the
    // fallbacks.
    EXPECT_EQ(folder("  /media/films \t"), fs::path("/media/films"));
    EXPECT_EQ(folder("   "), home / "Videos" / "Vantrel");
    test::spit(home / ".config" / "user-dirs.dirs",
               "# written by xdg-user-dirs-update\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
    EXPECT_EQ(folder(""), home / "Filme" / "Vantrel");
    test::spit(home / ".config" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"/srv/video\"\n");
    EXPECT_EQ(folder(""), fs::path("/srv/video/Vantrel"));
    test::spit(home / ".config" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/\"\n");
    EXPECT_EQ(folder(""), home / "Videos" / "Vantrel"); // switched off
    const auto config = dir / "config";
    fs::create_directories(config);
    test::spit(config / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"$HOME/Clips\"\n");
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The file under ~/.config still says "$HOME/", so "Clips" can only come from XDG_CONFIG_HOME.
    EXPECT_EQ(folder(""), home / "Clips" / "Vantrel");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(folder("").string().find(fs::temp_directory_path().string() + "/Vantrel"),
              std::string::npos);
}

} // namespace
} // namespace vt::downloads
