// When the cues of a subtitle file start and end: Advanced SubStation ("Dialogue:" lines, signs,
// songs and karaoke left out) or SubRip, whose "-->" lines WebVTT shares. Only the times are
// read, never the words.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::subsync {

struct CueSpan {
    double start = 0; // seconds
    double end = 0;   // always above start
};

// The file's bytes as text: a body that begins with a UTF-16 byte-order mark (FF FE or FE FF)
// converted to UTF-8; any other read as UTF-8 with each invalid sequence replaced by U+FFFD (the
// times are ASCII, so a Latin-1 or CP1251 file loses none of them).
std::string subtitle_text(std::string_view bytes);

// The cues sorted by start (the file's order kept for equal starts); empty when none is usable.
std::vector<CueSpan> read_cue_times(std::string_view text);

// "h:m:s" or "m:s" with "," or "." before the fraction, in seconds; nothing for anything else.
std::optional<double> parse_timestamp(std::string_view text);

} // namespace vt::subsync
