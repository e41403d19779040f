// A priority layer that records what it was asked, in order ("below_normal", "normal").
#pragma once

#include "platform/priority.h"

#include <mutex>
#include <string>
#include <vector>

namespace vt::platform {

class FakePriority : public Priority {
  public:
    void below_normal() override { note("below_normal"); }
    void normal() override { note("normal"); }
    void clear() {
        std::lock_guard guard(lock_);
        calls_.clear();
    }
    std::vector<std::string> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }

  private:
    void note(const char* call) {
        std::lock_guard guard(lock_);
        calls_.push_back(call);
    }
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};

} // namespace vt::platform
