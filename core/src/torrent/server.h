// The streaming server: Boost.Beast on the core's runtime, 127.0.0.1 only, serving
// "/torrents/{hash}/stream/{index}" behind the engine's Basic authorization, or the same under
// "/pass/{token}" while that pass lives.
#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vt::torrent {

class Session;

class Passes;

// Binds 127.0.0.1 port 0 and serves on the runtime until the process ends: the port, or the
// system's text for a failed bind. A request is served with the authorization, or under a path
// of one of the passes (passes.h).
tl::expected<std::uint16_t, std::string> start_server(std::shared_ptr<Session> session,
                                                      std::string authorization,
                                                      std::shared_ptr<const Passes> passes);

// What a "Range" header asks of a body of `size` bytes: the whole body (no header, a form we
// don't read, several ranges), one range [first, last], or nothing it can give.
struct RangeAsk {
    enum Kind { whole, one, unsatisfiable } kind = whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};
RangeAsk read_range(std::string_view header, std::uint64_t size);

// What a request's path "/torrents/{hash}/stream/{index}" names: the hash's text as written
// (the caller reads it) and the file index, 0 to 999999999; none for any other path.
struct TargetPath {
    std::string_view hash;
    int index = 0;
};
std::optional<TargetPath> read_target_path(std::string_view path);

// The Content-Type of a file by its extension, "application/octet-stream" when unknown.
std::string_view content_type(std::string_view path);

} // namespace vt::torrent
