// What the display shows well (the quality filter) and the binge group that ties the streams
// of one release together across episodes.
#pragma once

#include "addons/resources.h"
#include "runtime/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vt::display {
class Av1Cell;
}

namespace vt::streams::play {

struct QualityFilter {
    std::int32_t maxQuality = 2160; // lines
    bool hdr = true;                // HDR streams suit the display
    bool dolbyVision = false;       // Dolby Vision streams suit the display
    bool av1Hardware = false;       // the graphics hardware decodes AV1
    bool operator==(const QualityFilter&) const = default;
};

// From the "display" argument (null or anything else gives the defaults); av1Hardware is what
// the AV1 probe's cell says at this moment (undecided counts as no).
QualityFilter quality_filter_from_args(const Json& display);
QualityFilter quality_filter_from_args(const Json& display, const display::Av1Cell& av1);

// behaviorHints "bingeGroup" as text; none when missing, null, a list, an object or blank.
// Two groups are the same only when their texts are equal byte for byte.
std::optional<std::string> binge_group(const addons::Stream& stream);

} // namespace vt::streams::play
