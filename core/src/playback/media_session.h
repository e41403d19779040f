// The desktop's media controls fed from the playback reports. Every change goes as one message
// to the "media-controls" thread, which alone owns the platform's controls and the title and
// subtitle last shown; callers never wait for it. The controls' buttons come back as the event
// "media" {"button"}, and the desktop's choice of a position as {"button": "seek",
// "positionMs"}.
#pragma once

#include "platform/media_controls.h"
#include "playback/message_thread.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vt::playback::smtc {

using Opener = std::function<std::unique_ptr<platform::MediaControls>(platform::MediaButtonHandler,
                                                                      platform::MediaSeekHandler)>;

// The name a button is posted under ("play", "fastForward", …).
std::string_view button_name(platform::MediaButton button);

// Posts "media" {"button": name}.
void on_button_pressed(platform::MediaButton button);
// Posts "media" {"button": "seek", "positionMs"}.
void on_seek_requested(std::int64_t positionUs);

class MediaSession {
  public:
    // open: how the thread obtains the controls (the desktop's by default); null when there is
    // nothing to show them on yet, and the next message tries again.
    explicit MediaSession(Opener open = default_opener());

    // A MediaInfo to show, or none to clear. Queued; the thread starts with the first one.
    void update_media_session(std::optional<platform::MediaInfo> message);

    static Opener default_opener();

  private:
    void run_media_controls(std::optional<platform::MediaInfo> message);

    // The thread's alone.
    Opener open_;
    std::unique_ptr<platform::MediaControls> controls_;
    std::optional<std::pair<std::string, std::string>> shown_;  // title and subtitle
    MessageThread<std::optional<platform::MediaInfo>> channel_; // last: joined first
};

} // namespace vt::playback::smtc
