// One debrid service's turn at a torrent: add the magnet, see whether the service holds it
// ready, choose the video file and ask for its direct link. No step waits for a download.
#pragma once

#include "debrid/files.h"
#include "debrid/link_cache.h"
#include "debrid/resolver.h"

#include <chrono>
#include <string>
#include <variant>

namespace vt::debrid {

// What every step is given: the magnet link and the wanted file.
struct FileHint {
    std::string magnet;
    FileHints file;
};

struct NotCached {};
struct StepFailed {
    std::string message; // a sentence for the user
};
struct NoAnswer {}; // a request couldn't be sent or its reply not read

using ServiceOutcome = std::variant<ResolvedLink, NotCached, StepFailed, NoAnswer>;

awaitable<ServiceOutcome> resolve_real_debrid(std::shared_ptr<DebridResolver> context,
                                              std::string token, FileHint hint,
                                              async::CancelToken cancel);
awaitable<ServiceOutcome> resolve_alldebrid(std::shared_ptr<DebridResolver> context,
                                            std::string token, FileHint hint,
                                            async::CancelToken cancel);
awaitable<ServiceOutcome> resolve_torbox(std::shared_ptr<DebridResolver> context, std::string token,
                                         FileHint hint, async::CancelToken cancel);
awaitable<ServiceOutcome> resolve_premiumize(std::shared_ptr<DebridResolver> context,
                                             std::string token, FileHint hint,
                                             async::CancelToken cancel);
awaitable<ServiceOutcome> resolve_debrid_link(std::shared_ptr<DebridResolver> context,
                                              std::string token, FileHint hint,
                                              async::CancelToken cancel);

// The step of the provider.
awaitable<ServiceOutcome> resolve_on(Provider provider, std::shared_ptr<DebridResolver> context,
                                     std::string token, FileHint hint, async::CancelToken cancel);

} // namespace vt::debrid
