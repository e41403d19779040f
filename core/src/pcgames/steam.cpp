/*
 * Keeps the Steam tool's daemon running and sends requests through it. steam_request first calls
 * ensure_steam_daemon, then runs the tool with "--json", and steam_answer sorts the printed JSON
 * into an answer or an error text. Whether the daemon lives is judged from the pid in daemon.info
 * together with /proc, so a stale file whose pid now belongs to another program doesn't count.
 * Starting is serialised by the daemonLock in the shared state.
 */
#include "pcgames/steam.h"

#include "pcgames/tools.h"
#include "store/save.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fstream>

#include <signal.h>

namespace vt::pcgames {
namespace {

fs::path proc_path(std::uint32_t pid, std::string_view entry) {
    return fs::path("/proc") / std::to_string(pid) / entry;
}

// The process's state letter from /proc/<pid>/stat (after the name in parentheses).
char process_state(std::uint32_t pid) {
    auto stat = save::read_file(proc_path(pid, "stat"));
    if (!stat) return '?';
    // The last parenthesis is searched for, since the name may hold some itself: in "12 (a) b) S
    // 1" the state S stands two characters after the last one.
    const auto close = stat->rfind(')');
    if (close == std::string::npos || close + 2 >= stat->size()) return '?';
    return (*stat)[close + 2];
}

bool same_file(const fs::path& a, const fs::path& b) {
    // Compares the files themselves, so a symlink or another spelling of the path still matches.
    // With the error code a missing file gives false instead of an exception.
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// The process runs the tool: as its program, or as the script its interpreter was given.
bool runs_tool(std::uint32_t pid, const fs::path& tool) {
    std::error_code ec;
    if (auto exe = fs::read_symlink(proc_path(pid, "exe"), ec); !ec && same_file(exe, tool))
        return true;
    auto cmdline = save::read_file(proc_path(pid, "cmdline"));
    if (!cmdline) return false;
    std::string_view rest = *cmdline;
    // The arguments in cmdline are separated by NUL bytes, and the first two are tried. For
    // "python3", "/x/aurelia", "daemon" the first turn fails and the second matches the script.
    for (int i = 0; i < 2 && !rest.empty(); ++i) {
        const auto end = rest.find('\0');
        if (same_file(fs::path(std::string(rest.substr(0, end))), tool)) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

std::optional<std::uint32_t> daemon_info_pid(const fs::path& info) {
    auto value = read_json_file(info);
    if (!value || !value->is_object()) return std::nullopt;
    auto pid = value->find("pid");
    // A parsed negative number, a fraction or a string isn't an unsigned number, so such a "pid"
    // counts as no daemon.
    if (pid == value->end() || !pid->is_number_unsigned()) return std::nullopt;
    const auto n = pid->get<std::uint64_t>();
    if (n == 0 || n > 0x7fffffffu) return std::nullopt;
    return std::uint32_t(n);
}

fs::path daemon_info(const PcGamesState& state) {
    return state.folder / "aurelia" / "daemon.info";
}

} // namespace

bool process_running(std::uint32_t pid) {
    // kill gives zero and negative ids a meaning of their own (process groups), so 0 and what
    // doesn't fit a signed 32-bit pid are turned away first.
    if (pid == 0 || pid > 0x7fffffffu) return false;
    // Signal 0 sends nothing and just tests that the process exists. EPERM also proves that it
    // does, under another user.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM) return false;
    return process_state(pid) != 'Z';
}

bool steam_daemon_alive(const fs::path& info, const fs::path& tool) {
    const auto pid = daemon_info_pid(info);
    return pid && process_running(*pid) && runs_tool(*pid, tool);
}

std::optional<std::uint32_t> steam_daemon_pid(const PcGamesState& state) {
    const auto tool = tool_path(state.tools.binFolder, store_tool("steam"));
    const auto info = daemon_info(state);
    if (!tool || !steam_daemon_alive(info, *tool)) return std::nullopt;
    return daemon_info_pid(info);
}

awaitable<tl::expected<void, std::string>> ensure_steam_daemon(StatePtr state, DaemonWait wait) {
    auto tool = co_await ensure_tool(state, "steam");
    if (!tool) co_return tl::unexpected(std::move(tool.error()));
    const auto info = daemon_info(*state);
    // Looked at first without the lock, so requests don't queue up behind each other when the
    // daemon is already there.
    if (steam_daemon_alive(info, *tool)) co_return tl::expected<void, std::string>{};
    // One start at a time: whoever waited finds the first one's daemon.
    auto guard = co_await state->tools.daemonLock.lock();
    if (steam_daemon_alive(info, *tool)) co_return tl::expected<void, std::string>{};
    std::error_code ignored;
    fs::create_directories(info.parent_path(), ignored);
    auto env = tool_env(state->folder, "steam");
    // steam_env sets AURELIA_NO_SPAWN for the tool; the daemon's own start has to go without it.
    std::erase_if(env, [](const auto& pair) { return pair.first == "AURELIA_NO_SPAWN"; });
    spawn_tool(*tool, {"daemon"}, env);
    // Each turn looks before it sleeps, so a daemon found at once costs no pause. The defaults
    // give 30 × 300 ms, about 9 seconds. The lock is held meanwhile, so nobody starts a second
    // daemon during the wait.
    for (int check = 0; check < wait.checks; ++check) {
        if (steam_daemon_alive(info, *tool)) break;
        co_await async::sleep_for(wait.pause);
    }
    // A daemon that didn't come up shows in the caller's own run.
    co_return tl::expected<void, std::string>{};
}

awaitable<tl::expected<Json, std::string>> steam_request(StatePtr state,
                                                         std::vector<std::string> arguments) {
    if (auto up = co_await ensure_steam_daemon(state); !up)
        co_return tl::unexpected(std::move(up.error()));
    arguments.emplace_back("--json");
    auto run = co_await run_tool(state, "steam", std::move(arguments));
    if (!run) co_return tl::unexpected(std::move(run.error()));
    co_return steam_answer(*run);
}

tl::expected<Json, std::string> steam_answer(const ToolRun& run) {
    auto answer = run_answer(run);
    if (!answer) return tl::unexpected(summarize_tool_error(run));
    // An array, such as the answer to "list", has no "error" member to look for and is passed on
    // as it is.
    if (!answer->is_object()) return std::move(*answer);
    const auto error = answer->find("error");
    // A missing, null or false "error" means success; another value, even an empty object, means
    // failure. The text is then "message", else a string "error", else the fixed sentence, and a
    // hint is added: "busy" with the hint "Try later" gives "busy Try later".
    if (error == answer->end() || error->is_null() || (error->is_boolean() && !error->get<bool>()))
        return std::move(*answer);
    std::string text = "Steam couldn't do that";
    if (auto m = answer->find("message"); m != answer->end() && m->is_string())
        text = m->get<std::string>();
    else if (error->is_string())
        text = error->get<std::string>();
    if (auto hint = answer->find("hint"); hint != answer->end() && hint->is_string())
        text += " " + hint->get<std::string>();
    return tl::unexpected(std::move(text));
}

} // namespace vt::pcgames
