#pragma once
// Media controls for tests: a log of the calls ("show <title>|<subtitle>|<artwork>|<playing>",
// "playing <bool>", "clear") and a switch that makes opening fail, as with no session bus.

#include "platform/media_controls.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vt::platform {

class FakeMediaLog {
  public:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // Presses a button of the last controls opened, as the desktop would.
    void press(MediaButton button) {
        MediaButtonHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = handler_;
        }
        if (handler) handler(button);
    }
    void opened_with(MediaButtonHandler handler) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
        ++opened;
    }
    std::atomic<bool> available{true}; // whether opening finds a bus
    std::atomic<int> opened{0};

  private:
    MediaButtonHandler handler_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

class FakeMediaControls final : public MediaControls {
  public:
    explicit FakeMediaControls(FakeMediaLog& log) : log_(log) {}
    void show(const MediaInfo& info) override {
        log_.add("show " + info.title + "|" + info.subtitle + "|" + info.artwork.value_or("-") +
                 "|" + (info.playing ? "true" : "false"));
    }
    void setPlaying(bool playing) override {
        log_.add(std::string("playing ") + (playing ? "true" : "false"));
    }
    void clear() override { log_.add("clear"); }
    bool connected() const override { return true; }

  private:
    FakeMediaLog& log_;
};

// An opener over log, in the shape of openMediaControls.
inline std::function<std::unique_ptr<MediaControls>(MediaButtonHandler)>
fakeMediaOpener(FakeMediaLog& log) {
    return [&log](MediaButtonHandler onButton) -> std::unique_ptr<MediaControls> {
        if (!log.available) return nullptr;
        log.opened_with(std::move(onButton));
        return std::make_unique<FakeMediaControls>(log);
    };
}

} // namespace vt::platform
