// Core loading with the test core's variants and a non-core library: the 22 missing entry
// points, the interface version, empty system information, the extension list, game loading
// with and without data and its release; then frames run through the real callbacks, and the
// core's calls back into the environment from its disc-label and update-display functions.
#include "frontend/callbacks.h"
#include "frontend/core.h"
#include "frontend/state.h"
#include "log/log.h"
#include "tree_path.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

namespace {

namespace fs = std::filesystem;
namespace fe = vt::retro_player::frontend;
namespace co = vt::retro_player::core_options;

// The variant "full" gives "full_libretro.so" in the test core folder.
std::string core(const std::string& variant) {
    return vt::test::tree_path(VT_TEST_CORES) + "/" + variant + "_libretro.so";
}

// The order matters to the missing-entry test: the names before retro_run are those whose absence
// is noticed before the core is initialised, and from retro_run on the core has already run
// retro_init.
const char* const kEntryPoints[] = {"retro_api_version",
                                    "retro_get_system_info",
                                    "retro_set_environment",
                                    "retro_set_video_refresh",
                                    "retro_set_audio_sample",
                                    "retro_set_audio_sample_batch",
                                    "retro_set_input_poll",
                                    "retro_set_input_state",
                                    "retro_init",
                                    "retro_deinit",
                                    "retro_run",
                                    "retro_unload_game",
                                    "retro_get_system_av_info",
                                    "retro_set_controller_port_device",
                                    "retro_serialize_size",
                                    "retro_serialize",
                                    "retro_unserialize",
                                    "retro_load_game",
                                    "retro_get_memory_data",
                                    "retro_get_memory_size",
                                    "retro_cheat_reset",
                                    "retro_cheat_set"};

// Gives each test a fresh player state, an open log and a trace file in which the test core notes
// the calls it gets.
class CoreLoading : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vt-retro-core-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        trace_ = dir_ / "trace";
        // Set before any core is bound, since the core's first trace lines can come from
        // retro_init.
        setenv("VT_TEST_CORE_TRACE", trace_.c_str(), 1);
        vt::retro_player::log::open((dir_ / "log").string());
        // The state has to exist before a core is bound: the core calls the environment callback
        // while it loads, and without a state every command is refused. The option files are
        // looked for under "cfg".
        fe::init_state("/sys", "/saves", "/core.so",
                       co::set_paths(co::new_store({}), (dir_ / "cfg").string(), "/g/game.gb"), 60);
    }
    void TearDown() override {
        fe::drop_state();
        unsetenv("VT_TEST_CORE_TRACE");
        fs::remove_all(dir_);
    }
    // Returns the calls noted since the last reading: the file is removed afterwards, so each
    // check starts from an empty trace. No file gives an empty list, which is how the tests see
    // that nothing ran.
    std::vector<std::string> trace() {
        std::ifstream in(trace_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        fs::remove(trace_);
        return out;
    }
    // Whether the library is still mapped into the process.
    static bool loaded(const std::string& path) {
        // RTLD_NOLOAD gives a handle only for a library that is already mapped, so asking never
        // loads it.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        // A successful dlopen adds a reference even with RTLD_NOLOAD; without this the check
        // itself would keep the core mapped.
        if (handle) dlclose(handle);
        return handle != nullptr;
    }

    fs::path dir_;
    fs::path trace_;
};

TEST_F(CoreLoading, EachMissingEntryPointHasItsMessageAndFreesTheCore) {
    bool init_ran = false;
    for (const char* entry : kEntryPoints) {
        // Dropping the six characters of "retro_" turns "retro_run" into the variant "no_run", a
        // core that lacks just that function.
        const std::string path = core("no_" + std::string(entry).substr(6));
        const auto result = fe::bind_core_symbols(path);
        ASSERT_FALSE(result) << entry;
        EXPECT_EQ(result.error(), path + " isn't a libretro core (no " + entry + ")");
        EXPECT_FALSE(loaded(path)) << entry;
        // retro_init runs once retro_deinit is known, and a core that ran it is deinitialised.
        if (std::string(entry) == "retro_run") init_ran = true;
        // A missing retro_deinit, the tenth name, leaves the trace empty; a missing retro_run, the
        // eleventh, gives "init" and "deinit". A core that was initialised must be shut down
        // before it is unloaded, even when binding fails.
        const auto expected =
            init_ran ? std::vector<std::string>{"init", "deinit"} : std::vector<std::string>{};
        EXPECT_EQ(trace(), expected) << entry;
    }
}

TEST_F(CoreLoading, ANonCoreLibraryAndAMissingFileAreRefused) {
    // zlib loads without trouble, so the refusal comes from the first function looked up and not
    // from the loader.
    const auto libz = fe::bind_core_symbols("libz.so.1");
    ASSERT_FALSE(libz);
    EXPECT_EQ(libz.error(), "libz.so.1 isn't a libretro core (no retro_api_version)");
    // The user hears which emulator and what to do; no path, no loader's words.
    const std::string missing = (dir_ / "none_libretro.so").string();
    const std::string cut = (dir_ / "fceumm_libretro.so").string();
    // Only the four magic bytes of an ELF file, so the loader refuses it as cut short. The literal
    // is split because "\x7fELF" would take the E as another hex digit.
    std::ofstream(cut) << "\x7f"
                          "ELF";
    // The message names the emulator by its file name without "_libretro.so".
    for (const auto& [path, name] : {std::pair{missing, "none"}, std::pair{cut, "fceumm"}}) {
        const auto refused = fe::bind_core_symbols(path);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), std::string("Couldn't load the emulator ") + name +
                                       ". Get it again from the Online Updater, or remove it.");
    }
}

TEST_F(CoreLoading, AnotherInterfaceVersionIsRefusedBeforeInit) {
    const auto result = fe::bind_core_symbols(core("api2"));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "The emulator uses a libretro version the player doesn't know.");
    EXPECT_FALSE(loaded(core("api2")));
    // An empty trace means that neither retro_init nor retro_deinit ran for the refused version.
    EXPECT_EQ(trace(), std::vector<std::string>{});
}

TEST_F(CoreLoading, SystemInformationIsCopiedAndTheOptionsLoadedForItsName) {
    // The option file lies in a folder named after the core's library name, and has to be there
    // before binding, which is when it's read.
    fs::create_directories(dir_ / "cfg" / "VtTestCore");
    std::ofstream(dir_ / "cfg" / "VtTestCore" / "VtTestCore.opt") << "vt_test_region = \"PAL\"\n";
    auto full = fe::bind_core_symbols(core("full"));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->info.library_name, "VtTestCore");
    EXPECT_EQ(full->info.library_version, "1.0");
    EXPECT_EQ(full->info.valid_extensions, (std::vector<std::string>{"zip", "7z", "sfc"}));
    EXPECT_TRUE(full->info.block_extract);
    EXPECT_FALSE(full->game_loaded);
    {
        // The lock lasts only for this block, so it is free again when close_core runs the core's
        // own code.
        auto s = fe::lock_state();
        // The values were there before the core's first definitions.
        EXPECT_STREQ(co::get_value(s->options, "vt_test_region"), "PAL");
        EXPECT_EQ(s->options.categories.size(), 2u);
    }
    // Closing by hand shuts the core down at once, while the object is still in scope.
    fe::close_core(*full);
    EXPECT_EQ(trace(), (std::vector<std::string>{"init", "deinit"}));

    // Empty information: the option files of the empty core name lie in the config folder.
    std::ofstream(dir_ / "cfg" / ".opt") << "vt_test_region = \"NTSC\"\n";
    // This core gives no system information; the fields must come out as empty strings and an
    // empty list.
    auto empty = fe::bind_core_symbols(core("nullinfo"));
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(empty->info.library_name, "");
    EXPECT_EQ(empty->info.library_version, "");
    EXPECT_TRUE(empty->info.valid_extensions.empty());
    // The temporary lock lives to the end of the statement, so the text is compared while the
    // state is still held.
    EXPECT_STREQ(co::get_value(fe::lock_state()->options, "vt_test_region"), "NTSC");
}

TEST_F(CoreLoading, LoadingAGameAndReleasingIt) {
    {
        auto c = fe::bind_core_symbols(core("full"));
        ASSERT_TRUE(c);
        // The trace repeats the size, so "load data 300" shows that the bytes reached the core
        // with their length.
        const std::vector<std::uint8_t> bytes(300, 1);
        ASSERT_TRUE(fe::load_game(*c, "/g/game.gb", bytes));
        EXPECT_TRUE(c->game_loaded);
    }
    // After loading, all four ports are set to device 1, the libretro joypad. Leaving the scope
    // releases the core: the game is unloaded first, then the core is deinitialised.
    EXPECT_EQ(trace(), (std::vector<std::string>{"init", "load data 300", "port 0 1", "port 1 1",
                                                 "port 2 1", "port 3 1", "unload", "deinit"}));
    {
        auto c = fe::bind_core_symbols(core("full"));
        ASSERT_TRUE(c);
        // Without bytes the core gets the path alone, traced as "nodata 0". A failed load leaves
        // game_loaded false, so the release below must not call unload.
        const auto bad = fe::load_game(*c, "/g/bad.gb", std::nullopt);
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error(),
                  "The emulator couldn't open this game (a bad or unsupported file?).");
        EXPECT_FALSE(c->game_loaded);
        // The length 6 keeps the null byte inside the string. A C string would end there and name
        // another file, so the name is refused; the trace holds one load only, from the call
        // before.
        const auto nul = fe::load_game(*c, std::string("/g/a\0b", 6), std::nullopt);
        ASSERT_FALSE(nul);
        EXPECT_EQ(nul.error(), "Bad file name");
    }
    EXPECT_EQ(trace(), (std::vector<std::string>{"init", "load nodata 0", "deinit"}));
}

TEST_F(CoreLoading, FramesFillTheStateThroughTheCallbacks) {
    auto c = fe::bind_core_symbols(core("full"));
    ASSERT_TRUE(c);
    ASSERT_TRUE(fe::load_game(*c, "/g/game.gb", std::nullopt));
    // Asked for only after the game is loaded. The core's two regions have 64 and 32 bytes, and
    // the first is the memory that the core itself reports as system RAM.
    const auto regions = fe::ram_regions();
    ASSERT_TRUE(regions);
    ASSERT_EQ(regions->size(), 2u);
    EXPECT_EQ(regions->at(0).length, 64u);
    EXPECT_EQ(regions->at(1).length, 32u);
    EXPECT_EQ(regions->at(0).pointer, c->retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM));

    // Set before the first frame, so that the core draws in RGB565 and the pixels below have gone
    // through the conversion.
    ASSERT_TRUE(co::set_value(fe::lock_state()->options, "vt_test_format", "rgb565"));
    fe::FrameInput input;
    // Bits 0 and 9 are set, the libretro B and X buttons of the first pad; the core must see the
    // same mask.
    input.pad_buttons[0] = 0x0201;
    input.pad_axes[0][0] = -1234;
    // The size before the first frame is kept too, so five frames give six entries, growing by 4
    // from 0 to 20.
    std::vector<std::size_t> state_sizes{c->retro_serialize_size()};
    for (int frame = 1; frame <= 5; ++frame) {
        // Hands in the input before the core runs. The outer optional is empty without a state;
        // the inner one holds the core's frame time.
        const auto frame_time = fe::set_frame_input(input, false);
        ASSERT_TRUE(frame_time && *frame_time);
        // One frame at 60 a second in microseconds: 1000000 / 60 = 16666.67, rounded up.
        EXPECT_EQ((*frame_time)->reference, 16667);
        // Checked ahead of every run, so the core's shutdown request can only come from the fifth
        // and last frame.
        EXPECT_FALSE(fe::lock_state()->shutdown_requested);
        c->retro_run();
        state_sizes.push_back(c->retro_serialize_size());
        // Taken once the core's functions have returned, because their callbacks work on this same
        // state. It is released at the end of each pass, before the core runs again.
        auto s = fe::lock_state();
        EXPECT_TRUE(s->frame_ready);
        // Four left and right pairs, the same after every frame: samples from earlier frames must
        // not pile up.
        EXPECT_EQ(s->audio_samples, (std::vector<std::int16_t>{1, -1, 10, -10, 20, -20, 30, -30}));
        // The strength follows the frame number, 300 in frame 3, so a stale value would show.
        EXPECT_EQ(s->rumble[0][0], frame * 100);
        if (frame == 3) {
            // Geometry and then AV information in one frame: both are pending; the AV
            // information is the one the run loop takes.
            ASSERT_TRUE(s->pending_av_info);
            EXPECT_EQ(s->pending_av_info->timing.sample_rate, 44100.0);
        }
    }
    EXPECT_EQ(state_sizes, (std::vector<std::size_t>{0, 4, 8, 12, 16, 20}));
    EXPECT_TRUE(fe::lock_state()->shutdown_requested);
    // Two rows of four pixels in 0xAARRGGBB form with full alpha. The five red bits of an RGB565
    // pixel widen from 31 to 255, so pure red becomes 0xFFFF0000.
    const auto frame = fe::copy_last_frame();
    EXPECT_EQ(frame.width, 4u);
    EXPECT_EQ(frame.height, 2u);
    EXPECT_EQ(frame.pixels,
              (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFFFF0000, 0xFF000000, 0xFF000000,
                                          0xFFFFFFFF, 0xFFFF0000, 0xFF000000, 0xFF000000}));
    // The core exports what it read through the input callbacks as plain variables, looked up here
    // by name.
    auto* mask = static_cast<std::int16_t*>(dlsym(c->module, "vt_test_seen_mask"));
    auto* axis = static_cast<std::int16_t*>(dlsym(c->module, "vt_test_seen_axis"));
    ASSERT_TRUE(mask && axis);
    EXPECT_EQ(*mask, 0x0201);
    EXPECT_EQ(*axis, -1234);
    EXPECT_TRUE(fe::analog_read()[0]);

    // Read while the log is still open, so lines must reach the file as they are written. Info and
    // error lines are kept with their level; debug lines are dropped.
    std::ifstream in(dir_ / "log" / "vantrel-retro.log");
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(log.find("core info: frame 5\n"), std::string::npos);
    EXPECT_NE(log.find("core error: frame 5 error\n"), std::string::npos);
    EXPECT_EQ(log.find("debug"), std::string::npos);
}

TEST_F(CoreLoading, TheCoreMayCallTheEnvironmentFromDiscAndDisplayFunctions) {
    auto c = fe::bind_core_symbols(core("full"));
    ASSERT_TRUE(c);
    fe::DiskControl disks;
    retro_core_options_update_display_callback_t update = nullptr;
    {
        // Only copies of the function pointers leave this block, so the lock is gone before the
        // core is called.
        auto s = fe::lock_state();
        ASSERT_TRUE(s->disk_control);
        disks = *s->disk_control;
        update = s->options.update_display;
    }
    ASSERT_TRUE(update);
    // Copied out and called without the lock; a lock held here would never come back.
    auto calls = std::async(std::launch::async, [&] {
        const auto labels =
            fe::disc_labels(disks.get_image_path, disks.get_image_label, 0, disks.get_num_images());
        update();
        return labels;
    });
    // get() would wait without limit, so it is reached only once the result is there.
    ASSERT_EQ(calls.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The images are counted from 0, so the third, index 2, falls back to its number as "Disc 3".
    EXPECT_EQ(calls.get(), (std::vector<std::string>{"Opening disc", "Track (Disc 2)", "Disc 3"}));
    EXPECT_EQ(*static_cast<unsigned*>(dlsym(c->module, "vt_test_seen_language")),
              unsigned(RETRO_LANGUAGE_ENGLISH));
    // The core's own call into the environment was answered with true while the player was calling
    // the core.
    EXPECT_EQ(*static_cast<int*>(dlsym(c->module, "vt_test_seen_env_answer")), 1);
    EXPECT_EQ(fe::lock_state()->options.hidden, (std::set<std::string>{"vt_test_hidden"}));
}

TEST_F(CoreLoading, TheBasicDiskInterfaceAfterTheExtendedOneLeavesOnlyNumbers) {
    auto c = fe::bind_core_symbols(core("basic_disks"));
    ASSERT_TRUE(c);
    fe::DiskControl disks;
    {
        auto s = fe::lock_state();
        ASSERT_TRUE(s->disk_control);
        // Copied out for the same reason as above: get_num_images below is the core's code.
        disks = *s->disk_control;
    }
    // The basic interface has no such functions, so those of the extended one registered earlier
    // must be gone, not left behind.
    EXPECT_EQ(disks.get_image_label, nullptr);
    EXPECT_EQ(disks.get_image_path, nullptr);
    EXPECT_EQ(disks.set_initial_image, nullptr);
    ASSERT_NE(disks.get_num_images, nullptr);
    // With both functions null, each label is made from the index alone, the index plus one.
    EXPECT_EQ(
        fe::disc_labels(disks.get_image_path, disks.get_image_label, 0, disks.get_num_images()),
        (std::vector<std::string>{"Disc 1", "Disc 2", "Disc 3"}));
}

} // namespace
