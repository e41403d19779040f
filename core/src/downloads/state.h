// The download queue: DownloadsState, held in the process-wide downloads cell, and the
// operations of the "downloads." commands, the scheduler and the completion of a transfer.
//
// Locks: items_lock, tasks_lock and publish_lock are plain locks held only for short work in
// memory (and the existence checks of add and local_file); never across a wait, never two at
// once, save that the published state's lock is taken before items_lock to read the list it
// posts. Saving writes outside them, one writer at a time, the newest generation winning.
#pragma once

#include "dispatch/published_state.h"
#include "downloads/item.h"
#include "http/client.h"
#include "names/downloads.h"
#include "runtime/async.h"
#include "store/save.h"

#include <tl/expected.hpp>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vt::downloads {

namespace fs = std::filesystem;

inline constexpr std::size_t kMaxRunning = 2;
inline constexpr auto kPublishGap = std::chrono::milliseconds(700);
inline constexpr auto kRemoveDelay = std::chrono::milliseconds(400);

// What a started transfer leaves behind in `tasks`: its handle and its serial, so that a task
// that ends removes its own entry and no newer one.
struct Running {
    std::uint64_t serial = 0;
    async::TaskHandle<void> handle;
};

// The shared client's transfer settings with a receive buffer of one write batch: reading 16 KiB
// at a time (curl's own size), a fast download spent more of the HTTP thread in polls and
// wake-ups than in reads.
http::Settings transfer_settings();

struct DownloadsState {
    DownloadsState(fs::path file, std::vector<Item> list, bool unreadable);

    const fs::path filePath;

    std::mutex items_lock;
    std::vector<Item> items; // guarded by items_lock; oldest first
    std::vector<fs::path>
        reserved; // guarded by items_lock: files of removed entries not yet deleted

    std::mutex tasks_lock;
    std::map<std::string, Running> tasks; // guarded by tasks_lock
    // The release of the partial file by the last transfer of each id; a new transfer of the
    // id waits for it. Guarded by tasks_lock.
    std::map<std::string, std::pair<std::uint64_t, async::Oneshot<bool>>> files;
    std::uint64_t next_serial = 0; // guarded by tasks_lock

    std::mutex publish_lock;
    std::optional<async::TimePoint> lastPublish; // guarded by publish_lock
    // "downloads" in change order: the commands and every transfer publish from their own
    // threads, and a list read before another's change can't be posted after it.
    dispatch::PublishedState<Json> published{names::event::downloads,
                                             [](const Json& list) { return list; }};

    // Saves: generations drawn under items_lock; the file step runs one at a time through the
    // gate, which also sets an unreadable file aside once before the first write.
    std::uint64_t generation = 0; // guarded by items_lock
    save::NewerThanWritten file_gate;
    bool set_aside_pending; // read and cleared only inside file_gate

    // The client settings every transfer is built with (tests shorten the read time-out).
    http::Settings transfer = transfer_settings();
};

// Start-up: reads "downloads.json" in data_dir (an unreadable file gives an empty queue and is
// set aside at the first save), queues entries left downloading, sets the cell and starts the
// scheduler once.
std::shared_ptr<DownloadsState> init_store(const fs::path& data_dir);
// The state the start-up made, or null before.
std::shared_ptr<DownloadsState> current();
// The same without the cell and without starting anything, for tests.
std::shared_ptr<DownloadsState> open_state(const fs::path& data_dir);

Json list(DownloadsState& state);
void save(DownloadsState& state);
// Posts "downloads" in change order; unforced, nothing when the last one went out under
// 700 ms ago.
void publish(DownloadsState& state, bool force);
// Fills the free transfer slots with queued entries in list order, then saves and publishes.
void start_queued(const std::shared_ptr<DownloadsState>& state);
// A transfer's end: speed 0, then done without a message, failed with one.
void finish(DownloadsState& state, const std::string& id, std::optional<std::string> message);

struct NewDownload {
    Json meta;
    std::string videoId;
    std::optional<std::string> episodeLabel;
    std::string source;
    std::string url;
    Headers headers;
};
// The new entry's id, or the folder's or a duplicate's sentence.
tl::expected<std::string, std::string> add(const std::shared_ptr<DownloadsState>& state,
                                           NewDownload download, const fs::path& folder);
void pause(const std::shared_ptr<DownloadsState>& state, const std::string& id);
struct NewLink {
    std::string url;
    Headers headers;
};
void resume(const std::shared_ptr<DownloadsState>& state, const std::string& id,
            std::optional<NewLink> link);
void remove(const std::shared_ptr<DownloadsState>& state, const std::string& id);
std::optional<std::string> local_file(DownloadsState& state, const std::string& video_id);

// Claims the partial file of id for a new transfer: what to wait for before touching it (the
// previous transfer's release), and the release this one gives when it lets go.
struct FileClaim {
    std::uint64_t serial = 0;
    async::Oneshot<bool> previous;
    async::Oneshot<bool> mine;
};
FileClaim claim_file(DownloadsState& state, const std::string& id);
// Lets go of the claim (its release fires) and forgets it unless a newer one took its place.
void release_file(DownloadsState& state, const std::string& id, const FileClaim& claim);
// The release to wait for before deleting id's files: the last claim's, or one already set.
async::Oneshot<bool> file_release(DownloadsState& state, const std::string& id);

} // namespace vt::downloads
