// The retro "stats.json" as the start-up reads it: any bytes either fail to read or read into
// statistics that the save writes in a form reading back to the same statistics.
#include "fuzz_input.h"

#include "retro/stats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto stats = vt::retro::read_stats(vt::fuzz::text(data, size));
    if (!stats) return 0;
    auto again = vt::retro::read_stats(vt::json::dump(vt::retro::stats_json(*stats)));
    if (!again) vt::fuzz::fail("stats.json as saved does not read back");
    if (again->games != stats->games || again->sessions != stats->sessions)
        vt::fuzz::fail("stats.json changes when read and saved again");
    return 0;
}
