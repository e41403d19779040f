// Game images for tests and benchmarks, made from code so no ROM file is kept in the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vt::test_roms {

enum class Sound { Tone, Silent };
enum class Pad { Ignored, Read };

// A 32 KiB Game Boy image (MBC1, 8 KiB of battery RAM, valid header checksum): it writes 0x42 to
// the first byte of work RAM and of cartridge RAM, sounds a 512 Hz square wave on channel 2
// (Silent: the sound circuit stays off) and changes its background palette every frame (Read: by
// one more for each direction key held, so the picture follows the input).
std::vector<std::uint8_t> game_boy(Sound sound = Sound::Tone, Pad pad = Pad::Ignored);

// A 64 KiB Game Boy Advance image with a valid header complement: ARM code that counts frames on
// the vertical count and writes the count to the backdrop colour, so every frame differs.
std::vector<std::uint8_t> game_boy_advance();

// Writes bytes to a file; false when it can't.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace vt::test_roms
