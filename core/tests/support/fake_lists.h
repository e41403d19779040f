// A small web service for tests of list and metadata services (Trakt, MDBList and the like):
// canned answers by path (a path with its query wins over the bare path), a count of requests
// per path and of those in flight at once, required headers, an optional delay and a gate that
// holds the answers until enough requests are in flight together.
#pragma once

#include "support/fake_web.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vt::test {

class FakeLists {
  public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string type = std::string(kUncompressedJson);
    };
    FakeLists() {
        server.routes().new_task_queue = [] { return new httplib::ThreadPool(32); };
        server.routes().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
            const int now = ++in_flight;
            for (int seen = max_in_flight;
                 now > seen && !max_in_flight.compare_exchange_weak(seen, now);) {
            }
            Answer answer{404, R"({"error":"not found"})"};
            // The path as asked, with its query: Trakt's season paths carry one.
            const std::string asked = req.target.empty() ? req.path : req.target;
            {
                std::lock_guard guard(lock);
                ++hits[req.path];
                if (asked != req.path) ++hits[asked];
                headers.push_back(req.headers);
                auto queue = answers.find(asked);
                if (queue == answers.end()) queue = answers.find(req.path);
                if (queue != answers.end() && !queue->second.empty()) {
                    answer = queue->second.front();
                    if (queue->second.size() > 1) queue->second.erase(queue->second.begin());
                }
                for (const auto& [name, value] : required)
                    if (req.get_header_value(name) != value) {
                        ++refused;
                        answer = {403, R"({"error":"forbidden"})"};
                    }
            }
            {
                std::unique_lock guard(gate_lock);
                if (gate > 0 && now >= gate) {
                    gate_open = true;
                    gate_cv.notify_all();
                } else if (gate > 0) {
                    gate_cv.wait_for(guard, std::chrono::seconds(10), [&] { return gate_open; });
                }
            }
            if (delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            res.status = answer.status;
            res.set_content(answer.body, answer.type);
            --in_flight;
        });
        server.start();
    }
    // Answers in turn; the last one stays.
    void answer(const std::string& path, std::vector<Answer> in_turn) {
        std::lock_guard guard(lock);
        answers[path] = std::move(in_turn);
    }
    void answer(const std::string& path, std::string body) {
        answer(path, {{200, std::move(body)}});
    }
    int count(const std::string& path) {
        std::lock_guard guard(lock);
        return hits[path];
    }
    // Every request of the paths that start with prefix.
    int count_under(const std::string& prefix) {
        std::lock_guard guard(lock);
        int n = 0;
        for (const auto& [path, hit] : hits)
            if (path.starts_with(prefix) && path.find('?') == std::string::npos) n += hit;
        return n;
    }
    // Headers every request must carry; one without them is answered 403 and counted.
    void require(std::map<std::string, std::string> headers) {
        std::lock_guard guard(lock);
        required = std::move(headers);
    }
    // From now on no request is answered before n are in flight at once (or 10 s passed: a
    // client that never asks n at once still gets its answers, and its test fails on
    // max_in_flight); once n were, the gate stays open. Shows requests made together without a
    // delay; 0 takes the gate away.
    void hold_until_in_flight(int n) {
        std::lock_guard guard(gate_lock);
        gate = n;
        gate_open = false;
        gate_cv.notify_all();
    }
    std::string base() const { return server.base(); }

    FakeServer server;
    std::mutex lock;
    std::map<std::string, std::vector<Answer>> answers;
    std::map<std::string, int> hits;
    std::vector<httplib::Headers> headers;
    std::map<std::string, std::string> required;
    int refused = 0;
    std::atomic<int> delay_ms{0};
    std::atomic<int> in_flight{0};
    std::atomic<int> max_in_flight{0};
    std::mutex gate_lock;
    std::condition_variable gate_cv;
    int gate = 0;           // guarded by gate_lock
    bool gate_open = false; // guarded by gate_lock
};

} // namespace vt::test
