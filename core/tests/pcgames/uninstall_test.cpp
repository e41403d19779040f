// Uninstalling through the fake store tools and, for GOG, from folders the test writes: the
// tools' argument lists and failures, the GOG uninstaller (a shell script recording its
// arguments) and folder, the marker and case rules, the folders that are never deleted, and the
// refusals while the game plays or has a download.
#include "pcgames/uninstall.h"
#include "play_rig.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>

namespace vt::pcgames {
namespace {

using test::PlayRig;

struct Uninstall : PlayRig {
    std::string run(const std::string& store, const std::string& id) {
        auto reply = rig.text("pcgames.uninstall", {{"store", store}, {"id", id}});
        // The refresh it started ends before the test looks further.
        EXPECT_TRUE(test::eventually([&] { return !refreshing(); }));
        return reply;
    }
    fs::path games() const { return fs::path(pcgames::default_install_dir()); }
    // A GOG game's folder under the install folder, recorded as this system's install.
    fs::path gog_game(const std::string& id, const std::map<std::string, std::string>& files) {
        const auto folder = games() / ("Game " + id);
        for (const auto& [name, text] : files)
            test::touch(folder / name, text);
        add("gog", id, true, folder.string());
        std::lock_guard guard(state->state_lock);
        state->saved.gogInstalled[id] = GogInstall{folder.string(), "1.0", 10};
        return folder;
    }
    bool recorded(const std::string& id) {
        std::lock_guard guard(state->state_lock);
        return state->saved.gogInstalled.contains(id);
    }
};

// An uninstaller that records its arguments, one a line, into <folder>/../<name>.argv.
std::string recording_uninstaller(const std::string& name) {
    return "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$(dirname \"$0\")/../" + name +
           ".argv\"\n";
}

void make_executable(const fs::path& file) {
    fs::permissions(file, fs::perms::owner_all);
}

TEST(PcGamesUninstall, TheStoreToolsGetTheirArgumentsAndTheirFailuresAreTheCommands) {
    Uninstall u;
    u.add("epic", "E1");
    u.add("amazon", "A1");
    u.add("steam", "S1");
    u.add("steam", "S2");
    u.add("epic", "E2");
    EXPECT_EQ(u.run("epic", "nope"), "error: That game isn't in the library");
    EXPECT_TRUE(u.calls().empty());
    // The failures first: a refresh after a success lists the store again without the games.
    u.scenario(
        {{"daemon uninstall S2", {{"answer", {{"error", true}}}}},
         {"legendary uninstall E2 -y", {{"stderr", {"[cli] ERROR: No such game"}}, {"exit", 1}}}});
    EXPECT_EQ(u.run("steam", "S2"), "error: Steam couldn't do that");
    EXPECT_EQ(u.run("epic", "E2"), "error: No such game");
    EXPECT_EQ(u.run("epic", "E1"), "null");
    EXPECT_EQ(u.argvs("legendary")[1], Json::array({"uninstall", "E1", "-y"}));
    EXPECT_EQ(u.run("amazon", "A1"), "null");
    EXPECT_EQ(u.argvs("nile").front(), Json::array({"uninstall", "A1"}));
    EXPECT_EQ(u.run("steam", "S1"), "null");
    EXPECT_EQ(u.argvs("aurelia")[2], Json::array({"uninstall", "S1", "--json"}));
}

TEST(PcGamesUninstall, AGogGameHasItsUninstallerRunAndItsFolderAndRecordRemoved) {
    Uninstall u;
    const auto folder = u.gog_game("G1", {{"goggame-G1.info", "{}"},
                                          {"unins000.exe", recording_uninstaller("G1")},
                                          {"data/level1.dat", "x"}});
    make_executable(folder / "unins000.exe");
    // The capitals-only variant: a game's folder all the same, but its uninstaller isn't found.
    const auto capitals = u.gog_game(
        "G2", {{"GOGGAME-G2.INFO", "{}"}, {"UNINS000.EXE", recording_uninstaller("G2")}});
    make_executable(capitals / "UNINS000.EXE");
    test::Capture::instance().clear();
    EXPECT_EQ(u.run("gog", "G1"), "null");
    EXPECT_EQ(test::slurp(u.games() / "G1.argv"), "/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n");
    const auto events = test::pcgames_events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const Json& state) {
        return state["stores"][1]["id"] == "gog" && state["stores"][1]["refreshing"] == true;
    })) << "the GOG library is refreshed";
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(u.recorded("G1"));
    EXPECT_EQ(u.rig.saved_text().find("\"G1\":{\"path\""), std::string::npos);
    EXPECT_TRUE(u.recorded("G2"));
    EXPECT_EQ(u.run("gog", "G2"), "null");
    EXPECT_FALSE(fs::exists(u.games() / "G2.argv"));
    EXPECT_FALSE(fs::exists(capitals));
    EXPECT_FALSE(u.recorded("G2"));
    EXPECT_TRUE(fs::exists(u.games())) << "the install folder stays";
}

TEST(PcGamesUninstall, FoldersThatArentAGamesOwnAreLeftAlone) {
    Uninstall u;
    const fs::path home = std::getenv("HOME");
    const auto outside = u.rig.data() / "outside";
    test::touch(outside / "keep.txt", "mine");
    // A game folder with a link to another folder in it: the link goes, not what it points to.
    const auto linked = u.gog_game("L1", {{"goggame-L1.info", "{}"}});
    fs::create_directory_symlink(outside, linked / "saves");
    struct Case {
        const char* what;
        std::optional<std::string> path;
    };
    const auto plain = u.games() / "Plain";
    test::touch(plain / "readme.txt");
    test::touch(home / "goggame-H.info", "{}");
    test::touch(home.parent_path() / "goggame-P.info", "{}");
    test::touch(u.games() / "goggame-I.info", "{}");
    const auto real = u.gog_game("R1", {{"goggame-R1.info", "{}"}});
    const auto link = u.games() / "Link";
    fs::create_directory_symlink(real, link);
    const Case cases[] = {
        {"no marker", plain.string()},
        {"a folder that is gone", (u.games() / "Gone").string()},
        {"no folder recorded", std::nullopt},
        {"the home folder", home.string()},
        {"the install folder", u.games().string()},
        {"a folder holding the home folder", home.parent_path().string()},
        {"a root", "/"},
        {"a relative path", "Game R1"},
        {"a link to a game's folder", link.string()},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto id = "C" + std::to_string(n++);
        u.add("gog", id, true, c.path);
        {
            std::lock_guard guard(u.state->state_lock);
            u.state->saved.gogInstalled[id] = GogInstall{c.path.value_or(""), {}, {}};
        }
        EXPECT_EQ(u.run("gog", id), "null") << c.what;
        EXPECT_FALSE(u.recorded(id)) << c.what;
    }
    EXPECT_TRUE(fs::exists(plain / "readme.txt"));
    EXPECT_TRUE(fs::exists(home / "goggame-H.info"));
    EXPECT_TRUE(fs::exists(home.parent_path() / "goggame-P.info"));
    EXPECT_TRUE(fs::exists(u.games() / "goggame-I.info"));
    EXPECT_TRUE(fs::exists(real / "goggame-R1.info"));
    EXPECT_TRUE(fs::is_symlink(link));

    EXPECT_EQ(u.run("gog", "L1"), "null");
    EXPECT_FALSE(fs::exists(fs::symlink_status(linked)));
    EXPECT_EQ(test::slurp(outside / "keep.txt"), "mine");
}

TEST(PcGamesUninstall, IsRefusedWhileTheGamePlaysOrHasADownload) {
    Uninstall u;
    const auto folder = u.gog_game("G1", {{"goggame-G1.info", "{}"}});
    {
        std::lock_guard guard(u.state->runtime_lock);
        u.state->runtime.playing.push_back("gog:G1");
    }
    EXPECT_EQ(u.run("gog", "G1"), "error: Stop the game first.");
    {
        std::lock_guard guard(u.state->runtime_lock);
        u.state->runtime.playing.clear();
    }
    for (const char* status : {"queued", "running", "paused"}) {
        {
            std::lock_guard guard(u.state->state_lock);
            Download d;
            d.store = "gog";
            d.id = "G1";
            d.status = status;
            u.state->saved.queue.edit() = {d};
        }
        EXPECT_EQ(u.run("gog", "G1"), "error: Finish or cancel its download first.") << status;
    }
    EXPECT_TRUE(fs::exists(folder / "goggame-G1.info"));
    EXPECT_TRUE(u.recorded("G1"));
    // A finished download doesn't hold it back.
    {
        std::lock_guard guard(u.state->state_lock);
        u.state->saved.queue.edit(0).status = "failed";
    }
    EXPECT_EQ(u.run("gog", "G1"), "null");
    EXPECT_FALSE(fs::exists(folder));
}

// Read-only mounts stand for what can't be deleted: the whole folder (nothing goes, the record
// stays) and a part of it (the rest goes, and so does the record). Needs root's mounts.
TEST(PcGamesUninstall, AFolderThatCantBeDeletedFailsTheCommand) {
    Uninstall u;
    const auto whole = u.games() / "Whole";
    fs::create_directories(whole);
    if (::mount("vt-test", whole.c_str(), "tmpfs", 0, nullptr) != 0)
        GTEST_SKIP() << "no tmpfs mounts here";
    test::touch(whole / "goggame-W.info", "{}");
    ASSERT_EQ(::mount(nullptr, whole.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
    u.add("gog", "W", true, whole.string());
    {
        std::lock_guard guard(u.state->state_lock);
        u.state->saved.gogInstalled["W"] = GogInstall{whole.string(), {}, {}};
    }
    const auto part = u.gog_game("P", {{"goggame-P.info", "{}"}, {"a.dat", "a"}});
    const auto kept = part / "kept";
    fs::create_directories(kept);
    ASSERT_EQ(::mount("vt-test", kept.c_str(), "tmpfs", MS_RDONLY, nullptr), 0);

    EXPECT_EQ(u.run("gog", "W"), "error: The game's folder couldn't be removed.");
    EXPECT_TRUE(u.recorded("W"));
    EXPECT_EQ(u.run("gog", "P"), "error: Only part of the game's folder could be removed.");
    EXPECT_FALSE(u.recorded("P"));
    EXPECT_FALSE(fs::exists(part / "a.dat"));
    EXPECT_TRUE(fs::exists(kept));
    ::umount(kept.c_str());
    ::umount(whole.c_str());
}

} // namespace
} // namespace vt::pcgames
