// The save routine: temporary names, modes, the rename retry, failures, the generation test and
// the writer thread.
#include "store/save.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vt {
namespace {

using test::ScratchDir;
using test::slurp;
using test::spit;

TEST(SaveRoutine, TemporaryNames) {
    struct Case {
        const char* target;
        save::TempName temp;
        const char* expected;
    };
    // Tmp replaces the extension, so "state.json" becomes "state.tmp", while the other two put
    // ".tmp" after the full name. Two targets in one folder that differ only in their extension
    // would share a temporary under Tmp.
    const Case cases[] = {
        {"/d/records.json", save::TempName::JsonTmp, "/d/records.json.tmp"},
        {"/d/state.json", save::TempName::Tmp, "/d/state.tmp"},
        {"/d/game.opt", save::TempName::Appended, "/d/game.opt.tmp"},
        {"/d/stats.json", save::TempName::Appended, "/d/stats.json.tmp"},
    };
    for (auto& c : cases)
        EXPECT_EQ(save::temp_path(c.target, c.temp).string(), c.expected) << c.target;
}

// An unsynced write still replaces the file privately.
TEST(SaveRoutine, WritesPrivateFileAndLeavesNoTemporary) {
    // Changes one setting of the records variant, so both rounds of the loop differ only in
    // whether the write is synced.
    save::Variant unsynced = save::records_variant;
    unsynced.synced = false;
    for (const auto& variant : {save::records_variant, unsynced}) {
        ScratchDir dir;
        auto target = dir / "records.json";
        spit(target, "old");
        ::chmod(target.c_str(), 0644);
        ASSERT_TRUE(save::write_file(target, "{\"a\":1}", variant)) << variant.synced;
        EXPECT_EQ(slurp(target), "{\"a\":1}");
        // The old file had 0644. The mode of the file being replaced must not carry over to the
        // new one.
        EXPECT_EQ(test::mode_of(target), 0600u);
        EXPECT_FALSE(std::filesystem::exists(dir / "records.json.tmp"));
    }
}

// A folder standing where the target should be makes the first rename fail.
TEST(SaveRoutine, FailedRenameRetriesOnlyWhereTheStoreAsksForIt) {
    ScratchDir dir;
    auto target = dir / "prefs.json";
    std::filesystem::create_directory(target);
    // A file can't be renamed over a folder. This variant gets the folder out of the way and
    // renames again, so the save succeeds in the end.
    EXPECT_TRUE(save::write_file(target, "new", save::prefs_variant));
    EXPECT_EQ(slurp(target), "new");

    auto other = dir / "downloads.json";
    std::filesystem::create_directory(other);
    // The second setting is off, which leaves the folder standing and reports the failure.
    EXPECT_FALSE(save::write_file(other, "new", save::Variant{save::TempName::JsonTmp, false}));
    EXPECT_TRUE(std::filesystem::is_directory(other));
    // The new text stays in the temporary file after the failed rename, so it isn't lost.
    EXPECT_EQ(slurp(dir / "downloads.json.tmp"), "new");
}

TEST(SaveRoutine, UnwritableTemporaryKeepsTheTarget) {
    ScratchDir dir;
    auto target = dir / "records.json";
    spit(target, "previous");
    // A folder under the temporary name can't be opened for writing, so the save fails before it
    // gets to the target.
    std::filesystem::create_directory(dir / "records.json.tmp");
    EXPECT_FALSE(save::write_file(target, "new", save::records_variant));
    EXPECT_EQ(slurp(target), "previous");
}

// A failed save doesn't wait for the store's next change: it is tried again by itself, unless a
// newer save got there first; a file made anew for each run is not.
TEST(SaveRoutine, AFailedSaveIsTriedAgainByItselfUntilANewerOneSucceeds) {
    using namespace std::chrono_literals;
    ScratchDir dir;
    // Asks up to 60 times, 100 ms apart, so it waits about six seconds at most and returns as soon
    // as the condition holds. The last call settles the result when the time is up.
    const auto eventually = [](const std::function<bool()>& done) {
        for (int i = 0; i < 60 && !done(); ++i)
            std::this_thread::sleep_for(100ms);
        return done();
    };
    // Puts a folder where the temporary file should go, so saves to the returned target fail until
    // `unblock` removes it.
    const auto blocked = [&](const char* name) {
        std::filesystem::create_directory(dir / (std::string(name) + ".json.tmp"));
        return dir / (std::string(name) + ".json");
    };
    const auto unblock = [&](const char* name) {
        std::filesystem::remove(dir / (std::string(name) + ".json.tmp"));
    };

    const auto prefs = blocked("prefs");
    EXPECT_FALSE(save::write_file(prefs, "first", save::prefs_variant));
    unblock("prefs");
    // Nobody calls write_file again for this target, so the file can only come from the save being
    // tried again by itself.
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(prefs); }));
    EXPECT_EQ(slurp(prefs), "first");

    const auto records = blocked("records");
    EXPECT_FALSE(save::write_file(records, "older", save::records_variant));
    unblock("records");
    EXPECT_TRUE(save::write_file(records, "newer", save::records_variant));
    // Leaves time for a retry of the older text to run, if one were still waiting; the newer save
    // must have made it void.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(slurp(records), "newer") << "the older text never comes back";

    const auto once = blocked("once");
    // The third setting is off here, which turns off the later retry: the file must still be
    // missing after the wait.
    EXPECT_FALSE(save::write_file(once, "x", save::Variant{save::TempName::JsonTmp, true, false}));
    unblock("once");
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(std::filesystem::exists(once));
}

// A run of failures is logged once for each target on its own; a success ends the run.
TEST(SaveRoutine, EachRunOfFailuresIsLoggedOnce) {
    ScratchDir dir;
    const auto gone = dir / "gone";
    const auto save_both = [&] {
        save::write_file(gone / "kept.json", "k", save::records_variant);
        save::write_file(gone / "loose.json", "l", save::records_variant);
    };
    testing::internal::CaptureStderr();
    // The folder doesn't exist, so both saves fail. This round logs one line for each target and
    // the next round logs nothing.
    save_both();
    save_both();
    std::filesystem::create_directory(gone);
    // With the folder there both saves succeed, which ends both runs. Once it is removed, the next
    // failures count as new and are logged again: six failures in all, but four lines.
    save_both();
    std::filesystem::remove_all(gone);
    save_both();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "store: couldn't save kept.json: No such file or directory\n"
              "store: couldn't save loose.json: No such file or directory\n"
              "store: couldn't save kept.json: No such file or directory\n"
              "store: couldn't save loose.json: No such file or directory\n");
}

TEST(SaveRoutine, ReadsTheTemporaryOnlyWhenTheTargetIsMissing) {
    ScratchDir dir;
    auto target = dir / "records.json";
    spit(dir / "records.json.tmp", "from temp");
    auto s = save::read_store(target, save::TempName::JsonTmp);
    EXPECT_TRUE(s.from_temp);
    EXPECT_EQ(s.bytes.value_or(""), "from temp");

    // The temporary file is still there, but it no longer counts once a target exists.
    spit(target, "from target");
    s = save::read_store(target, save::TempName::JsonTmp);
    EXPECT_FALSE(s.from_temp);
    EXPECT_EQ(s.bytes.value_or(""), "from target");
}

TEST(SaveRoutine, SetAsideKeepsTheUnreadableFile) {
    ScratchDir dir;
    auto target = dir / "prefs.json";
    spit(target, "garbage");
    save::set_aside(target);
    EXPECT_FALSE(std::filesystem::exists(target));
    int found = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        // Goes over all that is left in the folder, so a file under another name would fail here
        // as well.
        EXPECT_EQ(e.path().filename().string().rfind("prefs.json.bad-", 0), 0u);
        EXPECT_EQ(slurp(e.path()), "garbage");
        ++found;
    }
    EXPECT_EQ(found, 1);
}

TEST(SaveRoutine, PrivateDirHasMode0700) {
    ScratchDir dir;
    // None of the three folders exists yet, so the parents have to be made too. Only the mode of
    // the last one is checked.
    auto data = dir / "a/b/data";
    save::make_private_dir(data);
    EXPECT_EQ(test::mode_of(data), 0700u);
}

TEST(NewerThanWritten, OlderSaveArrivingLateDoesNothing) {
    save::NewerThanWritten gate;
    std::string file;
    EXPECT_TRUE(gate.run(2, [&] { file = "second"; }));
    // Save 1 comes after save 2 has been written, so its function isn't called at all and the
    // result says so.
    EXPECT_FALSE(gate.run(1, [&] { file = "first"; }));
    EXPECT_EQ(file, "second");

    save::NewerThanWritten in_order;
    EXPECT_TRUE(in_order.run(1, [&] { file = "first"; }));
    EXPECT_TRUE(in_order.run(2, [&] { file = "second"; }));
    EXPECT_EQ(file, "second");
    EXPECT_EQ(in_order.last_written(), 2u);
}

TEST(Writer, BurstFoldsIntoFewRunsAndFlushWaits) {
    std::atomic<int> runs{0};
    std::atomic<int> value{0}, written{0};
    // Each run takes at least 5 ms, far longer than a request, so requests pile up while one is
    // going and a single later run answers them all.
    save::Writer writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        written = value.load();
        ++runs;
    });
    for (int i = 1; i <= 100; ++i) {
        value = i;
        writer.request();
    }
    writer.flush();
    // The job reads `value` when it runs, not when it was requested. The flush must therefore wait
    // for a run that starts after the last request; one already under way could have read an older
    // number.
    EXPECT_EQ(written.load(), 100);
    EXPECT_LT(runs.load(), 100);
}

TEST(Writer, FlushAllAndDestructionFinishPendingWork) {
    std::atomic<int> runs{0};
    {
        save::Writer writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++runs;
        });
        writer.request();
        // Isn't given the writer, so it has to find the live ones itself and wait until their
        // requested work is done.
        save::flush_all();
        EXPECT_EQ(runs.load(), 1);
        // Leaves a request open at the end of the block. The destructor has to finish it before
        // returning, and `runs` stands outside the block so that it outlives the job and can be
        // read afterwards.
        writer.request();
    }
    EXPECT_EQ(runs.load(), 2);
}

} // namespace
} // namespace vt
