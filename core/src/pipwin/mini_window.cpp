#include "pipwin/mini_window.h"

#include "dispatch/args.h"
#include "dispatch/bridge.h"
#include "names/pipwin.h"
#include "remotes/log.h"
#include "runtime/async.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "store/save.h"

#include <mpv/client.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

namespace vt::pipwin {
namespace fs = std::filesystem;
namespace {

// The fixed options of every window, in this order; their status is ignored.
// The GPU output draws through EGL on the window's own X display. Left to probe, libmpv 0.35
// tries the console outputs too (DRM, Vulkan's display), whose failure paths close file
// descriptor 0, which is not theirs: a later window's X connection or any socket of the core
// can sit there. A second window in the process then waits forever for a reply that another
// part of libmpv read or that went to a closed descriptor.
constexpr std::pair<const char*, const char*> kOptions[] = {
    {"config", "no"},
    {"terminal", "no"},
    {"vo", "gpu,x11"},
    {"gpu-context", "x11egl"},
    {"hwdec", "auto-safe"},
    {"force-window", "yes"},
    {"ontop", "yes"},
    {"keepaspect-window", "yes"},
    {"snap-window", "yes"},
    {"window-dragging", "yes"},
    {"autofit", "28%"},
    {"geometry", "-32-72"},
    {"input-default-bindings", "yes"},
    {"input-vo-keyboard", "yes"},
    {"keep-open", "no"},
    {"osd-bar", "yes"},
    // mpv sizes the OSD against a 720-line window and the window is 28 % of the screen: 44
    // draws the hint at about 18 px on a 1080-line screen, the interface's small text there.
    {"osd-font-size", "44"},
    {"osd-duration", "2500"},
    {"osd-playing-msg", "Double-click or Enter: back to Vantrel    Space: pause"},
    {"cache", "yes"},
    {"demuxer-max-bytes", "256MiB"},
    {"sid", "no"},
    {"sub-auto", "no"},
};

constexpr const char* kBindings[] = {
    "MBTN_LEFT_DBL script-message vantrel back",
    "ENTER script-message vantrel back",
    "KP_ENTER script-message vantrel back",
    "ESC script-message vantrel back",
    "f script-message vantrel back",
    "q quit",
    "CLOSE_WIN quit",
    "MOUSE_MOVE show-progress",
    "SPACE cycle pause; show-progress",
    "MBTN_RIGHT cycle pause; show-progress",
    "LEFT seek -10; show-progress",
    "RIGHT seek 30; show-progress",
};

// Written to a fresh file beside the target and renamed over it: never through a link that
// someone put in its place. Unsynced: it is written again before every window, which reads it
// at once, and syncing it cost each open up to tens of milliseconds on a busy disk.
constexpr save::Variant kPrivateFile{save::TempName::Appended, false, false};

// libmpv takes NUL-terminated texts: a NUL inside one would cut it short.
std::string c_text(std::string_view text) {
    std::string out(text);
    out.erase(std::remove(out.begin(), out.end(), '\0'), out.end());
    return out;
}

void set_option(const MpvLibrary& mpv, mpv_handle* h, std::string_view name,
                std::string_view value) {
    mpv.set_option_string(h, c_text(name).c_str(), c_text(value).c_str());
}

int run_command(const MpvLibrary& mpv, mpv_handle* h,
                std::initializer_list<std::string_view> args) {
    std::vector<std::string> texts;
    for (auto a : args)
        texts.push_back(c_text(a));
    std::vector<const char*> argv;
    for (auto& t : texts)
        argv.push_back(t.c_str());
    argv.push_back(nullptr);
    return mpv.command(h, argv.data());
}

std::optional<std::string> property_text(const MpvLibrary& mpv, mpv_handle* h, const char* name) {
    char* value = mpv.get_property_string(h, name);
    if (!value) return std::nullopt;
    std::string out(value);
    mpv.free(value);
    return out;
}

// A time property in whole milliseconds; an unreadable one leaves the last known value.
void read_millis(const MpvLibrary& mpv, mpv_handle* h, const char* name,
                 std::optional<std::int64_t>& value) {
    if (auto text = property_text(mpv, h, name))
        if (auto ms = millis_of(text->c_str())) value = ms;
}

std::string chars(double value, std::chars_format format, std::optional<int> precision = {}) {
    std::array<char, 64> buf{};
    auto res = precision
                   ? std::to_chars(buf.data(), buf.data() + buf.size(), value, format, *precision)
                   : std::to_chars(buf.data(), buf.data() + buf.size(), value, format);
    return res.ec == std::errc() ? std::string(buf.data(), res.ptr) : std::string("0");
}

} // namespace

// The close reason of one window: the first one given stays.
struct Session {
    std::mutex lock;
    std::string reason; // empty, "back" or "closed"; under lock
    void record(const std::string& r) {
        std::lock_guard guard(lock);
        if (reason.empty()) reason = r;
    }
    std::string recorded() {
        std::lock_guard guard(lock);
        return reason;
    }
};

struct MiniWindows::Shared {
    std::function<void(Json)> post;
    std::mutex lock; // the slot's three fields
    std::shared_ptr<Session> session;
    mpv_handle* handle = nullptr;
    std::uint64_t token = 0;
};

namespace {

// A window's event loop: reports every second, takes the window out of the slot when it shuts
// down, destroys the player and reports its end.
void run_events(std::shared_ptr<MiniWindows::Shared> shared, const MpvLibrary* mpv, mpv_handle* h,
                std::uint64_t token, std::shared_ptr<Session> session,
                std::optional<std::string> sub_file) {
    using clock = std::chrono::steady_clock;
    std::optional<std::int64_t> position, duration;
    std::string end_reason; // "ended" or "error" once the file ended
    auto last_report = clock::now();
    bool reported = false;
    std::optional<std::string> first_pause; // read before the first report, used by it
    for (;;) {
        // Until the first report the position is read every 20 ms: it becomes known without an
        // event of its own, and waiting for the next one held the first report back for up to
        // half a second.
        mpv_event* event = mpv->wait_event(h, reported ? 0.5 : 0.02);
        switch (event->event_id) {
        case MPV_EVENT_SHUTDOWN: {
            {
                std::lock_guard guard(shared->lock);
                if (shared->token == token && shared->handle == h) {
                    shared->session.reset();
                    shared->handle = nullptr;
                }
            }
            mpv->terminate_destroy(h);
            std::string reason = session->recorded();
            if (reason.empty()) reason = end_reason.empty() ? "closed" : end_reason;
            Json v;
            v["token"] = token;
            v["open"] = false;
            v["reason"] = reason;
            v["positionMs"] = json::or_null(position);
            v["durationMs"] = json::or_null(duration);
            shared->post(std::move(v));
            return;
        }
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event->data);
            const int why = end ? static_cast<int>(end->reason) : -1;
            if (why == MPV_END_FILE_REASON_EOF || why == MPV_END_FILE_REASON_ERROR) {
                end_reason = why == MPV_END_FILE_REASON_EOF ? "ended" : "error";
                run_command(*mpv, h, {"quit"});
            } else if (!end_reason.empty()) {
                run_command(*mpv, h, {"quit"});
            }
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            if (sub_file) run_command(*mpv, h, {"sub-add", *sub_file, "select"});
            break;
        case MPV_EVENT_CLIENT_MESSAGE: {
            const auto* message = static_cast<const mpv_event_client_message*>(event->data);
            if (message && message->num_args >= 2 &&
                std::string_view(message->args[0]) == "vantrel" &&
                std::string_view(message->args[1]) == "back") {
                session->record("back");
                run_command(*mpv, h, {"quit"});
            }
            break;
        }
        default:
            break;
        }
        // Every read waits for the player's core to pause between two steps of its work. Until
        // the first report the position is read alone once the duration is known, and the pause
        // state is the one read at the first wake, so that the report follows the read that
        // finds the position: any read between them could wait out a whole step such as the
        // audio output's start. The next report reads the pause state again.
        if (!reported) {
            if (!duration) read_millis(*mpv, h, "duration", duration);
            if (!first_pause) first_pause = property_text(*mpv, h, "pause");
        }
        read_millis(*mpv, h, "time-pos", position);
        if (reported) read_millis(*mpv, h, "duration", duration);
        // A report a second, the first one as soon as the position is known: the interface's
        // card and "Back to Vantrel" need it, and waiting out the first second would leave the
        // card without a position for that long.
        const auto now = clock::now();
        const bool first_position = !reported && position;
        if (!first_position && now - last_report < std::chrono::milliseconds(1000)) continue;
        last_report = now;
        reported = true;
        Json v;
        v["token"] = token;
        v["open"] = true;
        v["positionMs"] = json::or_null(position);
        v["durationMs"] = json::or_null(duration);
        // A report that waited out the first second reads the pause state afresh.
        auto pause = first_position ? first_pause : std::nullopt;
        if (!pause) pause = property_text(*mpv, h, "pause");
        v["playing"] = pause == std::optional<std::string>("no");
        shared->post(std::move(v));
    }
}

const MpvLibrary* loaded(const WindowDeps& deps) {
    const LoadedLibrary& library = deps.library();
    return library ? &*library : nullptr;
}

} // namespace

std::span<const std::pair<const char*, const char*>> window_options() {
    return kOptions;
}

const std::string& input_configuration() {
    static const std::string text = [] {
        std::string out;
        for (const char* line : kBindings)
            out.append(line).push_back('\n');
        return out;
    }();
    return text;
}

tl::expected<MiniPlayerRequest, std::string> read_request(const Json& args) {
    MiniPlayerRequest r;
    if (const Json* headers = lenient::member(args, "headers"))
        r.headers = lenient::text_members(*headers);
    auto url = dispatch::required_text(args, "url");
    if (!url) return tl::unexpected(url.error());
    r.url = std::move(*url);
    r.title = lenient::value_text(args, "title").value_or("");
    r.start = static_cast<double>(lenient::arg_i64(args, "startMs").value_or(0)) / 1000.0;
    r.volume = lenient::arg_real(args, "volume");
    r.aid = lenient::value_text(args, "aid");
    r.sid = lenient::value_text(args, "sid");
    r.sub_file = lenient::value_text(args, "subFile");
    r.sub_delay = lenient::arg_real(args, "subDelay");
    r.audio_delay = lenient::arg_real(args, "audioDelay");
    return r;
}

std::string close_reason(const Json& args) {
    return lenient::value_text(args, "reason") == std::optional<std::string>("back") ? "back"
                                                                                     : "closed";
}

std::string three_decimals(double value) {
    return chars(value, std::chars_format::fixed, 3);
}

std::string whole_number(double value) {
    return chars(std::round(value), std::chars_format::fixed, 0);
}

std::string shortest(double value) {
    return chars(value, std::chars_format::fixed);
}

std::optional<std::int64_t> millis_of(const char* seconds_text) {
    if (!seconds_text) return std::nullopt;
    const std::string_view text(seconds_text);
    double seconds = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (res.ec == std::errc::invalid_argument || res.ptr == text.data()) return std::nullopt;
    if (res.ec == std::errc::result_out_of_range)
        seconds = text.starts_with('-') ? -std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::infinity();
    if (std::isnan(seconds)) return 0;
    const double ms = std::trunc(seconds * 1000.0);
    constexpr auto lo = std::numeric_limits<std::int64_t>::min();
    constexpr auto hi = std::numeric_limits<std::int64_t>::max();
    if (ms <= static_cast<double>(lo)) return lo;
    if (ms >= static_cast<double>(hi)) return hi;
    return static_cast<std::int64_t>(ms);
}

MiniWindows::MiniWindows(WindowDeps deps)
    : deps_(std::move(deps)), shared_(std::make_shared<Shared>()) {
    shared_->post = deps_.post;
}

MiniWindows::~MiniWindows() = default;

std::optional<std::uint64_t> MiniWindows::current_token() const {
    std::lock_guard guard(shared_->lock);
    if (!shared_->handle) return std::nullopt;
    return shared_->token;
}

void MiniWindows::pause() {
    const MpvLibrary* mpv = loaded(deps_);
    if (!mpv) return;
    std::lock_guard guard(shared_->lock);
    if (shared_->handle) run_command(*mpv, shared_->handle, {"cycle", "pause"});
}

void MiniWindows::close(const std::string& reason) {
    const MpvLibrary* mpv = loaded(deps_);
    if (!mpv) return;
    std::lock_guard guard(shared_->lock);
    if (!shared_->handle) return;
    shared_->session->record(reason);
    run_command(*mpv, shared_->handle, {"quit"});
}

tl::expected<Json, std::string> MiniWindows::open(const MiniPlayerRequest& request) {
    const LoadedLibrary& library = deps_.library();
    if (!library) return tl::unexpected(library.error());
    const MpvLibrary& mpv = *library;
    std::lock_guard serial(open_lock_);
    close("closed");

    mpv_handle* h = mpv.create();
    if (!h) return tl::unexpected(std::string(kCouldntStart));
    auto fail = [&](const char* why) {
        mpv.terminate_destroy(h);
        return tl::unexpected(std::string(why));
    };
    for (const auto& [name, value] : window_options())
        set_option(mpv, h, name, value);

    // Both files live in the user's private folder; bindings it didn't write are never loaded.
    const auto folder = deps_.folder ? deps_.folder() : std::nullopt;
    if (!folder) return fail(kCouldntStart);
    const fs::path bindings = *folder / kInputConfName;
    if (!save::write_file(bindings, input_configuration(), kPrivateFile))
        return fail(kCouldntStart);
    set_option(mpv, h, "input-conf", bindings.string());
    set_option(mpv, h, "log-file", (*folder / kLogName).string());
    set_option(mpv, h, "msg-level", "all=info");

    set_option(mpv, h, "title", request.title + " \u00b7 Vantrel");
    set_option(mpv, h, "force-media-title", request.title);
    if (request.start > 0) set_option(mpv, h, "start", three_decimals(request.start));
    if (request.volume) {
        set_option(mpv, h, "volume", whole_number(*request.volume));
        set_option(mpv, h, "volume-max", "200");
    }
    if (request.aid) set_option(mpv, h, "aid", *request.aid);
    if (request.sub_delay) set_option(mpv, h, "sub-delay", shortest(*request.sub_delay));
    if (request.audio_delay) set_option(mpv, h, "audio-delay", shortest(*request.audio_delay));

    if (mpv.initialize(h) < 0) return fail(kCouldntStart);
    for (const auto& [name, value] : request.headers) {
        if (text::iequals(name, "user-agent"))
            mpv.set_property_string(h, "user-agent", c_text(value).c_str());
        else
            run_command(mpv, h,
                        {"change-list", "http-header-fields", "append", name + ": " + value});
    }
    if (request.sid) mpv.set_property_string(h, "sid", c_text(*request.sid).c_str());
    if (run_command(mpv, h, {"loadfile", request.url}) < 0) return fail(kCouldntOpen);

    const std::uint64_t token = next_token_;
    auto session = std::make_shared<Session>();
    {
        std::lock_guard guard(shared_->lock);
        shared_->session = session;
        shared_->handle = h;
        shared_->token = token;
    }
    const bool started = deps_.start_thread(
        [shared = shared_, mpv = &mpv, h, token, session, sub = request.sub_file] {
            run_events(shared, mpv, h, token, session, sub);
        });
    if (!started) {
        {
            std::lock_guard guard(shared_->lock);
            shared_->session.reset();
            shared_->handle = nullptr;
        }
        return fail(kCouldntStart);
    }
    ++next_token_;
    Json reply;
    reply["token"] = token;
    return reply;
}

MiniWindows& process_windows() {
    static MiniWindows* const windows = new MiniWindows(WindowDeps{
        .library = process_library,
        .folder = [] { return remotes::private_runtime_folder(); },
        .post = [](Json v) { bridge::emit(names::event::pipWindow, std::move(v)); },
        .start_thread = async::start_detached,
    });
    return *windows;
}

} // namespace vt::pipwin
