/*
 * Runs one cast from start to end: it opens the link, launches the media app on the receiver,
 * loads the URL into it, then passes commands on and reports playback states to the interface
 * until something ends it. Commands travel from handle_control through the SessionSlot and its
 * sender into a Channel, a locked queue that the session's detached thread empties between reads.
 * What the receiver sends back is cut into records and parsed, and handle picks the reaction. The
 * channel's wake-up reaches into the link, so it must be cleared before the link is destroyed.
 */
#include "cast/session.h"

#include "cast/framing.h"
#include "cast/link.h"
#include "dispatch/bridge.h"
#include "names/cast.h"
#include "runtime/clock.h"

#include <algorithm>
#include <thread>

namespace vt::cast {
namespace {

using namespace std::chrono_literals;

constexpr char kSource[] = "sender-0";
constexpr char kPlatform[] = "receiver-0";
constexpr char kMediaApp[] = "CC1AD845";
constexpr auto kHeartbeat = 5s;
constexpr auto kPoll = 1s;
constexpr auto kLoadLimit = 25s;
// Bounds the sleep in one turn of the loop, and so how late a timer is noticed: a PING due after 5
// s leaves by about 5.25 s.
constexpr auto kReadWait = 250ms;

// The session's own state, kept by its thread alone.
class Session {
  public:
    Session(const CastRequest& request, Link& link)
        : r_(request), link_(link), position_(request.start) {}

    // nothing: the loop goes on; an empty text: a normal end; else the failure.
    using Turn = std::optional<std::string>;

    // Answers nothing for a normal end and the failure text otherwise. Each turn takes the queued
    // commands, sends what is due, waits for one read and handles the whole frames it completed. A
    // failed write ends the session, except those act ignores for a stop.
    std::optional<std::string> run(CommandReceiver& commands) {
        if (auto e = send(kPlatform, ns::connection, Json{{"type", "CONNECT"}})) return e;
        if (auto e = send(kPlatform, ns::receiver,
                          Json{{"type", "LAUNCH"}, {"appId", kMediaApp}, {"requestId", 1}}))
            return e;
        const auto start = async::now();
        heartbeat_ = poll_ = launch_ = start;
        std::string bytes, record;
        for (;;) {
            // Taken before the read, so commands queued while the link was still being opened are
            // seen in the first turn.
            while (auto command = commands.take())
                if (auto end = act(*command)) return done(*end);
            const auto now = async::now();
            if (now - heartbeat_ > kHeartbeat) {
                if (auto e = send(kPlatform, ns::heartbeat, Json{{"type", "PING"}})) return e;
                heartbeat_ = now;
            }
            if (loaded_) {
                if (now - poll_ > kPoll) {
                    if (transport_)
                        if (auto e = send(*transport_, ns::media,
                                          Json{{"type", "GET_STATUS"}, {"requestId", next_id()}}))
                            return e;
                    poll_ = now;
                }
            } else if (now - launch_ > kLoadLimit) {
                // launch_ is never moved on, so the 25 s cover starting the app and the first
                // MEDIA_STATUS together.
                return r_.device + " didn't start the video";
            }
            bytes.clear();
            if (link_.wait(std::chrono::duration_cast<std::chrono::milliseconds>(kReadWait),
                           bytes) == Link::Wait::dropped)
                return std::string(kDropped);
            reader_.append(bytes);
            for (;;) {
                const auto next = reader_.next(record);
                if (next == FrameReader::Next::wait) break;
                if (next == FrameReader::Next::too_long) return std::string(kDropped);
                auto message = parse_message(record);
                // The frame's length was good, so the stream is still in step and one unreadable
                // record can be skipped.
                if (!message) continue;
                if (auto end = handle(*message)) return done(*end);
            }
        }
    }

  private:
    static std::optional<std::string> done(const std::string& end) {
        if (end.empty()) return std::nullopt;
        return end;
    }

    std::int64_t next_id() { return ++last_id_; }

    // Nothing when written, else the link's failure text. That matches Turn, so act and handle
    // return it as it is: success goes on, failure ends the session.
    std::optional<std::string> send(const std::string& to, const char* name_space,
                                    const Json& payload) {
        return link_.write(encode_message(kSource, to, name_space, json::dump(payload)));
    }

    void post(std::string_view state) {
        post_state(r_.device, state, position_, duration_, volume_, std::nullopt);
    }

    Turn stopped() {
        post("stopped");
        return std::string();
    }

    Turn act(const CastCommand& c) {
        // Until the LOAD has gone out there is no app to address, so play, pause, seek and volume
        // are dropped and only a stop counts.
        if (!transport_) {
            if (c.kind != CommandKind::stop) return std::nullopt; // dropped
            send(kPlatform, ns::receiver, Json{{"type", "STOP"}, {"requestId", next_id()}});
            return stopped();
        }
        const std::string& app = *transport_;
        switch (c.kind) {
        case CommandKind::play:
        case CommandKind::pause:
            return send(app, ns::media,
                        Json{{"type", c.kind == CommandKind::play ? "PLAY" : "PAUSE"},
                             {"mediaSessionId", media_session_},
                             {"requestId", next_id()}});
        case CommandKind::seek:
            return send(app, ns::media,
                        Json{{"type", "SEEK"},
                             {"mediaSessionId", media_session_},
                             {"currentTime", c.value},
                             {"requestId", next_id()}});
        case CommandKind::volume:
            // Volume belongs to the device, not the app, so it goes to the platform. The level is
            // kept within 0 to 1: 1.4 is sent as 1.0.
            return send(kPlatform, ns::receiver,
                        Json{{"type", "SET_VOLUME"},
                             {"volume", Json{{"level", std::clamp(c.value, 0.0, 1.0)}}},
                             {"requestId", next_id()}});
        case CommandKind::stop:
            // Both written whatever happens to the first: a stop always ends in "stopped".
            send(app, ns::media,
                 Json{{"type", "STOP"},
                      {"mediaSessionId", media_session_},
                      {"requestId", next_id()}});
            send(kPlatform, ns::receiver, Json{{"type", "STOP"}, {"requestId", next_id()}});
            return stopped();
        }
        return std::nullopt;
    }

    static std::string type_of(const Json& payload) {
        const Json* t =
            payload.is_object() && payload.contains("type") ? &payload["type"] : nullptr;
        return t && t->is_string() ? t->get<std::string>() : std::string();
    }

    Turn handle(const Received& m) {
        Json payload = Json::parse(m.payload, nullptr, false);
        if (payload.is_discarded()) payload = nullptr;
        const std::string type = type_of(payload);
        if (m.name_space == ns::media) {
            if (type == "LOAD_FAILED" || type == "INVALID_REQUEST") return std::string(kCantPlay);
            if (type == "MEDIA_STATUS") return media_status(payload);
        } else if (m.name_space == ns::receiver) {
            if (type == "LAUNCH_ERROR") return r_.device + " couldn't open its player";
            if (type == "RECEIVER_STATUS") return receiver_status(payload);
        } else if (m.name_space == ns::heartbeat) {
            if (type == "PING") return send(kPlatform, ns::heartbeat, Json{{"type", "PONG"}});
        }
        return std::nullopt;
    }

    // Null for a missing key or a value that isn't an object, so lookups can be chained whatever
    // shape the receiver's JSON has. The pointer is into object and lasts no longer than it.
    static const Json* at(const Json& object, const char* key) {
        if (!object.is_object()) return nullptr;
        auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    }

    // Only the first entry of the list is read. A field it leaves out keeps its last value, so a
    // duration of 120 survives later statuses that carry no media.
    Turn media_status(const Json& payload) {
        const Json* list = at(payload, "status");
        if (!list || !list->is_array() || list->empty()) return std::nullopt;
        const Json& first = list->front();
        if (const Json* id = at(first, "mediaSessionId"); id && id->is_number_integer())
            media_session_ = id->get<std::int64_t>();
        if (const Json* t = at(first, "currentTime"); t && t->is_number())
            position_ = t->get<double>();
        if (const Json* media = at(first, "media"))
            if (const Json* d = at(*media, "duration"); d && d->is_number())
                duration_ = d->get<double>();
        const Json* state = at(first, "playerState");
        const std::string player = state && state->is_string() ? state->get<std::string>() : "";
        // Ends the 25 s limit, starts the polling, and lets receiver_status take a missing app as
        // a stop.
        loaded_ = true;
        // IDLE alone isn't an end: the reason decides. FINISHED and CANCELLED end normally, ERROR
        // ends with a failure, and another reason or none is shown as idle while the session goes
        // on.
        if (player == "IDLE") {
            const Json* why = at(first, "idleReason");
            const std::string reason = why && why->is_string() ? why->get<std::string>() : "";
            if (reason == "FINISHED" || reason == "CANCELLED") {
                post("finished");
                return std::string();
            }
            if (reason == "ERROR") return std::string(kCantPlay);
            post("idle");
        } else if (player == "PAUSED") {
            post("paused");
        } else if (player == "PLAYING") {
            post("playing");
        } else if (player == "LOADING" || player == "BUFFERING") {
            post("buffering");
        } else {
            post("idle");
        }
        return std::nullopt;
    }

    // The first status to list the media app leads to the LOAD; one without the app ends the
    // session as stopped, but only after loading, since before that the launch may still be under
    // way. A new volume isn't posted here but goes out with the next state.
    Turn receiver_status(const Json& payload) {
        const Json* status = at(payload, "status");
        if (status)
            if (const Json* volume = at(*status, "volume"))
                if (const Json* level = at(*volume, "level"); level && level->is_number())
                    volume_ = level->get<double>();
        const Json* apps = status ? at(*status, "applications") : nullptr;
        const Json* app = apps ? find_media_app(*apps) : nullptr;
        if (!app) {
            if (loaded_ && transport_) return stopped();
            return std::nullopt;
        }
        // The LOAD has been sent already: a later status, such as one after a volume change, must
        // not send a second.
        if (transport_) return std::nullopt;
        const Json* id = at(*app, "transportId");
        const std::string to = id && id->is_string() ? id->get<std::string>() : std::string();
        // The app is a separate destination with a virtual connection of its own, which must be
        // opened before the LOAD.
        if (auto e = send(to, ns::connection, Json{{"type", "CONNECT"}})) return e;
        Json metadata{{"metadataType", 0}, {"title", r_.title}};
        if (r_.subtitle) metadata["subtitle"] = *r_.subtitle;
        if (r_.image) metadata["images"] = Json::array({Json{{"url", *r_.image}}});
        const Json load{{"type", "LOAD"},
                        {"requestId", next_id()},
                        {"autoplay", true},
                        {"currentTime", r_.start},
                        {"media",
                         {{"contentId", r_.url},
                          {"contentType", r_.content_type},
                          {"streamType", "BUFFERED"},
                          {"metadata", std::move(metadata)}}}};
        if (auto e = send(to, ns::media, load)) return e;
        transport_ = to;
        return std::nullopt;
    }

    const CastRequest& r_;
    Link& link_;
    FrameReader reader_;
    std::optional<std::string> transport_;
    std::int64_t media_session_ = 0;
    double position_;
    double duration_ = 0;
    double volume_ = 1.0;
    std::int64_t last_id_ = 1; // LAUNCH's
    bool loaded_ = false;
    async::TimePoint heartbeat_{}, poll_{}, launch_{};
};

} // namespace

bool CommandSender::send(CastCommand command) const {
    std::lock_guard guard(channel_->lock);
    if (channel_->receiver_gone) return false;
    channel_->queue.push_back(command);
    // Under the lock: the session clears the wake-up (under it too) before its link goes. The
    // wake-up only sets a flag and posts to the link's io.
    if (channel_->wake) channel_->wake();
    return true;
}

// Closes the channel for good: senders get false from now on, and commands still queued are thrown
// away. With a null channel_ there is nothing to close.
CommandReceiver::~CommandReceiver() {
    if (!channel_) return;
    std::lock_guard guard(channel_->lock);
    channel_->receiver_gone = true;
    channel_->wake = nullptr;
    channel_->queue.clear();
}

std::optional<CastCommand> CommandReceiver::take() {
    std::lock_guard guard(channel_->lock);
    if (channel_->queue.empty()) return std::nullopt;
    CastCommand c = channel_->queue.front();
    channel_->queue.pop_front();
    return c;
}

// As senders call wake under the same lock, none is still inside the old one when this returns.
void CommandReceiver::set_wake(std::function<void()> wake) {
    std::lock_guard guard(channel_->lock);
    channel_->wake = std::move(wake);
}

Json state_value(const std::string& device, std::string_view state, double position,
                 double duration, double volume, const std::optional<std::string>& error) {
    return Json{{"device", device},     {"state", state},
                {"position", position}, {"duration", duration},
                {"volume", volume},     {"error", error ? Json(*error) : Json(nullptr)}};
}

void post_state(const std::string& device, std::string_view state, double position, double duration,
                double volume, const std::optional<std::string>& error) {
    bridge::emit(names::event::cast, state_value(device, state, position, duration, volume, error));
}

const Json* find_media_app(const Json& applications) {
    if (!applications.is_array()) return nullptr;
    for (const Json& app : applications)
        if (app.is_object() && app.contains("appId") && app["appId"] == kMediaApp) return &app;
    return nullptr;
}

std::optional<std::string> run_session(const CastRequest& request, CommandReceiver& commands) {
    const auto address = parse_address(request.address);
    if (!address) return std::string(kBadAddress);
    auto link = Link::open(*address, request.device);
    if (!link) return link.error();
    Link* raw = link->get();
    commands.set_wake([raw] { raw->wake(); });
    Session session(request, *raw);
    auto end = session.run(commands);
    // Must come before link is destroyed at the return, or a sender could call wake on a freed
    // Link.
    commands.set_wake(nullptr);
    return end;
}

// Takes both by value, so they live as long as the thread needs them. A normal end posts nothing
// here because its last state, "stopped" or "finished", has already gone out.
void session_thread(CommandReceiver commands, CastRequest request) {
    const std::string device = request.device;
    post_state(device, "connecting", request.start, 0, 1.0, std::nullopt);
    if (auto failure = run_session(request, commands))
        post_state(device, "error", 0, 0, 1.0, *failure);
}

// Stops the session being replaced without waiting for it, so its last states can still arrive
// while the new one connects.
void SessionSlot::replace(std::shared_ptr<Channel> channel) {
    std::lock_guard guard(lock_);
    if (sender_) sender_->send({CommandKind::stop, 0});
    sender_.emplace(std::move(channel));
}

void SessionSlot::send(CastCommand command) {
    std::lock_guard guard(lock_);
    if (sender_) sender_->send(command);
    if (command.kind == CommandKind::stop) sender_.reset();
}

void spawn_session(SessionSlot& slot, CastRequest request) {
    auto channel = std::make_shared<Channel>();
    // The slot gets the channel before the thread starts, so a command sent right away is queued.
    // Both ends share ownership, as the detached thread may outlast the slot's sender.
    slot.replace(channel);
    std::thread(session_thread, CommandReceiver(channel), std::move(request)).detach();
}

void handle_control(SessionSlot& slot, std::string_view word, double value) {
    // Starts as a stop, so a word not listed below ends the session too, with its value set to 0.
    CastCommand c{CommandKind::stop, value};
    if (word == "play")
        c.kind = CommandKind::play;
    else if (word == "pause")
        c.kind = CommandKind::pause;
    else if (word == "seek")
        c.kind = CommandKind::seek;
    else if (word == "volume")
        c.kind = CommandKind::volume;
    else
        c.value = 0;
    slot.send(c);
}

} // namespace vt::cast
