/*
 * Ends a store sign-in, or stops one that is under way. Where a store has a tool for it, sign-out
 * runs that first, then the local traces go: the sign-in file or flag, and the store's saved names
 * and games, before the state is saved and posted.
 */
#include "pcgames/login.h"

#include "pcgames/runner.h"
#include "pcgames/steam.h"

namespace vt::pcgames {
namespace {

using Args = std::vector<std::string>;

// A file that is missing or can't be removed doesn't stop the sign-out.
void remove_file(const fs::path& file) {
    std::error_code ignored;
    fs::remove(file, ignored);
}

} // namespace

awaitable<void> handle_logout(StatePtr state, std::string store) {
    const auto& folder = state->folder;
    if (store == "epic") {
        Args sign_out{"auth", "--delete"};
        // The run's result isn't looked at: the file goes either way.
        co_await run_tool(state, store, std::move(sign_out));
        remove_file(folder / "legendary" / "user.json");
    } else if (store == "amazon") {
        Args sign_out{"auth", "--logout"};
        co_await run_tool(state, store, std::move(sign_out));
        remove_file(folder / "nile_config" / "nile" / "current_user.json");
    } else if (store == "gog") {
        remove_file(folder / "gog" / "auth.json");
    } else if (store == "steam") {
        Args sign_out{"logout"};
        co_await steam_request(state, std::move(sign_out));
        std::lock_guard guard(state->state_lock);
        state->saved.steamSignedIn = false;
    }
    files_changed(*state);
    {
        std::lock_guard guard(state->state_lock);
        state->saved.names.erase(store);
        state->saved.games.erase(store);
    }
    save_state(*state);
    post_state(*state);
}

awaitable<void> handle_cancel_login(StatePtr state) {
    co_await stop_job(state, "login");
}

} // namespace vt::pcgames
