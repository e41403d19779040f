#pragma once
// Pads for tests: the states of user indexes 0-3 as the test sets them.

#include "platform/pads.h"

#include <array>
#include <atomic>

namespace vt::platform {

class FakePads final : public Pads {
  public:
    void update() override {
        ++updates;
        int n = 0;
        for (const auto& s : pads)
            n += s.has_value();
        count = n;
    }
    std::optional<PadState> state(int index) override {
        if (index < 0 || index > 3) return std::nullopt;
        return pads[static_cast<std::size_t>(index)];
    }
    int connected() const override { return count.load(); }

    std::array<std::optional<PadState>, 4> pads{};
    int updates = 0;
    std::atomic<int> count{0};
};

} // namespace vt::platform
