/*
 * Looks up libmpv's functions by name and hands the players one table of pointers to them. The
 * lookup runs on whichever thread asks first, and later requests get the same table. The preload
 * only makes that first request early, so it may come before or after a player's own.
 */
#include "features/player/mpv_api.h"

#include <QThreadPool>

#include <dlfcn.h>

namespace vt::player {
namespace {

// F is deduced from the table's field, typed from mpv's own header, so the cast follows that
// declaration; the compiler can't check the name string.
template <class F> bool bind(void* library, const char* name, F& slot) {
    slot = reinterpret_cast<F>(::dlsym(library, name));
    return slot != nullptr;
}

const MpvApi* open_mpv() {
    // RTLD_NOW makes an unresolved symbol fail here, not in a later call.
    void* library = ::dlopen("libmpv.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static MpvApi api;
    // The chain stops at the first name not found, leaving the later fields null, so a partly
    // filled table is never handed out.
    const bool bound = bind(library, "mpv_create", api.create) &&
                       bind(library, "mpv_initialize", api.initialize) &&
                       bind(library, "mpv_terminate_destroy", api.terminate_destroy) &&
                       bind(library, "mpv_error_string", api.error_string) &&
                       bind(library, "mpv_request_log_messages", api.request_log_messages) &&
                       bind(library, "mpv_observe_property", api.observe_property) &&
                       bind(library, "mpv_set_option", api.set_option) &&
                       bind(library, "mpv_set_option_string", api.set_option_string) &&
                       bind(library, "mpv_set_wakeup_callback", api.set_wakeup_callback) &&
                       bind(library, "mpv_wait_event", api.wait_event) &&
                       bind(library, "mpv_command_async", api.command_async) &&
                       bind(library, "mpv_set_property_async", api.set_property_async) &&
                       bind(library, "mpv_get_property_async", api.get_property_async) &&
                       bind(library, "mpv_render_context_create", api.render_context_create) &&
                       bind(library, "mpv_render_context_free", api.render_context_free) &&
                       bind(library, "mpv_render_context_get_info", api.render_context_get_info) &&
                       bind(library, "mpv_render_context_render", api.render_context_render) &&
                       bind(library, "mpv_render_context_set_update_callback",
                            api.render_context_set_update_callback) &&
                       bind(library, "mpv_render_context_update", api.render_context_update);
    return bound ? &api : nullptr;
}

} // namespace

const MpvApi* mpv_api() {
    // A null is kept too: a failed open isn't tried again.
    static const MpvApi* const api = open_mpv();
    return api;
}

void preload_mpv() {
    QThreadPool::globalInstance()->start([] { mpv_api(); });
}

} // namespace vt::player
