#include "streams/runtime_text.h"

#include "runtime/lenient.h"
#include "runtime/text.h"
#include "streams/patterns.h"
#include "streams/text.h"

namespace vt::streams::ranking {
namespace {

// Group 1 (or the whole match) of the first match, read as a 32-bit number; none when there
// is no match or it does not read.
std::optional<std::int64_t> first_number(const regex::Pattern& pattern, regex::Subject t,
                                         int group) {
    auto m = pattern.search(t);
    if (!m) return std::nullopt;
    return text::read_i32(*m->group(group));
}

} // namespace

std::optional<std::uint32_t> parse_runtime_minutes(std::optional<std::string_view> runtime) {
    if (!runtime) return std::nullopt;
    std::string trimmed = std::string(vt::text::trim(*runtime));
    if (trimmed.empty()) return std::nullopt;
    const Patterns& p = patterns();
    regex::Subject t = regex::Subject::of(trimmed);
    std::int64_t hours = first_number(p.hours, t, 1).value_or(0);
    auto minutes_found = first_number(p.minutes, t, 1);
    std::int64_t minutes = minutes_found.value_or(0);
    if (!minutes_found && hours == 0) minutes = first_number(p.number, t, 0).value_or(0);
    std::int64_t total =
        minutes + 60 * hours; // 64 bits: a huge hour count must not wrap into range
    if (total < 5 || total > 600) return std::nullopt;
    return static_cast<std::uint32_t>(total);
}

} // namespace vt::streams::ranking
