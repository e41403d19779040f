#pragma once
// Injected input for tests: records each key tap instead of reaching the desktop.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace vt::platform::inject {

class FakeInject {
  public:
    // What a caller that takes a tap function is given in place of inject::tap_keysym.
    std::function<bool(std::uint32_t)> tapper() {
        return [this](std::uint32_t keysym) {
            std::lock_guard guard(lock_);
            taps_.push_back(keysym);
            return true;
        };
    }
    std::vector<std::uint32_t> taps() {
        std::lock_guard guard(lock_);
        return taps_;
    }
    void clear() {
        std::lock_guard guard(lock_);
        taps_.clear();
    }

  private:
    std::mutex lock_;
    std::vector<std::uint32_t> taps_;
};

} // namespace vt::platform::inject
