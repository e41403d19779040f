// One pass over the lines; each "#EXTINF" line reads its attributes into views of the line, a
// channel's texts are copied once into the load's text block (groups and countries once per
// distinct text), and each channel costs one SHA-256 of "url|name".
#include "livetv/m3u.h"

#include "runtime/digest.h"
#include "runtime/text.h"
#include "runtime/utf8.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <iterator>
#include <unordered_map>

namespace vt::livetv {
namespace {

bool is_ascii(std::string_view text) {
    // Many bytes a step: a playlist is mostly ASCII and every line is tested.
    const char* p = text.data();
    std::size_t n = text.size();
#if defined(__SSE2__)
    __m128i high16 = _mm_setzero_si128();
    for (; n >= 16; p += 16, n -= 16)
        high16 = _mm_or_si128(high16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (_mm_movemask_epi8(high16) != 0) return false;
#endif
    std::uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; n > 0; ++p, --n)
        high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ull) == 0;
}

// The first '\n' in [p, end), or end; high is set when a byte past ASCII comes before it. The
// line's end and whether it is ASCII in one pass, sixteen bytes a load.
const char* line_end(const char* p, const char* const end, bool& high) {
    high = false;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    __m128i seen = _mm_setzero_si128();
    // Thirty-two bytes a step while no line feed is among them; the sixteen that hold it below.
    for (; end - p >= 32; p += 32) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(y, lf)))) break;
        seen = _mm_or_si128(seen, _mm_or_si128(x, y));
    }
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const auto nl = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, lf)))) {
            // A byte past ASCII has its top bit set; only those before the line feed count.
            const auto tops = static_cast<unsigned>(_mm_movemask_epi8(x)) & ((nl & -nl) - 1);
            high = (static_cast<unsigned>(_mm_movemask_epi8(seen)) | tops) != 0;
            return p + __builtin_ctz(nl);
        }
        seen = _mm_or_si128(seen, x);
    }
    high = _mm_movemask_epi8(seen) != 0;
#endif
    for (; p < end && *p != '\n'; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) high = true;
    return p;
}

// Whether a and b hold the same bytes, inline: a call to memcmp costs more than comparing the few
// dozen bytes of a group title.
[[gnu::always_inline]] inline bool same_text(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
#if defined(__SSE2__)
    if (n >= 16) {
        const auto same16 = [&](std::size_t at) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + at));
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + at));
            return _mm_movemask_epi8(_mm_cmpeq_epi8(u, v)) == 0xFFFF;
        };
        for (std::size_t at = 0; at + 16 < n; at += 16)
            if (!same16(at)) return false;
        return same16(n - 16);
    }
#endif
    if (n >= 8) {
        std::uint64_t u0, v0, u1, v1;
        std::memcpy(&u0, x, 8), std::memcpy(&v0, y, 8);
        std::memcpy(&u1, x + n - 8, 8), std::memcpy(&v1, y + n - 8, 8);
        return ((u0 ^ v0) | (u1 ^ v1)) == 0;
    }
    return a == b;
}

bool ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Inlined: it runs on every line and on most values.
[[gnu::always_inline]] inline std::string_view trim(std::string_view text) {
    // ASCII ends need no tables; text::trim handles the wide spaces.
    while (!text.empty() && ascii_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && ascii_space(text.back()))
        text.remove_suffix(1);
    if (text.empty() || (static_cast<unsigned char>(text.front()) < 0x80 &&
                         static_cast<unsigned char>(text.back()) < 0x80))
        return text;
    return text::trim(text);
}

[[gnu::always_inline]] inline bool blank(std::string_view text) {
    // Most texts begin with a byte that is no space of any kind.
    if (!text.empty() && static_cast<unsigned char>(text.front()) < 0x80 &&
        !ascii_space(text.front()))
        return false;
    return trim(text).empty();
}

void lower_into(std::string& out, std::string_view text) {
    if (is_ascii(text)) {
        out.assign(text);
        text::ascii_lower_in_place(out);
        return;
    }
    out = text::lower(text);
}

// The keys the reader uses; every other key is skipped unless all pairs are asked for.
enum class Attr : std::uint8_t {
    tvg_id,
    tvg_name,
    tvg_logo,
    tvg_chno,
    channel_number,
    group_title,
    tvg_country,
    catchup,
    catchup_type,
    catchup_source,
    catchup_days,
    timeshift,
    x_tvg_url,
    url_tvg,
    tvg_url,
};
constexpr std::size_t kAttrs = 15;
constexpr std::string_view kAttrNames[kAttrs] = {
    "tvg-id",       "tvg-name",    "tvg-logo",  "tvg-chno",     "channel-number",
    "group-title",  "tvg-country", "catchup",   "catchup-type", "catchup-source",
    "catchup-days", "timeshift",   "x-tvg-url", "url-tvg",      "tvg-url"};

// The names by a hash of a key's length, sixth byte and last byte, which no two names share: a
// key is compared with one name at most.
constexpr std::size_t kShortestName = 6, kLongestName = 14;
constexpr std::size_t name_slot(std::string_view key) {
    return (static_cast<unsigned char>(key[5]) + static_cast<unsigned char>(key.back()) * 10 +
            key.size()) &
           31;
}
constexpr std::uint8_t kNoName = 0xFF;

// The n bytes of text at `at` as one word, as a load of them from memory would give it.
constexpr std::uint64_t word_of(std::string_view text, std::size_t at, std::size_t n) {
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint64_t b = static_cast<unsigned char>(text[at + k]);
        w |= std::endian::native == std::endian::little ? b << (8 * k) : b << (8 * (n - 1 - k));
    }
    return w;
}

// A name in its slot as the two words a key of its length is compared by (its first and last
// eight bytes, or four for a name under eight), so a look-up is one load and two compares.
struct NameSlot {
    std::uint64_t front = 0, back = 0;
    std::uint8_t size = 0, attr = kNoName;
};
constexpr std::array<NameSlot, 32> kNameSlots = [] {
    std::array<NameSlot, 32> table{};
    for (std::size_t i = 0; i < kAttrs; ++i) {
        const auto name = kAttrNames[i];
        const std::size_t w = name.size() >= 8 ? 8 : 4;
        table[name_slot(name)] = {word_of(name, 0, w), word_of(name, name.size() - w, w),
                                  static_cast<std::uint8_t>(name.size()),
                                  static_cast<std::uint8_t>(i)};
    }
    return table;
}();
static_assert([] {
    std::array<bool, 32> used{};
    for (const auto name : kAttrNames) {
        if (name.size() < kShortestName || name.size() > kLongestName || used[name_slot(name)])
            return false;
        used[name_slot(name)] = true;
    }
    return true;
}());

// Whether the n bytes at key are the name in slot.
[[gnu::always_inline]] inline bool is_name(const char* key, std::size_t n, const NameSlot& slot) {
    std::uint64_t front = 0, back = 0;
    if (n >= 8) {
        std::memcpy(&front, key, 8);
        std::memcpy(&back, key + n - 8, 8);
    } else {
        std::uint32_t f, b;
        std::memcpy(&f, key, 4);
        std::memcpy(&b, key + n - 4, 4);
        front = f, back = b;
    }
    return ((front ^ slot.front) | (back ^ slot.back)) == 0;
}

[[gnu::always_inline]] inline std::optional<Attr> known_attr(std::string_view key) {
    const std::size_t n = key.size();
    if (n < kShortestName || n > kLongestName) return std::nullopt;
    const auto& slot = kNameSlots[name_slot(key)];
    if (slot.size != n || !is_name(key.data(), n, slot)) return std::nullopt;
    return static_cast<Attr>(slot.attr);
}

// Each name's slot.
constexpr std::array<std::uint8_t, kAttrs> kSlotOfName = [] {
    std::array<std::uint8_t, kAttrs> table{};
    for (std::size_t i = 0; i < kAttrs; ++i)
        table[i] = static_cast<std::uint8_t>(name_slot(kAttrNames[i]));
    return table;
}();

// What the attribute reader asks of a byte, in one look-up: whether it ends a key (an ASCII
// separator), whether a key holding it must be lower-cased, and whether it may be part of a wide
// space (which ends a key too).
enum ByteClass : std::uint8_t { kSeparator = 1, kLowering = 2, kHigh = 4 };
constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (c == ',' || c == ':' || c == ' ' || (c >= '\t' && c <= '\r')) table[c] |= kSeparator;
        if ((c >= 'A' && c <= 'Z') || c >= 0x80) table[c] |= kLowering;
        if (c >= 0x80) table[c] |= kHigh;
    }
    return table;
}();

// Attributes of one line as views into it: the known keys in fixed slots (a later key replacing
// an earlier one), and, only when asked, every pair in order.
struct AttrViews {
    struct Entry {
        std::string key;
        std::string_view raw;
    };
    std::array<std::optional<std::string_view>, kAttrs> known;
    // Whether a known key's value is sure to hold no '&' (so it needs no unescaping).
    std::array<bool, kAttrs> plain{};
    bool keep_all = false;
    std::vector<Entry> entries;
    std::size_t size = 0;
    std::string lowered; // a key with capitals or non-ASCII letters, lower-cased
    // The known name of each value of the last line read, by its place (kNoName for none):
    // most lines of a playlist name their keys alike, so the next line's are tried first.
    std::array<std::uint8_t, 16> last_keys = [] {
        std::array<std::uint8_t, 16> none{};
        none.fill(kNoName);
        return none;
    }();

    void clear() {
        known.fill(std::nullopt);
        size = 0;
    }
    std::optional<std::string_view> find(Attr key) const {
        return known[static_cast<std::size_t>(key)];
    }
    // A known key's value; the key is lower-cased only when it is no name as it stands (the
    // names are lower case), so most keys are never copied.
    [[gnu::always_inline]] void put_known(std::string_view key, std::string_view raw, bool amp) {
        if (const auto a = known_attr(key)) return set_known(*a, raw, amp);
        put_lowered(key, raw, amp);
    }
    void set_known(Attr a, std::string_view raw, bool amp) {
        known[static_cast<std::size_t>(a)] = raw;
        plain[static_cast<std::size_t>(a)] = !amp;
    }
    // A key that is no name as it stands, lower-cased when that may make it one.
    void put_lowered(std::string_view key, std::string_view raw, bool amp) {
        if (std::none_of(key.begin(), key.end(), [](char c) {
                return kByteClasses[static_cast<unsigned char>(c)] & kLowering;
            }))
            return;
        lower_into(lowered, key);
        if (const auto a = known_attr(lowered)) set_known(*a, raw, amp);
    }
    bool is_plain(Attr key) const { return plain[static_cast<std::size_t>(key)]; }
    // lowering: whether key holds a capital or a byte past ASCII.
    void put(std::string_view key, std::string_view raw, bool lowering) {
        if (lowering) {
            lower_into(lowered, key);
            key = lowered;
        }
        if (const auto a = known_attr(key)) set_known(*a, raw, true);
        if (!keep_all) return;
        for (std::size_t i = 0; i < size; ++i)
            if (entries[i].key == key) {
                entries[i].raw = raw;
                return;
            }
        if (size == entries.size()) entries.emplace_back();
        entries[size].key.assign(key);
        entries[size++].raw = raw;
    }
};

// The next '="' at or after pos, found with memchr (the library's two-byte find goes a byte at
// a time, and a line is mostly values).
std::size_t find_value_start(std::string_view line, std::size_t pos) {
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    for (const char* p = begin + pos; p < end;) {
        const auto* eq = static_cast<const char*>(std::memchr(p, '=', end - p));
        if (!eq || eq + 1 == end) break;
        if (eq[1] == '"') return static_cast<std::size_t>(eq - begin);
        p = eq + 1;
    }
    return std::string_view::npos;
}

void read_attributes(std::string_view line, AttrViews& out) {
    out.clear();
    std::size_t pos = 0;
    while (pos < line.size()) {
        const auto eq = find_value_start(line, pos);
        if (eq == std::string_view::npos) return;
        // The key runs back to a separator: an ASCII one, or a wide space ending there.
        std::size_t start = eq;
        std::uint8_t classes = 0;
        while (start > 0) {
            const auto c = kByteClasses[static_cast<unsigned char>(line[start - 1])];
            if ((c & kSeparator) ||
                ((c & kHigh) && text::trailing_space(line.substr(0, start)) > 0))
                break;
            classes |= c;
            --start;
        }
        const auto close = line.find('"', eq + 2);
        if (close == std::string_view::npos) return;
        const auto key = trim(line.substr(start, eq - start));
        if (!key.empty()) out.put(key, line.substr(eq + 2, close - eq - 2), classes & kLowering);
        pos = close + 1;
    }
}

// The bytes the forward reading stops at between values: a quote, an ASCII separator, and a
// byte past ASCII (which may begin a wide space). Most bytes are none of these.
enum ScanClass : std::uint8_t { kScanQuote = 1, kScanSeparator = 2, kScanHigh = 4 };
constexpr std::array<std::uint8_t, 256> kScanClasses = [] {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        if (c == '"') table[c] = kScanQuote;
        if (c == ',' || c == ':' || c == ' ' || (c >= '\t' && c <= '\r')) table[c] = kScanSeparator;
        if (c >= 0x80) table[c] = kScanHigh;
    }
    return table;
}();

// The first byte at or after p that the forward reading stops at, or end; sixteen bytes a
// step where SSE2 is there.
const char* next_stop(const char* p, const char* const end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), space = _mm_set1_epi8(' '),
                  comma = _mm_set1_epi8(','), colon = _mm_set1_epi8(':');
    // '\t' to '\r' moved to the bottom of the signed range: below -123 there.
    const __m128i shift = _mm_set1_epi8(0x80 - '\t'), bound = _mm_set1_epi8(-128 + 5);
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i m = _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, space));
        m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(x, comma), _mm_cmpeq_epi8(x, colon)));
        m = _mm_or_si128(m, _mm_cmplt_epi8(_mm_add_epi8(x, shift), bound));
        // A byte past ASCII has its top bit set, which is what movemask reads.
        if (const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(m, x))))
            return p + __builtin_ctz(bits);
    }
#endif
    while (p < end && kScanClasses[static_cast<unsigned char>(*p)] == 0)
        ++p;
    return p;
}

// The first '"' at or after p, or end; amp is set when a '&' comes before it.
const char* value_end(const char* p, const char* const end, bool& amp) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), ampersand = _mm_set1_epi8('&');
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, quote)));
        const auto amps = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, ampersand)));
        if (quotes) {
            // The bits below the first quote's.
            if (amps & ((quotes & -quotes) - 1)) amp = true;
            return p + __builtin_ctz(quotes);
        }
        if (amps) amp = true;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '"') return p;
        if (*p == '&') amp = true;
    }
    return end;
}

// The pairs of one "#EXTM3U" or "#EXTINF" line and where its title starts (just after the last
// comma outside quotes; npos without one), read forward in one pass: the bytes between values
// one at a time, each value skipped with one memchr. It reads what read_attributes and
// title_start read, and gives up (false) on the two lines where their readings of the quotes
// part: a key joined to the value before it, and a quote that opens no value with another
// after it.
bool scan_line(std::string_view line, AttrViews& out, std::size_t& title) {
    out.clear();
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const char* comma = nullptr;
    const char* p = begin;
    while (true) {
        // The key is the run since the last separator (an ASCII one or a wide space).
        const char* key = p;
        const char* q = p;
        while ((q = next_stop(q, end)) < end) {
            const auto c = kScanClasses[static_cast<unsigned char>(*q)];
            if (c & kScanQuote) break;
            if (c & kScanSeparator) {
                if (*q == ',') comma = q;
                key = ++q;
            } else if (const auto n = text::leading_space(std::string_view(q, end - q))) {
                key = q += n;
            } else {
                ++q;
            }
        }
        if (q == end) break;
        bool amp = false;
        const char* close = value_end(q + 1, end, amp);
        if (close == end) close = nullptr;
        if (q > begin && q[-1] == '=') {
            if (key == p && p != begin) return false;
            if (!close) break;
            if (key < q - 1)
                out.put_known(std::string_view(key, q - 1 - key),
                              std::string_view(q + 1, close - q - 1), amp);
        } else if (close) {
            return false;
        }
        if (!close) break;
        p = close + 1;
    }
    title = comma ? static_cast<std::size_t>(comma + 1 - begin) : std::string_view::npos;
    return true;
}

#if defined(__SSE2__)
// Bit i set where p[i] is byte, for the 16 bytes at p; and where p[i] is an ASCII separator.
[[gnu::always_inline]] inline unsigned mask16(const char* p, char byte) {
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(byte))));
}
[[gnu::always_inline]] inline unsigned separators16(const char* p) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // '\t' to '\r' moved to the bottom of the signed range: below -123 there.
    const __m128i m = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(',')), _mm_cmpeq_epi8(x, _mm_set1_epi8(':'))),
        _mm_or_si128(
            _mm_cmpeq_epi8(x, _mm_set1_epi8(' ')),
            _mm_cmplt_epi8(_mm_add_epi8(x, _mm_set1_epi8(0x80 - '\t')), _mm_set1_epi8(-128 + 5))));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
}
#endif

// A line read sixteen bytes a load. The loads stay inside the line: a stretch's last bytes come
// from the load of the line's last sixteen, shifted; only a line shorter than that is read a
// byte at a time.
struct LineLoads {
    const char* begin;
    const char* end;

    // The first '"' in [p, end), or end; amp is set when a '&' comes before it.
    [[gnu::always_inline]] const char* quote(const char* p, bool* amp = nullptr) const {
        return find(p, '"', amp);
    }
    // The first byte in [p, end), or end; amp is set when a '&' comes before it.
    [[gnu::always_inline]] const char* find(const char* p, char byte, bool* amp = nullptr) const {
#if defined(__SSE2__)
        // A value's end: thirty-two bytes a step while they last, as logos and names are long.
        for (; amp && end - p >= 32; p += 32) {
            const unsigned found = mask16(p, byte) | mask16(p + 16, byte) << 16;
            const unsigned amps = mask16(p, '&') | mask16(p + 16, '&') << 16;
            if (amps & (found ? (found & -found) - 1 : ~0u)) *amp = true;
            if (found) return p + __builtin_ctz(found);
        }
        if (end - begin >= 16) {
            for (;; p += 16) {
                unsigned shift = 0;
                const char* at = p;
                if (end - p < 16) {
                    if (p >= end) return end;
                    at = end - 16;
                    shift = static_cast<unsigned>(p - at);
                }
                const unsigned quotes = mask16(at, byte) >> shift;
                if (amp) {
                    const unsigned amps = mask16(at, '&') >> shift;
                    if (amps & (quotes ? (quotes & -quotes) - 1 : ~0u)) *amp = true;
                }
                if (quotes) return p + __builtin_ctz(quotes);
                if (shift) return end;
            }
        }
#endif
        for (; p < end; ++p) {
            if (*p == byte) return p;
            if (*p == '&' && amp) *amp = true;
        }
        return end;
    }

    // The last ASCII separator in [from, to), or nullptr: a key is a few bytes back from its '='.
    [[gnu::always_inline]] const char* last_separator(const char* const from,
                                                      const char* to) const {
#if defined(__SSE2__)
        if (end - begin >= 16) {
            while (to > from) {
                // The sixteen bytes before to, or the line's first sixteen.
                const char* at = to - begin >= 16 ? to - 16 : begin;
                unsigned bits = separators16(at) & ((1u << (to - at)) - 1);
                if (at < from) bits &= ~((1u << (from - at)) - 1);
                if (bits) return at + 31 - __builtin_clz(bits);
                to = at;
            }
            return nullptr;
        }
#endif
        while (to > from)
            if (kScanClasses[static_cast<unsigned char>(*--to)] & kScanSeparator) return to;
        return nullptr;
    }
};

bool any_high(const char* p, const char* const end) {
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return true;
    return false;
}

// What scan_line reads, walking from quote to quote: the keys found back from each value's '='
// and the title's comma back from the line's end, so only the few bytes between values are
// looked at one by one. A line with a byte past ASCII between values (it may be a wide space,
// which ends a key) goes to scan_line; ascii says the line has none at all.
bool scan_quotes(std::string_view line, AttrViews& out, std::size_t& title, bool ascii) {
    out.clear();
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    const LineLoads loads{begin, end};
    const char* p = begin;         // the stretch after the last value
    const char* stretch_end = end; // up to an unclosed quote
    for (std::size_t place = 0;; ++place) {
        auto& last_key = out.last_keys[std::min(place, out.last_keys.size() - 1)];
        const char* open;
        std::optional<Attr> name;
        // The key the last line had here, when the bytes say so: a separator, the name and
        // '="', which no quote comes before. Then the name is also what the search below finds.
        if (place < out.last_keys.size() && last_key != kNoName && [&] {
                const auto& slot = kNameSlots[kSlotOfName[last_key]];
                const std::size_t n = slot.size;
                return end - p > static_cast<std::ptrdiff_t>(n + 2) &&
                       (kScanClasses[static_cast<unsigned char>(*p)] & kScanSeparator) &&
                       p[n + 1] == '=' && p[n + 2] == '"' && is_name(p + 1, n, slot);
            }()) {
            name = static_cast<Attr>(last_key);
            open = p + 2 + kAttrNames[last_key].size();
        } else {
            open = loads.quote(p);
            if (open == end) break;
            if (!ascii && any_high(p, open)) return scan_line(line, out, title);
            // Most often one separator and a known name come between two values; a name holds
            // no separator, so then the key is that name.
            if (open > begin && open[-1] == '=' && p != begin &&
                open - p >= 2 + static_cast<std::ptrdiff_t>(kShortestName) &&
                (kScanClasses[static_cast<unsigned char>(*p)] & kScanSeparator))
                name = known_attr(std::string_view(p + 1, open - 2 - p));
            last_key = name ? static_cast<std::uint8_t>(*name) : kNoName;
        }
        bool amp = false;
        const char* close = loads.quote(open + 1, &amp);
        if (open > begin && open[-1] == '=') {
            if (name) {
                if (close == end) {
                    stretch_end = open;
                    break;
                }
                out.set_known(*name, std::string_view(open + 1, close - open - 1), amp);
                p = close + 1;
                continue;
            }
            const char* sep = loads.last_separator(p, open - 1);
            const char* key = sep ? sep + 1 : p;
            // A key joined to the value before it.
            if (key == p && p != begin) return false;
            if (close == end) {
                stretch_end = open;
                break;
            }
            if (key + 1 < open)
                out.put_known(std::string_view(key, open - 1 - key),
                              std::string_view(open + 1, close - open - 1), amp);
        } else if (close != end) {
            // A quote that opens no value, with another after it.
            return false;
        } else {
            stretch_end = open;
            break;
        }
        p = close + 1;
    }
    // The title's comma: the last one between values, most often after the last.
    const void* comma = p < stretch_end ? ::memrchr(p, ',', stretch_end - p) : nullptr;
    if (!comma) {
        for (const char* from = begin; from < p;) {
            const char* open = loads.quote(from);
            if (open > from)
                if (const void* c = ::memrchr(from, ',', static_cast<std::size_t>(open - from)))
                    comma = c;
            from = loads.quote(open + 1) + 1;
        }
    }
    title = comma ? static_cast<std::size_t>(static_cast<const char*>(comma) + 1 - begin)
                  : std::string_view::npos;
    return true;
}

std::optional<std::string> value_of(const AttrViews& a, Attr key) {
    if (auto v = a.find(key)) return unescape_amp(*v);
    return std::nullopt;
}

bool starts_http(std::string_view text) {
    return text.starts_with("http");
}

constexpr std::array<bool, 256> kTokenChars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = text::is_ascii_alnum(c) ||
                   std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                       std::string_view::npos;
    return table;
}();

bool token_char(unsigned char c) {
    return kTokenChars[c];
}

// A header the player can send as it is: the name an HTTP token, the value free of control
// characters (a CR or NUL would let a playlist add request lines of its own).
bool sendable_header(std::string_view name, std::string_view value) {
    if (name.empty()) return false;
    for (char c : name)
        if (c == '\0' || !token_char(static_cast<unsigned char>(c))) return false;
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7F) return false;
    }
    return true;
}

void set_header(Headers& headers, std::string_view name, std::string_view value) {
    if (!sendable_header(name, value)) return;
    for (auto& [n, v] : headers)
        if (n == name) {
            v.assign(value);
            return;
        }
    headers.emplace_back(std::string(name), std::string(value));
}

// The position just after the last comma outside quotes, or npos. Quotes and commas are found
// with memchr: a line is mostly attribute values.
std::size_t title_start(std::string_view line) {
    const char* const begin = line.data();
    const char* p = begin;
    const char* const end = begin + line.size();
    std::size_t comma = std::string_view::npos;
    while (p < end) {
        const auto* quote = static_cast<const char*>(std::memchr(p, '"', end - p));
        const char* stop = quote ? quote : end;
        if (const auto* c = static_cast<const char*>(::memrchr(p, ',', stop - p)))
            comma = static_cast<std::size_t>(c - begin) + 1;
        if (!quote) break;
        const auto* close = static_cast<const char*>(std::memchr(quote + 1, '"', end - quote - 1));
        if (!close) break;
        p = close + 1;
    }
    return comma;
}

// The pairs of a line and where its title starts: the forward reading, or, on the lines it
// leaves, the reading by keys and the reading by quotes.
void read_line(std::string_view line, AttrViews& out, std::size_t& title, bool ascii) {
    if (scan_quotes(line, out, title, ascii)) return;
    read_attributes(line, out);
    title = title_start(line);
}

// A value with every "&amp;" as "&": the value itself when it holds no '&', else scratch.
std::string_view unescaped(std::string_view value, std::string& scratch) {
    if (!std::memchr(value.data(), '&', value.size())) return value;
    scratch.clear();
    while (true) {
        const auto at = value.find("&amp;");
        if (at == std::string_view::npos) break;
        scratch.append(value.substr(0, at)).push_back('&');
        value.remove_prefix(at + 5);
    }
    scratch.append(value);
    return scratch;
}

// The code a group names before its first '|' or ':' ("UK | Sport", "(us): News").
std::optional<std::string> group_country(std::string_view group);
// The code of the "tvg-country" value, else of the guide id's last part.
std::optional<std::string> other_country(std::optional<std::string_view> country,
                                         std::optional<std::string_view> tvg_id);

// Drops each channel whose digest repeats an earlier channel's, keeping the first. It runs once
// at the end rather than a look-up a channel: a table of 100,000 digests is megabytes, visited
// at random, and every look-up missed the caches. Here the digests go into buckets by their top
// bits (in list order), and each bucket is checked in a table that stays in the first-level
// cache.
// digests[i] is channels[i]'s, kept apart: reading them from the channels walks megabytes.
void drop_repeats(std::vector<Channel>& channels, const std::vector<std::uint64_t>& digests) {
    const std::size_t n = channels.size();
    if (n < 2) return;
    unsigned bits = 0;
    while (bits < 16 && (n >> bits) > 256)
        ++bits;
    const std::size_t buckets = std::size_t{1} << bits;
    struct Entry {
        std::uint64_t digest;
        std::uint32_t index;
    };
    const auto bucket_of = [bits](std::uint64_t d) {
        return bits ? static_cast<std::size_t>((d & 0xFFFFFFFFFFFFull) >> (48 - bits)) : 0;
    };
    std::vector<std::uint32_t> starts(buckets + 1, 0);
    for (const auto d : digests)
        ++starts[bucket_of(d) + 1];
    std::size_t largest = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        largest = std::max<std::size_t>(largest, starts[b + 1]);
        starts[b + 1] += starts[b];
    }
    std::vector<Entry> entries(n);
    {
        std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            const auto d = digests[i];
            entries[next[bucket_of(d)]++] = {d, static_cast<std::uint32_t>(i)};
        }
    }
    // Open addressing; 0 marks a free slot, so a digest is kept as itself plus one.
    std::size_t size = 16;
    while (size < largest * 2)
        size *= 2;
    std::vector<std::uint64_t> slots(size);
    std::vector<std::uint32_t> repeats;
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::size_t from = starts[b], to = starts[b + 1];
        if (to - from < 2) continue;
        std::size_t used = 16;
        while (used < (to - from) * 2)
            used *= 2;
        std::fill_n(slots.begin(), used, 0);
        const std::size_t mask = used - 1;
        for (std::size_t e = from; e < to; ++e) {
            const std::uint64_t v = entries[e].digest + 1;
            for (std::size_t i = (v * 0x9E3779B97F4A7C15ull >> 20) & mask;; i = (i + 1) & mask) {
                if (slots[i] == v) {
                    repeats.push_back(entries[e].index);
                    break;
                }
                if (slots[i] == 0) {
                    slots[i] = v;
                    break;
                }
            }
        }
    }
    if (repeats.empty()) return;
    std::sort(repeats.begin(), repeats.end());
    std::size_t kept = repeats.front(), r = 0;
    for (std::size_t i = repeats.front(); i < n; ++i) {
        if (r < repeats.size() && repeats[r] == i) {
            ++r;
            continue;
        }
        channels[kept++] = std::move(channels[i]);
    }
    channels.erase(channels.begin() + static_cast<std::ptrdiff_t>(kept), channels.end());
}

} // namespace

struct M3uReader::State {
    explicit State(std::string source_id)
        : texts(std::make_shared<ChannelTexts>(std::move(source_id))), other(texts->add("Other")) {}

    std::shared_ptr<ChannelTexts> texts;
    const ChannelTexts::Ref other;
    std::string carry; // a line not yet ended
    bool any_content = false, playlist = false;

    std::string header_line; // the last "#EXTM3U" line, which header views point into
    AttrViews header;
    // The header's defaults, in the text block once.
    ChannelTexts::Ref header_catchup_type, header_catchup_source;
    std::optional<std::string_view> header_days;
    AttrViews line_attrs;

    // The pending channel is the list's last: made in place, dropped by a pop.
    bool pending = false;
    Channel& channel() { return out.channels.back(); }
    std::size_t mark = 0; // the text block's length before it
    // The block's length after the last text that outlives a dropped channel (an interned
    // text, the header's defaults): a drop cuts the block back no further.
    std::size_t keep = 0;
    std::string scratch; // a value with "&amp;" unescaped
    // The end of the buffer the line being read lies in: its texts may be read up to there.
    const char* readable = nullptr;
    std::string pending_country;
    bool has_pending_country = false;
    Headers headers; // of the pending channel

    // Groups and countries repeat: each distinct text is kept once (up to a bound, so a
    // playlist of unique groups can't grow the table without end).
    struct Interned {
        ChannelTexts::Ref ref;
        // For a group: whether its own country code was looked for, and the code (absent for
        // none).
        bool guessed = false;
        ChannelTexts::Ref code{};
    };
    TextMap<Interned> interned;
    Interned* group_entry = nullptr; // the pending channel's group, when kept in the table
    // The last groups by their text as written ("&amp;" and all), in slots by a cheap hash: a
    // group seen before costs one compare, no unescaping and no look-up in the table.
    struct SeenGroup {
        std::string raw;
        ChannelTexts::Ref ref;
        Interned* entry = nullptr;
    };
    std::array<SeenGroup, 64> seen_groups;
    std::pair<ChannelTexts::Ref, Interned*> intern_group(const AttrViews& a, std::string_view raw);

    M3uResult out;
    std::vector<std::uint64_t> digests; // of out.channels, in order

    // Room for the entries a piece announces, so that the list seldom grows by copying (a
    // list grown by doubling holds up to twice the channels' room).
    void make_room(std::string_view piece);
    std::size_t expected = 0; // the whole text's length, until the first piece is read

    std::string hashed; // url|name

    // ascii: whether raw holds no byte past ASCII.
    void line(std::string_view raw, bool ascii);
    // ascii: the line holds no byte past ASCII.
    void header_tag(std::string_view line, bool ascii);
    void extinf(std::string_view line, bool ascii);
    void url_line(std::string_view line);
    void drop_pending();
    std::pair<ChannelTexts::Ref, Interned*> intern_entry(std::string_view text);
    ChannelTexts::Ref intern(std::string_view text) { return intern_entry(text).first; }
    // The pending channel's country: its group's, then tvg-country's, then its guide id's.
    ChannelTexts::Ref country_of(std::optional<std::string_view> country,
                                 std::optional<std::string_view> tvg_id);
    ChannelTexts::Ref value_ref(const AttrViews& a, Attr key) {
        if (auto v = a.find(key)) return add_value(a, key, *v);
        return {};
    }
    // v, a view of the line being read, as a's value of key.
    ChannelTexts::Ref add_value(const AttrViews& a, Attr key, std::string_view v) {
        return a.is_plain(key) ? texts->add_near(v, readable) : texts->add_unescaped(v);
    }
    // v, a's value of key, with every "&amp;" as "&".
    std::string_view value_text(const AttrViews& a, Attr key, std::string_view v) {
        return a.is_plain(key) ? v : unescaped(v, scratch);
    }
    std::uint64_t digest48(std::string_view text);
};

std::pair<ChannelTexts::Ref, M3uReader::State::Interned*>
M3uReader::State::intern_entry(std::string_view text) {
    if (auto it = interned.find(text); it != interned.end()) return {it->second.ref, &it->second};
    const auto r = texts->add(text);
    if (interned.size() < 4096 && r.present()) {
        auto& entry = interned.emplace(std::string(text), Interned{r}).first->second;
        keep = texts->size();
        return {r, &entry};
    }
    return {r, nullptr};
}

std::pair<ChannelTexts::Ref, M3uReader::State::Interned*>
M3uReader::State::intern_group(const AttrViews& a, std::string_view raw) {
    std::uint64_t h = raw.size();
    if (raw.size() >= 8) {
        std::uint64_t front, back;
        std::memcpy(&front, raw.data(), 8);
        std::memcpy(&back, raw.data() + raw.size() - 8, 8);
        h ^= front ^ (back * 0x9E3779B97F4A7C15ull);
    } else {
        for (char c : raw)
            h = h * 131 + static_cast<unsigned char>(c);
    }
    auto& seen = seen_groups[(h * 0x9E3779B97F4A7C15ull) >> 58];
    if (seen.entry && same_text(seen.raw, raw)) return {seen.ref, seen.entry};
    const auto kept = intern_entry(value_text(a, Attr::group_title, raw));
    // Only a kept group's text stays in the block: another may be cut back with its channel.
    if (kept.second) {
        seen.raw.assign(raw);
        seen.ref = kept.first;
        seen.entry = kept.second;
    }
    return kept;
}

ChannelTexts::Ref M3uReader::State::country_of(std::optional<std::string_view> country,
                                               std::optional<std::string_view> tvg_id) {
    // The guess by the group is made once for each kept group.
    if (!group_entry || !group_entry->guessed) {
        const auto code = group_country(texts->get(channel().group_));
        Interned* code_entry = nullptr;
        ChannelTexts::Ref ref;
        if (code) std::tie(ref, code_entry) = intern_entry(*code);
        // A code not kept in the table is a text of this channel only.
        if (group_entry && (!code || code_entry)) {
            group_entry->guessed = true;
            group_entry->code = ref;
        }
        if (code) return ref;
    } else if (group_entry->code.present()) {
        return group_entry->code;
    }
    if (auto code = other_country(country, tvg_id)) return intern(*code);
    return {};
}

void M3uReader::State::drop_pending() {
    if (!pending) return;
    pending = false;
    out.channels.pop_back();
    texts->truncate(std::max(mark, keep));
}

void M3uReader::State::line(std::string_view raw, bool ascii) {
    if (!ascii && !utf8::valid(raw)) {
        // Read as the line with U+FFFD for what is no UTF-8; its texts are copied meanwhile.
        const std::string fixed = utf8::lossy(raw);
        readable = fixed.data() + fixed.size();
        return line(fixed, false);
    }
    const auto l = trim(raw);
    if (l.empty()) return;
    if (!any_content) {
        any_content = true;
        playlist = l.starts_with("#EXTM3U");
    }
    if (!playlist && l.find("#EXTINF") != std::string_view::npos) playlist = true;
    if (l.front() != '#') return url_line(l);
    if (l.starts_with("#EXTM3U")) return header_tag(l, ascii);
    if (l.starts_with("#EXTINF")) return extinf(l, ascii);
    if (!pending) return;
    if (l.starts_with("#EXTGRP:")) {
        if (texts->get(channel().group_) == "Other")
            std::tie(channel().group_, group_entry) = intern_entry(trim(l.substr(8)));
    } else if (l.starts_with("#EXTVLCOPT:")) {
        const auto rest = l.substr(11);
        const auto eq = rest.find('=');
        if (eq == std::string_view::npos) return;
        std::string key;
        lower_into(key, trim(rest.substr(0, eq)));
        const auto value = trim(rest.substr(eq + 1));
        if (key == "http-referrer" || key == "http-referer")
            set_header(headers, "Referer", value);
        else if (key == "http-user-agent")
            set_header(headers, "User-Agent", value);
    }
}

void M3uReader::State::header_tag(std::string_view l, bool ascii) {
    header_line.assign(l);
    readable = header_line.data() + header_line.size(); // the header's views are of the copy
    std::size_t title = 0;
    read_line(header_line, header, title, ascii);
    for (const Attr key : {Attr::x_tvg_url, Attr::url_tvg, Attr::tvg_url})
        if (auto v = value_of(header, key)) add_guide_urls(out.guide_urls, *v);
    header_catchup_type = value_ref(header, Attr::catchup);
    header_catchup_source = value_ref(header, Attr::catchup_source);
    header_days.reset();
    if (auto v = header.find(Attr::catchup_days)) header_days = *v;
    keep = texts->size();
}

void M3uReader::State::extinf(std::string_view l, bool ascii) {
    drop_pending();
    mark = texts->size();
    std::size_t at = 0;
    read_line(l, line_attrs, at, ascii);
    const auto& a = line_attrs;
    Channel& c = out.channels.emplace_back(texts);
    pending = true;
    const auto title = at != std::string_view::npos ? trim(l.substr(at)) : std::string_view();
    if (!title.empty())
        c.name_ = texts->add_near(title, readable);
    else if (auto tvg_name = a.find(Attr::tvg_name))
        c.name_ = add_value(a, Attr::tvg_name, *tvg_name);
    else
        c.name_ = texts->add("");
    c.group_ = other;
    group_entry = nullptr;
    // Unescaping never makes a value blank or not blank.
    if (auto group = a.find(Attr::group_title); group && !blank(*group))
        std::tie(c.group_, group_entry) = intern_group(a, *group);
    if (auto logo = a.find(Attr::tvg_logo); logo && starts_http(*logo))
        c.logo_ = add_value(a, Attr::tvg_logo, *logo);
    if (auto id = a.find(Attr::tvg_id); id && !blank(*id))
        c.tvg_id_ = add_value(a, Attr::tvg_id, *id);
    c.number_ = value_ref(a, Attr::tvg_chno);
    if (!c.number_.present()) c.number_ = value_ref(a, Attr::channel_number);
    c.catchup_type_ = value_ref(a, Attr::catchup);
    if (!c.catchup_type_.present()) c.catchup_type_ = value_ref(a, Attr::catchup_type);
    if (!c.catchup_type_.present()) c.catchup_type_ = header_catchup_type;
    c.catchup_source_ = value_ref(a, Attr::catchup_source);
    if (!c.catchup_source_.present()) c.catchup_source_ = header_catchup_source;
    std::optional<std::string_view> days;
    if (auto d = a.find(Attr::catchup_days))
        days = value_text(a, Attr::catchup_days, *d);
    else if (auto t = a.find(Attr::timeshift))
        days = value_text(a, Attr::timeshift, *t);
    else if (header_days)
        days = unescaped(*header_days, scratch);
    if (days)
        c.catchup_days_ = static_cast<std::int8_t>(
            std::clamp<std::int64_t>(text::exact_integer(trim(*days)).value_or(0), 0, 7));
    has_pending_country = false;
    if (auto country = a.find(Attr::tvg_country)) {
        pending_country.assign(value_text(a, Attr::tvg_country, *country));
        has_pending_country = true;
    }
    headers.clear();
}

std::uint64_t M3uReader::State::digest48(std::string_view text) {
    const auto md = digest::sha256(text);
    std::uint64_t v = 0;
    for (int i = 0; i < 6; ++i)
        v = v << 8 | md[i];
    return v;
}

void M3uReader::State::url_line(std::string_view l) {
    if (!pending) return;
    pending = false;
    Channel& c = channel();
    // The '|' found inline: the library's search costs a call and a set-up an entry.
    const char* const bar_at = LineLoads{l.data(), l.data() + l.size()}.find(l.data(), '|');
    const auto bar = bar_at == l.data() + l.size() ? std::string_view::npos
                                                   : static_cast<std::size_t>(bar_at - l.data());
    const auto url = l.substr(0, bar);
    if (bar != std::string_view::npos) {
        std::string_view options = l.substr(bar + 1);
        while (true) {
            const auto amp = options.find('&');
            const auto piece = options.substr(0, amp);
            if (const auto eq = piece.find('='); eq != std::string_view::npos)
                set_header(headers, piece.substr(0, eq), piece.substr(eq + 1));
            if (amp == std::string_view::npos) break;
            options.remove_prefix(amp + 1);
        }
    }
    const auto name = texts->get(c.name_);
    // "url|name" made on the stack when it fits: most do, and a string's appends cost more.
    std::array<char, 512> joined;
    std::string_view key_text;
    if (const std::size_t n = url.size() + 1 + name.size(); n <= joined.size()) {
        std::memcpy(joined.data(), url.data(), url.size());
        joined[url.size()] = '|';
        std::memcpy(joined.data() + url.size() + 1, name.data(), name.size());
        key_text = std::string_view(joined.data(), n);
    } else {
        key_text = hashed.assign(url).append("|").append(name);
    }
    const std::uint64_t d = digest48(key_text);
    // A channel that repeats an earlier one is dropped at the end (drop_repeats); its texts stay
    // in the block.
    c.key_ = d;
    c.url_ = texts->add_near(url, readable);
    const auto tvg_id = c.tvg_id_.present() ? std::optional(texts->get(c.tvg_id_)) : std::nullopt;
    const auto country =
        has_pending_country ? std::optional<std::string_view>(pending_country) : std::nullopt;
    c.country_ = country_of(country, tvg_id);
    if (!headers.empty()) {
        std::string packed;
        for (const auto& [n, v] : headers)
            packed.append(n).push_back('\0'), packed.append(v).push_back('\0');
        c.headers_ = texts->add(packed);
    }
    digests.push_back(d);
}

void M3uReader::State::make_room(std::string_view piece) {
    // The entries of the piece's first 64 KiB only: counting a whole large piece reads it once
    // more before its lines, from past the caches, and costs about as much as splitting them.
    constexpr std::size_t kSample = 64 * 1024;
    const auto sample = piece.substr(0, kSample);
    std::size_t entries = 0;
    for (std::size_t at = sample.find("#EXTINF"); at != std::string_view::npos;
         at = sample.find("#EXTINF", at + 7))
        ++entries;
    // The bytes the room is for: the whole text for its first piece, else the piece.
    const std::size_t bytes = std::max(expected, piece.size());
    std::size_t guess = entries;
    if (bytes > sample.size() && entries > 0) {
        // The sample's entries scaled to those bytes, a sixteenth more for the unevenness of a
        // real file. The guess is capped at an entry every 128 bytes, so a sample dense with
        // entries reserves about the bytes' size in channels at most; a short guess only means
        // the list grows later. A sample with no entry (not a playlist, or a long header) sizes
        // nothing.
        const auto scaled =
            static_cast<std::size_t>(static_cast<double>(entries) * static_cast<double>(bytes) /
                                     static_cast<double>(sample.size()));
        guess = std::max(entries, std::min(scaled + scaled / 16, bytes / 128));
    }
    expected = 0;
    auto& channels = out.channels;
    const std::size_t wanted = channels.size() + guess;
    // Most of an entry's bytes are kept: room for half of them saves most doublings.
    texts->make_room(bytes / 2);
    if (wanted <= channels.capacity()) return;
    // Pieces of one file: each growth by at least a half, so a file costs few copies.
    channels.reserve(std::max(wanted, channels.capacity() + channels.capacity() / 2));
    prefault(channels.data() + channels.size(),
             (channels.capacity() - channels.size()) * sizeof(Channel));
    digests.reserve(channels.capacity());
}

M3uReader::M3uReader(std::string source_id) : s_(std::make_unique<State>(std::move(source_id))) {}

M3uReader::~M3uReader() = default;

void M3uReader::expect(std::size_t bytes) {
    s_->expected = bytes;
}

void M3uReader::feed(std::string_view bytes) {
    s_->make_room(bytes);
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        bool high = false;
        const char* nl = line_end(p, end, high);
        if (nl == end) {
            s_->carry.append(p, static_cast<std::size_t>(end - p));
            return;
        }
        const std::string_view piece(p, static_cast<std::size_t>(nl - p));
        if (s_->carry.empty()) {
            s_->readable = end;
            s_->line(piece, !high);
        } else {
            s_->carry.append(piece);
            s_->readable = s_->carry.data() + s_->carry.size();
            s_->line(s_->carry, is_ascii(s_->carry));
            s_->carry.clear();
        }
        p = nl + 1;
    }
}

M3uResult M3uReader::finish() {
    if (!s_->carry.empty()) {
        s_->readable = s_->carry.data() + s_->carry.size();
        s_->line(s_->carry, is_ascii(s_->carry));
        s_->carry.clear();
    }
    s_->drop_pending();
    drop_repeats(s_->out.channels, s_->digests);
    s_->out.playlist = s_->playlist;
    return std::move(s_->out);
}

M3uResult parse_m3u(std::string_view text, std::string source_id) {
    M3uReader reader(std::move(source_id));
    reader.feed(text);
    return reader.finish();
}

Attributes parse_attributes(std::string_view line) {
    AttrViews views;
    views.keep_all = true;
    read_attributes(line, views);
    Attributes out;
    for (std::size_t i = 0; i < views.size; ++i)
        out.emplace_back(views.entries[i].key, unescape_amp(views.entries[i].raw));
    return out;
}

void add_guide_urls(std::vector<std::string>& urls, std::string_view value) {
    while (true) {
        const auto comma = value.find(',');
        const auto piece = trim(value.substr(0, comma));
        if (starts_http(piece)) urls.emplace_back(piece);
        if (comma == std::string_view::npos) return;
        value.remove_prefix(comma + 1);
    }
}

std::string upper(std::string_view text) {
    if (is_ascii(text)) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    auto wide = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    wide.toUpper(icu::Locale::getRoot());
    std::string out;
    wide.toUTF8String(out);
    return out;
}

std::string country_code(std::string_view text) {
    std::string code = upper(text);
    if (code == "GB") return "UK";
    if (code == "USA") return "US";
    if (code == "CAN") return "CA";
    return code;
}

namespace {

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<std::string> group_country(std::string_view group) {
    std::string_view g = trim(group);
    while (g.starts_with('('))
        g.remove_prefix(1);
    std::size_t run = 0;
    while (run < g.size() && is_letter(g[run]))
        ++run;
    if (run == 2 || run == 3) {
        std::string_view after = trim(g.substr(run));
        while (after.starts_with(')'))
            after.remove_prefix(1);
        after = trim(after);
        if (after.starts_with('|') || after.starts_with(':')) return country_code(g.substr(0, run));
    }
    return std::nullopt;
}

std::optional<std::string> other_country(std::optional<std::string_view> country,
                                         std::optional<std::string_view> tvg_id) {
    if (country) {
        const auto cut = trim(country->substr(0, country->find_first_of(" ,;")));
        if (cut.size() == 2 || cut.size() == 3) return country_code(cut);
    }
    if (tvg_id) {
        if (const auto dot = tvg_id->rfind('.'); dot != std::string_view::npos) {
            const auto tail = trim(tvg_id->substr(dot + 1));
            if (tail.size() == 2 && is_letter(tail[0]) && is_letter(tail[1]))
                return country_code(tail);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> guess_channel_country(std::string_view group,
                                                 std::optional<std::string_view> country,
                                                 std::optional<std::string_view> tvg_id) {
    if (auto code = group_country(group)) return code;
    return other_country(country, tvg_id);
}

std::string unescape_amp(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    while (true) {
        const auto at = value.find("&amp;");
        if (at == std::string_view::npos) break;
        out.append(value.substr(0, at)).push_back('&');
        value.remove_prefix(at + 5);
    }
    out.append(value);
    return out;
}

} // namespace vt::livetv
