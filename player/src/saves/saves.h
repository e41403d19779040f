// The player's own files: the one atomic writer, PNG pictures, battery saves and save-state slots.
// Everything here runs on the player's main thread (the thread that calls the core), except the
// battery files' writes: the frame loop hands them to a worker of the BatterySaves record, so a
// slow disk's syncs never hold a frame.
#pragma once

#include "content/core_info.h"
#include "frontend/core.h"

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace vt::retro_player::saves {

// 0x00RRGGBB a pixel (the top byte ignored), rows from the top.
struct Picture {
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

using Rename = std::function<std::error_code(const std::filesystem::path& from,
                                             const std::filesystem::path& to)>;

// Writes "<name>.tmp" beside the target, syncs it, renames it over the target (15 tries 20 ms
// apart) and syncs the folder. When every rename fails the old target is kept, the temporary
// file removed and the last rename error returned.
tl::expected<void, std::error_code> write_atomic(const std::filesystem::path& path,
                                                 std::span<const std::uint8_t> bytes);
tl::expected<void, std::error_code> write_atomic(const std::filesystem::path& path,
                                                 std::span<const std::uint8_t> bytes,
                                                 const Rename& rename,
                                                 std::chrono::milliseconds pause);

// RGB8, the Sub filter on every row, zlib's fastest level; IHDR, IDAT and IEND only.
tl::expected<std::vector<std::uint8_t>, std::string> encode_png(const Picture& picture);
tl::expected<void, std::string> write_png(const std::filesystem::path& path,
                                          const Picture& picture);

// Quarter turns counter-clockwise (the two low bits count); a short buffer comes back unturned.
Picture rotate_pixels(std::span<const std::uint32_t> pixels, std::uint32_t width,
                      std::uint32_t height, unsigned quarter_turns);

// A battery or state file whole; nullopt and no error for a missing one, nullopt and the error for
// any other failure (a folder at the path, a failed read). Never throws.
std::optional<std::vector<std::uint8_t>> read_saved_file(const std::filesystem::path& path,
                                                         std::error_code& error);

// One memory area (save RAM, then the clock) and its file.
struct BatteryArea {
    unsigned id = 0;
    std::filesystem::path path;
    std::vector<std::uint8_t> last_written;
    bool unreadable = false; // the file exists but couldn't be read: never written this run
};

// How a battery file is written: write_atomic, or a stand-in of a test.
using FileWrite = std::function<tl::expected<void, std::error_code>(
    const std::filesystem::path& path, std::span<const std::uint8_t> bytes)>;

// The worker that writes and syncs the battery files, one file at a time in hand-over order,
// keeping only the newest bytes of a file still waiting; a write that failed is handed again by
// the next save. Its thread starts with the first hand-over and ends, its work done, with it.
class BatteryWriter;

struct BatterySaves {
    BatteryArea save_ram;
    BatteryArea clock;
    std::string state_dir;
    std::string game_path;
    std::optional<std::chrono::steady_clock::duration> interval;
    std::chrono::steady_clock::time_point deadline;
    std::shared_ptr<BatteryWriter> writer;
};

BatterySaves open(const std::string& save_dir, const std::string& state_dir,
                  const std::string& game_path, double autosave_seconds,
                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now(),
                  FileWrite write = {});
void load_memory(BatterySaves& saves, const frontend::LibretroCore& core);
// The changed areas handed to the writer, and back once they are on disk (the end of play).
void save_memory(BatterySaves& saves, const frontend::LibretroCore& core);
// At each deadline the changed areas are handed to the writer; it doesn't wait for the disk.
void autosave(BatterySaves& saves, const frontend::LibretroCore& core,
              std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
// Back once every area handed over so far is written (or failed).
void wait_written(BatterySaves& saves);

// The state file and, with a picture of width above 0, its thumbnail; true when the state file
// was written.
bool save_state(const BatterySaves& saves, const frontend::LibretroCore& core, std::uint32_t slot,
                const Picture& picture);

// The raw state, or the content of a "#RZIPv" and/or "RASTATE" container; nullopt when the bytes
// are not a state this player can read. state_size is the core's state size (0: unknown); it
// bounds the total a compressed container may announce.
std::optional<std::vector<std::uint8_t>> unpack_state(std::vector<std::uint8_t> bytes,
                                                      std::size_t state_size);

// Whether the core's information file lets run-ahead trust its states.
bool core_states_deterministic(const content::CoreInfo& info);

} // namespace vt::retro_player::saves

namespace vt::retro_player {
// true when the core accepted the slot's state; a file that is there but can't be read is logged
// ("couldn't read <path>: <reason>") and gives false, the core untouched.
bool read_state_file(const saves::BatterySaves& saves, const frontend::LibretroCore& core,
                     std::uint32_t slot);
} // namespace vt::retro_player
