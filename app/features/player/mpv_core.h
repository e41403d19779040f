#pragma once
// The shared libmpv handle of one player (see mpv_player.h). Only .cpp files include this.

#include "features/player/mpv_api.h"

#include <atomic>

namespace vt::player {

struct MpvHandle {
    explicit MpvHandle(mpv_handle* mpv) : mpv(mpv) {}
    ~MpvHandle() { mpv_api()->terminate_destroy(mpv); }
    MpvHandle(const MpvHandle&) = delete;
    MpvHandle& operator=(const MpvHandle&) = delete;
    mpv_handle* const mpv;
    // Render contexts alive on this handle. mpv's video output takes the render context when a
    // file starts; without one it fails and a video-only stream ends at once.
    std::atomic<int> renderers{0};
};

} // namespace vt::player
