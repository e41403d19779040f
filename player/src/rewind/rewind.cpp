#include "rewind/rewind.h"

#include "decimal.h"
#include "log/log.h"

#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vt::retro_player::rewind {

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

std::uint64_t budget_bytes(const retro_common::TextMap& settings) {
    double value = 20;
    if (const auto found = settings.find("rewind_buffer_size"); found != settings.end())
        if (const auto number = retro_common::parse_decimal(found->second);
            number && std::isfinite(*number))
            value = *number;
    double bytes = value <= 4096 ? value * double(kMiB) : value;
    bytes = std::clamp(std::floor(bytes), 0.0, 18446744073709549568.0);
    return static_cast<std::uint64_t>(bytes);
}

std::uint32_t granularity(const retro_common::TextMap& settings) {
    const auto found = settings.find("rewind_granularity");
    if (found == settings.end()) return 1;
    const auto number = retro_common::parse_decimal(found->second);
    if (!number || std::isnan(*number)) return 1;
    const double whole = std::floor(std::clamp(*number, 0.0, 4294967295.0));
    return whole < 2 ? 1 : static_cast<std::uint32_t>(whole);
}

// XOR of a and b into out, eight bytes at a time.
void xor_into(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < n; ++i)
        out[i] = a[i] ^ b[i];
}

// Records: the state's size (4 bytes, little-endian), the kind, then its body.
constexpr std::uint8_t kXorLz4 = 0; // the XOR of the two states as one LZ4 block
constexpr std::uint8_t kPatch = 1;  // the older state's bytes where the two differ
constexpr std::size_t kHeader = 5;
// A frame changes few bytes of a state: finding them by comparing costs less than compressing
// the whole difference. A patch above this share of the state (most of it changed) is replaced
// by the compressed XOR, which keeps more history in the budget.
constexpr std::size_t kPatchShare = 4;
constexpr std::size_t kBlock = 64;
// Equal bytes between two changed ones that are copied rather than starting another run.
constexpr std::size_t kJoin = 4;

void put_varint(std::vector<std::uint8_t>& out, std::size_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

bool get_varint(const std::uint8_t*& at, const std::uint8_t* end, std::size_t& value) {
    value = 0;
    for (unsigned shift = 0; at < end && shift < 64; shift += 7) {
        const std::uint8_t byte = *at++;
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

void put_header(std::uint8_t* out, std::size_t size, std::uint8_t kind) {
    const auto length = static_cast<std::uint32_t>(size);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::uint8_t>(length >> (8 * i));
    out[4] = kind;
}

// The runs where newer differs from older, each as the gap since the last run's end, its length
// and older's bytes there. Equal 64-byte blocks are passed over with one comparison each.
void make_patch(std::vector<std::uint8_t>& out, const std::uint8_t* older,
                const std::uint8_t* newer, std::size_t size) {
    std::size_t last_end = 0;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t block = std::min(kBlock, size - at);
        if (std::memcmp(older + at, newer + at, block) == 0) {
            at += block;
            continue;
        }
        while (older[at] == newer[at])
            ++at;
        // The run goes on while fewer than kJoin equal bytes separate two changes.
        std::size_t end = at + 1;
        for (std::size_t i = end; i < size && i - end < kJoin; ++i)
            if (older[i] != newer[i]) end = i + 1;
        put_varint(out, at - last_end);
        put_varint(out, end - at);
        out.insert(out.end(), older + at, older + end);
        last_end = at = end;
    }
}

// Puts a patch's older bytes back into state; false for a damaged patch, state then unchanged
// past what was already put back.
bool apply_patch(std::vector<std::uint8_t>& state, const std::uint8_t* at,
                 const std::uint8_t* end) {
    std::size_t position = 0;
    while (at < end) {
        std::size_t gap = 0, length = 0;
        if (!get_varint(at, end, gap) || !get_varint(at, end, length)) return false;
        if (gap > state.size() - position || length > state.size() - position - gap ||
            length > static_cast<std::size_t>(end - at))
            return false;
        position += gap;
        std::memcpy(state.data() + position, at, length);
        at += length;
        position += length;
    }
    return true;
}

} // namespace

std::optional<RewindBuffer> from_settings(const retro_common::TextMap& settings) {
    const auto enable = settings.find("rewind_enable");
    if (enable == settings.end() || enable->second != "true") return std::nullopt;
    RewindBuffer buffer;
    const std::uint64_t bytes = budget_bytes(settings);
    buffer.max_bytes = std::max(bytes, kMiB);
    buffer.granularity = granularity(settings);
    log::write_line("rewind: a state every " + std::to_string(buffer.granularity) + " frame(s), " +
                    std::to_string(bytes / kMiB) + " MB");
    return buffer;
}

void push_state(RewindBuffer& buffer, const frontend::LibretroCore& core) {
    buffer.counter = (buffer.counter + 1) % buffer.granularity;
    if (buffer.counter != 0) return;
    // The capture goes into a buffer of the kept state's size; the core's size is asked only
    // when that save fails (the state grew) and once every kSizeRecheck captures (it shrank):
    // some cores answer the size with a whole save (mGBA's does).
    std::size_t size = buffer.current.size();
    bool saved = false;
    if (size != 0 && buffer.captures_to_size_check > 0) {
        --buffer.captures_to_size_check;
        buffer.next.resize(size);
        saved = core.retro_serialize(buffer.next.data(), size);
    }
    if (!saved) {
        size = core.retro_serialize_size();
        buffer.captures_to_size_check = kSizeRecheck - 1;
        // LZ4 blocks and the length prefix are 32-bit.
        if (size == 0 || size > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) return;
        buffer.next.assign(size, 0);
        if (!core.retro_serialize(buffer.next.data(), size)) return;
    }
    if (size != buffer.current.size()) {
        buffer.deltas.clear();
        buffer.used_bytes = 0;
        std::swap(buffer.current, buffer.next);
        return;
    }
    // Made in a kept buffer, then copied at its size: a fresh large record each frame cost an
    // allocation, its page faults and its unmapping.
    buffer.packed.resize(kHeader);
    put_header(buffer.packed.data(), size, kPatch);
    make_patch(buffer.packed, buffer.current.data(), buffer.next.data(), size);
    if (buffer.packed.size() - kHeader > size / kPatchShare) {
        buffer.scratch.resize(size);
        xor_into(buffer.scratch.data(), buffer.current.data(), buffer.next.data(), size);
        const int bound = LZ4_compressBound(static_cast<int>(size));
        buffer.packed.resize(kHeader + static_cast<std::size_t>(bound));
        const int packed = LZ4_compress_default(
            reinterpret_cast<const char*>(buffer.scratch.data()),
            reinterpret_cast<char*>(buffer.packed.data() + kHeader), static_cast<int>(size), bound);
        if (packed <= 0) { // can't happen with the bound; the capture is then only the base
            std::swap(buffer.current, buffer.next);
            return;
        }
        put_header(buffer.packed.data(), size, kXorLz4);
        buffer.packed.resize(kHeader + static_cast<std::size_t>(packed));
    }
    std::swap(buffer.current, buffer.next);
    std::vector<std::uint8_t> record(buffer.packed.begin(), buffer.packed.end());
    buffer.used_bytes += record.size();
    buffer.deltas.push_back(std::move(record));
    while (buffer.used_bytes > buffer.max_bytes && !buffer.deltas.empty()) {
        buffer.used_bytes -= buffer.deltas.front().size();
        buffer.deltas.pop_front();
    }
}

bool step_back(RewindBuffer& buffer, const frontend::LibretroCore& core) {
    if (buffer.current.empty()) return false;
    core.retro_unserialize(buffer.current.data(), buffer.current.size());
    if (buffer.deltas.empty()) return false;
    std::vector<std::uint8_t> record = std::move(buffer.deltas.back());
    buffer.deltas.pop_back();
    buffer.used_bytes -= record.size();
    if (record.size() < kHeader) return true;
    const std::uint32_t length = std::uint32_t{record[0]} | std::uint32_t{record[1]} << 8 |
                                 std::uint32_t{record[2]} << 16 | std::uint32_t{record[3]} << 24;
    if (length != buffer.current.size()) return true;
    if (record[4] == kPatch) {
        // Applied to a copy, so a damaged patch leaves the step where it is.
        buffer.scratch = buffer.current;
        if (apply_patch(buffer.scratch, record.data() + kHeader, record.data() + record.size()))
            std::swap(buffer.current, buffer.scratch);
        return true;
    }
    if (record[4] != kXorLz4 || length > static_cast<std::uint32_t>(LZ4_MAX_INPUT_SIZE))
        return true;
    buffer.scratch.resize(length);
    const int out =
        LZ4_decompress_safe(reinterpret_cast<const char*>(record.data() + kHeader),
                            reinterpret_cast<char*>(buffer.scratch.data()),
                            static_cast<int>(record.size() - kHeader), static_cast<int>(length));
    if (out < 0) return true;
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(out), buffer.current.size());
    xor_into(buffer.current.data(), buffer.current.data(), buffer.scratch.data(), n);
    return true;
}

} // namespace vt::retro_player::rewind
