#include "platform/runtime_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace vt::platform {
namespace {

namespace fs = std::filesystem;

// A folder of ours: creates it 0700 when missing; accepts it only when it is a real folder
// owned by this user, and takes group and other access away if someone added it.
bool own_private_folder(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

std::optional<fs::path> env_dir(const char* name) {
    const char* v = std::getenv(name);
    if (!v || v[0] != '/') return std::nullopt;
    return fs::path(v);
}

} // namespace

std::optional<fs::path> private_runtime_folder() {
    if (auto runtime = env_dir("XDG_RUNTIME_DIR")) {
        fs::path dir = *runtime / "vantrel";
        if (own_private_folder(dir)) return dir;
    }
    fs::path tmp = env_dir("TMPDIR").value_or(fs::path("/tmp"));
    fs::path dir = tmp / ("vantrel-" + std::to_string(::geteuid()));
    if (own_private_folder(dir)) return dir;
    return std::nullopt;
}

} // namespace vt::platform
