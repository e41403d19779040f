/*
 * Builds the constant table that turns a mode's name into the function that runs it. The rows are
 * lambdas without captures, so they convert to the plain function pointer in ModeRow, and "play"
 * and "options" ignore the command line they are given.
 */
#include "entry/modes.h"

#include "headless/options.h"
#include "headless/probe.h"
#include "runloop/runloop.h"

#include <array>

namespace vt::retro_player::entry {

std::span<const ModeRow> modes() {
    static constexpr std::array<ModeRow, 3> kModes{{
        {"play", [](const retro_common::Launch& launch,
                    const Arguments&) { return runloop::play(launch); }},
        {"options", [](const retro_common::Launch& launch,
                       const Arguments&) { return headless::options(launch); }},
        {"headless",
         [](const retro_common::Launch& launch, const Arguments& arguments) {
             std::uint32_t frames = headless::kDefaultFrames;
             if (const auto text = option_value(arguments, "--frames")) {
                 const auto count = parse_frame_count(*text);
                 if (!count)
                     return headless::run_error("the frame count " + *text + " isn't a number");
                 frames = *count;
             }
             return headless::run(launch, frames);
         }},
    }};
    // The table is static, so the span stays valid after the return.
    return kModes;
}

} // namespace vt::retro_player::entry
