// Turning a torrent stream into a direct link at the user's debrid services: the service the
// stream's mark names first, then the others in the fixed order, until one gives a link. A link
// found is reused for 15 minutes.
#pragma once

#include "debrid/link_cache.h"
#include "debrid/resolve_steps.h"
#include "debrid/resolver.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vt::debrid {

// What resolution reads of a stream.
struct TorrentStream {
    std::optional<std::string> info_hash;
    std::optional<std::int32_t> file_idx;
    std::optional<std::vector<std::string>> sources;
    std::optional<std::string> file_name;     // behaviorHints "filename"
    std::optional<std::string> mark_provider; // the display name its debrid mark gives
};

// The info hash as 40 lower-case hex digits: 40 hex digits as given, or 32 base-32 characters
// turned into hex; none for anything else (a raw text would reach magnet links and paths).
std::optional<std::string> normal_info_hash(std::string_view text);

// "{hash}|{index}|{name}|{season}|{episode}"; an absent value is "-", a present one can never
// be (numbers are written "#<n>", the name quoted with its quotes and backslashes escaped).
std::string resolution_key(const std::string& hash, const FileHints& hints);

// The services that gave no answer during one play, so that its later attempts skip them
// rather than wait for each one's time-out again.
class SilentServices {
  public:
    void add(Provider provider);
    bool has(Provider provider) const;
    // Their display names joined by ", ", in the order they fell silent; empty for none.
    std::string names() const;

  private:
    mutable std::mutex m_;
    std::vector<Provider> silent_; // guarded by m_
};

// The link, or one sentence for the user. With `silent`, a service in it is not asked ("<name>
// isn't answering." when nothing else was), and one that gives no answer joins it.
awaitable<tl::expected<ResolvedLink, std::string>>
resolve_torrent(std::optional<std::int32_t> season, std::optional<std::int32_t> episode,
                std::shared_ptr<DebridResolver> context, TorrentStream stream,
                async::CancelToken cancel = {}, std::shared_ptr<SilentServices> silent = {});

} // namespace vt::debrid
