// "prefs.json" as the store reads it: any bytes either fail to read or give a record that the
// writer writes and the reader reads back unchanged.
#include "fuzz_input.h"

#include "store/prefs_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto record = vt::store::read_prefs(vt::fuzz::text(data, size));
    if (!record) return 0;
    const std::string written = vt::store::write_prefs(*record);
    auto again = vt::store::read_prefs(written);
    if (!again) vt::fuzz::fail("prefs.json written by the store does not read back");
    if (vt::store::write_prefs(*again) != written)
        vt::fuzz::fail("prefs.json changes when read and written again");
    return 0;
}
