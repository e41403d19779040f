/*
 * Reads from a stream's free texts what they say about it: size, language class, resolution,
 * format marks, years and episode numbers. stream_text joins the texts into one, and parse_stream
 * runs the shared patterns over it, with structured hints taking part for the size and the
 * uncached mark. The helpers for words, years and episodes work on whatever text they are given.
 * Overloads that take a string_view go through with_subject, which repairs invalid UTF-8 in a
 * copy, and then call the one that takes a Subject.
 */
#include "streams/traits.h"

#include "streams/patterns.h"
#include "streams/text.h"

#include "runtime/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>
#include <limits>

namespace vt::streams::ranking {
namespace {

constexpr std::string_view kBritishFlag = "\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7";
constexpr std::string_view kAmericanFlag = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8";

// "videoSize" counts only as a whole decimal number: an optional sign, then ASCII digits.
std::optional<std::int64_t> hinted_size(const addons::Stream& stream) {
    auto text = text::hint_text(stream, "videoSize");
    if (!text) return std::nullopt;
    std::string_view s = *text;
    // from_chars takes a minus sign but no plus, so a leading plus is removed by hand.
    if (s.starts_with('+')) s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// The first size named in the text; the binary units count as the decimal ones.
std::optional<std::int64_t> named_size(regex::Subject t) {
    auto m = patterns().size.search(t);
    if (!m) return std::nullopt;
    std::string number(*m->group(1));
    // from_chars knows only the decimal point, so "1,4" is turned into "1.4" first. A number left
    // with two points stops the reading early and gives none.
    for (char& c : number)
        if (c == ',') c = '.';
    double value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) return std::nullopt;
    std::string unit = text::lower(*m->group(2));
    // Units other than these four count as a million bytes. "1.5 GB" and "1.5 GiB" both give
    // 1'500'000'000.
    double multiplier = unit == "tb" || unit == "tib"   ? 1e12
                        : unit == "gb" || unit == "gib" ? 1e9
                                                        : 1e6;
    double bytes = std::trunc(value * multiplier);
    constexpr double kBeyond = 9223372036854775808.0; // 2^63, the first value past int64
    // Casting a double of 2^63 or more to int64 is undefined, so such a size is clamped before the
    // cast. The bound is written as 2^63 because the largest int64 has no exact double.
    if (bytes >= kBeyond) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(bytes);
}

// Gives 2 when no other language is named, 1 when one is named along with English, and 0 when only
// others are. A text that says nothing about language is therefore a 2, and an American flag
// beside a third country's flag gives 1.
std::uint32_t language_class(regex::Subject t) {
    const Patterns& p = patterns();
    bool other_flag = false, english_flag = false;
    p.flag.each(t, [&](const regex::Match& m) {
        bool english = m.whole() == kBritishFlag || m.whole() == kAmericanFlag;
        english_flag = english_flag || english;
        other_flag = other_flag || !english;
        return true;
    });
    bool english = english_flag || p.english.found_in(t);
    if (p.other_languages.found_in(t) || other_flag) return english ? 1 : 0;
    return 2; // no flag, or only the British and American ones
}

std::optional<std::uint32_t> resolution(regex::Subject t) {
    // The first entry whose pattern is found wins, so the order of this list decides for a text
    // that names two resolutions.
    for (const auto& r : patterns().resolutions)
        if (r.pattern.found_in(t)) return r.lines;
    return std::nullopt;
}

template <class Out, class Read>
std::vector<Out> all_matches(const regex::Pattern& pattern, regex::Subject t, Read read) {
    std::vector<Out> out;
    pattern.each(t, [&](const regex::Match& m) {
        // A match that read turns down is left out and the walk goes on, so one number too large
        // for 32 bits does not cost the others.
        if (auto v = read(m)) out.push_back(*v);
        return true;
    });
    return out;
}

// A letter or a number: what the word-separator pattern [^\p{L}\p{N}]+ leaves out.
bool word_char(UChar32 c) {
    if (c < 0x80) return vt::text::is_ascii_alnum(c);
    // Beyond ASCII the Unicode general category decides, so accented letters and the letters of
    // other scripts stay inside a word.
    return (U_MASK(u_charType(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

std::optional<std::pair<std::int32_t, std::int32_t>> pair_of(const regex::Match& m) {
    auto season = text::read_i32(*m.group(1));
    auto episode = text::read_i32(*m.group(2));
    // Half a pair is of no use: if either number does not fit 32 bits, the whole match is dropped.
    if (!season || !episode) return std::nullopt;
    return std::pair{*season, *episode};
}

} // namespace

std::string stream_text(const addons::Stream& stream) {
    std::string out;
    auto add = [&](const std::optional<std::string>& piece) {
        if (!piece) return;
        // The space keeps the end of one text and the start of the next from being read as one
        // word or number.
        if (!out.empty()) out += ' ';
        out += *piece;
    };
    add(stream.name);
    add(stream.title);
    add(stream.description);
    add(text::hint_text(stream, "filename"));
    regex::Subject::of(out); // repairs it

    return out;
}

// One pass over the code points with the separator's own Unicode classes: the same runs as
// splitting at every match of the word-separator pattern, without a search per separator.
std::vector<std::string_view> word_views(std::string_view lowered) {
    // The views point into lowered, so its buffer must outlive them.
    std::vector<std::string_view> out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(lowered.data());
    const auto length = static_cast<std::int32_t>(lowered.size());
    std::int32_t i = 0, start = -1;
    while (i < length) {
        // Remembers where the code point begins, since U8_NEXT moves i past it; a word then ends
        // before its separator. In "a-b2" the "-" at 1 closes "a", and "b2" is closed after the
        // loop.
        std::int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(s, i, length, c);
        // U8_NEXT gives a negative c for malformed bytes, which therefore part words as a
        // separator does.
        bool inside = c >= 0 && word_char(c);
        if (inside && start < 0) start = at;
        if (!inside && start >= 0) {
            out.push_back(lowered.substr(start, at - start));
            start = -1;
        }
    }
    // A word that reaches the end of the text has no separator to close it.
    if (start >= 0) out.push_back(lowered.substr(start));
    return out;
}

std::vector<std::string> words(std::string_view source) {
    std::string lowered = text::lower(source);
    // Copied into strings because the views would dangle once the local lowered text is gone.
    std::vector<std::string> out;
    for (auto w : word_views(lowered))
        out.emplace_back(w);
    return out;
}

StreamTraits parse_stream(const addons::Stream& stream) {
    std::string text = stream_text(stream);
    return parse_stream(stream, regex::Subject::of(text));
}

StreamTraits parse_stream(const addons::Stream& stream, std::string_view source) {
    return text::with_subject(source, [&](regex::Subject t) { return parse_stream(stream, t); });
}

StreamTraits parse_stream(const addons::Stream& stream, regex::Subject t) {
    const Patterns& p = patterns();
    StreamTraits traits;
    traits.size = hinted_size(stream);
    // The hinted size wins; the text is searched only when the hint is missing or does not read as
    // a whole number.
    if (!traits.size) traits.size = named_size(t);
    traits.language = language_class(t);
    traits.resolution = resolution(t);
    traits.hdr = p.hdr.found_in(t);
    traits.dolbyVision = p.dolby_vision.found_in(t);
    traits.remux = p.remux.found_in(t);
    traits.av1 = p.av1.found_in(t);
    // Either sign is enough: the download tag in the text, or a debrid mark whose cached is
    // explicitly false. A stream with neither is not marked uncached.
    traits.uncached =
        p.download_tag.found_in(t) || (stream.debrid && stream.debrid->cached == false);
    // Relies on language being set above: a stream of class 0 is not called a dub even if the
    // English audio pattern matches.
    traits.dub = traits.language != 0 && p.english_audio.found_in(t);
    return traits;
}

std::vector<std::pair<std::int32_t, std::int32_t>> episode_pairs(regex::Subject t) {
    auto out =
        all_matches<std::pair<std::int32_t, std::int32_t>>(patterns().season_episode, t, pair_of);
    auto crossed =
        all_matches<std::pair<std::int32_t, std::int32_t>>(patterns().cross_form, t, pair_of);
    // The list is grouped by form and not by place in the text: all season_episode matches come
    // first, then the cross_form ones. A pair written in both forms appears twice.
    out.insert(out.end(), crossed.begin(), crossed.end());
    return out;
}

std::vector<std::int32_t> episode_numbers(regex::Subject t) {
    return all_matches<std::int32_t>(patterns().episode_number, t, [](const regex::Match& m) {
        return text::read_i32(*m.group(1));
    });
}

std::vector<std::int32_t> years(regex::Subject t) {
    return all_matches<std::int32_t>(
        patterns().year, t, [](const regex::Match& m) { return text::read_i32(m.whole()); });
}

std::vector<std::pair<std::int32_t, std::int32_t>> episode_pairs(std::string_view text) {
    // The result holds plain numbers, so nothing in it refers to the repaired copy that
    // with_subject drops on return.
    return text::with_subject(text, [](regex::Subject t) { return episode_pairs(t); });
}

std::vector<std::int32_t> episode_numbers(std::string_view text) {
    return text::with_subject(text, [](regex::Subject t) { return episode_numbers(t); });
}

std::vector<std::int32_t> years(std::string_view text) {
    return text::with_subject(text, [](regex::Subject t) { return years(t); });
}

bool names_anime_group(std::string_view text) {
    return text::with_subject(text,
                              [](regex::Subject t) { return patterns().anime_group.found_in(t); });
}

} // namespace vt::streams::ranking
