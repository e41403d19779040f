// A multicast DNS packet as the reader reads it: any bytes read without a fault, and a message
// it keeps written back comes out as a packet the reader takes, which written again gives the
// same bytes (the writer's compression points only backwards, names stay within their limits).
#include "fuzz_input.h"

#include "mdns/packet.h"

#include <span>

namespace {

bool names_fit(const vt::mdns::Name& name) {
    std::size_t wire = 1;
    for (const std::string& label : name) {
        if (label.size() > 63) return false;
        wire += 1 + label.size();
    }
    return wire <= 255;
}

void check_names(const vt::mdns::Message& m) {
    for (const auto& q : m.questions)
        if (!names_fit(q.name)) vt::fuzz::fail("a question's name past the limits");
    for (const auto* list : {&m.answers, &m.authorities, &m.additionals})
        for (const auto& r : *list)
            if (!names_fit(r.name) || !names_fit(r.target))
                vt::fuzz::fail("a record's name past the limits");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto message = vt::mdns::read(std::span<const std::uint8_t>(data, size));
    if (!message) return 0;
    check_names(*message);
    const auto bytes = vt::mdns::write(*message);
    const auto again = vt::mdns::read(bytes);
    if (!again) vt::fuzz::fail("a written message that the reader drops");
    check_names(*again);
    if (vt::mdns::write(*again) != bytes) vt::fuzz::fail("writing a read message twice differs");
    return 0;
}
