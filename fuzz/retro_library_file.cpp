// The retro "library.json" as the start-up reads it: any bytes either fail to read or read into
// games that the save writes in a form reading back to the same games.
#include "fuzz_input.h"

#include "retro/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto games = vt::retro::read_library(vt::fuzz::text(data, size));
    if (!games) return 0;
    vt::Json list = vt::Json::array();
    for (const auto& game : *games)
        list.push_back(vt::retro::game_json(game));
    auto again = vt::retro::read_library(vt::json::dump(list));
    if (!again) vt::fuzz::fail("library.json as saved does not read back");
    if (*again != *games) vt::fuzz::fail("library.json changes when read and saved again");
    return 0;
}
