// Battery saves over an in-process core's save RAM and clock memory.
#include "saves/saves.h"
#include "support.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {
using namespace vt_saves_test;
namespace sv = vt::retro_player::saves;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Runs the battery save functions against FakeCore's static save RAM and clock vectors, with real
// files under the scratch folder. The usual order is to fill the vectors, make the core, open the
// saves, and call load_memory, which sets the contents that later memory is compared with. A test
// then changes a byte, calls autosave or save_memory, and checks the files or the log. Time is
// passed to autosave as an argument, so deadlines are reached without sleeping.
class Battery : public Scratch {
  protected:
    // The default start is the clock's epoch, so a test can state autosave times as plain offsets
    // from zero.
    sv::BatterySaves open(double interval, Clock::time_point now = Clock::time_point{}) {
        return sv::open((dir_ / "saves").string(), (dir_ / "states").string(), "/games/Game.gb",
                        interval, now);
    }
    fs::path srm() const { return dir_ / "saves" / "Game.srm"; }
    fs::path rtc() const { return dir_ / "saves" / "Game.rtc"; }
};

TEST_F(Battery, PathsFromTheStemAndTheIntervalRule) {
    const auto saves = open(10);
    EXPECT_EQ(saves.save_ram.path, srm());
    EXPECT_EQ(saves.clock.path, rtc());
    EXPECT_EQ(saves.game_path, "/games/Game.gb");
    EXPECT_EQ(saves.interval, std::chrono::seconds(10));
    EXPECT_EQ(open(2.5).interval, milliseconds(2500));
    // Zero, negative and NaN intervals give no interval, and neither does 1e300 seconds, far more
    // than the clock's duration can hold.
    for (const double none : {0.0, -1.0, std::nan(""), 1e300})
        EXPECT_FALSE(open(none).interval) << none;
}

TEST_F(Battery, UntouchedMemoryNeverCreatesAFile) {
    FakeCore::sram.assign(8192, 0xFF);
    FakeCore::rtc.assign(16, 0);
    const auto core = FakeCore::make();
    // With a 1 ms interval, the autosave at 1 s is past its deadline, so only the lack of a change
    // keeps the files from being written.
    auto saves = open(0.001);
    sv::load_memory(saves, core);
    sv::autosave(saves, core, Clock::time_point{} + std::chrono::seconds(1));
    sv::save_memory(saves, core);
    EXPECT_FALSE(fs::exists(dir_ / "saves"));
    EXPECT_EQ(log_text(), "");
}

TEST_F(Battery, ALongerFileFillsTheAreaAndAShorterOneItsStart) {
    FakeCore::sram.assign(32768, 0);
    FakeCore::rtc.assign(8, 0xEE);
    // The file is 8192 bytes longer than the 32768-byte area, and the log must give the bytes
    // loaded, not the file's size.
    std::vector<std::uint8_t> long_file(40960);
    for (std::size_t i = 0; i < long_file.size(); ++i)
        long_file[i] = static_cast<std::uint8_t>(i * 7);
    write_bytes(srm(), long_file);
    write_bytes(rtc(), {1, 2, 3});
    const auto core = FakeCore::make();
    auto saves = open(0);
    sv::load_memory(saves, core);
    EXPECT_TRUE(std::equal(FakeCore::sram.begin(), FakeCore::sram.end(), long_file.begin()));
    EXPECT_EQ(FakeCore::rtc, (std::vector<std::uint8_t>{1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    const std::string log = log_text();
    EXPECT_NE(log.find("loaded " + srm().string() + " (32768 bytes)\n"), std::string::npos);
    EXPECT_NE(log.find("loaded " + rtc().string() + " (3 bytes)\n"), std::string::npos);
    // What was loaded counts as written: nothing changes, nothing is written.
    sv::save_memory(saves, core);
    // A write from the 32768-byte area would have shortened the file, so the old size shows it was
    // left alone.
    EXPECT_EQ(read_bytes(srm()).size(), 40960u);
}

TEST_F(Battery, AutosaveWritesAtEachDeadlineOnlyWhatChanged) {
    FakeCore::sram.assign(16, 0);
    const auto core = FakeCore::make();
    const Clock::time_point t0{};
    auto saves = open(2.5, t0);
    sv::load_memory(saves, core);
    FakeCore::sram[3] = 0x42;
    const auto autosave = [&](milliseconds at) {
        sv::autosave(saves, core, t0 + at);
        // The write runs on a worker, so without this wait the file checks would race with it.
        sv::wait_written(saves);
    };
    autosave(milliseconds(2499));
    EXPECT_FALSE(fs::exists(srm()));
    autosave(milliseconds(2500));
    ASSERT_TRUE(fs::exists(srm()));
    EXPECT_EQ(read_bytes(srm()), FakeCore::sram);
    FakeCore::sram[4] = 0x43;
    autosave(milliseconds(4999)); // the deadline moved to 5000
    EXPECT_EQ(read_bytes(srm())[4], 0);
    autosave(milliseconds(5000));
    EXPECT_EQ(read_bytes(srm())[4], 0x43);
    // Unchanged memory isn't rewritten: a file put there stays.
    write_bytes(srm(), {9});
    // 7500 is the next deadline after 5000, so a write is due and only the unchanged memory holds
    // it back.
    autosave(milliseconds(7500));
    EXPECT_EQ(read_bytes(srm()), std::vector<std::uint8_t>{9});
}

// The frame loop only hands the bytes over: while a write is on the disk, later autosaves
// return at once, and of the memory handed meanwhile only the newest is written after it.
TEST_F(Battery, AutosaveHandsTheWriteToAWorkerThatKeepsTheNewest) {
    FakeCore::sram.assign(4, 0);
    const auto core = FakeCore::make();
    std::mutex lock;
    std::condition_variable changed;
    bool release = false;
    std::vector<std::vector<std::uint8_t>> written; // guarded by lock
    const std::thread::id frame_thread = std::this_thread::get_id();
    bool on_frame_thread = false;
    bool held_too_long = false;
    // The disk holds each write until released; a write made on the frame thread isn't held (the
    // test would wait on itself) but fails below, and a hold is bounded so nothing hangs.
    const sv::FileWrite slow_disk = [&](const fs::path& path, std::span<const std::uint8_t> bytes) {
        std::unique_lock hold(lock);
        const bool here = std::this_thread::get_id() == frame_thread;
        on_frame_thread = on_frame_thread || here;
        if (path == srm()) written.emplace_back(bytes.begin(), bytes.end());
        // Wakes the test, which waits for the first entry in written. The same condition variable
        // later carries the release back, so both sides wait with a predicate.
        changed.notify_all();
        if (!here && !changed.wait_for(hold, std::chrono::seconds(10), [&] { return release; }))
            held_too_long = true;
        return tl::expected<void, std::error_code>();
    };
    const Clock::time_point t0{};
    auto saves = sv::open((dir_ / "saves").string(), (dir_ / "states").string(), "/games/Game.gb",
                          1, t0, slow_disk);
    sv::load_memory(saves, core);
    FakeCore::sram[0] = 1;
    sv::autosave(saves, core, t0 + std::chrono::seconds(1));
    {
        // The first write must have reached the disk before the memory changes again. Otherwise a
        // later value could replace the 1 while it was still queued, and the expected first entry
        // would be missing.
        std::unique_lock hold(lock);
        ASSERT_TRUE(
            changed.wait_for(hold, std::chrono::seconds(10), [&] { return !written.empty(); }));
    }
    const auto before = Clock::now();
    for (std::uint8_t n = 2; n <= 4; ++n) {
        FakeCore::sram[0] = n;
        sv::autosave(saves, core, t0 + std::chrono::seconds(n));
    }
    // This is real time: an autosave that waited for the held disk would take up to 10 seconds and
    // break the limit.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(1));
    {
        std::lock_guard hold(lock);
        // Set under the lock, so the worker can't miss it between testing the predicate and going
        // to sleep.
        release = true;
    }
    changed.notify_all();
    sv::wait_written(saves);
    std::lock_guard hold(lock);
    // The write of 1 was already under way; 2 and 3 were each replaced while waiting, so only 4
    // follows.
    EXPECT_EQ(written, (std::vector<std::vector<std::uint8_t>>{{1, 0, 0, 0}, {4, 0, 0, 0}}));
    EXPECT_FALSE(on_frame_thread);
    EXPECT_FALSE(held_too_long);
}

TEST_F(Battery, WithoutAnIntervalOnlyTheEndOfPlayWrites) {
    FakeCore::sram.assign(4, 0);
    const auto core = FakeCore::make();
    auto saves = open(0);
    sv::load_memory(saves, core);
    FakeCore::sram[0] = 1;
    // The saves were opened at the epoch, so this time would be past the deadline of any ordinary
    // interval.
    sv::autosave(saves, core, Clock::now() + std::chrono::hours(1));
    EXPECT_FALSE(fs::exists(srm()));
    sv::save_memory(saves, core);
    EXPECT_EQ(read_bytes(srm()), (std::vector<std::uint8_t>{1, 0, 0, 0}));
}

TEST_F(Battery, AFailedWriteIsLoggedAndTriedAgain) {
    FakeCore::sram.assign(4, 0);
    const auto core = FakeCore::make();
    write_bytes(dir_ / "saves", {'x'}); // the save folder is a file
    auto saves = open(0);
    sv::load_memory(saves, core);
    FakeCore::sram[0] = 5;
    sv::save_memory(saves, core);
    EXPECT_NE(log_text().find("couldn't write " + srm().string() + ": "), std::string::npos);
    fs::remove(dir_ / "saves");
    // The memory hasn't changed since the failed call, so this write happens only if failed bytes
    // don't count as written.
    sv::save_memory(saves, core);
    EXPECT_EQ(read_bytes(srm()), (std::vector<std::uint8_t>{5, 0, 0, 0}));
}

TEST_F(Battery, AFileThatExistsButCantBeReadIsNeverOverwritten) {
    FakeCore::sram.assign(4, 0);
    FakeCore::rtc.assign(4, 0);
    // A directory at the save file's own path makes the read fail with an error other than a
    // missing file.
    fs::create_directories(srm()); // exists, but reading it fails
    const auto core = FakeCore::make();
    auto saves = open(0);
    sv::load_memory(saves, core);
    EXPECT_NE(log_text().find("couldn't read " + srm().string() + ": "), std::string::npos);
    FakeCore::sram[0] = 1;
    FakeCore::rtc[0] = 1;
    sv::save_memory(saves, core);
    EXPECT_TRUE(fs::is_directory(srm()));
    EXPECT_EQ(read_bytes(rtc()),
              (std::vector<std::uint8_t>{1, 0, 0, 0})); // the other area is saved
}

TEST_F(Battery, ACoreWithoutTheAreasTouchesNoFile) {
    // With a file in place, a load or a save that ignored the zero sizes would show in the log or
    // in these two bytes.
    write_bytes(srm(), {1, 2});
    const auto core = FakeCore::make(); // both sizes 0
    auto saves = open(0);
    sv::load_memory(saves, core);
    sv::save_memory(saves, core);
    EXPECT_EQ(log_text(), "");
    EXPECT_EQ(read_bytes(srm()), (std::vector<std::uint8_t>{1, 2}));
}

} // namespace
