#pragma once
// What a frame-timing bench of the interface sets before it makes its application: one thread
// renders and reports its frames, so each figure reads one clock in order, and the window's
// buffers are the ones the program chooses.
#include "frame_timing.h"
#include "scene_buffers.h"

#include <QByteArray>

namespace vt::bench {

inline void renderAsTheProgram() {
    qputenv("QSG_RENDER_LOOP", "basic");
    host::choose_scene_buffers(host::draws_in_software());
}

} // namespace vt::bench
