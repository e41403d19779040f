// A small web service for tests of list and metadata services (Trakt, MDBList and the like):
// canned answers by path (a path with its query wins over the bare path), a count of requests
// per path and of those in flight at once, required headers, and an optional delay.
#pragma once

#include "support/fake_web.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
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
};

} // namespace vt::test
