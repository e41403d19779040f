#pragma once
// A power layer for tests: records what it was asked and fails when told to.

#include "platform/power.h"

#include <optional>
#include <vector>

namespace vt::platform {

class FakePower final : public Power {
  public:
    tl::expected<void, std::string> run(PowerAction action) override {
        calls.push_back(action);
        if (failWith) return tl::unexpected(*failWith);
        return {};
    }

    std::vector<PowerAction> calls;
    std::optional<std::string> failWith;
};

} // namespace vt::platform
