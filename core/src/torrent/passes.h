// Per-launch passes to the streaming server: a random token that, as the first part of a request's
// path ("/pass/{token}/torrents/..."), stands in for the Basic credential. An outside player is
// handed such an address instead of the credential, which every local user could read in its
// command line; the pass works only while its holder lives.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vt::torrent {

class Passes : public std::enable_shared_from_this<Passes> {
  public:
    struct Granted {
        std::string token;
        std::shared_ptr<const void> hold; // the token is revoked when the last copy goes
    };
    Granted grant();
    bool holds(std::string_view token) const;

  private:
    mutable std::mutex lock_;
    std::set<std::string, std::less<>> tokens_; // guarded by lock_
};

// A request path under a pass: its token and the path it names; none for any other.
struct PassPath {
    std::string_view token;
    std::string_view rest; // "/torrents/..."
};
std::optional<PassPath> read_pass_path(std::string_view path);

} // namespace vt::torrent
