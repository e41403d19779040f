// One loaded libretro core: its system information and the entry points the player calls.
// bind_core_symbols loads, checks and initialises it (after init_state, since the core calls the
// environment callback from retro_set_environment on); the record's destructor releases it.
#pragma once

#include <libretro.h>
#include <tl/expected.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vt::retro_player::frontend {

struct SystemInfo {
    std::string library_name;
    std::string library_version;
    std::vector<std::string> valid_extensions; // trimmed, lower-cased, no empty parts
    bool need_fullpath = false;
    bool block_extract = false;
};

struct LibretroCore {
    SystemInfo info;
    void (*retro_deinit)() = nullptr;
    void (*retro_run)() = nullptr;
    void (*retro_unload_game)() = nullptr;
    void (*retro_get_system_av_info)(retro_system_av_info*) = nullptr;
    void (*retro_set_controller_port_device)(unsigned, unsigned) = nullptr;
    std::size_t (*retro_serialize_size)() = nullptr;
    bool (*retro_serialize)(void*, std::size_t) = nullptr;
    bool (*retro_unserialize)(const void*, std::size_t) = nullptr;
    bool (*retro_load_game)(const retro_game_info*) = nullptr;
    void* (*retro_get_memory_data)(unsigned) = nullptr;
    std::size_t (*retro_get_memory_size)(unsigned) = nullptr;
    void (*retro_cheat_reset)() = nullptr;
    void (*retro_cheat_set)(unsigned, bool, const char*) = nullptr;
    void* module = nullptr; // dlopen's handle
    bool game_loaded = false;

    LibretroCore() = default;
    LibretroCore(LibretroCore&& other) noexcept;
    LibretroCore& operator=(LibretroCore&& other) noexcept;
    LibretroCore(const LibretroCore&) = delete;
    LibretroCore& operator=(const LibretroCore&) = delete;
    ~LibretroCore(); // frontend::close_core
};

// The loaded, initialised core, or the message: unloadable_core_text (the loader's reason goes
// to the log), "<path> isn't a libretro core (no <entry point>)", or the interface-version
// message.
tl::expected<LibretroCore, std::string> bind_core_symbols(const std::string& path);

// "Couldn't load the emulator fceumm. Get it again from the Online Updater, or remove it." for
// ".../fceumm_libretro.so".
std::string unloadable_core_text(std::string_view path);

// retro_load_game with the path (and the bytes, for a core that doesn't need a path; the core
// copies what it keeps), then the joypad on ports 0 to 3.
tl::expected<void, std::string> load_game(LibretroCore& core, const std::string& game_path,
                                          std::optional<std::span<const std::uint8_t>> data);

// Unloads the game if one is loaded, deinitialises and frees the core; the callback state stays.
void close_core(LibretroCore& core);

} // namespace vt::retro_player::frontend
