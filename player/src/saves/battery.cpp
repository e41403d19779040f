// Battery saves: the save RAM and clock areas and their ".srm" and ".rtc" files.
#include "saves/saves.h"

#include "log/log.h"

#include <base/files.h>
#include <base/paths.h>

#include <libretro.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace vt::retro_player::saves {
namespace fs = std::filesystem;

namespace {

// Keeps a game's battery memory and its two files in step. Loading copies each file into the
// core's memory and remembers the result; a later save compares the live memory with that copy and
// hands only a changed area to a background writer. load_memory has to come before the first save:
// with an empty remembered copy, the core's fresh memory would count as changed and replace the
// file. The core is called on the caller's thread alone, as the writer receives its own copy of
// the bytes. Write failures travel back through a set of paths that the next save consults.
std::span<std::uint8_t> area_memory(const frontend::LibretroCore& core, unsigned id) {
    if (!core.retro_get_memory_size || !core.retro_get_memory_data) return {};
    const std::size_t size = core.retro_get_memory_size(id);
    auto* data = static_cast<std::uint8_t*>(core.retro_get_memory_data(id));
    if (size == 0 || !data) return {};
    return {data, size};
}

void load_area(BatteryArea& area, const frontend::LibretroCore& core) {
    const auto memory = area_memory(core, area.id);
    if (memory.empty()) return;
    std::error_code error;
    if (const auto bytes = read_saved_file(area.path, error)) {
        // The shorter side sets the length: an 8192-byte file in a 32768-byte area fills the first
        // 8192 bytes and leaves the rest as the core set it.
        const std::size_t n = std::min(bytes->size(), memory.size());
        std::memcpy(memory.data(), bytes->data(), n);
        log::write_line("loaded " + area.path.string() + " (" + std::to_string(n) + " bytes)");
    } else if (error) {
        // Writing this area later would replace the user's save with the core's blank memory.
        log::write_line("couldn't read " + area.path.string() + ": " + error.message());
        area.unreadable = true;
    }
    // Taken from memory after the load, so a game that never touches its save causes no write.
    area.last_written.assign(memory.begin(), memory.end());
}

} // namespace

std::optional<std::vector<std::uint8_t>> read_saved_file(const fs::path& path,
                                                         std::error_code& error) {
    error.clear();
    auto bytes = retro_common::read_bytes(path.string());
    if (bytes) return std::move(*bytes);
    // A missing file or folder is the normal first run and leaves error clear; load_area blocks
    // later writes only when error is set.
    if (bytes.error() != ENOENT && bytes.error() != ENOTDIR)
        error = {bytes.error(), std::system_category()};
    return std::nullopt;
}

class BatteryWriter {
  public:
    explicit BatteryWriter(FileWrite write) : write_(std::move(write)) {}
    ~BatteryWriter() {
        {
            // Set under the lock, so the worker can't check its wait condition, miss the flag and
            // then sleep through the notification.
            std::lock_guard guard(m_);
            stop_ = true;
        }
        wake_.notify_all();
        // Joining waits for the queue to drain, since run() returns only once nothing is pending.
        // A writer that was never handed anything has no thread to join.
        if (thread_.joinable()) thread_.join();
    }
    BatteryWriter(const BatteryWriter&) = delete;
    BatteryWriter& operator=(const BatteryWriter&) = delete;

    // The newest bytes of path; an older hand-over of it still waiting is dropped.
    void hand(const fs::path& path, std::span<const std::uint8_t> bytes) {
        {
            std::lock_guard guard(m_);
            // The file being written has already left the queue, so newer bytes for it become a
            // new entry and the write in progress keeps its own.
            auto waiting = std::find_if(pending_.begin(), pending_.end(),
                                        [&](const auto& p) { return p.first == path; });
            if (waiting != pending_.end())
                waiting->second.assign(bytes.begin(), bytes.end());
            else
                pending_.emplace_back(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            // Started at most once: the thread stays joinable until the destructor. It blocks on
            // m_ until this hand-over releases it.
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        }
        wake_.notify_all();
    }
    // Whether the last write of path failed (and forgets it): the caller hands it again.
    bool take_failed(const fs::path& path) {
        std::lock_guard guard(m_);
        return failed_.erase(path) > 0;
    }
    void wait_idle() {
        std::unique_lock lock(m_);
        // An empty queue isn't enough, because the last entry leaves it before its write begins.
        idle_.wait(lock, [this] { return pending_.empty() && !busy_; });
    }

  private:
    void run() {
        std::unique_lock lock(m_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !pending_.empty(); });
            if (pending_.empty()) return; // stopped with nothing left to write
            auto [path, bytes] = std::move(pending_.front());
            pending_.erase(pending_.begin());
            // Set under the same lock that removed the entry, so wait_idle never sees an empty
            // queue and an idle worker while a write is still due.
            busy_ = true;
            // The disk work runs unlocked, so hand() and take_failed() don't wait for a slow sync.
            lock.unlock();
            const auto written = write_(path, bytes);
            if (!written)
                log::write_line("couldn't write " + path.string() + ": " +
                                written.error().message());
            lock.lock();
            busy_ = false;
            // Recorded before the waiters wake, so whoever returns from wait_idle can already see
            // the failure.
            if (!written) failed_.insert(path);
            idle_.notify_all();
        }
    }

    const FileWrite write_;
    std::mutex m_;
    std::condition_variable wake_, idle_;
    // A vector keeps hand-over order, with at most one entry per path.
    std::vector<std::pair<fs::path, std::vector<std::uint8_t>>> pending_; // guarded by m_
    std::set<fs::path> failed_;                                           // guarded by m_
    bool busy_ = false;                                                   // guarded by m_
    bool stop_ = false;                                                   // guarded by m_
    std::thread thread_;
};

namespace {

// An area whose memory changed since it was last handed over goes to the writer; the copy it
// is compared with is kept on this thread, and a failed write clears it so it goes again.
void hand_area(BatteryArea& area, BatteryWriter& writer, const frontend::LibretroCore& core) {
    if (area.unreadable) return;
    const auto memory = area_memory(core, area.id);
    if (memory.empty()) return;
    // Has to precede the comparison. If bytes A were handed over and their write failed, the copy
    // already equals A; clearing it makes A go again even though the game changed nothing since.
    if (writer.take_failed(area.path)) area.last_written.clear();
    if (std::ranges::equal(memory, area.last_written)) return;
    writer.hand(area.path, memory);
    area.last_written.assign(memory.begin(), memory.end());
}

FileWrite atomic_write() {
    return [](const fs::path& path, std::span<const std::uint8_t> bytes) {
        return write_atomic(path, bytes);
    };
}

void hand_changed(BatterySaves& saves, const frontend::LibretroCore& core) {
    if (!saves.writer) saves.writer = std::make_shared<BatteryWriter>(atomic_write());
    hand_area(saves.save_ram, *saves.writer, core);
    hand_area(saves.clock, *saves.writer, core);
}

} // namespace

BatterySaves open(const std::string& save_dir, const std::string& state_dir,
                  const std::string& game_path, double autosave_seconds,
                  std::chrono::steady_clock::time_point now, FileWrite write) {
    const std::string stem = retro_common::game_stem(game_path);
    BatterySaves saves;
    saves.save_ram = {RETRO_MEMORY_SAVE_RAM, retro_common::join_path(save_dir, stem + ".srm"), {}};
    saves.clock = {RETRO_MEMORY_RTC, retro_common::join_path(save_dir, stem + ".rtc"), {}};
    saves.state_dir = state_dir;
    saves.game_path = game_path;
    saves.writer = std::make_shared<BatteryWriter>(write ? std::move(write) : atomic_write());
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
    hand_changed(saves, core);
    wait_written(saves);
}

void autosave(BatterySaves& saves, const frontend::LibretroCore& core,
              std::chrono::steady_clock::time_point now) {
    if (!saves.interval || now < saves.deadline) return;
    // Counted from now, not from the old deadline: with a 10 s interval due at 10 and a call at
    // 13, the next is due at 23, so a long gap causes one save and not a burst.
    saves.deadline = now + *saves.interval;
    hand_changed(saves, core);
}

void wait_written(BatterySaves& saves) {
    if (saves.writer) saves.writer->wait_idle();
}

} // namespace vt::retro_player::saves
