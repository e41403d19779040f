// Multi-disc games through the core's disk-control interface: the disc list for the pause
// screen, changing discs, and the last disc remembered in "<saveDir>/<game stem>.ldci"
// (RetroArch's disk index file: {"image_index":N,"image_path":"…"} on one line).
//
// Main thread only. The interface is copied out of the callback state and the lock released
// before any of its functions is called: a core may call the environment from inside them.
#pragma once

#include <libretro.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::retro_player::frontend {

struct DiscStatus {
    std::vector<std::string> labels; // empty for fewer than two discs
    std::uint32_t index = 0;
    bool operator==(const DiscStatus&) const = default;
};

DiscStatus disc_status();

struct DiscChange {
    bool ok = false;
    std::string text; // "Disc 2 of 3 inserted." or the reason it failed
};
DiscChange change_disc(std::uint32_t index, std::string_view save_dir, std::string_view rom);

// Before retro_load_game: the remembered disc through set_initial_image.
void restore_disc_index(std::string_view save_dir, std::string_view rom);
void save_disc_index(std::string_view save_dir, std::string_view rom,
                     retro_get_image_index_t get_image_index,
                     retro_get_image_path_t get_image_path);
std::string disc_index_path(std::string_view save_dir, std::string_view rom);
// The core's text for the disc (at most 512 bytes), or nothing.
std::optional<std::string> disc_label(retro_get_image_label_t function, unsigned index);

// The remembered disc of a ".ldci" text: index and path (0 and "" when the file says nothing
// usable).
struct DiscIndex {
    std::uint32_t index = 0;
    std::string path;
    bool operator==(const DiscIndex&) const = default;
};
std::optional<DiscIndex> parse_disc_index(std::string_view text);
// The file's one compact line, without a line feed.
std::string disc_index_line(const DiscIndex& disc);

} // namespace vt::retro_player::frontend
