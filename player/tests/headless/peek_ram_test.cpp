// Reading a 16-bit value from the core's system RAM for the headless probe.
#include "headless/options.h"

#include <libretro.h>

#include <gtest/gtest.h>

namespace {

// Calls peek_ram with two callbacks that serve this 8-byte array as system RAM. The bytes 0x34,
// 0x12 at offset 2 must read as "1234", low byte first.
std::uint8_t g_ram[8] = {0, 0, 0x34, 0x12, 0, 0, 0xCD, 0xAB};
bool g_present = true;

void* data(unsigned id) {
    return g_present && id == RETRO_MEMORY_SYSTEM_RAM ? g_ram : nullptr;
}
std::size_t size(unsigned id) {
    return id == RETRO_MEMORY_SYSTEM_RAM ? sizeof g_ram : 0;
}

TEST(PeekRam, LittleEndianWordsInsideTheRamOnly) {
    using vt::retro_player::headless::peek_ram;
    EXPECT_EQ(peek_ram(data, size, 2), "1234");
    EXPECT_EQ(peek_ram(data, size, 6), "ABCD"); // size - 2
    EXPECT_EQ(peek_ram(data, size, 7), std::nullopt);
    // Adding 2 to this offset wraps round to 0, so a bounds check written as offset + 2 <= size
    // would let it through.
    EXPECT_EQ(peek_ram(data, size, SIZE_MAX - 1), std::nullopt);
    // Now data() returns null while size() still reports 8 bytes.
    g_present = false;
    EXPECT_EQ(peek_ram(data, size, 2), std::nullopt);
}

} // namespace
