// Battery saves: the save RAM and clock areas and their ".srm" and ".rtc" files.
#include "saves/saves.h"

#include "log/log.h"

#include <retro_common/paths.h>

#include <libretro.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace vt::retro_player::saves {
namespace fs = std::filesystem;

namespace {

std::span<std::uint8_t> area_memory(const frontend::LibretroCore& core, unsigned id) {
    if (!core.retro_get_memory_size || !core.retro_get_memory_data) return {};
    const std::size_t size = core.retro_get_memory_size(id);
    auto* data = static_cast<std::uint8_t*>(core.retro_get_memory_data(id));
    if (size == 0 || !data) return {};
    return {data, size};
}

// The whole file; nullopt and no error for a missing one.
std::optional<std::vector<std::uint8_t>> read_file(const fs::path& path, std::error_code& error) {
    error.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) error = {errno, std::system_category()};
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = {errno, std::system_category()};
            ::close(fd);
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

void load_area(BatteryArea& area, const frontend::LibretroCore& core) {
    const auto memory = area_memory(core, area.id);
    if (memory.empty()) return;
    std::error_code error;
    if (const auto bytes = read_file(area.path, error)) {
        const std::size_t n = std::min(bytes->size(), memory.size());
        std::memcpy(memory.data(), bytes->data(), n);
        log::write_line("loaded " + area.path.string() + " (" + std::to_string(n) + " bytes)");
    } else if (error) {
        // Writing this area later would replace the user's save with the core's blank memory.
        log::write_line("couldn't read " + area.path.string() + ": " + error.message());
        area.unreadable = true;
    }
    area.last_written.assign(memory.begin(), memory.end());
}

void save_area(BatteryArea& area, const frontend::LibretroCore& core) {
    if (area.unreadable) return;
    const auto memory = area_memory(core, area.id);
    if (memory.empty()) return;
    if (std::ranges::equal(memory, area.last_written)) return;
    if (auto written = write_atomic(area.path, memory); !written) {
        log::write_line("couldn't write " + area.path.string() + ": " + written.error().message());
        return;
    }
    area.last_written.assign(memory.begin(), memory.end());
}

} // namespace

BatterySaves open(const std::string& save_dir, const std::string& state_dir,
                  const std::string& game_path, double autosave_seconds,
                  std::chrono::steady_clock::time_point now) {
    const std::string stem = retro_common::game_stem(game_path);
    BatterySaves saves;
    saves.save_ram = {RETRO_MEMORY_SAVE_RAM, retro_common::join_path(save_dir, stem + ".srm"), {}};
    saves.clock = {RETRO_MEMORY_RTC, retro_common::join_path(save_dir, stem + ".rtc"), {}};
    saves.state_dir = state_dir;
    saves.game_path = game_path;
    // Above a year is treated as no autosave, which keeps the deadline inside the clock's range.
    if (autosave_seconds > 0 && autosave_seconds <= 365.0 * 24 * 3600) {
        saves.interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(autosave_seconds));
        saves.deadline = now + *saves.interval;
    } else {
        saves.deadline = now;
    }
    return saves;
}

void load_memory(BatterySaves& saves, const frontend::LibretroCore& core) {
    load_area(saves.save_ram, core);
    load_area(saves.clock, core);
}

void save_memory(BatterySaves& saves, const frontend::LibretroCore& core) {
    save_area(saves.save_ram, core);
    save_area(saves.clock, core);
}

void autosave(BatterySaves& saves, const frontend::LibretroCore& core,
              std::chrono::steady_clock::time_point now) {
    if (!saves.interval || now < saves.deadline) return;
    saves.deadline = now + *saves.interval;
    save_memory(saves, core);
}

} // namespace vt::retro_player::saves
