// The one Cast session: "cast.start" replaces it, "cast.control" steers it, and it reports
// through the plain event "cast". A session runs on a detached thread of its own; the only
// thing it shares is the command channel, whose sender the commands keep in the session slot.
#pragma once

#include "runtime/json.h"

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vt::cast {

struct CastRequest {
    std::string address; // "10.0.0.5:8009" or "[fd00::5]:8009"
    std::string device = "TV";
    std::string url;
    std::string content_type;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> image;
    double start = 0; // seconds
};

enum class CommandKind { play, pause, seek, volume, stop };

struct CastCommand {
    CommandKind kind = CommandKind::stop;
    double value = 0; // seconds for seek, the level for volume
};

// The channel between "cast.control" and the session: a first-in first-out queue, and the
// session's wake-up so that a command doesn't wait out the current read.
struct Channel {
    std::mutex lock;
    std::deque<CastCommand> queue;
    bool receiver_gone = false;
    std::function<void()> wake; // set by the session while its link is open
};

class CommandSender {
  public:
    explicit CommandSender(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    // False once the session has ended (the command goes nowhere).
    bool send(CastCommand command) const;

  private:
    std::shared_ptr<Channel> channel_;
};

class CommandReceiver {
  public:
    explicit CommandReceiver(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    ~CommandReceiver();
    CommandReceiver(CommandReceiver&&) = default;
    CommandReceiver& operator=(CommandReceiver&&) = delete;
    // The next queued command, nothing when none waits.
    std::optional<CastCommand> take();
    // The wake-up a sent command calls; empty to clear it (before the link goes).
    void set_wake(std::function<void()> wake);

  private:
    std::shared_ptr<Channel> channel_;
};

// The "cast" event value: {"device","state","position","duration","volume","error"}, posted
// every time.
Json state_value(const std::string& device, std::string_view state, double position,
                 double duration, double volume, const std::optional<std::string>& error);
void post_state(const std::string& device, std::string_view state, double position, double duration,
                double volume, const std::optional<std::string>& error);

// The first application whose "appId" is "CC1AD845" (the default media receiver).
const Json* find_media_app(const Json& applications);

// The running session's command sender, or none: "cast.start" stops the one before through it
// and "cast.control" reaches the one session. The commands own it; the session thread holds
// only its end of the channel, so the slot may go while a session still runs.
class SessionSlot {
  public:
    // Sends Stop to the session held, if any, and holds the new one's sender.
    void replace(std::shared_ptr<Channel> channel);
    // Sends the command to the session held; Stop also empties the slot.
    void send(CastCommand command);

  private:
    std::mutex lock_;
    std::optional<CommandSender> sender_;
};

// Replaces the slot's session (which is sent Stop) by a new one on a thread of its own.
void spawn_session(SessionSlot& slot, CastRequest request);
// "play", "pause", "seek" (value), "volume" (value); any other word stops the session and
// empties the slot.
void handle_control(SessionSlot& slot, std::string_view command, double value);

// The session thread's body: "connecting", the session, "error" when it failed.
void session_thread(CommandReceiver commands, CastRequest request);
// The session itself: nothing on a normal end, else the failure text.
std::optional<std::string> run_session(const CastRequest& request, CommandReceiver& commands);

// The failure texts that aren't the link's.
inline constexpr char kBadAddress[] = "Bad device address";
inline constexpr char kCantPlay[] =
    "The TV couldn't play this source. Chromecasts play MP4 best; try another source.";

} // namespace vt::cast
