#include "core_remote.h"

#include <dlfcn.h>

namespace vt::host {

CoreRemote CoreRemote::bind(const std::string& library_path, std::string* error) {
  CoreRemote remote;
  // RTLD_GLOBAL is not needed: the interface's own dlopen of this path returns the same handle.
  void* library = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    if (error) *error = dlerror();
    return remote;
  }
  remote.start = reinterpret_cast<decltype(remote.start)>(dlsym(library, "vt_remote_start"));
  remote.input = reinterpret_cast<decltype(remote.input)>(dlsym(library, "vt_remote_input"));
  remote.device_change = reinterpret_cast<decltype(remote.device_change)>(dlsym(library, "vt_remote_device_change"));
  remote.appcommand = reinterpret_cast<decltype(remote.appcommand)>(dlsym(library, "vt_remote_appcommand"));
  return remote;
}

}  // namespace vt::host
