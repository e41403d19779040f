// The browse's reader of answers: one walk over a response packet that checks it as strictly as
// read() does (the same packets are dropped whole) and lists where its PTR, SRV, TXT, A and AAAA
// records sit, without building the message. Names stay in the packet and are read out only
// when asked for: as a key to compare and look up, or as labels for a question or a result.
#pragma once

#include "mdns/packet.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vt::mdns {

// A record where it sits in the packet: its name's offset, its data's offset and length.
struct AnswerRecord {
    std::uint16_t type = 0;
    std::uint32_t ttl = 0;
    std::uint32_t name = 0;
    std::uint32_t data = 0;
    std::uint32_t length = 0;
};

// A name's key: its uncompressed wire form (each label after its length byte, then the 0) with
// ASCII letters lower-cased, so two names are the same name exactly when their keys are equal.
std::string key_of(const Name& name);

class AnswerReader {
  public:
    // Whether the packet is a response that read() takes; its records then replace the last
    // packet's, in the packet's order (answers, authorities, additionals). The packet must
    // outlive the calls below that read from it.
    bool read(std::span<const std::uint8_t> packet);
    const std::vector<AnswerRecord>& records() const { return records_; }

    // The name at an offset the records give (their name, or target()) as its key, or as labels.
    void key(std::uint32_t at, std::string& out) const;
    Name name(std::uint32_t at) const;

    std::uint32_t target(const AnswerRecord& r) const; // a PTR's or an SRV's name in its data
    std::uint16_t port(const AnswerRecord& r) const;   // an SRV's
    std::vector<std::string> texts(const AnswerRecord& r) const;
    std::span<const std::uint8_t> data(const AnswerRecord& r) const;

  private:
    std::span<const std::uint8_t> p_;
    std::vector<AnswerRecord> records_;
};

} // namespace vt::mdns
