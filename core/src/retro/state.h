// The one shared state of the retro games feature, its process-wide cell and its start-up.
//
// Locks: `lock` (the state lock) guards every changing field from `settings` to `downloads`;
// `thumbnail_lock` guards `thumbnail_indexes` and `thumbnails_loading`. Code that needs both
// takes the state lock first and the thumbnail lock second. Neither is held while sending to the
// player, waiting for it, downloading or starting a process. The folders, the program paths, the
// seams and the limits are fixed before the state is shared; the client slot is set once.
#pragma once

#include "dispatch/published_state.h"
#include "names/retro.h"
#include "retro/files.h"
#include "retro/stats.h"
#include "runtime/cells.h"
#include "runtime/wall_clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vt::http {
class Client;
}
namespace vt::async {
class Mutex;
}
namespace vt::platform {
class AppWindow;
class Priority;
class Process;
} // namespace vt::platform

namespace vt::retro {

namespace fs = std::filesystem;

struct NameIndex;    // the thumbnail names of one repository, indexed for matching
class PlayerSession; // one game's pipes and player (retro/session.h)
struct CheatIndex;   // one cheat database folder's names, indexed (retro/cheats.cpp)
struct GamesText;    // the "retro" document's games as last written (retro/library_state.cpp)

struct RunningGame {
    std::string game_id;
    std::shared_ptr<PlayerSession> connection;
    std::shared_ptr<platform::Process> process; // the player, killed only through it
    std::int64_t since = 0;                     // launch time, Unix ms
    std::uint32_t pid = 0;
};

// How many game pads are connected now (platform::Pads).
unsigned connected_pads();
// Milliseconds of the monotonic clock: play time never runs backwards with the wall clock.
std::int64_t steady_ms();

// Debian's folder of libretro cores (the packages libretro-*).
inline constexpr std::string_view kDebianCores = "/usr/lib/x86_64-linux-gnu/libretro";

struct RetroState {
    fs::path folder;                     // <data>/retro
    fs::path retroarch_folder;           // "retroarch" beside the program; empty when unknown
    fs::path player;                     // the retro player program; empty when unknown
    fs::path system_cores{kDebianCores}; // the system's own libretro cores, looked in last
    std::int64_t (*now)() = wall_ms;     // Unix ms; tests move it
    std::int64_t (*monotonic_ms)() = steady_ms;
    unsigned (*pad_count)() = connected_pads;
    platform::Priority* priority = nullptr; // the process's own; tests record the calls
    platform::AppWindow* window = nullptr;  // the desktop's; tests give a fake
    std::chrono::milliseconds speed_test_limit{20'000};
    std::chrono::milliseconds quit_grace{4'000};
    std::chrono::milliseconds options_probe_limit{20'000};

    std::mutex lock; // the state lock
    RetroSavedSettings settings;
    std::vector<Game> library;
    PlayStats stats;
    std::vector<std::string> discs;
    std::uint32_t disc = 0;
    std::optional<RunningGame> running;
    std::optional<std::string> downloading;
    std::optional<std::string> error;
    std::optional<Json> updating;
    std::unordered_map<std::string, std::string> descriptions;
    // What the remote layer reads of the game without the lock (the start-up hands them to it).
    std::atomic<bool> session_active{false}; // from the start of a player until its session ends
    std::atomic<bool> playing{false};        // while the player reports the game running unpaused
    // Set by "retro.capture" while the controller set-up collects pad input: the pad thread
    // then reports raw pad inputs ("padRaw") instead of navigation buttons.
    std::atomic<bool> pad_capture{false};
    bool scanning = false;
    bool rescan = false; // asked for while a scan ran: that scan runs again on the folders of now
    bool paused = false;
    bool frame_stats = false;
    // From a launch's running check until it recorded its game or failed: a second launch
    // meanwhile is refused.
    std::uint64_t launching = 0; // the mark of the launch in progress, 0 for none
    std::uint64_t launches = 0;  // the last mark given
    // One download at a time for each core or system file (by file name); entries stay.
    std::map<std::string, std::shared_ptr<async::Mutex>> downloads;
    // The last cheat database folder listed, kept while its modification time stays.
    std::shared_ptr<const CheatIndex> cheat_index;
    // The options probes share one work folder: one at a time.
    std::shared_ptr<async::Mutex> probe_lock;
    // The games of the last "retro" document written, kept while what they show stays the same.
    std::shared_ptr<const GamesText> games_text;
    // Counts the changes to the library, the games' stats and the descriptions: whatever
    // changes one calls games_changed() under the state lock, and the kept games text is reused
    // only while the count is the one it was written at.
    std::uint64_t games_version = 0;
    void games_changed() { ++games_version; }

    // "retro" in change order: its version is taken under the state lock with the document.
    dispatch::PostOrder state_posts;
    // "retroSettings" in change order: commands and downloads publish from their own threads,
    // and a document built before another's change can't be posted after it. Its lock is taken
    // before the state lock.
    dispatch::PublishedState<Json> settings_published{names::event::retroSettings,
                                                      [](const Json& doc) { return doc; }};

    std::mutex thumbnail_lock;
    std::map<std::string, std::shared_ptr<const NameIndex>> thumbnail_indexes;
    // Repositories a thumbnail thread is loading now, so a second fetch doesn't ask again.
    std::set<std::string> thumbnails_loading;

    RetroState();

    // The core's HTTP client, or null until the start-up hands it over.
    const http::Client* client() const;
    // Keeps the first client given; a later one is dropped.
    void hand_client(const http::Client& client);

  private:
    cells::Cell<http::Client> client_;
};

// Where the program lives: the folder of the loaded core library, which sits beside `vantrel`;
// empty when it can't be found.
fs::path program_folder();
// VANTREL_RETROARCH_DIR, else "retroarch" in the program folder.
fs::path retroarch_folder();
// VANTREL_RETRO_PLAYER, else "vantrel-retro" in the program folder.
fs::path player_path();

// Builds the state from the stores in <data>/retro, publishes it in the cell, runs the one-time
// import and starts the first scan. Runs once; a second call does nothing.
void init(const fs::path& data_folder);

// An asset of the frontend ("database/rdb", "info", "cheats", "shaders"): <retro>/updated/<name>
// when the update put it there, else the RetroArch folder's; empty when neither is known.
fs::path resolve_asset_path(const RetroState& state, std::string_view name);

// A copy of the library game with that id (byte for byte), taken under the state lock.
std::optional<Game> find_game(RetroState& state, const std::string& game_id);
// Whether a name from outside (a core's library name or "corename") can be a folder name: not
// empty, "." or "..", and without "/", "\" or NUL.
bool usable_folder_name(std::string_view name);

// The state of the cell, or null before init.
std::shared_ptr<RetroState> current();

// The state as init builds it, without the cell, the import or the scan (for tests and init).
std::shared_ptr<RetroState> load_state(const fs::path& data_folder);

// The start-up's hand-over of the client, then the thumbnail fetch; nothing before init.
void hand_client(const http::Client& client);

} // namespace vt::retro
