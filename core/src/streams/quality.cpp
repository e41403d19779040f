/*
 * Turns the display argument into a quality filter and reads a stream's binge group. The shorter
 * overload only supplies the cell from av1_support, so both follow the same rules.
 */
#include "streams/quality.h"

#include "dispatch/args.h"
#include "display/hwdecode.h"
#include "streams/text.h"

namespace vt::streams::play {

QualityFilter quality_filter_from_args(const Json& display) {
    return quality_filter_from_args(display, display::av1_support());
}

QualityFilter quality_filter_from_args(const Json& display, const display::Av1Cell& av1) {
    QualityFilter f;
    // Without a readable number the default of 2160 stays. A larger value wraps: 4294968376
    // becomes 1080.
    if (auto max = lenient::arg_i64(display, "maxQuality"))
        f.maxQuality =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(*max)); // the low 32 bits
    f.hdr = lenient::value_bool(display, "hdr").value_or(true);
    f.dolbyVision = lenient::value_bool(display, "dolbyVision").value_or(false);
    f.av1Hardware = av1.get() == display::Av1::yes;
    return f;
}

std::optional<std::string> binge_group(const addons::Stream& stream) {
    return text::hint_text(stream, "bingeGroup");
}

} // namespace vt::streams::play
