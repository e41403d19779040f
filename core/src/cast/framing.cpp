/*
 * Turns a JSON text into a Cast frame, and received bytes back into a namespace and a payload.
 * Outgoing text goes through encode_message, which builds the record first because the frame opens
 * with the record's length. Incoming bytes go into a FrameReader, whose next() cuts out one record
 * at a time for parse_message. The reader holds the only lasting state: a buffer and the offset of
 * its first unread byte.
 */
#include "cast/framing.h"

#include "runtime/utf8.h"

#include <cstdint>

namespace vt::cast {
namespace {

// Seven bits a byte, lowest group first, with the top bit set on each byte but the last: 300
// becomes 0xAC 0x02.
void put_varint(std::uint64_t value, std::string& out) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// A varint at `at`; nothing when it runs past the end or past 64 bits.
std::optional<std::uint64_t> get_varint(std::string_view bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= bytes.size()) return std::nullopt;
        const auto b = static_cast<std::uint8_t>(bytes[at++]);
        value |= std::uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) return value;
    }
    return std::nullopt;
}

} // namespace

// The key goes out as one byte, so field must stay within 1 to 15; 16 would need a two-byte key.
void put_bytes_field(int field, std::string_view bytes, std::string& out) {
    out.push_back(static_cast<char>(field * 8 + 2));
    put_varint(bytes.size(), out);
    out.append(bytes);
}

std::string encode_message(std::string_view source, std::string_view destination,
                           std::string_view name_space, std::string_view payload) {
    std::string record;
    record.reserve(16 + source.size() + destination.size() + name_space.size() + payload.size());
    // The length is given because the literal holds a zero byte, which would end a plain C string.
    record.append("\x08\x00", 2);
    put_bytes_field(2, source, record);
    put_bytes_field(3, destination, record);
    put_bytes_field(4, name_space, record);
    record.append("\x28\x00", 2);
    put_bytes_field(6, payload, record);
    std::string frame;
    frame.reserve(4 + record.size());
    const auto n = static_cast<std::uint32_t>(record.size());
    frame.push_back(static_cast<char>(n >> 24));
    frame.push_back(static_cast<char>(n >> 16));
    frame.push_back(static_cast<char>(n >> 8));
    frame.push_back(static_cast<char>(n));
    frame += record;
    return frame;
}

std::optional<Received> parse_message(std::string_view record) {
    std::optional<std::string> name_space;
    std::string payload;
    std::size_t at = 0;
    while (at < record.size()) {
        const auto key = static_cast<std::uint8_t>(record[at++]);
        const int field = key / 8;
        switch (key % 8) {
        case 0:
            if (!get_varint(record, at)) return std::nullopt;
            break;
        case 2: {
            const auto length = get_varint(record, at);
            // Compared with what is left rather than by adding to at, which a huge length could
            // overflow.
            if (!length || *length > record.size() - at) return std::nullopt;
            const std::string_view bytes = record.substr(at, *length);
            at += *length;
            if (field == 4) name_space = utf8::lossy(bytes);
            if (field == 6) payload = utf8::lossy(bytes);
            break;
        }
        default:
            return std::nullopt;
        }
    }
    if (!name_space) return std::nullopt;
    return Received{std::move(*name_space), std::move(payload)};
}

void FrameReader::append(std::string_view bytes) {
    // The consumed front goes once it is the larger part, so the buffer never holds more than
    // twice what is unread.
    if (start_ > 0 && start_ >= buffer_.size() - start_) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
}

FrameReader::Next FrameReader::next(std::string& record) {
    const std::size_t have = buffer_.size() - start_;
    if (have < 4) return Next::wait;
    const auto* p = reinterpret_cast<const std::uint8_t*>(buffer_.data() + start_);
    const std::uint32_t length = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                 std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
    // Tested before the wait for the rest, so an oversized frame is refused from its first four
    // bytes.
    if (length > kMaxFrame) return Next::too_long;
    // A length of 300 needs 304 bytes here; until then nothing is consumed, and a later call reads
    // the prefix again.
    if (have < std::size_t(length) + 4) return Next::wait;
    record.assign(buffer_, start_ + 4, length);
    start_ += std::size_t(length) + 4;
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return Next::record;
}

} // namespace vt::cast
