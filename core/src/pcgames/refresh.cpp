/*
 * Keeps each store's saved game list current. start_refresh marks the store as refreshing and
 * spawns a task, which lists the store and hands the outcome to finish_refresh; that saves the
 * list or notes the error, and starts the waiting run if there is one. The marks, errors and
 * sign-out counts are used under runtime_lock and the saved data under state_lock, and the two are
 * never held together here. The last functions help with listings: ordering, GOG install fields,
 * JSON lookups and URL parts.
 */
#include "pcgames/refresh.h"

#include "media/records.h"
#include "pcgames/store_tool.h"
#include "pcgames/stores.h"
#include "runtime/log.h"
#include "runtime/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace vt::pcgames {
namespace {

bool listed(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The sign-outs are counted as the refresh is asked for: one that comes before its task runs
// drops its list too.
void spawn_refresh(StatePtr state, std::string store) {
    const auto began = sign_outs(*state, store);
    // refresh_store takes its arguments by value, so the coroutine's frame has its own copies and
    // doesn't depend on the lambda's captures.
    async::spawn([state = std::move(state), store = std::move(store), began](async::CancelToken) {
        return refresh_store(state, store, began);
    });
}

awaitable<Listing> listing_of(StatePtr state, std::string store) {
    const auto* ops = store_ops(store);
    // An unknown store fails like any listing, so the finish step still clears its refreshing mark
    // and shows the error.
    if (!ops) co_return tl::unexpected(std::string("Unknown store"));
    co_return co_await ops->list(state);
}

} // namespace

void start_refresh(StatePtr state, std::string store) {
    {
        std::lock_guard guard(state->runtime_lock);
        auto& r = state->runtime;
        // Asked for while one runs: one more run when it ends (an install may have ended since
        // it listed the store), never more than one waiting.
        if (listed(r.refreshing, store)) {
            if (!listed(r.refreshAgain, store)) r.refreshAgain.push_back(store);
            return;
        }
        r.refreshing.push_back(store);
    }
    post_state(*state);
    spawn_refresh(std::move(state), std::move(store));
}

void refresh_signed_in_stores(StatePtr state) {
    bool steam = false;
    {
        // The flag is copied out, so the lock isn't held while each store's sign-in is looked up.
        std::lock_guard guard(state->state_lock);
        steam = state->saved.steamSignedIn;
    }
    for (const auto& s : STORES)
        if (store_signed_in(state->folder, s.id, steam)) start_refresh(state, std::string(s.id));
}

awaitable<void> refresh_store(StatePtr state, std::string store, std::uint64_t began) {
    auto outcome = co_await listing_of(state, store);
    finish_refresh(state, store, std::move(outcome), began);
}

std::uint64_t sign_outs(PcGamesState& state, const std::string& store) {
    std::lock_guard guard(state.runtime_lock);
    // A store without an entry has never been counted and gives 0, as in finish_refresh.
    auto it = state.runtime.signOuts.find(store);
    return it == state.runtime.signOuts.end() ? 0 : it->second;
}

void finish_refresh(StatePtr state, const std::string& store, Listing outcome,
                    std::optional<std::uint64_t> began) {
    bool again = false;
    bool gone = false;
    {
        std::lock_guard guard(state->runtime_lock);
        auto& r = state->runtime;
        std::erase(r.refreshing, store);
        // A refresh begun at count 1 that finds 2 here is from before a sign-out. Without `began`
        // the outcome is taken whatever the count.
        if (began) {
            auto it = r.signOuts.find(store);
            gone = (it == r.signOuts.end() ? 0 : it->second) != *began;
        }
        if (gone) {
            // Drops the waiting run too, so `again` comes out false below. The store's error is
            // left as it stands.
            std::erase(r.refreshAgain, store);
        } else if (outcome)
            r.storeErrors.erase(store);
        else
            r.storeErrors[store] = outcome.error();
        // The waiting run starts at once, so the store stays refreshing in between.
        again = listed(r.refreshAgain, store);
        if (again) {
            std::erase(r.refreshAgain, store);
            r.refreshing.push_back(store);
        }
    }
    if (gone) {
        // Nothing of the old account's list is kept, nor said.
    } else if (!outcome) {
        log::line("pcgames", fmt::format("{} library: {}", store, outcome.error()));
    } else {
        // Sorted before the lock is taken, so it is held only for the move.
        sort_games(*outcome);
        {
            std::lock_guard guard(state->state_lock);
            state->saved.games[store] = std::move(*outcome);
        }
        save_state(*state);
    }
    // Posted in all three cases, since the refreshing mark may have changed even when the list
    // didn't.
    post_state(*state);
    // Not start_refresh: the store is marked already, so that would only queue another run. The
    // sign-outs are counted afresh for this one.
    if (again) spawn_refresh(state, store);
}

void set_account_name(PcGamesState& state, const std::string& store,
                      std::optional<std::string> name) {
    std::lock_guard guard(state.state_lock);
    if (name)
        state.saved.names[store] = std::move(*name);
    else
        state.saved.names.erase(store);
}

void sort_games(std::vector<Game>& games) {
    std::stable_sort(games.begin(), games.end(), [](const Game& a, const Game& b) {
        return media::lowercase_less(a.title, b.title);
    });
}

std::vector<Game> apply_gog_installs(std::vector<std::optional<Game>> results,
                                     const std::map<std::string, GogInstall>& installs) {
    std::vector<Game> games;
    for (auto& result : results) {
        if (!result) continue;
        Game game = std::move(*result);
        auto it = installs.find(game.id);
        std::error_code ec;
        // symlink_status doesn't follow a link, so an install path that is a link counts even when
        // its target is missing. With `ec` given, a failed look doesn't throw.
        if (it != installs.end() && fs::exists(fs::symlink_status(it->second.path, ec))) {
            game.installed = true;
            game.installPath = it->second.path;
            game.installSize = it->second.size;
            game.version = it->second.version;
        } else {
            // Cleared rather than left, so install details that came with the listing don't
            // outlast the install.
            game.installed = false;
            game.installPath.reset();
            game.installSize.reset();
            game.version.reset();
        }
        games.push_back(std::move(game));
    }
    return games;
}

const Json& member_of(const Json& value, std::string_view key) {
    // Static, so the reference returned for a missing member stays valid; one to a found member
    // lives only as long as `value`.
    static const Json none;
    if (!value.is_object()) return none;
    auto it = value.find(key);
    return it == value.end() ? none : *it;
}

std::string escape_url_part(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be signed, and a negative one shifted would index before kHex. Byte
        // 0xC3 gives 12 and 3, so "%C3"; "é" in UTF-8 becomes "%C3%A9".
        const auto b = static_cast<unsigned char>(c);
        if (text::is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

} // namespace vt::pcgames
