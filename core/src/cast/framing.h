// The byte level of a Cast message: a 4-byte big-endian length, then a CastMessage protocol
// buffer record that carries one JSON text. The encoder writes and the reader reads exactly the
// fields the session uses, without a protocol-buffer library.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vt::cast {

namespace ns {
inline constexpr char connection[] = "urn:x-cast:com.google.cast.tp.connection";
inline constexpr char heartbeat[] = "urn:x-cast:com.google.cast.tp.heartbeat";
inline constexpr char receiver[] = "urn:x-cast:com.google.cast.receiver";
inline constexpr char media[] = "urn:x-cast:com.google.cast.media";
} // namespace ns

// The Cast protocol's own limit on one message; a longer frame ends the link.
inline constexpr std::size_t kMaxFrame = 64 * 1024;

// One length-delimited field: the key byte (field × 8 + 2), the length as a varint, the bytes.
void put_bytes_field(int field, std::string_view bytes, std::string& out);

// The whole frame: fields 1 (0), 2 (source), 3 (destination), 4 (namespace), 5 (0) and 6
// (payload), prefixed by the record's length.
std::string encode_message(std::string_view source, std::string_view destination,
                           std::string_view name_space, std::string_view payload);

struct Received {
    std::string name_space;
    std::string payload; // UTF-8, invalid sequences replaced
};

// A record (without its length) read: namespace and payload, or nothing for a record that is
// invalid (past its end, a wire type other than 0 and 2, no namespace).
std::optional<Received> parse_message(std::string_view record);

// Cuts received bytes into records. The consumed bytes leave the front of the buffer.
class FrameReader {
  public:
    void append(std::string_view bytes);

    enum class Next {
        record,   // record holds the next one
        wait,     // no whole frame yet
        too_long, // a frame announces more than kMaxFrame bytes: the link can't go on
    };
    Next next(std::string& record);

    std::size_t buffered() const { return buffer_.size() - start_; }

  private:
    std::string buffer_;
    std::size_t start_ = 0;
};

} // namespace vt::cast
