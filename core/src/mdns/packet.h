// Multicast DNS packets (RFC 1035 framing as RFC 6762 uses it): one reader and one writer for
// the questions and the PTR, SRV, TXT, A and AAAA records the responder and the browser speak.
// Other record types are read past and kept as raw data.
//
// Packets come from any host on the network, so the reader is strict: a name or record that
// runs past the packet (or past its record's data), a compression pointer that doesn't point
// back before the name it is read from, a label over 63 bytes or a name over 255 bytes drops
// the packet whole. Counts are never trusted for sizes: lists grow only by what was read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vt::mdns {

// A domain name as its labels ("Vantrel on den", "_vantrel", "_tcp", "local"); a label may hold
// any byte, dots included. Compared without regard to ASCII case.
using Name = std::vector<std::string>;

Name name_of(std::string_view dotted); // "_vantrel._tcp.local." → its labels (no escapes)
std::string dotted(const Name& name);  // the labels joined by "." with a final "."
bool same_name(const Name& a, const Name& b);

namespace type {
inline constexpr std::uint16_t a = 1;
inline constexpr std::uint16_t ptr = 12;
inline constexpr std::uint16_t txt = 16;
inline constexpr std::uint16_t aaaa = 28;
inline constexpr std::uint16_t srv = 33;
inline constexpr std::uint16_t any = 255;
} // namespace type

inline constexpr std::uint16_t kClassIn = 1;

struct Question {
    Name name;
    std::uint16_t type = type::any;
    bool unicast = false; // the QU bit: the asker wants the answer sent to it directly
};

struct Record {
    Name name;
    std::uint16_t type = 0;
    std::uint16_t klass = kClassIn;
    bool flush = false; // the cache-flush bit of a unique record
    std::uint32_t ttl = 0;
    Name target;                            // PTR: the instance; SRV: the host
    std::uint16_t priority = 0;             // SRV
    std::uint16_t weight = 0;               // SRV
    std::uint16_t port = 0;                 // SRV
    std::vector<std::string> texts;         // TXT: each string as sent ("key=value", bytes)
    std::array<std::uint8_t, 16> address{}; // A: the first 4 bytes; AAAA: all 16
    std::string raw;                        // any other type: the data as sent
};

struct Message {
    std::uint16_t id = 0;
    std::uint16_t flags = 0; // 0x8400 for a response (QR and AA)
    std::vector<Question> questions;
    std::vector<Record> answers;
    std::vector<Record> authorities;
    std::vector<Record> additionals;

    bool response() const { return (flags & 0x8000) != 0; }
};

inline constexpr std::uint16_t kResponseFlags = 0x8400;

// The packet's message, or nothing for a packet that is dropped.
std::optional<Message> read(std::span<const std::uint8_t> packet);

// The message as one packet, names compressed against the ones written before them.
std::vector<std::uint8_t> write(const Message& message);

// Records made the way the responder states them.
Record ptr_record(Name name, Name target, std::uint32_t ttl);
Record srv_record(Name name, Name host, std::uint16_t port, std::uint32_t ttl);
Record txt_record(Name name, std::vector<std::string> texts, std::uint32_t ttl);
Record a_record(Name name, std::array<std::uint8_t, 4> address, std::uint32_t ttl);

} // namespace vt::mdns
