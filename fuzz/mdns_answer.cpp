// A multicast DNS packet as the browse's answer reader reads it, against the message reader: it
// takes exactly the responses the message reader takes, and lists their PTR, SRV, TXT, A and
// AAAA records in order with the same names (compared by key), targets, ports, texts and
// addresses.
#include "fuzz_input.h"

#include "mdns/answer.h"
#include "mdns/packet.h"

#include <algorithm>
#include <span>

namespace {

using namespace vt::mdns;

bool browsed(std::uint16_t t) {
    return t == type::ptr || t == type::srv || t == type::txt || t == type::a || t == type::aaaa;
}

void check_record(const AnswerReader& reader, const AnswerRecord& lean, const Record& full) {
    std::string key;
    reader.key(lean.name, key);
    if (lean.type != full.type || lean.ttl != full.ttl || key != key_of(full.name) ||
        reader.name(lean.name) != full.name)
        vt::fuzz::fail("a record's name, type or TTL differs from the message reader's");
    const auto data = reader.data(lean);
    switch (lean.type) {
    case type::ptr:
    case type::srv:
        reader.key(reader.target(lean), key);
        if (key != key_of(full.target) || reader.name(reader.target(lean)) != full.target)
            vt::fuzz::fail("a target differs from the message reader's");
        if (lean.type == type::srv && reader.port(lean) != full.port)
            vt::fuzz::fail("an SRV's port differs from the message reader's");
        break;
    case type::txt:
        if (reader.texts(lean) != full.texts)
            vt::fuzz::fail("a TXT record's texts differ from the message reader's");
        break;
    default:
        if (!std::equal(data.begin(), data.end(), full.address.begin()))
            vt::fuzz::fail("an address differs from the message reader's");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> packet(data, size);
    const auto message = read(packet);
    AnswerReader reader;
    const bool taken = reader.read(packet);
    if (taken != (message && message->response()))
        vt::fuzz::fail("the answer reader and the message reader disagree on a packet");
    if (!taken) return 0;
    std::vector<const Record*> full;
    for (const auto* list : {&message->answers, &message->authorities, &message->additionals})
        for (const Record& r : *list)
            if (browsed(r.type)) full.push_back(&r);
    if (full.size() != reader.records().size())
        vt::fuzz::fail("the answer reader lists another number of records");
    for (std::size_t i = 0; i < full.size(); ++i)
        check_record(reader, reader.records()[i], *full[i]);
    return 0;
}
