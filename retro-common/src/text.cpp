/*
 * Validates and repairs UTF-8 and trims Unicode white space from both ends of a text. Validation
 * and repair share one sequence decoder, so they agree on what is well formed. Repair builds a new
 * string, while the trimmers return views into the caller's bytes, which must outlive the result.
 */
#include "retro_common/text.h"

namespace vt::retro_common::text {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid sequence at s[i], or 0 when none starts there; `invalid` then tells how
// many bytes form its maximal ill-formed part (at least 1).
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t& invalid) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len = 0;
    // These bounds apply to the second byte only. E0 and F0 raise the low end to reject overlong
    // forms, ED lowers the high end to exclude surrogates, and F4 stops at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        // Stray continuation bytes, C0, C1 and F5 to FF land here, but so does ASCII, so callers
        // must handle bytes below 0x80 first.
        invalid = 1;
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) {
            invalid = k;
            return 0;
        }
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) {
            // The offending byte is not counted, as it may start a sequence itself: for E2 82 41,
            // k is 2 and 41 is read again.
            invalid = k;
            return 0;
        }
    }
    return len;
}

bool ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// White_Space beyond ASCII, in UTF-8.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

std::size_t trailing_space(std::string_view text) {
    if (text.empty()) return 0;
    if (static_cast<unsigned char>(text.back()) < 0x80) return ascii_space(text.back()) ? 1 : 0;
    // Each entry begins with a lead byte, so in valid UTF-8 a match cannot be the tail of another
    // character.
    for (auto w : kWideSpaces)
        if (text.ends_with(w)) return w.size();
    return 0;
}

std::size_t leading_space(std::string_view text) {
    if (text.empty()) return 0;
    if (static_cast<unsigned char>(text.front()) < 0x80) return ascii_space(text.front()) ? 1 : 0;
    for (auto w : kWideSpaces)
        if (text.starts_with(w)) return w.size();
    return 0;
}

} // namespace

bool valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t invalid = 0;
        const std::size_t len = sequence_at(bytes, i, invalid);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    // Only a first estimate: a replacement takes three bytes and may stand for a single bad one.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t run = i;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80)
            ++run;
        out.append(bytes.substr(i, run - i));
        i = run;
        if (i == bytes.size()) break;
        std::size_t invalid = 0;
        if (const std::size_t len = sequence_at(bytes, i, invalid)) {
            out.append(bytes.substr(i, len));
            i += len;
        } else {
            // One replacement covers the whole ill-formed part, so E2 82 41 gives one mark, then
            // "A".
            out.append(kReplacement);
            i += invalid;
        }
    }
    return out;
}

std::string_view trim_end(std::string_view text) {
    while (auto n = trailing_space(text))
        text.remove_suffix(n);
    return text;
}

std::string_view trim(std::string_view text) {
    // Text made only of spaces ends up empty here, which yields 0 and stops the loop.
    while (auto n = leading_space(text))
        text.remove_prefix(n);
    return trim_end(text);
}

} // namespace vt::retro_common::text
