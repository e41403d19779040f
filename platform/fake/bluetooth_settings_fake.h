#pragma once
// Test doubles for the Bluetooth settings: a process starter that records what it was asked to
// start, and settings that count their openings.

#include "platform/bluetooth_settings.h"

#include <mutex>
#include <vector>

namespace vt::platform {

class RecordingStarter final : public ProcessStarter {
  public:
    bool start(const Launch& launch) override {
        std::lock_guard lock(mutex_);
        started_.push_back(launch);
        return succeeds;
    }
    std::vector<Launch> started() {
        std::lock_guard lock(mutex_);
        return started_;
    }
    bool succeeds = true;

  private:
    std::mutex mutex_;
    std::vector<Launch> started_;
};

class FakeBluetoothSettings final : public BluetoothSettings {
  public:
    bool open() override {
        ++opened;
        return opens;
    }
    int opened = 0;
    bool opens = true;
};

} // namespace vt::platform
