// A line of the retro player's event pipe: any bytes either fail with a reason or give an event
// that the player's writer writes and the core's reader reads back unchanged (numbers that are
// not finite, which the writer makes null, aside: the reader never gives one).
#include "fuzz_input.h"

#include "base/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vt::retro_common;
    const auto event = read_event(vt::fuzz::text(data, size));
    if (!event) {
        if (event.error().empty()) vt::fuzz::fail("a refused event has no reason");
        return 0;
    }
    std::string line = write_event(*event);
    if (line.back() != '\n' || line.find('\n') != line.size() - 1)
        vt::fuzz::fail("an event line is not one line");
    line.pop_back();
    const auto again = read_event(line);
    if (!again || !(*again == *event)) vt::fuzz::fail("a written event does not read back");
    return 0;
}
