// A posting function that keeps every message, for tests of the road of a request.
#pragma once

#include <vantrel_core.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

struct Posted {
    std::int64_t port;
    std::string text;
};

class Capture {
  public:
    static Capture& instance() {
        static Capture* capture = new Capture();
        return *capture;
    }
    static bool post(std::int64_t port, const vt_message* message) {
        auto& c = instance();
        std::lock_guard lock(c.m_);
        if (!c.accept_) return false;
        c.posted_.push_back({port, message->kind == VT_MESSAGE_STRING ? message->text : ""});
        c.cv_.notify_all();
        return true;
    }
    void accept(bool yes) {
        std::lock_guard lock(m_);
        accept_ = yes;
    }
    void clear() {
        std::lock_guard lock(m_);
        posted_.clear();
    }
    std::vector<Posted> posted() {
        std::lock_guard lock(m_);
        return posted_;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (auto& p : posted())
            out.push_back(p.text);
        return out;
    }
    // The reply to request id (events are passed over); empty after the time limit.
    std::string reply(std::int64_t id, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        auto prefix = R"({"t":"r","id":)" + std::to_string(id) + ",";
        std::unique_lock lock(m_);
        std::string found;
        cv_.wait_for(lock, limit, [&] {
            for (auto& p : posted_)
                if (p.text.starts_with(prefix)) {
                    found = p.text;
                    port_ = p.port;
                    return true;
                }
            return false;
        });
        return found;
    }
    std::int64_t reply_port() {
        std::lock_guard lock(m_);
        return port_;
    }

    // Waits until ok(every message so far) holds, ok run under the capture's lock; false after
    // the time limit.
    bool await(const std::function<bool(const std::vector<Posted>&)>& ok,
               std::chrono::milliseconds limit) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, limit, [&] { return ok(posted_); });
    }

    // Waits until at least n messages arrived; false after the time limit.
    bool wait_for(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, limit, [&] { return posted_.size() >= n; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Posted> posted_;
    bool accept_ = true;
    std::int64_t port_ = 0;
};

} // namespace vt::test
