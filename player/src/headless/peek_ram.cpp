/*
 * Joins two adjacent bytes of the core's system RAM, the higher address first: bytes 34 12 give
 * "1234".
 */
#include "headless/options.h"

#include <libretro.h>

#include <cstdint>
#include <cstdio>

namespace vt::retro_player::headless {

std::optional<std::string> peek_ram(void* (*get_memory_data)(unsigned),
                                    std::size_t (*get_memory_size)(unsigned), std::size_t offset) {
    const std::size_t size = get_memory_size(RETRO_MEMORY_SYSTEM_RAM);
    const auto* base = static_cast<const std::uint8_t*>(get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
    // Checking against SIZE_MAX - 2 first keeps offset + 2 from wrapping to a small number that
    // would pass the size test.
    if (!base || offset > SIZE_MAX - 2 || offset + 2 > size) return std::nullopt;
    char text[5];
    std::snprintf(text, sizeof text, "%02X%02X", base[offset + 1], base[offset]);
    return std::string(text);
}

} // namespace vt::retro_player::headless
