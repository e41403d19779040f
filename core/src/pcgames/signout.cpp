#include "pcgames/signout.h"

#include "pcgames/queue.h"
#include "pcgames/runner.h"
#include "pcgames/store_tool.h"

namespace vt::pcgames {

awaitable<void> handle_logout(StatePtr state, std::string store) {
    // The store's refresh (and any other run of its tool) ends first: a list of the old account
    // mustn't come back after the sign-out, nor keep the store refreshing.
    {
        std::lock_guard guard(state->runtime_lock);
        ++state->runtime.signOuts[store];
        std::erase(state->runtime.refreshAgain, store);
    }
    co_await stop_store_runs(state, store);
    co_await cancel_store_jobs(state, store);
    if (const auto* ops = store_ops(store)) co_await ops->sign_out(state);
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
    if (state->tools.steamSignIn) state->tools.steamSignInCancelled = true;
    co_await stop_job(state, "login");
}

} // namespace vt::pcgames
