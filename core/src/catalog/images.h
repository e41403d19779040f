// The picture cache: one file per picture URL in the cache folder's "images", downloaded once
// however many callers ask for it at the same time, checked to hold a picture, and trimmed once
// at every start.
#pragma once

#include "http/client.h"
#include "runtime/async.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vt::images {

// Cached files of at most this size are read again and kept only when they hold a picture.
inline constexpr std::uintmax_t kCheckedSize = 2047;
// A download asks at most this often, following bodies that only name the picture.
inline constexpr int kMaxRequests = 3;
// A body longer than this is never read as a link.
inline constexpr std::size_t kMaxLinkBytes = 512;
// The trim at start begins above the first total and ends once at most the second is left.
inline constexpr std::uintmax_t kTrimAbove = 256u << 20;
inline constexpr std::uintmax_t kTrimTo = 192u << 20;

// What a download gives its caller and every waiter: the cache file's path, or nothing.
using Outcome = std::optional<std::string>;

// One per process. folder and client are set once at creation.
struct ImageCache {
    std::filesystem::path folder;
    http::Client client;
    // Guards downloads alone; held to look up, enter or remove, never across file or network
    // work.
    std::mutex lock;
    // URL (exactly as asked) → the outcome of its download. An entry exists exactly while that
    // download runs; waiters keep a copy of the channel, which holds the outcome once sent.
    std::unordered_map<std::string, async::Oneshot<Outcome>> downloads;
};

// Creates folder (errors ignored), and starts one detached thread that trims it once.
std::shared_ptr<ImageCache> open_cache(std::filesystem::path folder, http::Client client);

// The path of a cached copy of url, downloading it when there is none; nothing when no picture
// could be had. Concurrent calls for one URL share one download.
awaitable<Outcome> handle_image(std::shared_ptr<ImageCache> cache, std::string url);

// folder / the first 40 lower-case hex digits of SHA-256(url) + ".img". The URL's bytes are
// hashed as given: nothing is trimmed or normalised.
std::filesystem::path cache_file_name(const std::filesystem::path& folder, std::string_view url);

// Whether bytes start with the signature of a PNG, JPEG, GIF, WebP, BMP, icon or ISO-media
// (AVIF, HEIF) picture.
bool is_image(std::string_view bytes);

// The picture address a short one-line text body names: the trimmed text when it ends in
// ".png", ".jpg", ".jpeg", ".gif" or ".webp"; nothing for anything else.
std::optional<std::string> link_target(std::string_view bytes);

// When the files directly in folder add up to more than kTrimAbove, deletes the least recently
// written first until at most kTrimTo is left. Subfolders are neither counted nor deleted;
// every error is ignored.
void trim_cache(const std::filesystem::path& folder);

} // namespace vt::images
