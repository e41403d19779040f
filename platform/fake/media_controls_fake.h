#pragma once
// Media controls for tests: a log of the calls ("show <title>|<subtitle>|<artwork>|<playing>",
// "playing <bool> at <position µs> of <length µs>", "clear") and a switch that makes opening
// fail, as with no session bus.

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
    // Asks the last controls opened for a position, as the desktop would.
    void seek(std::int64_t positionUs) {
        MediaSeekHandler handler;
        {
            std::lock_guard lock(mutex_);
            handler = seek_;
        }
        if (handler) handler(positionUs);
    }
    void opened_with(MediaButtonHandler handler, MediaSeekHandler seek) {
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
        seek_ = std::move(seek);
        ++opened;
    }
    std::atomic<bool> available{true}; // whether opening finds a bus
    std::atomic<int> opened{0};

  private:
    MediaButtonHandler handler_;
    MediaSeekHandler seek_;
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
    void setStatus(const MediaInfo& info) override {
        log_.add(std::string("playing ") + (info.playing ? "true" : "false") + " at " +
                 std::to_string(info.positionUs) + " of " + std::to_string(info.lengthUs));
    }
    void clear() override { log_.add("clear"); }
    bool connected() const override { return true; }

  private:
    FakeMediaLog& log_;
};

// An opener over log, in the shape of openMediaControls.
inline std::function<std::unique_ptr<MediaControls>(MediaButtonHandler, MediaSeekHandler)>
fakeMediaOpener(FakeMediaLog& log) {
    return [&log](MediaButtonHandler onButton,
                  MediaSeekHandler onSeek) -> std::unique_ptr<MediaControls> {
        if (!log.available) return nullptr;
        log.opened_with(std::move(onButton), std::move(onSeek));
        return std::make_unique<FakeMediaControls>(log);
    };
}

} // namespace vt::platform
