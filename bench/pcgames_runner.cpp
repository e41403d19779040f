// A store tool's progress output through run_tool_piped: a python3 child printing 200,000
// progress lines rewritten with carriage returns (~20 MB) read by a counting line handler,
// against the same child's output read by a bare read() loop of 8 KiB into a counter.
#include "pcgames/runner.h"
#include "pcgames/state.h"
#include "platform/process.h"
#include "support/scratch.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

#include <unistd.h>

namespace pc = vt::pcgames;
using Clock = std::chrono::steady_clock;

namespace {

// The child's range() and the handler's check both take this count. The script's own "200000" and
// the i / 2000 behind its percentage are literals, so a new count needs them changed too.
constexpr int kLines = 200'000;

// Every line ends in a carriage return and none in a newline, so the handler's count is right only
// if the reader splits on "\r". The lines are joined before the single write, so building them
// costs both sides the same.
const std::string kChild =
    "import sys\n"
    "out = sys.stdout.buffer\n"
    "parts = []\n"
    "for i in range(" +
    std::to_string(kLines) +
    "):\n"
    "    parts.append(b'[DLManager] INFO: = Progress: %6.2f%% (%d/%d), Running for 00:01:%02d, "
    "ETA: 00:%02d:%02d, Downloaded: %d MiB\\r' % (i / 2000, i, 200000, i % 60, i % 60, i % 59, "
    "i))\n"
    "out.write(b''.join(parts))\n"
    "out.flush()\n";

// Sorts its own copy; v must not be empty. Five runs give index 2, the true middle.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main() {
    vt::test::ScratchDir dir;
    auto state = pc::load_state(dir.path());
    const std::vector<std::string> args = {"-c", kChild};
    std::vector<double> runs, floors;
    std::size_t bytes = 0;
    for (int round = 0; round < 5; ++round) {
        std::atomic<long> lines{0};
        auto t = Clock::now();
        auto run = vt::async::block_on(
            pc::run_tool_piped(state, "/usr/bin/python3", args, {}, std::nullopt, false,
                               [&lines](std::string_view) { ++lines; }, {}));
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        // The last line ends in "\r" as well, so exactly kLines calls are due. A bad round is
        // reported, yet its time stays in the median.
        if (lines != kLines || !run.success)
            fmt::print("round {}: {} lines reached the handler, success {}\n", round, lines.load(),
                       run.success);

        // The clock starts before the spawn and stops after the wait, so Python's start and exit
        // count here as they do for run_tool_piped.
        t = Clock::now();
        vt::platform::SpawnOptions options;
        options.stdout_pipe = true;
        auto child = vt::platform::Process::spawn({"/usr/bin/python3", "-c", kChild}, options);
        const int fd = child->take_output();
        char buffer[8192];
        std::size_t count = 0;
        // Ends at 0, the end of the output, or at a negative result; the bytes are counted and
        // then overwritten.
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            count += std::size_t(n);
        ::close(fd);
        child->wait();
        floors.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        bytes = count;
    }
    const double r = median(runs), f = median(floors);
    fmt::print("{} lines, {:.1f} MB; median of 5\n", kLines, bytes / 1e6);
    fmt::print(
        "run_tool_piped   {:7.1f} ms   bare read() floor {:7.1f} ms   ratio {:.2f} (target <= 2)\n",
        r, f, r / f);
}
