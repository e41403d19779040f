/*
 * Turns sources into JSON and back, names their cache files, and holds the text block that loaded
 * channels point into. Reading goes from the text through the list to each source and its fields,
 * and ends by opening the password; stored_password and keep_stored then carry the stored form to
 * the writer. A channel resolves its offsets through the shared block, so a view it hands out
 * lasts only until that block grows or goes away.
 */
#include "livetv/records.h"

#include "platform/protect.h"
#include "runtime/digest.h"
#include "runtime/text.h"
#include "store/strict_json.h"

#include <fmt/format.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace vt::livetv {
namespace {

// The order is a contract: the index is the position in a source written as an array, the slot in
// text_field and the flag in read_source, whose first three are required.
constexpr std::array<std::string_view, 9> kFields = {
    "id", "kind", "name", "url", "epgUrl", "server", "username", "password", "serverOffsetMs"};

// The null in the last slot, serverOffsetMs, sends read_field on to its number branches.
std::string* text_field(Source& s, std::size_t i) {
    std::string* fields[] = {&s.id,     &s.kind,     &s.name,     &s.url, &s.epgUrl,
                             &s.server, &s.username, &s.password, nullptr};
    return fields[i];
}

tl::expected<void, std::string> read_field(Source& s, std::size_t i, const Json& value) {
    if (std::string* text = text_field(s, i)) {
        if (!value.is_string()) return tl::unexpected(fmt::format("invalid field {}", kFields[i]));
        *text = value.get<std::string>();
        return {};
    }
    // is_number_integer holds for unsigned numbers too, so they are kept out here; a signed value
    // fits without a range check.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        s.serverOffsetMs = value.get<std::int64_t>();
        return {};
    }
    // Anything above the int64 maximum would turn negative in the cast, so it falls through to the
    // error, as a fraction or a text does.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        s.serverOffsetMs = static_cast<std::int64_t>(value.get<std::uint64_t>());
        return {};
    }
    return tl::unexpected(std::string("invalid field serverOffsetMs"));
}

// A stored value that opens is the password. One sealed with a key that can't be used here is
// no password at all (never sent, sealed or otherwise); any other is the password as typed. The
// stored form is kept either way.
void open_password(Source& s) {
    // Copied before the password is replaced below, as write_source may need the stored form.
    s.stored_password = s.password;
    if (s.password.empty()) return;
    if (auto plain = platform::unprotect(s.password)) {
        s.password = std::move(*plain);
        // Stays false for a password typed in clear, which is how write_source knows it still has
        // to be sealed.
        s.keep_stored = true;
    } else if (platform::looks_sealed(s.password)) {
        s.password.clear();
        s.keep_stored = true;
        s.password_unreadable = true;
        s.password_failure =
            platform::protection_key_readable() ? kPasswordDamaged : kPasswordUnreadable;
    }
}

bool is_hex12(std::string_view text) {
    if (text.size() != 12) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

bool is_xtream(const Source& source) {
    return source.kind == "xtream";
}

// Drops the old stored form first, so a failure leaves none behind; the plain password is
// untouched either way.
tl::expected<void, std::string> seal_password(Source& s) {
    s.stored_password.clear();
    s.keep_stored = false;
    if (s.password.empty()) return {};
    auto sealed = platform::protect(s.password);
    if (!sealed) {
        std::string why = sealed.error();
        if (!why.empty()) why[0] = text::ascii_lower(why[0]);
        return tl::unexpected("Couldn't protect the password: " + why);
    }
    s.stored_password = std::move(*sealed);
    s.keep_stored = true;
    return {};
}

Json write_source(const Source& s) {
    std::string sealed;
    // Checked before the password itself: one that couldn't be opened is empty in memory, and
    // would otherwise be written as "" and lost.
    if (s.keep_stored) {
        sealed = s.stored_password;
    } else if (!s.password.empty()) {
        // The source is const here, so a form sealed now isn't remembered and the next write seals
        // again.
        if (auto p = platform::protect(s.password))
            sealed = std::move(*p);
        else if (s.password == s.stored_password)
            sealed = s.stored_password; // typed into the file by hand: left as it was found
        // A password made here is sealed when its source is added, so none is written in clear.
    }
    Json out = Json::object();
    out["id"] = s.id;
    out["kind"] = s.kind;
    out["name"] = s.name;
    out["url"] = s.url;
    out["epgUrl"] = s.epgUrl;
    out["server"] = s.server;
    out["username"] = s.username;
    out["password"] = std::move(sealed);
    out["serverOffsetMs"] = s.serverOffsetMs;
    return out;
}

Json write_sources_value(const std::vector<Source>& sources) {
    Json out = Json::array();
    for (const auto& s : sources)
        out.push_back(write_source(s));
    return out;
}

tl::expected<Source, std::string> read_source(const Json& value) {
    Source s;
    std::array<bool, kFields.size()> seen{};
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            for (std::size_t i = 0; i < kFields.size(); ++i) {
                if (it.key() != kFields[i]) continue;
                if (seen[i]) return tl::unexpected(fmt::format("duplicate field {}", kFields[i]));
                seen[i] = true;
                if (auto ok = read_field(s, i, *it); !ok) return tl::unexpected(ok.error());
            }
        }
    } else if (value.is_array()) {
        // Must come before the loop, whose index goes into seen, kFields and text_field without
        // another check.
        if (value.size() > kFields.size())
            return tl::unexpected(std::string("invalid length: more than nine values"));
        // A shorter array is fine: three texts fill id, kind and name, and the rest keep their
        // defaults.
        for (std::size_t i = 0; i < value.size(); ++i) {
            seen[i] = true;
            if (auto ok = read_field(s, i, value[i]); !ok) return tl::unexpected(ok.error());
        }
    } else {
        return tl::unexpected(std::string("invalid type: not a source"));
    }
    for (std::size_t i = 0; i < 3; ++i)
        if (!seen[i]) return tl::unexpected(fmt::format("missing field {}", kFields[i]));
    // Last, because the password may come anywhere among the members and a source that was refused
    // needs no opening.
    open_password(s);
    return s;
}

tl::expected<std::vector<Source>, std::string> read_sources_value(const Json& value) {
    if (!value.is_array()) return tl::unexpected(std::string("invalid type: not a list"));
    std::vector<Source> out;
    out.reserve(value.size());
    for (const auto& element : value) {
        auto s = read_source(element);
        // One bad element fails the whole list, so a caller never gets a shortened one.
        if (!s) return tl::unexpected(s.error());
        out.push_back(std::move(*s));
    }
    return out;
}

tl::expected<std::vector<Source>, std::string> read_sources_text(std::string_view text) {
    store::StrictRules rules;
    rules.duplicate_levels = 1u << 2; // the members of each source
    auto value = store::parse_strict(text, rules);
    if (!value) return tl::unexpected(value.error());
    return read_sources_value(*value);
}

Json write_program(const Program& p) {
    Json out = Json::object();
    out["start"] = p.start;
    out["end"] = p.end;
    out["title"] = p.title;
    // A description that is present but empty is still written, as "".
    if (p.desc) out["desc"] = *p.desc;
    return out;
}

bool is_cache_id(std::string_view id) {
    // The length is tested first, which keeps id[0] and the cut after it in bounds.
    // "s0123456789ab" passes; upper-case digits don't.
    return id.size() == 13 && id[0] == 's' && is_hex12(id.substr(1));
}

std::optional<std::string> playlist_file(std::string_view id) {
    if (!is_cache_id(id)) return std::nullopt;
    return std::string(id) + ".m3u";
}

std::optional<std::string> streams_file(std::string_view id) {
    if (!is_cache_id(id)) return std::nullopt;
    return std::string(id) + "-streams.json";
}

std::optional<std::string> guide_file(std::string_view id, std::string_view guide_url) {
    if (!is_cache_id(id)) return std::nullopt;
    // The digest gives each URL a name of fixed length with none of its characters in the path;
    // is_file_of expects exactly these 12 digits.
    return fmt::format("{}-guide-{}.xml", id, digest::sha256_hex(guide_url).substr(0, 12));
}

bool is_file_of(std::string_view name, std::string_view id) {
    if (!is_cache_id(id) || !name.starts_with(id)) return false;
    const auto rest = name.substr(id.size());
    if (rest == ".m3u" || rest == "-streams.json") return true;
    // 7 for "-guide-", 12 digits and 4 for ".xml" make 23. The exact length pins where the digits
    // stand and refuses anything extra; a change to the names built above must be made here too.
    return rest.size() == 7 + 12 + 4 && rest.starts_with("-guide-") && rest.ends_with(".xml") &&
           is_hex12(rest.substr(7, 12));
}

void prefault(void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Start rounds up and end rounds down, which the mask can do because a page size is a power of
    // two. With 4096-byte pages, 10000 bytes at address 5000 give 8192 to 12288, one page.
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    // Only whole pages inside the range; an older kernel refuses, and then the faults come.
    if (end <= begin) return;
    auto* const first = reinterpret_cast<unsigned char*>(begin);
    const std::size_t pages = (end - begin) / page;
    // Only the pages not mapped yet: memory the allocator hands back from an earlier load is
    // mostly mapped still, and populating a mapped page costs a walk of the page tables that
    // saves nothing. mincore says which are mapped, at a small part of that cost.
    std::vector<unsigned char> mapped(pages);
    // If mincore fails, every page is taken as unmapped, which costs time but changes no result.
    if (::mincore(first, end - begin, mapped.data()) != 0) mapped.assign(pages, 0);
    for (std::size_t i = 0; i < pages;) {
        if (mapped[i] & 1) {
            ++i;
            continue;
        }
        // Joins neighbours into one call: for the flags 1, 0, 0, 1 a single madvise covers the
        // middle two.
        std::size_t j = i + 1;
        while (j < pages && !(mapped[j] & 1))
            ++j;
        ::madvise(first + i * page, (j - i) * page, MADV_POPULATE_WRITE);
        i = j;
    }
#else
    (void)data;
    (void)size;
#endif
}

ChannelTexts::ChannelTexts(std::string source_id, std::size_t expected_bytes)
    : source_id_(std::move(source_id)) {
    reserve(expected_bytes);
}

ChannelTexts::~ChannelTexts() {
    std::free(data_);
}

// Never shrinks. Growing moves the block, so string_views into it dangle while Refs, being
// offsets, stay good.
void ChannelTexts::reserve(std::size_t bytes) {
    if (bytes <= capacity_) return;
    auto* grown = static_cast<char*>(std::malloc(bytes));
    // Thrown before any member changes, so the old block is still whole.
    if (!grown) throw std::bad_alloc();
    prefault(grown, bytes);
    // data_ may still be null when nothing has been added, and memcpy must not be given a null
    // pointer.
    if (size_) std::memcpy(grown, data_, size_);
    std::free(data_);
    data_ = grown;
    capacity_ = bytes;
}

void ChannelTexts::grow(std::size_t n) {
    // With 4000 of 4096 bytes used, 200 more doubles the block to 8192; 10000 more takes 14000, as
    // doubling wouldn't be enough.
    reserve(std::max<std::size_t>({size_ + n, capacity_ * 2, 4096}));
}

ChannelTexts::Ref ChannelTexts::add_unescaped(std::string_view text) {
    if (text.find('&') == std::string_view::npos) return add(text);
    // Measured on the escaped text, the longest the result can be.
    if (size_ + text.size() >= kAbsent) return {};
    // Room for the full length is made once, so the pointer holds through the loop. The text must
    // not lie in this block, since growing would free it.
    char* at = room(text.size());
    std::size_t n = 0;
    while (!text.empty()) {
        // One pass, never looking back at its output: "a&amp;amp;b" becomes "a&amp;b". Other
        // entities are copied as they stand.
        if (text.starts_with("&amp;")) {
            at[n++] = '&';
            text.remove_prefix(5);
        } else {
            at[n++] = text.front();
            text.remove_prefix(1);
        }
    }
    const Ref r{static_cast<std::uint32_t>(size_), static_cast<std::uint32_t>(n)};
    size_ += n;
    return r;
}

std::string_view Channel::sourceId() const {
    return texts_ ? std::string_view(texts_->source_id()) : std::string_view();
}

std::string Channel::id() const {
    std::string out;
    append_id(out);
    return out;
}

void Channel::append_id(std::string& out) const {
    out += sourceId();
    out += ':';
    if (has_stream_id_) {
        // The cast brings back the sign that key_ holds as unsigned bits, so a stream number of -1
        // prints as "-1".
        out += std::to_string(static_cast<std::int64_t>(key_));
        return;
    }
    constexpr char hex[] = "0123456789abcdef";
    char digits[12];
    // From bits 44 to 47 down to the lowest four, keeping leading zeros: a key of 0xAB gives
    // "0000000000ab".
    for (int i = 0, shift = 44; i < 12; ++i, shift -= 4)
        digits[i] = hex[(key_ >> shift) & 0xF];
    out.append(digits, sizeof digits);
}

// Has to accept exactly what append_id writes, so the two change together. The length test comes
// first to keep the look at the colon in bounds.
bool Channel::has_id(std::string_view text) const {
    const auto source = sourceId();
    if (text.size() <= source.size() || !text.starts_with(source) || text[source.size()] != ':')
        return false;
    text.remove_prefix(source.size() + 1);
    // Compared as text, not as a number: "007" is not the id of stream 7.
    if (has_stream_id_) return text == std::to_string(static_cast<std::int64_t>(key_));
    constexpr char hex[] = "0123456789abcdef";
    if (text.size() != 12) return false;
    for (int i = 0, shift = 44; i < 12; ++i, shift -= 4)
        if (text[i] != hex[(key_ >> shift) & 0xF]) return false;
    return true;
}

Channel::HeaderViews Channel::headers() const {
    HeaderViews out;
    if (!headers_.present()) return out;
    std::string_view rest = get(headers_);
    while (!rest.empty()) {
        const auto a = rest.find('\0');
        // When no first zero byte was found, a + 1 wraps round to 0 and this search is harmless;
        // the next line then stops at an incomplete pair.
        const auto b = rest.find('\0', a + 1);
        if (a == std::string_view::npos || b == std::string_view::npos) break;
        out.emplace_back(rest.substr(0, a), rest.substr(a + 1, b - a - 1));
        rest.remove_prefix(b + 1);
    }
    return out;
}

} // namespace vt::livetv
