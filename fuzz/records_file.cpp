// "records.json" as the store reads it: any bytes either fail to read or read into records that
// the writer writes back and the reader reads again to the same file.
#include "fuzz_input.h"

#include "store/record_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto file = vt::store::read_store_file(vt::fuzz::text(data, size));
    if (!file) return 0;
    const std::string written = vt::store::write_store_file(*file);
    auto again = vt::store::read_store_file(written);
    if (!again) vt::fuzz::fail("records.json written by the store does not read back");
    if (vt::store::write_store_file(*again) != written)
        vt::fuzz::fail("records.json changes when read and written again");
    return 0;
}
