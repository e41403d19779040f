#include "streams/patterns.h"

#include <cstdio>
#include <cstdlib>

namespace vt::streams::ranking {
namespace {

// The literals are part of the program: one that does not compile is a build fault.
regex::Pattern fixed(const char* literal) {
    auto p = regex::Pattern::compile(literal);
    if (!p) {
        std::fprintf(stderr, "streams: %s\n", p.error().c_str());
        std::abort();
    }
    return std::move(*p);
}

Patterns compile_all() {
    return Patterns{
        .anime_group = fixed(R"((?i)\b(subsplease|erai[ -]?raws|horriblesubs|judas|asw|anime ?time|embr|dkb|toonshub|varyg|crunchyroll|funimation|hidive|dual[ ._-]?audio|jpn|japanese|nyaa|multi ?subs?|multiple subtitles?)\b)"),
        .season_episode = fixed(R"((?i)\bs(\d{1,2})[ ._-]?e(\d{1,4})\b)"),
        .cross_form = fixed(R"((?i)\b(\d{1,2})x(\d{2})(?!\d))"),
        .episode_number = fixed(R"((?i)(?:\s-\s|\bep?\.?\s?|\bepisode\s)0*(\d{1,4})\b)"),
        .year = fixed(R"(\b(19\d\d|20\d\d)\b)"),
        .word_separator = fixed(R"([^\p{L}\p{N}]+)"),
        .size = fixed(R"((?i)(\d+(?:[.,]\d+)?)\s*(TB|TiB|GB|GiB|MB|MiB)\b)"),
        .english = fixed(R"((?i)\b(eng|english)\b)"),
        .other_languages = fixed(R"((?i)\b(ita|italian|french|truefrench|vff|vfq|german|ger|spanish|esp|castellano|latino|hindi|tamil|telugu|rus|russian|kor|korean|jap|japanese|chi|chinese|por|portuguese|pol|polish|tur|turkish|arabic|multi)\b)"),
        .flag = fixed(R"([\x{1F1E6}-\x{1F1FF}]{2})"),
        .hdr = fixed(R"((?i)\bhdr(10\+?|10plus)?\b)"),
        .dolby_vision = fixed(R"((?i)\b(dolby\s?vision|dovi|dv)\b)"),
        .remux = fixed(R"((?i)\bremux\b)"),
        .av1 = fixed(R"((?i)\b(av1|av01)\b)"),
        .download_tag = fixed(R"((?i)\[(rd|tb|ad|pm|dl|oc|ed)\s*download\])"),
        .english_audio = fixed(R"((?i)\b(eng(lish)?[ ._-]?dub(bed|s)?|dub(bed|s)?|dual[ ._-]?audio|multi[ ._-]?audio|eng(lish)?[ ._-]?audio)\b)"),
        .resolutions = {{
            {2160, fixed(R"((?i)\b(2160p?|4k|uhd)\b)")},
            {1440, fixed(R"((?i)\b1440p?\b)")},
            {1080, fixed(R"((?i)\b(1080p?|fhd)\b)")},
            {720, fixed(R"((?i)\b720p?\b)")},
            {576, fixed(R"((?i)\b576p?\b)")},
            {480, fixed(R"((?i)\b(480p?|sd)\b)")},
            {360, fixed(R"((?i)\b360p?\b)")},
        }},
        .plain_year = fixed(R"((19|20)\d\d)"),
        .hours = fixed(R"((\d+)\s*h)"),
        .minutes = fixed(R"((\d+)\s*m)"),
        .number = fixed(R"(\d+)"),
    };
}

} // namespace

const Patterns& patterns() {
    static const Patterns compiled = compile_all();
    return compiled;
}

} // namespace vt::streams::ranking
