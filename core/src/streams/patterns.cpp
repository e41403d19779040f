/*
 * Compiles the stream-text literals and hands out one shared set of patterns. A literal passes
 * through fixed, which ends the process when it does not compile, into the set that compile_all
 * builds and patterns keeps, so callers have no compile error to handle.
 */
#include "streams/patterns.h"

#include "runtime/log.h"
#include "streams/pattern_texts.h"

#include <cstdlib>

namespace vt::streams::ranking {
namespace {

// The literals are part of the program: one that does not compile is a build fault.
regex::Pattern fixed(const char* literal) {
    auto p = regex::Pattern::compile(literal);
    if (!p) {
        log::line("streams", p.error());
        std::abort();
    }
    return std::move(*p);
}

Patterns compile_all() {
    using namespace pattern_texts;
    // Designated initializers must follow the order in which Patterns declares its fields, so
    // moving a field there means moving it here. The resolution entries are listed by index, so an
    // eighth needs a new line here and a larger array.
    Patterns p{
        .anime_group = fixed(kAnimeGroup),
        .season_episode = fixed(kSeasonEpisode),
        .cross_form = fixed(kCrossForm),
        .episode_number = fixed(kEpisodeNumber),
        .year = fixed(kYear),
        .size = fixed(kSize),
        .english = fixed(kEnglish),
        .other_languages = fixed(kOtherLanguages),
        .flag = fixed(kFlag),
        .hdr = fixed(kHdr),
        .dolby_vision = fixed(kDolbyVision),
        .remux = fixed(kRemux),
        .av1 = fixed(kAv1),
        .download_tag = fixed(kDownloadTag),
        .english_audio = fixed(kEnglishAudio),
        .resolutions = {{
            {kResolutions[0].lines, fixed(kResolutions[0].pattern)},
            {kResolutions[1].lines, fixed(kResolutions[1].pattern)},
            {kResolutions[2].lines, fixed(kResolutions[2].pattern)},
            {kResolutions[3].lines, fixed(kResolutions[3].pattern)},
            {kResolutions[4].lines, fixed(kResolutions[4].pattern)},
            {kResolutions[5].lines, fixed(kResolutions[5].pattern)},
            {kResolutions[6].lines, fixed(kResolutions[6].pattern)},
        }},
        .plain_year = fixed(kPlainYear),
        .hours = fixed(kHours),
        .minutes = fixed(kMinutes),
        .number = fixed(kNumber),
    };
    return p;
}

} // namespace

const Patterns& patterns() {
    // The reference stays valid until static objects are destroyed at exit; a static object built
    // before this one must not use it in its destructor.
    static const Patterns compiled = compile_all();
    return compiled;
}

} // namespace vt::streams::ranking
