// The Steam tool's daemon and its requests: the daemon is made sure of before any Steam work
// (started once when its daemon.info names no live aurelia process), and each request runs the
// tool in JSON mode and reads its answer.
#pragma once

#include "pcgames/runner.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vt::pcgames {

// A process with that id exists and isn't a zombie (one we may not signal counts).
bool process_running(std::uint32_t pid);
// daemon.info at info names, as a non-negative integer "pid", a live process that runs the
// tool's executable (as its program, or as the script an interpreter runs).
bool steam_daemon_alive(const fs::path& info, const fs::path& tool);
// That process's id, when daemon.info in <pcgames>/aurelia names a live daemon.
std::optional<std::uint32_t> steam_daemon_pid(const PcGamesState& state);

// How long ensure_steam_daemon looks for a daemon it started: checks × pause.
struct DaemonWait {
    int checks = 30;
    async::Duration pause = std::chrono::milliseconds(300);
};

// Makes the tool present and its daemon running; fails only when the tool can't be had.
awaitable<tl::expected<void, std::string>> ensure_steam_daemon(StatePtr state,
                                                               DaemonWait wait = {});
// One request: the arguments and "--json", run through the daemon; the answer or its failure.
awaitable<tl::expected<Json, std::string>> steam_request(StatePtr state,
                                                         std::vector<std::string> arguments);
// A finished request's printed JSON: the answer, or the failure it names.
tl::expected<Json, std::string> steam_answer(const ToolRun& run);

} // namespace vt::pcgames
