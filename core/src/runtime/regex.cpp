#include "runtime/regex.h"

#include "runtime/utf8.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>

namespace vt::regex {
namespace {

struct CodeDeleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};

// Scratch space of one thread: the match data (room for every group a Pattern may have) and
// the match context that carries the limits. PCRE2 writes into both during a search.
struct Scratch {
    pcre2_match_data* data = pcre2_match_data_create(Match::kMaxGroups + 1, nullptr);
    pcre2_match_context* context = make_context();

    static pcre2_match_context* make_context() {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        if (c) {
            pcre2_set_match_limit(c, kMatchLimit);
            pcre2_set_depth_limit(c, kDepthLimit);
        }
        return c;
    }
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
    }
};

Scratch& scratch() {
    thread_local Scratch s;
    return s;
}

} // namespace

struct Pattern::Code {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
};

Subject Subject::of(std::string& text) {
    if (!utf8::valid(text)) text = utf8::lossy(text);
    return Subject(text);
}

std::optional<Subject> Subject::checked(std::string_view text) {
    if (utf8::valid(text)) return Subject(text);
    return std::nullopt;
}

std::optional<std::string_view> Match::group(int i) const {
    if (i < 0 || i >= groups_) return std::nullopt;
    std::size_t b = spans_[2 * i], e = spans_[2 * i + 1];
    if (b == PCRE2_UNSET || e < b) return std::nullopt;
    return text_.substr(b, e - b);
}

tl::expected<Pattern, std::string> Pattern::compile(std::string_view pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* raw = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                    PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    if (!raw) {
        PCRE2_UCHAR reason[256];
        pcre2_get_error_message(error, reason, sizeof reason);
        return tl::unexpected("The pattern " + std::string(pattern) +
                              " doesn't compile at offset " + std::to_string(offset) + ": " +
                              reinterpret_cast<const char*>(reason) + ".");
    }
    std::unique_ptr<pcre2_code, CodeDeleter> code(raw);
    std::uint32_t groups = 0;
    pcre2_pattern_info(raw, PCRE2_INFO_CAPTURECOUNT, &groups);
    if (groups > Match::kMaxGroups)
        return tl::unexpected("The pattern " + std::string(pattern) +
                              " has more groups than a match can hold.");
    // Without the JIT (an unsupported machine) the interpreter serves under the same limits.
    pcre2_jit_compile(raw, PCRE2_JIT_COMPLETE);
    Pattern p;
    p.code_ = std::make_shared<const Code>(Code{std::move(code)});
    return p;
}

std::optional<Match> Pattern::search(Subject subject, std::size_t start) const {
    std::string_view text = subject.text();
    if (start > text.size()) return std::nullopt;
    Scratch& s = scratch();
    if (!s.data || !s.context) return std::nullopt;
    // A negative result is no match, a limit hit or an error: all of them count as no match.
    int rc = pcre2_match(code_->code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                         start, PCRE2_NO_UTF_CHECK, s.data, s.context);
    if (rc < 0) return std::nullopt;
    Match m;
    m.text_ = text;
    std::uint32_t pairs = pcre2_get_ovector_count(s.data);
    m.groups_ = static_cast<int>(std::min<std::uint32_t>(pairs, Match::kMaxGroups + 1));
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(s.data);
    // Groups from rc on took no part in the match (their ovector entries are stale).
    for (int i = 0; i < m.groups_; ++i) {
        bool set = i < rc;
        m.spans_[2 * i] = set ? ov[2 * i] : PCRE2_UNSET;
        m.spans_[2 * i + 1] = set ? ov[2 * i + 1] : PCRE2_UNSET;
    }
    return m;
}

std::size_t Pattern::after_char(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

} // namespace vt::regex
