#include "core_remote.h"

#include "vantrel_core_loader.h"

namespace vt::host {

CoreRemote CoreRemote::bind(const std::string& library_path, std::string* error) {
    CoreRemote remote;
    // RTLD_GLOBAL is not needed: the interface's own dlopen of this path returns the same handle.
    const core_loader::Exports core = core_loader::load(library_path, RTLD_NOW | RTLD_LOCAL);
    if (!core.module) {
        if (error) *error = core.missing;
        return remote;
    }
    remote.start = core.remote_start;
    remote.input = core.remote_input;
    remote.device_change = core.remote_device_change;
    remote.appcommand = core.remote_appcommand;
    return remote;
}

} // namespace vt::host
