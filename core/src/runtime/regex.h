// The core's regular expressions: PCRE2 with Unicode classes (UTF | UCP) and the JIT. Texts
// come from outside (add-on answers, titles), so every search runs under a match limit and a
// depth limit; a search that hits one counts as no match, so no text can stall a thread.
// A compiled Pattern is immutable and may be shared by any number of threads; each thread
// searches with scratch space of its own.
#pragma once

#include <tl/expected.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vt::regex {

// Text that is known to be valid UTF-8, so a search need not check the whole subject again.
class Subject {
  public:
    // Repairs text in place when it is not valid UTF-8 (each bad sequence becomes U+FFFD).
    static Subject of(std::string& text);
    // For texts that are valid by construction (literals, JSON strings already checked).
    static std::optional<Subject> checked(std::string_view text);

    std::string_view text() const { return text_; }

  private:
    explicit Subject(std::string_view text) : text_(text) {}
    std::string_view text_;
};

// One match: the whole match is group 0.
class Match {
  public:
    static constexpr int kMaxGroups = 15;

    // The text of group i, none when the group took no part in the match.
    std::optional<std::string_view> group(int i) const;
    std::string_view whole() const { return *group(0); }
    std::size_t begin() const { return spans_[0]; }
    std::size_t end() const { return spans_[1]; }

  private:
    friend class Pattern;
    std::string_view text_;
    std::array<std::size_t, 2 * (kMaxGroups + 1)> spans_{};
    int groups_ = 0;
};

class Pattern {
  public:
    // The failure names the pattern and PCRE2's reason.
    static tl::expected<Pattern, std::string> compile(std::string_view pattern);

    // The leftmost match that starts at or after byte start.
    std::optional<Match> search(Subject subject, std::size_t start = 0) const;
    bool found_in(Subject subject) const { return search(subject).has_value(); }

    // Calls f with each successive non-overlapping match, left to right; stops at the first
    // search that finds nothing (or hits a limit) and when f returns false.
    template <class F> void each(Subject subject, F&& f) const {
        std::size_t at = 0;
        while (auto m = search(subject, at)) {
            if (!f(*m)) return;
            at = m->end() > m->begin() ? m->end() : after_char(subject.text(), m->end());
            if (at > subject.text().size()) return;
        }
    }

  private:
    struct Code;
    static std::size_t after_char(std::string_view text, std::size_t at);
    std::shared_ptr<const Code> code_;
};

// The limits every search runs under.
inline constexpr std::uint32_t kMatchLimit = 200'000;
inline constexpr std::uint32_t kDepthLimit = 5'000;

} // namespace vt::regex
