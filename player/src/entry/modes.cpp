#include "entry/modes.h"

#include <array>

namespace vt::retro_player::entry {

std::span<const ModeRow> modes() {
    static constexpr std::array<ModeRow, 0> kModes{};
    return kModes;
}

} // namespace vt::retro_player::entry
