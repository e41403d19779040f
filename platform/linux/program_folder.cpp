/*
 * Finds the folder of the loaded module that contains this code, with symbolic links resolved; any
 * failure gives an empty path.
 */
#include "platform/program_folder.h"

#include <dlfcn.h>

namespace vt::platform {

std::filesystem::path module_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&module_folder), &info) == 0 || !info.dli_fname ||
        !*info.dli_fname)
        return {};
    std::error_code ec;
    auto file = std::filesystem::canonical(info.dli_fname, ec);
    if (ec) return {};
    return file.parent_path();
}

} // namespace vt::platform
