// Save-state slots: the raw state the player writes and RetroArch's two containers it reads.
#include "saves/saves.h"

#include "log/log.h"

#include <base/paths.h>
#include <base/text.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace vt::retro_player::saves {

namespace {

// Ceiling on the unpacked size an RZIP header may claim. It is tested before any memory is
// reserved, so the header alone can't ask for more than this.
constexpr std::uint64_t kMaxTotal = std::uint64_t{1} << 29; // 512 MiB

// Built byte by byte, so neither alignment nor the host's byte order matters: 01 02 00 00 gives 1
// + 512 = 513. The caller checks first that four bytes are there.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
std::uint64_t le64(const std::uint8_t* p) {
    return std::uint64_t{le32(p)} | std::uint64_t{le32(p + 4)} << 32;
}

bool starts_with(const std::vector<std::uint8_t>& bytes, std::string_view text) {
    return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

// Appends one zlib stream's output; false for a bad stream, one cut short, or one yielding more
// than `room` bytes.
bool inflate_chunk(const std::uint8_t* data, std::uint32_t size, std::uint64_t room,
                   std::vector<std::uint8_t>& out) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = size;
    std::uint8_t buffer[64 * 1024];
    bool ok = false;
    for (;;) {
        zs.next_out = buffer;
        zs.avail_out = sizeof buffer;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t produced = sizeof buffer - zs.avail_out;
        // Tested before appending, so the output never grows past the size the header announced.
        // With room for 10 bytes, a round that yields 11 fails and stores none of them.
        if (produced > room) break;
        room -= produced;
        out.insert(out.end(), buffer, buffer + produced);
        if (rc == Z_STREAM_END) {
            ok = true;
            break;
        }
        // Input used up with nothing produced means the stream was cut short, and no later round
        // could reach Z_STREAM_END.
        if (rc != Z_OK || (produced == 0 && zs.avail_in == 0)) break;
    }
    inflateEnd(&zs);
    return ok;
}

// Expects a 20-byte header with the unpacked size at offset 12, then chunks of a 4-byte length and
// one zlib stream each. The chunks together must yield exactly the announced size, or the whole
// file is refused.
std::optional<std::vector<std::uint8_t>> inflate_rzip(const std::vector<std::uint8_t>& file,
                                                      std::size_t state_size) {
    if (file.size() < 20) return std::nullopt;
    const std::uint64_t total = le64(file.data() + 12);
    if (total > kMaxTotal) return std::nullopt;
    // A file claiming far more than the core's own state size is refused before the reserve. With
    // a state size of 1000, a total of 4003 passes (4003 / 4 = 1000) and 4004 doesn't. A size of 0
    // means unknown and skips the test.
    if (state_size > 0 && total / 4 > state_size) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(total));
    std::uint64_t position = 20;
    while (position + 4 <= file.size() && out.size() < total) {
        // Kept in 64 bits so that the bounds check below can't wrap, even for a length near 4 GiB.
        const std::uint64_t length = le32(file.data() + position);
        if (position + 4 + length > file.size()) return std::nullopt;
        if (!inflate_chunk(file.data() + position + 4, static_cast<std::uint32_t>(length),
                           total - out.size(), out))
            return std::nullopt;
        position += 4 + length;
    }
    if (out.size() != total) return std::nullopt;
    return out;
}

// Walks the blocks after the 8-byte file header. Each has a 4-byte tag, a 4-byte length and its
// data; the first "MEM " block's data is the core's state. Reaching "END " or the end of the bytes
// first gives nothing.
std::optional<std::vector<std::uint8_t>> find_mem_block(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 16) return std::nullopt;
    std::uint64_t position = 8;
    for (;;) {
        const std::uint8_t* header = bytes.data() + position;
        const std::uint64_t length = le32(header + 4);
        const std::uint64_t start = position + 8;
        if (start + length > bytes.size()) return std::nullopt;
        if (std::memcmp(header, "END ", 4) == 0) return std::nullopt;
        if (std::memcmp(header, "MEM ", 4) == 0)
            return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                             bytes.begin() +
                                                 static_cast<std::ptrdiff_t>(start + length));
        // Block data is padded to a multiple of 8, though the length field doesn't count the
        // padding: a length of 13 moves on by 16, one of 16 by 16.
        position = start + ((length + 7) & ~std::uint64_t{7});
        if (position + 8 > bytes.size()) return std::nullopt;
    }
}

} // namespace

// The two containers can be nested, so the compression comes off first and the result is then
// tested for RASTATE. Bytes with neither mark are returned unchanged, as a raw state.
std::optional<std::vector<std::uint8_t>> unpack_state(std::vector<std::uint8_t> bytes,
                                                      std::size_t state_size) {
    if (starts_with(bytes, "#RZIPv")) {
        auto content = inflate_rzip(bytes, state_size);
        if (!content) return std::nullopt;
        bytes = std::move(*content);
    }
    if (bytes.size() >= 7 && starts_with(bytes, "RASTATE")) return find_mem_block(bytes);
    return bytes;
}

bool save_state(const BatterySaves& saves, const frontend::LibretroCore& core, std::uint32_t slot,
                const Picture& picture) {
    const std::size_t size = core.retro_serialize_size ? core.retro_serialize_size() : 0;
    std::vector<std::uint8_t> state(size);
    if (size == 0 || !core.retro_serialize(state.data(), size)) {
        log::write_line("the core couldn't save a state");
        return false;
    }
    const auto paths = retro_common::state_file_paths(saves.state_dir, saves.game_path, slot);
    if (auto written = write_atomic(paths.state, state); !written) {
        log::write_line("couldn't write " + paths.state + ": " + written.error().message());
        return false;
    }
    // The state is already on disk here, so a thumbnail that can't be written is only logged and
    // the save still counts. A width of 0 means there is no picture.
    if (picture.width != 0)
        if (auto written = write_png(paths.thumbnail, picture); !written)
            log::write_line("couldn't write " + paths.thumbnail + ": " + written.error());
    return true;
}

bool core_states_deterministic(const content::CoreInfo& info) {
    const auto found = info.find("savestate_features");
    // A core whose info doesn't mention the feature counts as deterministic.
    if (found == info.end()) return true;
    return text::ascii_lower(found->second).find("deterministic") != std::string::npos;
}

} // namespace vt::retro_player::saves

namespace vt::retro_player {

bool read_state_file(const saves::BatterySaves& saves, const frontend::LibretroCore& core,
                     std::uint32_t slot) {
    const auto path = retro_common::state_file_paths(saves.state_dir, saves.game_path, slot).state;
    std::error_code error;
    auto read = saves::read_saved_file(path, error);
    if (!read) {
        if (error) log::write_line("couldn't read " + path + ": " + error.message());
        return false;
    }
    std::vector<std::uint8_t> bytes = std::move(*read);
    if (!core.retro_unserialize) return false;
    if (bytes.empty()) return core.retro_unserialize(bytes.data(), 0);
    // Without the size function this is 0, which turns off the ratio test in inflate_rzip but not
    // the fixed ceiling.
    const std::size_t state_size = core.retro_serialize_size ? core.retro_serialize_size() : 0;
    auto state = saves::unpack_state(std::move(bytes), state_size);
    if (!state) {
        log::write_line(path + " isn't a state this player can read");
        return false;
    }
    return core.retro_unserialize(state->data(), state->size());
}

} // namespace vt::retro_player
