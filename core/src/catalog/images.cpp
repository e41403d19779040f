#include "catalog/images.h"

#include "runtime/async.h"
#include "runtime/digest.h"
#include "runtime/text.h"
#include "runtime/utf8.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

namespace vt::images {
namespace {

namespace fs = std::filesystem;

bool starts_with(std::string_view bytes, std::string_view signature, std::size_t at = 0) {
    return bytes.size() >= at + signature.size() && bytes.substr(at, signature.size()) == signature;
}

// The URL as libcurl's parser writes it back, with reference (when given) resolved against it;
// nothing when either does not parse. A NUL would cut the text libcurl sees, so it never
// parses.
std::optional<std::string> parse_url(const std::string& url, const std::string* reference) {
    if (url.find('\0') != std::string::npos) return std::nullopt;
    if (reference && reference->find('\0') != std::string::npos) return std::nullopt;
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // Set on a handle that holds a URL, a reference is resolved against that URL.
    if (reference && curl_url_set(handle.get(), CURLUPART_URL, reference->c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Whether the cached file at path can be answered. A file that cannot be measured or read is
// trusted; only a small one whose bytes are not a picture is deleted, to be downloaded again.
bool usable_cached(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(fs::status(path, ec))) return false;
    const auto size = fs::file_size(path, ec);
    if (ec || size > kCheckedSize) return true;
    const auto bytes = read_file(path);
    if (!bytes || is_image(*bytes)) return true;
    fs::remove(path, ec);
    return false;
}

// Writes body to the partial twin of path and renames it over path.
Outcome store(const fs::path& path, const std::string& body) {
    fs::path part = path;
    part.replace_extension(".part");
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!out.write(body.data(), static_cast<std::streamsize>(body.size()))) return std::nullopt;
        out.close();
        if (!out) return std::nullopt;
    }
    std::error_code ec;
    fs::rename(part, path, ec);
    if (ec) return std::nullopt;
    return path.string();
}

// File work on the blocking pool. The lambdas are built outside any coroutine: GCC 12
// mishandles lambda temporaries inside a co_await expression.
awaitable<bool> check_cached(fs::path path) {
    return async::run_blocking([path = std::move(path)] { return usable_cached(path); });
}

awaitable<Outcome> store_body(fs::path path, std::string body) {
    return async::run_blocking(
        [path = std::move(path), body = std::move(body)] { return store(path, body); });
}

awaitable<Outcome> download(http::Client client, std::string url, fs::path path) {
    auto current = parse_url(url, nullptr);
    if (!current) co_return std::nullopt;
    for (int request = 0; request < kMaxRequests; ++request) {
        auto reply = co_await http::send(client.get(*current));
        if (!reply || reply->status < 200 || reply->status > 299) co_return std::nullopt;
        if (is_image(reply->text)) co_return co_await store_body(path, std::move(reply->text));
        const auto link = link_target(reply->text);
        if (!link) co_return std::nullopt;
        current = parse_url(*current, &*link);
        if (!current) co_return std::nullopt;
    }
    co_return std::nullopt;
}

// The downloader's end of an in-flight entry: removes the entry and sends the outcome to every
// waiter when it goes, however the download ended (nothing unless one was set).
class Finish {
  public:
    Finish(std::shared_ptr<ImageCache> cache, std::string url, async::Oneshot<Outcome> channel)
        : cache_(std::move(cache)), url_(std::move(url)), channel_(std::move(channel)) {}
    Finish(const Finish&) = delete;
    Finish& operator=(const Finish&) = delete;
    ~Finish() {
        std::lock_guard lock(cache_->lock);
        cache_->downloads.erase(url_);
        channel_.set(outcome);
    }
    Outcome outcome;

  private:
    std::shared_ptr<ImageCache> cache_;
    std::string url_;
    async::Oneshot<Outcome> channel_;
};

} // namespace

std::shared_ptr<ImageCache> open_cache(fs::path folder, http::Client client) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    auto cache = std::make_shared<ImageCache>();
    cache->folder = folder;
    cache->client = std::move(client);
    // Without a thread for the trim, the folder is trimmed at a later start.
    async::start_detached([folder] { trim_cache(folder); });
    return cache;
}

awaitable<Outcome> handle_image(std::shared_ptr<ImageCache> cache, std::string url) {
    const fs::path path = cache_file_name(cache->folder, url);
    if (co_await check_cached(path)) co_return path.string();
    async::Oneshot<Outcome> channel;
    std::optional<async::Oneshot<Outcome>> running;
    {
        std::lock_guard lock(cache->lock);
        auto [entry, added] = cache->downloads.try_emplace(url, channel);
        if (!added) running = entry->second;
    }
    if (running) {
        auto outcome = co_await running->wait();
        co_return outcome ? std::move(*outcome) : std::nullopt;
    }
    Finish finish(cache, url, channel);
    finish.outcome = co_await download(cache->client, url, path);
    co_return finish.outcome;
}

fs::path cache_file_name(const fs::path& folder, std::string_view url) {
    // The first 20 bytes of the digest name the file.
    return folder / (digest::sha256_hex(url).substr(0, 40) + ".img");
}

bool is_image(std::string_view bytes) {
    using namespace std::string_view_literals;
    if (bytes.size() < 2) return false;
    if (bytes.size() < 4) return starts_with(bytes, "BM") || starts_with(bytes, "\xFF\xD8\xFF");
    return starts_with(bytes, "\x89PNG") || starts_with(bytes, "\xFF\xD8\xFF") ||
           starts_with(bytes, "GIF8") ||
           (starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8)) ||
           starts_with(bytes, "BM") || starts_with(bytes, "\0\0\1\0"sv) ||
           starts_with(bytes, "ftyp", 4);
}

std::optional<std::string> link_target(std::string_view bytes) {
    if (bytes.size() > kMaxLinkBytes || !utf8::valid(bytes)) return std::nullopt;
    const std::string_view text = text::trim(bytes);
    if (text.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
    for (std::string_view ending : {".png", ".jpg", ".jpeg", ".gif", ".webp"})
        if (text.ends_with(ending)) return std::string(text);
    return std::nullopt;
}

void trim_cache(const fs::path& folder) {
    struct Entry {
        fs::file_time_type written;
        std::uintmax_t size;
        fs::path path;
    };
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code entry_ec;
        if (it->is_directory(entry_ec) || entry_ec) continue;
        const auto written = it->last_write_time(entry_ec);
        if (entry_ec) continue;
        const auto size = it->file_size(entry_ec);
        if (entry_ec) continue;
        entries.push_back({written, size, it->path()});
        total += size;
    }
    if (total <= kTrimAbove) return;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.written < b.written; });
    for (const auto& entry : entries) {
        if (total <= kTrimTo) break;
        if (fs::remove(entry.path, ec) && !ec) total -= std::min(entry.size, total);
    }
}

} // namespace vt::images
