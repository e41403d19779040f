// The media-controls thread: what it asks of the controls (a full update only for a new title
// or subtitle) and a message without controls dropped.
#include "media_controls_fake.h"
#include "playback/media_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vt {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using platform::MediaInfo;
using playback::smtc::MediaSession;

// The fake's opener, counting the thread's attempts to open the controls.
class CountedOpener {
  public:
    // Keeps no copy of the log's state: the test changes the log later and the fake follows, so
    // the log must outlive this object.
    explicit CountedOpener(platform::FakeMediaLog& log) : open_(platform::fakeMediaOpener(log)) {}
    // The returned function points back to this object, which must therefore outlive the session
    // that calls it.
    playback::smtc::Opener opener() {
        return [this](platform::MediaButtonHandler handler, platform::MediaSeekHandler seek) {
            // Opens first and counts afterwards, so whoever sees the new count knows the attempt
            // is over. The lock is not held while the controls open, and failed attempts count as
            // well.
            auto controls = open_(std::move(handler), std::move(seek));
            std::lock_guard lock(m_);
            ++attempts_;
            cv_.notify_all();
            return controls;
        };
    }
    // Because of the condition, an attempt made before the wait began counts too, and a spurious
    // wake-up doesn't end it. False means that 10 s went by without n attempts.
    bool await_attempts(int n) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, 10s, [&] { return attempts_ >= n; });
    }

  private:
    playback::smtc::Opener open_;
    std::mutex m_;
    std::condition_variable cv_;
    int attempts_ = 0; // guarded by m_
};

TEST(MediaSession, FullUpdatesOnlyForANewPair) {
    platform::FakeMediaLog log;
    log.available = false;
    CountedOpener counted(log);
    {
        MediaSession session(counted.opener());
        session.update_media_session(MediaInfo{"Heat", "1995", std::nullopt, true}); // no bus yet
        // Needed before the controls are made available. Otherwise the thread might take the first
        // message afterwards and log a "show" for it.
        ASSERT_TRUE(counted.await_attempts(1)) << "the thread never took the first message";
        log.available = true;
        session.update_media_session(MediaInfo{"Heat", "1995", "https://p/1.jpg", true});
        // Title and subtitle are as before, so just the playing state and the times go out, in
        // microseconds. The new poster address does not appear in the log.
        session.update_media_session(
            MediaInfo{"Heat", "1995", "https://p/2.jpg", false, 6'000'000, 60'000'000});
        // A new subtitle under the same title is enough for a full update.
        session.update_media_session(MediaInfo{"Heat", "Director's cut", std::nullopt, false});
        session.update_media_session(std::nullopt);
        // The clear made the session forget the pair, so the same title and subtitle are shown in
        // full once more.
        session.update_media_session(MediaInfo{"Heat", "Director's cut", std::nullopt, true});
    }
    // The session was destroyed with the scope above and had handled its queue by then, so the log
    // is compared without waiting.
    EXPECT_EQ(
        log.lines(),
        (Lines{"show Heat|1995|https://p/1.jpg|true", "playing false at 6000000 of 60000000",
               "show Heat|Director's cut|-|false", "clear", "show Heat|Director's cut|-|true"}));
    // The controls are opened successfully once and kept, even across the clear.
    EXPECT_EQ(log.opened, 1);
}

TEST(MediaSession, ButtonNames) {
    using B = platform::MediaButton;
    const std::pair<B, const char*> names[] = {
        {B::Play, "play"},    {B::Pause, "pause"},       {B::Stop, "stop"},
        {B::Next, "next"},    {B::Previous, "previous"}, {B::FastForward, "fastForward"},
        {B::Rewind, "rewind"}};
    for (auto [button, name] : names)
        EXPECT_EQ(playback::smtc::button_name(button), name);
}

} // namespace
} // namespace vt
