// Reading a name out of a packet, for the message reader and the browse's answer reader alike:
// the one place that holds the rules a name from the network must keep.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vt::mdns::detail {

inline constexpr std::size_t kMaxLabel = 63;
// In wire form: every label with its length byte, and the 0.
inline constexpr std::size_t kMaxName = 255;

// The name at offset, pointers followed, each label given to on_label; false on a fault: a
// pointer that doesn't point before the label it replaces (so a chain always ends), a label over
// 63 bytes (or of the reserved 0x40 and 0x80 forms), a name over 255, anything past the packet.
// after (when given) is set to the offset past the name's first pointer or its end.
template <typename OnLabel>
bool walk_name(std::span<const std::uint8_t> p, std::size_t offset, std::size_t* after,
               OnLabel on_label) {
    std::size_t wire = 1;
    std::size_t limit = offset;
    bool jumped = false;
    for (;;) {
        if (offset >= p.size()) return false;
        const std::uint8_t length = p[offset];
        if (length == 0) {
            if (!jumped && after) *after = offset + 1;
            return true;
        }
        if ((length & 0xC0) == 0xC0) {
            if (offset + 1 >= p.size()) return false;
            const std::size_t target = std::size_t(length & 0x3F) << 8 | p[offset + 1];
            if (target >= limit) return false;
            if (!jumped && after) *after = offset + 2;
            jumped = true;
            limit = target;
            offset = target;
            continue;
        }
        if (length > kMaxLabel) return false;
        if (offset + 1 + length > p.size()) return false;
        wire += 1 + length;
        if (wire > kMaxName) return false;
        on_label(p.subspan(offset + 1, length));
        offset += 1 + length;
        if (!jumped) limit = std::max(limit, offset);
    }
}

} // namespace vt::mdns::detail
