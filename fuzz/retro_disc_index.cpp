// The retro player's remembered disc (".ldci"): any text is refused or gives an index and a path
// without a NUL, which written back as the file's line reads back the same.
#include "fuzz_input.h"

#include "discs/discs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fe = vt::retro_player::frontend;
    const auto disc = fe::parse_disc_index(vt::fuzz::text(data, size));
    if (!disc) return 0;
    if (disc->path.find('\0') != std::string::npos) vt::fuzz::fail("a path with a NUL");
    const std::string line = fe::disc_index_line(*disc);
    if (line.find('\n') != std::string::npos) vt::fuzz::fail("the line breaks");
    if (fe::parse_disc_index(line) != disc) vt::fuzz::fail("a written disc does not read back");
    return 0;
}
