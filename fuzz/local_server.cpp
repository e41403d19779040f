// The local torrent server's readers of a request: the first line is the target, the rest the
// "Range" header; the range is read against a few body sizes and must lie inside the body.
#include "fuzz_input.h"

#include "torrent/server.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [target, range] = vt::fuzz::split_line(vt::fuzz::text(data, size));
    if (auto named = vt::torrent::read_target_path(target))
        if (named->index < 0 || named->index > 999999999)
            vt::fuzz::fail("a target's index is out of range");
    (void)vt::torrent::content_type(target);
    for (std::uint64_t body :
         {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1000}, UINT64_MAX}) {
        const auto ask = vt::torrent::read_range(range, body);
        if (ask.kind != vt::torrent::RangeAsk::one) continue;
        if (ask.first > ask.last || ask.last >= body)
            vt::fuzz::fail("a range reaches outside the body");
    }
    return 0;
}
