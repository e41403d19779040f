/*
 * Builds the link piece by piece, appending trackers in source order.
 */
#include "debrid/magnet.h"

#include "http/client.h"
#include "runtime/text.h"

#include <algorithm>

namespace vt::debrid {

std::string magnet_link(const std::string& info_hash, const std::optional<std::string>& name,
                        const std::optional<std::vector<std::string>>& sources) {
    std::string link = "magnet:?xt=urn:btih:" + info_hash;
    if (name && !text::is_blank(*name)) link += "&dn=" + http::form_encode(*name);
    if (!sources) return link;
    std::vector<std::string_view> added;
    for (const auto& source : *sources) {
        std::string_view tracker = text::trim(source);
        if (tracker.empty() || text::ascii_lower(tracker.substr(0, 4)) == "dht:") continue;
        if (tracker.starts_with("tracker:")) tracker.remove_prefix(8);
        if (std::find(added.begin(), added.end(), tracker) != added.end()) continue;
        added.push_back(tracker);
        link += "&tr=" + http::form_encode(tracker);
    }
    return link;
}

} // namespace vt::debrid
