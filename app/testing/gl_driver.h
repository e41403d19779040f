#pragma once
// For the tests that draw with Mesa's software OpenGL: under the sanitizers, the leak report
// at exit names what the driver still holds only while the driver is mapped, and the GLX
// loader unmaps it first. Pinning the loaded drivers keeps their frames named, and so within
// reach of the suppression that names the driver (cmake/lsan.supp).

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace vt::testing {

inline void keepGlDriversLoaded() {
#if defined(__SANITIZE_ADDRESS__)
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                static_cast<std::vector<std::string>*>(found)->push_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    // Outside the walk, which holds the loader's lock.
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

} // namespace vt::testing
