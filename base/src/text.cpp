/*
 * Trims white space from UTF-8 text and handles ASCII case. leading_space and trailing_space give
 * the length in bytes of one white space character at their end of the text, or 0, and the trim
 * functions peel characters off until they get 0. Trimmed results are views into the caller's
 * text, so that text has to outlive them.
 */
#include "base/text.h"

#include <algorithm>

namespace vt::text {
namespace {

bool ascii_space(char c) {
    // The range covers tab, line feed, vertical tab, form feed and carriage return. Unlike
    // std::isspace, this doesn't depend on the locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// White_Space beyond ASCII, in UTF-8.
constexpr std::string_view kWideSpaces[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
    "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

} // namespace

std::size_t leading_space(std::string_view text) {
    if (text.empty()) return 0;
    // char may be signed; without the cast, bytes from 0x80 up would be negative and pass for
    // ASCII.
    const auto first = static_cast<unsigned char>(text.front());
    if (first < 0x80) return ascii_space(text.front()) ? 1 : 0;
    // Every wide space starts with one of these bytes; most texts end the search here.
    if (first != 0xC2 && first != 0xE1 && first != 0xE2 && first != 0xE3) return 0;
    for (auto w : kWideSpaces)
        if (text.starts_with(w)) return w.size();
    return 0;
}

std::size_t trailing_space(std::string_view text) {
    if (text.empty()) return 0;
    if (static_cast<unsigned char>(text.back()) < 0x80) return ascii_space(text.back()) ? 1 : 0;
    // Each entry begins with a lead byte, so in valid UTF-8 a match can't begin in the middle of
    // another character.
    for (auto w : kWideSpaces)
        if (text.ends_with(w)) return w.size();
    return 0;
}

std::string_view trim_end(std::string_view text) {
    while (auto n = trailing_space(text))
        text.remove_suffix(n);
    return text;
}

std::string_view trim(std::string_view text) {
    while (auto n = leading_space(text))
        text.remove_prefix(n);
    return trim_end(text);
}

bool is_blank(std::string_view text) {
    // A text that doesn't start with white space isn't blank: no need to trim its end.
    if (!text.empty() && leading_space(text) == 0) return false;
    // Empty text counts as blank.
    return trim(text).empty();
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    ascii_lower_in_place(out);
    return out;
}

void ascii_lower_in_place(std::string& text) {
    for (char& c : text)
        c = ascii_lower(c);
}

bool iequals(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

} // namespace vt::text
