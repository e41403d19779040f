// The retro player's zip and 7z listing: the first byte picks the reader (even: zip, odd: 7z),
// the rest is the archive. Any bytes give the file names or the reader's reason, and the choice
// of the game to play among those names is one of them.
#include "fuzz_input.h"

#include "content/archive.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ct = vt::retro_player::content;
    if (size == 0) return 0;
    const auto kind = (data[0] & 1) == 0 ? ct::ArchiveKind::Zip : ct::ArchiveKind::SevenZip;
    const auto names = ct::list_entries(data + 1, size - 1, kind);
    if (!names) {
        if (names.error().empty()) vt::fuzz::fail("a refused archive has no reason");
        return 0;
    }
    for (const std::string& name : *names) {
        const int rank = ct::extension_rank(name);
        if (rank < 0 || rank > 9) vt::fuzz::fail("a rank outside 0 to 9");
        (void)ct::safe_relative_name(name);
    }
    const auto chosen = ct::choose_playable(*names, {"cue", "bin", "m3u", "gb"});
    if (chosen.has_value() == names->empty()) vt::fuzz::fail("a choice without names");
    if (chosen && std::find(names->begin(), names->end(), *chosen) == names->end())
        vt::fuzz::fail("the chosen name is not in the archive");
    return 0;
}
