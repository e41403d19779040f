/*
 * Turns a subtitle file's bytes into sorted cue times in two steps: subtitle_text settles the
 * encoding, then read_cue_times cuts the text into lines and picks one format for the whole of it.
 * Each line goes to the reader of that format, which hands its two time texts to parse_timestamp
 * and passes the results through cue, where a missing or backward time drops the line. A bad line
 * therefore costs only itself, and an empty list is the one sign that nothing was usable.
 */
#include "subtitles/cues.h"

#include "runtime/text.h"
#include "runtime/utf8.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>

namespace vt::subsync {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kDialogue = "Dialogue:";

// UTF-16 with its mark to UTF-8; what iconv cannot convert (a lone surrogate, an odd last
// byte) becomes U+FFFD and the conversion goes on.
std::string from_utf16(std::string_view bytes) {
    // The plain "UTF-16" name leaves the byte order to the mark at the front of the bytes.
    iconv_t cd = ::iconv_open("UTF-8", "UTF-16");
    if (cd == iconv_t(-1)) return utf8::lossy(bytes);
    std::string out;
    char buffer[16384];
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        const std::size_t done = ::iconv(cd, &in, &in_left, &to, &to_left);
        out.append(buffer, std::size_t(to - buffer));
        if (done != std::size_t(-1)) continue;
        // iconv has already moved in and in_left past what it converted, so a full buffer only
        // needs another round with the buffer emptied.
        if (errno == E2BIG) continue;
        // An invalid or cut-off unit: skip its two bytes (or the last one).
        out += "\xEF\xBF\xBD";
        // Without this step iconv would stop at the same bytes for ever; the minimum keeps in_left
        // from wrapping below 0 on an odd last byte.
        const std::size_t skip = std::min<std::size_t>(2, in_left);
        in += skip;
        in_left -= skip;
    }
    ::iconv_close(cd);
    return out;
}

// The text cut into lines at "\n", a "\r" right before it going with it.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The lines are views into text, which must outlive them. "a\r\n\nb" gives "a", "" and "b"; a
    // closing "\n" adds no empty line.
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t nl = text.find('\n', from);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        std::size_t end = nl;
        if (end > from && text[end - 1] == '\r') --end;
        lines.push_back(text.substr(from, end - from));
        from = nl + 1;
    }
    return lines;
}

// A number as the usual text form writes it: optional sign, digits, fraction, exponent.
std::optional<double> number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    std::string_view digits = part;
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        // from_chars takes no leading "+", so the sign comes off here and is put back at the
        // return.
        digits.remove_prefix(1);
    }
    if (digits.empty() ||
        !(std::isdigit(static_cast<unsigned char>(digits.front())) || digits.front() == '.'))
        return std::nullopt; // no "inf", "nan" or a second sign
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                        std::chars_format::general);
    // The whole part must be used up: "12x" stops at the "x" and is refused.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<CueSpan> cue(std::optional<double> start, std::optional<double> end) {
    if (!start || !end || !(*end > *start)) return std::nullopt;
    return CueSpan{*start, *end};
}

// The fields after "Dialogue:", at most ten, the last taking the rest.
std::optional<CueSpan> dialogue_cue(std::string_view rest) {
    std::string_view fields[10];
    std::size_t n = 0;
    // Stopping after nine commas leaves those in the spoken words alone:
    // "0,0:00:01.50,0:00:03.00,Default,,0,0,0,,Hi, you" ends with the field "Hi, you".
    while (n < 9) {
        const std::size_t comma = rest.find(',');
        if (comma == std::string_view::npos) break;
        fields[n++] = rest.substr(0, comma);
        rest.remove_prefix(comma + 1);
    }
    fields[n++] = rest;
    if (n < 10) return std::nullopt;
    const std::string style = text::lower(fields[3]);
    for (const char* skipped : {"sign", "song", "karaoke"})
        if (style.find(skipped) != std::string::npos) return std::nullopt;
    return cue(parse_timestamp(fields[1]), parse_timestamp(fields[2]));
}

// The word after "-->": white space skipped, then up to the next white space.
std::string_view word_after(std::string_view rest) {
    while (std::size_t n = text::leading_space(rest))
        rest.remove_prefix(n);
    // WebVTT may put settings after the end time. Left on, the colon in "00:03.000 align:start"
    // would make a third part and lose the cue.
    std::size_t i = 0;
    while (i < rest.size() && text::leading_space(rest.substr(i)) == 0)
        ++i;
    return rest.substr(0, i);
}

std::optional<CueSpan> timing_cue(std::string_view line) {
    const std::size_t arrow = line.find("-->");
    if (arrow == std::string_view::npos) return std::nullopt;
    return cue(parse_timestamp(line.substr(0, arrow)),
               parse_timestamp(word_after(line.substr(arrow + 3))));
}

} // namespace

std::string subtitle_text(std::string_view bytes) {
    // Neither FF nor FE can occur in valid UTF-8, so this test takes no UTF-8 file by mistake.
    if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return from_utf16(bytes);
    return utf8::lossy(bytes);
}

std::optional<double> parse_timestamp(std::string_view raw) {
    std::string text(text::trim(raw));
    std::replace(text.begin(), text.end(), ',', '.');
    std::vector<std::string_view> parts;
    std::string_view rest = text;
    for (;;) {
        const std::size_t colon = rest.find(':');
        parts.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    double total = 0;
    const double scale[] = {3600, 60, 1};
    // Lines the scale up so that the last part is seconds: "01:02,5" has two parts, so first is 1
    // and the total is 1 * 60 + 2.5 = 62.5.
    const std::size_t first = 3 - parts.size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        auto value = number(parts[i]);
        if (!value) return std::nullopt;
        total += *value * scale[first + i];
    }
    // Finite parts can still overflow once scaled, as an hour part of 1e308 does.
    if (!std::isfinite(total)) return std::nullopt;
    return total;
}

std::vector<CueSpan> read_cue_times(std::string_view text) {
    // A mark left in front would keep the first line from starting with "Dialogue:".
    while (text.starts_with(kBom))
        text.remove_prefix(kBom.size());
    const auto lines = lines_of(text);
    // Decided once for the whole text: in an Advanced SubStation file a "-->" inside the words is
    // then never read as a timing line.
    const bool ass = text.find("[Events]") != std::string_view::npos ||
                     std::any_of(lines.begin(), lines.end(),
                                 [](std::string_view l) { return l.starts_with(kDialogue); });
    std::vector<CueSpan> cues;
    for (const auto line : lines) {
        std::optional<CueSpan> found;
        if (ass && line.starts_with(kDialogue))
            found = dialogue_cue(line.substr(kDialogue.size()));
        else if (!ass)
            found = timing_cue(line);
        if (found) cues.push_back(*found);
    }
    std::stable_sort(cues.begin(), cues.end(),
                     [](const CueSpan& a, const CueSpan& b) { return a.start < b.start; });
    return cues;
}

} // namespace vt::subsync
