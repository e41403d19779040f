// AV1 decoding through VA-API. libva is opened at run time: a machine without it (or without a
// VA driver) simply answers no.
#include "gpu_internal.h"

#include <va/va.h>
#include <va/va_drm.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace vt::platform::detail {
namespace {

// The libva functions used here, typed from its headers without linking to it. va_api hands out a
// table only when every pointer is filled, so callers need no null checks of their own.
struct VaApi {
    decltype(&vaGetDisplayDRM) get_display;
    decltype(&vaInitialize) initialize;
    decltype(&vaTerminate) terminate;
    decltype(&vaMaxNumProfiles) max_profiles;
    decltype(&vaQueryConfigProfiles) query_profiles;
    decltype(&vaMaxNumEntrypoints) max_entrypoints;
    decltype(&vaQueryConfigEntrypoints) query_entrypoints;
    decltype(&vaSetErrorCallback) set_error_callback;
    decltype(&vaSetInfoCallback) set_info_callback;
};

template <class F> bool load(void* lib, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

// Opened once and kept: the libraries stay loaded for the process.
const VaApi* va_api() {
    // A function-local static is initialised once even when threads race here. A null result is
    // kept too, so a failed load is not tried again.
    static const VaApi* api = []() -> const VaApi* {
        void* drm = dlopen("libva-drm.so.2", RTLD_NOW | RTLD_LOCAL);
        void* va = dlopen("libva.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!drm || !va) return nullptr;
        auto* a = new VaApi{};
        bool ok = load(drm, "vaGetDisplayDRM", a->get_display) &&
                  load(va, "vaInitialize", a->initialize) &&
                  load(va, "vaTerminate", a->terminate) &&
                  load(va, "vaMaxNumProfiles", a->max_profiles) &&
                  load(va, "vaQueryConfigProfiles", a->query_profiles) &&
                  load(va, "vaMaxNumEntrypoints", a->max_entrypoints) &&
                  load(va, "vaQueryConfigEntrypoints", a->query_entrypoints) &&
                  load(va, "vaSetErrorCallback", a->set_error_callback) &&
                  load(va, "vaSetInfoCallback", a->set_info_callback);
        if (!ok) {
            delete a;
            return nullptr;
        }
        return a;
    }();
    return api;
}

// Takes the place of libva's default callbacks, which print its messages.
void quiet(void*, const char*) {}

bool offers_av1_vld(const VaApi& va, VADisplay display) {
    // The maximum sizes the buffer and the query reports how many entries it wrote. A negative
    // maximum gives an empty list, and the clamp keeps the count inside the buffer: room for 20
    // and a count of 12 leaves 12.
    std::vector<VAProfile> profiles(std::max(va.max_profiles(display), 0));
    int count = 0;
    if (va.query_profiles(display, profiles.data(), &count) != VA_STATUS_SUCCESS) return false;
    profiles.resize(std::clamp<int>(count, 0, int(profiles.size())));
    if (std::find(profiles.begin(), profiles.end(), VAProfileAV1Profile0) == profiles.end())
        return false;
    // A listed profile is not enough, since a driver may offer it for encoding alone; VLD is the
    // entry point that decodes a whole bitstream.
    std::vector<VAEntrypoint> entrypoints(std::max(va.max_entrypoints(display), 0));
    count = 0;
    if (va.query_entrypoints(display, VAProfileAV1Profile0, entrypoints.data(), &count) !=
        VA_STATUS_SUCCESS)
        return false;
    entrypoints.resize(std::clamp<int>(count, 0, int(entrypoints.size())));
    return std::find(entrypoints.begin(), entrypoints.end(), VAEntrypointVLD) != entrypoints.end();
}

} // namespace

bool vaapi_decodes_av1(const std::filesystem::path& render_node) {
    const VaApi* va = va_api();
    if (!va) return false;
    // The display works through this descriptor, so it is closed only after terminate.
    int fd = open(render_node.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    bool yes = false;
    if (VADisplay display = va->get_display(fd)) {
        // Set before initialize, which loads the driver and would already print messages.
        va->set_error_callback(display, quiet, nullptr);
        va->set_info_callback(display, quiet, nullptr);
        int major = 0, minor = 0;
        if (va->initialize(display, &major, &minor) == VA_STATUS_SUCCESS) {
            yes = offers_av1_vld(*va, display);
            va->terminate(display);
        }
    }
    close(fd);
    return yes;
}

} // namespace vt::platform::detail
