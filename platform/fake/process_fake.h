// A Processes that starts nothing: it records every request and hands out children that end
// when the test says so (or when they are asked to end).
#pragma once

#include "platform/process.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vt::platform {

class FakeProcesses final : public Processes {
  public:
    struct Child {
        std::atomic<bool> ended{false};
        std::atomic<int> ends{0}; // end() calls
    };

    tl::expected<std::unique_ptr<ChildProcess>, std::string>
    start(const StartRequest& request) override {
        std::lock_guard guard(lock_);
        requests_.push_back(request);
        if (refusal) return tl::unexpected(*refusal);
        auto child = std::make_shared<Child>();
        children_.push_back(child);
        return std::make_unique<Handle>(child, static_cast<int>(children_.size()));
    }

    std::vector<StartRequest> requests() {
        std::lock_guard guard(lock_);
        return requests_;
    }
    std::shared_ptr<Child> child(std::size_t i) {
        std::lock_guard guard(lock_);
        return i < children_.size() ? children_[i] : nullptr;
    }

    std::optional<std::string> refusal; // set before start: the start fails with it

  private:
    class Handle final : public ChildProcess {
      public:
        Handle(std::shared_ptr<Child> child, int pid) : child_(std::move(child)), pid_(pid) {}
        bool ended() override { return child_->ended; }
        void end() override {
            ++child_->ends;
            child_->ended = true;
        }
        int pid() const override { return pid_; }

      private:
        std::shared_ptr<Child> child_;
        int pid_;
    };

    std::mutex lock_;
    std::vector<StartRequest> requests_;
    std::vector<std::shared_ptr<Child>> children_;
};

} // namespace vt::platform
