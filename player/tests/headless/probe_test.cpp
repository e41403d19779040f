// The "headless" mode as a process: on Debian's gambatte with a generated Game Boy image (a
// battery cartridge that writes 0x42 to work RAM and cartridge RAM and changes its palette every
// frame), and on the test core.
#include "display.h"
#include "headless/probe.h"
#include "player_process.h"
#include "test_roms.h"
#include "tree_path.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <png.h>

namespace {
namespace fs = std::filesystem;
using nlohmann::ordered_json;

const std::string kPlayer = vt::test::tree_path(VT_STAGE_DIR) + "/vantrel-retro";

using Outcome = vt::player_test::Finished;

class Headless : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vt-retro-headless-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Silent: gambatte's output filter lies outside its state, so a sounding game's first
        // frames after a load differ in their samples (see ASoundingGameIsNotDeterministic).
        ASSERT_TRUE(vt::test_roms::write_file(
            dir_ / "Probe.gb", vt::test_roms::game_boy(vt::test_roms::Sound::Silent)));
        ASSERT_TRUE(
            vt::test_roms::write_file(dir_ / "Probe.gba", vt::test_roms::game_boy_advance()));
        unsetenv("VT_PEEK");
        unsetenv("VT_SKIP_SECOND");
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Outcome run(const std::string& core, const std::vector<std::string>& extra,
                const char* game = "Probe.gb") {
        ordered_json launch = {{"rom", (dir_ / game).string()},
                               {"core", core},
                               {"title", ""},
                               {"infoDir", "/usr/share/libretro/info"},
                               {"systemDir", (dir_ / "system").string()},
                               {"saveDir", (dir_ / "saves").string()},
                               {"stateDir", (dir_ / "states").string()},
                               {"logDir", (dir_ / "log").string()},
                               {"screenshot", ""},
                               {"vantrelPid", 0},
                               {"configDir", (dir_ / "cfg").string()}};
        launch.update(launch_extra_);
        const std::string config = (dir_ / "launch.json").string();
        std::ofstream(config) << launch.dump();
        std::vector<std::string> arguments = {kPlayer, "headless", "--config", config};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        Outcome result = vt::player_test::run_to_end(arguments, (dir_ / "stdout").string());
        EXPECT_TRUE(result.started && result.reaped);
        return result;
    }
    static std::string gambatte() {
        return std::string(VT_LIBRETRO_CORES) + "/gambatte_libretro.so";
    }
    static std::string mgba() { return std::string(VT_LIBRETRO_CORES) + "/mgba_libretro.so"; }
    fs::path dir_;
    ordered_json launch_extra_ = ordered_json::object(); // members added to every launch file
};

std::vector<std::string> keys(const ordered_json& object) {
    std::vector<std::string> out;
    for (const auto& item : object.items())
        out.push_back(item.key());
    return out;
}

TEST_F(Headless, GambatteOnTheGameBoyImage) {
    ASSERT_TRUE(fs::exists(gambatte())) << "run scripts/install-deps.sh";
    setenv("VT_PEEK", "0", 1);
    const Outcome r = run(gambatte(), {"--frames", "300"});
    ASSERT_TRUE(r.exited(0)) << r.out;
    ASSERT_TRUE(r.out.ends_with("\n")) << r.out;
    const auto report = ordered_json::parse(r.out);
    EXPECT_EQ(keys(report), (std::vector<std::string>{
                                "ok", "hardwareRendered", "disc", "discChange", "core", "fps",
                                "sampleRate", "frameSize", "frames", "msPerFrame",
                                "frameBudgetUsed", "stateBytes", "stateLoaded", "deterministic",
                                "slotRoundTrip", "sramBytes", "coreOptions", "lag", "peek"}));
    EXPECT_EQ(report["ok"], true);
    EXPECT_EQ(report["disc"], ordered_json::array());
    EXPECT_TRUE(report["discChange"].is_null());
    EXPECT_EQ(report["core"], "Gambatte");
    EXPECT_EQ(report["frames"], 300);
    EXPECT_EQ(report["frameSize"], (ordered_json{160, 144}));
    EXPECT_TRUE(report["frameBudgetUsed"].is_number());
    EXPECT_EQ(report["deterministic"], true);
    EXPECT_EQ(report["stateLoaded"], true);
    EXPECT_EQ(report["slotRoundTrip"], true);
    EXPECT_EQ(report["sramBytes"], 8192);
    EXPECT_GT(report["coreOptions"].get<int>(), 0);
    const auto& lag = report["lag"];
    EXPECT_EQ(keys(lag),
              (std::vector<std::string>{"oneInstance", "secondInstance", "preemptive", "rewind"}));
    EXPECT_EQ(lag["oneInstance"]["mode"], "\nrun-ahead 1 (one instance)");
    EXPECT_EQ(lag["secondInstance"]["mode"], "\nrun-ahead 1 (second instance)");
    EXPECT_EQ(lag["preemptive"]["mode"], "\npreemptive 1");
    for (const char* name : {"oneInstance", "secondInstance", "preemptive"}) {
        EXPECT_EQ(keys(lag[name]),
                  (std::vector<std::string>{"mode", "framesAhead", "correct", "msPerFrame"}));
        EXPECT_EQ(lag[name]["correct"], true) << name;
    }
    EXPECT_EQ(lag["rewind"]["correct"], true);
    EXPECT_TRUE(report["peek"].get<std::string>().ends_with("42")) << report["peek"];
    // The picture decodes to the game's frame size; the slot and the battery save are on disk.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir_ / "log" / "headless.png").c_str()));
    EXPECT_EQ(image.width, 160u);
    EXPECT_EQ(image.height, 144u);
    png_image_free(&image);
    EXPECT_TRUE(fs::exists(dir_ / "states" / "Probe.state9"));
    EXPECT_TRUE(fs::exists(dir_ / "states" / "Probe.state9.png"));
    EXPECT_EQ(fs::file_size(dir_ / "saves" / "Probe.srm"), 8192u);
}

TEST_F(Headless, MgbaOnTheGameBoyAdvanceImage) {
    ASSERT_TRUE(fs::exists(mgba())) << "run scripts/install-deps.sh";
    const Outcome r = run(mgba(), {"--frames", "300"}, "Probe.gba");
    ASSERT_TRUE(r.exited(0)) << r.out;
    const auto report = ordered_json::parse(r.out);
    EXPECT_EQ(report["core"], "mGBA");
    EXPECT_EQ(report["frameSize"], (ordered_json{240, 160}));
    EXPECT_EQ(report["stateLoaded"], true);
    // mGBA's resampler keeps its phase outside the state: after a load the frames come out
    // alike but with a stereo frame more or less here and there, and the samples count in the
    // check. Every frame's picture matches (the lag checks below compare pictures).
    EXPECT_EQ(report["deterministic"], false);
    EXPECT_EQ(report["slotRoundTrip"], true);
    for (const auto& [name, check] : report["lag"].items())
        EXPECT_EQ(check["correct"], true) << name;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir_ / "log" / "headless.png").c_str()));
    EXPECT_EQ(image.width, 240u);
    EXPECT_EQ(image.height, 160u);
    png_image_free(&image);
}

TEST_F(Headless, ASoundingGameIsNotDeterministic) {
    // The same game with its tone: the pictures after the load match, the samples don't.
    ASSERT_TRUE(vt::test_roms::write_file(dir_ / "Tone.gb", vt::test_roms::game_boy()));
    const Outcome r = run(gambatte(), {"--frames", "60"}, "Tone.gb");
    ASSERT_TRUE(r.exited(0)) << r.out;
    const auto report = ordered_json::parse(r.out);
    EXPECT_EQ(report["stateLoaded"], true);
    EXPECT_EQ(report["deterministic"], false);
    for (const auto& [name, check] : report["lag"].items())
        EXPECT_EQ(check["correct"], true) << name;
}

TEST_F(Headless, NoFramesSkipTheSecondInstanceAndPeekOutside) {
    ASSERT_TRUE(fs::exists(gambatte())) << "run scripts/install-deps.sh";
    setenv("VT_SKIP_SECOND", "", 1);
    setenv("VT_PEEK", "0x0x1FFF", 1); // the last byte of the 8 KiB work RAM: no second byte
    const Outcome r = run(gambatte(), {"--frames", "0"});
    ASSERT_TRUE(r.exited(0)) << r.out;
    const auto report = ordered_json::parse(r.out);
    EXPECT_EQ(report["frames"], 0);
    EXPECT_EQ(report["msPerFrame"], 0.0);
    EXPECT_EQ(report["frameBudgetUsed"], 0.0);
    EXPECT_NE(r.out.find("\"msPerFrame\":0.0,"), std::string::npos);
    EXPECT_EQ(keys(report["lag"]),
              (std::vector<std::string>{"oneInstance", "preemptive", "rewind"}));
    EXPECT_TRUE(report["peek"].is_null());
}

TEST_F(Headless, TheTestCoreCantSaveStates) {
    // Its state is empty until it has run a frame.
    const Outcome r =
        run(vt::test::tree_path(VT_TEST_CORES) + "/full_libretro.so", {"--frames", "0"});
    EXPECT_TRUE(r.exited(1));
    EXPECT_EQ(r.out, "{\"ok\":false,\"error\":\"the core can't save states\"}\n");
    const Outcome bad = run(gambatte(), {"--frames", "x"});
    EXPECT_TRUE(bad.exited(1));
    EXPECT_TRUE(bad.out.starts_with("{\"ok\":false,\"error\":")) << bad.out;
}

// Python's zipfile keeps names as given, "../" included.
bool python_zip(const fs::path& archive,
                const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string program = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
    for (const auto& [name, text] : entries)
        program += "z.writestr('" + name + "', '" + text + "')\n";
    program += "z.close()\n";
    return vt::player_test::run_tool({"/usr/bin/python3", "-c", program, archive.string()})
        .has_value();
}

// The players' folders in the private run-time folder below dir (and, wrongly, in dir).
std::vector<std::string> process_folders(const fs::path& dir) {
    std::vector<std::string> out;
    if (fs::exists(dir / "vantrel"))
        for (const auto& entry : fs::directory_iterator(dir / "vantrel"))
            if (entry.path().filename().string().starts_with("vantrel-retro-"))
                out.push_back(entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with("vantrel-retro-"))
            out.push_back(entry.path().filename().string());
    return out;
}

TEST_F(Headless, AZippedGameIsPlayedFromMemoryAndNothingIsLeft) {
    ASSERT_TRUE(fs::exists(gambatte())) << "run scripts/install-deps.sh";
    std::ofstream(dir_ / "readme.txt") << "read me";
    ASSERT_TRUE(
        vt::player_test::run_tool({"zip", "-qj", (dir_ / "Probe.zip").string(),
                                   (dir_ / "readme.txt").string(), (dir_ / "Probe.gb").string()}));
    // A dead player's folder in the private run-time folder goes at the next start.
    fs::create_directories(dir_ / "vantrel" / "vantrel-retro-4294967" / "Game.gb");
    fs::permissions(dir_ / "vantrel", fs::perms::owner_all);
    const Outcome r = run(gambatte(), {"--frames", "10"}, "Probe.zip");
    ASSERT_TRUE(r.exited(0)) << r.out;
    const auto report = ordered_json::parse(r.out);
    EXPECT_EQ(report["ok"], true);
    EXPECT_EQ(report["core"], "Gambatte");
    EXPECT_EQ(report["frameSize"], (ordered_json{160, 144}));
    EXPECT_TRUE(process_folders(dir_).empty());

    ASSERT_TRUE(python_zip(dir_ / "Empty.zip", {}));
    const Outcome empty = run(gambatte(), {"--frames", "10"}, "Empty.zip");
    EXPECT_TRUE(empty.exited(1));
    EXPECT_EQ(empty.out, "{\"ok\":false,\"error\":\"The zip is empty.\"}\n");
    EXPECT_TRUE(process_folders(dir_).empty());
}

// A zip bomb: 1.5 GiB of zeros in a 1.5 MB archive that says what it holds. Refused for a core
// that takes its game in memory before anything is inflated or written, as is a plain file above
// the same bound; the run-time folder keeps nothing.
TEST_F(Headless, GamesPastTheMemoryBoundAreRefusedWithNothingWritten) {
    ASSERT_TRUE(fs::exists(gambatte())) << "run scripts/install-deps.sh";
    // Each MiB of zeros deflates, after a full flush, to the same bytes: the stream is one
    // MiB's block repeated, then the final empty block.
    const std::string program = R"(import sys, struct, zlib
mib = bytes(1 << 20)
c = zlib.compressobj(9, zlib.DEFLATED, -15)
block = c.compress(mib) + c.flush(zlib.Z_FULL_FLUSH)
n = 1536
data = block * n + c.flush()
crc = 0
for _ in range(n):
    crc = zlib.crc32(mib, crc)
name = b'Bomb.gb'
size = n << 20
local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, 8, 0, 0, crc, len(data), size, len(name), 0)
central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, 8, 0, 0, crc, len(data), size,
                      len(name), 0, 0, 0, 0, 0, 0) + name
offset = len(local) + len(name) + len(data)
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(central), offset, 0)
open(sys.argv[1], 'wb').write(local + name + data + central + end)
)";
    ASSERT_TRUE(vt::player_test::run_tool(
        {"/usr/bin/python3", "-c", program, (dir_ / "Bomb.zip").string()}));
    ASSERT_LT(fs::file_size(dir_ / "Bomb.zip"), 4u << 20);
    const Outcome bomb = run(gambatte(), {"--frames", "10"}, "Bomb.zip");
    EXPECT_TRUE(bomb.exited(1));
    EXPECT_EQ(bomb.out, "{\"ok\":false,\"error\":\"Couldn't unpack " +
                            (dir_ / "Bomb.zip").string() +
                            ": the game unpacks to more than 1024 MiB, more than any emulator "
                            "holds in memory\"}\n");
    EXPECT_LT(bomb.peak_kib, 256 << 10); // nothing was inflated into memory either
    EXPECT_TRUE(process_folders(dir_).empty());

    { std::ofstream(dir_ / "Big.gb") << "x"; }
    fs::resize_file(dir_ / "Big.gb", (std::uint64_t{1} << 30) + 1); // sparse: no disk used
    const Outcome big = run(gambatte(), {"--frames", "10"}, "Big.gb");
    EXPECT_TRUE(big.exited(1));
    EXPECT_EQ(big.out, "{\"ok\":false,\"error\":\"Couldn't read " + (dir_ / "Big.gb").string() +
                           ": the file is larger than 1024 MiB, more than any emulator holds in "
                           "memory\"}\n");
    EXPECT_LT(big.peak_kib, 256 << 10);
}

// A game in memory is read once into the buffer the run keeps, and the second instance borrows
// it: a 192 MiB file (sparse) raises the peak by about its size, not by two or three times it.
// The test core keeps no copy of its own.
TEST_F(Headless, AGameInMemoryIsHeldOnce) {
    const std::string core = vt::test::tree_path(VT_TEST_CORES) + "/full_libretro.so";
    {
        std::ofstream(dir_ / "Small.gb") << "x";
        std::ofstream(dir_ / "Large.gb") << "x";
    }
    constexpr long kSizeKib = 192 << 10;
    fs::resize_file(dir_ / "Large.gb", std::uint64_t{kSizeKib} << 10);
    const Outcome small = run(core, {"--frames", "3"}, "Small.gb");
    const Outcome large = run(core, {"--frames", "3"}, "Large.gb");
    ASSERT_TRUE(small.exited(0)) << small.out;
    ASSERT_TRUE(large.exited(0)) << large.out;
    EXPECT_EQ(ordered_json::parse(large.out)["lag"].contains("secondInstance"), true) << large.out;
    EXPECT_GT(large.peak_kib - small.peak_kib, kSizeKib * 9 / 10);
    EXPECT_LT(large.peak_kib - small.peak_kib, kSizeKib * 5 / 4);
}

TEST_F(Headless, ADiscGameOnTheDiscCore) {
    // The core opens the m3u itself; the entry that climbs lands nowhere.
    const std::string trace = (dir_ / "trace").string();
    setenv("VT_TEST_CORE_TRACE", trace.c_str(), 1);
    ASSERT_TRUE(python_zip(dir_ / "Game.zip", {{"../Escaped.cue", "x"},
                                               {"Disc 1.cue", "FILE Disc 1.bin"},
                                               {"Disc 1.bin", "one"},
                                               {"Disc 2.cue", "FILE Disc 2.bin"},
                                               {"Disc 2.bin", "two"},
                                               {"Game.m3u", "Disc 1.cue"}}));
    const Outcome r = run(vt::test::tree_path(VT_TEST_CORES) + "/fullpath_libretro.so",
                          {"--frames", "3"}, "Game.zip");
    unsetenv("VT_TEST_CORE_TRACE");
    ASSERT_TRUE(r.exited(0)) << r.out;
    const auto report = ordered_json::parse(r.out);
    EXPECT_EQ(report["disc"], (ordered_json{"Opening disc", "Track (Disc 2)", "Disc 3"}));
    EXPECT_EQ(report["discChange"], (ordered_json{{"Ok", "Disc 2 of 3 inserted."}}));
    std::ifstream ldci(dir_ / "saves" / "Game.ldci");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(ldci), {}),
              R"({"image_index":1,"image_path":"/games/Track (Disc 2).chd"})");
    std::ifstream in(trace);
    const std::string words(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(words.find("load nodata 0\ngame Game.m3u Disc 1.cue\n"), std::string::npos) << words;
    EXPECT_FALSE(fs::exists(dir_ / "Escaped.cue"));
    EXPECT_TRUE(process_folders(dir_).empty());

    // One disc, or no disk control: no labels and no change.
    for (const char* variant : {"one_disc", "no_disks"}) {
        const Outcome single =
            run(vt::test::tree_path(VT_TEST_CORES) + "/" + variant + "_libretro.so",
                {"--frames", "3"}, "Game.zip");
        ASSERT_TRUE(single.exited(0)) << single.out;
        const auto one = ordered_json::parse(single.out);
        EXPECT_EQ(one["disc"], ordered_json::array()) << variant;
        EXPECT_TRUE(one["discChange"].is_null()) << variant;
    }
}

TEST_F(Headless, CoresThatDrawWithOpenGl) {
    // Through EGL surfaceless: no display. The core's top row is red, its bottom row green,
    // whichever origin it draws with.
    unsetenv("DISPLAY");
    std::ofstream(dir_ / "Game.sfc") << "game";
    for (const char* variant : {"gl33", "gl00", "gl_wide"}) {
        const Outcome r = run(vt::test::tree_path(VT_TEST_CORES) + "/" + variant + "_libretro.so",
                              {"--frames", "3"}, "Game.sfc");
        ASSERT_TRUE(r.exited(0)) << variant << ": " << r.out;
        const auto report = ordered_json::parse(r.out);
        EXPECT_EQ(report["hardwareRendered"], true) << variant;
        // The wide core's 80-pixel frames are cut to the 64-pixel framebuffer.
        EXPECT_EQ(report["frameSize"], (ordered_json{64, 32})) << variant;
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(
            png_image_begin_read_from_file(&image, (dir_ / "log" / "headless.png").c_str()));
        image.format = PNG_FORMAT_RGB;
        std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
        ASSERT_EQ(image.width, 64u);
        ASSERT_EQ(image.height, 32u);
        const auto pixel = [&](std::size_t x, std::size_t y) {
            const std::uint8_t* p = &rgb[(y * 64 + x) * 3];
            return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        };
        EXPECT_EQ(pixel(0, 0), 0xFF0000u) << variant;
        EXPECT_EQ(pixel(63, 0), 0xFF0000u) << variant;
        EXPECT_EQ(pixel(10, 16), 0x0000FFu) << variant;
        EXPECT_EQ(pixel(10, 31), 0x00FF00u) << variant;
    }
    // A Vulkan request is refused: the core falls back to its software frames.
    const Outcome vulkan = run(vt::test::tree_path(VT_TEST_CORES) + "/vulkan_libretro.so",
                               {"--frames", "3"}, "Game.sfc");
    ASSERT_TRUE(vulkan.exited(0)) << vulkan.out;
    EXPECT_EQ(ordered_json::parse(vulkan.out)["hardwareRendered"], false);
    std::ifstream log(dir_ / "log" / "vantrel-retro.log");
    const std::string text(std::istreambuf_iterator<char>(log), {});
    EXPECT_NE(text.find("hardware rendering: context type 6 isn't available"), std::string::npos);
}

TEST(PeekText, OffsetsOfVtPeek) {
    using vt::retro_player::headless::parse_peek;
    struct Case {
        const char* text;
        std::optional<std::uint64_t> offset;
    };
    for (const Case& c :
         {Case{"0x1F", 0x1F}, Case{"1f", 0x1F}, Case{"+1F", 0x1F}, Case{"0x0x10", 0x10},
          Case{"ffffffffffffffff", UINT64_MAX}, Case{"-1", std::nullopt}, Case{"", std::nullopt},
          Case{"0x", std::nullopt}, Case{"0X1F", std::nullopt}, Case{"1G", std::nullopt},
          Case{"10000000000000000", std::nullopt}, Case{"++1", std::nullopt}})
        EXPECT_EQ(parse_peek(c.text), c.offset) << c.text;
}

TEST(FrameHash, WholeValuesNotBytes) {
    using namespace vt::retro_player::headless;
    // One value folds once: the byte-wise hash of 0x0102 would fold twice.
    EXPECT_EQ(fnv_fold(kFnvBasis, 0x0102), (kFnvBasis ^ 0x0102) * 0x100000001b3ull);
    EXPECT_NE(fnv_fold(kFnvBasis, 0x0102), fnv_fold(fnv_fold(kFnvBasis, 0x02), 0x01));
}

} // namespace

namespace {

TEST_F(Headless, TheGamesCheatFileReachesTheCore) {
    // The test core keeps its cheat calls in RAM (VT_PEEK's offsets are hexadecimal): at 0x28 the
    // resets, at 0x29 the sets since, at 0x2A the last set's number and at 0x2B its flag.
    // Gambatte patches its ROM with a Game Genie code: "991-5AF" turns the 0x42 that the game
    // stores at the start of work RAM (the operand at 0x015A) into 0x99.
    std::ofstream(dir_ / "Game.sfc") << "game";
    const auto cheat_file = [&](const std::string& library, const std::string& stem,
                                const std::string& code) {
        fs::create_directories(dir_ / "cheats" / library);
        std::ofstream(dir_ / "cheats" / library / (stem + ".cht"))
            << "cheats = \"2\"\ncheat0_desc = \"off\"\ncheat0_code = \"FFFF\"\n"
               "cheat1_code = \""
            << code << "\"\ncheat1_enable = \"true\"\n";
        return (dir_ / "cheats" / library / (stem + ".cht")).string();
    };
    const std::string test_file = cheat_file("VtTestCore", "Game", "ABCD");
    const std::string gb_file = cheat_file("Gambatte", "Probe", "991-5AF");
    launch_extra_["cheatsDir"] = (dir_ / "cheats").string();
    struct Case {
        std::string core, game, setting, peek, expected;
    };
    const std::string test_core = vt::test::tree_path(VT_TEST_CORES) + "/full_libretro.so";
    for (const Case& c : {Case{test_core, "Game.sfc", "true", "28", "0101"},
                          Case{test_core, "Game.sfc", "true", "2A", "0100"},
                          Case{test_core, "Game.sfc", "false", "28", "0001"},
                          Case{gambatte(), "Probe.gb", "true", "0", "99"},
                          Case{gambatte(), "Probe.gb", "", "0", "42"}}) {
        launch_extra_["settings"] = ordered_json::object();
        if (!c.setting.empty()) launch_extra_["settings"]["apply_cheats_after_load"] = c.setting;
        setenv("VT_PEEK", c.peek.c_str(), 1);
        fs::remove_all(dir_ / "log");
        const Outcome r = run(c.core, {"--frames", "30"}, c.game.c_str());
        ASSERT_TRUE(r.exited(0)) << r.out;
        const auto report = ordered_json::parse(r.out);
        EXPECT_TRUE(report["peek"].get<std::string>().ends_with(c.expected))
            << c.core << " " << c.setting << ": " << report["peek"];
        std::ifstream log(dir_ / "log" / "vantrel-retro.log");
        const std::string text(std::istreambuf_iterator<char>(log), {});
        const std::string file = c.game == "Game.sfc" ? test_file : gb_file;
        EXPECT_NE(text.find("cheats: 2 in " + file), std::string::npos) << text;
    }
}

} // namespace
