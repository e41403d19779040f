/*
 * Makes and checks the tokens: grant() adds one to the set, holds() looks it up, and the hold's
 * deleter takes it out.
 */
#include "torrent/passes.h"

#include "torrent/urls.h"

namespace vt::torrent {

Passes::Granted Passes::grant() {
    std::string token = make_password();
    {
        std::lock_guard guard(lock_);
        tokens_.insert(token);
    }
    std::weak_ptr<Passes> self = weak_from_this();
    auto revoke = [self, token](const void*) {
        if (auto passes = self.lock()) {
            std::lock_guard guard(passes->lock_);
            passes->tokens_.erase(token);
        }
    };
    // The pointer owns nothing; only its deleter matters, and its weak reference lets the hold
    // outlive the Passes.
    return {token, std::shared_ptr<const void>(static_cast<const void*>(this), revoke)};
}

bool Passes::holds(std::string_view token) const {
    std::lock_guard guard(lock_);
    return !token.empty() && tokens_.find(token) != tokens_.end();
}

std::optional<PassPath> read_pass_path(std::string_view path) {
    constexpr std::string_view head = "/pass/";
    if (!path.starts_with(head)) return std::nullopt;
    path.remove_prefix(head.size());
    const auto slash = path.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    // rest keeps its slash: "/pass/ab/torrents/x" gives "ab" and "/torrents/x".
    return PassPath{path.substr(0, slash), path.substr(slash)};
}

} // namespace vt::torrent
