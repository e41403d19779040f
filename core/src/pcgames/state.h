// The one shared PC-games state, its process-wide cell and its start-up.
//
// Locks: `state_lock` guards `saved`, `runtime_lock` guards `runtime`. Both are short, blocking
// and not reentrant: never held across a wait, and a task that needs both takes the state lock
// first. `message_lock` guards `message` and is taken before both. build_state, post_state,
// save_state, install_dir and find_game take them themselves, so a caller releases its own
// before calling them. The folder, the tools' folder and client are fixed before
// the state is shared; the tools' own members have locks of their own.
#pragma once

#include "http/client.h"
#include "pcgames/download_queue.h"
#include "pcgames/records.h"
#include "platform/process_tree.h"
#include "runtime/async.h"
#include "store/save.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vt::platform {
class AppWindow;
}

namespace vt::pcgames {

namespace fs = std::filesystem;

// The watch's waits: for the tool's process id, between passes before and after any process of
// the game was seen.
struct WatchPace {
    int attempts = 50;
    async::Duration attempt = std::chrono::milliseconds(100);
    async::Duration unseen = std::chrono::milliseconds(400);
    async::Duration seen = std::chrono::seconds(1);
};

// Milliseconds on a clock that only goes forward (the wall clock may jump).
using MonotonicClock = std::int64_t (*)();
std::int64_t steady_ms();

// Everything "state.json" holds, in the order it is written.
struct Saved {
    std::map<std::string, std::vector<Game>> games; // store id → its library, in stored order
    std::map<std::string, GogInstall> gogInstalled; // GOG game id → what this system installed
    std::map<std::string, Played> played;           // game key → play time
    std::optional<std::string> installDir;
    DownloadQueue queue;
    std::map<std::string, std::string> names; // store id → account name
    bool steamSignedIn = false;
    bool operator==(const Saved&) const = default;
};

// A Steam launch's part of the daemon's children: the daemon starts the game, so the children
// born after the launch began, and after no Steam work begun later, are the game's processes.
struct DaemonShare {
    std::uint64_t since = 0; // the process clock when the launch's tool started
    std::vector<std::uint32_t> children;
    // The daemon's children already running when the launch began. Starts are counted in 10 ms
    // ticks, so one in the launch's first tick looks no older than the launch by its start.
    std::vector<std::uint32_t> before;
};

// Never saved; empty at start.
struct PcGamesRuntime {
    std::vector<std::string> refreshing;   // store ids
    std::vector<std::string> refreshAgain; // refreshing stores asked to refresh once more
    std::vector<std::string> playing;      // game keys
    std::optional<std::string> toolDownloading;
    std::optional<Json> amazonLogin;
    std::map<std::string, std::string> storeErrors;
    std::map<std::string, std::vector<std::uint32_t>> gamePids;
    std::map<std::string, DaemonShare> daemonGames; // game key of a Steam launch → its share
    // game key → the root processes as they were when collected (by their start a stop tells a
    // root from a later process that took its id)
    std::map<std::string, std::vector<platform::ProcessEntry>> gameRoots;
    bool queueWorker = false;
    // store id → its sign-outs so far: a refresh begun before the last one drops its list
    std::map<std::string, std::uint64_t> signOuts;
    // game keys whose launch was stopped: its set-up ends without starting the game
    std::set<std::string> unwantedLaunches;
};

// The stores' sign-in files and tools as a build last looked at them, in the stores' order.
struct FileLook {
    std::optional<std::int64_t> at; // on the state's clock; none before the first look
    std::uint64_t changes = 0;      // the state's `file_changes` when looked
    std::array<bool, 4> signedIn{}; // the sign-in file is there (Steam's sign-in is saved)
    std::array<bool, 4> toolReady{};
};
// A look younger than this serves the next build, unless this system changed the files since.
inline constexpr std::int64_t kFileLookMs = 1000;

// The "pcgames" event's whole message as last made: the event head, the state object, "}".
struct StateMessage {
    std::string text;
    std::size_t downloads_at = 0;         // where the first "downloads" entry begins
    std::vector<std::size_t> entry_sizes; // each entry's text, in queue order
    std::uint64_t seen = 0;               // the queue's changes() when made
    std::string part;                     // room for a part made again
};

// The install tool at work, as remembered beside the state file (tool_mark.h).
struct ToolMark {
    std::string key; // the job's game key
    std::uint32_t pid = 0;
    std::uint64_t start = 0; // the process's start (platform::ProcessEntry::start)
};

struct ToolProcess; // a running tool's child process, stoppable by its job key
struct ToolInput;   // the standard input of the one tool run that keeps it open

struct PcGamesTools {
    fs::path binFolder;
    http::Client client;
    std::mutex running_lock; // guards running and store_runs; held only to look up, add or remove
    std::map<std::string, std::shared_ptr<ToolProcess>> running;
    // The runs of run_tool by their store, while they run.
    std::multimap<std::string, std::shared_ptr<ToolProcess>> store_runs;
    // Held by whoever reads or writes `interactive`; may be held across waits.
    async::Mutex interactive_lock;
    std::shared_ptr<ToolInput> interactive;
    async::Mutex downloadLock; // one tool download at a time
    async::Mutex daemonLock;   // one start of the Steam tool's daemon at a time
    // A Steam sign-in runs: a second one would take over its "login" slot and its input.
    std::atomic<bool> steamSignIn{false};
    // "pcgames.cancelLogin" came for the running Steam sign-in: it ends before its next step.
    std::atomic<bool> steamSignInCancelled{false};
};

struct PcGamesState {
    fs::path folder; // <data>/pcgames
    PcGamesTools tools;

    std::mutex state_lock;
    Saved saved;
    // The last state made, kept so that the next changes in place only what changed: a post
    // during an install makes again one entry and copies nothing else. Posted under the lock,
    // so two posts also reach the interface in the order they were made. Taken before the state
    // lock.
    std::mutex message_lock;
    StateMessage message;
    std::mutex runtime_lock;
    PcGamesRuntime runtime;
    // Under runtime_lock. A post during an install would otherwise look at seven files each
    // time; what this system changes itself is seen at once through `files_changed`, and a file
    // a tool or someone else writes behind its back within kFileLookMs.
    FileLook file_look;
    std::atomic<std::uint64_t> file_changes{0};
    // The clock of the look's age: a test's own, fixed before the state is shared.
    MonotonicClock clock = steady_ms;

    // The saves asked for, counted under the state lock.
    std::atomic<std::uint64_t> saves{0};
    // The next text of "state.json" for the writer: a save made later replaces one not yet
    // written, so the last one made stays. Set under the state lock (taken after it), so the
    // texts follow the order of their snapshots.
    std::mutex pending_lock;
    std::optional<std::string> pending; // guarded by pending_lock

    // The desktop whose windows a launched game's are: a test's fake, else (null) the real one.
    platform::AppWindow* desktop = nullptr;
    // The waits of a launched game's watch: a test's own, fixed before the state is shared.
    WatchPace watch_pace;
    // Tests only, fixed before the state is shared: awaited by the install-queue worker in its
    // windows ("setup" after each set-up step, "ended" after a run, "idle" before it stops).
    std::function<awaitable<void>(std::string_view window)> queue_hook;

    // A clean shutdown has begun: the install queue takes no further job.
    std::atomic<bool> closing{false};
    // The running install's tool, and the writer of its mark "installer.json" (which reads it).
    std::mutex mark_lock;
    std::optional<ToolMark> tool_mark; // guarded by mark_lock
    std::unique_ptr<save::Writer> mark_writer;

    // The one writer thread of "state.json" (save::flush_all waits for it at the exit). Last, so
    // that it is ended, its last save written, before the members it reads go.
    std::unique_ptr<save::Writer> file_writer;
};

using StatePtr = std::shared_ptr<PcGamesState>;

// The state built from <data>/pcgames, without the cell (for init and tests). A state file that
// exists but isn't accepted is copied to "state.json.bad" first and logged once.
StatePtr load_state(const fs::path& data_folder);
// Builds the state and puts it into the cell; a later call keeps the first.
void init(const fs::path& data_folder);
// The cell's state, or null before init.
StatePtr current();

// The tools folder (made 0700: the tools keep sign-in tokens beside it) and the tool context.
void make_tools(PcGamesTools& tools, const fs::path& bin);

Saved default_saved();

// The game key: "<store>:<id>".
std::string game_key(std::string_view store, std::string_view id);

// A copy of the game with that id in the store's library.
std::optional<Game> find_game(PcGamesState& state, std::string_view store, std::string_view id);
// The chosen install folder, else default_install_dir().
std::string install_dir(PcGamesState& state);
// $USERPROFILE, else $HOME, else "/", joined with "Games/Vantrel".
std::string default_install_dir();

// The state object ("pcgames.state" and the "pcgames" event) as compact JSON text, built under
// both locks; and the same as a value.
std::string build_state_text(PcGamesState& state);
Json build_state(PcGamesState& state);
// The sign-in files or the tools may have changed: the next build looks at them again.
void files_changed(PcGamesState& state);
// Posts the state object as "pcgames", every time.
void post_state(PcGamesState& state);

// Snapshots `saved` under the state lock and hands it to the writer thread; never waits.
void save_state(PcGamesState& state);
// Returns once every save asked for so far is on disk (or failed).
void flush_saves(PcGamesState& state);

// "pcgames.setInstallDir": the text as given, saved and posted.
void handle_set_install_dir(PcGamesState& state, std::string path);

// The start-up job, once the application record exists.
awaitable<void> resume_at_start(StatePtr state);

// A tool's file as one JSON value; none when it can't be read or isn't one.
std::optional<Json> read_json_file(const fs::path& path);
// The member's text trimmed, when it is a string that isn't blank.
std::optional<std::string> json_string_field(const Json& object, std::string_view key);

} // namespace vt::pcgames
