/*
 * Checks how connecting and disconnecting devices change the registry of remotes, the log and the
 * events posted to the bridge, with time moved by hand. The tests pass device collections to
 * on_device_connected and ids to on_device_removed, then compare all three results. A removal
 * starts a check thread that sleeps on the virtual clock, and advancing that clock lets it decide
 * whether the device goes or stays. Those threads are detached and use the fixture's counters
 * under its mutex, so the fixture waits for them before it is destroyed.
 */
#include "remotes/arrival.h"

#include "dispatch/bridge.h"
#include "runtime/clock.h"
#include "support/capture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace vt::remotes {
namespace {

using namespace std::chrono_literals;
using test::Capture;

const std::string kRemote = "bluetooth:1234:0001:tv remote";
const std::string kDisconnected = "disconnected " + kRemote + " (waiting to see if it comes back)";
const std::string kGone = "gone " + kRemote;

// Every call uses the same id, so two calls with different buttons stand for two collections of
// one device, which the registry has to merge.
LiveDevice collection(CodeSet buttons, bool hint = false, bool readable = true,
                      std::string name = "TV Remote") {
    return LiveDevice{.id = kRemote,
                      .name = std::move(name),
                      .buttons = std::move(buttons),
                      .vendor = 0x1234,
                      .product = 1,
                      .usb = false,
                      .remote_hint = hint,
                      .readable = readable};
}

// A registry on a virtual clock, its log lines kept, its check threads counted as they end.
class Arrivals : public testing::Test {
  protected:
    Arrivals() {
        // The capture is one shared instance, so messages from an earlier test would be counted by
        // announcements() unless it is emptied here.
        bridge::set_poster(&Capture::post);
        bridge::set_port(4);
        bridge::clear_last_events();
        Capture::instance().clear();
        remotes_.log = [this](std::string_view line) {
            // Check threads may log while the test reads the lines, so both sides take m_.
            std::lock_guard guard(m_);
            lines_.emplace_back(line);
        };
        remotes_.start_thread = [this](std::function<void()> fn) {
            // Returning false reports that no thread was started; fn is dropped and neither
            // counter moves, so the destructor doesn't wait for it.
            if (!threads_work_) return false;
            {
                std::lock_guard guard(m_);
                // Counted before the thread exists, so ended_ can't run ahead of started_ and
                // their difference is the number of checks still running.
                ++started_;
            }
            std::thread([this, fn = std::move(fn)] {
                fn();
                std::lock_guard guard(m_);
                ++ended_;
                // Notified while m_ is still held: the destructor's wait can't return, and cv_
                // can't be destroyed, before this call is over.
                cv_.notify_all();
            }).detach();
            return true;
        };
    }
    ~Arrivals() override {
        clock_.advance(1h); // a check a failed test left asleep ends before the fixture goes
        EXPECT_TRUE(checks_ended(started_));
    }

    // Moves the clock on by d once the pending checks sleep, and waits for the ones that end.
    void pass(async::Duration d, int ending) {
        // With one check asleep, started is 1 and ended is 0, so pass(2s, 1) awaits one sleeper,
        // moves the clock by 2 s and then waits until ended_ reaches 1.
        int started = 0, ended = 0;
        {
            std::lock_guard guard(m_);
            started = started_;
            ended = ended_;
        }
        // The clock must not move before each running check is asleep; a check that went to sleep
        // afterwards would count its wait from the later time and end too late for the test.
        ASSERT_TRUE(clock_.await_sleepers(std::size_t(started - ended)));
        clock_.advance(d);
        ASSERT_TRUE(checks_ended(ended + ending));
    }
    bool checks_ended(int n) {
        std::unique_lock lock(m_);
        // The 10 s are real time, a limit that turns a stuck check into a failure instead of a
        // hang. More ends than asked for also satisfy the wait.
        return cv_.wait_for(lock, 10s, [&] { return ended_ >= n; });
    }
    std::vector<std::string> lines() {
        std::lock_guard guard(m_);
        return lines_;
    }
    bool has_line(const std::string& line) {
        auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    int announcements() {
        int n = 0;
        for (const auto& t : Capture::instance().texts())
            n += t.starts_with(R"({"t":"e","n":"remoteConnected")");
        return n;
    }
    // Whether the last "remotes" state posted lists the remote as connected.
    bool listed_connected() {
        std::string last;
        for (const auto& t : Capture::instance().texts())
            if (t.starts_with(R"({"t":"e","n":"remotes")")) last = t;
        // The two searches are independent and don't require both texts in the same entry, so this
        // suits tests whose list holds only this remote. When no state was posted, last is empty
        // and the answer is false.
        return last.find(R"("id":")" + kRemote + R"(",)") != std::string::npos &&
               last.find(R"("connected":true)") != std::string::npos;
    }
    bool live() {
        // The registry has its own lock, separate from m_, because a check thread may be removing
        // the device at this moment.
        std::lock_guard guard(remotes_.lock);
        return remotes_.registry.live.contains(kRemote);
    }

    async::ManualClock clock_;
    // Declared after clock_, which it refers to, and therefore destroyed before it.
    async::ScopedClock use_clock_{clock_};
    Remotes remotes_;
    bool threads_work_ = true;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    int started_ = 0;
    int ended_ = 0;
};

TEST_F(Arrivals, TwoCollectionsMergeIntoOneEntryAnnouncedOnce) {
    on_device_connected(remotes_, collection({"key:up"}), true);
    // The second collection differs in every merged field: the live entry keeps the first name,
    // joins the buttons, takes the hint if either has it and is readable only if both are. The
    // saved entry takes the newer name.
    on_device_connected(remotes_, collection({"consumer:0041"}, true, false, "Other Name"), true);
    {
        std::lock_guard guard(remotes_.lock);
        const auto& reg = remotes_.registry;
        ASSERT_EQ(reg.live.size(), 1u);
        const LiveDevice& d = reg.live.at(kRemote);
        EXPECT_EQ(d.name, "TV Remote");
        EXPECT_EQ(d.buttons, (CodeSet{"consumer:0041", "key:up"}));
        EXPECT_TRUE(d.remote_hint);
        EXPECT_FALSE(d.readable);
        EXPECT_EQ(reg.saved.at(kRemote).name, "Other Name");
        EXPECT_EQ(reg.saved.at(kRemote).bus, "bluetooth");
    }
    // The first collection carries no hint, yet its line already says remote=true, so the hint
    // isn't the only thing that decides.
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  "connected " + kRemote + R"( remote=true buttons={"key:up"})",
                  "connected " + kRemote + R"( remote=true buttons={"consumer:0041", "key:up"})"}));
    EXPECT_EQ(announcements(), 1);
    // The announcement is the first message posted, ahead of any list of remotes.
    EXPECT_NE(Capture::instance().texts()[0].find(R"("v":{"name":"TV Remote"})"),
              std::string::npos);
    EXPECT_TRUE(listed_connected());
}

TEST_F(Arrivals, AReturnWithinTheWaitKeepsItLiveAndALaterOneAnnouncesNothingAgain) {
    on_device_connected(remotes_, collection({"hat:up"}), true);
    // Back after 2 s: the check finds its removal cancelled.
    on_device_removed(remotes_, kRemote);
    EXPECT_TRUE(has_line(kDisconnected));
    pass(2s, 0);
    on_device_connected(remotes_, collection({"hat:up"}), true);
    // This brings the clock to 4 s after the removal, when the check ends; the return at 2 s must
    // have cancelled what it would have done.
    pass(2s, 1);
    EXPECT_TRUE(live());
    EXPECT_FALSE(has_line(kGone));

    // Two removals in a row: only the newer check removes it.
    on_device_removed(remotes_, kRemote);
    pass(1s, 0);
    on_device_removed(remotes_, kRemote);
    // Counted from the first removal, the second comes at 1 s. At 4 s the first check ends and
    // must leave the device alone, because a newer removal is pending; at 5 s the second check
    // ends and removes it.
    pass(3s, 1);
    EXPECT_TRUE(live());
    pass(1s, 1);
    EXPECT_FALSE(live());
    EXPECT_TRUE(has_line(kGone));
    EXPECT_FALSE(listed_connected());

    // Back after it had gone: listed again, not announced again.
    on_device_connected(remotes_, collection({"hat:up"}), true);
    EXPECT_TRUE(listed_connected());
    // The registry remembers announced devices even after they are gone, so the count stays at the
    // one from the first connection.
    EXPECT_EQ(announcements(), 1);
}

TEST_F(Arrivals, DevicesFoundAtStartUpAndKeyboardsAreNeverAnnounced) {
    // The false marks a device found at start-up. It then goes, 4 s after its removal, and
    // connects again with true, and even that later arrival must stay silent.
    on_device_connected(remotes_, collection({}), false);
    on_device_removed(remotes_, kRemote);
    pass(4s, 1);
    on_device_connected(remotes_, collection({}), true);
    EXPECT_EQ(announcements(), 0);

    const std::string keyboard = "usb:046d:c31c:usb keyboard";
    on_device_connected(remotes_,
                        LiveDevice{.id = keyboard,
                                   .name = "USB Keyboard",
                                   .buttons = {},
                                   .vendor = 0x046d,
                                   .product = 0xc31c,
                                   .usb = true},
                        true);
    EXPECT_EQ(announcements(), 0);
    EXPECT_TRUE(has_line("connected " + keyboard + " remote=false buttons={}"));
    std::lock_guard guard(remotes_.lock);
    // A device that isn't taken for a remote is still tracked and saved like the others; only the
    // announcement is withheld.
    EXPECT_TRUE(remotes_.registry.live.contains(keyboard));
    EXPECT_TRUE(remotes_.registry.saved.contains(keyboard));
    EXPECT_FALSE(remotes_.registry.announced.contains(keyboard));
}

TEST_F(Arrivals, ARemovalOfADeviceNeverLiveDoesNothing) {
    on_device_removed(remotes_, kRemote);
    EXPECT_TRUE(lines().empty());
    std::lock_guard guard(remotes_.lock);
    EXPECT_TRUE(remotes_.registry.pending_disconnects.empty());
    // With no thread started, nothing can later act on an id that was never live.
    EXPECT_EQ(started_, 0);
}

TEST_F(Arrivals, WithoutACheckThreadTheDeviceGoesAtOnce) {
    on_device_connected(remotes_, collection({}), true);
    // Switched off only now, so the device is live first. The removal then has to finish inside
    // the call, without the clock moving.
    threads_work_ = false;
    on_device_removed(remotes_, kRemote);
    EXPECT_FALSE(live());
    EXPECT_EQ(lines().back(), kGone);
    EXPECT_FALSE(listed_connected());
    std::lock_guard guard(remotes_.lock);
    // A pending entry left here would stay, as there is no check to clear it.
    EXPECT_TRUE(remotes_.registry.pending_disconnects.empty());
}

} // namespace
} // namespace vt::remotes
