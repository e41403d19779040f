// The transfer thread behind every http::Client: libcurl's multi interface driven by one thread
// that owns every easy handle and the shared connection cache. Internal to the http module.
#pragma once

#include "http/client.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vt::http::engine {

struct Outcome {
    bool ok = false;
    bool head_done = false;   // the final answer's head had arrived
    bool too_large = false;   // the in-memory answer passed the cap
    bool cancelled = false;   // removed through cancel()
    bool timed_out = false;   // the total time or a read's wait ran out
    std::uint16_t status = 0; // of the final answer when head_done
    std::string body;         // in-memory answers only
    std::string error;        // the client's description of a failure
};

// Starts the request; done runs once on the transfer thread. Without a sink the body is kept
// in memory (up to the request's cap); with one it goes to the sink.
std::uint64_t start(Request request, std::optional<Sink> sink, std::function<void(Outcome)> done);
// Removes the transfer at once if it still runs; done then reports a cancelled request.
void cancel(std::uint64_t id);
// Wakes the transfer thread: paused streams whose sink is ready carry on.
void wake();

// Makes the transfer thread and the TLS library's global state now, on the caller's thread,
// rather than on the first request of some runtime thread.
void prepare();

// A header line that would not inject further lines: the name a token, the value free of CR,
// LF and NUL. The failure sentence names no value.
tl::expected<void, std::string> check_header(const Header& header);

} // namespace vt::http::engine
