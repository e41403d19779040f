#pragma once
// A desktop for tests whose answer the test sets: in front, behind, or no answer at all.

#include "platform/foreground.h"

#include <atomic>
#include <optional>

namespace vt::platform {

class FakeForeground final : public Foreground {
  public:
    enum class Answer { in_front, behind, unknown };
    std::optional<bool> own_window_active() override {
        switch (answer.load()) {
        case Answer::in_front:
            return true;
        case Answer::behind:
            return false;
        default:
            return std::nullopt;
        }
    }
    std::atomic<Answer> answer{Answer::in_front};
};

} // namespace vt::platform
