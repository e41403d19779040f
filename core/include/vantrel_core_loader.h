// Binds the core library's seven exports from a loaded module, for the programs that dlopen it
// (the interface, the host, the tests and the benchmarks). Header-only, so each of them uses the
// same signatures as the C header without linking the core.
#pragma once

#include "vantrel_core.h"

#include <dlfcn.h>

#include <string>

namespace vt::core_loader {

// Every member is null until bound; `bind` leaves a missing export null and says which in
// `missing`.
struct Exports {
    decltype(&vt_register_poster) register_poster = nullptr;
    decltype(&vt_init) init = nullptr;
    decltype(&vt_call) call = nullptr;
    decltype(&vt_remote_start) remote_start = nullptr;
    decltype(&vt_remote_input) remote_input = nullptr;
    decltype(&vt_remote_device_change) remote_device_change = nullptr;
    decltype(&vt_remote_appcommand) remote_appcommand = nullptr;
    void* module = nullptr;
    std::string
        missing; // first export not found, or the loader's error when the module didn't load
};

namespace detail {
template <class F> bool bind_one(void* module, F& fn, const char* name, std::string& missing) {
    dlerror();
    fn = reinterpret_cast<F>(dlsym(module, name));
    if (!fn && missing.empty()) missing = name;
    return fn != nullptr;
}
} // namespace detail

// Binds from a module already opened with dlopen.
inline Exports bind(void* module) {
    Exports e;
    e.module = module;
    if (!module) return e;
    detail::bind_one(module, e.register_poster, "vt_register_poster", e.missing);
    detail::bind_one(module, e.init, "vt_init", e.missing);
    detail::bind_one(module, e.call, "vt_call", e.missing);
    detail::bind_one(module, e.remote_start, "vt_remote_start", e.missing);
    detail::bind_one(module, e.remote_input, "vt_remote_input", e.missing);
    detail::bind_one(module, e.remote_device_change, "vt_remote_device_change", e.missing);
    detail::bind_one(module, e.remote_appcommand, "vt_remote_appcommand", e.missing);
    return e;
}

// Opens the library at `path` (never closed: the core keeps threads running for the process's life)
// and binds it. A module that doesn't load leaves `module` null and the loader's text in `missing`.
inline Exports load(const std::string& path, int flags = RTLD_NOW | RTLD_LOCAL) {
    void* module = dlopen(path.c_str(), flags);
    if (!module) {
        Exports e;
        const char* why = dlerror();
        e.missing = why ? why : "the core library didn't load";
        return e;
    }
    return bind(module);
}

} // namespace vt::core_loader
