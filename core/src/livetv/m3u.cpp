// One pass over the lines; each "#EXTINF" line reads its attributes into views of the line (no
// copies until a channel keeps a value), and each channel costs one SHA-256 of "url|name".
#include "livetv/m3u.h"

#include "runtime/text.h"
#include "runtime/utf8.h"

#include <openssl/evp.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <unordered_set>

namespace vt::livetv {
namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view trim(std::string_view text) {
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

bool blank(std::string_view text) {
    return trim(text).empty();
}

void lower_into(std::string& out, std::string_view text) {
    if (is_ascii(text)) {
        out.assign(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return;
    }
    out = text::lower(text);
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

// Attributes of one line as views into it; the keys' strings are kept between lines.
struct AttrViews {
    struct Entry {
        std::string key;
        std::string_view raw;
    };
    std::vector<Entry> entries;
    std::size_t size = 0;

    void clear() { size = 0; }
    const std::string_view* find(std::string_view key) const {
        for (std::size_t i = 0; i < size; ++i)
            if (entries[i].key == key) return &entries[i].raw;
        return nullptr;
    }
    void put(std::string_view key, std::string_view raw) {
        if (size == entries.size()) entries.emplace_back();
        std::string& slot = entries[size].key;
        lower_into(slot, key);
        for (std::size_t i = 0; i < size; ++i)
            if (entries[i].key == slot) {
                entries[i].raw = raw;
                return;
            }
        entries[size++].raw = raw;
    }
};

bool key_separator(std::string_view line, std::size_t end) {
    const char c = line[end - 1];
    if (c == ',' || c == ':' || ascii_space(c)) return true;
    return static_cast<unsigned char>(c) >= 0x80 && text::trailing_space(line.substr(0, end)) > 0;
}

void read_attributes(std::string_view line, AttrViews& out) {
    out.clear();
    std::size_t pos = 0;
    while (pos < line.size()) {
        const auto eq = line.find("=\"", pos);
        if (eq == std::string_view::npos) return;
        std::size_t start = eq;
        while (start > 0 && !key_separator(line, start))
            --start;
        const auto close = line.find('"', eq + 2);
        if (close == std::string_view::npos) return;
        const auto key = trim(line.substr(start, eq - start));
        if (!key.empty()) out.put(key, line.substr(eq + 2, close - eq - 2));
        pos = close + 1;
    }
}

std::optional<std::string> value_of(const AttrViews& a, std::string_view key) {
    if (auto v = a.find(key)) return unescape_amp(*v);
    return std::nullopt;
}

bool starts_http(std::string_view text) {
    return text.starts_with("http");
}

std::optional<std::int64_t> whole_number(std::string_view text) {
    text = trim(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool token_char(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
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

// The position just after the last comma outside quotes, or npos.
std::size_t title_start(std::string_view line) {
    bool quoted = false;
    std::size_t comma = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ',' && !quoted)
            comma = i + 1;
    }
    return comma;
}

struct DigestFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct MdFree {
    void operator()(EVP_MD* m) const { EVP_MD_free(m); }
};

constexpr char kHex[] = "0123456789abcdef";

} // namespace

struct M3uReader::State {
    std::string source_id;
    std::string carry; // a line not yet ended
    bool any_content = false, playlist = false;

    std::string header_line; // the last "#EXTM3U" line, which header views point into
    AttrViews header;
    AttrViews line_attrs;

    std::optional<Channel> pending;
    std::optional<std::string> pending_country;

    std::unordered_set<std::uint64_t> emitted; // the 48 bits an id's hex digits stand for
    M3uResult out;

    // Room for the entries a piece announces, so that the list seldom grows by copying (a
    // list grown by doubling holds up to twice the channels' room).
    void make_room(std::string_view piece);

    std::unique_ptr<EVP_MD, MdFree> sha{EVP_MD_fetch(nullptr, "SHA256", nullptr)};
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx{EVP_MD_CTX_new()};
    std::string hashed; // url|name

    void line(std::string_view raw);
    void header_tag(std::string_view line);
    void extinf(std::string_view line);
    void url_line(std::string_view line);
    std::uint64_t digest48(std::string_view text);
};

void M3uReader::State::line(std::string_view raw) {
    std::string fixed;
    if (!is_ascii(raw) && !utf8::valid(raw)) {
        fixed = utf8::lossy(raw);
        raw = fixed;
    }
    const auto l = trim(raw);
    if (l.empty()) return;
    if (!any_content) {
        any_content = true;
        playlist = l.starts_with("#EXTM3U");
    }
    if (!playlist && l.find("#EXTINF") != std::string_view::npos) playlist = true;
    if (l.front() != '#') return url_line(l);
    if (l.starts_with("#EXTM3U")) return header_tag(l);
    if (l.starts_with("#EXTINF")) return extinf(l);
    if (!pending) return;
    if (l.starts_with("#EXTGRP:")) {
        if (pending->group == "Other") pending->group = std::string(trim(l.substr(8)));
    } else if (l.starts_with("#EXTVLCOPT:")) {
        const auto rest = l.substr(11);
        const auto eq = rest.find('=');
        if (eq == std::string_view::npos) return;
        std::string key;
        lower_into(key, trim(rest.substr(0, eq)));
        const auto value = trim(rest.substr(eq + 1));
        if (key == "http-referrer" || key == "http-referer")
            set_header(pending->headers, "Referer", value);
        else if (key == "http-user-agent")
            set_header(pending->headers, "User-Agent", value);
    }
}

void M3uReader::State::header_tag(std::string_view l) {
    header_line.assign(l);
    read_attributes(header_line, header);
    for (std::string_view key : {"x-tvg-url", "url-tvg", "tvg-url"})
        if (auto v = value_of(header, key)) add_guide_urls(out.guide_urls, *v);
}

void M3uReader::State::extinf(std::string_view l) {
    read_attributes(l, line_attrs);
    const auto& a = line_attrs;
    Channel c;
    c.sourceId = source_id;
    if (const auto at = title_start(l); at != std::string_view::npos && !blank(l.substr(at)))
        c.name = std::string(trim(l.substr(at)));
    else if (auto tvg_name = value_of(a, "tvg-name"))
        c.name = std::move(*tvg_name);
    auto group = value_of(a, "group-title");
    c.group = group && !blank(*group) ? std::move(*group) : std::string("Other");
    if (auto logo = value_of(a, "tvg-logo"); logo && starts_http(*logo)) c.logo = std::move(logo);
    if (auto id = value_of(a, "tvg-id"); id && !blank(*id)) c.tvgId = std::move(id);
    c.number = value_of(a, "tvg-chno");
    if (!c.number) c.number = value_of(a, "channel-number");
    c.catchupType = value_of(a, "catchup");
    if (!c.catchupType) c.catchupType = value_of(a, "catchup-type");
    if (!c.catchupType) c.catchupType = value_of(header, "catchup");
    c.catchupSource = value_of(a, "catchup-source");
    if (!c.catchupSource) c.catchupSource = value_of(header, "catchup-source");
    const std::string_view* days = a.find("catchup-days");
    if (!days) days = a.find("timeshift");
    if (!days) days = header.find("catchup-days");
    if (days)
        c.catchupDays =
            std::clamp<std::int64_t>(whole_number(unescape_amp(*days)).value_or(0), 0, 7);
    pending_country = value_of(a, "tvg-country");
    pending = std::move(c);
}

std::uint64_t M3uReader::State::digest48(std::string_view text) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestInit_ex2(ctx.get(), sha.get(), nullptr);
    EVP_DigestUpdate(ctx.get(), text.data(), text.size());
    EVP_DigestFinal_ex(ctx.get(), md, &n);
    std::uint64_t v = 0;
    for (int i = 0; i < 6; ++i)
        v = v << 8 | md[i];
    return v;
}

void M3uReader::State::url_line(std::string_view l) {
    if (!pending) return;
    Channel c = std::move(*pending);
    pending.reset();
    const auto bar = l.find('|');
    c.url.assign(l.substr(0, bar));
    if (bar != std::string_view::npos) {
        std::string_view options = l.substr(bar + 1);
        while (true) {
            const auto amp = options.find('&');
            const auto piece = options.substr(0, amp);
            if (const auto eq = piece.find('='); eq != std::string_view::npos)
                set_header(c.headers, piece.substr(0, eq), piece.substr(eq + 1));
            if (amp == std::string_view::npos) break;
            options.remove_prefix(amp + 1);
        }
    }
    c.country = guess_channel_country(c.group, pending_country, c.tvgId);
    hashed.assign(c.url).append("|").append(c.name);
    const std::uint64_t d = digest48(hashed);
    if (!emitted.insert(d).second) return;
    c.id.reserve(source_id.size() + 13);
    c.id.assign(source_id).push_back(':');
    for (int shift = 44; shift >= 0; shift -= 4)
        c.id.push_back(kHex[(d >> shift) & 0xF]);
    out.channels.push_back(std::move(c));
}

void M3uReader::State::make_room(std::string_view piece) {
    std::size_t entries = 0;
    for (std::size_t at = piece.find("#EXTINF"); at != std::string_view::npos;
         at = piece.find("#EXTINF", at + 7))
        ++entries;
    auto& channels = out.channels;
    const std::size_t wanted = channels.size() + entries;
    if (wanted <= channels.capacity()) return;
    // Pieces of one file: each growth by at least a half, so a file costs few copies.
    channels.reserve(std::max(wanted, channels.capacity() + channels.capacity() / 2));
    emitted.reserve(channels.capacity());
}

M3uReader::M3uReader(std::string source_id) : s_(std::make_unique<State>()) {
    s_->source_id = std::move(source_id);
}

M3uReader::~M3uReader() = default;

void M3uReader::feed(std::string_view bytes) {
    s_->make_room(bytes);
    while (!bytes.empty()) {
        const void* nl = std::memchr(bytes.data(), '\n', bytes.size());
        if (!nl) {
            s_->carry.append(bytes);
            return;
        }
        const auto n = static_cast<std::size_t>(static_cast<const char*>(nl) - bytes.data());
        if (s_->carry.empty()) {
            s_->line(bytes.substr(0, n));
        } else {
            s_->carry.append(bytes.substr(0, n));
            s_->line(s_->carry);
            s_->carry.clear();
        }
        bytes.remove_prefix(n + 1);
    }
}

M3uResult M3uReader::finish() {
    if (!s_->carry.empty()) {
        s_->line(s_->carry);
        s_->carry.clear();
    }
    s_->pending.reset();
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

std::optional<std::string> guess_channel_country(std::string_view group,
                                                 std::optional<std::string_view> country,
                                                 std::optional<std::string_view> tvg_id) {
    const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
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

} // namespace vt::livetv
