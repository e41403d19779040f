// A fake IPTV provider on 127.0.0.1: files by path (playlists as the test made them, plain or
// gzip'd), a folder read at each request (a live stream that ffmpeg writes), statuses, an answer
// that stalls after some bytes, a redirect, an endless answer and answers held back until the
// test lets them go; a log of every request (path, query, time, Referer and User-Agent).
#pragma once

#include "support/fake_web.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vt::test {

class FakeIptv {
  public:
    struct Seen {
        std::string path;
        std::string query;
        std::chrono::steady_clock::time_point at;
        std::string referer, user_agent;
    };

    FakeIptv(); // started
    ~FakeIptv();

    // The body of path (before or after start); "audio/x-mpegurl" unless told.
    void serve(const std::string& path, std::string body,
               std::string content_type = "audio/x-mpegurl");
    void fail(const std::string& path, int status);
    // Sends the first bytes of body, then nothing for pause, then the rest.
    void stall(const std::string& path, std::string body, std::size_t first,
               std::chrono::milliseconds pause);
    void redirect(const std::string& path, const std::string& to);
    // Playlist lines for as long as the client reads.
    void endless(const std::string& path);
    // Paths under prefix answered from the files of folder as they are at the request (404 for
    // one that isn't there).
    void files(const std::string& prefix, std::filesystem::path folder);
    // While held, answers wait (each at most 30 s) until release().
    void hold();
    void release();
    // Requests that arrived while held and wait now.
    std::size_t waiting() const;
    // Paths without an answer get 404.
    // An answer made from the raw query (status, body), for interfaces that decide by it.
    using Responder = std::function<std::pair<int, std::string>(const std::string& query)>;
    void respond(const std::string& path, Responder responder,
                 std::string content_type = "application/json");

    std::string base() const { return server_.base(); }
    std::string url(const std::string& path) const { return base() + path; }
    std::vector<Seen> seen() const;
    std::size_t count(const std::string& path) const;
    std::size_t requests() const;
    void clear_log();

  private:
    struct Answer {
        enum class Kind { body, status, stall, redirect, endless } kind = Kind::body;
        int status = 200;
        std::string body;
        std::string content_type;
        std::size_t first = 0;
        std::chrono::milliseconds pause{0};
    };
    void set(const std::string& path, Answer answer);

    FakeServer server_;
    mutable std::mutex lock_;
    std::condition_variable released_;
    bool held_ = false;
    std::size_t waiting_ = 0;
    std::map<std::string, Answer> answers_;
    std::map<std::string, std::pair<Responder, std::string>> responders_;
    std::map<std::string, std::filesystem::path> folders_;
    std::vector<Seen> seen_;
};

// A gzip file of text made by python's gzip module, one member per piece.
std::string python_gzip(const std::vector<std::string>& pieces);

} // namespace vt::test
