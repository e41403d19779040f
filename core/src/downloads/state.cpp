/*
 * Owns the download queue: it loads the list, edits it, writes it back and decides which entries
 * transfer. A command such as add or pause edits the entries under items_lock, lets the lock go
 * and ends in start_queued, which turns queued entries into tasks, then saves and publishes. Each
 * task runs run_transfer, which claims the partial file here, reports its end through finish and
 * calls start_queued again, so a freed slot is refilled. Serial numbers shared by tasks and file
 * claims let a late ending tell its own entry from a newer one.
 */
#include "downloads/state.h"

#include "downloads/names.h"
#include "downloads/transfer.h"
#include "runtime/cells.h"
#include "runtime/clock.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/wall_clock.h"

#include <algorithm>

namespace vt::downloads {
namespace {

constinit cells::Cell<std::shared_ptr<DownloadsState>> downloads_cell;

// "downloads.json" holds headers and debrid links: private, through "downloads.json.tmp".
constexpr save::Variant kVariant{save::TempName::JsonTmp, false};

// symlink_status doesn't follow links, so a dangling link still counts as taken. Errors go to ec
// instead of being thrown.
bool exists_at(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The pointer leads into the vector: it holds only while items_lock is held, since an append or
// erase by another thread may move the entries.
Item* find_item(std::vector<Item>& items, const std::string& id) {
    auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.id == id; });
    return it == items.end() ? nullptr : &*it;
}

// Whoever takes the entry out of `tasks` decides how the transfer ends: end_steps does nothing
// when it no longer finds its serial there.
std::optional<async::TaskHandle<void>> take_task(DownloadsState& state, const std::string& id) {
    std::lock_guard lock(state.tasks_lock);
    auto it = state.tasks.find(id);
    if (it == state.tasks.end()) return std::nullopt;
    auto handle = std::move(it->second.handle);
    state.tasks.erase(it);
    return handle;
}

void abort_task(DownloadsState& state, const std::string& id) {
    if (auto handle = take_task(state, id)) handle->abort();
}

// The removed entry's files, once its aborted transfer has let go of them; until then their
// paths stay reserved so that a new download cannot be given them.
awaitable<void> delete_files(std::shared_ptr<DownloadsState> state, std::string id, fs::path path) {
    // With no claim on record this release is already set, and only the delay holds the deletion
    // back.
    const auto released = file_release(*state, id);
    co_await async::sleep_for(kRemoveDelay);
    co_await released.wait();
    const fs::path part = part_path(path);
    // Errors are ignored because a missing file is normal: an entry that never started has
    // neither, a finished one usually only the final file.
    auto delete_both = [path, part] {
        std::error_code ignored;
        fs::remove(path, ignored);
        fs::remove(part, ignored);
    };
    co_await async::run_blocking(std::move(delete_both));
    // Only now, with the deletion tried, may free_path hand these paths out again. One reservation
    // is erased for each of the two that remove() added.
    std::lock_guard lock(state->items_lock);
    for (const auto& p : {path, part})
        if (auto it = std::find(state->reserved.begin(), state->reserved.end(), p);
            it != state->reserved.end())
            state->reserved.erase(it);
}

} // namespace

DownloadsState::DownloadsState(fs::path file, std::vector<Item> list, bool unreadable)
    : filePath(std::move(file)), items(std::move(list)), set_aside_pending(unreadable) {}

http::Settings transfer_settings() {
    http::Settings settings = http::transfer_settings();
    // 64u << 10 is 65,536 bytes, equal to kBatch in transfer.cpp. The two are set separately, so a
    // change to one should be matched in the other.
    settings.receive_buffer = 64u << 10;
    return settings;
}

std::shared_ptr<DownloadsState> open_state(const fs::path& data_dir) {
    const fs::path file = data_dir / "downloads.json";
    std::vector<Item> items;
    bool unreadable = false;
    if (auto bytes = save::read_file(file)) {
        auto parsed = parse_items(*bytes);
        if (parsed) {
            items = std::move(*parsed);
        } else {
            unreadable = true;
            log::line("downloads", "downloads.json can't be read (" + parsed.error() +
                                       "); the queue starts empty");
        }
    } else if (exists_at(file)) {
        // Something is there but gave no bytes, so the first save must not simply replace it. With
        // no file at all, as on a first start, the flag stays false.
        unreadable = true;
        log::line("downloads", "downloads.json can't be read; the queue starts empty");
    }
    // The program ended while these ran.
    for (auto& item : items)
        if (item.status == Status::downloading) item.status = Status::queued;
    return std::make_shared<DownloadsState>(file, std::move(items), unreadable);
}

std::shared_ptr<DownloadsState> init_store(const fs::path& data_dir) {
    auto state = open_state(data_dir);
    // When the cell is already filled, the state just opened is dropped and the first one
    // returned, so two queues never work on the same file.
    if (!downloads_cell.set(state)) return current();
    async::post([state] { start_queued(state); });
    return state;
}

std::shared_ptr<DownloadsState> current() {
    auto state = downloads_cell.get();
    return state ? *state : nullptr;
}

Json list(DownloadsState& state) {
    std::lock_guard lock(state.items_lock);
    return list_view(state.items, [](const std::string& path) { return exists_at(path); });
}

void save(DownloadsState& state) {
    std::uint64_t generation = 0;
    std::string text;
    {
        std::lock_guard lock(state.items_lock);
        // The number and the text are drawn under one lock, so a higher number means a newer list.
        // If save 6 reaches the gate before save 5, the older text of 5 must not overwrite it.
        generation = ++state.generation;
        text = write_items(state.items);
    }
    state.file_gate.run(generation, [&] {
        // This has to come before the write, which would otherwise replace the unreadable file.
        if (state.set_aside_pending) {
            save::set_aside(state.filePath);
            state.set_aside_pending = false;
        }
        save::write_file(state.filePath, text, kVariant);
    });
}

void publish(DownloadsState& state, bool force) {
    {
        std::lock_guard lock(state.publish_lock);
        const auto now = async::now();
        // With the last post at 1000 ms, an unforced call at 1500 ms is dropped and one at 1700 ms
        // goes out. A dropped call loses nothing for good, as the next post carries the whole
        // list. Forced posts move the mark too.
        if (!force && state.lastPublish && now - *state.lastPublish < kPublishGap) return;
        state.lastPublish = now;
    }
    state.published.change([&state](Json& posted) { posted = list(state); });
}

void start_queued(const std::shared_ptr<DownloadsState>& state) {
    std::vector<std::string> ids;
    {
        // Counting and marking share one critical section, so two callers at once can't pick the
        // same entry or overfill the slots. With one entry running and three queued, the first
        // queued one is taken, then 1 + 1 reaches kMaxRunning and the loop stops.
        std::lock_guard lock(state->items_lock);
        std::size_t running = 0;
        for (const auto& item : state->items)
            running += item.status == Status::downloading ? 1 : 0;
        for (auto& item : state->items) {
            if (running + ids.size() >= kMaxRunning) break;
            if (item.status != Status::queued) continue;
            item.status = Status::downloading;
            item.error.reset();
            ids.push_back(item.id);
        }
    }
    for (const auto& id : ids) {
        std::uint64_t serial = 0;
        {
            std::lock_guard lock(state->tasks_lock);
            serial = ++state->next_serial;
        }
        // The task may run before its handle is stored below. It waits for this signal before
        // transferring, so that even a very short transfer finds its own entry in `tasks` when it
        // ends.
        async::Oneshot<bool> registered;
        auto handle = async::spawn([id, state, serial, registered](async::CancelToken token) {
            return run_transfer(id, state, serial, registered, token);
        });
        {
            std::lock_guard lock(state->tasks_lock);
            state->tasks.insert_or_assign(id, Running{serial, std::move(handle)});
        }
        registered.set(true);
    }
    // Done even when nothing was started: resume relies on it to save and post its change.
    save(*state);
    publish(*state, true);
}

// Changes memory only; end_steps saves and publishes afterwards. An id removed meanwhile is
// ignored, and success clears any old error.
void finish(DownloadsState& state, const std::string& id, std::optional<std::string> message) {
    std::lock_guard lock(state.items_lock);
    Item* item = find_item(state.items, id);
    if (!item) return;
    item->speed = 0;
    item->status = message ? Status::failed : Status::done;
    item->error = std::move(message);
}

tl::expected<std::string, std::string> add(const std::shared_ptr<DownloadsState>& state,
                                           NewDownload download, const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The last !ec keeps an error from is_directory itself instead of covering it with
    // not_a_directory.
    if (!ec && !fs::is_directory(folder, ec) && !ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        return tl::unexpected("Couldn't make the folder " + folder.string() + ": " + ec.message());
    std::string id;
    {
        // One critical section: the duplicate check, the choice of the path and the append.
        std::lock_guard lock(state->items_lock);
        // A failed entry doesn't stand in the way of a new download of the same video; a queued or
        // paused one does, with the "already downloading" sentence.
        for (const auto& item : state->items) {
            if (item.videoId != download.videoId || item.status == Status::failed) continue;
            if (item.status == Status::done)
                return tl::unexpected(std::string("That's already downloaded."));
            return tl::unexpected(std::string("That's already downloading."));
        }
        // The disk alone isn't enough: a queued entry may have no file yet, so its path counts as
        // taken through the list, and a removed entry's through `reserved`.
        const auto taken = [&](const fs::path& candidate) {
            const auto listed = [&](const fs::path& p) { return p == candidate; };
            return exists_at(candidate) ||
                   std::any_of(state->items.begin(), state->items.end(),
                               [&](const Item& i) { return listed(fs::path(i.path)); }) ||
                   std::any_of(state->reserved.begin(), state->reserved.end(), listed);
        };
        // Must stay ahead of the moves below, which empty the fields of `download` that it reads.
        const auto path = free_path(folder, base_name(download.meta, download.videoId),
                                    extension_for(download.url), taken);
        Item item;
        item.id = id = ids::uuid4();
        item.meta = std::move(download.meta);
        item.videoId = std::move(download.videoId);
        item.episodeLabel = std::move(download.episodeLabel);
        item.source = std::move(download.source);
        item.url = std::move(download.url);
        item.headers = std::move(download.headers);
        item.path = path.string();
        item.added = wall_ms();
        state->items.push_back(std::move(item));
    }
    // items_lock has to be free here: save, publish and start_queued each take it, and std::mutex
    // can't be locked twice by one thread.
    save(*state);
    publish(*state, true);
    start_queued(state);
    return id;
}

void pause(const std::shared_ptr<DownloadsState>& state, const std::string& id) {
    // The handle goes first, so that the aborted transfer can't run its end steps and overwrite
    // the paused status.
    abort_task(*state, id);
    {
        std::lock_guard lock(state->items_lock);
        if (Item* item = find_item(state->items, id);
            item && (item->status == Status::queued || item->status == Status::downloading)) {
            item->status = Status::paused;
            item->speed = 0;
        }
    }
    save(*state);
    publish(*state, true);
    start_queued(state);
}

void resume(const std::shared_ptr<DownloadsState>& state, const std::string& id,
            std::optional<NewLink> link) {
    {
        std::lock_guard lock(state->items_lock);
        if (Item* item = find_item(state->items, id)) {
            // A new link is stored whatever the status, but a transfer already under way keeps
            // working from its own copy of the entry.
            if (link) {
                item->url = std::move(link->url);
                item->headers = std::move(link->headers);
            }
            if (item->status == Status::paused || item->status == Status::failed) {
                item->status = Status::queued;
                item->error.reset();
            }
        }
    }
    start_queued(state);
}

void remove(const std::shared_ptr<DownloadsState>& state, const std::string& id) {
    abort_task(*state, id);
    std::optional<fs::path> removed;
    {
        // Reserving and erasing happen under one lock, so add never sees the path as neither
        // listed nor reserved.
        std::lock_guard lock(state->items_lock);
        auto it = std::find_if(state->items.begin(), state->items.end(),
                               [&](const Item& i) { return i.id == id; });
        if (it != state->items.end()) {
            removed = fs::path(it->path);
            state->reserved.push_back(*removed);
            state->reserved.push_back(part_path(*removed));
            state->items.erase(it);
        }
    }
    if (removed)
        async::spawn([state, id, path = *removed](async::CancelToken) {
            return delete_files(state, id, path);
        });
    save(*state);
    publish(*state, true);
    start_queued(state);
}

std::optional<std::string> local_file(DownloadsState& state, const std::string& video_id) {
    std::lock_guard lock(state.items_lock);
    // A finished entry whose file has since been moved or deleted doesn't count, and the search
    // goes on.
    for (const auto& item : state.items)
        if (item.videoId == video_id && item.status == Status::done && exists_at(item.path))
            return item.path;
    return std::nullopt;
}

// Claims on one id form a chain: the first gets a `previous` that is already set, the second gets
// the first's `mine`, and so on. Each claim must be given back through release_file, or the next
// transfer and delete_files wait on.
FileClaim claim_file(DownloadsState& state, const std::string& id) {
    std::lock_guard lock(state.tasks_lock);
    FileClaim claim;
    claim.serial = ++state.next_serial;
    if (auto it = state.files.find(id); it != state.files.end())
        claim.previous = it->second.second;
    else
        claim.previous.set(true);
    state.files.insert_or_assign(id, std::pair{claim.serial, claim.mine});
    return claim;
}

void release_file(DownloadsState& state, const std::string& id, const FileClaim& claim) {
    {
        std::lock_guard lock(state.tasks_lock);
        // If claim 7 is released after claim 9 replaced it, the serials differ and the entry of 9
        // stays for later waiters.
        if (auto it = state.files.find(id);
            it != state.files.end() && it->second.first == claim.serial)
            state.files.erase(it);
    }
    claim.mine.set(true);
}

async::Oneshot<bool> file_release(DownloadsState& state, const std::string& id) {
    std::lock_guard lock(state.tasks_lock);
    if (auto it = state.files.find(id); it != state.files.end()) return it->second.second;
    async::Oneshot<bool> free;
    free.set(true);
    return free;
}

} // namespace vt::downloads
