// The seven exports of libvantrel_core.so. They copy what they are given (invalid UTF-8
// replaced), hand the work to the runtime or the start-up, and never let a fault cross into C.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "remotes/raw_input.h"
#include "remotes/registration.h"
#include "runtime/utf8.h"
#include "startup/core_app.h"

#include <vantrel_core.h>

using namespace vt;

extern "C" {

void vt_register_poster(vt_poster poster) {
    bridge::set_poster(poster);
}

void vt_init(int64_t port, const char* data_dir, const char* cache_dir, const char* version) {
    try {
        bridge::set_port(port);
        startup::start(utf8::lossy(data_dir), utf8::lossy(cache_dir), utf8::lossy(version));
    } catch (...) {
        // vt_init reports nothing; a start-up that failed leaves the core not started.
    }
}

void vt_call(int64_t request, const char* name, const char* args_json) {
    try {
        dispatch::submit(request, name, args_json);
    } catch (...) {
        // Out of memory at the door: nothing can answer.
    }
}

// The remote-control exports run on the host's input thread. A fault inside gives the neutral
// answer; the remote layer's state stays usable.
void vt_remote_start(void) {
    try {
        remotes::start(remotes::raw_layer());
    } catch (...) {
    }
}

uint16_t vt_remote_input(const void* record, uint32_t size) {
    try {
        if (!record) return 0;
        return remotes::handle_raw_input(remotes::raw_layer(),
                                         {static_cast<const std::uint8_t*>(record), size});
    } catch (...) {
        return 0;
    }
}

void vt_remote_device_change(const char* description, int32_t arrived) {
    try {
        if (description) remotes::on_device_change(remotes::raw_layer(), description, arrived != 0);
    } catch (...) {
    }
}

bool vt_remote_appcommand(int32_t command) {
    try {
        return remotes::handle_app_command(remotes::raw_layer(), command);
    } catch (...) {
        return false;
    }
}

} // extern "C"
