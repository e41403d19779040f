// Downloads of live TV files: one GET on a client of its own (no shared connections), the body
// streamed to disk on the blocking pool and a gzip file unpacked on the way, and the cache of
// the live TV folder that reuses a copy younger than 12 hours and falls back to an older one.
// Failure texts name the host only: the addresses of some providers carry a user's password.
#pragma once

#include "livetv/state.h"

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vt::livetv {

struct FetchLimits {
    std::uint64_t max_bytes = 256ull << 20; // received, and again unpacked
    std::chrono::milliseconds read_gap{60'000};
};
FetchLimits limits_of(const LiveTvState& state);
// The same with the guides' larger cap.
FetchLimits guide_limits_of(const LiveTvState& state);

// The host of a URL for messages: after the first "://" (or from the start) up to the first
// ":", "/" or "?".
std::string url_host(std::string_view url);

// The body of url in memory, gzip unpacked; "Couldn't reach {host}: {why}", "{host} answered
// {status}" or "Download from {host} stopped: {why}".
awaitable<tl::expected<std::string, std::string>> fetch(std::string url, FetchLimits limits);

// bytes unpacked when they are a gzip file (every member), else as they are; a file that fails
// to unpack, or unpacks beyond max_bytes, also stays as it is.
std::string unpack_gzip(std::string bytes, std::uint64_t max_bytes = 256ull << 20);

// The cache file `name` of the live TV folder: the copy when it is younger than 12 hours and
// force is off; else a fresh download written under "<name>.part" (and "<name>.tmp" while
// unpacking) and renamed over it; when the download fails, the copy of any age, else the
// download's failure. Readers read the file in steps.
awaitable<tl::expected<fs::path, std::string>>
cached_fetch(std::shared_ptr<LiveTvState> state, std::string name, std::string url, bool force);
awaitable<tl::expected<fs::path, std::string>> cached_fetch(std::shared_ptr<LiveTvState> state,
                                                            std::string name, std::string url,
                                                            bool force, FetchLimits limits);

// The age limit of a cached copy: younger than 12 hours.
inline constexpr std::int64_t kFreshMs = 43'199'999;

} // namespace vt::livetv
