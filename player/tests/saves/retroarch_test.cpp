// Save files shared with RetroArch 1.14 (Debian's, run with null drivers): its compressed state
// and its battery save of the generated Game Boy image load into the player on Debian's gambatte,
// and a raw state the player wrote loads in RetroArch.
#include "frontend/state.h"
#include "saves/saves.h"
#include "support.h"
#include "test_roms.h"

#include <base/paths.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <map>

extern char** environ;

namespace vt_saves_test {
namespace {

namespace fe = vt::retro_player::frontend;
namespace saves = vt::retro_player::saves;

const std::string kGambatte = std::string(VT_LIBRETRO_CORES) + "/gambatte_libretro.so";

class RetroArchFiles : public Scratch {
  protected:
    void SetUp() override {
        Scratch::SetUp();
        rom_ = (dir_ / "Probe.gb").string();
        ASSERT_TRUE(vt::test_roms::write_file(rom_, vt::test_roms::game_boy()));
        ASSERT_TRUE(fs::exists(kGambatte)) << "run scripts/install-deps.sh";
        ASSERT_TRUE(fs::exists("/usr/bin/retroarch")) << "run scripts/install-deps.sh";
    }
    void TearDown() override {
        core_.reset();
        fe::drop_state();
        Scratch::TearDown();
    }

    // RetroArch on the game for `frames` frames; its verbose log.
    std::string retroarch(unsigned frames, const std::map<std::string, std::string>& extra) {
        std::map<std::string, std::string> config = {
            {"video_driver", "null"},
            {"audio_driver", "null"},
            {"input_driver", "null"},
            {"joypad_driver", "null"},
            {"menu_driver", "null"},
            {"video_vsync", "false"},
            {"audio_sync", "false"},
            {"config_save_on_exit", "false"},
            {"libretro_directory", VT_LIBRETRO_CORES}, // RetroArch finds the core's .info by it
            {"libretro_info_path", "/usr/share/libretro/info"},
            {"savefile_directory", (dir_ / "ra-saves").string()},
            {"savestate_directory", (dir_ / "ra-states").string()},
            {"system_directory", (dir_ / "system").string()},
            {"sort_savefiles_enable", "false"}, // else in a folder per core
            {"sort_savestates_enable", "false"},
        };
        for (const auto& [k, v] : extra)
            config[k] = v;
        std::ofstream out(dir_ / "ra.cfg");
        for (const auto& [k, v] : config)
            out << k << " = \"" << v << "\"\n";
        out.close();
        fs::create_directories(dir_ / "home");
        const std::string log = (dir_ / "ra.log").string();
        std::vector<std::string> arguments = {"/usr/bin/retroarch",
                                              "--config",
                                              (dir_ / "ra.cfg").string(),
                                              "-L",
                                              kGambatte,
                                              "-v",
                                              "--log-file=" + log,
                                              "--max-frames=" + std::to_string(frames),
                                              rom_};
        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"HOME=" + (dir_ / "home").string()};
        for (char** e = environ; *e; ++e)
            if (!std::string_view(*e).starts_with("HOME=") &&
                !std::string_view(*e).starts_with("DISPLAY="))
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n"
                                                                   << read_text(log);
        return read_text(log);
    }

    // gambatte in this process with the game loaded.
    fe::LibretroCore& player_core() {
        fe::init_state((dir_ / "system").string(), (dir_ / "saves").string(), kGambatte, {}, 60);
        auto bound = fe::bind_core_symbols(kGambatte);
        EXPECT_TRUE(bound) << bound.error();
        core_ = std::make_unique<fe::LibretroCore>(std::move(*bound));
        const auto bytes = read_bytes(rom_);
        EXPECT_TRUE(fe::load_game(*core_, rom_, bytes));
        return *core_;
    }
    // The picture of the last of `frames` more frames.
    static std::vector<std::uint32_t> picture_after(const fe::LibretroCore& core, int frames) {
        for (int i = 0; i < frames; ++i)
            core.retro_run();
        return fe::lock_state()->frame_pixels;
    }
    std::vector<std::uint8_t> serialize(const fe::LibretroCore& core) {
        std::vector<std::uint8_t> state(core.retro_serialize_size());
        EXPECT_TRUE(core.retro_serialize(state.data(), state.size()));
        return state;
    }

    std::string rom_;
    std::unique_ptr<fe::LibretroCore> core_;
};

TEST_F(RetroArchFiles, ItsCompressedStateAndBatterySaveLoadIntoThePlayer) {
    fs::create_directories(dir_ /
                           "ra-saves"); // RetroArch uses its own folders when these are missing
    fs::create_directories(dir_ / "ra-states");
    retroarch(120, {{"savestate_auto_save", "true"}, {"savestate_file_compression", "true"}});
    const auto state = read_bytes(dir_ / "ra-states" / "Probe.state.auto");
    ASSERT_GT(state.size(), 8u);
    EXPECT_EQ(std::string(state.begin(), state.begin() + 6), "#RZIPv");
    const auto srm = read_bytes(dir_ / "ra-saves" / "Probe.srm");
    ASSERT_EQ(srm.size(), 8192u);
    ASSERT_EQ(srm[0], 0x42);

    fe::LibretroCore& core = player_core();
    // The battery save: the player reads RetroArch's .srm of the same game before any frame ran.
    auto tracker = saves::open((dir_ / "ra-saves").string(), (dir_ / "states").string(), rom_, 0);
    saves::load_memory(tracker, core);
    const auto* sram =
        static_cast<const std::uint8_t*>(core.retro_get_memory_data(RETRO_MEMORY_SAVE_RAM));
    ASSERT_NE(sram, nullptr);
    EXPECT_EQ(sram[0], 0x42);

    // The state, as a slot: RetroArch kept frame 120, so the next frame is our own frame 121
    // (the game shows a new palette every frame).
    const auto own = picture_after(core, 121);
    write_bytes(vt::retro_common::state_file_paths((dir_ / "states").string(), rom_, 4).state,
                state);
    ASSERT_TRUE(vt::retro_player::read_state_file(tracker, core, 4));
    EXPECT_EQ(picture_after(core, 1), own);
    EXPECT_NE(picture_after(core, 1), own); // a frame on: another palette, so the match tells
}

TEST_F(RetroArchFiles, APlayersRawStateLoadsInRetroArch) {
    fe::LibretroCore& core = player_core();
    const auto before = picture_after(core, 1200);
    const auto tracker =
        saves::open((dir_ / "saves").string(), (dir_ / "states").string(), rom_, 0);
    ASSERT_TRUE(saves::save_state(tracker, core, 2, {}));
    const auto ours =
        read_bytes(vt::retro_common::state_file_paths((dir_ / "states").string(), rom_, 2).state);
    ASSERT_EQ(ours, serialize(core)); // raw: no container
    const auto next = picture_after(core, 1);
    ASSERT_NE(next, before);

    const fs::path auto_state = dir_ / "ra-states" / "Probe.state.auto";
    fs::create_directories(dir_ / "ra-saves");
    // RetroArch loads an automatic state in a task of its own after the game starts and saves
    // one when it quits: enough frames let the task end first (quitting while it runs can also
    // crash RetroArch 1.14).
    constexpr unsigned kFrames = 600;
    write_bytes(auto_state, ours);
    const std::string log =
        retroarch(kFrames, {{"savestate_auto_load", "true"}, {"savestate_auto_save", "true"}});
    EXPECT_NE(log.find("Loading state \"" + auto_state.string() + "\""), std::string::npos) << log;
    EXPECT_EQ(log.find("Failed to load state"), std::string::npos) << log;
    // RetroArch went on from our state: what it saved on quitting is ours some frames on (how
    // many depends on when its task ended). The game started here 1,201 frames before our state,
    // so a RetroArch that ignored it could not reach such a state in 600 frames.
    const auto theirs = saves::unpack_state(read_bytes(auto_state), ours.size());
    ASSERT_TRUE(theirs);
    ASSERT_TRUE(core.retro_unserialize(ours.data(), ours.size()));
    bool found = false;
    for (unsigned k = 0; k <= kFrames && !found; ++k) {
        found = serialize(core) == *theirs;
        core.retro_run();
    }
    EXPECT_TRUE(found) << "RetroArch's state is none of ours " << kFrames << " frames on";
}

} // namespace
} // namespace vt_saves_test
