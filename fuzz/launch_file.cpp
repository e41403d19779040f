// The retro player's launch file: any bytes either fail with a positioned reason or give a
// record that both writers write and the reader reads back unchanged.
#include "fuzz_input.h"

#include "base/launch.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vt::retro_common;
    const std::string_view bytes = vt::fuzz::text(data, size);
    const auto launch = parse_launch(bytes);
    if (!launch) {
        if (launch.error().find(" at line ") == std::string::npos)
            vt::fuzz::fail("a refused launch file has no position");
        return 0;
    }
    // The writer replaces invalid UTF-8, which the reader only lets through in a valid file.
    if (!text::valid_utf8(bytes)) return 0;
    for (const std::string& written : {write_launch(*launch), write_launch_pretty(*launch)}) {
        const auto again = parse_launch(written);
        if (!again || !(*again == *launch))
            vt::fuzz::fail("a written launch file does not read back");
    }
    return 0;
}
