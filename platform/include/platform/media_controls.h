#pragma once
// The desktop's media controls: what plays (title, subtitle, poster, playing or paused) shown in
// the desktop's player widgets, and their buttons and media keys handed back. Linux: MPRIS2 on
// the session bus.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vt::platform {

struct MediaInfo {
    std::string title;
    std::string subtitle;
    std::optional<std::string> artwork; // a URL
    bool playing = false;
    // Where playback is and how long the title runs, in microseconds as the desktop reads them;
    // a length of 0 is not known yet.
    std::int64_t positionUs = 0;
    std::int64_t lengthUs = 0;
};

enum class MediaButton { Play, Pause, Stop, Next, Previous, FastForward, Rewind };

// Called on a thread of the controls' own; it must not block.
using MediaButtonHandler = std::function<void(MediaButton)>;
// The desktop asks for playback to go to a position (microseconds) of the title shown; on the
// same thread, under the same rule.
using MediaSeekHandler = std::function<void(std::int64_t positionUs)>;

// One owner thread calls these; none of them waits for the desktop.
class MediaControls {
  public:
    virtual ~MediaControls() = default;
    // Title, subtitle and poster (only an "http…" one) with the status; every control enabled.
    virtual void show(const MediaInfo& info) = 0;
    // The status of the title shown: playing or paused, its position and length (title,
    // subtitle and poster stay). A position away from where playback would have come by itself
    // is a seek, and the desktop is told so.
    virtual void setStatus(const MediaInfo& info) = 0;
    // Nothing plays: stopped, no metadata, every control disabled.
    virtual void clear() = 0;
    // False once the desktop's side has gone; the owner opens the controls again.
    virtual bool connected() const = 0;
};

// The controls on the session bus as "org.mpris.MediaPlayer2.vantrel" (with ".instance<pid>"
// when another program holds that name); null when there is no session bus. May block while the
// bus answers the connection.
std::unique_ptr<MediaControls> openMediaControls(MediaButtonHandler onButton,
                                                 MediaSeekHandler onSeek = {});

} // namespace vt::platform
