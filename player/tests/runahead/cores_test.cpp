// One-instance run-ahead left a frame ahead while the input holds, against the run-ahead that
// loads the real state back after every frame, on Debian's gambatte (a game whose picture
// follows the direction keys) and mGBA: the same pictures, frame by frame.
#include "frontend/core.h"
#include "frontend/state.h"
#include "runahead/runahead.h"
#include "test_roms.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {
namespace fs = std::filesystem;
namespace fe = vt::retro_player::frontend;
namespace ra = vt::retro_player::runahead;

// Each displayed frame's picture and samples.
struct Shown {
    std::vector<std::uint32_t> pixels;
    std::vector<std::int16_t> samples;
    bool operator==(const Shown&) const = default;
};

void press(std::uint16_t buttons) {
    fe::FrameInput input;
    input.pad_buttons[0] = buttons;
    fe::set_frame_input(input, false);
}

constexpr std::uint16_t kUp = 1 << RETRO_DEVICE_ID_JOYPAD_UP;
constexpr std::uint16_t kRight = 1 << RETRO_DEVICE_ID_JOYPAD_RIGHT;

// Held keys in runs, with changes a frame apart among them.
std::vector<std::uint16_t> script() {
    std::vector<std::uint16_t> out;
    const auto hold = [&](std::uint16_t keys, int frames) { out.insert(out.end(), frames, keys); };
    hold(0, 20);
    hold(kRight, 30);
    hold(kRight | kUp, 1);
    hold(0, 1);
    hold(kUp, 1);
    hold(kUp, 40);
    hold(0, 2);
    hold(kRight, 1);
    hold(0, 30);
    return out;
}

class RunAheadOnACore : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vt-runahead-cores-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The shown frames of the script from the state after 60 frames of the game, with the core
    // left ahead (`alone`) or not; `keys` false plays the script's length with no key held.
    std::vector<Shown> play(const std::string& core_name, const std::vector<std::uint8_t>& image,
                            bool alone, bool keys = true, bool off = false, unsigned frames = 1) {
        const std::string core_path = std::string(VT_LIBRETRO_CORES) + "/" + core_name;
        const fs::path rom = dir_ / (core_name + ".rom");
        EXPECT_TRUE(vt::test_roms::write_file(rom, image));
        fe::init_state(dir_.string(), dir_.string(), core_path, {}, 60.0f);
        std::vector<Shown> shown;
        {
            auto core = fe::bind_core_symbols(core_path);
            EXPECT_TRUE(core) << (core ? "" : core.error());
            if (!core) return shown;
            const ra::Game game{rom.string(), image};
            EXPECT_TRUE(fe::load_game(*core, game.path, game.data));
            press(0);
            for (int i = 0; i < 60; ++i)
                core->retro_run();
            vt::retro_common::Launch launch;
            launch.core = core_path;
            launch.settings = {{"run_ahead_enabled", off ? "false" : "true"},
                               {"run_ahead_frames", std::to_string(frames)},
                               {"run_ahead_secondary_instance", "false"}};
            auto ahead = ra::from_settings(launch, *core, game, true);
            EXPECT_EQ(ra::describe(ahead),
                      off ? "off" : "\nrun-ahead " + std::to_string(frames) + " (one instance)");
            for (const std::uint16_t b : script()) {
                if (auto state = fe::lock_state()) state->audio_samples.clear();
                press(keys ? b : 0);
                ra::run_frame(ahead, *core, alone);
                if (auto state = fe::lock_state())
                    shown.push_back({state->frame_pixels, state->audio_samples});
            }
            ra::settle(ahead, *core);
            // The real state at the end: one more plain frame shows the same either way.
            if (auto state = fe::lock_state()) state->audio_samples.clear();
            core->retro_run();
            if (auto state = fe::lock_state())
                shown.push_back({state->frame_pixels, state->audio_samples});
        }
        fe::drop_state();
        return shown;
    }

    static bool installed(const std::string& core_name) {
        return fs::exists(std::string(VT_LIBRETRO_CORES) + "/" + core_name);
    }

    // The pictures of both run-aheads, frame by frame.
    void expect_same(const std::string& core_name, const std::vector<std::uint8_t>& image,
                     unsigned frames = 1) {
        const auto plain = play(core_name, image, false, true, false, frames);
        const auto kept_ahead = play(core_name, image, true, true, false, frames);
        ASSERT_EQ(plain.size(), script().size() + 1);
        ASSERT_EQ(kept_ahead.size(), plain.size());
        for (std::size_t f = 0; f < plain.size(); ++f) {
            EXPECT_FALSE(plain[f].pixels.empty()) << f;
            EXPECT_TRUE(plain[f].pixels == kept_ahead[f].pixels) << core_name << " frame " << f;
        }
    }

    fs::path dir_;
};

TEST_F(RunAheadOnACore, GambatteShowsTheSameFramesWhileTheKeysChange) {
    if (!installed("gambatte_libretro.so")) GTEST_SKIP() << "run scripts/install-deps.sh";
    const auto image =
        vt::test_roms::game_boy(vt::test_roms::Sound::Silent, vt::test_roms::Pad::Read);
    expect_same("gambatte_libretro.so", image);
    // The keys do change the pictures, so a frame run on stale input would show.
    EXPECT_NE(play("gambatte_libretro.so", image, true, false),
              play("gambatte_libretro.so", image, true));
}

TEST_F(RunAheadOnACore, MgbaShowsTheSamePictures) {
    if (!installed("mgba_libretro.so")) GTEST_SKIP() << "run scripts/install-deps.sh";
    expect_same("mgba_libretro.so", vt::test_roms::game_boy_advance());
}

// Further ahead the core is left ahead only from a frame whose input held, with the hidden
// frames' states kept; the pictures are those of the run-ahead that loads back after each frame.
TEST_F(RunAheadOnACore, FurtherAheadBothCoresShowTheSamePictures) {
    for (const unsigned frames : {2u, 3u}) {
        SCOPED_TRACE(frames);
        if (installed("gambatte_libretro.so"))
            expect_same(
                "gambatte_libretro.so",
                vt::test_roms::game_boy(vt::test_roms::Sound::Silent, vt::test_roms::Pad::Read),
                frames);
        if (installed("mgba_libretro.so"))
            expect_same("mgba_libretro.so", vt::test_roms::game_boy_advance(), frames);
    }
}

// The samples are not compared above: both cores keep part of their sound outside their states
// (how many samples a frame makes, gambatte's output filter), so every load moves it, and the
// run-ahead that loads after each frame sounds unlike a run without run-ahead from its first
// frame; left ahead, the core sounds as without run-ahead until the first change of keys.
TEST_F(RunAheadOnACore, ASoundingGameLeftAheadSoundsAsWithoutRunAheadUntilTheFirstLoad) {
    if (!installed("gambatte_libretro.so")) GTEST_SKIP() << "run scripts/install-deps.sh";
    const auto image =
        vt::test_roms::game_boy(vt::test_roms::Sound::Tone, vt::test_roms::Pad::Read);
    const auto without = play("gambatte_libretro.so", image, false, true, true);
    const auto kept_ahead = play("gambatte_libretro.so", image, true);
    const auto plain = play("gambatte_libretro.so", image, false);
    const auto keys = script();
    ASSERT_EQ(without.size(), kept_ahead.size());
    std::size_t plain_differs = 0;
    // Each shown frame is the frame after it without run-ahead; the first change of keys is the
    // first load.
    for (std::size_t f = 0; f + 1 < keys.size() && keys[f + 1] == keys[0]; ++f) {
        EXPECT_EQ(without[f + 1], kept_ahead[f]) << f;
        plain_differs += without[f + 1].samples != plain[f].samples;
    }
    EXPECT_GT(plain_differs, 0u);
}

} // namespace
