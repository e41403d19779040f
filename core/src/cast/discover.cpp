/*
 * Finds Cast receivers over mDNS and picks a media type from a url's ending. discover reads
 * resolved services until the deadline, drops those without an address or with an id already
 * listed, and builds each device from its TXT values and address.
 */
#include "cast/discover.h"

#include "mdns/browser.h"
#include "runtime/text.h"
#include "runtime/utf8.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vt::cast {
namespace {

// The TXT value of key, when the record has the key: "" without a value or with one that
// isn't UTF-8.
std::optional<std::string> txt_value(const mdns::Resolved& r, std::string_view key) {
    for (const auto& [k, v] : r.txt) {
        if (k != key) continue;
        if (!v || !utf8::valid(*v)) return std::string();
        return *v;
    }
    // Only a missing key gives nullopt, so the callers' value_or defaults don't replace an empty
    // value.
    return std::nullopt;
}

std::string address_of(const mdns::Resolved& r) {
    const std::string port = std::to_string(r.port);
    if (!r.ipv4.empty()) return r.ipv4.front() + ":" + port;
    // Needs at least one IPv6 address here; discover skips receivers that have neither kind. The
    // brackets keep the address's colons apart from the port.
    return "[" + r.ipv6.front() + "]:" + port;
}

} // namespace

Json discover(std::chrono::nanoseconds browse,
              const std::function<void(const Json& device)>& on_device) {
    Json list = Json::array();
    auto browser = mdns::Browser::start(kCastType);
    if (!browser) return list;
    // One deadline for the whole browse: further answers don't extend it.
    const auto deadline = std::chrono::steady_clock::now() + browse;
    while (auto found = browser->next(deadline)) {
        if (found->ipv4.empty() && found->ipv6.empty()) continue;
        const std::string id = txt_value(*found, "id").value_or(found->name);
        // The first answer for an id wins; a later one neither updates the entry nor calls
        // on_device again.
        const bool seen =
            std::any_of(list.begin(), list.end(), [&](const Json& d) { return d["id"] == id; });
        if (seen) continue;
        Json device = Json::object();
        device["id"] = id;
        device["name"] = txt_value(*found, "fn").value_or("Chromecast");
        device["model"] = txt_value(*found, "md").value_or("");
        device["address"] = address_of(*found);
        if (on_device) on_device(device);
        list.push_back(std::move(device));
    }
    browser->shutdown();
    return list;
}

std::string content_type_for_url(std::string_view url) {
    // Cuts the query and fragment, so "film.MKV?x=1" is compared as "film.mkv" and gives
    // video/x-matroska. Without either, find_first_of gives npos and the whole url stays.
    url = url.substr(0, url.find_first_of("?#"));
    const std::string lower = text::ascii_lower(url);
    static constexpr std::array<std::pair<std::string_view, const char*>, 4> kTypes{{
        {".m3u8", "application/x-mpegURL"},
        {".mkv", "video/x-matroska"},
        {".webm", "video/webm"},
        {".mpd", "application/dash+xml"},
    }};
    for (const auto& [ending, type] : kTypes)
        if (lower.ends_with(ending)) return type;
    return "video/mp4";
}

} // namespace vt::cast
