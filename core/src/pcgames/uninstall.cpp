#include "pcgames/uninstall.h"

#include "pcgames/refresh.h"
#include "pcgames/runner.h"
#include "pcgames/steam.h"
#include "platform/process.h"
#include "runtime/text.h"

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

namespace vt::pcgames {
namespace {

tl::expected<void, std::string> fail(std::string text) {
    return tl::unexpected(std::move(text));
}

// Why the game can't be removed now, if it can't.
std::optional<std::string> refusal(PcGamesState& state, const std::string& store,
                                   const std::string& id) {
    const auto key = game_key(store, id);
    {
        std::lock_guard guard(state.runtime_lock);
        const auto& playing = state.runtime.playing;
        if (std::find(playing.begin(), playing.end(), key) != playing.end())
            return "Stop the game first.";
    }
    std::lock_guard guard(state.state_lock);
    for (const auto& d : state.saved.queue)
        if (d.store == store && d.id == id &&
            (d.status == "queued" || d.status == "running" || d.status == "paused"))
            return "Finish or cancel its download first.";
    return std::nullopt;
}

bool holds_marker(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (is_gog_marker_file(it->path().filename().string())) return true;
    return false;
}

// The folder's own path with its links resolved; none when it can't be.
std::optional<fs::path> resolved(const fs::path& path) {
    std::error_code ec;
    auto real = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    return real;
}

// a is b or holds it.
bool holds_or_is(const fs::path& a, const fs::path& b) {
    auto bi = b.begin();
    for (const auto& part : a) {
        if (part.empty()) continue;
        while (bi != b.end() && bi->empty())
            ++bi;
        if (bi == b.end() || *bi != part) return false;
        ++bi;
    }
    return true;
}

bool executable_here(const fs::path& file) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(file, ec)) && ::access(file.c_str(), X_OK) == 0;
}

// The uninstaller's run, awaited; its end and a failed start are both passed over.
awaitable<void> run_uninstaller(fs::path program) {
    platform::SpawnOptions options;
    options.null_stdio = true;
    auto child = platform::Process::spawn(
        {program.string(), "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"}, options);
    if (!child) co_return;
    auto process = std::make_shared<platform::Process>(std::move(*child));
    auto wait = [process] { process->wait(); };
    co_await async::run_blocking(std::move(wait));
}

// The GOG removal: the uninstaller and the folder when the folder is a game's that may go, then
// the install record (kept when the folder should have gone and nothing of it did).
awaitable<tl::expected<void, std::string>> remove_gog_game(StatePtr state, std::string id,
                                                           std::optional<std::string> path) {
    std::optional<Removal> removal;
    if (path) {
        const char* home = std::getenv("HOME");
        const fs::path folder(*path);
        if (removable_game_folder(folder, install_dir(*state), home ? home : "/")) {
            if (auto uninstaller = find_gog_uninstaller(folder);
                uninstaller && executable_here(*uninstaller))
                co_await run_uninstaller(*uninstaller);
            auto remove = [folder] { return remove_tree(folder); };
            removal = co_await async::run_blocking(std::move(remove));
        }
    }
    if (removal && removal->failed > 0 && removal->removed == 0)
        co_return fail("The game's folder couldn't be removed.");
    {
        std::lock_guard guard(state->state_lock);
        state->saved.gogInstalled.erase(id);
    }
    if (removal && removal->failed > 0) {
        save_state(*state);
        start_refresh(state, "gog");
        co_return fail("Only part of the game's folder could be removed.");
    }
    co_return tl::expected<void, std::string>{};
}

// A store tool's uninstall run.
awaitable<tl::expected<void, std::string>> run_uninstall_tool(StatePtr state, std::string store,
                                                              std::vector<std::string> arguments) {
    auto run = co_await run_tool(state, store, std::move(arguments));
    if (!run) co_return fail(std::move(run.error()));
    if (!run->success) co_return fail(summarize_tool_error(*run));
    co_return tl::expected<void, std::string>{};
}

} // namespace

bool is_gog_marker_file(std::string_view name) {
    const auto lower = text::ascii_lower(name);
    return (lower.size() > 7 && lower.starts_with("goggame-") && lower.ends_with(".info")) ||
           (lower.starts_with("unins") && lower.ends_with(".exe"));
}

std::optional<fs::path> find_gog_uninstaller(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().string();
        if (name.starts_with("unins") && name.ends_with(".exe")) return it->path();
    }
    return std::nullopt;
}

Removal remove_tree(const fs::path& folder) {
    Removal r;
    std::error_code ec;
    const auto status = fs::symlink_status(folder, ec);
    if (ec) {
        ++r.failed;
        return r;
    }
    if (status.type() == fs::file_type::directory) {
        std::vector<fs::path> entries;
        fs::directory_iterator it(folder, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path());
        if (ec) ++r.failed;
        for (const auto& entry : entries) {
            const auto inner = remove_tree(entry);
            r.removed += inner.removed;
            r.failed += inner.failed;
        }
    }
    if (fs::remove(folder, ec))
        ++r.removed;
    else
        ++r.failed;
    return r;
}

bool removable_game_folder(const fs::path& folder, const fs::path& install_dir,
                           const fs::path& home) {
    std::error_code ec;
    if (!folder.is_absolute() || !fs::is_directory(fs::symlink_status(folder, ec))) return false;
    const auto real = resolved(folder);
    if (!real || *real == real->root_path() || !real->has_parent_path()) return false;
    for (const auto& kept : {install_dir, home}) {
        const auto other = resolved(kept);
        if (!other || holds_or_is(*real, *other)) return false;
    }
    return holds_marker(folder);
}

awaitable<tl::expected<void, std::string>> handle_uninstall(StatePtr state, std::string store,
                                                            std::string id) {
    auto game = find_game(*state, store, id);
    if (!game) co_return fail("That game isn't in the library");
    if (auto why = refusal(*state, store, id)) co_return fail(std::move(*why));
    tl::expected<void, std::string> done;
    std::vector<std::string> arguments{"uninstall", id};
    if (store == "epic") {
        arguments.emplace_back("-y");
        done = co_await run_uninstall_tool(state, store, std::move(arguments));
    } else if (store == "amazon") {
        done = co_await run_uninstall_tool(state, store, std::move(arguments));
    } else if (store == "steam") {
        auto answer = co_await steam_request(state, std::move(arguments));
        if (!answer) done = fail(std::move(answer.error()));
    } else if (store == "gog") {
        done = co_await remove_gog_game(state, id, game->installPath);
    } else {
        done = fail("Unknown store");
    }
    if (!done) co_return done;
    save_state(*state);
    start_refresh(state, store);
    co_return done;
}

} // namespace vt::pcgames
