// The tokenizer is a state machine over the byte stream: text runs are scanned with memchr and
// kept only while a title, description or display name wants them; comments, CDATA, processing
// instructions and the doctype are skipped with a few bytes of state; a tag is looked at in the
// piece it arrived in, or gathered into `carry` when it straddles two pieces. So pieces of any
// size give the same events, and one open tag (at most 1 MiB) is the most ever buffered.
#include "livetv/xmltv.h"

#include "livetv/matching.h"
#include "runtime/text.h"
#include "runtime/utf8.h"

#include <date/date.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace vt::livetv {
namespace {

// A run or tag of exactly this many bytes still passes; one byte more stops the reading. Text that
// nobody wants counts too.
constexpr std::size_t kMaxEvent = 1u << 20; // a tag or a text run
// Tested before a push, so 256 elements can be open and the start tag of one more stops the
// reading.
constexpr std::size_t kMaxDepth = 256;      // open elements
// A title or description is cut far shorter; what a hostile guide adds beyond this is dropped.
constexpr std::size_t kMaxBuffer = 64u << 10;
constexpr std::size_t kReadStep = 1u << 20;

// XML's own four white space characters; isspace would also take vertical tab and form feed, and
// depends on the locale.
bool xml_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Works on the raw run, before references are resolved, so a space written as "&#32;" isn't cut
// here.
std::string_view trim_xml(std::string_view s) {
    while (!s.empty() && xml_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && xml_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Expects a scalar value: character_reference has already turned away surrogates and anything
// above 0x10FFFF. U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

int digit_value(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#65" or "#x41": the character, or false for anything XML doesn't allow.
bool character_reference(std::string_view ref, std::string& out) {
    int base = 10;
    // Drops the "#", which entity has checked is there. Only a small "x" selects base 16; in
    // "#X41" the "X" fails as a decimal digit.
    ref.remove_prefix(1);
    if (!ref.empty() && ref.front() == 'x') {
        base = 16;
        ref.remove_prefix(1);
    }
    // "&#;" and "&#x;" carry no digits and would otherwise pass on as character 0.
    if (ref.empty()) return false;
    std::uint32_t c = 0;
    for (char d : ref) {
        const int v = digit_value(d, base);
        if (v < 0) return false;
        c = c * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(v);
        // Tested after each digit, so c can't wrap however long the reference is: the largest
        // value before a test is 0x10FFFF * 16 + 15, well within 32 bits.
        if (c > 0x10FFFF) return false;
    }
    // Surrogates have no UTF-8 form, and zero isn't an XML character.
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) return false;
    append_utf8(out, c);
    return true;
}

// ref is what stands between "&" and ";". The names are case-sensitive, and out is left untouched
// when the answer is false.
bool entity(std::string_view ref, std::string& out) {
    if (ref == "lt")
        out.push_back('<');
    else if (ref == "gt")
        out.push_back('>');
    else if (ref == "amp")
        out.push_back('&');
    else if (ref == "apos")
        out.push_back('\'');
    else if (ref == "quot")
        out.push_back('"');
    else if (!ref.empty() && ref.front() == '#')
        return character_reference(ref, out);
    else
        return false;
    return true;
}

// Walks the attributes after the element name; f(name, raw value) for each that has a quoted
// value, until f returns false. Malformed ones (no "=", no quotes) are passed over.
template <class F> void each_attribute(std::string_view tag, F&& f) {
    std::size_t i = 0;
    const std::size_t n = tag.size();
    while (i < n && !xml_space(tag[i]))
        ++i;
    while (true) {
        while (i < n && (xml_space(tag[i]) || tag[i] == '/'))
            ++i;
        if (i >= n) return;
        const std::size_t name_at = i;
        while (i < n && !xml_space(tag[i]) && tag[i] != '=')
            ++i;
        const auto name = tag.substr(name_at, i - name_at);
        while (i < n && xml_space(tag[i]))
            ++i;
        if (i >= n) return;
        // An attribute without "=": i already stands on the next name, so the walk goes on there
        // and `a b="1"` yields only b.
        if (tag[i] != '=') continue;
        ++i;
        while (i < n && xml_space(tag[i]))
            ++i;
        if (i >= n) return;
        const char quote = tag[i];
        // An unquoted value is passed over up to the next white space, so `a=1 b="2"` yields only
        // b.
        if (quote != '"' && quote != '\'') {
            while (i < n && !xml_space(tag[i]))
                ++i;
            continue;
        }
        const auto close = tag.find(quote, i + 1);
        if (close == std::string_view::npos) return;
        // Still raw, with its references unresolved, and a view into tag: f must copy what has to
        // outlive the tag.
        const auto value = tag.substr(i + 1, close - i - 1);
        i = close + 1;
        if (!f(name, value)) return;
    }
}

// A raw attribute value as text: itself when it holds no reference, else resolved into scratch.
std::optional<std::string_view> attribute_text(std::string_view raw, std::string& scratch) {
    // The usual case costs no copy. The view returned points into raw or into scratch, so it is
    // good only until either changes; a second call with the same scratch overwrites the first
    // answer.
    if (raw.find('&') == std::string_view::npos) {
        if (!utf8::valid(raw)) return std::nullopt;
        return raw;
    }
    scratch.clear();
    if (!resolve_references(raw, scratch)) return std::nullopt;
    return std::string_view(scratch);
}

// Two bytes of a zone: two digits, or a sign and one digit.
std::optional<int> zone_field(char a, char b) {
    // The second byte has to be a digit in each form: "05" gives 5, "+5" gives 5 and "-5" gives
    // -5.
    if (b < '0' || b > '9') return std::nullopt;
    if (a >= '0' && a <= '9') return (a - '0') * 10 + (b - '0');
    if (a == '+') return b - '0';
    if (a == '-') return -(b - '0');
    return std::nullopt;
}

// The first n chars (scalar values) of text.
std::string cut_chars(std::string_view text, std::size_t n) {
    return std::string(utf8::first_chars(text, n));
}

} // namespace

bool resolve_references(std::string_view raw, std::string& out) {
    // Checked before the first append, so a refusal here needs no undoing.
    if (!utf8::valid(raw)) return false;
    // Where the caller's own text ends. A title can be built from several runs, and a bad
    // reference in a later one must take back only what this call added.
    const std::size_t mark = out.size();
    std::size_t i = 0;
    while (true) {
        const auto amp = raw.find('&', i);
        // Copies up to the next "&", or the rest when there is none. "A &amp; B" appends "A ",
        // then "&" from entity, then " B".
        out.append(raw.substr(i, amp == std::string_view::npos ? amp : amp - i));
        if (amp == std::string_view::npos) return true;
        // Any later ";" is taken as the end, so a bare ampersand as in "a & b; c" yields the
        // unknown name " b" and the whole text is refused.
        const auto semi = raw.find(';', amp + 1);
        if (semi == std::string_view::npos || !entity(raw.substr(amp + 1, semi - amp - 1), out)) {
            out.resize(mark);
            return false;
        }
        i = semi + 1;
    }
}

std::optional<std::string> xml_attribute(std::string_view tag, std::string_view name) {
    // The first attribute of that name decides; a repeated one isn't consulted, even when the
    // first value can't be resolved.
    std::optional<std::string_view> raw;
    each_attribute(tag, [&](std::string_view n, std::string_view v) {
        if (n != name) return true;
        raw = v;
        return false;
    });
    if (!raw) return std::nullopt;
    std::string out;
    if (!resolve_references(*raw, out)) return std::nullopt;
    return out;
}

// Splits the text at its first space into date and zone, checks the fields, counts seconds since
// 1970 as if the time were UTC, then takes the zone's offset off. "20240305200000 +0100" is day
// 19787, so 1709668800 seconds before the zone and 1709665200 after it, returned as 1709665200000.
std::optional<std::int64_t> parse_xmltv_time(std::string_view text) {
    text = text::trim(text);
    const auto space = text.find(' ');
    const auto date_part = text.substr(0, space);
    const auto zone = space == std::string_view::npos ? std::string_view("+0000")
                                                      : text::trim(text.substr(space + 1));
    if (date_part.size() < 12) return std::nullopt;
    // Thirteen characters are read as twelve, and characters beyond the fourteenth aren't looked
    // at.
    const std::size_t digits = date_part.size() >= 14 ? 14 : 12;
    int v[7] = {};
    for (std::size_t i = 0; i < digits; ++i)
        if (date_part[i] < '0' || date_part[i] > '9') return std::nullopt;
    const auto two = [&](std::size_t at) {
        return (date_part[at] - '0') * 10 + date_part[at + 1] - '0';
    };
    v[0] = two(0) * 100 + two(2);
    v[1] = two(4);
    v[2] = two(6);
    v[3] = two(8);
    v[4] = two(10);
    v[5] = digits == 14 ? two(12) : 0;
    // The date is only assembled here; day.ok() below is what refuses month 13 or 30 February, and
    // it has to pass before sys_days is used.
    const date::year_month_day day{date::year(v[0]), date::month(static_cast<unsigned>(v[1])),
                                   date::day(static_cast<unsigned>(v[2]))};
    if (!day.ok() || v[3] > 23 || v[4] > 59 || v[5] > 59) return std::nullopt;
    std::int64_t seconds =
        static_cast<std::int64_t>(date::sys_days(day).time_since_epoch().count()) * 86'400 +
        v[3] * 3'600 + v[4] * 60 + v[5];
    // A zone of another shape, such as "UTC", leaves the time as UTC.
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
        const auto hours = zone_field(zone[1], zone[2]);
        const auto minutes = zone_field(zone[3], zone[4]);
        if (!hours || !minutes) return std::nullopt;
        const std::int64_t offset = *hours * 3'600 + *minutes * 60;
        // A zone ahead of UTC reaches the same clock time earlier, hence the reversed sign.
        seconds += zone[0] == '+' ? -offset : offset;
    }
    return seconds * 1000;
}

// What the next byte belongs to. feed picks the handler by it: open is just after "<", bang just
// after "<!", and stopped is final.
enum class Mode : std::uint8_t { text, open, bang, tag, comment, cdata, pi, doctype, stopped };
// The element whose text the current runs go to; none means the text is dropped.
enum class Target : std::uint8_t { none, title, desc, display_name };

// Two layers in one object: the tokenizer's functions cut the bytes into runs and tags, and
// end_run and on_tag hand these to the functions that build programmes and names. Everything that
// has to survive the end of a piece is a member.
struct XmltvReader::State {
    explicit State(const GuideWanted& w) : wanted(w) {}

    // Only a reference: the caller's GuideWanted must outlive the reader and keep its sets as they
    // are while it reads.
    const GuideWanted& wanted;

    // The tokenizer. `length` counts the bytes of the tag or text run in progress; `carry`
    // holds a tag that began in an earlier piece, or the bytes after "<!" until they tell what
    // follows; `tail` the last bytes of a comment, CDATA section or instruction.
    Mode mode = Mode::text;
    std::size_t length = 0;
    std::string carry;
    // The quote character now open in a tag or the doctype, 0 outside quotes. A member, since a
    // quoted value can straddle two pieces.
    char quote = 0;
    int brackets = 0;
    char tail[2] = {0, 0};
    // Decided once, when a run begins, by to_text. It starts false, so text before the first tag
    // isn't kept.
    bool keep_run = false;
    std::string run;

    // Open elements: their names end to end, and where each begins.
    std::string names;
    // For tv, programme and title, names is "tvprogrammetitle" and starts is 0, 2, 11. With at
    // most 256 names of at most 1 MiB each, an offset fits 32 bits.
    std::vector<std::uint32_t> starts;

    // What the events have built.
    std::optional<std::string> channel_id;
    Target target = Target::none;
    bool in_programme = false;
    std::string programme_id;
    std::int64_t programme_start = 0, programme_end = 0;
    std::string title, desc;
    TextSet accepted; // channel elements whose display name was taken
    // Shared by the channel id of a programme and the text of a display name, so a view into it
    // must be copied or used up before the next one.
    std::string scratch;
    XmltvResult out;
    // Programmes stored over all channels, compared with kMaxProgrammesPerGuide.
    std::size_t total = 0;

    void feed(const char* p, const char* end);
    const char* text(const char* p, const char* end);
    const char* open(const char* p, const char* end);
    const char* bang(const char* p, const char* end);
    const char* tag(const char* p, const char* end);
    const char* skip_until(const char* p, const char* end, std::string_view before);
    const char* doctype(const char* p, const char* end);

    // Ends the reading for good. The programme in progress is given up, while those already in out
    // stay for finish.
    void stop() {
        mode = Mode::stopped;
        in_programme = false;
    }
    // Begins a new text run. It must come after on_tag, because wants_text looks at the target and
    // programme that the tag has just set or cleared.
    void to_text() {
        mode = Mode::text;
        length = 0;
        keep_run = wants_text();
    }
    bool wants_text() const {
        if (target == Target::display_name) return channel_id.has_value();
        return target != Target::none && in_programme;
    }

    void end_run();
    void on_tag(std::string_view t);
    void on_start(std::string_view name, std::string_view t);
    void on_end(std::string_view name);
    void start_programme(std::string_view t);
    void finish_programme();
    void display_name(std::string_view text);
    XmltvResult finish();
};

// Each handler consumes what it can, sets the next mode and returns where it got to. One may
// return p unmoved after changing the mode, which still makes progress.
void XmltvReader::State::feed(const char* p, const char* end) {
    while (p < end) {
        switch (mode) {
        case Mode::text:
            p = text(p, end);
            break;
        case Mode::open:
            p = open(p, end);
            break;
        case Mode::bang:
            p = bang(p, end);
            break;
        case Mode::tag:
            p = tag(p, end);
            break;
        case Mode::comment:
            p = skip_until(p, end, "--");
            break;
        case Mode::cdata:
            p = skip_until(p, end, "]]");
            break;
        case Mode::pi:
            p = skip_until(p, end, "?");
            break;
        case Mode::doctype:
            p = doctype(p, end);
            break;
        case Mode::stopped:
            return;
        }
    }
}

const char* XmltvReader::State::text(const char* p, const char* end) {
    const auto* lt =
        static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
    const char* stop_at = lt ? lt : end;
    // Counted for dropped text as well, and added up over pieces, so the limit doesn't depend on
    // how the document was cut.
    length += static_cast<std::size_t>(stop_at - p);
    if (length > kMaxEvent) {
        stop();
        return end;
    }
    if (keep_run) run.append(p, stop_at);
    if (!lt) return end;
    // The run goes out before the markup is known, while target still belongs to it. A comment
    // therefore splits a title in two runs: "A<!-- x -->B" is appended as "A", then "B".
    end_run();
    mode = Mode::open;
    return lt + 1;
}

const char* XmltvReader::State::open(const char* p, const char*) {
    length = 0;
    quote = 0;
    carry.clear();
    // Cleared so that bytes of an earlier comment can't end this one. The opening dashes aren't
    // entered either, so "<!-->" doesn't count as a finished comment.
    tail[0] = tail[1] = 0;
    switch (*p) {
    case '?':
        mode = Mode::pi;
        return p + 1;
    case '!':
        mode = Mode::bang;
        return p + 1;
    default:
        mode = Mode::tag;
        // Not consumed: this byte is the first of the tag, a "/" or the start of its name.
        return p;
    }
}

// After "<!": a comment, a CDATA section or the doctype; anything else is malformed.
const char* XmltvReader::State::bang(const char* p, const char* end) {
    static constexpr std::string_view kComment = "--", kCdata = "[CDATA[", kDoctype = "DOCTYPE";
    while (p < end) {
        // Gathered one byte at a time in carry, so that an opening cut by the end of a piece, such
        // as "<![CD", goes on in the next.
        carry.push_back(*p++);
        const std::string_view head = carry;
        if (head == kComment) {
            mode = Mode::comment;
        } else if (head == kCdata) {
            mode = Mode::cdata;
        } else if (text::iequals(head, kDoctype)) {
            mode = Mode::doctype;
            brackets = 0;
        } else if (kComment.starts_with(head) || kCdata.starts_with(head) ||
                   text::iequals(kDoctype.substr(0, std::min(head.size(), kDoctype.size())),
                                 head)) {
            // Still a beginning of one of the three, so more bytes are needed; "<!E" fits none and
            // stops the reading.
            continue;
        } else {
            stop();
            return end;
        }
        carry.clear();
        return p;
    }
    return p;
}

// The bytes up to a ">" that follows `before` ("--" for comments, "]]" for CDATA, "?" for
// instructions); the last bytes seen are kept across pieces.
const char* XmltvReader::State::skip_until(const char* p, const char* end,
                                           std::string_view before) {
    while (p < end) {
        const auto* gt =
            static_cast<const char*>(std::memchr(p, '>', static_cast<std::size_t>(end - p)));
        const char* upto = gt ? gt : end;
        // The two bytes before upto, from this piece or the kept ones.
        const auto seen = static_cast<std::size_t>(upto - p);
        // With fewer than two bytes before the ">", the missing ones come from tail. If one piece
        // ends in "x-" and the next starts with "->", tail is "x-" and last becomes "--", which
        // ends the comment.
        char last[2] = {seen >= 2   ? upto[-2]
                        : seen == 1 ? tail[1]
                                    : tail[0],
                        seen >= 1 ? upto[-1] : tail[1]};
        if (!gt) {
            tail[0] = last[0];
            tail[1] = last[1];
            return end;
        }
        const bool ends = before.size() == 2 ? last[0] == before[0] && last[1] == before[1]
                                             : last[1] == before[0];
        if (ends) {
            to_text();
            return gt + 1;
        }
        // This ">" was content, so it becomes the latest byte seen and the one before it moves up.
        tail[0] = last[1];
        tail[1] = '>';
        p = gt + 1;
    }
    return p;
}

// A ">" counts only outside quotes and brackets. In "<!DOCTYPE tv [<!ELEMENT tv (x)>]>" the first
// is passed over at depth 1 and the second ends the doctype.
const char* XmltvReader::State::doctype(const char* p, const char* end) {
    for (; p < end; ++p) {
        const char c = *p;
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            if (brackets > 0) --brackets;
        } else if (c == '>' && brackets == 0) {
            to_text();
            return p + 1;
        }
    }
    return p;
}

const char* XmltvReader::State::tag(const char* p, const char* end) {
    const char* q = p;
    const char* gt = nullptr;
    while (q < end) {
        // A ">" inside a quoted value doesn't end the tag, so the scan jumps to the closing quote,
        // or to the end of the piece with quote still set.
        if (quote) {
            const auto* close =
                static_cast<const char*>(std::memchr(q, quote, static_cast<std::size_t>(end - q)));
            if (!close) {
                q = end;
                break;
            }
            quote = 0;
            q = close + 1;
            continue;
        }
        while (q < end && *q != '>' && *q != '"' && *q != '\'')
            ++q;
        if (q == end) break;
        if (*q == '>') {
            gt = q;
            break;
        }
        quote = *q++;
    }
    const char* upto = gt ? gt : q;
    length += static_cast<std::size_t>(upto - p);
    // Tested before carry grows, which keeps it within the limit however many pieces the tag
    // spans.
    if (length > kMaxEvent) {
        stop();
        return end;
    }
    if (!gt) {
        carry.append(p, upto);
        return end;
    }
    // The tag lies whole in this piece and is read in place without a copy. Otherwise carry holds
    // its start, and on_tag's view into carry must be done with before the clear.
    if (carry.empty()) {
        on_tag(std::string_view(p, static_cast<std::size_t>(gt - p)));
    } else {
        carry.append(p, gt);
        on_tag(carry);
        carry.clear();
    }
    // on_tag may have found the tag malformed; to_text would then set the reading going again.
    if (mode != Mode::stopped) to_text();
    return gt + 1;
}

void XmltvReader::State::on_tag(std::string_view t) {
    if (t.empty()) return stop();
    if (t.front() == '/') {
        std::string_view name = t.substr(1);
        while (!name.empty() && xml_space(name.back()))
            name.remove_suffix(1);
        // names from the last offset on is the innermost open element, the only one an end tag may
        // close.
        if (starts.empty() || name.empty() || std::string_view(names).substr(starts.back()) != name)
            return stop();
        names.resize(starts.back());
        starts.pop_back();
        return on_end(name);
    }
    std::size_t n = 0;
    while (n < t.size() && !xml_space(t[n]) && t[n] != '/')
        ++n;
    if (n == 0) return stop();
    // It isn't pushed, since no end tag will follow, and on_start isn't called: "<title/>" leaves
    // the title open for a later one.
    if (t.back() == '/') return; // a self-closing element counts for nothing
    if (starts.size() >= kMaxDepth) return stop();
    const auto name = t.substr(0, n);
    // The offset has to be taken before the name is appended.
    starts.push_back(static_cast<std::uint32_t>(names.size()));
    names.append(name);
    on_start(name, t);
}

void XmltvReader::State::on_start(std::string_view name, std::string_view t) {
    if (name == "programme") {
        start_programme(t);
    } else if (name == "title") {
        // The first title with text wins: further ones, in other languages for instance, find it
        // filled and set no target.
        if (in_programme && title.empty()) target = Target::title;
    } else if (name == "desc") {
        if (in_programme && desc.empty()) target = Target::desc;
    } else if (name == "channel") {
        // Without a readable id this is empty, and the channel's display names are then ignored.
        channel_id = xml_attribute(t, "id");
    } else if (name == "display-name") {
        if (channel_id) target = Target::display_name;
    }
}

void XmltvReader::State::on_end(std::string_view name) {
    if (name == "programme") {
        if (in_programme) finish_programme();
        in_programme = false;
    } else if (name == "title" || name == "desc" || name == "display-name") {
        // The element's last run was already handed over at the "<" of this end tag, so clearing
        // the target loses no text.
        target = Target::none;
    } else if (name == "channel") {
        channel_id.reset();
    }
}

void XmltvReader::State::start_programme(std::string_view t) {
    // Cleared first, so that after each early return below the title and description of this
    // programme are skipped.
    in_programme = false;
    std::optional<std::string_view> raw[3];
    each_attribute(t, [&](std::string_view n, std::string_view v) {
        // The first of repeated attributes counts, and the walk ends once all three are found.
        const int i = n == "channel" ? 0 : n == "start" ? 1 : n == "stop" ? 2 : -1;
        if (i >= 0 && !raw[i]) raw[i] = v;
        return !(raw[0] && raw[1] && raw[2]);
    });
    if (!raw[0] || !raw[1] || !raw[2]) return;
    // The channel first: most programmes of a large guide are of channels nobody has. The sets
    // are asked before the value is checked, so a channel nobody wants costs one lookup.
    const auto wanted_id = [&](std::string_view id) {
        // accepted knows only the channel elements read so far: a channel matched by its display
        // name alone gets the programmes that come after that element.
        return wanted.ids.contains(id) || accepted.contains(id);
    };
    if (raw[0]->find('&') == std::string_view::npos) {
        if (!wanted_id(*raw[0]) || !utf8::valid(*raw[0])) return;
        programme_id.assign(*raw[0]);
    } else {
        const auto id = attribute_text(*raw[0], scratch);
        if (!id || !wanted_id(*id)) return;
        programme_id.assign(*id);
    }
    std::string time_scratch;
    const auto start_text = attribute_text(*raw[1], time_scratch);
    const auto start = start_text ? parse_xmltv_time(*start_text) : std::nullopt;
    if (!start) return;
    const auto stop_text = attribute_text(*raw[2], time_scratch);
    const auto stop = stop_text ? parse_xmltv_time(*stop_text) : std::nullopt;
    // Any overlap with the window is enough, but touching it isn't. For a window of 100 to 200, a
    // programme of 150 to 250 is kept, while 50 to 100 and 200 to 300 are left out.
    if (!stop || !(*start<wanted.to&& * stop> wanted.from)) return;
    in_programme = true;
    programme_start = *start;
    programme_end = *stop;
    // on_start takes a title or description only while its string is empty, so the last
    // programme's text must go.
    title.clear();
    desc.clear();
}

void XmltvReader::State::finish_programme() {
    if (total >= kMaxProgrammesPerGuide) return;
    // Finds the channel's list or makes it. A new list is below the limit and gets its entry right
    // away, so no empty list stays in the result.
    auto [it, made] = out.programmes.try_emplace(programme_id);
    auto& list = it->second;
    if (list.size() >= kMaxProgrammesPerChannel) return;
    Program p;
    p.title = cut_chars(text::trim(title), kMaxTitleChars);
    if (const auto d = text::trim(desc); !d.empty()) p.desc = cut_chars(d, kMaxDescChars);
    p.start = programme_start;
    p.end = programme_end;
    list.push_back(std::move(p));
    ++total;
}

// Reached only with channel_id set: wants_text asked for it when the run began, and no tag has
// come since.
void XmltvReader::State::display_name(std::string_view text) {
    const auto key = name_key(text);
    if (key.empty()) return;
    if (wanted.keys.contains(key) || wanted.ids.contains(*channel_id)) {
        // The first channel to claim a name keeps it. A later one with the same name is still
        // accepted, so its programmes are read under its own id.
        out.names.try_emplace(key, *channel_id);
        accepted.insert(*channel_id);
    }
}

// Hands the finished run to the target's string. A run with an unknown reference or invalid UTF-8
// adds nothing, and what earlier runs gave stays.
void XmltvReader::State::end_run() {
    if (!keep_run) return;
    const auto raw = trim_xml(run);
    if (!raw.empty()) {
        switch (target) {
        case Target::title:
            // Asked before appending, so the string can pass the limit by one run;
            // finish_programme makes the final cut.
            if (title.size() < kMaxBuffer) resolve_references(raw, title);
            break;
        case Target::desc:
            if (desc.size() < kMaxBuffer) resolve_references(raw, desc);
            break;
        case Target::display_name:
            scratch.clear();
            if (resolve_references(raw, scratch)) display_name(scratch);
            break;
        case Target::none:
            break;
        }
    }
    run.clear();
}

XmltvResult XmltvReader::State::finish() {
    // The document may end in the middle of a run. A programme still open at that point isn't
    // stored.
    if (mode == Mode::text) end_run();
    stop();
    for (auto& [id, list] : out.programmes) {
        const auto by_start = [](const Program& a, const Program& b) { return a.start < b.start; };
        // Lists already in order skip the sort. It has to be stable, so that of two programmes
        // with one start the earlier in the document comes first and is the one kept: 30, 10a, 10b
        // becomes 10a, 10b, 30 and then 10a, 30.
        if (!std::is_sorted(list.begin(), list.end(), by_start))
            std::stable_sort(list.begin(), list.end(), by_start);
        const auto last =
            std::unique(list.begin(), list.end(),
                        [](const Program& a, const Program& b) { return a.start == b.start; });
        list.erase(last, list.end());
    }
    // Moves the result out of the reader, so finish is good for one call.
    return std::move(out);
}

XmltvReader::XmltvReader(const GuideWanted& wanted) : s_(std::make_unique<State>(wanted)) {}
// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares it.
XmltvReader::~XmltvReader() = default;

void XmltvReader::feed(std::string_view bytes) {
    s_->feed(bytes.data(), bytes.data() + bytes.size());
}

bool XmltvReader::stopped() const {
    return s_->mode == Mode::stopped;
}

XmltvResult XmltvReader::finish() {
    return s_->finish();
}

XmltvResult read_xmltv(std::string_view document, const GuideWanted& wanted) {
    XmltvReader reader(wanted);
    reader.feed(document);
    return reader.finish();
}

XmltvResult read_xmltv_file(const std::filesystem::path& path, const GuideWanted& wanted) {
    XmltvReader reader(wanted);
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link; like a missing file,
    // that gives an empty result.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return reader.finish();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // On the heap because 1 MiB is much for a thread's stack, and with plain new because
    // make_unique would zero it first.
    std::unique_ptr<char[]> buffer(new char[kReadStep]);
    while (!reader.stopped()) {
        const ssize_t n = ::read(fd, buffer.get(), kReadStep);
        // A signal interrupted the read before any byte came; this is neither the end nor an
        // error, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reader.feed(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    return reader.finish();
}

} // namespace vt::livetv
