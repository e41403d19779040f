// The store table's tests: sign-ins from their files, tools from their paths, each tool's
// configuration and the Steam daemon's socket name.
#include "pcgames/stores.h"
#include "pcgames_rig.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vt::pcgames {
namespace {

using test::touch;

// Ids are matched exactly, case included: "Steam" isn't "steam", so it falls back to legendary
// just as "arcade" does.
TEST(PcGamesStores, TheTableKeepsItsOrderAndUnknownIdsGetLegendary) {
    std::string ids;
    for (const auto& s : STORES)
        ids += std::string(s.id) + "/" + std::string(s.tool) + " ";
    EXPECT_EQ(ids, "epic/legendary gog/gogdl amazon/nile steam/aurelia ");
    EXPECT_EQ(store_tool("arcade"), "legendary");
    EXPECT_EQ(store_tool("Steam"), "legendary");
}

// Only the file's presence counts for epic, gog and amazon, which is why a gog file that isn't
// JSON still signs in. The last argument decides for steam alone.
TEST(PcGamesStores, SignInsAreTheirFilesAndSteamIsTheFlag) {
    test::ScratchDir dir;
    const auto pc = dir.path();
    for (auto store : {"epic", "gog", "amazon", "steam", "arcade"})
        EXPECT_FALSE(store_signed_in(pc, store, false)) << store;
    touch(pc / "gog" / "auth.json", "not even JSON");
    touch(pc / "legendary" / "user.json");
    touch(pc / "nile_config" / "current_user.json"); // nile keeps it one folder down
    EXPECT_TRUE(store_signed_in(pc, "gog", false));
    EXPECT_TRUE(store_signed_in(pc, "epic", false));
    // The file exists but lies directly in nile_config, one level too high, so it doesn't count.
    EXPECT_FALSE(store_signed_in(pc, "amazon", false));
    touch(pc / "nile_config" / "nile" / "current_user.json");
    EXPECT_TRUE(store_signed_in(pc, "amazon", false));
    touch(pc / "aurelia" / "anything.json");
    // Files in the aurelia folder change nothing without the flag.
    EXPECT_FALSE(store_signed_in(pc, "steam", false));
    EXPECT_TRUE(store_signed_in(pc, "steam", true));
    // The flag doesn't sign in a store that isn't in the table.
    EXPECT_FALSE(store_signed_in(pc, "arcade", true));
}

TEST(PcGamesStores, AToolIsReadyWhenAnythingStandsAtItsPath) {
    test::ScratchDir dir;
    const auto bin = dir.path();
    // The version is part of the file name, so raising a tool's version also changes the path at
    // which it is looked for.
    EXPECT_EQ(tool_path(bin, "legendary"), bin / "legendary-0.21.1.exe");
    EXPECT_EQ(tool_path(bin, "nile"), bin / "nile-v1.2.0.exe");
    // An unknown tool has no path at all, so callers must check before dereferencing; tool_ready
    // answers false for it.
    EXPECT_FALSE(tool_path(bin, "steamcmd"));
    EXPECT_FALSE(tool_ready(bin, "gogdl"));
    // A folder is made here instead of a file: existence is the whole check.
    fs::create_directories(bin / "gogdl-v1.4.0.exe");
    EXPECT_TRUE(tool_ready(bin, "gogdl"));
    touch(bin / "nile-v1.1.0.exe");
    // Version 1.1.0 is there, but the path names 1.2.0, so an older copy doesn't make the tool
    // ready.
    EXPECT_FALSE(tool_ready(bin, "nile"));
    touch(bin / "aurelia-v0.3.1.exe");
    EXPECT_TRUE(tool_ready(bin, "aurelia"));
    EXPECT_FALSE(tool_ready(bin, "steamcmd"));
}

TEST(PcGamesStores, EachToolIsPointedIntoThePcGamesFolder) {
    const fs::path pc = "/data/pcgames";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    ::setenv("USERNAME", "Ann Lee", 1);
    EXPECT_EQ(tool_env(pc, "epic"),
              (EnvList{{"LEGENDARY_CONFIG_PATH", "/data/pcgames/legendary"}}));
    EXPECT_EQ(tool_env(pc, "amazon"), (EnvList{{"NILE_CONFIG_PATH", "/data/pcgames/nile_config"}}));
    // The socket joins the runtime folder, a fixed prefix and the user name, whose space is kept
    // as it is.
    EXPECT_EQ(tool_env(pc, "steam"),
              (EnvList{{"AURELIA_CONFIG_DIR", "/data/pcgames/aurelia"},
                       {"AURELIA_DAEMON_SOCKET", "/run/user/1000/aurelia-vantrel-Ann Lee"},
                       {"AURELIA_NO_SPAWN", "1"}}));
    // gogdl takes its sign-in file as arguments instead of a variable, so its list is empty here
    // and filled in tool_auth_args, the reverse of the other three stores.
    EXPECT_TRUE(tool_env(pc, "gog").empty());
    EXPECT_TRUE(tool_env(pc, "arcade").empty());
    EXPECT_EQ(tool_auth_args(pc, "gog"),
              (std::vector<std::string>{"--auth-config-path", "/data/pcgames/gog/auth.json"}));
    for (auto store : {"epic", "amazon", "steam", "arcade"})
        EXPECT_TRUE(tool_auth_args(pc, store).empty()) << store;
}

TEST(PcGamesStores, TheDaemonSocketIsNamedAfterTheUser) {
    ::setenv("XDG_RUNTIME_DIR", "/run/user/7", 1);
    ::setenv("USERNAME", "bob", 1);
    ::setenv("USER", "root", 1);
    // USERNAME wins over USER while both are set. Each removal below uncovers the next choice:
    // USER's "root", then the fixed word "user".
    EXPECT_EQ(steam_pipe_name(), "/run/user/7/aurelia-vantrel-bob");
    ::unsetenv("USERNAME");
    EXPECT_EQ(steam_pipe_name(), "/run/user/7/aurelia-vantrel-root");
    ::unsetenv("USER");
    EXPECT_EQ(steam_pipe_name(), "/run/user/7/aurelia-vantrel-user");
}

} // namespace
} // namespace vt::pcgames
