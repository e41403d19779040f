#pragma once
// A file manager for tests: records every path it was asked to show.

#include "platform/file_manager.h"

#include <mutex>
#include <string>
#include <vector>

namespace vt::platform {

class FakeFileManager final : public FileManager {
  public:
    void show(const std::string& path) override {
        std::lock_guard lock(mutex_);
        shown_.push_back(path);
    }
    std::vector<std::string> shown() {
        std::lock_guard lock(mutex_);
        return shown_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> shown_;
};

} // namespace vt::platform
