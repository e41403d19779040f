// What the service steps share: the requests with a bearer token, the reply reader that counts
// a reply that never came as no answer, and the status rule.
#pragma once

#include "debrid/replies.h"
#include "debrid/resolve_steps.h"

#include <optional>
#include <string>
#include <string_view>

namespace vt::debrid::link_steps {

inline bool is_2xx(const http::HttpReply& r) {
    return r.status >= 200 && r.status <= 299;
}

// The service's API address and path.
std::string url(Provider provider, std::string_view path);
http::Request get(const DebridResolver& c, Provider provider, std::string_view path,
                  const std::string& token);
http::Request del(const DebridResolver& c, Provider provider, std::string_view path,
                  const std::string& token);
http::Request form(const DebridResolver& c, Provider provider, std::string_view path,
                   const Headers& fields, const std::optional<std::string>& token);

// The reply, or none when none came; its JSON body, or null.
awaitable<std::optional<http::HttpReply>> send(http::Request request, async::CancelToken cancel);
// Sends a clean-up request on a token of its own, bounded to 10 s: a play that was abandoned
// still leaves the account as it found it. Its reply changes nothing.
awaitable<void> clean_up(http::Request request);
const Json& body(const http::HttpReply& reply);

// A member that is a JSON object, or null.
const Json& object_at(const Json& value, std::string_view key);

std::optional<std::string> text(const Json& value, std::string_view key);

// A chosen file's link: its url, its name, and the size the service reports or the file's.
ResolvedLink link_for(Provider provider, std::string url, const DebridFile& file,
                      std::optional<std::string> name, std::optional<std::int64_t> size);

inline const char* no_video = "Couldn't find the video in this torrent.";

} // namespace vt::debrid::link_steps
