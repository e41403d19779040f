// Install progress: the four text patterns read into a queue entry, the Steam job's JSON-only
// reading, the post of at most one report per job per 400 ms on the injected clock, and the
// job's entry found again after the queue changed.
#include "pcgames/progress.h"
#include "pcgames/queue.h"
#include "pcgames_rig.h"
#include "runtime/regex.h"

#include <gtest/gtest.h>

#include <atomic>

namespace vt::pcgames {
namespace {

using test::pcgames_events;

// Feeds lines of tool output to the progress reader and checks what lands in a queue entry and
// what is posted. The first two tests call parse_tool_progress on a bare Download. The others go
// through Job, which loads a state with one running entry, "7", and an InstallProgress that ties
// that state, a store, an id and a clock together for apply_install_progress. The clock reads the
// global fake_now, which keeps its value from one test to the next in the same process.
struct LineCase {
    std::string line;
    bool report;
    std::optional<double> percent;
    std::optional<std::string> eta;
    std::optional<std::string> downloaded;
    std::optional<double> speed;
};

TEST(PcGamesProgress, ReadsTheFourPatternsEachIntoItsOwnField) {
    // Sizes are in MiB and change unit by 1024: 0.5 MiB is 512 KB and 1536 MiB is 1.5 GB. The unit
    // is picked before rounding, so 1023.9 gives "1024 MB". A negative amount becomes 0, and a
    // huge one stops at 2^64 bytes, which is 17179869184 GB.
    const std::vector<LineCase> cases = {
        {"[DLManager] INFO: = Progress: 45.67% (1/2), Running for 00:00:01, ETA: 00:02:03",
         true,
         45.67,
         "00:02:03",
         {},
         {}},
        {"Progress: 7%", true, 7.0, {}, {}, {}},
        {"Downloaded: 512.00 MiB, Written: 600.00 MiB", true, {}, {}, "512 MB", {}},
        {"Downloaded: 0.5 MiB", true, {}, {}, "512 KB", {}},
        {"Downloaded: 1536 MiB", true, {}, {}, "1.5 GB", {}},
        {"Downloaded: 1023.9 MiB", true, {}, {}, "1024 MB", {}},
        {"Downloaded: -3 MiB", true, {}, {}, "0 KB", {}},
        {"Downloaded: 1e300 MiB", true, {}, {}, "17179869184.0 GB", {}},
        {"Downloaded: lots MiB", true, {}, {}, std::nullopt, {}},
        {" + Download\t- 12.50 MiB/s (raw)", true, {}, {}, {}, 12.5},
        {"Download   - fast MiB/s", true, {}, {}, {}, std::nullopt},
        {"ETA: 1:02:03", false, {}, {}, {}, {}},
        // Digits of other scripts are digits to the pattern but no number to read.
        {"Progress: \u0664\u0665", false, {}, {}, {}, {}},
        {"[cli] INFO: Preparing download", false, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        Download entry;
        // The presets are values no case expects from a line, so a field left alone can be told
        // from one that was overwritten or emptied.
        entry.percent = -1;
        entry.eta = "old";
        entry.downloaded = "old";
        entry.speed = -1;
        EXPECT_EQ(parse_tool_progress(c.line, entry), c.report) << c.line;
        EXPECT_EQ(entry.percent, c.percent.value_or(-1)) << c.line;
        EXPECT_EQ(entry.eta, c.eta.value_or("old")) << c.line;
        // A "Downloaded" line replaces the old text even when its number can't be read: "lots"
        // must leave the field empty, not "old".
        const bool downloaded_set = c.line.starts_with("Downloaded");
        EXPECT_EQ(entry.downloaded,
                  downloaded_set ? c.downloaded : std::optional<std::string>("old"))
            << c.line;
        // The blank or tab after the word keeps "Downloaded:" lines out, as they must leave the
        // speed at -1.
        const bool speed_set = c.line.find("Download ") != std::string::npos ||
                               c.line.find("Download\t") != std::string::npos;
        EXPECT_EQ(entry.speed, speed_set ? c.speed : std::optional<double>(-1)) << c.line;
    }
}

TEST(PcGamesProgress, TheSpeedIsReadWhereThePatternFindsItWhateverFollowsTheWord) {
    const auto pattern = *regex::Pattern::compile(R"(Download\s+- (\S+) MiB)");
    std::vector<std::string> between;
    for (int c = 1; c < 128; ++c)
        between.emplace_back(1, char(c));
    // Spaces beyond ASCII (no-break, ideographic, line separator, next line) and a letter.
    for (const char* c : {"\u00a0", "\u3000", "\u2028", "\u0085", "\u00e9"})
        between.emplace_back(c);
    // The second line has a sure match behind the doubtful one: when c counts as white space the
    // speed is 2, otherwise the search must go on and find 3. The third has no "- " after the
    // word, so it gives no speed.
    for (const auto& c : between)
        for (const auto& line : {"Downloaded: 1 MiB, Download" + c + "- 2 MiB/s",
                                 "Download" + c + "- 2 MiB/s, Download\t- 3 MiB/s",
                                 "Downloaded: 1 MiB, Download" + c}) {
            const auto subject = *regex::Subject::checked(line);
            const auto m = pattern.search(subject);
            // The expected value comes from the pattern itself, so the reader is held to the regex
            // library's own idea of white space.
            const std::optional<double> want =
                m ? std::optional(std::stod(std::string(*m->group(1)))) : std::nullopt;
            Download entry;
            parse_tool_progress(line, entry);
            EXPECT_EQ(entry.speed, want) << line;
        }
}

// fake_clock takes no arguments, so the time it returns has to sit outside it, where a test can
// set it.
std::atomic<std::int64_t> fake_now{0};
std::int64_t fake_clock() {
    return fake_now.load();
}

struct Job {
    test::PcGamesRig rig;
    StatePtr state;
    Job(const std::string& store = "epic") {
        rig.load();
        state = rig.state();
        Download d;
        d.store = store;
        d.id = "7";
        d.status = "running";
        state->saved.queue.edit().push_back(d);
    }
    // Returns a copy made under the lock, so the caller can look at it while the state moves on.
    Download entry() {
        std::lock_guard guard(state->state_lock);
        return state->saved.queue.at(0);
    }
};

TEST(PcGamesProgress, PostsTheFirstReportAtOnceAndThenOnlyAfterMoreThan400Ms) {
    Job job;
    InstallProgress progress(job.state, "epic", "7", fake_clock);
    // (clock, line, posts so far): a line that is no report posts nothing even when due.
    const std::vector<std::tuple<std::int64_t, std::string, std::size_t>> steps = {
        {0, "Progress: 1%", 1},    {100, "Progress: 2%", 1}, {400, "Progress: 3%", 1},
        {401, "Progress: 4%", 2},  {801, "Progress: 5%", 2}, {1000, "no report", 2},
        {1200, "Progress: 6%", 3},
    };
    // Posts come at 0, 401 and 1200. At 400 and 801 exactly 400 ms have passed, which isn't
    // enough. The "no report" line at 1000 doesn't restart the wait either, or 1200 would come
    // only 200 ms after it.
    for (const auto& [now, line, posts] : steps) {
        fake_now = now;
        apply_install_progress(progress, line);
        EXPECT_EQ(pcgames_events().size(), posts) << now;
    }
    // Unposted changes stay in the entry and show with the next post.
    EXPECT_EQ(job.entry().percent, 6.0);
    EXPECT_EQ(pcgames_events().back()["downloads"][0]["percent"], 6.0);
    EXPECT_EQ(job.rig.state()->saves.load(), 0u) << "progress is never saved";
}

TEST(PcGamesProgress, AClearedOrPausedEntryAndASteamTextLineChangeNothing) {
    Job steam("steam");
    InstallProgress progress(steam.state, "steam", "7", fake_clock);
    apply_install_progress(progress, "Progress: 45.67%");
    EXPECT_FALSE(steam.entry().percent);
    EXPECT_TRUE(pcgames_events().empty());
    apply_install_progress(
        progress, R"({"event":"progress","bytes_downloaded":1048576,"total_bytes":4194304})");
    // 1048576 of 4194304 bytes is 25 %; the total also becomes the entry's size.
    EXPECT_EQ(steam.entry().percent, 25.0);
    EXPECT_EQ(steam.entry().size, 4194304u);
    EXPECT_EQ(pcgames_events().size(), 1u);

    // No entry has the id "8", so its report must neither reach "7" nor post.
    InstallProgress other(steam.state, "steam", "8", fake_clock);
    apply_install_progress(other, R"({"event":"progress","percent":50})");
    EXPECT_EQ(steam.entry().percent, 25.0);
    EXPECT_EQ(pcgames_events().size(), 1u);

    // A line still in the pipe after a pause leaves the paused entry as the pause left it.
    {
        std::lock_guard guard(steam.state->state_lock);
        steam.state->saved.queue.edit(0).status = "paused";
    }
    // Moves the clock well past the 400 ms, so that a missing post can only come from the paused
    // status.
    fake_now = 10'000;
    apply_install_progress(progress, R"({"event":"progress","percent":50,"speed_bps":1048576})");
    EXPECT_EQ(steam.entry().percent, 25.0);
    EXPECT_FALSE(steam.entry().speed);
    EXPECT_EQ(pcgames_events().size(), 1u);
}

TEST(PcGamesProgress, TheEntryIsFoundAgainWhenAClearMovesIt) {
    Job job;
    {
        std::lock_guard guard(job.state->state_lock);
        auto& queue = job.state->saved.queue.edit();
        Download done = queue[0];
        done.id = "6";
        done.status = "done";
        queue.insert(queue.begin(), done);
    }
    InstallProgress progress(job.state, "epic", "7", fake_clock);
    apply_install_progress(progress, "Progress: 10%");
    // Drops the finished "6", so "7" moves from position 1 to 0; a remembered position would now
    // point past the end.
    handle_clear_downloads(*job.state, std::nullopt);
    apply_install_progress(progress, "Progress: 20%");
    // entry() reads position 0, so the id shows first that the clear did move the entry.
    EXPECT_EQ(job.entry().id, "7");
    EXPECT_EQ(job.entry().percent, 20.0);
}

} // namespace
} // namespace vt::pcgames
