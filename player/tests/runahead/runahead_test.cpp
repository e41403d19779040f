// Run-ahead over an in-process game whose state is its frame count and an input-driven sum, so
// every technique can be compared with a plain run; and the second instance on the test core.
#include "log/log.h"
#include "runahead/runahead.h"
#include "tree_path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;
namespace fe = vt::retro_player::frontend;
namespace co = vt::retro_player::core_options;
namespace ra = vt::retro_player::runahead;
using namespace std::chrono_literals;

struct Game {
    std::uint32_t frame = 0;
    std::uint32_t sum = 0;
};
Game g_game;
std::vector<std::uint32_t> g_av; // av_enable at each retro_run
std::vector<Game> g_shown;       // the game after each run with video on
bool g_states = true;

void run() {
    std::uint16_t buttons = 0;
    std::uint32_t av = 3;
    if (auto state = fe::lock_state()) {
        buttons = state->pad_buttons[0];
        av = state->av_enable;
    }
    ++g_game.frame;
    g_game.sum = g_game.sum * 31 + buttons + g_game.frame;
    g_av.push_back(av);
    if (av & 1) g_shown.push_back(g_game);
}

fe::LibretroCore fake_core() {
    fe::LibretroCore core;
    core.retro_run = run;
    core.retro_serialize_size = []() -> std::size_t { return g_states ? sizeof(Game) : 0; };
    core.retro_serialize = [](void* data, std::size_t size) {
        if (size < sizeof(Game)) return false;
        std::memcpy(data, &g_game, sizeof(Game));
        return true;
    };
    core.retro_unserialize = [](const void* data, std::size_t size) {
        if (size != sizeof(Game)) return false;
        std::memcpy(&g_game, data, sizeof(Game));
        return true;
    };
    return core;
}

void press(std::uint16_t buttons) {
    fe::FrameInput input;
    input.pad_buttons[0] = buttons;
    fe::set_frame_input(input, false);
}

// The game after a plain run of the inputs.
Game plain(const std::vector<std::uint16_t>& inputs) {
    Game game;
    for (const auto b : inputs) {
        ++game.frame;
        game.sum = game.sum * 31 + b + game.frame;
    }
    return game;
}

class RunAheadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vt-runahead-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        vt::retro_player::log::open((dir_ / "log").string());
        fe::init_state("/sys", "/saves", "/core.so",
                       co::set_paths(co::new_store({}), (dir_ / "cfg").string(), "/g/game.gb"), 60);
        g_game = {};
        g_av.clear();
        g_shown.clear();
        g_states = true;
    }
    void TearDown() override {
        fe::drop_state();
        fs::remove_all(dir_);
    }
    std::string log_text() const {
        std::ifstream in(dir_ / "log" / "vantrel-retro.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    ra::RunAhead choose(vt::retro_common::TextMap settings, bool deterministic = true,
                        bool hardware = false) {
        vt::retro_common::Launch launch;
        launch.core = (dir_ / "missing_libretro.so").string();
        launch.settings = std::move(settings);
        return ra::from_settings(launch, core_, {"/g/game.gb", std::nullopt}, deterministic,
                                 hardware);
    }
    fs::path dir_;
    fe::LibretroCore core_ = fake_core();
};

TEST_F(RunAheadTest, SettingsTable) {
    struct Case {
        const char* frames;
        unsigned want;
    };
    for (const Case& c : {Case{nullptr, 1}, Case{"0", 1}, Case{"x", 1}, Case{"10", 6},
                          Case{"2.9", 2}, Case{"-4", 1}, Case{"6", 6}}) {
        vt::retro_common::TextMap settings;
        if (c.frames) settings["run_ahead_frames"] = c.frames;
        EXPECT_EQ(ra::read_settings(settings).frames, c.want) << (c.frames ? c.frames : "-");
    }
    EXPECT_TRUE(ra::read_settings({}).secondary_permitted);
    EXPECT_TRUE(ra::read_settings({{"run_ahead_secondary_instance", "true"}}).secondary_permitted);
    EXPECT_FALSE(
        ra::read_settings({{"run_ahead_secondary_instance", "false"}}).secondary_permitted);
    EXPECT_FALSE(ra::read_settings({{"run_ahead_enabled", "True"}}).run_ahead);
}

TEST_F(RunAheadTest, TheChoiceOfMode) {
    EXPECT_EQ(ra::describe(choose({})), "off");
    EXPECT_EQ(log_text(), "");

    const auto both = choose({{"run_ahead_enabled", "true"},
                              {"preemptive_frames_enable", "true"},
                              {"run_ahead_secondary_instance", "false"},
                              {"run_ahead_frames", "3"}});
    EXPECT_EQ(ra::describe(both), "\nrun-ahead 3 (one instance)");
    EXPECT_EQ(log_text().find("no second instance"), std::string::npos); // no copy was tried

    const auto inexact = choose({{"run_ahead_enabled", "true"}}, false);
    EXPECT_EQ(ra::describe(inexact), "off");
    EXPECT_EQ(inexact.messages,
              std::vector<std::string>{"Run-ahead isn't available for this emulator."});
    EXPECT_NE(log_text().find("run-ahead: this emulator's states aren't exact enough for it\n"),
              std::string::npos);

    g_states = false;
    const std::string before = log_text();
    const auto stateless = choose({{"preemptive_frames_enable", "true"}});
    EXPECT_EQ(
        stateless.messages,
        std::vector<std::string>{"Run-ahead needs save states, which this emulator doesn't have."});
    EXPECT_EQ(log_text(), before);
    g_states = true;

    const auto hardware = choose({{"run_ahead_enabled", "true"}}, true, true);
    EXPECT_EQ(ra::describe(hardware), "\nrun-ahead 1 (one instance)");
    EXPECT_NE(log_text().find("run-ahead: one instance (a hardware-rendered core)\n"),
              std::string::npos);
    EXPECT_EQ(log_text().find("no second instance"), std::string::npos);
    EXPECT_EQ(ra::describe(choose({{"preemptive_frames_enable", "true"}}, true, true)),
              "\npreemptive 1");

    const auto missing = choose({{"run_ahead_enabled", "true"}, {"run_ahead_frames", "2"}});
    EXPECT_EQ(ra::describe(missing), "\nrun-ahead 2 (one instance)");
    EXPECT_NE(log_text().find("run-ahead: no second instance (couldn't copy the core: "),
              std::string::npos);
    EXPECT_NE(log_text().find("run-ahead: 2 frame(s), one instance\n"), std::string::npos);
}

TEST_F(RunAheadTest, OneInstanceShowsTheFrameAheadAndEndsAtTheRealOne) {
    auto ahead = choose({{"run_ahead_enabled", "true"},
                         {"run_ahead_secondary_instance", "false"},
                         {"run_ahead_frames", "2"}});
    std::vector<std::uint16_t> inputs;
    for (int f = 0; f < 10; ++f) {
        const std::uint16_t b = f < 5 ? 0 : 4;
        press(b);
        inputs.push_back(b);
        g_shown.clear();
        ra::run_frame(ahead, core_);
        EXPECT_EQ(g_game.frame, plain(inputs).frame); // back at the real frame
        EXPECT_EQ(g_game.sum, plain(inputs).sum);
        auto predicted = inputs;
        predicted.insert(predicted.end(), 2, b);
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].sum, plain(predicted).sum) << f;
    }
    EXPECT_EQ(std::vector<std::uint32_t>(g_av.end() - 3, g_av.end()),
              (std::vector<std::uint32_t>{8, 8, 3}));
    EXPECT_EQ(fe::lock_state()->av_enable, 3u);
}

TEST_F(RunAheadTest, OneInstanceLeftAheadSkipsTheHiddenFrameWhileTheInputHolds) {
    auto ahead = choose({{"run_ahead_enabled", "true"}, {"run_ahead_secondary_instance", "false"}});
    std::vector<std::uint16_t> inputs;
    // Runs of the core each frame: both frames on the first and after each change of input or
    // an invalidation, the shown frame alone while the input holds.
    const std::vector<std::uint16_t> script = {0, 0, 0, 4, 4, 1, 0, 0, 2, 2, 2};
    const std::vector<std::size_t> runs = {2, 1, 1, 2, 1, 2, 2, 1, 2, 1, 1};
    for (std::size_t f = 0; f < script.size(); ++f) {
        press(script[f]);
        inputs.push_back(script[f]);
        g_shown.clear();
        const std::size_t before = g_av.size();
        ra::run_frame(ahead, core_, true);
        EXPECT_EQ(g_av.size() - before, runs[f]) << f;
        auto predicted = inputs;
        predicted.push_back(script[f]);
        ASSERT_EQ(g_shown.size(), 1u);
        EXPECT_EQ(g_shown[0].sum, plain(predicted).sum) << f;
        EXPECT_EQ(g_game.frame, plain(predicted).frame) << f; // left a frame ahead
    }
    EXPECT_EQ(fe::lock_state()->av_enable, 3u);
    ra::settle(ahead, core_);
    EXPECT_EQ(g_game.sum, plain(inputs).sum); // back at the real frame
    ra::settle(ahead, core_);                 // a second settle changes nothing
    EXPECT_EQ(g_game.sum, plain(inputs).sum);

    // Not alone (a rewind capture or memory cheats after the frame): the core ends real.
    press(2);
    inputs.push_back(2);
    ra::run_frame(ahead, core_, true);
    ra::run_frame(ahead, core_, false);
    inputs.push_back(2);
    EXPECT_EQ(g_game.sum, plain(inputs).sum);

    // A state set from outside while ahead: the next frame runs from it, both frames.
    ra::run_frame(ahead, core_, true);
    g_game = {};
    ra::invalidate(ahead);
    const std::size_t before = g_av.size();
    ra::run_frame(ahead, core_, true);
    EXPECT_EQ(g_av.size() - before, 2u);
    EXPECT_EQ(g_game.sum, plain({2, 2}).sum);

    // Turned off for being slow while ahead: settled first, then plain frames.
    for (int i = 0; i < 120; ++i)
        ra::adapt(ahead, core_, 20ms, 16667us);
    EXPECT_EQ(ra::describe(ahead), "off");
    EXPECT_EQ(g_game.sum, plain({2}).sum);
}

// Further ahead, the states of the hidden frames are kept from a frame whose input held, and
// while it holds each frame is one save and the shown frame; a change loads the real state back
// and runs every frame, keeping nothing, so input changing every frame costs no more saves.
TEST_F(RunAheadTest, OneInstanceFurtherAheadStepsWhileTheInputHolds) {
    struct Case {
        unsigned frames;
        std::vector<std::size_t> runs; // runs of the core each frame of the script below
    };
    const std::vector<std::uint16_t> script = {0, 0, 0, 4, 4, 4, 4, 1, 0, 2, 2, 2};
    const std::vector<Case> cases = {
        {2, {3, 3, 1, 3, 3, 1, 1, 3, 3, 3, 3, 1}},
        {3, {4, 4, 1, 4, 4, 1, 1, 4, 4, 4, 4, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        g_game = {};
        auto ahead = choose({{"run_ahead_enabled", "true"},
                             {"run_ahead_secondary_instance", "false"},
                             {"run_ahead_frames", std::to_string(c.frames)}});
        std::vector<std::uint16_t> inputs;
        for (std::size_t f = 0; f < script.size(); ++f) {
            press(script[f]);
            inputs.push_back(script[f]);
            g_shown.clear();
            const std::size_t before = g_av.size();
            ra::run_frame(ahead, core_, true);
            EXPECT_EQ(g_av.size() - before, c.runs[f]) << f;
            auto predicted = inputs;
            predicted.insert(predicted.end(), c.frames, script[f]);
            ASSERT_EQ(g_shown.size(), 1u);
            EXPECT_EQ(g_shown[0].sum, plain(predicted).sum) << f;
            // Left ahead from a frame whose input held, at the real frame otherwise.
            const bool left = f > 0 && script[f] == script[f - 1];
            EXPECT_EQ(g_game.sum, left ? plain(predicted).sum : plain(inputs).sum) << f;
        }
        ra::settle(ahead, core_);
        EXPECT_EQ(g_game.sum, plain(inputs).sum);

        // Input changing every frame: each frame loads back after all its frames, no more.
        for (std::uint16_t b = 1; b <= 4; ++b) {
            press(b);
            inputs.push_back(b);
            const std::size_t before = g_av.size();
            ra::run_frame(ahead, core_, true);
            EXPECT_EQ(g_av.size() - before, c.frames + 1);
            EXPECT_EQ(g_game.sum, plain(inputs).sum);
        }

        // Left ahead, then a frame that isn't alone: settled, and it ends at the real frame.
        press(4);
        inputs.push_back(4);
        ra::run_frame(ahead, core_, true);
        ra::run_frame(ahead, core_, false);
        inputs.push_back(4);
        EXPECT_EQ(g_game.sum, plain(inputs).sum);
        EXPECT_EQ(fe::lock_state()->av_enable, 3u);
    }
}

TEST_F(RunAheadTest, PreemptiveFramesRollBackOnlyWhenFilledAndTheInputChanged) {
    auto ahead = choose({{"preemptive_frames_enable", "true"}, {"run_ahead_frames", "3"}});
    ASSERT_EQ(ra::describe(ahead), "\npreemptive 3");
    std::vector<std::uint16_t> inputs;
    auto step = [&](std::uint16_t b) {
        press(b);
        const std::size_t runs = g_av.size();
        ra::run_frame(ahead, core_);
        return g_av.size() - runs;
    };
    // The first frames change input each time but the ring isn't full: no roll-back.
    EXPECT_EQ(step(1), 1u);
    EXPECT_EQ(step(2), 1u);
    EXPECT_EQ(step(3), 1u);
    EXPECT_EQ(step(3), 1u); // steady
    // A change with a full ring re-runs the 3 kept frames with the new input, hidden, then one.
    EXPECT_EQ(step(8), 4u);
    EXPECT_EQ(std::vector<std::uint32_t>(g_av.end() - 4, g_av.end()),
              (std::vector<std::uint32_t>{8, 8, 8, 3}));
    // As if 8 had been pressed 3 frames before this one.
    EXPECT_EQ(g_game.sum, plain({1, 8, 8, 8, 8}).sum);
    EXPECT_EQ(g_game.frame, 5u);

    // After a slot load the input counts as changed, but the ring is empty again.
    ra::invalidate(ahead);
    EXPECT_EQ(step(8), 1u);
    EXPECT_EQ(step(9), 1u);
    EXPECT_EQ(step(9), 1u);
    EXPECT_EQ(step(1), 4u);
}

TEST_F(RunAheadTest, AdaptingAndTurningOff) {
    auto ahead = choose({{"run_ahead_enabled", "true"},
                         {"run_ahead_secondary_instance", "false"},
                         {"run_ahead_frames", "3"}});
    for (int i = 0; i < 1000; ++i) {
        ra::adapt(ahead, core_, 16ms, 16667us); // slow
        ra::adapt(ahead, core_, 1ms, 16667us);  // fast
    }
    EXPECT_EQ(ahead.frames, 3u);
    for (int i = 0; i < 120; ++i)
        ra::adapt(ahead, core_, 15ms, 16667us); // above 0.85 of the period
    EXPECT_EQ(ahead.frames, 2u);
    EXPECT_EQ(ahead.messages,
              std::vector<std::string>{"Run-ahead lowered to 2 frame(s) to keep the game smooth."});
    EXPECT_NE(log_text().find("run-ahead: too slow, down to 2 frame(s)\n"), std::string::npos);
    for (int i = 0; i < 240; ++i)
        ra::adapt(ahead, core_, 20ms, 16667us);
    EXPECT_EQ(ra::describe(ahead), "off");
    EXPECT_EQ(ahead.messages.back(),
              "Run-ahead turned off: this PC can't keep up with it in this game.");

    auto failing =
        choose({{"run_ahead_enabled", "true"}, {"run_ahead_secondary_instance", "false"}});
    g_states = false;
    ra::run_frame(failing, core_);
    EXPECT_EQ(ra::describe(failing), "off");
    EXPECT_EQ(failing.messages.back(),
              "Run-ahead turned off: the emulator couldn't keep up with it.");
    EXPECT_NE(log_text().find("run-ahead: couldn't save a state; turned off\n"), std::string::npos);
    EXPECT_EQ(fe::lock_state()->av_enable, 3u);
}

TEST_F(RunAheadTest, AFailedSecondInstanceKeepsTheFirstsCallbacksAndFallsBack) {
    // What the first instance registered; the test core registers all four while it loads.
    const auto time_cb = [](retro_usec_t) {};
    const auto display_cb = []() { return true; };
    std::uint8_t ram[4];
    {
        auto state = fe::lock_state();
        state->frame_time_callback = fe::FrameTimeCallback{time_cb, 1234};
        state->disk_control = fe::DiskControl{};
        state->ram_regions = {{ram, sizeof ram}};
        state->options.update_display = display_cb;
    }
    vt::retro_common::Launch launch;
    launch.core = vt::test::tree_path(VT_TEST_CORES) + "/full_libretro.so";
    launch.settings = {{"run_ahead_enabled", "true"}};
    // The copy starts at its frame 0 and refuses our 8-byte state.
    auto ahead = ra::from_settings(launch, core_, {"/g/game.gb", std::nullopt}, true);
    EXPECT_EQ(ra::describe(ahead), "\nrun-ahead 1 (one instance)");
    EXPECT_NE(log_text().find("run-ahead: no second instance (the second instance can't load the "
                              "first's state), using one\n"),
              std::string::npos);
    auto state = fe::lock_state();
    ASSERT_TRUE(state->frame_time_callback);
    EXPECT_EQ(state->frame_time_callback->callback, +time_cb);
    EXPECT_EQ(state->frame_time_callback->reference, 1234);
    ASSERT_TRUE(state->disk_control);
    EXPECT_EQ(state->disk_control->get_num_images, nullptr);
    EXPECT_EQ(state->ram_regions, (std::vector<fe::RamRegion>{{ram, sizeof ram}}));
    EXPECT_EQ(state->options.update_display, +display_cb);
    // The copy lies in a folder of this process in the private run-time folder.
    const fs::path folder = dir_ / "vantrel" / ("vantrel-retro-" + std::to_string(getpid()));
    EXPECT_TRUE(fs::exists(folder / "full_libretro_secondary.so"));
    struct stat info {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(RunAheadTest, ALinkInPlaceOfThePrivateFolderIsNotFollowed) {
    fs::create_directories(dir_ / "elsewhere");
    fs::create_directories(dir_ / "vantrel");
    const fs::path folder = dir_ / "vantrel" / ("vantrel-retro-" + std::to_string(getpid()));
    fs::create_directory_symlink(dir_ / "elsewhere", folder);
    auto second = ra::open_second_instance(vt::test::tree_path(VT_TEST_CORES) + "/full_libretro.so",
                                           {"/g/game.gb", std::nullopt}, {});
    EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
    EXPECT_FALSE(fs::is_symlink(folder));
    // An empty state at the copy's frame 0 is accepted: the second instance is open.
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE((*second)->module, nullptr);
}

} // namespace
