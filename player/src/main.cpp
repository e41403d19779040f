// vantrel-retro: the retro player that the core starts for each game, benchmark and options
// probe. The options probe runs in this program; the modes that load a game ("play",
// "headless") and every other command line live in vantrel-retro-modes.so beside it, loaded
// only for them: a probe then starts without the window, sound, OpenGL, shader compiler and
// archive libraries, which were most of its time (about 60 libraries' relocations).
#include "entry/player_main.h"
#include "headless/options.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace entry = vt::retro_player::entry;

constexpr std::array<entry::ModeRow, 1> kOptionsOnly{{
    {"options",
     [](const vt::retro_common::Launch& launch, const entry::Arguments&) {
         return vt::retro_player::headless::options(launch);
     }},
}};

// This program's folder, with its slash; empty when /proc is unreadable.
std::string own_folder() {
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "options")
        entry::player_main(argc, argv, kOptionsOnly);
    const std::string module = own_folder() + "vantrel-retro-modes.so";
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Main = void (*)(int, char**);
    Main run = handle ? reinterpret_cast<Main>(::dlsym(handle, "vt_retro_player_main")) : nullptr;
    if (!run) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "can't load %s: %s\n", module.c_str(), why ? why : "no entry");
        return 2;
    }
    run(argc, argv); // never returns
    std::_Exit(2);
}
