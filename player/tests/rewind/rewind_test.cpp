// Rewind settings and history over an in-process core whose state the test sets.
#include "../support/logged_folder.h"
#include "log/log.h"
#include "rewind/rewind.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {
namespace rw = vt::retro_player::rewind;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes g_state;
Bytes g_loaded;
int g_loads = 0;
// Counts how often the core is asked for its size, which can be costly in a real core.
int g_size_asks = 0;

vt::retro_player::frontend::LibretroCore fake_core() {
    vt::retro_player::frontend::LibretroCore core;
    core.retro_serialize_size = []() -> std::size_t {
        ++g_size_asks;
        return g_state.size();
    };
    core.retro_serialize = [](void* data, std::size_t size) {
        // Only a buffer that is too small fails. A larger one succeeds with its tail untouched, so
        // a shrunken state can't be noticed from the save alone.
        if (size < g_state.size()) return false;
        std::copy(g_state.begin(), g_state.end(), static_cast<std::uint8_t*>(data));
        return true;
    };
    core.retro_unserialize = [](const void* data, std::size_t size) {
        ++g_loads;
        const auto* p = static_cast<const std::uint8_t*>(data);
        // A load is only recorded and never changes g_state, so the next capture saves what the
        // test sets and not what was rewound to.
        g_loaded.assign(p, p + size);
        return true;
    };
    return core;
}

// A state that differs from its neighbours in a few bytes, like a game's.
Bytes frame_state(int frame, std::size_t size = 4096) {
    Bytes state(size, 0x11);
    // Frame n rewrites n + 1 bytes, 131 apart: frame 2 puts 2, 3 and 4 at offsets 0, 131 and 262.
    for (int i = 0; i <= frame; ++i)
        state[(static_cast<std::size_t>(i) * 131) % size] = static_cast<std::uint8_t>(frame + i);
    return state;
}

class Rewind : public vt::player_test::LoggedFolder {
  protected:
    Rewind() : LoggedFolder("vt-rewind") {}
    void SetUp() override {
        LoggedFolder::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // asked for here.
        if (HasFatalFailure()) return;
        g_state.clear();
        g_loaded.clear();
        g_loads = 0;
        g_size_asks = 0;
    }
};

TEST_F(Rewind, SettingsTable) {
    EXPECT_FALSE(rw::from_settings({}));
    // Only the exact text "true" turns rewind on; these near misses leave it off.
    for (const char* off : {"True", "1", "yes", ""})
        EXPECT_FALSE(rw::from_settings({{"rewind_enable", off}})) << off;
    struct Case {
        const char* size;
        const char* granularity;
        std::uint64_t bytes;
        std::uint32_t every;
        const char* line;
    };
    // A small number counts as megabytes and a large one as bytes: "64" becomes 67108864, while
    // "8388608" stays as it is. The result is never below 1 MiB, and unreadable text gives the
    // default of 20 MB. The granularity is cut to a whole number and held between 1 and
    // 4294967295.
    for (const Case& c :
         {Case{nullptr, nullptr, 20 * 1048576ull, 1, "rewind: a state every 1 frame(s), 20 MB"},
          Case{"64", "0", 67108864, 1, "rewind: a state every 1 frame(s), 64 MB"},
          Case{"8388608", "abc", 8388608, 1, "rewind: a state every 1 frame(s), 8 MB"},
          Case{"0.25", "2.7", 1048576, 2, "rewind: a state every 2 frame(s), 0 MB"},
          Case{"-5", "1e20", 1048576, 4294967295u,
               "rewind: a state every 4294967295 frame(s), 0 MB"},
          Case{"lots", "-3", 20 * 1048576ull, 1, "rewind: a state every 1 frame(s), 20 MB"}}) {
        vt::retro_common::TextMap settings{{"rewind_enable", "true"}};
        // A null leaves the key out altogether, which is a different case from a value that can't
        // be read.
        if (c.size) settings["rewind_buffer_size"] = c.size;
        if (c.granularity) settings["rewind_granularity"] = c.granularity;
        const auto buffer = rw::from_settings(settings);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->max_bytes, c.bytes) << (c.size ? c.size : "-");
        EXPECT_EQ(buffer->granularity, c.every) << (c.granularity ? c.granularity : "-");
        EXPECT_NE(log_text().find(std::string(c.line) + "\n"), std::string::npos) << c.line;
    }
}

TEST_F(Rewind, StepsBackThroughEveryCaptureToTheBase) {
    const auto core = fake_core();
    rw::RewindBuffer buffer;
    for (int frame = 0; frame < 30; ++frame) {
        g_state = frame_state(frame);
        rw::push_state(buffer, core);
    }
    // The first capture is only the base, so 30 captures leave 29 differences.
    EXPECT_EQ(buffer.deltas.size(), 29u);
    std::uint64_t sum = 0;
    for (const auto& d : buffer.deltas)
        sum += d.size();
    // The byte count covers the differences alone, not the whole state kept beside them.
    EXPECT_EQ(buffer.used_bytes, sum);
    EXPECT_LT(sum, 29u * 200); // the XOR of near-equal states compresses well
    // The first step loads frame 29, the newest capture itself, and not the one before it.
    for (int frame = 29; frame > 0; --frame) {
        EXPECT_TRUE(rw::step_back(buffer, core));
        EXPECT_EQ(g_loaded, frame_state(frame)) << frame;
    }
    EXPECT_FALSE(rw::step_back(buffer, core)); // the base is loaded, nothing behind it
    EXPECT_EQ(g_loaded, frame_state(0));
    EXPECT_EQ(buffer.used_bytes, 0u);

    // A capture after rewinding is a difference against the state rewinding reached.
    g_state = frame_state(40);
    rw::push_state(buffer, core);
    EXPECT_TRUE(rw::step_back(buffer, core));
    EXPECT_EQ(g_loaded, frame_state(40));
    EXPECT_FALSE(rw::step_back(buffer, core));
    EXPECT_EQ(g_loaded, frame_state(0));
}

TEST_F(Rewind, NoStateNoHistoryAndOneCaptureIsOnlyTheBase) {
    const auto core = fake_core();
    rw::RewindBuffer buffer;
    rw::push_state(buffer, core); // size 0
    EXPECT_FALSE(rw::step_back(buffer, core));
    // With nothing captured, a step must not hand the core an empty state.
    EXPECT_EQ(g_loads, 0);
    g_state = frame_state(1);
    rw::push_state(buffer, core);
    // The single state is loaded, yet the answer is false because no older one is left.
    EXPECT_FALSE(rw::step_back(buffer, core));
    EXPECT_EQ(g_loads, 1);
    EXPECT_EQ(g_loaded, frame_state(1));
}

TEST_F(Rewind, AGrowingStateStartsAFreshHistory) {
    const auto core = fake_core();
    rw::RewindBuffer buffer;
    for (int frame = 0; frame < 5; ++frame) {
        g_state = frame_state(frame);
        rw::push_state(buffer, core);
    }
    g_state = frame_state(5, 8192);
    // Saving 8192 bytes at the kept size of 4096 fails, so the size is asked again. Differences
    // between states of unequal size are of no use, and the old history goes.
    rw::push_state(buffer, core);
    EXPECT_TRUE(buffer.deltas.empty());
    EXPECT_EQ(buffer.used_bytes, 0u);
    EXPECT_FALSE(rw::step_back(buffer, core));
    EXPECT_EQ(g_loaded, frame_state(5, 8192));
}

TEST_F(Rewind, TheSizeIsAskedOnceASecondAndAShrunkStateStartsAFreshHistory) {
    // Some cores answer the size with a whole save: it is asked at the first capture, when a
    // save at the kept size fails, and then once every 60 captures.
    const auto core = fake_core();
    rw::RewindBuffer buffer;
    for (int frame = 0; frame < 60; ++frame) {
        g_state = frame_state(frame);
        rw::push_state(buffer, core);
    }
    EXPECT_EQ(g_size_asks, 1);
    EXPECT_EQ(buffer.deltas.size(), 59u);
    // A smaller state still saves at the kept size; the next question of the size notices it.
    g_state = frame_state(60, 2048);
    // This is the 61st capture, where the size is due to be asked again.
    rw::push_state(buffer, core);
    EXPECT_EQ(g_size_asks, 2);
    EXPECT_TRUE(buffer.deltas.empty());
    EXPECT_EQ(buffer.current, frame_state(60, 2048));
    for (int frame = 61; frame < 64; ++frame) {
        g_state = frame_state(frame, 2048);
        rw::push_state(buffer, core);
    }
    EXPECT_EQ(g_size_asks, 2);
    ASSERT_TRUE(rw::step_back(buffer, core));
    EXPECT_EQ(g_loaded, frame_state(63, 2048));
    ASSERT_TRUE(rw::step_back(buffer, core));
    EXPECT_EQ(g_loaded, frame_state(62, 2048));
}

TEST_F(Rewind, TheBudgetDropsTheOldestAndGranularityPicksTheFrames) {
    const auto core = fake_core();
    // Random states don't compress: each difference is about the state's size.
    std::mt19937 random(7);
    auto noise = [&] {
        Bytes state(300000);
        for (auto& b : state)
            b = static_cast<std::uint8_t>(random());
        return state;
    };
    rw::RewindBuffer buffer; // 1 MiB
    std::vector<Bytes> states;
    for (int i = 0; i < 6; ++i) {
        states.push_back(noise());
        g_state = states.back();
        rw::push_state(buffer, core);
        EXPECT_LE(buffer.used_bytes, buffer.max_bytes);
    }
    // Three differences of about 300,000 bytes fit into 1,048,576 and a fourth would not, so the
    // two oldest of the five are gone.
    EXPECT_EQ(buffer.deltas.size(), 3u);
    for (int i = 5; i > 2; --i) {
        EXPECT_TRUE(rw::step_back(buffer, core));
        EXPECT_EQ(g_loaded, states[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(rw::step_back(buffer, core));
    // The oldest difference left leads back to the third state, which is now the end of the
    // history.
    EXPECT_EQ(g_loaded, states[2]);

    rw::RewindBuffer every3;
    every3.granularity = 3;
    // Counting from 1 makes the frame number equal to the number of pushes, so every third push is
    // a capture.
    for (int frame = 1; frame <= 9; ++frame) {
        g_state = frame_state(frame);
        rw::push_state(every3, core);
    }
    EXPECT_EQ(every3.current, frame_state(9));
    EXPECT_EQ(every3.deltas.size(), 2u); // captures of frames 3, 6 and 9
    EXPECT_TRUE(rw::step_back(every3, core));
    EXPECT_TRUE(rw::step_back(every3, core));
    // The two steps loaded frames 9 and 6; the buffer now holds frame 3, ready for the next step.
    EXPECT_EQ(every3.current, frame_state(3));
}

// Small states keep the earlier state's bytes where the two differ: every shape of difference
// steps back exactly, and an unchanged state costs only its record's header.
TEST_F(Rewind, APatchOfEveryShapeStepsBackExactly) {
    const auto core = fake_core();
    const Bytes base = frame_state(3, 1000); // not a whole number of 64-byte blocks
    // Each range includes its first offset and leaves out its last, so {60, 70} touches bytes 60
    // to 69.
    const auto changed = [&](std::vector<std::pair<std::size_t, std::size_t>> ranges) {
        Bytes state = base;
        for (const auto& [from, to] : ranges)
            for (std::size_t i = from; i < to; ++i)
                state[i] = static_cast<std::uint8_t>(state[i] ^ (0x5A + i));
        return state;
    };
    struct Case {
        const char* name;
        Bytes newer;
    };
    // The ranges aim at the edges of 64-byte blocks: 60 to 69 crosses the boundary at 64, and the
    // last block starts at 960 with only 40 bytes. Offsets 100 and 104 leave three equal bytes
    // between two changes.
    const Case cases[] = {
        {"unchanged", base},
        {"first byte", changed({{0, 1}})},
        {"last byte", changed({{999, 1000}})},
        {"across a block's end", changed({{60, 70}})},
        {"runs three bytes apart", changed({{100, 101}, {104, 105}, {300, 310}})},
        {"everything", changed({{0, 1000}})},
        {"the short last block", changed({{980, 990}, {995, 1000}})},
    };
    for (const Case& c : cases) {
        rw::RewindBuffer buffer;
        g_state = base;
        rw::push_state(buffer, core);
        g_state = c.newer;
        rw::push_state(buffer, core);
        ASSERT_EQ(buffer.deltas.size(), 1u) << c.name;
        if (c.newer == base) {
            EXPECT_EQ(buffer.deltas.back().size(), 5u) << c.name;
        }
        EXPECT_TRUE(rw::step_back(buffer, core)) << c.name;
        EXPECT_EQ(g_loaded, c.newer) << c.name;
        EXPECT_EQ(buffer.current, base) << c.name;
        EXPECT_FALSE(rw::step_back(buffer, core)) << c.name;
        EXPECT_EQ(g_loaded, base) << c.name;
    }
}

TEST_F(Rewind, ADamagedDifferenceIsDroppedAndTheStepStays) {
    const auto core = fake_core();
    rw::RewindBuffer buffer;
    for (int frame = 0; frame < 3; ++frame) {
        g_state = frame_state(frame);
        rw::push_state(buffer, core);
    }
    // The test shortens the difference behind the buffer's back, so it corrects the byte count by
    // hand, before the old size is lost.
    buffer.used_bytes -= buffer.deltas.back().size() - 2;
    buffer.deltas.back() = {1, 2};
    // The newest state is whole and still loads, so the step succeeds. Only the way further back
    // is lost, and the buffer stays at frame 2.
    EXPECT_TRUE(rw::step_back(buffer, core));
    EXPECT_EQ(buffer.current, frame_state(2));
    buffer.used_bytes -= buffer.deltas.back().size() - 6;
    // Six bytes leave the 5-byte header and a single byte of the body.
    buffer.deltas.back().resize(6); // cut short
    EXPECT_TRUE(rw::step_back(buffer, core));
    EXPECT_EQ(buffer.current, frame_state(2));
    // Both dropped differences must have been taken off the count by their shortened sizes.
    EXPECT_EQ(buffer.used_bytes, 0u);

    // A run said to reach past the state's end is never copied.
    for (int frame = 3; frame < 5; ++frame) {
        g_state = frame_state(frame);
        rw::push_state(buffer, core);
    }
    auto& record = buffer.deltas.back();
    buffer.used_bytes -= record.size() - 9;
    // Keeps the genuine header, so that the made-up run behind it is what gets rejected.
    record.resize(5);
    // Lengths are stored seven bits to a byte, lowest first, with the top bit set when more
    // follow: 0xFF and 0x7F give 127 + 127 × 128 = 16,383, far past the 4096 bytes of the state.
    for (const std::uint8_t byte : {0x00, 0xFF, 0x7F, 0x01}) // gap 0, length 16,383, one byte
        record.push_back(byte);
    // The step drops the difference that the reference above points to, so the reference must not
    // be used after this.
    EXPECT_TRUE(rw::step_back(buffer, core));
    EXPECT_EQ(buffer.current, frame_state(4));
}

} // namespace
