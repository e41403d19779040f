// Code cheats handed to a core of the test's own, and memory cheats over RAM regions of the
// test's own (64 and 32 bytes end to end), with the worked examples of the arithmetic.
#include "../support/logged_folder.h"
#include "cheats/cheats.h"
#include "frontend/state.h"
#include "log/log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
namespace ch = vt::retro_player::cheats;
namespace fe = vt::retro_player::frontend;
namespace co = vt::retro_player::core_options;

std::vector<std::string> calls;
std::uint8_t fallback_ram[16];
std::size_t fallback_size = sizeof fallback_ram;

void cheat_reset() {
    calls.push_back("reset");
}
void cheat_set(unsigned index, bool enabled, const char* code) {
    calls.push_back(std::to_string(index) + (enabled ? " on " : " off ") + code);
}
void* memory_data(unsigned id) {
    return id == RETRO_MEMORY_SYSTEM_RAM ? fallback_ram : nullptr;
}
std::size_t memory_size(unsigned id) {
    return id == RETRO_MEMORY_SYSTEM_RAM ? fallback_size : 0;
}

ch::CheatEntry code(const std::string& text, bool enable = true) {
    ch::CheatEntry c;
    c.code = text;
    c.enable = enable;
    return c;
}
ch::CheatEntry memory(std::uint32_t type, std::uint32_t address, std::uint32_t value,
                      std::uint32_t size = 3, bool enable = true) {
    ch::CheatEntry c;
    c.handler = 1;
    c.enable = enable;
    c.cheat_type = type;
    c.address = address;
    c.value = value;
    c.memory_search_size = size;
    return c;
}

class Cheats : public vt::player_test::LoggedFolder {
  protected:
    Cheats() : LoggedFolder("vt-retro-cheats") {}
    void SetUp() override {
        LoggedFolder::SetUp();
        if (HasFatalFailure()) return;
        fe::init_state("/sys", "/saves", "/core.so",
                       co::set_paths(co::new_store({}), (dir_ / "cfg").string(), "/g/game.gb"), 60);
        std::memset(a_, 0, sizeof a_);
        std::memset(b_, 0, sizeof b_);
        std::memset(fallback_ram, 0, sizeof fallback_ram);
        fallback_size = sizeof fallback_ram;
        fe::lock_state()->ram_regions = {{a_, sizeof a_}, {b_, sizeof b_}};
        core_.retro_cheat_reset = cheat_reset;
        core_.retro_cheat_set = cheat_set;
        core_.retro_get_memory_data = memory_data;
        core_.retro_get_memory_size = memory_size;
        calls.clear();
    }
    void TearDown() override {
        fe::drop_state();
        LoggedFolder::TearDown();
    }
    void run(std::vector<ch::CheatEntry> list) {
        cheats_.cheats = std::move(list);
        ch::apply_memory_cheats(cheats_, core_);
    }
    std::uint8_t a_[64];
    std::uint8_t b_[32];
    fe::LibretroCore core_;
    ch::PlayerCheats cheats_;
};

TEST_F(Cheats, CodeCheatsAreNumberedInOrder) {
    ch::PlayerCheats list;
    list.cheats = {code("AAAA-0000"), code("off", false),
                   memory(1, 0, 1),   code(std::string("B\0B", 3)),
                   code(""),          code("CCCC-2222")};
    ch::apply(list, core_); // no file: the core isn't touched
    EXPECT_TRUE(calls.empty());
    list.file = "/cheats/VtTestCore/game.cht";
    ch::apply(list, core_);
    // The code with a NUL uses up number 1; disabled, empty and memory cheats get none.
    EXPECT_EQ(calls, (std::vector<std::string>{"reset", "0 on AAAA-0000", "2 on CCCC-2222"}));
    calls.clear();
    list.cheats.clear();
    ch::apply(list, core_); // an empty list still resets
    EXPECT_EQ(calls, (std::vector<std::string>{"reset"}));
}

TEST_F(Cheats, LoadingAndReloadingTheGamesFile) {
    namespace rc = vt::retro_common;
    core_.info.library_name = "VtTestCore";
    rc::Launch launch;
    launch.rom = "/games/Some Game.zip";
    const fs::path file = dir_ / "cheats" / "VtTestCore" / "Some Game.cht";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "cheats = \"3\"\n"
                           "cheat0_code = \"AAAA\"\ncheat0_enable = \"true\"\n"
                           "cheat1_code = \"BBBB\"\n"
                           "cheat2_handler = \"1\"\ncheat2_address = \"5\"\n"
                           "cheat2_value = \"0x42\"\ncheat2_enable = \"true\"\n";

    // No cheat folder: no file, the core untouched, and a reload does nothing.
    auto none = ch::load(launch, core_);
    EXPECT_FALSE(none.file);
    ch::reload(none, core_);
    EXPECT_TRUE(calls.empty());

    // Without apply_cheats_after_load the list is counted and dropped; the core is still reset.
    launch.cheatsDir = (dir_ / "cheats").string();
    auto off = ch::load(launch, core_);
    EXPECT_EQ(off.file, file.string());
    EXPECT_TRUE(off.cheats.empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"reset"}));
    EXPECT_NE(log_text().find("cheats: 3 in " + file.string()), std::string::npos) << log_text();

    // Only "true" keeps it: cheat 0 reaches the core, the memory cheat writes in a frame.
    for (const char* value : {"1", "yes", "True"}) {
        launch.settings["apply_cheats_after_load"] = value;
        EXPECT_TRUE(ch::load(launch, core_).cheats.empty()) << value;
    }
    calls.clear();
    launch.settings["apply_cheats_after_load"] = "true";
    auto on = ch::load(launch, core_);
    EXPECT_EQ(calls, (std::vector<std::string>{"reset", "0 on AAAA"}));
    ch::apply_memory_cheats(on, core_);
    EXPECT_EQ(a_[5], 0x42);

    // The library switched the second code cheat on: the reload counts every enabled entry.
    std::ofstream(file, std::ios::app) << "cheat1_enable = \"1\"\n";
    calls.clear();
    ch::reload(off, core_);
    EXPECT_EQ(off.cheats.size(), 3u);
    EXPECT_EQ(calls, (std::vector<std::string>{"reset", "0 on AAAA", "1 on BBBB"}));
    EXPECT_NE(log_text().find("cheats: 3 on"), std::string::npos);

    // A file gone, or one that can't be read: an empty list, the core's cheats reset, no count.
    fs::remove(file);
    fs::create_directory(file); // a folder where the file was
    calls.clear();
    ch::reload(off, core_);
    EXPECT_TRUE(off.cheats.empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"reset"}));
    EXPECT_NE(log_text().find("cheats: 0 on"), std::string::npos);
    const auto lines = [&] {
        const std::string text = log_text();
        return std::count(text.begin(), text.end(), '\n');
    };
    const auto before = lines();
    calls.clear();
    EXPECT_TRUE(ch::load(launch, core_).cheats.empty());
    EXPECT_EQ(calls, (std::vector<std::string>{"reset"}));
    EXPECT_EQ(lines(), before) << log_text();
}

TEST_F(Cheats, RepeatsMoveValueAndAddress) {
    // 254 at 10, then (254 + 1) mod 255 = 0 at 12, then 1 at 14.
    auto set = memory(1, 10, 254);
    set.repeat_count = 3;
    set.repeat_add_to_value = 1;
    set.repeat_add_to_address = 2;
    std::memset(a_, 0xAA, sizeof a_);
    run({set});
    EXPECT_EQ(a_[10], 254);
    EXPECT_EQ(a_[11], 0xAA);
    EXPECT_EQ(a_[12], 0);
    EXPECT_EQ(a_[14], 1);
    EXPECT_EQ(a_[16], 0xAA);

    // Addresses wrap at the end of the whole space (96 bytes): 94, 95 then 0 and 1 as 16 bits.
    std::memset(a_, 0, sizeof a_);
    auto wide = memory(1, 94, 0x1234, 4);
    wide.repeat_count = 2;
    run({wide});
    EXPECT_EQ(b_[30], 0x34);
    EXPECT_EQ(b_[31], 0x12);
    EXPECT_EQ(a_[0], 0x34);
    EXPECT_EQ(a_[1], 0x12);

    // 32 bits: the value step is mod 4294967295, so only the sum 4294967295 turns to 0.
    std::memset(a_, 0xAA, sizeof a_);
    auto all = memory(1, 20, 0xFFFFFFFE, 5);
    all.repeat_count = 2;
    all.repeat_add_to_value = 1;
    all.repeat_add_to_address = 1;
    run({all});
    EXPECT_EQ(std::vector<int>(a_ + 20, a_ + 29),
              (std::vector<int>{0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xAA}));
}

TEST_F(Cheats, KindsSizesAndRegions) {
    struct Case {
        const char* name;
        ch::CheatEntry cheat;
        std::vector<std::pair<std::size_t, std::uint8_t>> before, after; // flat address, byte
    };
    const std::vector<Case> cases = {
        {"increase wraps", memory(2, 5, 2), {{5, 0xFF}}, {{5, 0x01}}},
        {"decrease wraps", memory(3, 5, 1), {{5, 0x00}}, {{5, 0xFF}}},
        {"16 bits across the regions",
         memory(2, 63, 1, 4),
         {{63, 0xFF}, {64, 0x12}},
         {{63, 0x00}, {64, 0x13}}},
        {"32 bits across the regions",
         memory(1, 62, 0x44332211, 5),
         {},
         {{62, 0x11}, {63, 0x22}, {64, 0x33}, {65, 0x44}}},
        {"past the end writes nothing", memory(1, 96, 7), {{0, 9}}, {{0, 9}}},
        {"the top byte of 16 bits is dropped past the end",
         memory(1, 95, 0x0707, 4),
         {},
         {{95, 7}, {0, 0}}},
        {"size 9 is a byte", memory(1, 3, 0x1FF, 9), {{4, 5}}, {{3, 0xFF}, {4, 5}}},
        {"kind 0 does nothing", memory(0, 3, 1), {{3, 2}}, {{3, 2}}},
        {"one bit through the bit mask",
         [] {
             auto c = memory(1, 8, 0xFF, 0);
             c.address_bit_position = 0x04;
             return c;
         }(),
         {{8, 0x00}},
         {{8, 0x04}}},
        // The mask quirk: each write makes m the complement of its highest bit, and b
        // shifts by m mod 32 (30, then 31: out of the byte), so b becomes m and moves on.
        {"bits over three bytes",
         [] {
             auto c = memory(1, 10, 1, 0);
             c.address_bit_position = 0x01;
             c.repeat_count = 3;
             return c;
         }(),
         {{10, 0xFF}, {11, 0xFF}, {12, 0xFF}},
         {{10, 0xFF}, {11, 0x01}, {12, 0x81}}},
    };
    for (const Case& c : cases) {
        std::memset(a_, 0, sizeof a_);
        std::memset(b_, 0, sizeof b_);
        const auto byte = [&](std::size_t at) -> std::uint8_t& {
            return at < sizeof a_ ? a_[at] : b_[at - sizeof a_];
        };
        for (const auto& [at, value] : c.before)
            byte(at) = value;
        run({c.cheat});
        for (const auto& [at, value] : c.after)
            EXPECT_EQ(byte(at), value) << c.name << " at " << at;
    }
}

TEST_F(Cheats, ConditionsDecideOnTheNextEnabledEntry) {
    a_[0] = 5;
    // A failing condition skips the next enabled entry; disabled ones between don't absorb it.
    run({memory(4, 0, 6), memory(1, 1, 1, 3, false), code("core's"), memory(1, 2, 1),
         memory(1, 3, 1)});
    EXPECT_EQ(a_[1], 0);
    EXPECT_EQ(a_[2], 0);
    EXPECT_EQ(a_[3], 1);
    struct Case {
        std::uint32_t type, value;
        bool runs;
    };
    for (const Case& c : {Case{4, 5, true}, Case{5, 5, false}, Case{5, 4, true}, Case{6, 4, true},
                          Case{6, 5, false}, Case{7, 6, true}, Case{7, 5, false}}) {
        a_[9] = 0;
        run({memory(c.type, 0, c.value), memory(1, 9, 1)});
        EXPECT_EQ(a_[9], c.runs ? 1 : 0) << c.type << " " << c.value;
    }
    // A byte outside every region reads as 0.
    run({memory(4, 500, 0), memory(1, 9, 2)});
    EXPECT_EQ(a_[9], 2);
}

TEST_F(Cheats, WithoutMemoryMapsTheSystemRam) {
    fe::lock_state()->ram_regions.clear();
    run({memory(1, 3, 0x42)});
    EXPECT_EQ(fallback_ram[3], 0x42);
    fallback_size = 0; // no system RAM: no memory cheats
    run({memory(1, 4, 0x42)});
    EXPECT_EQ(fallback_ram[4], 0);
}

TEST_F(Cheats, AHugeRepeatCountIsCutAndLoggedOnce) {
    auto flood = memory(2, 0, 1);
    flood.repeat_count = 4000000000u;
    flood.repeat_add_to_address = 0; // every write on the same byte: 65536 increments
    auto bits = memory(1, 20, 1, 1);
    bits.address_bit_position = 3;
    bits.repeat_count = 4000000000u;
    bits.repeat_add_to_address = 4000000000u; // the address step too is bounded
    const auto start = std::chrono::steady_clock::now();
    run({flood, bits});
    run({flood, bits});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The increase reads once and writes current + 1 each time: one write or 65536 alike.
    EXPECT_EQ(a_[0], 2);
    const std::string text = log_text();
    EXPECT_NE(text.find("cheats: repeat count of cheat 0 cut to 65536"), std::string::npos);
    EXPECT_NE(text.find("cheats: repeat count of cheat 1 cut to 65536"), std::string::npos);
    std::size_t lines = 0;
    for (auto at = text.find("cut to"); at != std::string::npos; at = text.find("cut to", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u) << text; // once each, not every frame
}

} // namespace
