/*
 * Resolves libmpv's entry points through the dynamic linker into a table of function pointers;
 * load_library makes one attempt on a given file, and process_library stores that attempt's result
 * for its callers.
 */
#include "pipwin/mpv_library.h"

#include <mpv/client.h>

#include <dlfcn.h>

#include <cstdlib>

namespace vt::pipwin {
namespace {

// F is deduced from the slot, so the pointer types declared in MpvLibrary must match libmpv's
// signatures: dlsym looks up the name alone.
template <class F> bool bind(void* lib, const char* name, F& slot) {
    slot = reinterpret_cast<F>(::dlsym(lib, name));
    return slot != nullptr;
}

} // namespace

LoadedLibrary load_library(const std::string& file) {
    // RTLD_NOW makes unresolved functions fail here rather than at a first call; RTLD_LOCAL keeps
    // the library's symbols out of later libraries' lookups.
    void* lib = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return tl::unexpected(std::string(kLibraryMissing));
    MpvLibrary m;
    // In this order; the first one missing makes the library too old.
    const bool bound = bind(lib, "mpv_create", m.create) &&
                       bind(lib, "mpv_initialize", m.initialize) &&
                       bind(lib, "mpv_set_option_string", m.set_option_string) &&
                       bind(lib, "mpv_set_property_string", m.set_property_string) &&
                       bind(lib, "mpv_get_property_string", m.get_property_string) &&
                       bind(lib, "mpv_command", m.command) && bind(lib, "mpv_free", m.free) &&
                       bind(lib, "mpv_wait_event", m.wait_event) &&
                       bind(lib, "mpv_terminate_destroy", m.terminate_destroy);
    if (!bound) {
        ::dlclose(lib);
        return tl::unexpected(std::string(kLibraryTooOld));
    }
    return m;
}

const LoadedLibrary& process_library() {
    static const LoadedLibrary* const library = [] {
        const char* file = std::getenv("VANTREL_LIBMPV");
        // A variable that is set but empty counts as unset.
        return new LoadedLibrary(load_library(file && *file ? file : kLibraryFile));
    }();
    return *library;
}

} // namespace vt::pipwin
