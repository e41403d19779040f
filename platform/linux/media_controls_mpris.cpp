// MPRIS2 on the session bus. All bus work happens on one thread of ours (sdbus-c++ connections
// are not thread-safe): it serves the property reads and method calls of the desktop, and emits
// PropertiesChanged for what the owner changed. The owner's calls only change the model under
// its mutex and wake that thread, so they never wait for the bus.
#include "platform/media_controls.h"

#include <poll.h>
#include <sdbus-c++/sdbus-c++.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace vt::platform {
namespace {

constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kBusName = "org.mpris.MediaPlayer2.vantrel";

using Metadata = std::map<std::string, sdbus::Variant>;
using Clock = std::chrono::steady_clock;

// A reported position this far from where playback would have come by itself is a seek. The
// reports of a playing film come seconds apart, and its clock runs with the wall's.
constexpr std::int64_t kSeekedUs = 1'500'000;

// The controls' flags, all true while something is shown.
const std::vector<std::string> kCanFlags = {"CanPlay",       "CanPause", "CanGoNext",
                                            "CanGoPrevious", "CanSeek",  "CanControl"};

// The well-known name, else (another program holds it) the instance name.
void takeName(sdbus::IConnection& connection) {
    try {
        connection.requestName(kBusName);
    } catch (const sdbus::Error&) {
        // Process 4211 would ask for a name ending in "vantrel.instance4211". If this request
        // fails too, the error leaves through the constructor.
        connection.requestName(std::string(kBusName) + ".instance" + std::to_string(::getpid()));
    }
}

// Holds the model of the shown title and its D-Bus object. The owner's calls write the model and
// note property names in changed_; the bus thread announces those names, and the getters work out
// the values when asked. Both handlers run on the bus thread with mutex_ released, so they may
// call show, setStatus or clear, but they must not destroy this object, whose destructor joins
// that very thread.
class Mpris final : public MediaControls {
  public:
    Mpris(std::unique_ptr<sdbus::IConnection> connection, MediaButtonHandler onButton,
          MediaSeekHandler onSeek)
        : connection_(std::move(connection)), onButton_(std::move(onButton)),
          onSeek_(std::move(onSeek)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        // The destructor does not run when a constructor throws, so the eventfd has to be closed
        // by hand before the error goes on to openMediaControls.
        try {
            // Everything is registered before the name is taken, so a desktop that sees the name
            // finds the whole object. The thread starts last, since from then on the connection
            // belongs to it.
            object_ = sdbus::createObject(*connection_, kPath);
            registerRoot();
            registerPlayer();
            object_->finishRegistration();
            takeName(*connection_);
        } catch (const sdbus::Error&) {
            ::close(wake_);
            throw;
        }
        thread_ = std::thread([this] { run(); });
    }

    ~Mpris() override {
        // The flag is set before the wake, so the thread finds it when poll returns. The object
        // and the eventfd go only after the join, as the thread uses both until then.
        stop_ = true;
        wake();
        thread_.join();
        object_.reset();
        ::close(wake_);
    }

    void show(const MediaInfo& info) override {
        {
            std::lock_guard lock(mutex_);
            metadata_.clear();
            // Each title gets a new number, so a SetPosition meant for the title before no longer
            // matches. The first path ends in "/vantrel/track/1".
            trackPath_ = std::string(kPath) + "/vantrel/track/" + std::to_string(++track_);
            metadata_["mpris:trackid"] = sdbus::ObjectPath(trackPath_);
            metadata_["xesam:title"] = info.title;
            metadata_["xesam:artist"] = std::vector<std::string>{info.subtitle};
            if (info.artwork && info.artwork->starts_with("http"))
                metadata_["mpris:artUrl"] = *info.artwork;
            setLength(info.lengthUs);
            playing_ = info.playing;
            stopped_ = false;
            enabled_ = true;
            positionUs_ = std::max<std::int64_t>(0, info.positionUs);
            at_ = Clock::now();
            changed_.insert({"PlaybackStatus", "Metadata"});
            changed_.insert(kCanFlags.begin(), kCanFlags.end());
        }
        wake();
    }

    void setStatus(const MediaInfo& info) override {
        {
            std::lock_guard lock(mutex_);
            const std::int64_t position = std::max<std::int64_t>(0, info.positionUs);
            // Must come before the fields below are overwritten, because positionNow works from
            // the previous report. If that one said 10 s and playback ran for 2 s, a report of
            // 12.3 s is 0.3 s off and counts as playback, while 40 s is 28 s off and sends Seeked.
            // A report that ends the stopped state is no seek.
            if (!stopped_ && std::llabs(position - positionNow()) > kSeekedUs) seeked_ = position;
            playing_ = info.playing;
            stopped_ = false;
            positionUs_ = position;
            at_ = Clock::now();
            // The length is part of Metadata, so a different one means announcing that property
            // again.
            if (info.lengthUs != lengthUs_) {
                setLength(info.lengthUs);
                changed_.insert("Metadata");
            }
            changed_.insert("PlaybackStatus");
        }
        wake();
    }

    void clear() override {
        {
            std::lock_guard lock(mutex_);
            metadata_.clear();
            trackPath_.clear();
            playing_ = false;
            stopped_ = true;
            enabled_ = false;
            positionUs_ = lengthUs_ = 0;
            // A seek not yet sent belongs to the title that is now gone.
            seeked_.reset();
            changed_.insert({"PlaybackStatus", "Metadata"});
            changed_.insert(kCanFlags.begin(), kCanFlags.end());
        }
        wake();
    }

    // Turns false when the bus thread ends without being told to, and stays false, as nothing
    // starts it again.
    bool connected() const override { return !broken_; }

  private:
    void registerRoot() {
        // Both methods are there to be called but do nothing; CanRaise and CanQuit below answer
        // false to match.
        object_->registerMethod("Raise").onInterface(kRoot).implementedAs([] {});
        object_->registerMethod("Quit").onInterface(kRoot).implementedAs([] {});
        object_->registerProperty("Identity").onInterface(kRoot).withGetter([] {
            return std::string("Vantrel");
        });
        object_->registerProperty("DesktopEntry").onInterface(kRoot).withGetter([] {
            return std::string("vantrel");
        });
        for (const char* flag : {"CanQuit", "CanRaise", "HasTrackList"})
            object_->registerProperty(flag).onInterface(kRoot).withGetter([] { return false; });
        for (const char* list : {"SupportedUriSchemes", "SupportedMimeTypes"})
            object_->registerProperty(list).onInterface(kRoot).withGetter(
                [] { return std::vector<std::string>{}; });
    }

    void registerPlayer() {
        const std::pair<const char*, MediaButton> plain[] = {
            {"Play", MediaButton::Play},         {"Pause", MediaButton::Pause},
            {"Stop", MediaButton::Stop},         {"Next", MediaButton::Next},
            {"Previous", MediaButton::Previous},
        };
        // The button is copied into each handler, which outlives this loop and the table.
        for (auto [name, button] : plain)
            object_->registerMethod(name).onInterface(kPlayer).implementedAs(
                [this, button = button] { press(button); });
        object_->registerMethod("PlayPause").onInterface(kPlayer).implementedAs([this] {
            // The state is copied under the lock and the button pressed after it, since a handler
            // that calls setStatus would otherwise lock the same mutex twice. Paused and stopped
            // both lead to Play.
            bool playing = false;
            {
                std::lock_guard lock(mutex_);
                playing = playing_ && !stopped_;
            }
            press(playing ? MediaButton::Pause : MediaButton::Play);
        });
        object_->registerMethod("Seek").onInterface(kPlayer).implementedAs(
            [this](std::int64_t offset) {
                // By the offset from where playback is now, in microseconds, kept inside the
                // title (a seek past its end lands on the end, which ends it).
                std::int64_t target = 0;
                {
                    std::lock_guard lock(mutex_);
                    if (stopped_ || offset == 0) return;
                    // At 95 s of a 100 s title, an offset of 10 s gives 105 s, cut to 100 s, and
                    // one of -120 s gives 0. A length of 0 means unknown and sets no upper limit.
                    target = std::max<std::int64_t>(0, positionNow() + offset);
                    if (lengthUs_ > 0) target = std::min(target, lengthUs_);
                }
                if (onSeek_) onSeek_(target);
            });
        object_->registerProperty("PlaybackStatus").onInterface(kPlayer).withGetter([this] {
            std::lock_guard lock(mutex_);
            return status();
        });
        object_->registerProperty("Metadata").onInterface(kPlayer).withGetter([this] {
            std::lock_guard lock(mutex_);
            return metadata_;
        });
        for (const auto& flag : kCanFlags)
            object_->registerProperty(flag).onInterface(kPlayer).withGetter([this] {
                std::lock_guard lock(mutex_);
                return enabled_;
            });
        // MPRIS's unit for every position: microseconds.
        object_->registerProperty("Position").onInterface(kPlayer).withGetter([this] {
            // Worked out at each read and never put in changed_; a jump is told through Seeked
            // instead.
            std::lock_guard lock(mutex_);
            return positionNow();
        });
        object_->registerMethod("SetPosition")
            .onInterface(kPlayer)
            .implementedAs([this](const sdbus::ObjectPath& track, std::int64_t position) {
                {
                    // Only for the title shown, and inside it.
                    std::lock_guard lock(mutex_);
                    // A target outside the title is refused here, where Seek would move it to the
                    // nearest end. With an unknown length only negative positions are refused.
                    if (stopped_ || track != trackPath_ || position < 0 ||
                        (lengthUs_ > 0 && position > lengthUs_))
                        return;
                }
                if (onSeek_) onSeek_(position);
            });
        // Signals too must be declared before finishRegistration; emitChanges sends this one, with
        // the new position in microseconds.
        object_->registerSignal("Seeked").onInterface(kPlayer).withParameters<std::int64_t>();
        // The fixed rate agrees with positionNow, which lets playback advance at the speed of the
        // clock.
        for (const char* rate : {"Rate", "MinimumRate", "MaximumRate"})
            object_->registerProperty(rate).onInterface(kPlayer).withGetter([] { return 1.0; });
    }

    // Guarded by mutex_: where playback has come since the last report, within the title.
    std::int64_t positionNow() const {
        // A report of 60 s made 4 s ago gives 64 s while playing and still 60 s when paused. The
        // clock is a steady one, so setting the system's time does not move the position.
        std::int64_t position = positionUs_;
        if (playing_ && !stopped_)
            position +=
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - at_).count();
        if (lengthUs_ > 0) position = std::min(position, lengthUs_);
        return std::max<std::int64_t>(0, position);
    }

    // Guarded by mutex_.
    void setLength(std::int64_t lengthUs) {
        // Negative lengths become 0, the mark for unknown, and then the entry is removed so that
        // clients are not told of a title 0 long.
        lengthUs_ = std::max<std::int64_t>(0, lengthUs);
        if (lengthUs_ > 0)
            metadata_["mpris:length"] = lengthUs_;
        else
            metadata_.erase("mpris:length");
    }

    // Guarded by mutex_.
    std::string status() const {
        if (stopped_) return "Stopped";
        return playing_ ? "Playing" : "Paused";
    }

    void press(MediaButton button) {
        if (onButton_) onButton_(button);
    }

    void wake() {
        // The eventfd keeps a count, so a wake sent while the thread is busy makes its next poll
        // return at once, and several wakes merge into one.
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    }

    // The bus thread: serve what arrived, emit what changed, then wait for either.
    void run() {
        try {
            while (!stop_) {
                // Drained before waiting: a message already read into the connection's own queue
                // would not make the descriptor readable again.
                while (connection_->processPendingRequest()) {
                }
                emitChanges();
                // Asked anew each round and after emitting, since the events and the timeout
                // depend on what the connection still has to send or wait for.
                const auto poll = connection_->getEventLoopPollData();
                pollfd fds[2] = {{poll.fd, poll.events, 0}, {wake_, POLLIN, 0}};
                const auto timeout = poll.getRelativeTimeout();
                // Rounded up to whole milliseconds, so poll does not return just before the
                // deadline and spin: 1500 microseconds become 2 ms. Without a timeout, -1 waits
                // until something happens.
                const int ms = timeout ? static_cast<int>((timeout->count() + 999) / 1000) : -1;
                // A signal only leads to another round; revents are then still 0 from the
                // initialiser.
                if (::poll(fds, 2, ms) < 0 && errno != EINTR) break;
                if (fds[1].revents & POLLIN) {
                    // One read resets the count to zero; left unread, it would make every later
                    // poll return at once.
                    std::uint64_t count = 0;
                    [[maybe_unused]] auto read = ::read(wake_, &count, sizeof count);
                }
                if (fds[0].revents & (POLLHUP | POLLERR)) break;
            }
        } catch (const sdbus::Error&) {
        }
        // A break or a bus error gets here with stop_ still false, which tells a lost bus from an
        // ordered end.
        broken_ = !stop_;
    }

    void emitChanges() {
        std::vector<std::string> names;
        std::optional<std::int64_t> seeked;
        {
            // The pending work is taken out under the lock and sent after it is released, because
            // emitting PropertiesChanged calls the getters, which lock mutex_ themselves. What the
            // owner changes meanwhile goes out in the next round.
            std::lock_guard lock(mutex_);
            names.assign(changed_.begin(), changed_.end());
            changed_.clear();
            seeked = std::exchange(seeked_, std::nullopt);
        }
        if (!names.empty()) object_->emitPropertiesChangedSignal(kPlayer, names);
        if (seeked) object_->emitSignal("Seeked").onInterface(kPlayer).withArguments(*seeked);
    }

    std::unique_ptr<sdbus::IConnection> connection_; // the bus thread's alone after start
    // Declared after connection_, so it is destroyed before it even when the constructor throws.
    std::unique_ptr<sdbus::IObject> object_;
    MediaButtonHandler onButton_;
    MediaSeekHandler onSeek_;
    const int wake_;
    std::thread thread_;
    // Both flags are atomic because they are read and written across threads without mutex_.
    std::atomic<bool> stop_{false};
    std::atomic<bool> broken_{false};

    mutable std::mutex mutex_; // guards the model below, read by the bus thread's getters
    Metadata metadata_;
    // Not reset by clear, so a track path is not used twice.
    std::uint64_t track_ = 0;
    std::string trackPath_; // the shown title's "mpris:trackid"
    bool playing_ = false;
    bool stopped_ = true;
    bool enabled_ = false;
    // Forms one report with at_; positionNow adds the time since at_ only during playback.
    std::int64_t positionUs_ = 0; // at at_, in microseconds
    std::int64_t lengthUs_ = 0;
    Clock::time_point at_{};
    std::optional<std::int64_t> seeked_; // a Seeked signal to send
    // Being a set, it names a property once however often it changed before the bus thread got to
    // it.
    std::set<std::string> changed_;      // properties to announce
};

} // namespace

std::unique_ptr<MediaControls> openMediaControls(MediaButtonHandler onButton,
                                                 MediaSeekHandler onSeek) {
    // Null tells the caller that there is no session bus or that registering on it failed.
    try {
        return std::make_unique<Mpris>(sdbus::createSessionBusConnection(), std::move(onButton),
                                       std::move(onSeek));
    } catch (const sdbus::Error&) {
        return nullptr;
    }
}

} // namespace vt::platform
