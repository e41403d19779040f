// The retro "settings.json" as the start-up reads it: any bytes either fail to read or read into
// settings that the save writes in a form reading back to the same text.
#include "fuzz_input.h"

#include "retro/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto settings = vt::retro::read_settings(vt::fuzz::text(data, size));
    if (!settings) return 0;
    const std::string written = vt::json::dump(vt::retro::settings_json(*settings));
    auto again = vt::retro::read_settings(written);
    if (!again) vt::fuzz::fail("settings.json as saved does not read back");
    if (vt::json::dump(vt::retro::settings_json(*again)) != written)
        vt::fuzz::fail("settings.json changes when read and saved again");
    return 0;
}
