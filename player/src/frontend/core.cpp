/*
 * Loads a libretro core from a shared library, wires the player's callbacks into it and hands back
 * a record that owns it. bind_core_symbols does the loading in steps, with a local Module owning
 * the library until the last entry point is found; then ownership passes to the LibretroCore.
 * load_game comes after that and notes success in game_loaded, which close_core reads to decide
 * whether to unload. The record can be moved but not copied, and a null module marks one that owns
 * nothing.
 */
#include "frontend/core.h"

#include "base/text.h"
#include "frontend/callbacks.h"
#include "frontend/state.h"
#include "log/log.h"

#include <dlfcn.h>

#include <algorithm>
#include <utility>

namespace vt::retro_player::frontend {

namespace {

// Copies the core's text into a string of our own; null becomes an empty string.
std::string copy_text(const char* text) {
    return text ? retro_common::text::lossy_utf8(text) : std::string();
}

// Splits on '|' and drops parts that are empty once trimmed: "NES| fds||" gives "nes" and "fds". A
// null list gives no extensions.
std::vector<std::string> split_extensions(const char* list) {
    std::vector<std::string> out;
    std::string_view rest = list ? std::string_view(list) : std::string_view();
    while (!rest.empty()) {
        const auto bar = rest.find('|');
        const std::string part = retro_common::text::lossy_utf8(rest.substr(0, bar));
        std::string trimmed = text::ascii_lower(text::trim(part));
        if (!trimmed.empty()) out.push_back(std::move(trimmed));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    return out;
}

// The module until it is handed over; frees it on every early return.
struct Module {
    void* handle = nullptr;
    void (*deinit)() = nullptr; // set once retro_init has run
    // The core's own code runs in deinit, so it has to come before dlclose unmaps it.
    ~Module() {
        if (deinit) deinit();
        if (handle) dlclose(handle);
    }
};

// Writes null to out when the symbol is missing, so callers must check the result before they call
// through it.
template <typename F> bool find(void* module, const char* name, F& out) {
    void* symbol = dlsym(module, name);
    out = reinterpret_cast<F>(symbol);
    return symbol != nullptr;
}

} // namespace

LibretroCore::LibretroCore(LibretroCore&& other) noexcept {
    *this = std::move(other);
}

LibretroCore& LibretroCore::operator=(LibretroCore&& other) noexcept {
    if (this != &other) {
        // Releases the core held so far before its pointers are overwritten. For the move
        // constructor the members still have their defaults, so this does nothing.
        close_core(*this);
        info = std::move(other.info);
        retro_deinit = other.retro_deinit;
        retro_run = other.retro_run;
        retro_unload_game = other.retro_unload_game;
        retro_get_system_av_info = other.retro_get_system_av_info;
        retro_set_controller_port_device = other.retro_set_controller_port_device;
        retro_serialize_size = other.retro_serialize_size;
        retro_serialize = other.retro_serialize;
        retro_unserialize = other.retro_unserialize;
        retro_load_game = other.retro_load_game;
        retro_get_memory_data = other.retro_get_memory_data;
        retro_get_memory_size = other.retro_get_memory_size;
        retro_cheat_reset = other.retro_cheat_reset;
        retro_cheat_set = other.retro_cheat_set;
        // Only the handle and the loaded flag are taken away from the source. Its function
        // pointers stay set, but close_core returns at once on a null module and doesn't call
        // them.
        module = std::exchange(other.module, nullptr);
        game_loaded = std::exchange(other.game_loaded, false);
    }
    return *this;
}

LibretroCore::~LibretroCore() {
    close_core(*this);
}

// Unload, deinitialise, then free: the first two run code inside the library. A second call finds
// a null module and does nothing.
void close_core(LibretroCore& core) {
    if (!core.module) return;
    if (core.game_loaded && core.retro_unload_game) core.retro_unload_game();
    core.game_loaded = false;
    if (core.retro_deinit) core.retro_deinit();
    core.info = {};
    dlclose(std::exchange(core.module, nullptr));
}

std::string unloadable_core_text(std::string_view path) {
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is kept.
    // "/cores/fceumm_libretro.so" becomes "fceumm_libretro.so", then "fceumm_libretro", then
    // "fceumm" once the 9 characters of "_libretro" are cut.
    std::string name(path.substr(path.find_last_of('/') + 1));
    // Cuts at the first dot, but not at a leading one, which would leave an empty name.
    if (const auto dot = name.find('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    if (name.ends_with("_libretro") && name.size() > 9) name.resize(name.size() - 9);
    return "Couldn't load the emulator " + name +
           ". Get it again from the Online Updater, or remove it.";
}

tl::expected<LibretroCore, std::string> bind_core_symbols(const std::string& path) {
    const auto missing = [&](const char* name) {
        return tl::unexpected(path + " isn't a libretro core (no " + name + ")");
    };
    Module module;
    // Clears an older error, so the text read after a failed dlopen belongs to this call.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here instead of in the middle of a game; RTLD_LOCAL
    // keeps the core's symbols from resolving references in libraries loaded later.
    module.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module.handle) {
        const char* text = dlerror();
        std::string reason = text ? copy_text(text) : std::string("dlopen failed");
        // The loader's words and the file's place are for the log; the user hears which
        // emulator it is and what to do about it.
        log::write_line("Couldn't load the emulator " + path + ": " + reason);
        return tl::unexpected(unloadable_core_text(path));
    }
    void* m = module.handle;

    unsigned (*api_version)() = nullptr;
    if (!find(m, "retro_api_version", api_version)) return missing("retro_api_version");
    if (api_version() != RETRO_API_VERSION)
        return tl::unexpected(std::string("The emulator uses a libretro version the player "
                                          "doesn't know."));

    void (*get_system_info)(retro_system_info*) = nullptr;
    if (!find(m, "retro_get_system_info", get_system_info)) return missing("retro_get_system_info");
    retro_system_info raw{};
    get_system_info(&raw);
    // Its module stays null until the end, so on an early return this record's destructor does
    // nothing and Module alone frees the library.
    LibretroCore core;
    core.info.library_name = copy_text(raw.library_name);
    core.info.library_version = copy_text(raw.library_version);
    core.info.valid_extensions = split_extensions(raw.valid_extensions);
    core.info.need_fullpath = raw.need_fullpath;
    core.info.block_extract = raw.block_extract;

    {
        // The values are loaded before retro_set_environment, as the core may ask for its options
        // from that call on. The block ends the lock first, because environment_callback takes it
        // too.
        auto state = lock_state();
        if (state) core_options::load_values(state->options, core.info.library_name);
    }

    void (*set_environment)(retro_environment_t) = nullptr;
    void (*set_video)(retro_video_refresh_t) = nullptr;
    void (*set_sample)(retro_audio_sample_t) = nullptr;
    void (*set_batch)(retro_audio_sample_batch_t) = nullptr;
    void (*set_poll)(retro_input_poll_t) = nullptr;
    void (*set_input)(retro_input_state_t) = nullptr;
    void (*init)() = nullptr;
    if (!find(m, "retro_set_environment", set_environment)) return missing("retro_set_environment");
    set_environment(environment_callback);
    if (!find(m, "retro_set_video_refresh", set_video)) return missing("retro_set_video_refresh");
    set_video(video_refresh_callback);
    if (!find(m, "retro_set_audio_sample", set_sample)) return missing("retro_set_audio_sample");
    set_sample(audio_sample_callback);
    if (!find(m, "retro_set_audio_sample_batch", set_batch))
        return missing("retro_set_audio_sample_batch");
    set_batch(audio_sample_batch_callback);
    if (!find(m, "retro_set_input_poll", set_poll)) return missing("retro_set_input_poll");
    set_poll(input_poll_callback);
    if (!find(m, "retro_set_input_state", set_input)) return missing("retro_set_input_state");
    set_input(input_state_callback);
    if (!find(m, "retro_init", init)) return missing("retro_init");
    // retro_deinit is looked up first so that a core whose retro_init ran (and may have started
    // threads) is deinitialised before it is freed on a later failure.
    if (!find(m, "retro_deinit", core.retro_deinit)) return missing("retro_deinit");
    init();
    // Set only once init has returned, so a missing symbol below deinitialises the core and one
    // above doesn't.
    module.deinit = core.retro_deinit;

// Uses one name for both the exported symbol and the member it fills, and returns from
// bind_core_symbols when the symbol is missing.
#define VT_BIND(name)                                                                              \
    if (!find(m, #name, core.name)) return missing(#name)
    VT_BIND(retro_run);
    VT_BIND(retro_unload_game);
    VT_BIND(retro_get_system_av_info);
    VT_BIND(retro_set_controller_port_device);
    VT_BIND(retro_serialize_size);
    VT_BIND(retro_serialize);
    VT_BIND(retro_unserialize);
    VT_BIND(retro_load_game);
    VT_BIND(retro_get_memory_data);
    VT_BIND(retro_get_memory_size);
    VT_BIND(retro_cheat_reset);
    VT_BIND(retro_cheat_set);
#undef VT_BIND

    // Ownership passes to the record here; both Module fields are cleared so its destructor
    // neither deinitialises nor frees the core.
    core.module = std::exchange(module.handle, nullptr);
    module.deinit = nullptr;
    return core;
}

tl::expected<void, std::string> load_game(LibretroCore& core, const std::string& game_path,
                                          std::optional<std::span<const std::uint8_t>> data) {
    // The core gets the path as a C string, which would end early at an embedded zero byte.
    if (game_path.find('\0') != std::string::npos)
        return tl::unexpected(std::string("Bad file name"));
    const std::string path = retro_common::text::lossy_utf8(game_path);
    retro_game_info game{};
    game.path = path.c_str();
    game.data = data ? data->data() : nullptr;
    game.size = data ? data->size() : 0;
    game.meta = nullptr;
    if (!core.retro_load_game(&game))
        return tl::unexpected(
            std::string("The emulator couldn't open this game (a bad or unsupported file?)."));
    // Set only after the core accepted the game, so close_core doesn't unload one that failed to
    // load.
    core.game_loaded = true;
    for (unsigned port = 0; port < 4; ++port)
        core.retro_set_controller_port_device(port, RETRO_DEVICE_JOYPAD);
    return {};
}

} // namespace vt::retro_player::frontend
