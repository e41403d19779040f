// Running a store tool: the child process (argv, the tool's environment, a session of its own),
// both output streams read line by line as they arrive, a run registered under a job key so that
// another command can stop it (its whole session), the kept standard input of the one run that
// needs it, and what a finished run's output says.
#pragma once

#include "pcgames/state.h"
#include "pcgames/stores.h"
#include "platform/process.h"

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::pcgames {

// The outcome of one finished run. (The streams can't be called stdout and stderr: those are
// macros of the C library.)
struct ToolRun {
    std::string out;      // standard output's lines as collected, each followed by a line feed
    std::string err;      // standard error's, the same way
    bool success = false; // an exit code was obtained and it is 0
    bool stopped = false; // stop_job took the process, or waiting for it failed
    std::optional<int> exit_code = std::nullopt; // how the process ended, when the run saw it end
    int signal = 0;                              // the signal that ended it, 0 for an exit
    bool silent = false;                         // ended by its silence limit (stopped too)
    bool overran = false;                        // ended by its whole-run limit (stopped too)
};

// A run that prints nothing and doesn't end for this long is ended (its whole session).
inline constexpr auto kToolSilence = std::chrono::minutes(5);
// The failure of a run that its silence ended.
inline constexpr std::string_view kToolSilent =
    "The store tool didn't answer for 5 minutes, so it was stopped.";
// A run that asks a question (a listing, sizes, a sign-out) and is still going after this long is
// ended too, however much it prints.
inline constexpr auto kToolRunLimit = std::chrono::minutes(10);
inline constexpr std::string_view kToolOverran =
    "The store tool was still going after 10 minutes, so it was stopped.";

// What a run may add to the general run: a limit on how long it may print nothing, and a word
// once its child runs (after its registration).
struct RunWatch {
    std::optional<async::Duration> silence;
    std::optional<async::Duration> total; // the whole run's limit
    std::function<void(std::uint32_t pid)> started;
    // A run of this store's tool that stop_store_runs ends (run_tool's runs); none when empty.
    std::string store;
};

// A registered run's child: held from its start until stop_job takes it out. A child still
// running when the last reference goes is killed.
struct ToolProcess {
    explicit ToolProcess(platform::Process child);
    ~ToolProcess();
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    async::Mutex lock;
    std::optional<platform::Process> child; // guarded by lock
    const std::uint32_t pid;
};

// The write end of a running tool's standard input.
struct ToolInput {
    explicit ToolInput(int fd) : fd(fd) {}
    ~ToolInput();
    ToolInput(const ToolInput&) = delete;
    ToolInput& operator=(const ToolInput&) = delete;
    // Writes all of text; false when the tool's end is gone.
    bool write(std::string_view text);
    const int fd;
};

using LineHandler = std::function<void(std::string_view line)>;

// One stream's collected text: its last 256 to 512 KiB.
class CollectedText {
  public:
    void add(std::string_view line);
    std::string take();

  private:
    std::mutex lock_;
    std::string text_;
};

// Cuts a chunk of output into lines: decoded as UTF-8 (invalid sequences replaced), split at
// carriage returns, end white space removed, blank pieces skipped.
void split_output(std::string_view chunk, const std::function<void(std::string_view)>& line);

// Reads one stream to its end (or its first read error), each line to its handler and then to
// its collected text. Blocking: for the blocking pool.
void collect_tool_output(int fd, CollectedText& collected, const LineHandler& on_line);

// The description of a tool's child: argv, the extra environment in order and then the two
// Python settings, every stream on the null device unless piped, a session of its own.
struct ToolCommand {
    std::vector<std::string> argv;
    platform::SpawnOptions options;
};
ToolCommand tool_command(const fs::path& program, const std::vector<std::string>& arguments,
                         const EnvList& env);

// Starts the tool detached (null streams) and reaps it when it ends; failures are ignored.
void spawn_tool(const fs::path& program, const std::vector<std::string>& arguments,
                const EnvList& env);

// Whether a registered run is still wanted, asked once its child is registered under its key.
using StillWanted = std::function<awaitable<bool>()>;

// The general run; never fails. With kept input, first_input is written into it at the start
// (so a secret can reach the tool without being on its command line). With still_wanted, a run
// whose job was paused or cancelled between the caller's last look and the child's
// registration (a stop then found nothing under the key) is stopped at once. The silence limit
// runs on the toolkit's clock.
awaitable<ToolRun> run_tool_piped(StatePtr state, fs::path program,
                                  std::vector<std::string> arguments, EnvList env,
                                  std::optional<std::string> job_key, bool keep_input,
                                  LineHandler on_out, LineHandler on_err, std::string first_input,
                                  StillWanted still_wanted, RunWatch watch);
// The same without a watch. (Not a coroutine: GCC 12 garbles a default argument's temporary in
// a coroutine's call.)
inline awaitable<ToolRun>
run_tool_piped(StatePtr state, fs::path program, std::vector<std::string> arguments, EnvList env,
               std::optional<std::string> job_key, bool keep_input, LineHandler on_out,
               LineHandler on_err, std::string first_input = {}, StillWanted still_wanted = {}) {
    return run_tool_piped(std::move(state), std::move(program), std::move(arguments),
                          std::move(env), std::move(job_key), keep_input, std::move(on_out),
                          std::move(on_err), std::move(first_input), std::move(still_wanted),
                          RunWatch{});
}

// Makes the store's tool ready and runs it with its sign-in arguments and environment; a tool
// silent for kToolSilence is ended and fails with kToolSilent. Every such run of a store is
// stopped by stop_store_runs.
awaitable<tl::expected<ToolRun, std::string>> run_tool(StatePtr state, std::string store,
                                                       std::vector<std::string> arguments);
// Ends every run_tool run of the store that is going on (a sign-out ends its refresh's).
awaitable<void> stop_store_runs(StatePtr state, std::string store);

// Stops the run registered under the key: its whole session. True when one was registered.
awaitable<bool> stop_job(StatePtr state, std::string key);

// The JSON answer in a tool's output: the whole text when it is one value, else the last line
// that starts with "{" or "[" and is one.
std::optional<Json> parse_tool_json(std::string_view text);
// The answer from a run's standard output, else from its error output.
std::optional<Json> run_answer(const ToolRun& run);
// One line for a failed run: the last line mentioning an error, else the last non-blank one,
// else "The store tool stopped without saying why."; the tool's own log marks before it ("[cli]
// ERROR:") left out and what followed them begun with a capital, at most 300 characters. A tool
// that ended with an error code or a signal and whose last line only told its progress: "The store
// tool ended with code 3." (or signal).
std::string summarize_tool_error(const ToolRun& run);

// The log's account of a failed run, where the whole reason stays once the user's line is cut:
// how it ended and its last lines (at most kFailureLogLines, each cut to 300 characters), every
// line prefixed "<what>: ".
inline constexpr std::size_t kFailureLogLines = 20;
std::vector<std::string> failure_log_lines(std::string_view what, const ToolRun& run);
void log_failed_run(std::string_view what, const ToolRun& run);
// The line without the log marks a tool puts before it: "[tag]"s and a level ("ERROR:").
std::string_view without_log_marks(std::string_view line);

} // namespace vt::pcgames
