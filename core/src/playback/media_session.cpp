/*
 * Passes what is playing to the desktop's media controls, and the desktop's buttons and seeks back
 * to the interface as events. update_media_session only queues; run_media_controls takes the
 * messages one at a time on the channel's thread, opens the controls when needed and chooses
 * between a full update and a status change. Its state belongs to that thread and so needs no
 * lock.
 */
#include "playback/media_session.h"
#include "names/playback.h"

#include "dispatch/bridge.h"

namespace vt::playback::smtc {

using platform::MediaButton;

std::string_view button_name(MediaButton button) {
    switch (button) {
    case MediaButton::Play:
        return "play";
    case MediaButton::Pause:
        return "pause";
    case MediaButton::Stop:
        return "stop";
    case MediaButton::FastForward:
        return "fastForward";
    case MediaButton::Rewind:
        return "rewind";
    case MediaButton::Next:
        return "next";
    case MediaButton::Previous:
        return "previous";
    }
    // Reached only by a value outside the cases above; on_button_pressed posts nothing for it.
    return {};
}

void on_button_pressed(MediaButton button) {
    const auto name = button_name(button);
    if (name.empty()) return;
    Json value = Json::object();
    value["button"] = name;
    bridge::emit(names::event::media, std::move(value));
}

void on_seek_requested(std::int64_t positionUs) {
    Json value = Json::object();
    value["button"] = "seek";
    // The division drops what is below a millisecond: 1999 µs becomes 1 ms.
    value["positionMs"] = positionUs / 1000;
    bridge::emit(names::event::media, std::move(value));
}

Opener MediaSession::default_opener() {
    return [](platform::MediaButtonHandler onButton, platform::MediaSeekHandler onSeek) {
        return platform::openMediaControls(std::move(onButton), std::move(onSeek));
    };
}

MediaSession::MediaSession(Opener open)
    : open_(std::move(open)),
      channel_("media-controls", [this](std::optional<platform::MediaInfo> message) {
          run_media_controls(std::move(message));
      }) {}

void MediaSession::update_media_session(std::optional<platform::MediaInfo> message) {
    channel_.send(std::move(message));
}

// One message on the thread: without controls (none yet, or the bus went away) it is dropped;
// a new title or subtitle is a full update, the same pair only changes the status (playing,
// position, length).
void MediaSession::run_media_controls(std::optional<platform::MediaInfo> message) {
    if (!controls_ || !controls_->connected()) {
        controls_.reset();
        // Newly opened controls know no title yet. Forgetting the old pair sends the next info
        // through show, even when its title is unchanged.
        shown_.reset();
        controls_ = open_(&on_button_pressed, &on_seek_requested);
        if (!controls_) return;
    }
    if (!message) {
        // Forgotten here too, so that the same title played again after a clear gets a full update
        // and not just a status.
        shown_.reset();
        controls_->clear();
        return;
    }
    if (shown_ && shown_->first == message->title && shown_->second == message->subtitle) {
        controls_->setStatus(*message);
        return;
    }
    controls_->show(*message);
    shown_.emplace(message->title, message->subtitle);
}

} // namespace vt::playback::smtc
