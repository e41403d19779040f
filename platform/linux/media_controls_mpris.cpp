// MPRIS2 on the session bus. All bus work happens on one thread of ours (sdbus-c++ connections
// are not thread-safe): it serves the property reads and method calls of the desktop, and emits
// PropertiesChanged for what the owner changed. The owner's calls only change the model under
// its mutex and wake that thread, so they never wait for the bus.
#include "platform/media_controls.h"

#include <poll.h>
#include <sdbus-c++/sdbus-c++.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vt::platform {
namespace {

constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kBusName = "org.mpris.MediaPlayer2.vantrel";

using Metadata = std::map<std::string, sdbus::Variant>;

// The controls' flags, all true while something is shown.
const std::vector<std::string> kCanFlags = {"CanPlay",       "CanPause", "CanGoNext",
                                            "CanGoPrevious", "CanSeek",  "CanControl"};

// The well-known name, else (another program holds it) the instance name.
void takeName(sdbus::IConnection& connection) {
    try {
        connection.requestName(kBusName);
    } catch (const sdbus::Error&) {
        connection.requestName(std::string(kBusName) + ".instance" + std::to_string(::getpid()));
    }
}

class Mpris final : public MediaControls {
  public:
    Mpris(std::unique_ptr<sdbus::IConnection> connection, MediaButtonHandler onButton)
        : connection_(std::move(connection)), onButton_(std::move(onButton)),
          wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        try {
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
            metadata_["mpris:trackid"] = sdbus::ObjectPath(std::string(kPath) + "/vantrel/track/" +
                                                           std::to_string(++track_));
            metadata_["xesam:title"] = info.title;
            metadata_["xesam:artist"] = std::vector<std::string>{info.subtitle};
            if (info.artwork && info.artwork->starts_with("http"))
                metadata_["mpris:artUrl"] = *info.artwork;
            playing_ = info.playing;
            stopped_ = false;
            enabled_ = true;
            changed_.insert({"PlaybackStatus", "Metadata"});
            changed_.insert(kCanFlags.begin(), kCanFlags.end());
        }
        wake();
    }

    void setPlaying(bool playing) override {
        {
            std::lock_guard lock(mutex_);
            playing_ = playing;
            stopped_ = false;
            changed_.insert("PlaybackStatus");
        }
        wake();
    }

    void clear() override {
        {
            std::lock_guard lock(mutex_);
            metadata_.clear();
            playing_ = false;
            stopped_ = true;
            enabled_ = false;
            changed_.insert({"PlaybackStatus", "Metadata"});
            changed_.insert(kCanFlags.begin(), kCanFlags.end());
        }
        wake();
    }

    bool connected() const override { return !broken_; }

  private:
    void registerRoot() {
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
        for (auto [name, button] : plain)
            object_->registerMethod(name).onInterface(kPlayer).implementedAs(
                [this, button = button] { press(button); });
        object_->registerMethod("PlayPause").onInterface(kPlayer).implementedAs([this] {
            bool playing = false;
            {
                std::lock_guard lock(mutex_);
                playing = playing_ && !stopped_;
            }
            press(playing ? MediaButton::Pause : MediaButton::Play);
        });
        object_->registerMethod("Seek").onInterface(kPlayer).implementedAs(
            [this](std::int64_t offset) {
                if (offset > 0) press(MediaButton::FastForward);
                if (offset < 0) press(MediaButton::Rewind);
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
        object_->registerProperty("Position").onInterface(kPlayer).withGetter([] {
            return std::int64_t{0};
        });
        for (const char* rate : {"Rate", "MinimumRate", "MaximumRate"})
            object_->registerProperty(rate).onInterface(kPlayer).withGetter([] { return 1.0; });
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
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    }

    // The bus thread: serve what arrived, emit what changed, then wait for either.
    void run() {
        try {
            while (!stop_) {
                while (connection_->processPendingRequest()) {
                }
                emitChanges();
                const auto poll = connection_->getEventLoopPollData();
                pollfd fds[2] = {{poll.fd, poll.events, 0}, {wake_, POLLIN, 0}};
                const auto timeout = poll.getRelativeTimeout();
                const int ms = timeout ? static_cast<int>((timeout->count() + 999) / 1000) : -1;
                if (::poll(fds, 2, ms) < 0 && errno != EINTR) break;
                if (fds[1].revents & POLLIN) {
                    std::uint64_t count = 0;
                    [[maybe_unused]] auto read = ::read(wake_, &count, sizeof count);
                }
                if (fds[0].revents & (POLLHUP | POLLERR)) break;
            }
        } catch (const sdbus::Error&) {
        }
        broken_ = !stop_;
    }

    void emitChanges() {
        std::vector<std::string> names;
        {
            std::lock_guard lock(mutex_);
            names.assign(changed_.begin(), changed_.end());
            changed_.clear();
        }
        if (!names.empty()) object_->emitPropertiesChangedSignal(kPlayer, names);
    }

    std::unique_ptr<sdbus::IConnection> connection_; // the bus thread's alone after start
    std::unique_ptr<sdbus::IObject> object_;
    MediaButtonHandler onButton_;
    const int wake_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> broken_{false};

    mutable std::mutex mutex_; // guards the model below, read by the bus thread's getters
    Metadata metadata_;
    std::uint64_t track_ = 0;
    bool playing_ = false;
    bool stopped_ = true;
    bool enabled_ = false;
    std::set<std::string> changed_; // properties to announce
};

} // namespace

std::unique_ptr<MediaControls> openMediaControls(MediaButtonHandler onButton) {
    try {
        return std::make_unique<Mpris>(sdbus::createSessionBusConnection(), std::move(onButton));
    } catch (const sdbus::Error&) {
        return nullptr;
    }
}

} // namespace vt::platform
