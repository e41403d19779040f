// The launch's own steps: its checks in order, the BIOS copy, the speed test (the fake player's
// headless mode, and the real player's on Debian's gambatte), the run-ahead choice and the
// relocation of a moved game.
#include "retro/launch.h"
#include "session_rig.h"
#include "tree_path.h"

#include <gtest/gtest.h>

namespace vt::retro {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::SessionRig;

// Reads the file afresh at each call, so a test that launches twice sees the later launch's
// settings.
Json launch_file(SessionRig& s) {
    return Json::parse(test::slurp(s.rig.retro() / "launch.json"));
}

// How often the remote log holds the line (the log lasts the whole test program).
long logged_times(const std::string& line) {
    // Whole lines are compared, not parts of them. A test that must know whether its own launch
    // wrote a line takes the count before and after.
    const auto lines = test::log_lines();
    return std::count(lines.begin(), lines.end(), line);
}

// A line from an earlier test counts too, so this can't show that a line is absent from the
// present launch.
bool logged(const std::string& line) {
    return logged_times(line) > 0;
}

// The refusals are provoked in the order of the checks, with one obstacle put right or added
// between the calls, so a check moved ahead of another shows as the wrong text.
TEST(RetroLaunch, RefusalsComeInTheirOrder) {
    SessionRig s;
    EXPECT_EQ(s.call("retro.launch").error(), "missing id");
    EXPECT_EQ(s.call("retro.launch", {{"id", "nope"}}).error(),
              "That game isn't in your ROM folders any more.");
    {
        std::lock_guard guard(s.state()->lock);
        // The path is that of a real file, which leaves the system as the entry's one fault. The
        // block ends before the call, so the test doesn't hold the lock while the command runs.
        s.state()->library.push_back(
            Game{.id = "odd", .title = "Odd", .system = "c64", .path = s.rom.string()});
    }
    EXPECT_EQ(s.call("retro.launch", {{"id", "odd"}}).error(), "Unknown system");
    const fs::path player = s.state()->player;
    s.state()->player = s.rig.root() / "no-player";
    // Now both the player and the core are missing. The answer has to name the player, which shows
    // that it is looked for before the core is fetched.
    fs::remove(s.rig.retro() / "cores" / "gambatte_libretro.so");
    EXPECT_EQ(s.call("retro.launch", {{"id", "g1"}}).error(),
              "The game player isn't installed with this copy of Vantrel. Reinstall Vantrel to "
              "play retro games.");
    EXPECT_EQ(test::retro_events().size(), 0u); // found before any download
    // The core can't be had: its text is the command's and the retro error.
    s.state()->player = player;
    ::setenv("VANTREL_ENDPOINT_LIBRETRO_BUILDBOT", "http://127.0.0.1:9", 1);
    // The new client is made after the endpoint is pointed at this machine, so the download fails
    // without reaching the network.
    s.state()->hand_client(http::Client());
    const auto failed = s.call("retro.launch", {{"id", "g1"}});
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("Couldn't download the Gambatte emulator: "));
    EXPECT_EQ(test::retro_events().back()["error"], failed.error());
    EXPECT_FALSE(s.running());
    // Every refusal cleared the launching mark.
    std::lock_guard guard(s.state()->lock);
    EXPECT_EQ(s.state()->launching, 0u);
}

TEST(RetroLaunch, AMovedGameStartsFromItsNewPlaceAndAGoneOneIsReported) {
    SessionRig s;
    const fs::path moved = s.roms / "gb" / "sub" / "test cart.GB";
    fs::create_directories(moved.parent_path());
    fs::rename(s.rom, moved);
    s.play();
    std::string id;
    {
        std::lock_guard guard(s.state()->lock);
        // The id is copied out under the lock because the game has ended by the time it is used
        // for the second launch.
        id = s.state()->running->game_id;
        ASSERT_EQ(s.state()->library.size(), 1u);
        EXPECT_EQ(s.state()->library[0].path, moved.string());
    }
    // The moved game has another id, yet the library still holds one entry: the old one was
    // brought up to date and not joined by a second.
    EXPECT_NE(id, "g1");
    EXPECT_EQ(launch_file(s)["rom"], moved.string());
    EXPECT_EQ(launch_file(s)["monitor"], nullptr); // no window of ours on a display
    // The game has to be over before the next launch, so that the refusal below is about the file
    // and not about a game still running.
    s.state()->running->process->kill();
    ASSERT_TRUE(s.ended());

    fs::remove(moved);
    // With the file gone from its new place too, the text names the new path, as the library no
    // longer knows the old one.
    EXPECT_EQ(s.call("retro.launch", {{"id", id}}).error(),
              "Can't find " + moved.string() + " any more.");
}

TEST(RetroLaunch, BiosFilesAreCopiedThreeLevelsDeep) {
    SessionRig s;
    const fs::path bios = s.roms / "BIOS";
    test::touch(bios / "top.bin", "1");
    // Three folders below BIOS is the deepest level copied. The file one level further down is
    // left, and its folder "d" isn't made either.
    test::touch(bios / "a" / "b" / "c" / "x.bin", "3");
    test::touch(bios / "a" / "b" / "c" / "d" / "deep.bin", "4");
    const fs::path system = s.rig.retro() / "system";
    test::touch(system / "same.bin", "ab");
    // Sizes decide, not contents: two bytes against two keep "ab", while one byte against three
    // replaces "abc" with "z". A changed file of equal length is therefore not refreshed.
    test::touch(bios / "same.bin", "cd"); // same size: left alone
    test::touch(system / "other.bin", "abc");
    test::touch(bios / "other.bin", "z"); // another size: copied over
    // The link leads to the test's whole folder; following it would bring files into the system
    // folder that are no BIOS files.
    fs::create_directory_symlink(s.rig.root(), bios / "link");
    copy_bios_files(*s.state());
    EXPECT_EQ(test::slurp(system / "top.bin"), "1");
    EXPECT_EQ(test::slurp(system / "a" / "b" / "c" / "x.bin"), "3");
    EXPECT_FALSE(fs::exists(system / "a" / "b" / "c" / "d"));
    EXPECT_EQ(test::slurp(system / "same.bin"), "ab");
    EXPECT_EQ(test::slurp(system / "other.bin"), "z");
    EXPECT_FALSE(fs::exists(system / "link"));
    EXPECT_TRUE(logged("retro: BIOS " + (bios / "top.bin").string() + " copied"));
}

// Run-ahead is chosen up to 0.2 of a frame, and the speed is compared before rounding: 0.2001 is
// also written as "0.200" but gets none. At 0.35 neither help is used, at 0.85 frame skipping is.
// A saved choice about run-ahead or preemptive frames, whether on or off, keeps the launch from
// choosing.
TEST(RetroLaunch, AKnownSpeedChoosesRunAheadOrFrameSkipping) {
    struct Case {
        double speed;
        std::vector<std::pair<std::string, std::string>> saved;
        std::string vt_speed;
        bool run_ahead;
        bool skipping_line;
    } cases[] = {
        {0.2, {}, "0.200", true, false},
        {0.2001, {}, "0.200", false, false},
        {0.35, {}, "0.350", false, false},
        {0.85, {}, "0.850", false, true},
        {0.1, {{"run_ahead_enabled", "false"}}, "0.100", false, false},
        {0.1, {{"preemptive_frames_enable", "true"}}, "0.100", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        // A rig of its own for each row, so that no saved setting or speed carries over to the
        // next.
        SessionRig s;
        {
            std::lock_guard guard(s.state()->lock);
            for (const auto& [k, v] : c.saved)
                s.state()->settings.ra[k] = v;
        }
        // The speeds are kept under the core's file name without its ending. A number found there
        // takes the place of the speed test.
        test::spit(s.rig.retro() / "benchmarks.json", Json{{"gambatte_libretro", c.speed}}.dump());
        const std::string slow = "retro: slow for this PC (85% of a frame): frame skipping on";
        const long slow_before = logged_times(slow);
        s.play();
        const auto settings = launch_file(s)["settings"];
        EXPECT_EQ(settings["vt_speed"], c.vt_speed);
        // This key is the one to look for, since no row saves it: "run_ahead_enabled" can come
        // from the user's own settings.
        EXPECT_EQ(settings.contains("run_ahead_frames"), c.run_ahead);
        if (c.run_ahead) {
            EXPECT_EQ(settings["run_ahead_enabled"], "true");
            EXPECT_EQ(settings["run_ahead_secondary_instance"], "true");
            EXPECT_TRUE(logged("retro: run-ahead chosen for this PC (20% of a frame)"));
        }
        EXPECT_EQ(logged_times(slow) - slow_before, c.skipping_line ? 1 : 0);
        // A speed test would start the player a second time and leave a second line.
        EXPECT_EQ(s.script.recorded("argv: ").size(), 1u); // no speed test
    }
}

TEST(RetroLaunch, TheSpeedTestRunsOnceAndAHangingOneIsEnded) {
    {
        SessionRig s;
        test::spit(s.rig.retro() / "benchmarks.json", R"({"other_libretro":"fast"})");
        ::setenv("VT_FAKE_PLAYER_HEADLESS", R"(noise
{"frameBudgetUsed":0.35,"fps":60})",
                 1);
        // The launch finds no usable speed and starts the player twice, first headless and then
        // for the game. The headless answer has a line of noise before its JSON, which must be
        // passed over.
        s.play();
        const fs::path bench = s.rig.retro() / "bench";
        EXPECT_EQ(s.script.recorded("argv: ")[0],
                  "headless --config " + (bench / "launch.json").string() + " --frames 300");
        EXPECT_EQ(launch_file(s)["settings"]["vt_speed"], "0.350");
        // A file that wasn't all numbers is saved holding the one result.
        EXPECT_EQ(test::slurp(s.rig.retro() / "benchmarks.json"), R"({"gambatte_libretro":0.35})");
        EXPECT_TRUE(logged("retro: speed test gambatte_libretro: 35.0% of a frame"));
        const auto probe = Json::parse(test::slurp(bench / "launch.json"));
        EXPECT_EQ(probe["title"], "speed test");
        EXPECT_EQ(probe["pipe"], nullptr);
        EXPECT_EQ(probe["configDir"], "");
        // The measurement has a saves folder of its own, no pipe and no config folder, so it stays
        // apart from the game's files.
        EXPECT_EQ(probe["saveDir"], (bench / "saves").string());
    }
    {
        SessionRig s;
        fs::remove(s.rig.retro() / "benchmarks.json");
        ::setenv("VT_FAKE_PLAYER_HEADLESS", "hang", 1);
        // The hanging player is ended after 300 ms instead of the usual limit. The game still
        // starts, without "vt_speed", and nothing is saved, so the speed stays unknown.
        s.state()->speed_test_limit = 300ms;
        s.play();
        EXPECT_FALSE(launch_file(s)["settings"].contains("vt_speed"));
        EXPECT_TRUE(logged("retro: the speed test for gambatte_libretro didn't finish"));
        EXPECT_FALSE(fs::exists(s.rig.retro() / "benchmarks.json"));
        ::unsetenv("VT_FAKE_PLAYER_HEADLESS");
    }
}

// A Game Boy image gambatte runs: a valid header, then a loop.
std::string game_boy_image() {
    // The zeros left in the header's type and size bytes stand for a plain 32 KiB cartridge, which
    // is this image's length.
    std::string rom(32768, '\0');
    // The jump's address is stored low byte first: 0x50, 0x01 is 0x0150, the first byte after the
    // header.
    const char entry[] = {0x00, char(0xC3), 0x50, 0x01}; // nop; jp 0x150
    std::copy(std::begin(entry), std::end(entry), rom.begin() + 0x100);
    const std::string title = "VTSPEED";
    std::copy(title.begin(), title.end(), rom.begin() + 0x134);
    std::uint8_t sum = 0;
    // The header's checksum takes away each byte and one more, in eight bits, so the title has to
    // be in place before it. The letters add up to 539 and there are 25 bytes: 0 - 539 - 25 =
    // -564, which wraps to 0xCC.
    for (int i = 0x134; i <= 0x14C; ++i)
        sum = std::uint8_t(sum - std::uint8_t(rom[std::size_t(i)]) - 1);
    rom[0x14D] = char(sum);
    // The offset counts from the end of this two-byte instruction: 0x152 - 2 is 0x150, so it jumps
    // to itself.
    rom[0x150] = 0x18; // jr -2
    rom[0x151] = char(0xFE);
    return rom;
}

TEST(RetroLaunch, TheRealPlayerMeasuresDebiansGambatte) {
    SessionRig s;
    ASSERT_TRUE(fs::exists(fs::path(VT_DEBIAN_CORES) / "gambatte_libretro.so"))
        << "run scripts/install-deps.sh";
    fs::remove(s.rig.retro() / "cores" / "gambatte_libretro.so");
    // With the old speeds gone, the file read back below can only hold what this run measured.
    fs::remove(s.rig.retro() / "benchmarks.json");
    s.state()->system_cores = VT_DEBIAN_CORES;
    test::spit(s.rom, game_boy_image());
    s.state()->player = vt::test::tree_path(VT_REAL_RETRO_PLAYER);
    const auto measured = run_speed_test(
        *s.state(), s.state()->system_cores / "gambatte_libretro.so", "gambatte_libretro", {});
    ASSERT_TRUE(measured);
    // The result depends on the PC, so just its range is checked: below 1 the core needs less than
    // a frame's time for a frame.
    EXPECT_GT(*measured, 0.0);
    EXPECT_LT(*measured, 1.0);
    const auto saved = Json::parse(test::slurp(s.rig.retro() / "benchmarks.json"));
    // An exact comparison: the number has to survive being written as text and read again.
    EXPECT_EQ(saved["gambatte_libretro"], *measured);
    EXPECT_FALSE(fs::exists(s.rig.retro() / "bench" / "states"));
}

} // namespace
} // namespace vt::retro
