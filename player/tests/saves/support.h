// A scratch folder, the player's log in it, and an in-process core whose memory areas and state
// the test sets.
#pragma once

#include "frontend/core.h"
#include "log/log.h"

#include <libretro.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vt_saves_test {
namespace fs = std::filesystem;

// libretro's callbacks are plain function pointers with no context argument, so the lambdas can't
// capture anything. The data is therefore static and shared by all cores that make() returns.
struct FakeCore {
    static inline std::vector<std::uint8_t> sram, rtc, state;
    static inline bool serialize_ok = true;
    static inline std::vector<std::uint8_t> received; // the last unserialised bytes
    static inline int unserialize_calls = 0;

    static vt::retro_player::frontend::LibretroCore make() {
        vt::retro_player::frontend::LibretroCore core; // no module: nothing to free
        core.retro_get_memory_size = [](unsigned id) -> std::size_t {
            return id == RETRO_MEMORY_SAVE_RAM ? sram.size()
                   : id == RETRO_MEMORY_RTC    ? rtc.size()
                                               : 0;
        };
        // The pointer leads into the vector itself: writes through it reach the test's data, and
        // resizing the vector can invalidate it. An empty area gives null explicitly, since data()
        // of an empty vector needn't be null.
        core.retro_get_memory_data = [](unsigned id) -> void* {
            auto& area = id == RETRO_MEMORY_SAVE_RAM ? sram : rtc;
            return area.empty() ? nullptr : area.data();
        };
        core.retro_serialize_size = []() -> std::size_t { return state.size(); };
        core.retro_serialize = [](void* data, std::size_t size) {
            // A buffer larger than the state is accepted, and the bytes beyond the state are left
            // as they were.
            if (!serialize_ok || size < state.size()) return false;
            std::copy(state.begin(), state.end(), static_cast<std::uint8_t*>(data));
            return true;
        };
        core.retro_unserialize = [](const void* data, std::size_t size) {
            ++unserialize_calls;
            const auto* p = static_cast<const std::uint8_t*>(data);
            // Copies the bytes, because the caller's buffer may be gone by the time a test looks
            // at them.
            received.assign(p, p + size);
            return true;
        };
        return core;
    }
    // The statics outlive a test, so without this one test's state and counters would leak into
    // the next.
    static void reset() {
        sram.clear();
        rtc.clear();
        state.clear();
        received.clear();
        serialize_ok = true;
        unserialize_calls = 0;
    }
};

class Scratch : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the Xs, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/vt-saves-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The log lies inside the scratch folder, so a test finds only its own lines in
        // log_text().
        vt::retro_player::log::open((dir_ / "log").string());
        FakeCore::reset();
    }
    void TearDown() override {
        // Gives the owner's rights back first, since remove_all couldn't empty a folder that a
        // test had locked.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }
    std::string log_text() const { return read_text(dir_ / "log" / "vantrel-retro.log"); }
    static std::string read_text(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::vector<std::uint8_t> read_bytes(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
        fs::create_directories(path.parent_path());
        // The temporary stream closes at the end of this statement, so the bytes can be read back
        // by the next one.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    fs::path dir_;
};

} // namespace vt_saves_test
