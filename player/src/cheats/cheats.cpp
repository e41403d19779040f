/*
 * Applies a game's cheat list in two ways, chosen by each entry's handler. Handler 0 entries are
 * codes that apply hands to the core; handler 1 entries are read and written straight in the
 * game's memory by apply_memory_cheats. load and reload fill the list from the file and call
 * apply, while the memory cheats take effect when apply_memory_cheats is called. That pass sees
 * the regions as one flat address space and goes in list order, since a comparison decides whether
 * the next enabled memory entry runs.
 */
#include "cheats/cheats.h"

#include "base/option_files.h"
#include "frontend/state.h"
#include "log/log.h"

#include <algorithm>
#include <array>

namespace vt::retro_player::cheats {

namespace {

// The regions end to end: address 0 is the first byte of the first region.
class FlatMemory {
  public:
    explicit FlatMemory(std::vector<frontend::RamRegion> regions) : regions_(std::move(regions)) {
        for (const auto& r : regions_)
            total_ += r.length;
    }
    std::uint64_t total() const { return total_; }
    // The byte's address, or null outside every region.
    std::uint8_t* at(std::uint64_t address) const {
        // With regions of 100 and 50 bytes, address 120 is byte 20 of the second and 150 is
        // outside.
        for (const auto& r : regions_) {
            if (address < r.length) return static_cast<std::uint8_t*>(r.pointer) + address;
            address -= r.length;
        }
        return nullptr;
    }
    // Outside the regions a read gives 0 and a write does nothing, so a multi-byte value may run
    // past the end.
    std::uint8_t read(std::uint64_t address) const {
        const std::uint8_t* byte = at(address);
        return byte ? *byte : 0;
    }
    void write(std::uint64_t address, std::uint8_t value) const {
        if (std::uint8_t* byte = at(address)) *byte = value;
    }

  private:
    std::vector<frontend::RamRegion> regions_;
    std::uint64_t total_ = 0;
};

struct Size {
    std::uint32_t bytes;
    // The largest value of this size; write_repeated also uses it as its modulus.
    std::uint32_t mask;
    bool bits; // 1, 2 or 4 bits: written bit by bit through address_bit_position
};

Size size_of(std::uint32_t memory_search_size) {
    switch (memory_search_size) {
    case 0:
        return {1, 1, true};
    case 1:
        return {1, 3, true};
    case 2:
        return {1, 15, true};
    case 4:
        return {2, 65535, false};
    case 5:
        return {4, 4294967295u, false};
    default:
        return {1, 255, false};
    }
}

// Low byte first: 0x34 followed by 0x12 reads as 0x1234.
std::uint32_t read_value(const FlatMemory& memory, std::uint64_t address, Size size) {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size.bytes; ++i)
        value |= std::uint32_t{memory.read(address + i)} << (8 * i);
    return value;
}

// The address-mask step of the bit sizes, `times` times: b shifts left by (m mod 32) within
// 8 bits, and when it empties it becomes m and the address moves on a byte. The pair (b, steps)
// repeats within 256 steps, so whole cycles are skipped: a count of 4 billion costs no more.
void step_bits(std::uint32_t& b, std::uint64_t& a, std::uint32_t m, std::uint64_t times) {
    const std::uint32_t shift = m % 32;
    const auto next = [&](std::uint32_t& bits, std::uint64_t& address) {
        // With m = 1 the bit climbs 1, 2, 4 up to 128, then empties, returns to 1 and the address
        // moves on: eight steps a byte. A shift of 8 or more empties it at once.
        bits = shift >= 8 ? 0 : (bits << shift) & 0xFF;
        if (bits == 0) {
            bits = m;
            ++address;
        }
    };
    if (times < 256) {
        for (std::uint64_t step = 0; step < times; ++step)
            next(b, a);
        return;
    }
    std::array<std::int64_t, 256> seen_at; // b stays within 8 bits (m is at most 255 here)
    // -1 means not seen yet, as step 0 is a real step.
    seen_at.fill(-1);
    std::array<std::uint64_t, 256> address_at{};
    for (std::uint64_t step = 0; step < times; ++step) {
        const std::uint32_t key = b & 0xFF;
        // The next b depends on b alone, so once a value returns, each further cycle moves the
        // address equally far. With m = 1, b = 1 and 1000 steps, b returns at step 8 after one
        // byte; the 992 steps left are 124 cycles, 125 bytes in all.
        if (seen_at[key] >= 0) {
            const std::uint64_t length = step - static_cast<std::uint64_t>(seen_at[key]);
            const std::uint64_t moved = a - address_at[key];
            a += moved * ((times - step) / length);
            for (std::uint64_t rest = (times - step) % length; rest > 0; --rest)
                next(b, a);
            return;
        }
        seen_at[key] = static_cast<std::int64_t>(step);
        address_at[key] = a;
        next(b, a);
    }
}

// Set, increase and decrease: `repeat_count` writes (at most kMaxRepeats), moving value and
// address between them.
void write_repeated(const FlatMemory& memory, const CheatEntry& cheat, Size size,
                    std::uint32_t value, std::uint32_t repeats) {
    std::uint64_t a = cheat.address;
    std::uint32_t v = value;
    std::uint32_t m = size.mask;
    std::uint32_t b = cheat.address_bit_position & 0xFF;
    for (std::uint32_t k = 1; k <= repeats; ++k) {
        if (size.bits) {
            std::uint8_t byte = memory.read(a);
            for (std::uint32_t p = 0; p < 8; ++p) {
                // Each bit set in b takes its value from the same bit of v, and the rest of the
                // byte stays. The highest one also sets m for the step below: b = 4 leaves m =
                // 251.
                if (!(b & (1u << p))) continue;
                byte = static_cast<std::uint8_t>((byte & ~(1u << p)) | (v & (1u << p)));
                m = ~(1u << p) & 0xFF;
            }
            memory.write(a, byte);
        } else {
            for (std::uint32_t i = 0; i < size.bytes; ++i)
                memory.write(a + i, static_cast<std::uint8_t>(v >> (8 * i)));
        }
        // The last write needs no next value or address.
        if (k == repeats) break;
        // The modulus is the mask, not the mask plus one: 8 bits wrap at 255.
        v = static_cast<std::uint32_t>(v + cheat.repeat_add_to_value) % m;
        if (size.bits)
            step_bits(b, a, m, cheat.repeat_add_to_address);
        else
            a += std::uint64_t{cheat.repeat_add_to_address} * size.bytes;
        // The total can't be 0 here, because apply_memory_cheats returns first. The starting
        // address isn't wrapped, so a first write outside the regions is dropped.
        a %= memory.total();
    }
}

std::vector<frontend::RamRegion> regions_of(const frontend::LibretroCore& core) {
    // The front end's own region list comes first, then the core's system RAM. An empty result
    // makes the caller do nothing.
    if (auto regions = frontend::ram_regions(); regions && !regions->empty()) return *regions;
    if (!core.retro_get_memory_data || !core.retro_get_memory_size) return {};
    void* data = core.retro_get_memory_data(RETRO_MEMORY_SYSTEM_RAM);
    const std::size_t size = core.retro_get_memory_size(RETRO_MEMORY_SYSTEM_RAM);
    if (!data || size == 0) return {};
    return {{data, size}};
}

// The list the file holds; one that can't be read holds none.
std::vector<CheatEntry> read_list(const std::string& file) {
    const auto pairs = retro_common::read_config(file);
    return pairs ? retro_common::cheats_from_pairs(*pairs) : std::vector<CheatEntry>{};
}

} // namespace

PlayerCheats load(const retro_common::Launch& launch, const frontend::LibretroCore& core) {
    PlayerCheats cheats;
    // Without a directory the file stays unset, which turns reload and apply into no-ops.
    if (launch.cheatsDir.empty()) return cheats;
    cheats.file =
        retro_common::cheat_file_path(launch.cheatsDir, core.info.library_name, launch.rom);
    auto list = read_list(*cheats.file);
    if (!list.empty())
        log::write_line("cheats: " + std::to_string(list.size()) + " in " + *cheats.file);
    // Without the setting nothing applies until the library's first cheats command.
    if (retro_common::setting_is_true(launch, "apply_cheats_after_load", false))
        cheats.cheats = std::move(list);
    // Runs even with an empty list, so the core's cheats are reset.
    apply(cheats, core);
    return cheats;
}

void reload(PlayerCheats& cheats, const frontend::LibretroCore& core) {
    if (!cheats.file) return;
    cheats.cheats = read_list(*cheats.file);
    // These are positions in the old list, so a reloaded one may log its cuts again.
    cheats.cut_logged.clear();
    std::size_t on = 0;
    for (const CheatEntry& cheat : cheats.cheats)
        on += cheat.enable ? 1 : 0;
    log::write_line("cheats: " + std::to_string(on) + " on");
    apply(cheats, core);
}

void apply(const PlayerCheats& cheats, const frontend::LibretroCore& core) {
    std::vector<const std::string*> codes;
    for (const CheatEntry& cheat : cheats.cheats)
        if (cheat.enable && cheat.handler == 0 && !cheat.code.empty()) codes.push_back(&cheat.code);
    if (!cheats.file) return;
    // The reset comes first because the codes are sent afresh: one switched off since the last
    // call would otherwise stay on.
    if (core.retro_cheat_reset) core.retro_cheat_reset();
    if (!core.retro_cheat_set) return;
    for (std::size_t n = 0; n < codes.size(); ++n) {
        // c_str would end such a code at its first null byte, so it isn't sent.
        if (codes[n]->find('\0') != std::string::npos) continue; // its number is used up
        core.retro_cheat_set(static_cast<unsigned>(n), true, codes[n]->c_str());
    }
}

bool writes_memory(const PlayerCheats& cheats) {
    return std::any_of(cheats.cheats.begin(), cheats.cheats.end(),
                       [](const CheatEntry& cheat) { return cheat.enable && cheat.handler == 1; });
}

void apply_memory_cheats(PlayerCheats& cheats, const frontend::LibretroCore& core) {
    if (!writes_memory(cheats)) return;
    const FlatMemory memory(regions_of(core));
    if (memory.total() == 0) return;
    // If a type 4 entry finds its value, the next enabled memory entry runs; if not, that one is
    // skipped and the one after it runs again.
    bool run_next = true;
    for (std::size_t n = 0; n < cheats.cheats.size(); ++n) {
        const CheatEntry& cheat = cheats.cheats[n];
        if (cheat.handler != 1) continue;
        if (!(cheat.enable && run_next)) {
            // A disabled entry leaves the condition for the next one; a suppressed one uses it.
            run_next = run_next || cheat.enable;
            continue;
        }
        const Size size = size_of(cheat.memory_search_size);
        // Read anew for each entry, so an entry sees what earlier ones wrote.
        const std::uint32_t current = read_value(memory, cheat.address, size);
        std::optional<std::uint32_t> write;
        switch (cheat.cheat_type) {
        case 1:
            write = cheat.value;
            break;
        case 2:
            // Unsigned arithmetic wraps, and the write keeps the low bytes: 255 + 1 in one byte
            // stores 0.
            write = current + cheat.value;
            break;
        case 3:
            write = current - cheat.value;
            break;
        case 4:
            run_next = current == cheat.value;
            continue;
        case 5:
            run_next = current != cheat.value;
            continue;
        case 6:
            run_next = cheat.value < current;
            continue;
        case 7:
            run_next = cheat.value > current;
            continue;
        default:
            run_next = true;
            continue;
        }
        std::uint32_t repeats = cheat.repeat_count;
        if (repeats > kMaxRepeats) {
            repeats = kMaxRepeats;
            // insert succeeds once per position, so the cut is logged once and not on every pass.
            if (cheats.cut_logged.insert(n).second)
                log::write_line("cheats: repeat count of cheat " + std::to_string(n) + " cut to " +
                                std::to_string(kMaxRepeats));
        }
        write_repeated(memory, cheat, size, *write, repeats);
        run_next = true;
    }
}

} // namespace vt::retro_player::cheats
