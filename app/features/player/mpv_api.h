#pragma once
// libmpv's entry points as the players use them, bound from the library file at run time. The
// library brings its decoders and their own libraries with it (some 170 files): linked into the
// interface, loading and relocating them held up every start by about a tenth of a second
// before the first screen. Only .cpp files include this.

#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace vt::player {

struct MpvApi {
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_set_option) set_option = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_get_property_async) get_property_async = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
    decltype(&::mpv_render_context_get_info) render_context_get_info = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback =
        nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
};

// The process's libmpv, opened by the first caller (callers meanwhile wait) and never closed;
// null when the file doesn't open or lacks an entry point.
const MpvApi* mpv_api();

// Opens it on a thread of the global pool, so that the first player doesn't wait for it.
void preload_mpv();

} // namespace vt::player
