// The one rule for renewing an access token at an OAuth service (Trakt, Real-Debrid). The
// caller serialises its renewals under a lock of its own; here are the request and the rests:
// a renewal waits for its answer at most kRenewalWait of the toolkit's clock, and one that got
// no token rests (kRenewalRestMs, or the answer's Retry-After up to kLongestRestMs), so that the
// requests queued behind it and those that come while it rests fail at once instead of each
// sending one more: a burst costs one renewal, and a hanging token endpoint one wait.
#pragma once

#include "http/client.h"
#include "runtime/async.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vt::http {

inline constexpr std::int64_t kRenewalRestMs = 60'000;
inline constexpr std::int64_t kLongestRestMs = 3'600'000;
// The client's own wait for more of an answer.
inline constexpr async::Duration kRenewalWait = std::chrono::seconds(30);
// A token answer is small; a larger one is no token answer.
inline constexpr std::size_t kLargestRenewalAnswer = 64 * 1024;

// What a renewal got back: the status, the body (capped) and the Retry-After in seconds.
struct RenewalAnswer {
    std::uint16_t status = 0;
    std::string body;
    std::optional<std::int64_t> retry_after;
};

// Sends the renewal, streamed rather than sent for the answer's Retry-After; nothing when no
// whole answer came within kRenewalWait of the clock in use (or the request's token was
// cancelled).
awaitable<std::optional<RenewalAnswer>> send_renewal(Request request);

// How long a renewal that got this answer (or none) rests, in ms.
std::int64_t rest_ms(const std::optional<RenewalAnswer>& answer);

// "<service> isn't answering right now": what a request that needed the renewal answers.
std::string not_answering(std::string_view service);

// The renewals resting, by the refresh token they spent. Safe from any thread.
class RenewalRests {
  public:
    // While a renewal with spent rests at now (ms since 1970): the status of the answer that
    // began the rest (0: none came); none when it doesn't rest. Ended rests are forgotten.
    std::optional<std::uint16_t> resting(const std::string& spent, std::int64_t now);
    // The renewal with spent got answer (or none) and no token at now: it rests.
    void rest(const std::string& spent, std::int64_t now,
              const std::optional<RenewalAnswer>& answer);

  private:
    std::mutex lock_;
    struct Rest {
        std::int64_t until = 0;
        std::uint16_t status = 0;
    };
    std::unordered_map<std::string, Rest> rests_; // guarded by lock_
};

} // namespace vt::http
