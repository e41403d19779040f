// A file server for the downloads tests: cpp-httplib on 127.0.0.1 serving one made-up file of
// `size` bytes under /<mode>/<name>, answering Range requests itself (the library's own range
// handling is switched off per request) and logging the Range header of every request.
#pragma once

#include "support/fake_web.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vt::test {

// Byte i of the served file.
inline char file_byte(std::size_t i) {
    return static_cast<char>((i * 7 + i / 251) & 0xFF);
}
inline std::string file_bytes(std::size_t from, std::size_t to) {
    std::string out;
    out.reserve(to - from);
    for (std::size_t i = from; i < to; ++i)
        out += file_byte(i);
    return out;
}

// Modes (the first path segment):
//   ok        honours "Range: bytes=N-": 206 with Content-Range, 416 "bytes */size" past the end
//   ignore    always 200 with the whole file
//   403 404 410 500   that status
//   short     announces the whole file, sends all but its last 100 bytes and hangs up
//   stall     sends the first half, then nothing for 5 s
//   nolength  the whole file chunked, without Content-Length
//   wrongrange   a Range request gets 206 "bytes 0-…" with the whole file
//   hold      like ok, but stops after 1000 bytes until release() or the client leaves
class FileServer {
  public:
    explicit FileServer(std::size_t size = 100'000) : size_(size) {
        server_.routes().Get(
            R"(/([a-z0-9]+)/.*)",
            [this](const httplib::Request& req, httplib::Response& res) { serve(req, res); });
        server_.start();
    }
    ~FileServer() {
        release();
        server_.stop();
    }

    std::string url(const std::string& mode, const std::string& name = "Film.mkv") const {
        return server_.base() + "/" + mode + "/" + name;
    }
    std::size_t size() const { return size_; }
    // The Range header of each request so far ("" when it had none).
    std::vector<std::string> ranges() {
        std::lock_guard lock(m_);
        return ranges_;
    }
    void release() {
        std::lock_guard lock(m_);
        released_ = true;
        cv_.notify_all();
    }

  private:
    void serve(const httplib::Request& req, httplib::Response& res) {
        const std::string mode = req.matches[1];
        const std::string range = req.get_header_value("Range");
        {
            std::lock_guard lock(m_);
            ranges_.push_back(range);
        }
        const_cast<httplib::Request&>(req).ranges.clear(); // the answers below are the server's
        std::size_t from = 0;
        if (range.starts_with("bytes=") && range.ends_with("-"))
            from = std::stoull(range.substr(6, range.size() - 7));
        if (mode == "403" || mode == "404" || mode == "410" || mode == "500") {
            res.status = std::stoi(mode);
            res.set_content("no", "text/plain");
            return;
        }
        if (mode == "ignore") from = 0;
        if (mode == "wrongrange" && !range.empty()) {
            res.status = 206;
            res.set_header("Content-Range", range_text(0));
            res.set_content(file_bytes(0, size_), "video/x-matroska");
            return;
        }
        if (from >= size_ && !range.empty()) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(size_));
            return;
        }
        if (from > 0) {
            res.status = 206;
            res.set_header("Content-Range", range_text(from));
        }
        if (mode == "nolength") {
            res.set_chunked_content_provider("video/x-matroska",
                                             [this, from](std::size_t, httplib::DataSink& sink) {
                                                 const auto body = file_bytes(from, size_);
                                                 sink.write(body.data(), body.size());
                                                 sink.done();
                                                 return true;
                                             });
            return;
        }
        const std::size_t length = size_ - from;
        res.set_content_provider(
            length, "video/x-matroska",
            [this, mode, from, length](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                return provide(mode, from, length, offset, sink);
            });
    }

    bool provide(const std::string& mode, std::size_t from, std::size_t length, std::size_t offset,
                 httplib::DataSink& sink) {
        std::size_t end = length;
        if (mode == "short") end = length - 100;
        if (mode == "stall" || mode == "hold") {
            const std::size_t first =
                mode == "stall" ? length / 2 : std::min<std::size_t>(1000, length);
            if (offset < first)
                end = first;
            else if (!wait(mode == "stall" ? std::chrono::seconds(5) : std::chrono::seconds(20),
                           sink))
                return false;
        }
        if (offset >= end) return false; // hang up
        const std::size_t n = std::min<std::size_t>(end - offset, 16384);
        const auto piece = file_bytes(from + offset, from + offset + n);
        return sink.write(piece.data(), piece.size());
    }

    // true once released; false after limit or when the client has gone.
    bool wait(std::chrono::seconds limit, httplib::DataSink& sink) {
        const auto until = std::chrono::steady_clock::now() + limit;
        std::unique_lock lock(m_);
        while (!released_ && std::chrono::steady_clock::now() < until) {
            cv_.wait_for(lock, std::chrono::milliseconds(20));
            if (!sink.is_writable()) return false;
        }
        return released_;
    }

    std::string range_text(std::size_t from) const {
        return "bytes " + std::to_string(from) + "-" + std::to_string(size_ - 1) + "/" +
               std::to_string(size_);
    }

    const std::size_t size_;
    FakeServer server_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> ranges_; // guarded by m_
    bool released_ = false;           // guarded by m_
};

} // namespace vt::test
