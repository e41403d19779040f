/*
 * Sends a token renewal and remembers the ones that brought no token, so that callers can hold
 * back repeats. send_renewal() streams the answer and keeps its body and Retry-After; rest() turns
 * that result into an end time through rest_ms(), and resting() looks it up by the spent token.
 * The map of rests is shared under a lock, while sending holds none.
 */
#include "http/renewal.h"

#include "runtime/clock.h"
#include "runtime/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

namespace vt::http {

awaitable<std::optional<RenewalAnswer>> send_renewal(Request request) {
    // Bounded on the toolkit's clock as well as by the client's own time-outs: the wait every
    // request queued behind this one shares.
    async::CancelToken limit = request.cancel.child();
    request.cancel_with(limit);
    auto timer = async::start_limit(kRenewalWait, limit);
    auto answer = std::make_shared<RenewalAnswer>();
    Sink sink;
    sink.headers = [answer](const Headers& lines) {
        for (const auto& [name, value] : lines) {
            std::int64_t seconds = 0;
            // Only a value that parses as a number to its last character counts; a Retry-After
            // given as a date leaves the default rest.
            const auto* end = value.data() + value.size();
            if (text::iequals(name, "retry-after") && !value.empty() &&
                std::from_chars(value.data(), end, seconds).ptr == end)
                answer->retry_after = seconds;
        }
    };
    sink.chunk = [answer](std::string_view chunk) {
        // Returning false makes the engine stop the transfer; exactly 65536 bytes still fit.
        if (answer->body.size() + chunk.size() > kLargestRenewalAnswer) return false;
        answer->body.append(chunk);
        return true;
    };
    auto status = co_await stream(std::move(request), std::move(sink));
    timer.abort();
    if (!status) co_return std::nullopt;
    answer->status = *status;
    co_return std::move(*answer);
}

std::int64_t rest_ms(const std::optional<RenewalAnswer>& answer) {
    if (!answer || !answer->retry_after) return kRenewalRestMs;
    std::int64_t ms = 0;
    if (__builtin_mul_overflow(*answer->retry_after, std::int64_t{1000}, &ms)) ms = kLongestRestMs;
    // A Retry-After of 0 rests 1000 ms, 120 rests 120000, and 7200 is cut to 3600000.
    return std::clamp<std::int64_t>(ms, 1000, kLongestRestMs);
}

std::string not_answering(std::string_view service) {
    return fmt::format("{} isn't answering right now", service);
}

std::optional<std::uint16_t> RenewalRests::resting(const std::string& spent, std::int64_t now) {
    std::lock_guard guard(lock_);
    // A rest ending exactly at now is over.
    std::erase_if(rests_, [now](const auto& rest) { return rest.second.until <= now; });
    auto it = rests_.find(spent);
    if (it == rests_.end()) return std::nullopt;
    return it->second.status;
}

void RenewalRests::rest(const std::string& spent, std::int64_t now,
                        const std::optional<RenewalAnswer>& answer) {
    Rest rest{0, answer ? answer->status : std::uint16_t{0}};
    // A wrapped sum would be negative, and resting() would drop it as ended.
    if (__builtin_add_overflow(now, rest_ms(answer), &rest.until))
        rest.until = std::numeric_limits<std::int64_t>::max();
    std::lock_guard guard(lock_);
    rests_.insert_or_assign(spent, rest);
}

} // namespace vt::http
