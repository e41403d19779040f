#include "pcgames/runner.h"

#include "pcgames/progress.h"
#include "pcgames/steam_library.h"
#include "pcgames/tools.h"
#include "platform/process_tree.h"
#include "runtime/log.h"
#include "runtime/text.h"
#include "runtime/utf8.h"

#include <fmt/format.h>

#include <atomic>
#include <cerrno>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace vt::pcgames {
namespace {

constexpr std::size_t kCollectCut = 524'288;  // a collected text longer than this is cut…
constexpr std::size_t kCollectKeep = 262'144; // …to about its last this many bytes
constexpr std::size_t kReadBuffer = 8'192;
constexpr std::size_t kSummaryChars = 300;
// A line without an end is passed on in pieces of this size: what a tool prints is held in
// memory only so far, however long its line.
constexpr std::size_t kLongestLine = kCollectCut;
// The silence limit is looked at this many times over its length.
constexpr int kSilenceLooks = 10;

// Where a text may be cut so that its last character stays whole: its length, unless it ends
// inside a UTF-8 sequence, then that sequence's start.
std::size_t whole_characters(std::string_view text) {
    std::size_t back = 0;
    while (back < 3 && back < text.size() &&
           (static_cast<unsigned char>(text[text.size() - 1 - back]) & 0xC0) == 0x80)
        ++back;
    if (back == text.size()) return text.size();
    const auto lead = static_cast<unsigned char>(text[text.size() - 1 - back]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    return length == back + 1 || lead < 0xC0 ? text.size() : text.size() - 1 - back;
}

std::string_view trim_end(std::string_view piece) {
    while (std::size_t n = text::trailing_space(piece))
        piece.remove_suffix(n);
    return piece;
}

// A stream's bytes not yet ended by a carriage return or line feed, and what to do with each
// piece that is.
struct LineReader {
    CollectedText& collected;
    const LineHandler& on_line;
    std::string pending;

    void piece(std::string_view bytes) {
        split_output(bytes, [this](std::string_view line) {
            if (on_line) on_line(line);
            collected.add(line);
        });
    }
    void feed(std::string_view bytes) {
        // A carriage return is never inside a UTF-8 sequence, so a piece ends there as safely as
        // at a line feed, and a rewritten progress line reaches its handler at once.
        std::size_t start = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c != '\n' && c != '\r') continue;
            if (pending.empty()) {
                piece(bytes.substr(start, i - start));
            } else {
                pending.append(bytes.substr(start, i - start));
                piece(pending);
                pending.clear();
            }
            start = i + 1;
        }
        pending.append(bytes.substr(start));
        if (pending.size() >= kLongestLine) {
            const std::size_t cut = whole_characters(pending);
            piece(std::string_view(pending).substr(0, cut));
            pending.erase(0, cut);
        }
    }
    void finish() {
        if (!pending.empty()) piece(pending);
        pending.clear();
    }
};

// Both streams read side by side on one blocking-pool thread; each ends at its end or first
// read error.
void collect_both(int out_fd, CollectedText& out, const LineHandler& on_out, int err_fd,
                  CollectedText& err, const LineHandler& on_err,
                  std::atomic<std::uint64_t>* activity = nullptr) {
    // `activity` counts every read, for the silence limit.
    LineReader readers[2] = {{out, on_out, {}}, {err, on_err, {}}};
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    char buffer[kReadBuffer];
    int open = (out_fd >= 0) + (err_fd >= 0);
    while (open > 0) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (activity) activity->fetch_add(1, std::memory_order_relaxed);
            if (n > 0) {
                readers[i].feed({buffer, std::size_t(n)});
                continue;
            }
            readers[i].finish();
            fds[i].fd = -1;
            --open;
        }
    }
    for (auto& r : readers)
        r.finish();
}

void close_fd(int fd) {
    if (fd >= 0) ::close(fd);
}

// The lines of a text, each trimmed, from the last to the first.
template <class Visit> void lines_backwards(std::string_view text, Visit visit) {
    std::size_t end = text.size();
    while (true) {
        const std::size_t at = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
        const std::size_t begin = at == std::string_view::npos ? 0 : at + 1;
        if (visit(text::trim(text.substr(begin, end - begin)))) return;
        if (at == std::string_view::npos) return;
        end = at;
    }
}

std::optional<Json> one_value(std::string_view text) {
    auto value = json::parse_outside(text);
    if (!value || value->is_discarded()) return std::nullopt;
    return value;
}

// Takes the process out of its handle and ends its whole session: a worker it started can't keep
// the pipes open and the run waiting. The tool itself goes last, through its pidfd. Nothing when
// the handle is empty already.
awaitable<void> end_handle(std::shared_ptr<ToolProcess> handle) {
    auto guard = co_await handle->lock.lock();
    if (!handle->child) co_return;
    auto process = std::make_shared<platform::Process>(std::move(*handle->child));
    handle->child.reset();
    auto kill_session = [process] {
        platform::kill_process_tree({process->pid()});
        if (process->kill()) process->wait();
    };
    co_await async::run_blocking(std::move(kill_session));
}

// Ends the run once it has printed nothing for `limit` (looked at kSilenceLooks times over it),
// `fired` set first: the run may see its end before this task does. Ends early when the token is
// cancelled (the run ended by itself).
awaitable<void> end_when_silent(std::shared_ptr<ToolProcess> handle,
                                std::shared_ptr<std::atomic<std::uint64_t>> activity,
                                std::shared_ptr<std::atomic<bool>> fired, async::Duration limit,
                                async::CancelToken token) {
    const auto step = limit / kSilenceLooks;
    auto seen = activity->load();
    for (int quiet = 0; quiet < kSilenceLooks;) {
        if (!co_await async::sleep_for(step, token)) co_return;
        const auto now = activity->load();
        quiet = now == seen ? quiet + 1 : 0;
        seen = now;
    }
    fired->store(true);
    co_await end_handle(std::move(handle));
}

// Ends the run once `limit` has passed, `fired` set first; ends early when the token is
// cancelled (the run ended by itself).
awaitable<void> end_when_overdue(std::shared_ptr<ToolProcess> handle,
                                 std::shared_ptr<std::atomic<bool>> fired, async::Duration limit,
                                 async::CancelToken token) {
    // Awaited on a line of its own, the token moved in: GCC 12 built this frame wrong with the
    // wait inside the condition.
    const bool passed = co_await async::sleep_for(limit, std::move(token));
    if (!passed) co_return;
    fired->store(true);
    co_await end_handle(std::move(handle));
}

// Started from a plain function: a lambda made inside a coroutine loses its captures with
// GCC 12.
async::TaskHandle<void> start_overdue_limit(const std::shared_ptr<ToolProcess>& handle,
                                            const std::shared_ptr<std::atomic<bool>>& fired,
                                            async::Duration limit) {
    return async::spawn([handle, fired, limit](async::CancelToken t) {
        return end_when_overdue(handle, fired, limit, t);
    });
}

// The levels a tool's log line may begin with, after its tags.
constexpr std::string_view kLogLevels[] = {"CRITICAL", "ERROR", "WARNING", "WARN",
                                           "INFO",     "DEBUG", "FATAL"};

// A line of the tool's progress display (a percent, an amount, a speed, a time left, or
// aurelia's progress event), rather than one that says what happened.
bool progress_line(std::string_view line) {
    Download scratch;
    return parse_tool_progress(line, scratch) || parse_progress_event(line, scratch);
}

} // namespace

ToolProcess::ToolProcess(platform::Process process)
    : child(std::move(process)), pid(child->pid()) {}

ToolProcess::~ToolProcess() {
    if (!child || child->wait_for(std::chrono::milliseconds(0))) return;
    // The reap waits for the kill on the blocking pool, so nobody's thread waits here.
    async::post_blocking([process = std::make_shared<platform::Process>(std::move(*child))] {
        process->kill();
        process->wait();
    });
}

ToolInput::~ToolInput() {
    close_fd(fd);
}

bool ToolInput::write(std::string_view text) {
    // A tool that has just ended leaves a pipe without reader: the write raises SIGPIPE, which
    // would end a process that doesn't ignore it. Blocked here, a raised one is taken back off
    // (unless one was already pending, someone else's).
    sigset_t pipe_signal, before, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    sigpending(&pending);
    const bool pending_before = sigismember(&pending, SIGPIPE) == 1;
    bool written = true;
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        text.remove_prefix(std::size_t(n));
    }
    if (!written && !pending_before) {
        const timespec now{};
        while (sigtimedwait(&pipe_signal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

void CollectedText::add(std::string_view line) {
    std::lock_guard guard(lock_);
    if (text_.size() > kCollectCut) {
        std::size_t cut = text_.size() - kCollectKeep;
        // The first character boundary at or after the cut.
        while (cut < text_.size() && (static_cast<unsigned char>(text_[cut]) & 0xC0) == 0x80)
            ++cut;
        text_.erase(0, cut);
    }
    text_.append(line);
    text_ += '\n';
}

std::string CollectedText::take() {
    std::lock_guard guard(lock_);
    return std::move(text_);
}

void split_output(std::string_view chunk, const std::function<void(std::string_view)>& line) {
    std::string repaired;
    if (!utf8::valid(chunk)) {
        repaired = utf8::lossy(chunk);
        chunk = repaired;
    }
    while (!chunk.empty()) {
        const std::size_t cr = chunk.find('\r');
        const std::string_view piece = trim_end(chunk.substr(0, cr));
        if (!text::is_blank(piece)) line(piece);
        if (cr == std::string_view::npos) break;
        chunk.remove_prefix(cr + 1);
    }
}

void collect_tool_output(int fd, CollectedText& collected, const LineHandler& on_line) {
    CollectedText unused;
    collect_both(fd, collected, on_line, -1, unused, {});
}

std::string_view without_log_marks(std::string_view line) {
    std::string_view rest = text::trim(line);
    // "[cli] ", "[DLManager] ", "[AUTH] ", …
    while (rest.starts_with('[')) {
        const auto close = rest.find(']');
        if (close == std::string_view::npos || close > 40) break;
        rest = text::trim(rest.substr(close + 1));
    }
    for (const auto level : kLogLevels)
        if (rest.starts_with(level) && rest.substr(level.size()).starts_with(':')) {
            rest = text::trim(rest.substr(level.size() + 1));
            break;
        }
    return rest.empty() ? text::trim(line) : rest;
}

ToolCommand tool_command(const fs::path& program, const std::vector<std::string>& arguments,
                         const EnvList& env) {
    ToolCommand command;
    command.argv.push_back(program.string());
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    command.options.environment = env;
    command.options.environment.emplace_back("PYTHONUNBUFFERED", "1");
    command.options.environment.emplace_back("PYTHONIOENCODING", "utf-8");
    command.options.null_stdio = true;
    command.options.new_session = true;
    return command;
}

void spawn_tool(const fs::path& program, const std::vector<std::string>& arguments,
                const EnvList& env) {
    auto command = tool_command(program, arguments, env);
    auto child = platform::Process::spawn(command.argv, command.options);
    if (!child) return;
    // Reaped when it ends, so no zombie stays behind.
    auto process = std::make_shared<platform::Process>(std::move(*child));
    if (!async::start_detached([process] { process->wait(); })) process->kill();
}

awaitable<ToolRun> run_tool_piped(StatePtr state, fs::path program,
                                  std::vector<std::string> arguments, EnvList env,
                                  std::optional<std::string> job_key, bool keep_input,
                                  LineHandler on_out, LineHandler on_err, std::string first_input,
                                  StillWanted still_wanted, RunWatch watch) {
    auto& tools = state->tools;
    auto command = tool_command(program, arguments, env);
    command.options.stdout_pipe = true;
    command.options.stderr_pipe = true;
    command.options.stdin_pipe = keep_input;
    auto child = platform::Process::spawn(command.argv, command.options);
    if (!child) {
        ToolRun failed;
        failed.err = fmt::format("Couldn't start the store tool: {}", child.error());
        co_return failed;
    }
    std::shared_ptr<ToolInput> input;
    if (keep_input) {
        input = std::make_shared<ToolInput>(child->take_input());
        if (!first_input.empty()) input->write(first_input);
        auto guard = co_await tools.interactive_lock.lock();
        tools.interactive = input;
    }
    const int out_fd = child->take_output();
    const int err_fd = child->take_error();
    auto handle = std::make_shared<ToolProcess>(std::move(*child));
    if (job_key || !watch.store.empty()) {
        std::lock_guard guard(tools.running_lock);
        if (job_key) tools.running[*job_key] = handle;
        if (!watch.store.empty()) tools.store_runs.emplace(watch.store, handle);
    }
    if (watch.started) watch.started(handle->pid);
    // A stop that came before the registration found nothing to end; its job's entry says so.
    if (job_key && still_wanted && !co_await still_wanted()) co_await stop_job(state, *job_key);

    auto out = std::make_shared<CollectedText>();
    auto err = std::make_shared<CollectedText>();
    auto activity = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto silenced = std::make_shared<std::atomic<bool>>(false);
    std::optional<async::TaskHandle<void>> silence;
    if (watch.silence)
        silence = async::spawn(
            [handle, activity, silenced, limit = *watch.silence](async::CancelToken t) {
                return end_when_silent(handle, activity, silenced, limit, t);
            });
    auto overdue = std::make_shared<std::atomic<bool>>(false);
    std::optional<async::TaskHandle<void>> total;
    if (watch.total) total = start_overdue_limit(handle, overdue, *watch.total);
    // Named, not a temporary of the co_await: GCC 12 garbles a capturing lambda's copies there.
    auto read_both = [out, err, out_fd, err_fd, on_out, on_err, activity] {
        collect_both(out_fd, *out, on_out, err_fd, *err, on_err, activity.get());
        close_fd(out_fd);
        close_fd(err_fd);
    };
    co_await async::run_blocking(std::move(read_both));

    // The wait gives the lock back between short waits, so a stop can still take the process
    // of a tool that closed its streams but goes on running.
    ToolRun run;
    for (bool waiting = true; waiting;) {
        auto guard = co_await handle->lock.lock();
        if (!handle->child) {
            run.stopped = true;
            break;
        }
        const auto asked = std::chrono::steady_clock::now();
        auto wait_a_while = [&child = *handle->child] {
            return child.wait_for(std::chrono::milliseconds(200));
        };
        auto end = co_await async::run_blocking(std::move(wait_a_while));
        if (end) {
            run.success = end->exit_code == 0;
            run.exit_code = end->exit_code;
            run.signal = end->signal;
            waiting = false;
        } else if (std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(100)) {
            run.stopped = true; // no end and no time-out: the wait itself failed
            waiting = false;
        }
    }
    if (silence) {
        silence->abort();
        co_await silence->join();
        run.silent = silenced->load();
    }
    if (total) {
        total->abort();
        co_await total->join();
        run.overran = overdue->load();
    }
    // Only this run's own entries go: a later run under the same key keeps its slot.
    if (job_key || !watch.store.empty()) {
        std::lock_guard guard(tools.running_lock);
        if (job_key)
            if (auto it = tools.running.find(*job_key);
                it != tools.running.end() && it->second == handle)
                tools.running.erase(it);
        std::erase_if(tools.store_runs,
                      [&handle](const auto& run) { return run.second == handle; });
    }
    if (input) {
        auto guard = co_await tools.interactive_lock.lock();
        if (tools.interactive == input) tools.interactive.reset();
    }
    run.out = out->take();
    run.err = err->take();
    // A tool signs in and out, and installs, by writing its own files.
    files_changed(*state);
    co_return std::move(run);
}

awaitable<tl::expected<ToolRun, std::string>> run_tool(StatePtr state, std::string store,
                                                       std::vector<std::string> arguments) {
    auto path = co_await ensure_tool(state, store);
    if (!path) co_return tl::unexpected(std::move(path.error()));
    auto full = tool_auth_args(state->folder, store);
    full.insert(full.end(), arguments.begin(), arguments.end());
    RunWatch watch;
    watch.silence = kToolSilence;
    watch.total = kToolRunLimit;
    watch.store = store;
    auto run =
        co_await run_tool_piped(state, *path, std::move(full), tool_env(state->folder, store),
                                std::nullopt, false, {}, {}, {}, {}, std::move(watch));
    if (run.silent) co_return tl::unexpected(std::string(kToolSilent));
    if (run.overran) co_return tl::unexpected(std::string(kToolOverran));
    // The words after the tool's name say which question it was ("epic list").
    if (!run.success && !run.stopped)
        log_failed_run(arguments.empty() ? store : store + " " + arguments.front(), run);
    co_return std::move(run);
}

awaitable<void> stop_store_runs(StatePtr state, std::string store) {
    std::vector<std::shared_ptr<ToolProcess>> runs;
    {
        std::lock_guard guard(state->tools.running_lock);
        const auto [first, last] = state->tools.store_runs.equal_range(store);
        for (auto it = first; it != last; ++it)
            runs.push_back(it->second);
    }
    for (auto& handle : runs)
        co_await end_handle(handle);
}

awaitable<bool> stop_job(StatePtr state, std::string key) {
    std::shared_ptr<ToolProcess> handle;
    {
        std::lock_guard guard(state->tools.running_lock);
        auto it = state->tools.running.find(key);
        if (it == state->tools.running.end()) co_return false;
        handle = it->second;
    }
    co_await end_handle(std::move(handle));
    co_return true;
}

std::optional<Json> parse_tool_json(std::string_view text) {
    const auto whole = text::trim(text);
    if (whole.empty()) return std::nullopt;
    if (auto value = one_value(whole)) return value;
    std::optional<Json> found;
    lines_backwards(text, [&found](std::string_view line) {
        if (line.empty() || (line.front() != '{' && line.front() != '[')) return false;
        found = one_value(line);
        return found.has_value();
    });
    return found;
}

std::optional<Json> run_answer(const ToolRun& run) {
    if (auto answer = parse_tool_json(run.out)) return answer;
    return parse_tool_json(run.err);
}

std::string summarize_tool_error(const ToolRun& run) {
    const std::string all = run.err + "\n" + run.out;
    std::optional<std::string_view> found;
    lines_backwards(all, [&found](std::string_view line) {
        if (line.find("ERROR") == std::string_view::npos &&
            line.find("error") == std::string_view::npos &&
            line.find("Error") == std::string_view::npos)
            return false;
        found = line;
        return true;
    });
    if (!found) {
        lines_backwards(all, [&found](std::string_view line) {
            if (line.empty()) return false;
            found = line;
            return true;
        });
        // Its progress says nothing of why it ended; how it ended does.
        const bool ended_badly = (run.exit_code && *run.exit_code != 0) || run.signal != 0;
        if (found && ended_badly && progress_line(*found))
            return run.signal != 0
                       ? fmt::format("The store tool ended with signal {}.", run.signal)
                       : fmt::format("The store tool ended with code {}.", *run.exit_code);
    }
    if (!found) return "The store tool stopped without saying why.";
    const auto plain = without_log_marks(*found);
    std::string summary(utf8::first_chars(plain, kSummaryChars));
    // What followed "ERROR:" begins the sentence now.
    if (plain.size() != text::trim(*found).size() && !summary.empty() && summary[0] >= 'a' &&
        summary[0] <= 'z')
        summary[0] = char(summary[0] - 'a' + 'A');
    return summary;
}

std::vector<std::string> failure_log_lines(std::string_view what, const ToolRun& run) {
    std::vector<std::string> lines;
    lines.push_back(run.signal != 0 ? fmt::format("{}: ended with signal {}", what, run.signal)
                    : run.exit_code ? fmt::format("{}: ended with code {}", what, *run.exit_code)
                                    : fmt::format("{}: ended without an exit code", what));
    const std::string all = run.err + "\n" + run.out;
    std::vector<std::string_view> last; // views into all
    lines_backwards(all, [&last](std::string_view line) {
        if (!line.empty()) last.push_back(line);
        return last.size() == kFailureLogLines;
    });
    for (auto it = last.rbegin(); it != last.rend(); ++it)
        lines.push_back(fmt::format("{}: {}", what, utf8::first_chars(*it, kSummaryChars)));
    return lines;
}

void log_failed_run(std::string_view what, const ToolRun& run) {
    for (const auto& line : failure_log_lines(what, run))
        log::line("pcgames", line);
}

} // namespace vt::pcgames
