// Bytes from a Cast receiver as the session reads them: cut into frames (in two pieces, split
// where the first byte says, giving the same records as in one) and each record read. A record
// read is valid UTF-8 in both texts and, written again, reads back the same; a frame never
// announces more than the 64 KiB the reader allows.
#include "fuzz_input.h"

#include "cast/framing.h"
#include "runtime/utf8.h"

#include <string>
#include <vector>

namespace {

struct Cut {
    std::vector<std::string> records;
    bool too_long = false;
};

Cut cut(const std::vector<std::string_view>& pieces) {
    vt::cast::FrameReader reader;
    Cut out;
    std::string record;
    for (std::string_view piece : pieces) {
        reader.append(piece);
        for (;;) {
            const auto next = reader.next(record);
            if (next == vt::cast::FrameReader::Next::wait) break;
            if (next == vt::cast::FrameReader::Next::too_long) {
                out.too_long = true;
                return out;
            }
            if (record.size() > vt::cast::kMaxFrame) vt::fuzz::fail("a record past the limit");
            out.records.push_back(record);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = vt::fuzz::text(data, size);
    const Cut whole = cut({bytes});
    const std::size_t at = size == 0 ? 0 : data[0] % (size + 1);
    const Cut pieces = cut({bytes.substr(0, at), bytes.substr(at)});
    if (whole.records != pieces.records || whole.too_long != pieces.too_long)
        vt::fuzz::fail("reading in two pieces gives other frames");
    for (const std::string& record : whole.records) {
        const auto m = vt::cast::parse_message(record);
        if (!m) continue;
        if (!vt::utf8::valid(m->name_space) || !vt::utf8::valid(m->payload))
            vt::fuzz::fail("a text that isn't UTF-8");
        const std::string frame = vt::cast::encode_message("a", "b", m->name_space, m->payload);
        const auto back = vt::cast::parse_message(std::string_view(frame).substr(4));
        if (!back || back->name_space != m->name_space || back->payload != m->payload)
            vt::fuzz::fail("a message written again reads back otherwise");
    }
    return 0;
}
