// Answers held by a fake until the test lets them through: a handler takes a turn and waits for
// it, the test gives turns one at a time (or opens the gate for all) once it has seen what the
// answers before did. Order then comes from the test, never from delays.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace vt::test {

class Turns {
  public:
    // Called by a handler: waits until a turn is given or the gate is open; false when limit
    // passed first (the answer then goes anyway, so a failing test still ends).
    bool take(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_);
        ++waiting_;
        cv_.notify_all();
        const bool given = cv_.wait_for(lock, limit, [&] { return open_ || allowed_ > 0; });
        --waiting_;
        if (given && !open_) --allowed_;
        ++taken_;
        cv_.notify_all();
        return given;
    }
    void allow(std::size_t n = 1) {
        std::lock_guard lock(m_);
        allowed_ += n;
        cv_.notify_all();
    }
    // Every turn from now on is given at once.
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    // Waits until n handlers wait for their turn.
    bool await_waiting(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, limit, [&] { return waiting_ >= n; });
    }
    // Waits until n turns were taken in all: those handlers have gone on to answer.
    bool await_taken(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, limit, [&] { return taken_ >= n; });
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::size_t waiting_ = 0; // guarded by m_
    std::size_t allowed_ = 0; // guarded by m_
    std::size_t taken_ = 0;   // guarded by m_
    bool open_ = false;       // guarded by m_
};

} // namespace vt::test
