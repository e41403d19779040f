// A PC-games state with the fake store tools in place, a library to play and uninstall from, a
// recording desktop, and the games the fakes started (ended with the rig).
#pragma once

#include "app_window_fake.h"
#include "pcgames/state.h"
#include "pcgames_rig.h"
#include "support/pcgames/fake_tools.h"
#include "support/posted_events.h"

#include <csignal>
#include <string>
#include <vector>

namespace vt::test {

// A process that runs and isn't a zombie, as /proc shows it.
inline bool process_alive(std::uint32_t pid) {
    const auto stat = "/proc/" + std::to_string(pid) + "/stat";
    if (!fs::exists(stat)) return false;
    return slurp(stat).find(") Z") == std::string::npos;
}

class PlayRig {
  public:
    PlayRig() {
        rig.load();
        state = rig.state();
        state->desktop = &desktop;
        install_fake_tools(state->tools.binFolder);
        use_fake_files(rig.data());
    }
    ~PlayRig() {
        for (const auto pid : games())
            ::kill(pid_t(pid), SIGKILL);
        end_fake_steam_daemon(state->folder);
    }
    PlayRig(const PlayRig&) = delete;
    PlayRig& operator=(const PlayRig&) = delete;

    void scenario(const Json& steps) { spit(rig.data() / "scenario.json", steps.dump()); }

    pcgames::Game& add(const std::string& store, const std::string& id, bool installed = true,
                       std::optional<std::string> path = std::nullopt) {
        std::lock_guard guard(state->state_lock);
        pcgames::Game game;
        game.store = store;
        game.id = id;
        game.title = "Game " + id;
        game.installed = installed;
        game.installPath = std::move(path);
        auto& list = state->saved.games[store];
        list.push_back(std::move(game));
        return list.back();
    }

    std::vector<Json> calls() const { return fake_calls(rig.data() / "calls.jsonl"); }
    // The argument lists the tool was run with, in order.
    std::vector<Json> argvs(const std::string& tool) const {
        std::vector<Json> out;
        for (const auto& call : calls())
            if (call.value("tool", "") == tool && call.contains("argv"))
                out.push_back(call["argv"]);
        return out;
    }
    // The pids of the games the fakes started, in order.
    std::vector<std::uint32_t> games() const {
        std::vector<std::uint32_t> out;
        for (const auto& call : calls())
            if (call.contains("game")) out.push_back(call["game"].get<std::uint32_t>());
        return out;
    }

    bool playing(const std::string& key) {
        std::lock_guard guard(state->runtime_lock);
        const auto& list = state->runtime.playing;
        return std::find(list.begin(), list.end(), key) != list.end();
    }
    pcgames::Played played(const std::string& key) {
        std::lock_guard guard(state->state_lock);
        return state->saved.played[key];
    }
    bool refreshing() {
        std::lock_guard guard(state->runtime_lock);
        return !state->runtime.refreshing.empty();
    }

    PcGamesRig rig;
    pcgames::StatePtr state;
    platform::FakeDesktop desktop;
};

// The names of the events posted, oldest first.
inline std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (const auto& text : Capture::instance().texts()) {
        auto message = Json::parse(text, nullptr, false);
        if (message.is_object() && message.value("t", "") == "e")
            out.push_back(message.value("n", ""));
    }
    return out;
}

} // namespace vt::test
