// The playback's seams recorded: scrobbles as "<action> <type> <videoId> <percent>", presences
// as "show <state>" and "clear", and media controls through the platform's fake.
#pragma once

#include "media_controls_fake.h"
#include "playback/playback.h"
#include "support/eventually.h"

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <vector>

namespace vt::test {

class Lines {
  public:
    void add(std::string line) {
        std::lock_guard lock(m_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> take() {
        std::lock_guard lock(m_);
        return std::exchange(lines_, {});
    }

  private:
    std::mutex m_;
    std::vector<std::string> lines_;
};

class RecordedPresence final : public playback::discord::Presence {
  public:
    explicit RecordedPresence(Lines& lines) : lines_(lines) {}
    void show(Json activity) override {
        lines_.add("show " + activity["state"].get<std::string>());
    }
    void clear() override { lines_.add("clear"); }

  private:
    Lines& lines_;
};

// A Playback whose scrobbles, presence and media controls are recorded.
struct RecordedPlayback {
    RecordedPlayback()
        : playback(std::make_shared<playback::Playback>(platform::fakeMediaOpener(media))) {
        playback->scrobble = [this](std::string_view action, std::string_view type,
                                    std::string_view video_id, double percent) {
            scrobbles.add(fmt::format("{} {} {} {}", action, type, video_id, percent));
        };
        playback->presence = std::make_unique<RecordedPresence>(presences);
    }
    // The media controls' calls once n have been made (they run on their own thread).
    std::vector<std::string> media_calls(std::size_t n) {
        eventually([&] { return media.lines().size() >= n; });
        return media.lines();
    }

    platform::FakeMediaLog media;
    Lines scrobbles, presences;
    std::shared_ptr<playback::Playback> playback;
};

} // namespace vt::test
