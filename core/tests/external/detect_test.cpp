// Finding the outside players in test folders: the PATH's order, entries that don't count, a
// folder named like the program, the fixed folders and flatpak exports after the PATH.
#include "external/detect.h"

#include "support/scratch.h"

#include <gtest/gtest.h>

namespace vt {
namespace {
namespace fs = std::filesystem;

// The file is written first and gets its execute permission afterwards, so that it looks like an
// installed program.
void program(const fs::path& path) {
    fs::create_directories(path.parent_path());
    test::spit(path, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
}

TEST(ExternalDetect, ThePathInOrderThenTheFixedPlaces) {
    test::ScratchDir dir;
    for (const char* d : {"a", "b", "c", "usr", "flat", "home"})
        fs::create_directories(dir / d);
    fs::create_directories(dir / "a" / "vlc"); // a folder named like the program
    program(dir / "b" / "vlc");
    program(dir / "c" / "vlc");
    program(dir / "c" / "mpv");
    program(dir / "usr" / "mpv");
    // With the working folder moved here, the relative entry "rel" leads to a real mpv. Finding
    // another one then proves that the entry was skipped and not just empty. The folder belongs to
    // the whole process, so it is restored at the end.
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    program(dir / "rel" / "mpv");

    external::Places places;
    // The leading, doubled and trailing colons make empty entries, which a shell would take as the
    // working folder.
    places.path = ":" + (dir / "a").string() + "::rel:" + (dir / "b").string() + ":" +
                  (dir / "c").string() + ":";
    places.folders = {dir / "usr"};
    EXPECT_EQ(external::detect_vlc(places), dir / "b" / "vlc") << "the folder doesn't count";
    EXPECT_EQ(external::detect_mpv(places), dir / "c" / "mpv") << "the relative entry is skipped";
    EXPECT_EQ(external::find_on_path(places.path, "mpc"), std::nullopt);

    // Only the folder named "vlc" is left on the PATH, so mpv comes from the fixed folder and VLC
    // isn't found.
    places.path = (dir / "a").string();
    EXPECT_EQ(external::detect_mpv(places), dir / "usr" / "mpv");
    EXPECT_EQ(external::detect_vlc(places), std::nullopt);
    // The first export folder is empty, so the search has to go on to the second. There the
    // program is named by its flatpak id.
    places.flatpak_exports = {dir / "flat", dir / "home"};
    program(dir / "home" / "org.videolan.VLC");
    EXPECT_EQ(external::detect_vlc(places), dir / "home" / "org.videolan.VLC");

    const Json players = external::list_players(places);
    EXPECT_EQ(players.dump(), Json::array({{{"id", "vlc"},
                                            {"name", "VLC"},
                                            {"path", (dir / "home" / "org.videolan.VLC").string()},
                                            {"tracks", true}},
                                           {{"id", "mpv"},
                                            {"name", "mpv"},
                                            {"path", (dir / "usr" / "mpv").string()},
                                            {"tracks", true}}})
                                  .dump());
    fs::current_path(cwd);
}

// Folders that don't exist count as empty ones and cause no error.
TEST(ExternalDetect, NothingFoundIsAnEmptyList) {
    external::Places places;
    places.path = "/nonexistent-a:/nonexistent-b";
    places.folders = {"/nonexistent-c"};
    EXPECT_EQ(external::list_players(places), Json::array());
}

} // namespace
} // namespace vt
