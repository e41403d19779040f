// The literals of the stream-text patterns, in the Perl-style syntax PCRE2 reads (with UTF
// and UCP: Unicode digits, spaces, word boundaries and case folding).
#pragma once

#include <cstdint>

namespace vt::streams::ranking::pattern_texts {

// The word boundaries at both ends keep short names such as asw or dkb from matching inside longer
// words. One separator at most is allowed where a class is optional, so "dual-audio" and
// "dualaudio" both count.
inline constexpr const char* kAnimeGroup =
    R"((?i)\b(subsplease|erai[ -]?raws|horriblesubs|judas|asw|anime ?time|embr|dkb|toonshub|varyg|crunchyroll|funimation|hidive|dual[ ._-]?audio|jpn|japanese|nyaa|multi ?subs?|multiple subtitles?)\b)";
// Group 1 is the season and group 2 the episode: "S01.E05" gives 01 and 05. The closing boundary
// refuses "S01E05v2".
inline constexpr const char* kSeasonEpisode = R"((?i)\bs(\d{1,2})[ ._-]?e(\d{1,4})\b)";
// The episode needs exactly two digits: "1x05" matches, while "10x108" is refused by the
// lookahead. The leading boundary keeps "1920x1080" from being read from its middle.
inline constexpr const char* kCrossForm = R"((?i)\b(\d{1,2})x(\d{2})(?!\d))";
// Leading zeros stay outside the group, so " - 07" gives 7. The closing boundary refuses " -
// 1080p".
inline constexpr const char* kEpisodeNumber =
    R"((?i)(?:\s-\s|\bep?\.?\s?|\bepisode\s)0*(\d{1,4})\b)";
inline constexpr const char* kYear = R"(\b(19\d\d|20\d\d)\b)";
inline constexpr const char* kWordSeparator = R"([^\p{L}\p{N}]+)";
inline constexpr const char* kSize = R"((?i)(\d+(?:[.,]\d+)?)\s*(TB|TiB|GB|GiB|MB|MiB)\b)";
inline constexpr const char* kEnglish = R"((?i)\b(eng|english)\b)";
inline constexpr const char* kOtherLanguages =
    R"((?i)\b(ita|italian|french|truefrench|vff|vfq|german|ger|spanish|esp|castellano|latino|hindi|tamil|telugu|rus|russian|kor|korean|jap|japanese|chi|chinese|por|portuguese|pol|polish|tur|turkish|arabic|multi)\b)";
inline constexpr const char* kFlag = R"([\x{1F1E6}-\x{1F1FF}]{2})";
// The separate 10plus branch is needed because "HDR10plus" has no word boundary after its 10.
inline constexpr const char* kHdr = R"((?i)\bhdr(10\+?|10plus)?\b)";
inline constexpr const char* kDolbyVision = R"((?i)\b(dolby\s?vision|dovi|dv)\b)";
inline constexpr const char* kRemux = R"((?i)\bremux\b)";
inline constexpr const char* kAv1 = R"((?i)\b(av1|av01)\b)";
inline constexpr const char* kDownloadTag = R"((?i)\[(rd|tb|ad|pm|dl|oc|ed)\s*download\])";
inline constexpr const char* kEnglishAudio =
    R"((?i)\b(eng(lish)?[ ._-]?dub(bed|s)?|dub(bed|s)?|dual[ ._-]?audio|multi[ ._-]?audio|eng(lish)?[ ._-]?audio)\b)";
// Without word boundaries, a search in "2019-2022" finds 2019 first.
inline constexpr const char* kPlainYear = R"((19|20)\d\d)";
inline constexpr const char* kHours = R"((\d+)\s*h)";
inline constexpr const char* kMinutes = R"((\d+)\s*m)";
inline constexpr const char* kNumber = R"(\d+)";

struct ResolutionText {
    std::uint32_t lines;
    const char* pattern;
};
// Highest first: the first that matches wins.
inline constexpr ResolutionText kResolutions[] = {
    {2160, R"((?i)\b(2160p?|4k|uhd)\b)"},
    {1440, R"((?i)\b1440p?\b)"},
    {1080, R"((?i)\b(1080p?|fhd)\b)"},
    {720, R"((?i)\b720p?\b)"},
    {576, R"((?i)\b576p?\b)"},
    {480, R"((?i)\b(480p?|sd)\b)"},
    {360, R"((?i)\b360p?\b)"},
};

} // namespace vt::streams::ranking::pattern_texts
