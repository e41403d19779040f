// A libretro game database as the library scan reads it: any bytes give a database whose every
// entry has a name and whose two indexes point at its entries, and every lookup by an entry's own
// name finds an entry.
#include "fuzz_input.h"

#include "retro/rdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = vt::fuzz::text(data, size);
    std::size_t pos = 0;
    (void)vt::rdb::read_value(bytes, pos);
    if (pos > bytes.size()) vt::fuzz::fail("a value read past the end of its buffer");
    const auto db = vt::rdb::parse_database(bytes);
    for (const auto* map : {&db.by_rom_name, &db.by_name_key})
        for (const auto& [key, at] : *map)
            if (at >= db.entries.size()) vt::fuzz::fail("an index points past the entries");
    for (const auto& entry : db.entries) {
        if (entry.name.empty()) vt::fuzz::fail("an entry without a name was kept");
        if (!vt::rdb::lookup(db, entry.name)) vt::fuzz::fail("an entry isn't found by its name");
        if (vt::rdb::entry_score(entry) > 135) vt::fuzz::fail("a score above 135");
    }
    return 0;
}
