/*
 * Asks the retro player for a core's option list, edits the option files on disk, and passes the
 * outcome to a running game. Reading, changing and resetting all go through probe, which starts
 * the player once and takes its JSON answer. A change or reset probes first, since the answer's
 * library name is needed to build the file's path, then touches the file, sends the options to the
 * running game and probes again for the reply. Probes share one work folder, so probe_lock lets
 * one at a time use it.
 */
#include "retro/options.h"

#include "platform/process.h"
#include "retro/cores.h"
#include "retro/launch.h"
#include "retro/session.h"
#include "retro/state.h"
#include "retro/systems.h"
#include "runtime/log.h"

#include <base/launch.h>
#include <base/option_files.h>
#include <base/paths.h>
#include <base/text.h>

#include <fstream>
#include <map>

namespace vt::retro {

namespace fs = std::filesystem;

namespace {

// Both the probe's launch file and the paths built here use this root. They must agree, or the
// file the player names could not be matched to a scope.
std::string config_root(const RetroState& state) {
    return (state.folder / "config").string();
}

// The library name when it can be a folder name.
std::optional<std::string> library_name(const Json& list) {
    // The name becomes part of a path that is written to or removed, so a missing, non-text or
    // unusable name gives none and the caller stops there.
    const auto it = list.find("library");
    if (it == list.end() || !it->is_string()) return std::nullopt;
    auto name = it->get<std::string>();
    if (!usable_folder_name(name)) return std::nullopt;
    return name;
}

// Compares the spelling only, without touching the disk: "a/./b" equals "a/b", but a link and its
// target stay different.
bool same_path(const std::string& a, const std::string& b) {
    return fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

// The player's whole standard output, or none when it ran past the limit (it is killed then).
std::optional<std::string> run_probe(RetroState& state, const fs::path& launch_file,
                                     std::string& error) {
    platform::SpawnOptions spawn;
    // The answer is read from this pipe; read_output below depends on it.
    spawn.stdout_pipe = true;
    auto player = platform::Process::spawn(
        {state.player.string(), "options", "--config", launch_file.string()}, spawn);
    if (!player) {
        error = "Couldn't start the game player: " + player.error();
        return std::nullopt;
    }
    // One deadline for the whole run. The time left is worked out again each round, so a player
    // that keeps trickling output can't stretch the limit.
    const auto until = std::chrono::steady_clock::now() + state.options_probe_limit;
    std::string out;
    char buffer[8192];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        // A spent limit is turned into -1 without reading, so it ends in the same branch as a
        // failed read.
        const long n = left.count() > 0 ? player->read_output(buffer, sizeof buffer, left) : -1;
        // Zero is the normal end of the output, and only this way out of the loop returns text.
        if (n == 0) break;
        if (n < 0) {
            // The kill comes before the wait; waiting first could block on a player that never
            // ends.
            player->kill();
            (void)player->wait();
            log::line("retro", "the options probe didn't finish");
            error = std::string(kNoOptions);
            return std::nullopt;
        }
        out.append(buffer, std::size_t(n));
    }
    (void)player->wait();
    return out;
}

// Lists the options as the player sees them with the real config folder, then adds the scope in
// force and the emulator's name. An empty game_id leaves rom empty, which gives the core's own
// options. Failures come back as texts.
awaitable<tl::expected<Json, std::string>> probe(std::shared_ptr<RetroState> state,
                                                 std::string system_id, std::string game_id) {
    const RetroSystem* system = system_by_id(system_id);
    if (!system) co_return tl::unexpected(std::string("Unknown system"));
    std::string rom;
    if (!game_id.empty()) {
        const auto game = find_game(*state, game_id);
        if (!game)
            co_return tl::unexpected(std::string("That game isn't in your library any more."));
        rom = game->path;
    }
    // The core is obtained before the lock is taken, so a slow ensure_core doesn't hold up other
    // probes.
    auto core = co_await ensure_core(state, *system);
    if (!core) co_return tl::unexpected(core.error());

    // Held until the coroutine ends, because each probe writes the same launch.json and uses the
    // same folder.
    auto held = co_await state->probe_lock->lock();
    const fs::path work = state->folder / "bench" / "options";
    std::error_code ec;
    fs::create_directories(work, ec);
    if (ec) co_return tl::unexpected(ec.message());
    retro_common::Launch launch;
    launch.rom = rom;
    launch.core = core->string();
    launch.title = "options";
    launch.infoDir = resolve_asset_path(*state, "info").string();
    launch.systemDir = (state->folder / "system").string();
    // Saves, states and logs point at the work folder, which keeps a probe's output apart from the
    // folders used for real play. The config folder below is the real one, since the values in
    // force come from there.
    launch.saveDir = launch.stateDir = launch.logDir = work.string();
    launch.screenshot = (work / "shot.png").string();
    launch.configDir = config_root(*state);
    const fs::path file = work / "launch.json";
    {
        // The inner block closes the stream, so the text has reached the file before the player
        // opens it.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << retro_common::write_launch(launch);
        if (!out) co_return tl::unexpected(std::string("Couldn't write the options probe's file."));
    }

    // Captures the shared pointer and the path by value, so both live as long as the blocking work
    // does.
    auto run = [state, file]() -> tl::expected<std::string, std::string> {
        std::string error;
        auto out = run_probe(*state, file, error);
        if (!out) return tl::unexpected(error);
        return std::move(*out);
    };
    auto output = co_await async::run_blocking(std::move(run));
    if (!output) co_return tl::unexpected(output.error());

    auto answer = first_json_line(retro_common::text::lossy_utf8(*output));
    if (!answer || !answer->is_object()) co_return tl::unexpected(std::string(kNoOptions));
    const auto ok = answer->find("ok");
    // Only a boolean true counts. A missing "ok" or one of another type is a failure, reported
    // with the player's own error text when there is one.
    if (ok == answer->end() || !ok->is_boolean() || !ok->get<bool>()) {
        const auto error = answer->find("error");
        if (error != answer->end() && error->is_string())
            co_return tl::unexpected(error->get<std::string>());
        co_return tl::unexpected(std::string("The emulator couldn't be loaded."));
    }

    // "core" stands unless the file the player names equals the game's path (first) or the content
    // folder's (second). Without a game there is nothing to compare.
    std::string scope = "core";
    const auto named = answer->find("file");
    if (named != answer->end() && named->is_string() && !rom.empty()) {
        std::string lib;
        if (const auto l = answer->find("library"); l != answer->end() && l->is_string())
            lib = l->get<std::string>();
        const auto paths = retro_common::option_file_paths(config_root(*state), lib, rom);
        const auto text = named->get<std::string>();
        if (same_path(text, paths[0]))
            scope = "game";
        else if (same_path(text, paths[1]))
            scope = "folder";
    }
    (*answer)["scope"] = scope;
    (*answer)["emulator"] = std::string(system->core_name);
    co_return std::move(*answer);
}

// The file a change or reset works on. The game's file needs both the scope "game" and a game id;
// otherwise the core's file is taken.
tl::expected<fs::path, std::string> scope_file_path(RetroState& state, const Json& list,
                                                    const std::string& game_id,
                                                    const std::string& scope) {
    const auto lib = library_name(list);
    if (!lib) return tl::unexpected(std::string(kNoLibraryName));
    if (scope == "game" && !game_id.empty()) {
        const auto game = find_game(state, game_id);
        if (!game) return tl::unexpected(std::string("Unknown game"));
        return fs::path(retro_common::option_file_paths(config_root(state), *lib, game->path)[0]);
    }
    return fs::path(retro_common::core_option_file(config_root(state), *lib));
}

// An option object's key with its member `which` ("value" or "default"), when both are texts.
std::optional<std::pair<std::string, std::string>> option_pair(const Json& option,
                                                               const char* which) {
    // A malformed option gives none and is passed over by the callers, so one bad entry doesn't
    // spoil the list.
    if (!option.is_object()) return std::nullopt;
    const auto key = option.find("key");
    const auto value = option.find(which);
    if (key == option.end() || value == option.end() || !key->is_string() || !value->is_string())
        return std::nullopt;
    return std::pair{key->get<std::string>(), value->get<std::string>()};
}

// The result refers into list, or to the shared empty array when "options" is missing or no array,
// so list must outlive it.
const Json& options_of(const Json& list) {
    static const Json none = Json::array();
    const auto it = list.find("options");
    return it != list.end() && it->is_array() ? *it : none;
}

} // namespace

awaitable<tl::expected<Json, std::string>>
handle_core_options(std::shared_ptr<RetroState> state, std::string system, std::string game_id) {
    co_return co_await probe(std::move(state), std::move(system), std::move(game_id));
}

// Writes one pair into the scope's file and returns a fresh list. An error from the last probe
// doesn't undo the write.
awaitable<tl::expected<Json, std::string>>
handle_set_core_option(std::shared_ptr<RetroState> state, std::string system, std::string game_id,
                       std::string key, std::string value, std::string scope) {
    // A line break would end the line in the file and start another pair.
    if (key.find_first_of("\r\n") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos)
        co_return tl::unexpected(std::string(kOptionLineBreak));
    auto list = co_await probe(state, system, game_id);
    if (!list) co_return list;
    auto target = scope_file_path(*state, *list, game_id, scope);
    if (!target) co_return tl::unexpected(target.error());
    auto pairs = retro_common::read_config(target->string());
    // A new file starts with all the values now in force. Only one option file applies at a time,
    // so a file with just the changed key would drop the other options to their defaults.
    if (!pairs) {
        pairs.emplace();
        for (const auto& option : options_of(*list))
            if (auto p = option_pair(option, "value")) pairs->push_back({p->first, p->second});
    }
    retro_common::set_pair(*pairs, key, value);
    if (auto written = retro_common::write_config(target->string(), *pairs); !written)
        co_return tl::unexpected("Couldn't save the option: " + written.error());
    log::line("retro", key + " = " + value + " in " + target->string());
    // The list was taken before the write, which does no harm: only its library name and defaults
    // are used, and the values are read from the files again.
    send_options_to_player(*state, system, *list);
    co_return co_await probe(state, system, game_id);
}

// Removes the whole file, so each option of that scope is reset at once. The next file in order
// then applies, or the defaults. A file that isn't there is no error.
awaitable<tl::expected<Json, std::string>>
handle_reset_core_options(std::shared_ptr<RetroState> state, std::string system,
                          std::string game_id, std::string scope) {
    auto list = co_await probe(state, system, game_id);
    if (!list) co_return list;
    auto target = scope_file_path(*state, *list, game_id, scope);
    if (!target) co_return tl::unexpected(target.error());
    std::error_code ec;
    if (fs::exists(*target, ec)) {
        fs::remove(*target, ec);
        if (ec) co_return tl::unexpected(ec.message());
        log::line("retro", "removed " + target->string());
    }
    send_options_to_player(*state, system, *list);
    co_return co_await probe(state, system, game_id);
}

void send_options_to_player(RetroState& state, const std::string& system, const Json& list) {
    std::shared_ptr<PlayerSession> session;
    std::string game_path;
    {
        // The lock covers only the copying of the session and the path; reading files and sending
        // come after it. The shared pointer keeps the session alive meanwhile.
        std::lock_guard guard(state.lock);
        if (!state.running) return;
        for (const auto& game : state.library)
            if (game.id == state.running->game_id && game.system == system) {
                session = state.running->connection;
                game_path = game.path;
            }
    }
    if (!session) return;
    const auto lib = list.find("library");
    if (lib == list.end() || !lib->is_string()) return;
    std::map<std::string, std::string> values;
    // Defaults go in first so the file's pairs overwrite them. With defaults a=1 and b=2 and a
    // file holding b=5, the game is sent a=1 and b=5.
    for (const auto& option : options_of(list))
        if (auto p = option_pair(option, "default")) values[p->first] = p->second;
    for (const auto& file :
         retro_common::option_file_paths(config_root(state), lib->get<std::string>(), game_path)) {
        std::error_code ec;
        if (!fs::is_regular_file(file, ec)) continue;
        if (auto pairs = retro_common::read_config(file))
            for (const auto& p : *pairs)
                values[p.key] = p.value;
        // The first file that exists decides alone, even when it can't be read; later ones are not
        // merged in.
        break;
    }
    for (const auto& [key, value] : values)
        session->send(Command{Command::CoreOption{key, value}});
}

} // namespace vt::retro
