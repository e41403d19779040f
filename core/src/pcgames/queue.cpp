/*
 * Takes download jobs from request to finished entry. Commands edit the stored queue under the
 * state lock and stop tools; a single worker task takes queued entries in order, runs each from a
 * copy and writes the end back. The stored status is how the two sides meet: the worker reads it
 * again between steps, and a pause or cancel found there outranks the run's own end. The runtime
 * lock guards the flag that keeps the worker single, and where both locks are held the state lock
 * comes first. The last functions judge Steam answers, find GOG folders, measure folders and trim
 * finished entries.
 */
#include "pcgames/queue.h"

#include "dispatch/args.h"
#include "pcgames/progress.h"
#include "pcgames/refresh.h"
#include "pcgames/store_tool.h"
#include "pcgames/tool_mark.h"
#include "pcgames/tools.h"
#include "platform/process_tree.h"
#include "runtime/utf8.h"

#include <algorithm>
#include <system_error>

#include <sys/stat.h>

namespace vt::pcgames {
namespace {

// How a job ended: no error is success; stopped when its tool was stopped, or the job was
// paused, cancelled or re-queued before the tool started.
struct JobEnd {
    std::optional<std::string> error;
    bool stopped = false;
};

JobEnd failed(std::string text) {
    return {std::move(text), false};
}

// The error text is set as well as the flag, so the worker starts no refresh after a stop, and an
// entry still marked running ends as failed with "Stopped".
JobEnd stopped() {
    return {std::string("Stopped"), true};
}

// Where the game's first entry is.
std::optional<std::size_t> first_entry(const DownloadQueue& queue, std::string_view store,
                                       std::string_view id) {
    for (std::size_t i = 0; i < queue.size(); ++i)
        if (queue[i].store == store && queue[i].id == id) return i;
    return std::nullopt;
}

bool has_queued(const DownloadQueue& queue) {
    return std::any_of(queue.begin(), queue.end(),
                       [](const Download& d) { return d.status == JobStatus::queued; });
}

// Lets outside code act at a named point of the worker: "setup", "idle" or "ended". Without a hook
// it does nothing.
awaitable<void> hook(const StatePtr& state, std::string_view window) {
    if (state->queue_hook) co_await state->queue_hook(window);
}

// The job runs from a copy, so a pause, cancel or clear made during its set-up shows only in
// the stored entry: it is looked at after each set-up step and before the tool starts.
awaitable<bool> still_running(StatePtr state, const Download& job) {
    // Awaited before the lock is taken, so the state lock is not held across a suspension.
    co_await hook(state, "setup");
    std::lock_guard guard(state->state_lock);
    const auto& queue = state->saved.queue;
    const auto at = first_entry(queue, job.store, job.id);
    co_return at.has_value() && queue[*at].status == JobStatus::running;
}

// The first queued entry made "running", as the job's copy.
std::optional<Download> take_next_job(PcGamesState& state) {
    // Choosing and marking happen under one lock, so no command can change the entry between the
    // two.
    std::lock_guard guard(state.state_lock);
    if (state.closing) return std::nullopt;
    auto& queue = state.saved.queue;
    for (std::size_t i = 0; i < queue.size(); ++i)
        if (queue[i].status == JobStatus::queued) {
            auto& d = queue.edit(i);
            d.status = JobStatus::running;
            d.error.reset();
            return d;
        }
    return std::nullopt;
}

// Decided under both locks, so an entry queued after this look starts a worker of its own.
bool worker_may_end(PcGamesState& state) {
    std::lock_guard state_guard(state.state_lock);
    // Shutting down: what is queued waits for the next start.
    if (has_queued(state.saved.queue) && !state.closing) return false;
    // The state lock is still held while the flag is cleared. An entry added before this look
    // keeps the worker going; one added after it finds queueWorker false, and ensure_queue_worker
    // starts a new worker.
    std::lock_guard runtime_guard(state.runtime_lock);
    state.runtime.queueWorker = false;
    return true;
}

// Each early return becomes the entry's end through finish_job. The job is taken by reference, so
// the caller must keep it alive until this has finished, as the worker loop does.
awaitable<JobEnd> run_job(StatePtr state, const Download& job) {
    auto tool = co_await ensure_tool(state, job.store);
    if (!tool) co_return failed(std::move(tool.error()));
    if (!co_await still_running(state, job)) co_return stopped();

    // The base is where games go, the game folder where this one already is. With path "/games"
    // and installPath "/games/foo" the plan gets both; a game with no installPath gets "/games"
    // twice.
    const std::string base = job.path ? *job.path : install_dir(*state);
    const auto game = find_game(*state, job.store, job.id);
    const std::string game_folder = game && game->installPath ? *game->installPath : base;

    const auto* ops = store_ops(job.store);
    if (!ops) co_return failed("Unknown store");
    // Named: GCC 12 can't take a braced temporary inside a co_await.
    JobPlaces places{base, game_folder};
    auto plan = co_await ops->plan_install(state, job, std::move(places));
    if (!plan) co_return failed(std::move(plan.error()));
    // A plan that didn't wait skips this look; the one just before the start is made in any case.
    if (plan->waited && !co_await still_running(state, job)) co_return stopped();
    auto command = tool_auth_args(state->folder, job.store);
    command.insert(command.end(), plan->arguments.begin(), plan->arguments.end());

    if (job.action == JobAction::install) {
        std::error_code ignored; // the tool reports a folder it can't use
        fs::create_directories(fs::path(base), ignored);
    }
    if (!co_await still_running(state, job)) co_return stopped();

    // Both output streams get a copy of the handler but share this one context, so the gap between
    // posts counts for the job and not for each stream.
    auto progress = std::make_shared<InstallProgress>(state, job.store, job.id);
    LineHandler on_line = [progress](std::string_view line) {
        apply_install_progress(*progress, line);
    };
    // The closure owns a copy of the job because still_running holds it by reference across its
    // own suspension.
    StillWanted wanted = [state, job] { return still_running(state, job); };
    // The tool is remembered while it runs, so that one a killed core left behind is ended
    // before the job can resume.
    RunWatch watch;
    // A pid can be given to another process later, so the mark holds the start time too. If the
    // process can't be looked up, no mark is set.
    watch.started = [state, key = game_key(job.store, job.id)](std::uint32_t pid) {
        if (const auto entry = platform::process_entry(pid))
            set_tool_mark(*state, ToolMark{key, pid, entry->start});
    };
    auto run =
        co_await run_tool_piped(state, *tool, std::move(command),
                                tool_env(state->folder, job.store), game_key(job.store, job.id),
                                false, on_line, on_line, {}, std::move(wanted), std::move(watch));
    // Cleared before the outcome is looked at, so that none of the returns below leaves a mark of
    // an ended tool.
    set_tool_mark(*state, std::nullopt);
    // Tested before success: a stopped tool would otherwise be logged and shown as a failure.
    if (run.stopped) co_return stopped();
    // Where the store has a check of its own, a successful exit isn't enough; both must hold.
    if (!run.success || (ops->install_succeeded && !ops->install_succeeded(run))) {
        log_failed_run(job.store + " " + std::string(job.action.text()), run);
        co_return failed(summarize_tool_error(run));
    }
    if (plan->succeeded) plan->succeeded(*state);
    co_return JobEnd{};
}

// The end of a job in the stored entry, and the queue cut; false when the entry is gone.
bool finish_job(PcGamesState& state, const Download& job, const JobEnd& end) {
    std::lock_guard guard(state.state_lock);
    auto& queue = state.saved.queue;
    const auto at = first_entry(queue, job.store, job.id);
    if (!at) return false;
    auto* entry = &queue.edit(*at);
    const auto now = dispatch::now_ms();
    // What the user asked for wins over how the run ended: a job whose tool succeeded just as it
    // was paused stays paused.
    if (entry->status == JobStatus::paused) {
        // as the pause left it
    } else if (entry->status == JobStatus::cancelled) {
        entry->finished = now;
        entry->speed.reset();
        entry->eta.reset();
    } else if (end.stopped && entry->status == JobStatus::queued) {
        // Resumed while its stop was under way: the worker takes it again.
    } else {
        // An entry resumed to queued also lands here when its tool ended by itself and not by the
        // stop; that end then counts and the job isn't run again.
        if (end.error) {
            entry->status = JobStatus::failed;
            entry->error = end.error;
        } else {
            entry->status = JobStatus::done;
            entry->percent = 100.0;
        }
        entry->finished = now;
        entry->speed.reset();
        entry->eta.reset();
    }
    // This rebuilds the vector, so the entry pointer and the index above must not be used after
    // it.
    cut_finished(queue.edit());
    return true;
}

} // namespace

bool is_finished(const Download& entry) {
    return entry.status == JobStatus::done || entry.status == JobStatus::failed ||
           entry.status == JobStatus::cancelled;
}

void handle_install(StatePtr state, std::string store, std::string id, ActionField action,
                    std::optional<std::string> path) {
    const auto game = find_game(*state, store, id);
    if (!game) return;
    {
        std::lock_guard guard(state->state_lock);
        auto& queue = state->saved.queue.edit();
        // Old finished entries of the game go first, so a retry replaces its record and doesn't
        // stand beside it.
        std::erase_if(queue, [&](const Download& d) {
            return d.store == store && d.id == id && is_finished(d);
        });
        // A game with an unfinished entry gets no second one, since the other functions find an
        // entry by store and id alone.
        if (first_entry(state->saved.queue, store, id)) return;
        Download entry;
        entry.store = std::move(store);
        entry.id = std::move(id);
        entry.title = game->title;
        entry.art = game->artSquare ? game->artSquare : game->artCover;
        entry.action = std::move(action);
        entry.path = std::move(path);
        entry.status = JobStatus::queued;
        entry.added = dispatch::now_ms();
        queue.push_back(std::move(entry));
    }
    save_state(*state);
    post_state(*state);
    ensure_queue_worker(std::move(state));
}

awaitable<void> handle_pause_or_cancel(StatePtr state, std::string store, std::string id,
                                       bool pause) {
    {
        // The status is set before the tool is stopped. The other way round, the worker could see
        // the run end while the entry still says running and record it as failed.
        std::lock_guard guard(state->state_lock);
        auto& queue = state->saved.queue;
        if (const auto at = first_entry(queue, store, id)) {
            auto* entry = &queue.edit(*at);
            entry->status = pause ? JobStatus::paused : JobStatus::cancelled;
            entry->speed.reset();
            entry->eta.reset();
            // A queued entry that is cancelled never reaches finish_job as its own job, so its
            // finish time, which cut_finished sorts by, is set here.
            if (!pause) entry->finished = dispatch::now_ms();
        }
    }
    co_await stop_job(state, game_key(store, id));
    if (const auto* ops = store_ops(store); ops && ops->stop_install)
        co_await ops->stop_install(state, id, pause);
    save_state(*state);
    post_state(*state);
}

awaitable<void> cancel_store_jobs(StatePtr state, std::string store) {
    // The ids are copied out first because each cancel takes the state lock itself and may suspend
    // while the queue changes.
    std::vector<std::string> ids;
    {
        std::lock_guard guard(state->state_lock);
        const auto& queue = state->saved.queue;
        for (std::size_t i = 0; i < queue.size(); ++i)
            if (queue[i].store == store && !is_finished(queue[i])) ids.push_back(queue[i].id);
    }
    for (auto& id : ids)
        co_await handle_pause_or_cancel(state, store, std::move(id), false);
}

void handle_resume(StatePtr state, std::string store, std::string id) {
    {
        std::lock_guard guard(state->state_lock);
        auto& queue = state->saved.queue;
        for (std::size_t i = 0; i < queue.size(); ++i)
            if (const auto& d = queue[i];
                d.store == store && d.id == id && d.status == JobStatus::paused) {
                // If the old run is still being stopped, finish_job leaves this status alone and
                // the worker takes the entry again.
                queue.edit(i).status = JobStatus::queued;
                break;
            }
    }
    save_state(*state);
    post_state(*state);
    ensure_queue_worker(std::move(state));
}

bool keep_queue_entry(const std::optional<GameRef>& game, const Download& entry) {
    if (!game) return !is_finished(entry);
    if (entry.store != game->first || entry.id != game->second) return true;
    static constexpr JobStatus kDropped[] = {JobStatus::done, JobStatus::failed,
                                             JobStatus::cancelled, JobStatus::queued,
                                             JobStatus::paused};
    // A status without a code is kept, as is a running one, which the list leaves out.
    const auto status = entry.status.code();
    return !status ||
           std::find(std::begin(kDropped), std::end(kDropped), *status) == std::end(kDropped);
}

void handle_clear_downloads(PcGamesState& state, std::optional<GameRef> game) {
    {
        std::lock_guard guard(state.state_lock);
        // A running entry always stays. A paused one can go while its tool is still stopping;
        // finish_job then finds nothing and returns false.
        std::erase_if(state.saved.queue.edit(),
                      [&](const Download& d) { return !keep_queue_entry(game, d); });
    }
    save_state(state);
    post_state(state);
}

void ensure_queue_worker(StatePtr state) {
    {
        // Testing and setting the flag under one lock keeps two callers from both starting a
        // worker.
        std::lock_guard guard(state->runtime_lock);
        if (state->runtime.queueWorker) return;
        state->runtime.queueWorker = true;
    }
    // The worker coroutine takes the state by value, so it doesn't depend on this closure living
    // on.
    async::spawn(
        [state = std::move(state)](async::CancelToken) { return run_install_queue(state); });
}

awaitable<void> run_install_queue(StatePtr state) {
    while (true) {
        auto job = take_next_job(*state);
        if (!job) {
            co_await hook(state, "idle");
            // An entry queued since the look above makes this false, and the loop goes round to
            // take it.
            if (worker_may_end(*state)) co_return;
            continue;
        }
        save_state(*state);
        post_state(*state);
        const auto end = co_await run_job(state, *job);
        co_await hook(state, "ended");
        if (!finish_job(*state, *job, end)) continue;
        save_state(*state);
        // The run's end decides, not the entry's status: a tool that succeeded changed the library
        // even if its entry was cancelled meanwhile.
        if (!end.error) start_refresh(state, job->store);
        post_state(*state);
    }
}

// With an answer, run.success isn't consulted, so a caller that cares about the exit checks it
// too. An "error" of null or false counts as none, and only a boolean false fails "ok": {"ok": 0}
// passes.
bool steam_run_succeeded(const ToolRun& run) {
    const auto answer = run_answer(run);
    if (!answer) return run.success;
    const Json& error = member_of(*answer, "error");
    if (!error.is_null() && error != false) return false;
    const Json& ok = member_of(*answer, "ok");
    return !(ok.is_boolean() && !ok.get<bool>());
}

bool single_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find_first_of("/\\") != std::string_view::npos) return false;
    // "C:" would name a drive's current folder on Windows.
    if (name.size() >= 2 && name[1] == ':') return false;
    // Joining an absolute path to a base replaces the base, so such a name would lead out of it.
    return !fs::path(name).is_absolute() && !fs::path(name).has_root_name();
}

fs::path gog_support_folder(const fs::path& pcgames, const std::string& id) {
    const auto support = pcgames / "gog" / "support";
    if (single_component(id)) return support / id;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex = "id-";
    // Read as unsigned, since a negative char would index outside the digits. The id "a/b" has
    // bytes 61 2f 62 and becomes "id-612f62".
    for (unsigned char c : id) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return support / hex;
}

std::optional<fs::path> find_folder_with_file(const std::vector<fs::path>& listing,
                                              std::string_view file) {
    for (const auto& entry : listing) {
        std::error_code ec;
        if (fs::is_regular_file(entry / file, ec)) return entry;
    }
    return std::nullopt;
}

std::optional<std::string> find_gog_install_folder(const fs::path& base, const std::string& id,
                                                   const std::optional<std::string>& folder_name) {
    const bool named = folder_name && single_component(*folder_name);
    std::error_code ec;
    if (named && fs::exists(base / *folder_name, ec))
        return utf8::lossy((base / *folder_name).native());
    std::vector<fs::path> listing;
    // A listing error ends the loop without failing; the entries read so far are still searched.
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
        listing.push_back(it->path());
    const std::string marker = "goggame-" + id + ".info";
    // The id is part of the marker's name, so one with a slash could point below or outside the
    // entry; the search is then skipped.
    if (single_component(marker))
        if (auto found = find_folder_with_file(listing, marker))
            return utf8::lossy(found->native());
    // Nothing was found on disk, so from here the result is only the expected place and may not
    // exist.
    if (named) return utf8::lossy((base / *folder_name).native());
    if (single_component(id)) return utf8::lossy((base / id).native());
    return std::nullopt;
}

std::uint64_t folder_size(const fs::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    const auto options = fs::directory_options::skip_permission_denied;
    for (fs::recursive_directory_iterator it(folder, options, ec), end; !ec && it != end;
         it.increment(ec)) {
        struct stat info {};
        // An entry that can't be read, such as one removed since it was listed, is left out of the
        // total.
        if (::lstat(it->path().c_str(), &info) != 0) continue;
        // Directories add nothing themselves; a link adds the length of its target path.
        if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) total += std::uint64_t(info.st_size);
    }
    return total;
}

std::pair<std::vector<Download>, std::vector<Download>>
split_finished(std::vector<Download> entries) {
    std::pair<std::vector<Download>, std::vector<Download>> parts;
    for (auto& d : entries)
        (is_finished(d) ? parts.second : parts.first).push_back(std::move(d));
    return parts;
}

void cut_finished(std::vector<Download>& queue) {
    auto [open, finished] = split_finished(std::move(queue));
    // Entries with no finish time count as 0 and sort last, so they are cut first; equal times
    // keep their queue order. Of 22 finished entries the two oldest are dropped.
    std::stable_sort(finished.begin(), finished.end(), [](const Download& a, const Download& b) {
        return a.finished.value_or(0) > b.finished.value_or(0);
    });
    if (finished.size() > kFinishedKept) finished.resize(kFinishedKept);
    // Unfinished entries keep their order at the front, which is the order the worker takes them
    // in.
    queue = std::move(open);
    std::move(finished.begin(), finished.end(), std::back_inserter(queue));
}

} // namespace vt::pcgames
