// The stores under SIGKILL at random moments and on a full disk.
#include "kill_loop.h"
#include "tree_path.h"

#include "store/prefs_store.h"
#include "store/record_store.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <sys/mount.h>

using namespace vt;
using test::ScratchDir;
namespace fs = std::filesystem;

namespace {

// With no variable set the loop runs 200 rounds; std::atoi turns text that is no number into 0.
// The progress checks at the end of the test need at least two rounds: one round counts as either
// 0 or 1 with progress, and each of those fails one of the two bounds.
int rounds_wanted() {
    const char* set = std::getenv("VT_KILL_ROUNDS");
    return set ? std::atoi(set) : 200;
}

} // namespace

// One Loop and one data folder serve all rounds, so each round starts on whatever the previous
// kill left behind and damage can't hide behind a fresh folder.
TEST(KillLoop, EveryStepReportedSavedSurvivesAKillAtAnyMoment) {
    ScratchDir dir;
    test::kill::AddonPeer peer;
    // Only the first three members are given; the delay limit, the counters and the fixed random
    // seed keep their defaults from the struct.
    test::kill::Loop loop{vt::test::tree_path(VT_KILL_CHILD), dir / "data", peer.base()};
    fs::create_directories(loop.data);
    const int rounds = rounds_wanted();
    const auto start = std::chrono::steady_clock::now();
    int with_progress = 0;
    for (int i = 0; i < rounds; ++i) {
        // Taken before the round because loop.done is the running total. A round that saved
        // nothing reports its first step minus one, which equals this value: with 40 before, a
        // result of 40 adds no progress and 43 adds one round.
        const std::int64_t before = loop.done;
        auto round = loop.round();
        // Stops at the first bad round, since later ones would build on a folder already wrong.
        // The printed range ends one past the reported step because that step may have reached the
        // disk too.
        ASSERT_TRUE(round.problems.empty())
            << "round " << i << ", steps " << before + 1 << "…" << round.done + 1 << ": "
            << testing::PrintToString(round.problems);
        with_progress += round.done > before;
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    std::printf("%d rounds, %lld steps saved, %d rounds with progress, %.1f s\n", rounds,
                static_cast<long long>(loop.done), with_progress, seconds.count());
    // Kills must land both before the first step and in the middle of the work.
    EXPECT_GT(with_progress, rounds / 10);
    // With 200 rounds the two bounds accept 21 to 199 rounds with progress, so at least one kill
    // must come before any step was saved.
    EXPECT_LT(with_progress, rounds);
}

// A small tmpfs as the data folder, filled up: saves fail, the old files stay whole, no
// temporary file is left taking space, the log says so once, and freeing space lets the next
// save write everything.
class FullDisk : public testing::Test {
  protected:
    void SetUp() override {
        data_ = dir_ / "data";
        fs::create_directories(data_);
        // Mounting usually needs privileges, so a refusal skips the test instead of failing it.
        // TearDown still runs after a skip, which is why mounted_ is set only once the mount
        // succeeded.
        if (::mount("tmpfs", data_.c_str(), "tmpfs", 0, "size=128k,mode=0700") != 0)
            GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
        mounted_ = true;
    }
    void TearDown() override {
        // MNT_DETACH takes the mount out of the tree even while files on it are open. This runs
        // before dir_ is destroyed, so the scratch folder no longer has a file system mounted in
        // it by then.
        if (mounted_) ::umount2(data_.c_str(), MNT_DETACH);
    }
    // Fills what is left of the folder's space.
    void fill() {
        std::string block(4096, 'x');
        std::FILE* f = std::fopen((data_ / "filler").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // A short count is how the full disk shows: fwrite returns fewer bytes than asked and the
        // loop ends.
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
        }
        std::fclose(f);
    }
    void unfill() { fs::remove(data_ / "filler"); }

    ScratchDir dir_;
    fs::path data_;
    bool mounted_ = false;
};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search moves on by one character, so overlapping matches count too: "aa" is found twice
    // in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST_F(FullDisk, SavesFailWithoutHarmAndAreReportedOnce) {
    auto records = store::open(data_ / "records.json");
    auto prefs = store::load_prefs(data_ / "prefs.json");
    // Both stores save a small value while there is room, so that the failed saves below have an
    // old file to leave untouched.
    store::put(*records, "settings/tmdbKey", Json("before"));
    records->writer->flush();
    store::update_prefs(*prefs, [](store::PrefsData& d) { d.gemini_key = "before"; });
    const std::string records_before = test::slurp(data_ / "records.json");
    const std::string prefs_before = test::slurp(data_ / "prefs.json");

    fill();
    testing::internal::CaptureStderr();
    const std::string big(20000, 'b'); // more than the space a removed temporary file frees
    for (int i = 0; i < 3; ++i) {
        // The number at the end makes each put a new value, and the last one, ending in 2, is what
        // the reread after unfill must find.
        store::put(*records, "settings/mdblistKey", Json(big + std::to_string(i)));
        records->writer->flush();
        store::update_prefs(*prefs, [&](store::PrefsData& d) { d.gemini_key = big; });
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(test::slurp(data_ / "records.json"), records_before);
    EXPECT_EQ(test::slurp(data_ / "prefs.json"), prefs_before);
    EXPECT_FALSE(fs::exists(data_ / "records.json.tmp"));
    EXPECT_FALSE(fs::exists(data_ / "prefs.json.tmp"));
    EXPECT_EQ(count(log, "store: couldn't save records.json: No space left on device"), 1u) << log;
    EXPECT_EQ(count(log, "store: couldn't save prefs.json: No space left on device"), 1u) << log;
    // Together with the two counts above, this shows that the stores logged nothing else during
    // the three failed attempts.
    EXPECT_EQ(count(log, "store: "), 2u) << log;

    unfill();
    store::put(*records, "settings/tmdbKey", Json("after"));
    records->writer->flush();
    store::update_prefs(*prefs, [](store::PrefsData& d) { d.ambient_timeout = 7; });
    // Opened afresh so that the checks read the file and not the first store's memory. The
    // mdblistKey value was put only while the disk was full, so finding it proves the failed
    // change was kept and went out with the next save.
    auto reread = store::open(data_ / "records.json");
    EXPECT_EQ(store::get(*reread, "settings/tmdbKey"), Json("after"));
    EXPECT_EQ(store::get(*reread, "settings/mdblistKey"), Json(big + "2"));
    auto prefs_again = store::load_prefs(data_ / "prefs.json");
    EXPECT_EQ(prefs_again->data.gemini_key, big);
    EXPECT_EQ(prefs_again->data.ambient_timeout, 7);

    // A later run of failures is reported again, once.
    fill();
    // The successful saves in between end the first run of failures, so a new line is due; the two
    // failing flushes below must share it.
    testing::internal::CaptureStderr();
    store::put(*records, "settings/mdblistKey", Json(big + "again"));
    records->writer->flush();
    store::put(*records, "settings/mdblistKey", Json(big + "and again"));
    records->writer->flush();
    EXPECT_EQ(count(testing::internal::GetCapturedStderr(), "couldn't save records.json"), 1u);
}
