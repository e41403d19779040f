// What differs between the four stores, as one record per store: how its tool is pointed at its
// configuration and sign-in, how its library is listed, the command line and success test of an
// install, update or repair and how its progress reads, a launch, an uninstall, the sizes of an
// install, the sign-in and sign-out. Each store's file defines its record (epic.cpp,
// gog_library.cpp, amazon.cpp, steam_library.cpp) and the store table (stores.h) points at it;
// the queue, launch, uninstall, install information, sign-in and refresh look a store up there.
#pragma once

#include "pcgames/runner.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::pcgames {

using Listing = tl::expected<std::vector<Game>, std::string>;
using Done = tl::expected<void, std::string>;

// Where a job works: the folder new installs go to (the entry's own, else the install folder) and
// the game's folder (its "installPath", else that base).
struct JobPlaces {
    std::string base;
    std::string game_folder;
};

// What the install queue runs for a job: the tool's arguments (the sign-in arguments go before
// them), and what is left to do once the job has succeeded (nothing when empty). `waited`: the
// plan waited for the store (a request, its daemon), so the job may have been paused meanwhile.
struct InstallPlan {
    std::vector<std::string> arguments;
    std::function<void(PcGamesState&)> succeeded;
    bool waited = false;
};

struct InstallSizes {
    std::optional<std::uint64_t> download;
    std::optional<std::uint64_t> disk;
};

struct StoreTool {
    // The tool's configuration inside the PC-games folder: its environment, in order, and the
    // arguments that go before every run's own (none when null).
    EnvList (*env)(const fs::path& pcgames) = nullptr;
    std::vector<std::string> (*auth_args)(const fs::path& pcgames) = nullptr;
    // The saved sign-in: this file, under the PC-games folder, exists. Empty: the saved flag
    // "steamSignedIn" says.
    std::string_view sign_in_file = {};
    // The tool keeps a daemon that starts the store's games: it is made sure of before a launch,
    // and the launched game's processes are the daemon's children.
    bool daemon = false;

    // The store's games as its refresh lists them.
    awaitable<Listing> (*list)(StatePtr state) = nullptr;
    // The set-up of a job (what the store must know or have running first) and its command line.
    awaitable<tl::expected<InstallPlan, std::string>> (*plan_install)(StatePtr state, Download job,
                                                                      JobPlaces places) = nullptr;
    // Whether a run that exited with 0 succeeded; null: it did.
    bool (*install_succeeded)(const ToolRun& run) = nullptr;
    // One output line of a running job read into its entry; true when it reported progress.
    bool (*read_progress)(std::string_view line, Download& entry) = nullptr;
    // What the store is told beside the stop of a paused or cancelled job's tool (null: nothing).
    awaitable<void> (*stop_install)(StatePtr state, std::string id, bool pause) = nullptr;

    // The arguments of a launch (folder: the game's "installPath"), or why there are none.
    tl::expected<std::vector<std::string>, std::string> (*launch_args)(
        const std::string& id, const std::optional<std::string>& folder) = nullptr;
    // Removes an installed game (the checks that it may go are made before).
    awaitable<Done> (*uninstall)(StatePtr state, Game game) = nullptr;
    // What installing the game will take, asked without installing anything.
    awaitable<tl::expected<InstallSizes, std::string>> (*sizes)(StatePtr state,
                                                                std::string id) = nullptr;

    // The sign-in page to show, and the code it gives back turned into a sign-in; null for a
    // store that signs in another way.
    awaitable<tl::expected<std::string, std::string>> (*login_url)(StatePtr state) = nullptr;
    awaitable<Done> (*login_code)(StatePtr state, std::string code) = nullptr;
    // The store's own part of a sign-out: its tool told and its sign-in file removed.
    awaitable<void> (*sign_out)(StatePtr state) = nullptr;
};

} // namespace vt::pcgames
