// The debrid cloud: the videos already in the Real-Debrid, TorBox and Premiumize accounts,
// newest first, and the direct link of one of them. AllDebrid and Debrid-Link have no cloud.
#pragma once

#include "debrid/resolver.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vt::debrid::cloud {

// One playable item: a Real-Debrid torrent, or a TorBox or Premiumize video file.
struct CloudItem {
    std::string key; // "realdebrid:<torrent>", "torbox:<torrent>:<file>", "premiumize:<file>"
    std::string name;
    std::optional<std::int64_t> size;
    std::string provider; // display name
    std::int64_t added = 0;
    bool operator==(const CloudItem&) const = default;
};

// {key, name, size, provider, added}.
Json write_item(const CloudItem& item);

// One service's listing answer read: its items in the service's order, or the failure text.
tl::expected<std::vector<CloudItem>, std::string> read_listing(Provider provider,
                                                               const http::HttpReply& reply);

// The text after the last "." of name, lower-cased, is mkv, mp4, avi, mov, m4v, wmv, webm, m2ts
// or ts.
bool is_video_name(std::string_view name);

// What one account holds, in the service's order, or the failure text (no full stop).
awaitable<tl::expected<std::vector<CloudItem>, std::string>>
list_service(std::shared_ptr<DebridResolver> context, Provider provider,
             async::CancelToken cancel = {});

// The position of the largest video among a Real-Debrid torrent's file entries (the later one
// of equal sizes), or none.
std::optional<std::size_t> largest_video(const std::vector<Json>& files);

// "cloud.list": {"providers", "items", "problems"}; never fails.
awaitable<Json> list_files(std::shared_ptr<DebridResolver> context);
// "cloud.play": a play start, {"ok": true, "url", "title"} or {"ok": false, "message"}.
awaitable<Json> play_file(std::shared_ptr<DebridResolver> context, std::string key);

} // namespace vt::debrid::cloud
