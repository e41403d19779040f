/*
 * Downloads zip archives and emulator cores over HTTP and puts them in the retro folder, as one
 * long update or as the cheat archive alone. An archive is written into a staging folder, unpacked
 * there and renamed over the copy in use, so readers of "updated" don't meet a half-unpacked
 * folder. The update runs as a coroutine whose progress lives in state->updating, under the state
 * lock; that same field marks an update as running. A failed archive ends the update, while a
 * failed core is only logged.
 */
#include "retro/assets.h"

#include "dispatch/bridge.h"
#include "http/client.h"
#include "http/endpoints.h"
#include "names/retro.h"
#include "platform/unzip.h"
#include "retro/cores.h"
#include "retro/scan.h"
#include "retro/settings.h"
#include "retro/state.h"
#include "retro/systems.h"
#include "runtime/log.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace vt::retro {

namespace fs = std::filesystem;

namespace {

struct Asset {
    // Shown as the progress step and put before the error text, as in "Shaders: ...".
    std::string_view label;
    // The name on the server and also the name of the downloaded file in the staging folder.
    std::string_view archive;
    // A relative path used twice, under "updating" to unpack and under "updated" as the target, so
    // both trees have the same layout.
    std::string_view folder;
};
constexpr Asset kAssets[] = {
    {"Controller profiles", "autoconfig.zip", "autoconfig"},   {"Core info", "info.zip", "info"},
    {"Game databases", "database-rdb.zip", "database/rdb"},    {"Cheats", "cheats.zip", "cheats"},
    {"Shaders", "shaders_slang.zip", "shaders/shaders_slang"},
};
constexpr std::string_view kUnpackFailed = ": the download couldn't be unpacked";

// For "info.zip" this gives the service's address followed by "/assets/frontend/info.zip".
std::string asset_url(std::string_view archive) {
    return endpoints::address(endpoints::Service::LibretroBuildbot) + "/assets/frontend/" +
           std::string(archive);
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// A folder that can't be opened counts as empty, so the caller refuses it just like an archive
// without entries.
bool holds_anything(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    return !ec && it != fs::directory_iterator();
}

void report_progress(const std::shared_ptr<RetroState>& state, Json progress) {
    {
        // The lock ends with this block, before publish_settings, so the publishing doesn't run
        // under it.
        std::lock_guard guard(state->lock);
        state->updating = std::move(progress);
    }
    publish_settings(state);
}

// Unpacks archive into folder (made fresh) and swaps it in for target: only when the archive
// unpacked into something, the old target removed just before the rename.
tl::expected<void, std::string> unpack_and_swap(const fs::path& archive, const fs::path& folder,
                                                const fs::path& target, std::string_view label) {
    std::error_code ec;
    remove_quietly(folder);
    fs::create_directories(folder, ec);
    if (ec) return tl::unexpected(ec.message());
    auto unpacked = platform::unzip(archive, folder, kLargestUnpackedAssets);
    // The archive goes whether or not it unpacked, which frees its space early. The result in ec
    // is ignored: the next create_directories sets it anew.
    fs::remove(archive, ec);
    if (!unpacked || !holds_anything(folder)) {
        // A refused archive's part already written goes too, so it can't fill the disk.
        if (!unpacked)
            log::line("retro", fmt::format("{} wasn't unpacked: {}", archive.filename().string(),
                                           unpacked.error()));
        remove_quietly(folder);
        return tl::unexpected(std::string(label) + std::string(kUnpackFailed));
    }
    // A directory can't be renamed onto one that holds files, so the old target has to go first.
    // By now the new folder is known to hold something.
    remove_quietly(target);
    // Needed for nested targets: "database/rdb" can only be renamed into place once
    // "updated/database" exists.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return tl::unexpected(ec.message());
    fs::rename(folder, target, ec);
    if (ec) return tl::unexpected(std::string(label) + ": " + ec.message());
    return {};
}

// The library's systems in the table, sorted by id (a system of two games counted once).
std::vector<const RetroSystem*> library_systems(RetroState& state) {
    std::set<std::string> ids;
    {
        // The ids are copied out under the lock, so the table lookups below run without it.
        std::lock_guard guard(state.lock);
        for (const auto& game : state.library)
            ids.insert(game.system);
    }
    std::vector<const RetroSystem*> out;
    // An id without a table entry is dropped here, so it isn't counted in the update's total
    // either.
    for (const auto& id : ids)
        if (const RetroSystem* system = system_by_id(id)) out.push_back(system);
    return out;
}

awaitable<tl::expected<void, std::string>> run_update(std::shared_ptr<RetroState> state,
                                                      const http::Client& client) {
    const auto systems = library_systems(*state);
    // With five archives and three systems the total is 8. Each step is reported before it starts,
    // so "done" runs from 0 to 7 and the end shows by the progress disappearing.
    const int total = int(std::size(kAssets) + systems.size());
    const fs::path updated = state->folder / "updated";
    // Staging sits beside "updated" under the same folder because a rename can't cross file
    // systems. An update that ended early leaves its staging behind, and the removal below clears
    // it.
    const fs::path updating = state->folder / "updating";
    std::error_code ec;
    remove_quietly(updating);
    fs::create_directories(updating, ec);
    if (ec) co_return tl::unexpected(ec.message());

    int done = 0;
    for (const Asset& asset : kAssets) {
        report_progress(state, Json{{"step", asset.label}, {"done", done}, {"total", total}});
        const fs::path archive = updating / std::string(asset.archive);
        auto fetched = co_await download_to_file(client, asset_url(asset.archive), archive);
        if (!fetched) co_return tl::unexpected(std::string(asset.label) + ": " + fetched.error());
        const fs::path folder = updating / fs::path(asset.folder);
        // A failure stops here, but the archives swapped in by earlier turns stay in use.
        if (auto swapped =
                unpack_and_swap(archive, folder, updated / fs::path(asset.folder), asset.label);
            !swapped)
            co_return tl::unexpected(swapped.error());
        ++done;
    }

    const fs::path cores = state->folder / "cores";
    fs::create_directories(cores, ec);
    if (ec) co_return tl::unexpected(ec.message());
    for (const RetroSystem* system : systems) {
        report_progress(state, Json{{"step", fmt::format("{} emulator", system->core_name)},
                                    {"done", done},
                                    {"total", total}});
        // A core missing on the server, or one that won't unpack, leaves the old one in place.
        const std::string name = core_file_name(*system);
        auto lock = download_lock(*state, name);
        // Held to the end of this turn of the loop, so it covers fetch_core: whoever else takes
        // the lock of this file name waits until the core is dealt with.
        auto held = co_await lock->lock();
        auto fetched = co_await fetch_core(client, cores, name);
        if (!fetched) log::line("retro", fmt::format("{} not updated: {}", name, fetched.error()));
        ++done;
    }
    remove_quietly(updating);
    (void)spawn_scan(state);
    co_return tl::expected<void, std::string>{};
}

} // namespace

awaitable<tl::expected<void, std::string>> download_to_file(const http::Client& client,
                                                            std::string url, fs::path file) {
    auto body = co_await download(client, std::move(url));
    if (!body) co_return tl::unexpected(body.error());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The whole body is in memory before the file is opened, so a failed request leaves an
    // existing file untouched.
    if (out) out.write(body->data(), std::streamsize(body->size()));
    out.close();
    // Checked after close, since buffered bytes may only fail to reach the disk then. EIO stands
    // in when errno is 0, so the text doesn't report success.
    if (!out) co_return tl::unexpected(std::string(std::strerror(errno ? errno : EIO)));
    co_return tl::expected<void, std::string>{};
}

awaitable<void> update_assets(std::shared_ptr<RetroState> state) {
    {
        std::lock_guard guard(state->lock);
        // The check and the set below share one lock, so of two calls at once only one goes on.
        // Any way out after this must reset the field, or later updates would return here.
        if (state->updating) co_return;
        state->updating = Json{{"step", "Starting"}, {"done", 0}};
    }
    publish_settings(state);
    tl::expected<void, std::string> result = tl::unexpected(std::string("no HTTP client"));
    if (const http::Client* client = state->client()) {
        // run_update keeps a reference across its suspensions, so the client is copied into this
        // coroutine's frame, which outlives the awaited call.
        const http::Client copy = *client;
        result = co_await run_update(state, copy);
    }
    {
        std::lock_guard guard(state->lock);
        // Reset and published before the event, so a listener that reacts to "retroUpdated" finds
        // no update running. A failure sends, for example, ok false with "Cheats: the download
        // couldn't be unpacked".
        state->updating.reset();
    }
    publish_settings(state);
    if (!result) log::line("retro", "the update failed: " + result.error());
    bridge::emit(
        names::event::retroUpdated,
        Json{{"ok", result.has_value()}, {"error", result ? Json(nullptr) : Json(result.error())}});
}

void spawn_update(std::shared_ptr<RetroState> state) {
    // The lambda is no coroutine itself: it passes a copy of the pointer to update_assets, whose
    // frame then keeps the state alive.
    async::spawn([state = std::move(state)](async::CancelToken) { return update_assets(state); });
}

awaitable<tl::expected<void, std::string>>
download_cheat_database(std::shared_ptr<RetroState> state) {
    const http::Client* client = state->client();
    if (!client) co_return tl::unexpected(std::string("no HTTP client"));
    const http::Client copy = *client;
    // A staging folder of its own, apart from the update's "updating", which run_update empties at
    // its start. This download leaves state->updating alone and so shows no progress.
    const fs::path staging = state->folder / "updating-cheats";
    std::error_code ec;
    remove_quietly(staging);
    fs::create_directories(staging, ec);
    if (ec) co_return tl::unexpected(ec.message());
    const fs::path archive = staging / "cheats.zip";
    auto fetched = co_await download_to_file(copy, asset_url("cheats.zip"), archive);
    if (!fetched) {
        remove_quietly(staging);
        co_return tl::unexpected(fetched.error());
    }
    auto swapped = unpack_and_swap(archive, staging / "cheats",
                                   state->folder / "updated" / "cheats", "Cheats");
    remove_quietly(staging);
    if (!swapped) co_return tl::unexpected(swapped.error());
    log::line("retro", "cheat database downloaded");
    co_return tl::expected<void, std::string>{};
}

} // namespace vt::retro
