#include "retro/session.h"

#include "dispatch/bridge.h"
#include "names/retro.h"
#include "platform/app_window.h"
#include "platform/priority.h"
#include "retro/control.h"
#include "retro/library_state.h"
#include "retro/state.h"
#include "runtime/log.h"
#include "runtime/utf8.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include <pthread.h>

#include <thread>

namespace vt::retro {

namespace fs = std::filesystem;

// The parked request of a request_async: the coroutine's own completion handler, called once
// with the answer or with none.
struct Resume {
    virtual ~Resume() = default;
    virtual void operator()(std::optional<Event> event) = 0;
};

template <class Handler> struct ResumeWith final : Resume {
    explicit ResumeWith(Handler h) : handler(std::move(h)) {}
    void operator()(std::optional<Event> event) override { handler(std::move(event)); }
    Handler handler;
};

// One waiter's mailbox: the first event that passed its test, for a blocked thread, or for a
// request awaited on the runtime (`awaited`), whose coroutine the answer or the time limit
// resumes, whichever comes first.
struct Reply {
    std::mutex lock;
    std::condition_variable arrived;
    std::optional<Event> event;     // under lock
    bool awaited = false;           // set before the waiter is filed
    bool finished = false;          // under lock: the answer or the time limit came
    std::unique_ptr<Resume> resume; // under lock: the parked request, until it is resumed

    // Marks an awaited request ended with answer (none: the time ran out or nothing was sent)
    // and hands over its parked handler, null when it isn't parked yet; false when it had ended.
    bool end(std::optional<Event> answer, std::unique_ptr<Resume>& parked) {
        std::lock_guard guard(lock);
        if (finished) return false;
        finished = true;
        event = std::move(answer);
        parked = std::move(resume);
        return true;
    }
    // Ends it and resumes it inline on this thread when it is parked, so no lock may be held
    // here; false when it had ended.
    bool finish(std::optional<Event> answer) {
        std::unique_ptr<Resume> parked;
        if (!end(std::move(answer), parked)) return false;
        // Not parked yet: the request sees `finished` as it parks and goes on by itself.
        if (parked) (*parked)(event);
        return true;
    }
};

namespace {

constexpr std::size_t kReadBuffer = 8192;
constexpr std::size_t kLongestLine = 1 << 20; // a longer line is dropped, not kept growing
constexpr auto kReaderDrain = std::chrono::seconds(2);

// The event as the log shows it: its name and fields.
std::string describe(const Event& event) {
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Event::Started>)
                return fmt::format("Started {{ core: \"{}\", fps: {}, sample_rate: {}, width: {}, "
                                   "height: {} }}",
                                   e.core, e.fps, e.sample_rate, e.width, e.height);
            else if constexpr (std::is_same_v<T, Event::Paused>)
                return fmt::format(
                    "Paused {{ screenshot: {}, fast_forward: {}, discs: {}, disc: {} }}",
                    e.screenshot ? "Some(\"" + *e.screenshot + "\")" : "None", e.fast_forward,
                    e.discs.size(), e.disc);
            else if constexpr (std::is_same_v<T, Event::Resumed>)
                return "Resumed";
            else if constexpr (std::is_same_v<T, Event::StateSaved>)
                return fmt::format("StateSaved {{ slot: {}, ok: {} }}", e.slot, e.ok);
            else if constexpr (std::is_same_v<T, Event::StateLoaded>)
                return fmt::format("StateLoaded {{ slot: {}, ok: {} }}", e.slot, e.ok);
            else if constexpr (std::is_same_v<T, Event::Toast>)
                return fmt::format("Toast {{ text: \"{}\" }}", e.text);
            else if constexpr (std::is_same_v<T, Event::Error>)
                return fmt::format("Error {{ message: \"{}\" }}", e.message);
            else
                return fmt::format("Ended {{ reason: \"{}\" }}", e.reason);
        },
        event.value);
}

// Handles one complete line of the event stream: applied while the state lives, then offered to
// the waiters whether or not it does.
void take_line(std::string line, PlayerSession& session, const std::weak_ptr<RetroState>& state) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!utf8::valid(line)) {
        log::line("retro player",
                  fmt::format("bad event {}: the line isn't UTF-8", utf8::lossy(line)));
        return;
    }
    auto event = retro_common::read_event(line);
    if (!event) {
        log::line("retro player", fmt::format("bad event {}: {}", line, event.error()));
        return;
    }
    if (auto s = state.lock()) handle_player_event(*s, session, *event);
    session.offer(*event);
    // Logged once the request it answers is resumed: the line (a file write queued, a writer
    // woken) isn't on the answer's way.
    log::line("retro player", describe(*event));
}

} // namespace

std::optional<std::string> PlayerSession::last_error() const {
    std::lock_guard guard(error_lock_);
    return last_error_;
}

bool PlayerSession::ended() const {
    std::lock_guard guard(error_lock_);
    return ended_;
}

bool PlayerSession::wait_reader(std::chrono::milliseconds limit) const {
    std::unique_lock lock(error_lock_);
    return reader_end_.wait_for(lock, limit, [this] { return reader_done_; });
}

bool PlayerSession::connected() const {
    std::lock_guard guard(pipe_lock_);
    return connected_;
}

void PlayerSession::set_error(std::string message) {
    std::lock_guard guard(error_lock_);
    last_error_ = std::move(message);
}

void PlayerSession::mark_ended() {
    std::lock_guard guard(error_lock_);
    ended_ = true;
}

bool PlayerSession::send(const Command& command) {
    return send_line(retro_common::write_command(command));
}

bool PlayerSession::send_line(std::string_view line) {
    std::lock_guard guard(pipe_lock_);
    if (!connected_ || !commands_.valid()) return false;
    return commands_.write_all(line);
}

std::optional<Event> PlayerSession::request(const Command& command,
                                            std::function<bool(const Event&)> test,
                                            std::chrono::milliseconds limit) {
    auto reply = std::make_shared<Reply>();
    {
        // In the list before the command goes out, so the answer can't be missed.
        std::lock_guard guard(waiter_lock_);
        waiters_.push_back({std::move(test), reply});
    }
    std::optional<Event> answer;
    if (send(command)) {
        std::unique_lock lock(reply->lock);
        reply->arrived.wait_for(lock, limit, [&] { return reply->event.has_value(); });
        answer = reply->event;
    }
    // Whether it answered or not, this waiter is done.
    std::lock_guard guard(waiter_lock_);
    std::erase_if(waiters_, [&](const Waiter& w) { return w.reply == reply; });
    return answer;
}

awaitable<std::optional<Event>> PlayerSession::request_async(std::shared_ptr<PlayerSession> self,
                                                             Command command,
                                                             std::function<bool(const Event&)> test,
                                                             std::chrono::milliseconds limit) {
    auto reply = std::make_shared<Reply>();
    reply->awaited = true;
    {
        std::lock_guard guard(self->waiter_lock_);
        self->waiters_.push_back({std::move(test), reply});
    }
    // The limit's timer runs out on its own after an answer: cancelling it would post its
    // handler and wake another runtime thread for every request.
    auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor, limit);
    timer->async_wait([timer, reply](const boost::system::error_code& ec) {
        if (!ec) reply->finish(std::nullopt);
    });
    // The request parks before its command goes out, so the reader thread finds it parked and
    // resumes it there and then: the answer takes no further hop onto a runtime thread. Once
    // the handler is filed the answer may end this frame at any moment, so the park goes on
    // with locals only; a handler it must call itself goes through the runtime (a handler may
    // not run inside its own initiation). Named before the await (GCC 12 and lambda
    // temporaries in co_await).
    auto park = [self, reply, line = retro_common::write_command(command)](auto handler) mutable {
        const auto session = std::move(self);
        const auto r = std::move(reply);
        const std::string out = std::move(line);
        const auto ex = asio::get_associated_executor(handler);
        std::optional<decltype(handler)> unfiled; // an earlier matching event or the limit came
        std::optional<Event> early;
        {
            std::lock_guard guard(r->lock);
            if (!r->finished)
                r->resume = std::make_unique<ResumeWith<decltype(handler)>>(std::move(handler));
            else
                unfiled.emplace(std::move(handler)), early = r->event;
        }
        const bool sent = session->send_line(out);
        if (unfiled) {
            asio::post(ex, [h = std::move(*unfiled), e = sent ? early : std::nullopt]() mutable {
                h(std::move(e));
            });
            return;
        }
        if (sent) return;
        // Not written: no answer can come, and the request ends with none at once (unless the
        // limit came meanwhile and resumed it).
        std::unique_ptr<Resume> parked;
        if (!r->end(std::nullopt, parked)) return;
        asio::post(ex, [parked = std::move(parked)]() mutable { (*parked)(std::nullopt); });
    };
    const std::optional<Event> event =
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(std::optional<Event>)>(
            park, asio::use_awaitable);
    std::lock_guard guard(self->waiter_lock_);
    std::erase_if(self->waiters_, [&](const Waiter& w) { return w.reply == reply; });
    co_return event;
}

void PlayerSession::offer(const Event& event) {
    std::vector<std::shared_ptr<Reply>> answered; // awaited requests, resumed after the lock
    {
        std::lock_guard guard(waiter_lock_);
        for (auto it = waiters_.begin(); it != waiters_.end();) {
            if (!it->test(event)) {
                ++it;
                continue;
            }
            if (it->reply->awaited) {
                bool open = false;
                {
                    std::lock_guard reply(it->reply->lock);
                    open = !it->reply->finished;
                }
                // A request whose time ran out keeps its place until it leaves the list.
                if (!open) {
                    ++it;
                    continue;
                }
                answered.push_back(it->reply);
                it = waiters_.erase(it);
                continue;
            }
            {
                std::lock_guard reply(it->reply->lock);
                it->reply->event = event;
            }
            it->reply->arrived.notify_all();
            it = waiters_.erase(it);
        }
    }
    // Each resumed request runs on this thread until it next waits; what it throws ends only it.
    for (auto& reply : answered) {
        try {
            reply->finish(event);
        } catch (const std::exception& e) {
            log::line("retro player", fmt::format("a request failed on its answer: {}", e.what()));
        }
    }
}

fs::path pipe_base(const fs::path& folder, std::uint32_t pid, std::int64_t now_ms) {
    return folder / fmt::format("vantrel-retro-{}-{}", pid, now_ms);
}

tl::expected<std::shared_ptr<PlayerSession>, std::string> create_pipes(const fs::path& base) {
    const auto names = retro_common::pipe_names(base.string());
    auto session = std::make_shared<PlayerSession>();
    session->base = base.string();
    auto commands = platform::PipeListener::create(names.command);
    if (!commands)
        return tl::unexpected(fmt::format("Couldn't make the game's pipe ({})", commands.error()));
    auto events = platform::PipeListener::create(names.event);
    if (!events)
        return tl::unexpected(fmt::format("Couldn't make the game's pipe ({})", events.error()));
    session->command_listener_ = std::move(*commands);
    session->event_listener_ = std::move(*events);
    return session;
}

void read_player_events(std::shared_ptr<PlayerSession> session, std::weak_ptr<RetroState> state) {
    PlayerSession& s = *session;
    auto commands = s.command_listener_.accept();
    if (!commands)
        log::line("retro player", fmt::format("pipe connect failed ({})", commands.error()));
    auto events = s.event_listener_.accept();
    if (!events) log::line("retro player", fmt::format("pipe connect failed ({})", events.error()));
    s.command_listener_.close();
    s.event_listener_.close();
    {
        std::lock_guard guard(s.pipe_lock_);
        if (commands) s.commands_ = std::move(*commands);
        s.connected_ = true;
        s.accepting_done_ = true;
    }
    if (events) {
        std::string pending;
        char buffer[kReadBuffer];
        bool dropping = false; // inside a line too long to keep
        for (;;) {
            const long n = events->read(buffer, sizeof buffer);
            if (n <= 0) break;
            std::string_view chunk(buffer, std::size_t(n));
            while (!chunk.empty()) {
                const auto end = chunk.find('\n');
                if (end == std::string_view::npos) {
                    if (!dropping) pending.append(chunk);
                    if (pending.size() > kLongestLine) {
                        log::line("retro player", "bad event line over 1 MiB dropped");
                        pending.clear();
                        dropping = true;
                    }
                    break;
                }
                if (!dropping) {
                    pending.append(chunk.substr(0, end));
                    std::string line = std::move(pending);
                    pending.clear();
                    take_line(std::move(line), s, state);
                }
                dropping = false;
                chunk.remove_prefix(end + 1);
            }
        }
    }
    {
        std::lock_guard guard(s.pipe_lock_);
        s.commands_.close();
        s.connected_ = false;
    }
    std::lock_guard guard(s.error_lock_);
    s.reader_done_ = true;
    s.reader_end_.notify_all();
}

void start_player_thread(std::shared_ptr<PlayerSession> session, std::weak_ptr<RetroState> state) {
    try {
        std::thread([session = std::move(session), state = std::move(state)]() mutable {
            ::pthread_setname_np(::pthread_self(), "retro-player");
            read_player_events(std::move(session), std::move(state));
        }).detach();
    } catch (const std::system_error&) {
        // Nothing reported: commands find no stream and the exit watch still ends the session.
    }
}

void handle_player_event(RetroState& state, PlayerSession& session, const Event& event) {
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Event::Started> || std::is_same_v<T, Event::Resumed>) {
                state.playing = true;
                state.priority->below_normal();
            } else if constexpr (std::is_same_v<T, Event::Paused>) {
                state.playing = false;
                state.priority->normal();
                {
                    std::lock_guard guard(state.lock);
                    state.discs = e.discs;
                    state.disc = e.disc;
                }
                post_pause_menu(state, e.screenshot, e.fast_forward);
            } else if constexpr (std::is_same_v<T, Event::Toast>) {
                bridge::emit(names::event::retroToast, Json{{"text", e.text}});
            } else if constexpr (std::is_same_v<T, Event::Error>) {
                session.set_error(e.message);
            } else if constexpr (std::is_same_v<T, Event::Ended>) {
                session.mark_ended();
                state.playing = false;
            }
        },
        event.value);
}

void end_session(PlayerSession& session, RetroState& state) {
    state.playing = false;
    state.session_active = false;
    state.priority->normal();
    bool waiting = false;
    {
        std::lock_guard guard(session.pipe_lock_);
        waiting = !session.accepting_done_;
    }
    const auto names = retro_common::pipe_names(session.base);
    if (waiting) {
        // A reader still waiting for the player takes these connections and then meets the end
        // of the event stream.
        (void)platform::connect_pipe(names.command);
        (void)platform::connect_pipe(names.event);
    }
    ::unlink(names.command.c_str());
    ::unlink(names.event.c_str());
    std::lock_guard guard(session.pipe_lock_);
    session.commands_.close();
    session.connected_ = false;
}

void watch_player_exit(std::shared_ptr<platform::Process> player,
                       std::shared_ptr<PlayerSession> session, std::shared_ptr<RetroState> state,
                       std::string game_id, std::string title, std::int64_t started,
                       std::int64_t start_ms) {
    const auto end = player->wait();
    end_session(*session, *state);
    // The last lines the player wrote (an "error", an "ended") count for this end.
    (void)session->wait_reader(kReaderDrain);
    const std::int64_t elapsed = std::max<std::int64_t>(0, state->monotonic_ms() - started);
    const std::int64_t now = state->now();
    const auto player_error = session->last_error();
    const bool crashed = !session->ended() && (!end || !end->exit_code || *end->exit_code != 0);
    const fs::path log = state->folder / "logs" / "vantrel-retro.log";
    {
        std::lock_guard guard(state->lock);
        // A second game's session may have replaced this one: its record stays.
        if (state->running && state->running->connection == session) {
            state->running.reset();
            state->paused = false;
        }
        if (player_error)
            state->error = *player_error;
        else if (crashed)
            state->error =
                fmt::format("{} stopped unexpectedly (the emulator crashed). Its log is {}.", title,
                            log.string());
        if (count_elapsed(state->stats, game_id, start_ms, elapsed, now))
            save_stats(state->folder, "stats.json", state->stats);
        state->games_changed();
    }
    const std::string code =
        end && end->exit_code ? fmt::format("Some({})", *end->exit_code) : std::string("None");
    log::line("retro", fmt::format("{} ended after {}s (exit {}, crashed {})", title,
                                   elapsed / 1000, code, crashed));
    state->window->raise();
    bridge::emit(names::event::retroEnded, Json{{"id", game_id}, {"seconds", elapsed / 1000}});
    publish_state(state);
}

} // namespace vt::retro
