// "downloads.json" as the downloads list reads it: any bytes either fail to read or read into
// items that the writer writes back and the reader reads again to the same file.
#include "fuzz_input.h"

#include "downloads/item.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto items = vt::downloads::parse_items(vt::fuzz::text(data, size));
    if (!items) return 0;
    const std::string written = vt::downloads::write_items(*items);
    auto again = vt::downloads::parse_items(written);
    if (!again) vt::fuzz::fail("downloads.json written by the list does not read back");
    if (vt::downloads::write_items(*again) != written)
        vt::fuzz::fail("downloads.json changes when read and written again");
    return 0;
}
