/*
 * Checks a DNS response in one pass, notes where the useful records sit, and reads names, ports
 * and texts out of the packet on request. read() must have returned true first: the other methods
 * index the kept span without bounds checks, relying on the lengths it has verified. key() and
 * key_of() build the same bytes, one from a packet and one from labels, so a name from either can
 * look up the other.
 */
#include "mdns/answer.h"

#include "mdns/name_walk.h"
#include "runtime/text.h"

namespace vt::mdns {
namespace {

// The id, the flags and four counts, two bytes each.
constexpr std::size_t kHeader = 12;

// Network byte order: 0x01 0x02 reads as 258. The caller makes sure that both bytes are there.
std::uint16_t u16at(std::span<const std::uint8_t> p, std::size_t at) {
    return static_cast<std::uint16_t>(p[at] << 8 | p[at + 1]);
}

// On success at is left behind the name, where the fixed fields begin.
bool skip_name(std::span<const std::uint8_t> p, std::size_t& at) {
    return detail::walk_name(p, at, &at, [](std::span<const std::uint8_t>) {});
}

// A name inside a record's data must end inside it.
bool name_ends_at(std::span<const std::uint8_t> p, std::size_t at, std::size_t end) {
    std::size_t after = 0;
    return detail::walk_name(p, at, &after, [](std::span<const std::uint8_t>) {}) && after == end;
}

// Needs start <= end <= p.size(), which read() checks before calling. Types not listed pass
// unexamined.
bool data_fits(std::span<const std::uint8_t> p, std::uint16_t type, std::size_t start,
               std::size_t end) {
    const std::size_t length = end - start;
    switch (type) {
    case type::a:
        return length == 4;
    case type::aaaa:
        return length == 16;
    case type::ptr:
        return name_ends_at(p, start, end);
    case type::srv:
        // Priority, weight and port take six bytes, and the shortest name is one more.
        return length >= 7 && name_ends_at(p, start + 6, end);
    case type::txt:
        // Each string's length byte must keep it within the data: 3 a b c 1 d fits exactly, while
        // a length of 5 with three bytes left fails.
        for (std::size_t at = start; at < end; at += 1 + p[at])
            if (at + 1 + p[at] > end) return false;
        return true;
    default:
        return true;
    }
}

} // namespace

// "TV", "local" becomes 2 t v 5 l o c a l 0. The length bytes keep the single label "a.b" apart
// from the labels "a" and "b".
std::string key_of(const Name& name) {
    std::string key;
    for (const std::string& label : name) {
        key.push_back(static_cast<char>(label.size()));
        for (const char c : label)
            key.push_back(text::ascii_lower(c));
    }
    key.push_back('\0');
    return key;
}

bool AnswerReader::read(std::span<const std::uint8_t> packet) {
    p_ = packet;
    records_.clear();
    // The top bit of the third byte marks a response; queries are turned down.
    if (packet.size() < kHeader || (packet[2] & 0x80) == 0) return false;
    std::size_t at = kHeader;
    for (std::uint16_t i = 0, n = u16at(packet, 4); i < n; ++i) {
        if (!skip_name(packet, at) || at + 4 > packet.size()) return false;
        // The question's type and class.
        at += 4;
    }
    // Every record is read through before the count says the next one is there, so a count
    // larger than the packet ends at its end.
    const std::size_t count = std::size_t(u16at(packet, 6)) + u16at(packet, 8) + u16at(packet, 10);
    for (std::size_t i = 0; i < count; ++i) {
        AnswerRecord r;
        r.name = static_cast<std::uint32_t>(at);
        // Ten fixed bytes follow the name: type, class, TTL and data length. The class isn't
        // looked at.
        if (!skip_name(packet, at) || at + 10 > packet.size()) return false;
        r.type = u16at(packet, at);
        r.ttl = std::uint32_t(u16at(packet, at + 4)) << 16 | u16at(packet, at + 6);
        const std::size_t start = at + 10;
        const std::size_t end = start + u16at(packet, at + 8);
        // After a false return, records() may still hold the records before the bad one, so the
        // result has to be checked first.
        if (end > packet.size() || !data_fits(packet, r.type, start, end)) return false;
        at = end;
        if (r.type == type::ptr || r.type == type::srv || r.type == type::txt ||
            r.type == type::a || r.type == type::aaaa) {
            r.data = static_cast<std::uint32_t>(start);
            r.length = static_cast<std::uint32_t>(end - start);
            records_.push_back(r);
        }
    }
    return true;
}

// walk_name's result is ignored because read() has already walked the names at these offsets.
void AnswerReader::key(std::uint32_t at, std::string& out) const {
    // A name's wire form is at most kMaxName bytes with its final 0, and so is its key.
    char key[detail::kMaxName];
    std::size_t n = 0;
    detail::walk_name(p_, at, nullptr, [&](std::span<const std::uint8_t> label) {
        key[n++] = static_cast<char>(label.size());
        for (const std::uint8_t c : label)
            key[n++] = text::ascii_lower(static_cast<char>(c));
    });
    key[n++] = '\0';
    out.assign(key, n);
}

// Keeps the letters' case, unlike key().
Name AnswerReader::name(std::uint32_t at) const {
    Name out;
    detail::walk_name(p_, at, nullptr, [&](std::span<const std::uint8_t> label) {
        out.emplace_back(reinterpret_cast<const char*>(label.data()), label.size());
    });
    return out;
}

// Makes sense for PTR and SRV alone; an SRV's name follows its six fixed bytes.
std::uint32_t AnswerReader::target(const AnswerRecord& r) const {
    return r.type == type::srv ? r.data + 6 : r.data;
}

std::uint16_t AnswerReader::port(const AnswerRecord& r) const {
    return u16at(p_, r.data + 4);
}

std::vector<std::string> AnswerReader::texts(const AnswerRecord& r) const {
    std::vector<std::string> out;
    // Stays within the data because data_fits has walked the same lengths.
    for (std::size_t at = r.data, end = r.data + r.length; at < end; at += 1 + p_[at])
        out.emplace_back(reinterpret_cast<const char*>(&p_[at + 1]), p_[at]);
    return out;
}

// A view into the packet, not a copy. For A and AAAA records data_fits has made sure it is exactly
// 4 or 16 bytes.
std::span<const std::uint8_t> AnswerReader::data(const AnswerRecord& r) const {
    return p_.subspan(r.data, r.length);
}

} // namespace vt::mdns
