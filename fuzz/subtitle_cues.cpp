// A downloaded subtitle file's bytes, read for the timing as "subsync.align" reads them: the
// text (UTF-16 converted), then the cue times, which must come out sorted, finite and each
// ending after it starts.
#include "fuzz_input.h"

#include "subtitles/cues.h"

#include <cmath>

using namespace vt;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = subsync::subtitle_text(fuzz::text(data, size));
    const auto cues = subsync::read_cue_times(text);
    for (std::size_t i = 0; i < cues.size(); ++i) {
        if (!std::isfinite(cues[i].start) || !std::isfinite(cues[i].end))
            fuzz::fail("a cue time is not finite");
        if (!(cues[i].end > cues[i].start)) fuzz::fail("a cue ends before it starts");
        if (i > 0 && cues[i].start < cues[i - 1].start) fuzz::fail("the cues are not sorted");
    }
    (void)subsync::parse_timestamp(fuzz::text(data, size));
    return 0;
}
