/*
 * Turns multicast DNS packets into messages and messages into packets. read() takes the header
 * itself, then one Reader walks the four sections in wire order with a single reading place, and
 * the first fault ends the read with nothing. write() does the reverse through one Writer, which
 * remembers where each name went so that later ones can point back at it. Both count offsets from
 * the packet's first byte, as compression pointers do, so each needs the whole packet and not a
 * section of it.
 */
#include "mdns/packet.h"

#include "mdns/name_walk.h"

#include "runtime/text.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace vt::mdns {
namespace {

// Six 16-bit fields: the id, the flags and the four section counts. The first question starts
// right after them.
constexpr std::size_t kHeader = 12;
using detail::kMaxLabel;

bool same_label(const std::string& a, const std::string& b) {
    return text::iequals(a, b);
}

// A failed read may leave the reading place and the output half changed, so a Reader isn't used
// again after a false.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> packet) : p_(packet) {}

    bool u16(std::uint16_t& out) {
        if (at_ + 2 > p_.size()) return false;
        out = static_cast<std::uint16_t>(p_[at_] << 8 | p_[at_ + 1]);
        at_ += 2;
        return true;
    }
    bool u32(std::uint32_t& out) {
        std::uint16_t hi = 0, lo = 0;
        if (!u16(hi) || !u16(lo)) return false;
        // Network order, high half first: the bytes 00 00 11 94 give 0x1194, which is 4500.
        out = std::uint32_t(hi) << 16 | lo;
        return true;
    }

    // A name at the reading place; the place moves past its first pointer or its end.
    bool name(Name& out) { return name_at(at_, out, &at_); }

    // A name read at offset, pointers followed (each must point before the label it replaces, so
    // a chain always ends).
    bool name_at(std::size_t offset, Name& out, std::size_t* after) const {
        out.clear();
        return detail::walk_name(p_, offset, after, [&](std::span<const std::uint8_t> label) {
            out.emplace_back(reinterpret_cast<const char*>(label.data()), label.size());
        });
    }

    bool question(Question& q) {
        std::uint16_t klass = 0;
        if (!name(q.name) || !u16(q.type) || !u16(klass)) return false;
        // The top bit of a question's class is the QU bit. The class below it isn't kept.
        q.unicast = (klass & 0x8000) != 0;
        return true;
    }

    bool record(Record& r) {
        std::uint16_t klass = 0, length = 0;
        if (!name(r.name) || !u16(r.type) || !u16(klass) || !u32(r.ttl) || !u16(length))
            return false;
        // The same top bit means cache-flush in a record, so it is taken off the class: 0x8001
        // becomes class 1 with flush set.
        r.klass = klass & 0x7FFF;
        r.flush = (klass & 0x8000) != 0;
        const std::size_t start = at_;
        const std::size_t end = start + length;
        if (end > p_.size()) return false;
        if (!data(r, start, end)) return false;
        // The place is set from the stated length and not from what data() consumed, so a type
        // kept raw is stepped over like the others.
        at_ = end;
        return true;
    }

    bool done() const { return at_ == p_.size(); }
    std::size_t at() const { return at_; }

  private:
    // A name inside a record's data must end inside it.
    bool name_in(std::size_t& offset, std::size_t end, Name& out) const {
        // A name may point to labels anywhere earlier in the packet. What must stay inside the
        // data is the part written here, up to its first pointer or its closing 0, and that is
        // where after stands.
        std::size_t after = 0;
        if (!name_at(offset, out, &after) || after > end) return false;
        offset = after;
        return true;
    }

    // Reads the data between start and end, which record() has already checked against the packet.
    // Fixed-size types need their exact length, and names must use up the data to its last byte.
    bool data(Record& r, std::size_t start, std::size_t end) {
        const std::size_t length = end - start;
        std::size_t at = start;
        switch (r.type) {
        case type::a:
            if (length != 4) return false;
            std::copy_n(&p_[start], 4, r.address.begin());
            return true;
        case type::aaaa:
            if (length != 16) return false;
            std::copy_n(&p_[start], 16, r.address.begin());
            return true;
        case type::ptr:
            return name_in(at, end, r.target) && at == end;
        case type::srv: {
            // Three 16-bit fields take 6 bytes and the shortest name, a lone 0, takes one more.
            // The test also keeps the u16at reads below inside the data.
            if (length < 7) return false;
            const auto u16at = [&](std::size_t o) {
                return static_cast<std::uint16_t>(p_[o] << 8 | p_[o + 1]);
            };
            r.priority = u16at(start);
            r.weight = u16at(start + 2);
            r.port = u16at(start + 4);
            at = start + 6;
            return name_in(at, end, r.target) && at == end;
        }
        case type::txt:
            while (at < end) {
                const std::size_t n = p_[at];
                // A string's length byte can't reach past the record, even where the packet goes
                // on: with 5 bytes of data, a first length of 5 would need 6 and fails.
                if (at + 1 + n > end) return false;
                r.texts.emplace_back(reinterpret_cast<const char*>(&p_[at + 1]), n);
                at += 1 + n;
            }
            return true;
        default:
            // Kept byte for byte. Pointers inside the data aren't followed, since the layout of an
            // unknown type can't be told.
            r.raw.assign(reinterpret_cast<const char*>(p_.data() + start), length);
            return true;
        }
    }

    std::span<const std::uint8_t> p_;
    std::size_t at_ = kHeader;
};

// Builds one packet front to back. Nothing may be put in front of what is already written, because
// the offsets in written_ would no longer hold.
class Writer {
  public:
    void u16(std::uint16_t v) {
        out_.push_back(static_cast<std::uint8_t>(v >> 8));
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v));
    }

    // Each suffix already written is pointed at; the others are written out and remembered.
    void name(const Name& name) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            // Say "Den._x._tcp.local." was written at offset 12. "Den" takes 4 bytes, so
            // "_x._tcp.local." is remembered at 16, and a later name ending in it closes with the
            // pointer 0xC010.
            const std::string key = suffix_key(name, i);
            if (auto it = written_.find(key); it != written_.end()) {
                u16(static_cast<std::uint16_t>(0xC000 | it->second));
                return;
            }
            // A pointer has 14 bits for its offset, so a suffix that starts too far on is written
            // but not remembered.
            if (out_.size() < 0x3FFF) written_.emplace(key, out_.size());
            const std::string& label = name[i];
            // The top two bits of a length byte mark a pointer, so a length over 63 can't be
            // written and the label is cut.
            const std::size_t n = std::min(label.size(), kMaxLabel);
            out_.push_back(static_cast<std::uint8_t>(n));
            out_.insert(out_.end(), label.begin(), label.begin() + std::ptrdiff_t(n));
        }
        out_.push_back(0);
    }

    void question(const Question& q) {
        name(q.name);
        u16(q.type);
        u16(static_cast<std::uint16_t>(kClassIn | (q.unicast ? 0x8000 : 0)));
    }

    void record(const Record& r) {
        name(r.name);
        u16(r.type);
        u16(static_cast<std::uint16_t>(r.klass | (r.flush ? 0x8000 : 0)));
        u32(r.ttl);
        // The data's length isn't known until its names have been compressed, so two zero bytes
        // hold its place and are filled in at the end. A length of 300 goes in as 0x01, 0x2C.
        const std::size_t length_at = out_.size();
        u16(0);
        switch (r.type) {
        case type::a:
            out_.insert(out_.end(), r.address.begin(), r.address.begin() + 4);
            break;
        case type::aaaa:
            out_.insert(out_.end(), r.address.begin(), r.address.end());
            break;
        case type::ptr:
            name(r.target);
            break;
        case type::srv:
            u16(r.priority);
            u16(r.weight);
            u16(r.port);
            name(r.target);
            break;
        case type::txt:
            for (const std::string& t : r.texts) {
                const std::size_t n = std::min<std::size_t>(t.size(), 255);
                out_.push_back(static_cast<std::uint8_t>(n));
                out_.insert(out_.end(), t.begin(), t.begin() + std::ptrdiff_t(n));
            }
            if (r.texts.empty()) out_.push_back(0); // RFC 6763: never an empty TXT record
            break;
        default:
            out_.insert(out_.end(), r.raw.begin(), r.raw.end());
            break;
        }
        const std::size_t length = out_.size() - length_at - 2;
        out_[length_at] = static_cast<std::uint8_t>(length >> 8);
        out_[length_at + 1] = static_cast<std::uint8_t>(length);
    }

    std::vector<std::uint8_t> take() { return std::move(out_); }

  private:
    // The lower-cased labels from one position on. Names that differ in case share a key, so a
    // pointer may bring back the spelling written first.
    static std::string suffix_key(const Name& name, std::size_t from) {
        std::string key;
        for (std::size_t i = from; i < name.size(); ++i) {
            for (char c : name[i])
                key.push_back(text::ascii_lower(c));
            key.push_back('\0'); // labels may hold dots; a NUL can't end one in a key
        }
        return key;
    }

    std::vector<std::uint8_t> out_;
    std::map<std::string, std::size_t> written_;
};

// Reads count items one by one and stops at the first that fails, so a large count on a short
// packet costs no more than the items really there.
template <typename T, typename Read>
bool read_list(std::uint16_t count, std::vector<T>& list, Read read_one) {
    for (std::uint16_t i = 0; i < count; ++i) {
        T item;
        if (!read_one(item)) return false;
        list.push_back(std::move(item));
    }
    return true;
}

} // namespace

Name name_of(std::string_view dotted) {
    Name out;
    // A final dot leaves nothing to read and adds no empty label, so "local." and "local" give the
    // same name.
    while (!dotted.empty()) {
        const auto dot = dotted.find('.');
        out.emplace_back(dotted.substr(0, dot));
        if (dot == std::string_view::npos) break;
        dotted.remove_prefix(dot + 1);
    }
    return out;
}

// A dot inside a label comes out like a separator, so name_of() can't turn such text back into the
// same labels.
std::string dotted(const Name& name) {
    std::string out;
    for (const std::string& label : name)
        out += label + ".";
    return out;
}

bool same_name(const Name& a, const Name& b) {
    // The sizes are compared first because std::equal takes b's length on trust.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_label);
}

std::optional<Message> read(std::span<const std::uint8_t> packet) {
    if (packet.size() < kHeader) return std::nullopt;
    const auto u16at = [&](std::size_t o) {
        return static_cast<std::uint16_t>(packet[o] << 8 | packet[o + 1]);
    };
    Message m;
    m.id = u16at(0);
    m.flags = u16at(2);
    Reader reader(packet);
    // The order of the calls is the wire order. Each list starts where the one before it ended,
    // and || stops at the first failure.
    if (!read_list(u16at(4), m.questions, [&](Question& q) { return reader.question(q); }) ||
        !read_list(u16at(6), m.answers, [&](Record& r) { return reader.record(r); }) ||
        !read_list(u16at(8), m.authorities, [&](Record& r) { return reader.record(r); }) ||
        !read_list(u16at(10), m.additionals, [&](Record& r) { return reader.record(r); }))
        return std::nullopt;
    return m;
}

std::vector<std::uint8_t> write(const Message& m) {
    Writer w;
    w.u16(m.id);
    w.u16(m.flags);
    w.u16(static_cast<std::uint16_t>(m.questions.size()));
    w.u16(static_cast<std::uint16_t>(m.answers.size()));
    w.u16(static_cast<std::uint16_t>(m.authorities.size()));
    w.u16(static_cast<std::uint16_t>(m.additionals.size()));
    for (const Question& q : m.questions)
        w.question(q);
    // The sections must follow in the order of the counts above, as a reader has nothing else to
    // tell them apart by.
    for (const auto* list : {&m.answers, &m.authorities, &m.additionals})
        for (const Record& r : *list)
            w.record(r);
    return w.take();
}

Record ptr_record(Name name, Name target, std::uint32_t ttl) {
    // flush stays false here, unlike in the other makers: many hosts may hold a PTR record for one
    // type, and the bit would tell caches to drop theirs.
    Record r;
    r.name = std::move(name);
    r.type = type::ptr;
    r.ttl = ttl;
    r.target = std::move(target);
    return r;
}

Record srv_record(Name name, Name host, std::uint16_t port, std::uint32_t ttl) {
    Record r;
    r.name = std::move(name);
    r.type = type::srv;
    r.flush = true;
    r.ttl = ttl;
    r.target = std::move(host);
    r.port = port;
    return r;
}

Record txt_record(Name name, std::vector<std::string> texts, std::uint32_t ttl) {
    Record r;
    r.name = std::move(name);
    r.type = type::txt;
    r.flush = true;
    r.ttl = ttl;
    r.texts = std::move(texts);
    return r;
}

Record a_record(Name name, std::array<std::uint8_t, 4> address, std::uint32_t ttl) {
    Record r;
    r.name = std::move(name);
    r.type = type::a;
    r.flush = true;
    r.ttl = ttl;
    // The other 12 bytes stay zero, as they do in an A record that was read, so two such records
    // can be compared by their whole arrays.
    std::copy(address.begin(), address.end(), r.address.begin());
    return r;
}

} // namespace vt::mdns
