// One entry of the download queue, its JSON in "downloads.json" and the list view the interface
// sees ("downloads.list" and the "downloads" event).
#pragma once

#include "runtime/headers.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::downloads {

enum class Status { queued, downloading, paused, done, failed };

std::string_view status_text(Status status);
std::optional<Status> status_from_text(std::string_view text);

struct Item {
    std::string id{}; // random UUID v4, lower-case hyphenated
    Json meta{};      // the title as the interface passed it, kept whole
    std::string videoId{};
    std::optional<std::string> episodeLabel{};
    std::string source{};
    std::string url{};
    Headers headers{};
    std::string path{}; // the finished file
    Status status = Status::queued;
    std::uint64_t received = 0; // bytes on disk, a resumed part included
    std::uint64_t total = 0;    // 0 while unknown
    std::optional<std::string> error{};
    std::int64_t added = 0;  // ms since 1970 UTC
    std::uint64_t speed = 0; // bytes a second of the running transfer; never stored
};

// The thirteen stored keys in file order; "headers" always an object.
Json write_item(const Item& item);
// The file's text: the array with a two-space indent ("[]" when empty).
std::string write_items(const std::vector<Item>& items);

// One element of the file. Unknown keys are skipped; a missing required key, a wrong type, an
// unknown status or a count with a sign, fraction or exponent refuses the element.
tl::expected<Item, std::string> read_item(const Json& element);
// The whole file, or nothing of it: one refused element, a key given twice in an item, or
// anything but white space after the array refuses the file.
tl::expected<std::vector<Item>, std::string> parse_items(std::string_view bytes);

// Newest first, without "headers", with "speed" and "exists" (false only for a "done" entry
// whose file is gone, as exists_at tells).
Json list_view(const std::vector<Item>& items,
               const std::function<bool(const std::string& path)>& exists_at);

} // namespace vt::downloads
