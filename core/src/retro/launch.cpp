/*
 * Takes a game id to a running player process. handle_launch claims the launch under the state
 * lock, looks for the game again if its file is gone, copies BIOS files and gets the core, then
 * hands the blocking rest to start_player. That one settles the speed figure, writes launch.json,
 * opens the pipes and spawns the player, in this order, because the player is given the file and
 * the file names the pipes. The launching mark and the running record, both checked under the
 * lock, keep launches to one at a time.
 */
#include "retro/launch.h"

#include "platform/app_window.h"
#include "platform/process.h"
#include "platform/runtime_folder.h"
#include "retro/cores.h"
#include "retro/files.h"
#include "retro/library_state.h"
#include "retro/scan.h"
#include "retro/session.h"
#include "retro/settings.h"
#include "retro/state.h"
#include "retro/systems.h"
#include "runtime/async.h"
#include "runtime/log.h"
#include "runtime/utf8.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

namespace vt::retro {

namespace fs = std::filesystem;

namespace {

// Depth counts from 0 at the BIOS folder itself: BIOS/a/b/c/x.bin is still copied,
// BIOS/a/b/c/d/x.bin isn't.
constexpr int kDeepestBiosFolder = 3;

std::string text_of(const fs::path& path) {
    return utf8::lossy(path.native());
}

// stat follows links, so a link whose target is gone counts as missing.
bool exists_followed(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Writes bytes in one piece over file (a temporary file renamed over it); the system's text.
tl::expected<void, std::string> write_whole(const fs::path& file, std::string_view bytes) {
    // The temporary file sits beside the real one because a rename works only within one
    // filesystem. Until the rename, the old file stays whole.
    const fs::path temporary = file.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) out.write(bytes.data(), std::streamsize(bytes.size()));
        // Closing before the check flushes the buffer, so a full disk is noticed here and not
        // after the old file has been replaced. EIO stands in when the stream failed without
        // setting errno.
        out.close();
        if (!out) return tl::unexpected(std::string(std::strerror(errno ? errno : EIO)));
    }
    std::error_code ec;
    fs::rename(temporary, file, ec);
    if (ec) return tl::unexpected(ec.message());
    return {};
}

// Clears the launch's mark when it is still this launch's.
class LaunchMark {
  public:
    LaunchMark(std::shared_ptr<RetroState> state, std::uint64_t mark)
        : state_(std::move(state)), mark_(mark) {}
    // A copy's destructor would clear the mark while the launch is still going on.
    LaunchMark(const LaunchMark&) = delete;
    LaunchMark& operator=(const LaunchMark&) = delete;
    ~LaunchMark() {
        std::lock_guard guard(state_->lock);
        // start_player clears the mark itself once the game is recorded. If that game ends
        // quickly, a later launch may hold its own mark by now, and the comparison leaves that one
        // alone.
        if (state_->launching == mark_) state_->launching = 0;
    }

  private:
    std::shared_ptr<RetroState> state_;
    std::uint64_t mark_;
};

// The core key: the core file's name without its extension.
std::string core_key(const fs::path& core) {
    // "cores/abc_libretro.so" gives "abc_libretro". A file named just ".so" gives an empty key,
    // for which start_player skips the speed test.
    const std::string name = core.filename().string();
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Run-ahead or frame skipping from the speed value, into the settings.
void apply_speed(TextMap& settings, double speed) {
    settings["vt_speed"] = fmt::format("{:.3f}", speed);
    const long percent = std::lround(100 * speed);
    // Run-ahead costs extra core runs per shown frame, so it is chosen only when two runs fit in
    // 40% of a frame: a share of 0.15 gives 0.30 and passes, 0.25 gives 0.50 and doesn't. A value
    // already present for either key, even "false", leaves the choice to the settings.
    if (!settings.contains("run_ahead_enabled") && !settings.contains("preemptive_frames_enable") &&
        2 * speed <= 0.4) {
        const std::string on = "true";
        settings.insert_or_assign("run_ahead_enabled", on);
        settings.insert_or_assign("run_ahead_frames", std::string("1"));
        settings.insert_or_assign("run_ahead_secondary_instance", on);
        log::line("retro", fmt::format("run-ahead chosen for this PC ({}% of a frame)", percent));
    }
    if (speed >= 0.85)
        log::line("retro",
                  fmt::format("slow for this PC ({}% of a frame): frame skipping on", percent));
}

// The smallest existing game of the systems the core serves; ties by path bytes.
std::optional<std::string> speed_test_game(RetroState& state, const fs::path& core) {
    std::vector<std::string> paths;
    {
        // Only the paths are gathered under the lock. The stat calls below can be slow on a
        // network or sleeping drive and run without it.
        std::lock_guard guard(state.lock);
        for (const auto& system : SYSTEMS) {
            if (!core_file_matches(core, system)) continue;
            for (const auto& game : state.library)
                if (game.system == system.id) paths.push_back(game.path);
        }
    }
    std::optional<std::pair<std::uintmax_t, std::string>> best;
    for (auto& path : paths) {
        struct stat st {};
        // The library can list files that have gone since the last scan; they drop out here.
        if (::stat(path.c_str(), &st) != 0) continue;
        std::pair<std::uintmax_t, std::string> candidate{std::uintmax_t(st.st_size),
                                                         std::move(path)};
        // Pairs compare by size first and path second, so the same library gives the same test
        // game whatever its order.
        if (!best || candidate < *best) best = std::move(candidate);
    }
    if (!best) return std::nullopt;
    return best->second;
}

} // namespace

// For example 4294967297 gives slot 1, while -1, 2.5 and "3" give none. The second branch takes
// non-negative numbers that are held as signed ones.
std::optional<std::uint32_t> launch_slot(const Json& value) {
    if (value.is_number_unsigned()) return std::uint32_t(value.get<std::uint64_t>());
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return std::uint32_t(value.get<std::int64_t>());
    return std::nullopt;
}

void copy_bios_tree(const fs::path& source, const fs::path& target, int depth) {
    std::error_code ec;
    fs::directory_iterator it(source, ec), end;
    // A ROM folder without a BIOS folder ends here, with nothing logged.
    if (ec) return;
    for (; it != end; it.increment(ec)) {
        if (ec) return;
        const auto& entry = *it;
        // Must come before the directory check, which follows links and would walk into a linked
        // folder.
        if (entry.is_symlink(ec)) continue;
        const fs::path to = target / entry.path().filename();
        if (entry.is_directory(ec)) {
            if (depth < kDeepestBiosFolder) copy_bios_tree(entry.path(), to, depth + 1);
            continue;
        }
        if (!entry.is_regular_file(ec)) continue;
        // Equal size stands for an equal file, which spares reading the contents at each launch. A
        // file of another size is written over.
        const auto size = entry.file_size(ec);
        std::error_code size_ec;
        if (!ec && fs::exists(to, size_ec) && fs::file_size(to, size_ec) == size && !size_ec)
            continue;
        std::error_code ignored;
        fs::create_directories(target, ignored);
        std::error_code copy_ec;
        fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing, copy_ec);
        // A failed copy is only logged and the walk goes on, so one unreadable file doesn't stop
        // the launch.
        if (copy_ec)
            log::line("retro", fmt::format("BIOS {} not copied: {}", text_of(entry.path()),
                                           copy_ec.message()));
        else
            log::line("retro", fmt::format("BIOS {} copied", text_of(entry.path())));
    }
}

void copy_bios_files(RetroState& state) {
    std::vector<std::string> folders;
    {
        // The folder list is copied so that the lock isn't held while files are copied.
        std::lock_guard guard(state.lock);
        folders = state.settings.folders;
    }
    // Folders are taken in the order of the settings. When two hold a file of the same name but
    // different sizes, the later folder's copy is the one left in place.
    for (const auto& folder : folders)
        copy_bios_tree(fs::path(folder) / "BIOS", state.folder / "system", 0);
}

// Lets the player print other lines before its result: in "loading", then {"a":1}, the first line
// fails to parse and the second is returned.
std::optional<Json> first_json_line(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        auto value = json::parse_outside(std::string(line));
        if (value) return std::move(*value);
        // The last line may have no line break. Without this stop, npos + 1 would wrap to 0 and
        // the loop would read the same line for ever.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::map<std::string, double> read_benchmarks(const fs::path& folder) {
    std::map<std::string, double> out;
    auto bytes = read_existing(folder / "benchmarks.json");
    if (!bytes || !*bytes) return out;
    auto value = json::parse_outside(**bytes);
    if (!value || !value->is_object()) return out;
    for (const auto& [key, share] : value->items()) {
        // One value that isn't a number discards the whole table, so the cores in it are measured
        // again.
        if (!share.is_number()) return {};
        out[key] = share.get<double>();
    }
    return out;
}

// Leaves out what belongs to one session: start_player adds the monitor, pipe, settings and
// shader.
retro_common::Launch game_launch(const RetroState& state, const Game& game, const fs::path& core,
                                 std::optional<std::uint32_t> slot) {
    const fs::path& r = state.folder;
    retro_common::Launch launch;
    launch.rom = game.path;
    launch.core = text_of(core);
    launch.title = game.title;
    launch.infoDir = text_of(resolve_asset_path(state, "info"));
    launch.systemDir = text_of(r / "system");
    launch.saveDir = text_of(r / "saves");
    launch.stateDir = text_of(r / "states");
    launch.logDir = text_of(r / "logs");
    launch.screenshot = text_of(r / "paused.png");
    launch.slot = slot;
    launch.vantrelPid = std::uint32_t(::getpid());
    launch.configDir = text_of(r / "config");
    launch.cheatsDir = text_of(r / "cheats");
    return launch;
}

// Takes the known figures by value, adds its own and saves the whole map, so the other cores'
// figures are kept. Failures return none and save nothing, which means the next launch with this
// core tries again.
std::optional<double> run_speed_test(RetroState& state, const fs::path& core,
                                     const std::string& key,
                                     std::map<std::string, double> benchmarks) {
    const auto rom = speed_test_game(state, core);
    if (!rom) return std::nullopt;
    const fs::path bench = state.folder / "bench";
    retro_common::Launch launch;
    launch.rom = *rom;
    launch.core = text_of(core);
    launch.title = "speed test";
    launch.infoDir = text_of(resolve_asset_path(state, "info"));
    launch.systemDir = text_of(state.folder / "system");
    // The test runs a real game, so its saves, states, log and picture go under bench and not
    // among the user's own.
    launch.saveDir = text_of(bench / "saves");
    launch.stateDir = text_of(bench / "states");
    launch.logDir = text_of(bench);
    launch.screenshot = text_of(bench / "shot.png");
    launch.vantrelPid = std::uint32_t(::getpid());

    std::error_code ec;
    fs::create_directories(bench, ec);
    if (ec) return std::nullopt;
    const fs::path file = bench / "launch.json";
    const fs::path result = bench / "result.json";
    // result.json is emptied first so that an earlier run's figure can't be taken for this one's.
    if (!write_whole(file, retro_common::write_launch(launch)) || !write_whole(result, ""))
        return std::nullopt;

    platform::SpawnOptions options;
    options.stdout_file = result;
    auto player = platform::Process::spawn(
        {state.player.string(), "headless", "--config", file.string(), "--frames", "300"}, options);
    if (!player) return std::nullopt;
    if (!player->wait_for(state.speed_test_limit)) {
        // The wait after the kill collects the ended process, which would otherwise stay behind as
        // a zombie.
        player->kill();
        (void)player->wait();
        log::line("retro", fmt::format("the speed test for {} didn't finish", key));
        return std::nullopt;
    }
    auto text = read_existing(result);
    if (!text || !*text) return std::nullopt;
    // The exit code isn't looked at: what counts is a JSON object with a numeric frameBudgetUsed.
    // A value of 0.153 is logged as 15.3% of a frame.
    const auto line = first_json_line(**text);
    if (!line || !line->is_object()) return std::nullopt;
    const auto used = line->find("frameBudgetUsed");
    if (used == line->end() || !used->is_number()) return std::nullopt;
    const double share = used->get<double>();
    log::line("retro", fmt::format("speed test {}: {:.1f}% of a frame", key, 100 * share));
    benchmarks[key] = share;
    save_benchmarks(state.folder, benchmarks);
    // The figure is saved by now, so a failure to remove the folder is ignored.
    fs::remove_all(bench / "states", ec);
    return share;
}

// Runs on a blocking thread, since the speed test can take up to speed_test_limit. Errors come
// back as text; until the spawn has worked, the running record is untouched.
tl::expected<void, std::string> start_player(const std::shared_ptr<RetroState>& state, Game game,
                                             const RetroSystem& system, const fs::path& core,
                                             std::optional<std::uint32_t> slot) {
    const fs::path& r = state->folder;
    for (const char* name : {"states", "saves", "system", "logs"}) {
        std::error_code ec;
        fs::create_directories(r / name, ec);
        if (ec) return tl::unexpected(ec.message());
    }
    auto settings = build_player_settings(*state, system.id);

    const std::string key = core_key(core);
    if (!key.empty()) {
        auto benchmarks = read_benchmarks(r);
        // A saved figure is used again without a new test. When the test gives none, the launch
        // still goes on, just without vt_speed or a run-ahead choice.
        std::optional<double> speed;
        if (const auto known = benchmarks.find(key); known != benchmarks.end())
            speed = known->second;
        else
            speed = run_speed_test(*state, core, key, std::move(benchmarks));
        if (speed) apply_speed(settings.settings, *speed);
    }

    const auto folder = platform::private_runtime_folder();
    if (!folder) return tl::unexpected(fmt::format("Couldn't make the game's pipe ({})", EACCES));
    // The same base goes into launch.pipe and create_pipes, which is how the player and this
    // process find the same pipes.
    const fs::path base = pipe_base(*folder, std::uint32_t(::getpid()), state->now());

    auto launch = game_launch(*state, game, core, slot);
    launch.monitor = state->window->monitor();
    launch.pipe = text_of(base);
    launch.settings = settings.settings;
    launch.shader = settings.shader;
    const fs::path file = r / "launch.json";
    if (auto written = write_whole(file, retro_common::write_launch_pretty(launch)); !written)
        return tl::unexpected(written.error());

    // The pipes are made before the spawn so that they exist when the player looks for them.
    auto session = create_pipes(base);
    if (!session) return tl::unexpected(session.error());
    start_player_thread(*session, state);

    auto spawned =
        platform::Process::spawn({state->player.string(), "play", "--config", file.string()});
    if (!spawned) {
        // The session's thread is already running, so a failure from here on has to end the
        // session as well as return the error.
        end_session(**session, *state);
        return tl::unexpected(fmt::format("Couldn't start the game player: {}", spawned.error()));
    }
    // Shared between the running record and the watcher, whichever lets go last.
    auto player = std::make_shared<platform::Process>(std::move(*spawned));
    state->session_active = true;
    const std::int64_t start_ms = state->now();
    // A second, monotonic start time, because setting the PC's clock during a game would spoil a
    // length worked out from start_ms.
    const std::int64_t started = state->monotonic_ms();
    {
        // The running record is set and the mark cleared in one locked step. Between two separate
        // steps a second launch could find neither and start another player.
        std::lock_guard guard(state->lock);
        state->running = RunningGame{game.id, *session, player, start_ms, player->pid()};
        state->launching = 0;
        state->error.reset();
        state->paused = false;
        // Only the exact text "true" turns the frame statistics on; a missing setting means off.
        const auto stats = launch.settings.find("vt_frame_stats");
        state->frame_stats = stats != launch.settings.end() && stats->second == "true";
    }
    log::line("retro", fmt::format("playing {} ({}) with {} in Vantrel's player", game.title,
                                   game.system, system.core));
    publish_state(state);
    // The watcher holds its own references to the process, session and state, so they outlive this
    // call.
    const bool watching = async::start_detached(
        [player, session = *session, state, id = game.id, title = game.title, started, start_ms] {
            watch_player_exit(player, session, state, id, title, started, start_ms);
        });
    if (!watching) {
        // Nobody could book its end: the player goes now, and the game with it.
        player->kill();
        (void)player->wait();
        end_session(**session, *state);
        {
            std::lock_guard guard(state->lock);
            // The lock was free since the record was made, so the record is removed only if it
            // still belongs to this session.
            if (state->running && state->running->connection == *session) state->running.reset();
        }
        publish_state(state);
        return tl::unexpected(std::string("Couldn't start the game player: no thread to watch it"));
    }
    return {};
}

awaitable<tl::expected<void, std::string>> handle_launch(std::shared_ptr<RetroState> state,
                                                         std::string game_id,
                                                         std::optional<std::uint32_t> slot) {
    using Result = tl::expected<void, std::string>;
    std::optional<Game> game;
    std::uint64_t mark = 0;
    {
        // The check and the claim share one lock hold, so of two launches arriving together the
        // second sees the first's mark and is refused.
        std::lock_guard guard(state->lock);
        if (state->running || state->launching != 0)
            co_return tl::unexpected(std::string(kAlreadyRunning));
        for (const auto& g : state->library)
            if (g.id == game_id) {
                // A copy, because a scan may replace the library once the lock is released.
                game = g;
                break;
            }
        if (!game) co_return tl::unexpected(std::string(kNotInLibrary));
        // Counted up before use, so marks start at 1 and 0 is left to mean that no launch is under
        // way.
        mark = ++state->launches;
        state->launching = mark;
    }
    // Lives in the coroutine's frame across the awaits, so each co_return below clears the mark.
    LaunchMark held(state, mark);

    if (!exists_followed(game->path)) {
        const std::string old_path = game->path;
        // Named before the await: GCC 12 mishandles a lambda temporary with non-trivial
        // captures in a co_await operand (its strings end up pointing into the frame).
        auto relocate = [state, missing = *game] { return relocate_missing_game(state, missing); };
        auto moved = co_await async::run_blocking(std::move(relocate));
        if (!moved) co_return tl::unexpected(fmt::format("Can't find {} any more.", old_path));
        // From here on the game is the entry found by the new scan, whose id may differ from
        // game_id.
        game = std::move(*moved);
    }
    // Done at each launch and before the core is fetched, so BIOS files added since the last game
    // are in place when the player starts.
    auto copy_bios = [state] { copy_bios_files(*state); };
    co_await async::run_blocking(std::move(copy_bios));

    const RetroSystem* system = system_by_id(game->system);
    if (!system) co_return tl::unexpected(std::string("Unknown system"));
    if (state->player.empty() || !exists_followed(state->player))
        co_return tl::unexpected(std::string(kNoPlayer));

    auto core = co_await ensure_core(state, *system);
    if (!core) {
        // A core that can't be had is also kept in the state, so the published document shows it.
        // The refusals above go back to the caller alone; a later successful start clears the
        // error.
        set_last_error(state, core.error());
        co_return tl::unexpected(core.error());
    }
    if (system->core == "ppsspp") {
        auto files = co_await ensure_ppsspp_files(state, *system);
        if (!files) {
            set_last_error(state, files.error());
            co_return tl::unexpected(files.error());
        }
    }
    // The lambda owns the game and core path because it runs on another thread; mutable lets it
    // move the game on.
    auto start = [state, game = std::move(*game), system, core = std::move(*core),
                  slot]() mutable -> Result {
        return start_player(state, std::move(game), *system, core, slot);
    };
    co_return co_await async::run_blocking(std::move(start));
}

} // namespace vt::retro
