/*
 * Loads the saved settings, library, statistics and descriptions into one shared state, publishes
 * it for the process and starts the first scan. The paths to the program's parts come from
 * environment variables first and the program's own folder second. The start-up calls init first
 * and hand_client after it, because a client handed over before there is a state is dropped.
 * Everything else reaches the state through current() and has to expect null until then.
 */
#include "retro/state.h"

#include "http/client.h"
#include "platform/app_window.h"
#include "platform/pads.h"
#include "platform/priority.h"
#include "platform/program_folder.h"
#include "retro/import.h"
#include "retro/scan.h"
#include "retro/thumbnails.h"
#include "runtime/async.h"

#include <cstdlib>

namespace vt::retro {
namespace {

// constinit rules out a run-time initialiser, so current() can be called during static start-up
// and simply finds the cell empty.
constinit cells::Cell<std::shared_ptr<RetroState>> state_cell;

fs::path from_environment(const char* variable) {
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as unset, so the callers go on to their default.
    return value && *value ? fs::path(value) : fs::path();
}

// Drops "vt_engine" everywhere and the systems left empty; true when one was dropped.
bool drop_engine_setting(RetroSavedSettings& settings) {
    bool dropped = settings.ra.erase("vt_engine") > 0;
    for (auto it = settings.systems.begin(); it != settings.systems.end();) {
        dropped |= it->second.erase("vt_engine") > 0;
        // Erasing invalidates the iterator, so the loop steps on with the one erase returns. A
        // system that was empty already is removed too, but doesn't by itself make the result
        // true.
        it = it->second.empty() ? settings.systems.erase(it) : std::next(it);
    }
    return dropped;
}

} // namespace

unsigned connected_pads() {
    return platform::Pads::shared().connected_count();
}

std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

RetroState::RetroState()
    : priority(&platform::Priority::process()), window(&platform::AppWindow::desktop()),
      probe_lock(std::make_shared<async::Mutex>()) {}

const http::Client* RetroState::client() const {
    return client_.get();
}

void RetroState::hand_client(const http::Client& client) {
    client_.set(client);
}

fs::path program_folder() {
    return platform::module_folder();
}

fs::path retroarch_folder() {
    if (auto set = from_environment("VANTREL_RETROARCH_DIR"); !set.empty()) return set;
    const auto folder = program_folder();
    // Without the empty check the result would be the relative path "retroarch", looked up in
    // whatever the working directory is.
    return folder.empty() ? fs::path() : folder / "retroarch";
}

fs::path player_path() {
    if (auto set = from_environment("VANTREL_RETRO_PLAYER"); !set.empty()) return set;
    const auto folder = program_folder();
    return folder.empty() ? fs::path() : folder / "vantrel-retro";
}

std::optional<Game> find_game(RetroState& state, const std::string& game_id) {
    // The game is returned as a copy because a pointer into the library could dangle once the lock
    // is released and the list changes.
    std::lock_guard guard(state.lock);
    for (const auto& game : state.library)
        if (game.id == game_id) return game;
    return std::nullopt;
}

bool usable_folder_name(std::string_view name) {
    // The length 3 is given because a view made from the bare literal would end at its NUL and
    // miss that character.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

fs::path resolve_asset_path(const RetroState& state, std::string_view name) {
    const fs::path updated = state.folder / "updated" / fs::path(name);
    std::error_code ec;
    // The error code keeps a failed check from throwing; it counts as not there. The fallback path
    // is returned without looking whether it exists.
    if (fs::exists(updated, ec)) return updated;
    return state.retroarch_folder.empty() ? fs::path() : state.retroarch_folder / fs::path(name);
}

std::shared_ptr<RetroState> load_state(const fs::path& data_folder) {
    auto state = std::make_shared<RetroState>();
    state->folder = data_folder / "retro";
    std::error_code ec;
    fs::create_directories(state->folder, ec);
    state->retroarch_folder = retroarch_folder();
    state->player = player_path();
    const auto& f = state->folder;
    state->settings = load_store<RetroSavedSettings>(f / "settings.json", read_settings, true);
    state->library = load_store<std::vector<Game>>(f / "library.json", read_library, true);
    state->stats = load_store<PlayStats>(f / "stats.json", read_stats, true);
    state->descriptions = load_store<std::unordered_map<std::string, std::string>>(
        f / "descriptions.json", read_descriptions, false);
    // Written back only when something was dropped, so an ordinary start leaves the file alone. No
    // lock is needed here, as nobody else has the state yet.
    if (drop_engine_setting(state->settings)) save_settings(state->folder, state->settings);
    return state;
}

void init(const fs::path& data_folder) {
    if (state_cell.is_set()) return;
    // Two threads can both pass the check above. The one whose set fails leaves here, so the
    // import and the scan run once.
    if (!state_cell.set(load_state(data_folder))) return;
    auto state = current();
    import_from_retroarch(state->folder, state->retroarch_folder);
    bool has_folders = false;
    {
        // The answer is copied out so that the lock is free again when the scan is started.
        std::lock_guard guard(state->lock);
        has_folders = !state->settings.folders.empty();
    }
    if (has_folders) (void)spawn_scan(state);
}

std::shared_ptr<RetroState> current() {
    const auto* state = state_cell.get();
    return state ? *state : nullptr;
}

void hand_client(const http::Client& client) {
    auto state = current();
    if (!state) return;
    state->hand_client(client);
    spawn_thumbnail_fetch(state);
}

} // namespace vt::retro
