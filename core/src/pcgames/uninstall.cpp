/*
 * Removes installed games and holds the checks that guard a removal. handle_uninstall looks the
 * game up, refuses one that is being played or has an unfinished download, and hands the rest to
 * the store's own uninstall; only a success is saved and followed by a refresh. The other public
 * functions are building blocks for such a removal: running the tool, spotting GOG's files,
 * judging whether a folder may go, and deleting a tree while counting what went and what stayed.
 */
#include "pcgames/uninstall.h"

#include "pcgames/refresh.h"
#include "pcgames/store_tool.h"
#include "runtime/text.h"

#include <algorithm>

namespace vt::pcgames {
namespace {

tl::expected<void, std::string> fail(std::string text) {
    return tl::unexpected(std::move(text));
}

// Why the game can't be removed now, if it can't.
std::optional<std::string> refusal(PcGamesState& state, const std::string& store,
                                   const std::string& id) {
    // The two locks are taken one after the other and never held together. Queue entries in any
    // status but queued, running or paused don't stand in the way.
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
            (d.status == JobStatus::queued || d.status == JobStatus::running ||
             d.status == JobStatus::paused))
            return "Finish or cancel its download first.";
    return std::nullopt;
}

// Looks at the folder's own entries, not at deeper ones. A folder that can't be read counts as
// having no marker, which makes removable_game_folder refuse it.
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
    // Compared part by part, not as text: "/games/a" holds "/games/a/b" but not "/games/ab". Empty
    // parts, which a slash at the end gives, are skipped on both sides.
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

} // namespace

awaitable<tl::expected<void, std::string>> run_uninstall_tool(StatePtr state, std::string store,
                                                              std::vector<std::string> arguments) {
    auto run = co_await run_tool(state, store, std::move(arguments));
    // Two kinds of failure: the tool gave no run at all, or it ran and reported no success, in
    // which case its output is summed up.
    if (!run) co_return fail(std::move(run.error()));
    if (!run->success) co_return fail(summarize_tool_error(*run));
    co_return tl::expected<void, std::string>{};
}

bool is_gog_marker_file(std::string_view name) {
    const auto lower = text::ascii_lower(name);
    // Matches names such as "goggame-123.info" and "unins000.exe", in any mix of ASCII capitals
    // and small letters.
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
    // The link's own status, so a link to a folder is removed as a link and what it points to is
    // left alone.
    const auto status = fs::symlink_status(folder, ec);
    if (ec) {
        ++r.failed;
        return r;
    }
    if (status.type() == fs::file_type::directory) {
        // The names are gathered before anything is deleted, as it is unspecified whether a
        // directory iterator notices entries removed while it runs.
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
    // Reached after the contents, since only an empty folder can be removed. A folder with two
    // files counts 3 removed; if one file can't go, it is 1 removed and 2 failed, because the
    // folder stays too.
    if (fs::remove(folder, ec))
        ++r.removed;
    else
        ++r.failed;
    return r;
}

bool removable_game_folder(const fs::path& folder, const fs::path& install_dir,
                           const fs::path& home) {
    std::error_code ec;
    // A relative path would depend on the working directory, and a link is refused even when it
    // leads to a folder.
    if (!folder.is_absolute() || !fs::is_directory(fs::symlink_status(folder, ec))) return false;
    const auto real = resolved(folder);
    if (!real || *real == real->root_path() || !real->has_parent_path()) return false;
    // With "/home/u/Games" as install folder, that folder, "/home/u" and "/home" are all refused,
    // while "/home/u/Games/X" may pass. Links are resolved on both sides so that another spelling
    // of the same place is caught. A kept folder that can't be resolved refuses the removal.
    for (const auto& kept : {install_dir, home}) {
        const auto other = resolved(kept);
        if (!other || holds_or_is(*real, *other)) return false;
    }
    // Lying in an acceptable place isn't enough: the folder must also hold a file that marks it as
    // a GOG game.
    return holds_marker(folder);
}

awaitable<tl::expected<void, std::string>> handle_uninstall(StatePtr state, std::string store,
                                                            std::string id) {
    auto game = find_game(*state, store, id);
    if (!game) co_return fail("That game isn't in the library");
    // Asked before the store's code runs, which relies on these checks having been made.
    if (auto why = refusal(*state, store, id)) co_return fail(std::move(*why));
    const auto* ops = store_ops(store);
    if (!ops) co_return fail("Unknown store");
    auto done = co_await ops->uninstall(state, std::move(*game));
    // After a failure nothing is saved and no refresh starts; the caller gets the store's own
    // reason.
    if (!done) co_return done;
    save_state(*state);
    start_refresh(state, store);
    co_return done;
}

} // namespace vt::pcgames
