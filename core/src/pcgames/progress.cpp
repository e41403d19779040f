#include "pcgames/progress.h"

#include "pcgames/steam_library.h"
#include "pcgames/store_tool.h"
#include "runtime/regex.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vt::pcgames {
namespace {

struct Patterns {
    regex::Pattern percent;
    regex::Pattern eta;
    regex::Pattern downloaded;
    regex::Pattern speed;
};

regex::Pattern compiled(std::string_view pattern) {
    auto p = regex::Pattern::compile(pattern);
    if (!p) throw std::logic_error(p.error()); // a fixed pattern: a programming error
    return std::move(*p);
}

const Patterns& patterns() {
    static const Patterns p{
        compiled(R"(Progress: (\d+(?:\.\d+)?))"),
        compiled(R"(ETA: (\d\d:\d\d:\d\d))"),
        compiled(R"(Downloaded: (\S+) MiB)"),
        compiled(R"(Download\s+- (\S+) MiB)"),
    };
    return p;
}

// The whole text as a double, or none.
std::optional<double> read_double(std::string_view text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::uint64_t mib_to_bytes(double mib) {
    const double bytes = mib * 1024.0 * 1024.0;
    if (std::isnan(bytes) || bytes <= 0) return 0;
    // 2^64 as a double; anything at or above it saturates.
    if (bytes >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(bytes);
}

bool any_byte(unsigned char) {
    return true;
}

// Whether a byte can begin what \s matches with Unicode classes: an ASCII space, or the lead
// byte of a character beyond ASCII (some of which are spaces).
bool may_begin_space(unsigned char c) {
    return c >= 0x80 || c == ' ' || (c >= '\t' && c <= '\r');
}

// Each pattern begins with a literal word, so a line without it can't match and isn't searched,
// and no match starts before the word's first place whose next byte `next` allows ("Download"
// is also the start of "Downloaded:").
std::optional<std::string_view> group_of(const regex::Pattern& pattern, std::string_view word,
                                         regex::Subject subject,
                                         bool (*next)(unsigned char) = any_byte) {
    const auto text = subject.text();
    auto at = text.find(word);
    while (at != std::string_view::npos && at + word.size() < text.size() &&
           !next(static_cast<unsigned char>(text[at + word.size()])))
        at = text.find(word, at + 1);
    if (at == std::string_view::npos) return std::nullopt;
    auto m = pattern.search(subject, at);
    if (!m) return std::nullopt;
    return m->group(1);
}

// Under the state lock.
bool may_post(InstallProgress& progress) {
    const auto now = progress.clock();
    if (progress.last_post && now - *progress.last_post <= kProgressPostGapMs) return false;
    progress.last_post = now;
    return true;
}

} // namespace

InstallProgress::InstallProgress(StatePtr state, std::string store, std::string id,
                                 MonotonicClock clock)
    : state(std::move(state)), store(std::move(store)), id(std::move(id)), clock(clock) {
    // A store that isn't in the table reads as the text tools do.
    const auto* ops = store_ops(this->store);
    read = ops && ops->read_progress ? ops->read_progress : parse_tool_progress;
}

bool parse_tool_progress(std::string_view line, Download& entry) {
    const auto& p = patterns();
    // The lines come from the runner already decoded, so they are valid UTF-8.
    const auto subject = regex::Subject::checked(line);
    if (!subject) return false;
    bool matched = false;
    // A percent that doesn't read as a number (other scripts' digits) counts as no match.
    if (auto group = group_of(p.percent, "Progress: ", *subject))
        if (auto value = read_double(*group)) {
            entry.percent = *value;
            matched = true;
        }
    if (auto group = group_of(p.eta, "ETA: ", *subject)) {
        entry.eta = std::string(*group);
        matched = true;
    }
    if (auto group = group_of(p.downloaded, "Downloaded: ", *subject)) {
        auto value = read_double(*group);
        entry.downloaded = value ? std::optional(format_size(mib_to_bytes(*value))) : std::nullopt;
        matched = true;
    }
    if (auto group = group_of(p.speed, "Download", *subject, may_begin_space)) {
        entry.speed = read_double(*group);
        matched = true;
    }
    return matched;
}

void apply_install_progress(InstallProgress& progress, std::string_view line) {
    auto& state = *progress.state;
    bool post = false;
    {
        std::lock_guard guard(state.state_lock);
        auto& queue = state.saved.queue;
        const auto of_job = [&progress](const Download& d) {
            return d.id == progress.id && d.store == progress.store;
        };
        if (progress.entry_at >= queue.size() || !of_job(queue[progress.entry_at])) {
            const auto it = std::find_if(queue.begin(), queue.end(), of_job);
            if (it == queue.end()) return;
            progress.entry_at = std::size_t(it - queue.begin());
        }
        // Lines still in the pipe when a pause or cancel cleared the speed and time left would
        // bring them back on an entry that no longer runs.
        if (queue[progress.entry_at].status != JobStatus::running) return;
        auto& entry = queue.edit(progress.entry_at);
        const bool report = progress.read(line, entry);
        post = report && may_post(progress);
    }
    if (post) post_state(state);
}

} // namespace vt::pcgames
