// Displays that answer from a table and record what they were asked.
#pragma once

#include "platform/displays.h"

#include <map>
#include <string>
#include <vector>

namespace vt::platform {

class FakeDisplays final : public Displays {
  public:
    std::optional<DisplayModes> own_window_modes() override { return modes; }
    bool switch_rate(const std::string& device, std::uint32_t rate) override {
        calls.push_back("switch " + device + " " + std::to_string(rate));
        // A refused switch is still logged above, but leaves both modes and kept untouched.
        if (!accept) return false;
        if (modes) {
            // try_emplace leaves an existing entry alone, so going 60 to 24 to 50 still keeps 60
            // for restore. It has to run before current_rate is overwritten below.
            kept.try_emplace(device, modes->current_rate);
            modes->current_rate = rate;
        }
        return true;
    }
    bool restore(const std::string& device) override {
        calls.push_back("restore " + device);
        auto it = kept.find(device);
        if (it == kept.end()) return false;
        if (modes) modes->current_rate = it->second;
        // Forgotten whatever accept says, so a second restore without a new switch in between
        // returns false.
        kept.erase(it);
        return accept;
    }

    std::optional<DisplayModes> modes;
    bool accept = true;
    std::vector<std::string> calls;
    std::map<std::string, std::uint32_t> kept; // device → rate before its first switch
};

} // namespace vt::platform
