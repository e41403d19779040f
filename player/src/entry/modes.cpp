#include "entry/modes.h"

#include "headless/options.h"

#include <array>

namespace vt::retro_player::entry {

std::span<const ModeRow> modes() {
    static constexpr std::array<ModeRow, 1> kModes{{
        {"options", [](const retro_common::Launch& launch,
                       const Arguments&) { return headless::options(launch); }},
    }};
    return kModes;
}

} // namespace vt::retro_player::entry
