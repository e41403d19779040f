// A fake TMDB API on 127.0.0.1: canned answers by path, a log of every request (path, query
// and Authorization header), a count of requests in flight, an answer delay and a gate that holds
// the answers until enough requests are in flight together.
#pragma once

#include "support/fake_web.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

class FakeTmdb {
  public:
    struct Answer {
        int status = 200;
        std::string body;
        // TMDB's own type, which cpp-httplib sends uncompressed. Plain "application/json" it
        // brotli-compresses at the slowest setting, on the CPU of the test's own process.
        std::string content_type = "application/json;charset=utf-8";
    };
    struct Seen {
        std::string path; // without the "/3" root
        std::string query;
        std::string authorization;
    };

    FakeTmdb();
    // Sets an answer for a path under "/3" (such as "/configuration"); before or after start.
    void answer(const std::string& path, std::string body, int status = 200);
    void answer(const std::string& path, Answer answer);
    // An answer for one "page" of a paged path (the discover and search lists); other pages
    // get the path's own answer.
    void answer_page(const std::string& path, int page, std::string body, int status = 200);
    // Paths without a canned answer get 404 with TMDB's JSON error.
    void set_delay(std::chrono::milliseconds delay) { delay_ms_ = delay.count(); }
    // From now on no request for a path that starts with prefix is answered before n of them
    // are in flight at once (or 10 s passed: a client that never asks n at once still gets its
    // answers, and its test fails on max_in_flight); once n were, the gate stays open. Shows
    // requests made together without a delay; 0 takes the gate away.
    void hold_until_in_flight(int n, std::string prefix = "");
    // The API root to put in VANTREL_ENDPOINT_TMDB: "<base>/3".
    std::string api() const { return server_.base() + "/3"; }
    std::string base() const { return server_.base(); }
    std::vector<Seen> seen() const;
    std::size_t count(const std::string& path) const;
    void clear_log();
    int max_in_flight() const { return max_in_flight_; }
    // Points VANTREL_ENDPOINT_TMDB here and VANTREL_ENDPOINT_TMDB_SITE at this server's root.
    void use_in_environment() const;

  private:
    FakeServer server_;
    mutable std::mutex lock_;
    std::map<std::string, Answer> answers_;
    std::vector<Seen> seen_;
    std::atomic<long long> delay_ms_{0};
    std::atomic<int> in_flight_{0};
    std::atomic<int> max_in_flight_{0};
    std::mutex gate_lock_;
    std::condition_variable gate_cv_;
    int gate_ = 0;            // guarded by gate_lock_
    std::string gate_prefix_; // guarded by gate_lock_
    bool gate_open_ = false;  // guarded by gate_lock_
    int gated_in_flight_ = 0; // guarded by gate_lock_
};

} // namespace vt::test
