#pragma once
// The shared libmpv handle of one player (see mpv_player.h). Only .cpp files include this.

#include <mpv/client.h>

namespace vt::player {

struct MpvHandle {
    explicit MpvHandle(mpv_handle* mpv) : mpv(mpv) {}
    ~MpvHandle() { mpv_terminate_destroy(mpv); }
    MpvHandle(const MpvHandle&) = delete;
    MpvHandle& operator=(const MpvHandle&) = delete;
    mpv_handle* const mpv;
};

} // namespace vt::player
