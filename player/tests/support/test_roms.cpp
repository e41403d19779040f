#include "test_roms.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vt::test_roms {

namespace {

void put(std::vector<std::uint8_t>& rom, std::size_t at, std::initializer_list<std::uint8_t> b) {
    std::copy(b.begin(), b.end(), rom.begin() + static_cast<std::ptrdiff_t>(at));
}

void put_word(std::vector<std::uint8_t>& rom, std::size_t at, std::uint32_t word) {
    for (int i = 0; i < 4; ++i)
        rom[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word >> (8 * i));
}

// ARM "b<cond> target" placed at `at`: the offset counts words from at + 8.
std::uint32_t arm_branch(std::uint32_t cond, std::size_t at, std::size_t target) {
    const auto offset = (static_cast<std::int64_t>(target) - static_cast<std::int64_t>(at) - 8) / 4;
    return cond << 28 | 0x0A000000u | (static_cast<std::uint32_t>(offset) & 0x00FFFFFFu);
}

} // namespace

std::vector<std::uint8_t> game_boy(Sound sound, Pad pad) {
    std::vector<std::uint8_t> rom(32768, 0);
    put(rom, 0x100, {0x00, 0xC3, 0x50, 0x01}); // nop; jp 0x150
    const std::string title = "VTPROBE";
    std::copy(title.begin(), title.end(), rom.begin() + 0x134);
    rom[0x147] = 0x03; // MBC1 + RAM + battery
    rom[0x148] = 0x00; // 32 KiB
    rom[0x149] = 0x02; // 8 KiB RAM
    std::uint8_t sum = 0;
    for (std::size_t i = 0x134; i <= 0x14C; ++i)
        sum = static_cast<std::uint8_t>(sum - rom[i] - 1);
    rom[0x14D] = sum;
    put(rom, 0x150,
        {
            0xF3, // di
            0x31, 0xFE,
            0xFF,       // ld sp, 0xFFFE
            0x3E, 0x0A, // ld a, 0x0A
            0xEA, 0x00,
            0x00,       // ld (0x0000), a: cartridge RAM on
            0x3E, 0x42, // ld a, 0x42
            0xEA, 0x00,
            0xA0, // ld (0xA000), a: cartridge RAM
            0xEA, 0x00,
            0xC0, // ld (0xC000), a: work RAM
            0x3E, sound == Sound::Tone ? std::uint8_t{0x80} : std::uint8_t{0x00},
            0xE0, 0x26, // ldh (NR52), a: sound on (or off: the writes below are ignored)
            0x3E, 0x77, // ld a, 0x77
            0xE0, 0x24, // ldh (NR50), a: full volume both sides
            0x3E, 0xFF, // ld a, 0xFF
            0xE0, 0x25, // ldh (NR51), a: every channel to both sides
            0x3E, 0x80, // ld a, 0x80
            0xE0, 0x16, // ldh (NR21), a: duty 50 %
            0x3E, 0xF0, // ld a, 0xF0
            0xE0, 0x17, // ldh (NR22), a: volume 15, no envelope
            0x3E, 0x00, // ld a, 0x00
            0xE0, 0x18, // ldh (NR23), a: frequency 0x700 ...
            0x3E, 0x87, // ld a, 0x87
            0xE0, 0x19, // ldh (NR24), a: ... and trigger: 131072 / (2048 - 1792) = 512 Hz
            0x3E, 0x91, // ld a, 0x91
            0xE0, 0x40, // ldh (LCDC), a
            0xF0, 0x44, // loop: ldh a, (LY)
            0xFE, 0x90, // cp 144
            0x20, 0xFA, // jr nz, loop
            0x04,       // inc b
            0x78,       // ld a, b
            0xE0, 0x47, // ldh (BGP), a: a new palette every frame
            0xF0, 0x44, // wait: ldh a, (LY)
            0xFE, 0x90, // cp 144
            0x28, 0xFA, // jr z, wait
            0x18, 0xEE, // jr loop
        });
    if (pad == Pad::Read) // the loop above, 49 bytes in, with the keys read each frame
        put(rom, 0x150 + 49,
            {
                0xF0, 0x44, // loop: ldh a, (LY)
                0xFE, 0x90, // cp 144
                0x20, 0xFA, // jr nz, loop
                0x04,       // inc b
                0x3E, 0x20, // ld a, 0x20
                0xE0, 0x00, // ldh (P1), a: the direction keys
                0xF0, 0x00, // ldh a, (P1)
                0x2F,       // cpl: a bit set for each key held
                0xE6, 0x0F, // and 0x0F
                0x80,       // add a, b
                0x47,       // ld b, a: the keys held step the palette on
                0x78,       // ld a, b
                0xE0, 0x47, // ldh (BGP), a
                0xF0, 0x44, // wait: ldh a, (LY)
                0xFE, 0x90, // cp 144
                0x28, 0xFA, // jr z, wait
                0x18, 0xE3, // jr loop
            });
    return rom;
}

std::vector<std::uint8_t> game_boy_advance() {
    std::vector<std::uint8_t> rom(65536, 0);
    put_word(rom, 0x00, arm_branch(0xE, 0x00, 0xC0)); // the entry jumps over the header
    const std::string title = "VTPROBE";
    std::copy(title.begin(), title.end(), rom.begin() + 0xA0);
    const std::string code = "AVTE01"; // game code and maker
    std::copy(code.begin(), code.end(), rom.begin() + 0xAC);
    rom[0xB2] = 0x96; // the fixed value
    std::uint8_t sum = 0;
    for (std::size_t i = 0xA0; i <= 0xBC; ++i)
        sum = static_cast<std::uint8_t>(sum + rom[i]);
    rom[0xBD] = static_cast<std::uint8_t>(-(sum + 0x19));
    const std::size_t start = 0xC0;
    const std::uint32_t program[] = {
        0xE3A00301, // mov r0, #0x04000000: the I/O registers
        0xE3A01405, // mov r1, #0x05000000: palette RAM
        0xE3A02000, // mov r2, #0
        0xE3A03000, // mov r3, #0
        0xE1C030B0, // strh r3, [r0]: DISPCNT 0, the backdrop fills the screen
        0xE1D030B6, // loop (0xD4): ldrh r3, [r0, #6]: VCOUNT
        0xE35300A0, // cmp r3, #160
        0,          // bne loop
        0xE2822B01, // add r2, r2, #0x400: a new blue every frame
        0xE2822001, // add r2, r2, #1: and red
        0xE1C120B0, // strh r2, [r1]: the backdrop colour
        0xE1D030B6, // wait (0xEC): ldrh r3, [r0, #6]
        0xE35300A0, // cmp r3, #160
        0,          // beq wait
        0,          // b loop
    };
    for (std::size_t i = 0; i < std::size(program); ++i)
        put_word(rom, start + 4 * i, program[i]);
    const std::size_t loop = start + 4 * 5, wait = start + 4 * 11;
    put_word(rom, start + 4 * 7, arm_branch(0x1, start + 4 * 7, loop));   // ne
    put_word(rom, start + 4 * 13, arm_branch(0x0, start + 4 * 13, wait)); // eq
    put_word(rom, start + 4 * 14, arm_branch(0xE, start + 4 * 14, loop)); // always
    return rom;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace vt::test_roms
