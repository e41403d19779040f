/*
 * Starts an outside player from a command's JSON and keeps it under its token until it is closed.
 * read_launch makes the request; launch then finds the program, checks the address and headers,
 * prepares a control channel for VLC or mpv, starts the process, records a session and hands it to
 * a poller thread. The session table and each session have their own locks, because commands and
 * pollers use them from different threads. close takes the session out of the table, ends the
 * process and wakes whoever waits on the session.
 */
#include "external/launch.h"

#include "dispatch/args.h"
#include "dispatch/bridge.h"
#include "external/detect.h"
#include "external/sessions.h"
#include "names/external.h"
#include "remotes/log.h"
#include "runtime/async.h"
#include "runtime/ids.h"
#include "runtime/lenient.h"
#include "runtime/text.h"
#include "store/save.h"
#include "streams/link_cache.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <system_error>

namespace vt::external {
namespace fs = std::filesystem;
namespace {

constexpr std::uint16_t kFallbackPort = 48765;

std::optional<PlayerKind> kind_of(std::string_view id) {
    if (id == "vlc") return PlayerKind::vlc;
    if (id == "mpv") return PlayerKind::mpv;
    if (id == "mpc") return PlayerKind::mpc;
    if (id == "custom") return PlayerKind::custom;
    return std::nullopt;
}

std::optional<std::string> header(const Headers& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (text::iequals(n, name)) return v;
    return std::nullopt;
}

// These two headers have options of their own in player_arguments, so they are left out of mpv's
// general header list.
bool is_extra_header(std::string_view name) {
    return !text::iequals(name, "user-agent") && !text::iequals(name, "referer");
}

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

const char* not_installed(PlayerKind kind) {
    switch (kind) {
    case PlayerKind::vlc:
        return "VLC isn't installed";
    case PlayerKind::mpv:
        return "mpv isn't installed";
    case PlayerKind::mpc:
        return "MPC-HC isn't installed";
    case PlayerKind::custom:
        break;
    }
    return "Pick the player program in Settings \u203a Player";
}

} // namespace

tl::expected<LaunchRequest, std::string> read_launch(const Json& args) {
    LaunchRequest r;
    auto player = dispatch::required_text(args, "player");
    if (!player) return tl::unexpected(player.error());
    auto kind = kind_of(*player);
    if (!kind) return tl::unexpected(std::string("unknown player"));
    r.kind = *kind;
    r.headers = dispatch::arg_headers(args);
    r.path = lenient::value_text(args, "path");
    auto url = dispatch::required_text(args, "url");
    if (!url) return tl::unexpected(url.error());
    r.url = std::move(*url);
    r.title = lenient::value_text(args, "title").value_or("");
    r.start = static_cast<double>(lenient::arg_i64(args, "startMs").value_or(0)) / 1000.0;
    r.fullscreen = lenient::value_bool(args, "fullscreen").value_or(true);
    auto token = lenient::arg_i64(args, "token");
    if (!token) return tl::unexpected(std::string("missing token"));
    r.token = *token;
    return r;
}

std::optional<std::string> start_text(double seconds) {
    // Written as a negation so that NaN is refused too. A position of one second or less starts
    // from the beginning; 90.5 gives "91".
    if (!(seconds > 1.0)) return std::nullopt;
    return std::to_string(static_cast<std::int64_t>(std::round(seconds)));
}

std::string mpv_header_lines(const Headers& headers) {
    std::string out;
    for (const auto& [name, value] : headers) {
        if (!is_extra_header(name)) continue;
        if (!out.empty()) out += ',';
        out += name;
        out += ": ";
        // mpv splits this option at commas, so a comma inside a value is escaped: "Accept: a,b" is
        // passed as "Accept: a\,b".
        for (char c : value) {
            if (c == ',') out += '\\';
            out += c;
        }
    }
    return out;
}

bool launchable(const std::string& url) {
    // A line break would start another header line of mpv's request, or another line of VLC's.
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
        return false;
    const std::string lower = text::ascii_lower(url);
    for (const char* scheme : {"http://", "https://", "rtmp://", "rtmps://", "rtsp://"})
        if (lower.starts_with(scheme)) return lower.size() > std::string_view(scheme).size();
    // Other texts must be an absolute path to an existing file. This also refuses text such as
    // "--fullscreen", which VLC would take for an option, since its address isn't preceded by
    // "--".
    const fs::path path(url);
    return path.is_absolute() && is_file(path);
}

bool plain_headers(const Headers& headers) {
    const auto clean = [](const std::string& t) {
        // The length is given because the set contains a NUL, where a plain literal would end. A
        // line break in a header would start another one.
        return t.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
    };
    return std::all_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return clean(h.first) && clean(h.second); });
}

// The authorization header goes because mpv_header_lines would otherwise put it on the command
// line. The hold moves along with the address and ends up in the session.
void use_passed_address(LaunchRequest& request, PassedAddress passed) {
    request.url = std::move(passed.url);
    request.hold = std::move(passed.hold);
    std::erase_if(request.headers,
                  [](const auto& h) { return text::iequals(h.first, "authorization"); });
}

std::vector<std::string> player_arguments(const LaunchRequest& r, const Channel& channel) {
    std::vector<std::string> a;
    const auto start = start_text(r.start);
    const auto agent = header(r.headers, "user-agent");
    const auto referrer = header(r.headers, "referer");
    switch (r.kind) {
    case PlayerKind::vlc:
        // A user's single-instance setting would let the new process hand the address to a running
        // VLC and exit, leaving the launcher with the wrong process. Play-and-exit makes the end
        // of playback the end of the process.
        a = {"--no-one-instance", "--play-and-exit", "--extraintf=http", "--http-host=127.0.0.1",
             "--http-port=" + std::to_string(channel.vlc_port)};
        // The password is in the configuration file: every local user can read a command line.
        a.push_back("--config=" + channel.vlc_config);
        if (r.fullscreen) a.push_back("--fullscreen");
        if (start) a.push_back("--start-time=" + *start);
        // The address has to come before the ":" options, which VLC applies to the item they
        // follow.
        a.push_back(r.url);
        // Options of the address itself: VLC 3 ignores --http-user-agent on its command line.
        if (agent) a.push_back(":http-user-agent=" + *agent);
        if (referrer) a.push_back(":http-referrer=" + *referrer);
        if (!r.title.empty()) a.push_back(":meta-title=" + r.title);
        break;
    case PlayerKind::mpv: {
        // Overrides a user's keep-open setting, with which mpv would stay open after the end and
        // the process would never finish by itself.
        a = {"--input-ipc-server=" + channel.mpv_socket, "--keep-open=no"};
        if (r.fullscreen) a.push_back("--fs");
        if (start) a.push_back("--start=" + *start);
        if (!r.title.empty()) a.push_back("--force-media-title=" + r.title);
        if (agent) a.push_back("--user-agent=" + *agent);
        if (referrer) a.push_back("--referrer=" + *referrer);
        if (auto lines = mpv_header_lines(r.headers); !lines.empty())
            a.push_back("--http-header-fields=" + lines);
        // Ends mpv's options, so what follows is taken as the address whatever it looks like.
        a.push_back("--");
        a.push_back(r.url);
        break;
    }
    case PlayerKind::mpc:
        a = {r.url};
        if (r.fullscreen) a.push_back("/fullscreen");
        // This player takes milliseconds, as a separate argument: 90.5 seconds becomes "/start"
        // "90500". Rounding removes what the division in read_launch may have left.
        if (r.start > 1.0) {
            a.push_back("/start");
            a.push_back(std::to_string(static_cast<std::int64_t>(std::round(r.start * 1000))));
        }
        a.push_back("/close");
        break;
    // An unknown program's options can't be guessed, so it gets the address alone, without title,
    // headers or start position.
    case PlayerKind::custom:
        a = {r.url};
        break;
    }
    return a;
}

// Binding to port 0 lets the system choose a free port, and getsockname tells which. The socket is
// closed again because VLC has to bind the port itself. If a step fails, the fixed port is
// returned.
std::uint16_t free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kFallbackPort;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    std::uint16_t port = kFallbackPort;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// The sessions are held by a shared pointer because the detached pollers keep them too and may
// outlive the launcher.
Launcher::Launcher(LaunchDeps deps)
    : deps_(std::move(deps)), sessions_(std::make_shared<Sessions>()) {}

Launcher::~Launcher() = default;

std::vector<std::int64_t> Launcher::tokens() const {
    std::lock_guard guard(sessions_->lock);
    std::vector<std::int64_t> out;
    for (const auto& [token, session] : sessions_->table)
        out.push_back(token);
    return out;
}

tl::expected<void, std::string> Launcher::launch(const LaunchRequest& r) {
    // 1–2: the program.
    fs::path program;
    // A path given by the user wins over detection. A blank one counts as none, which for "custom"
    // and "mpc" ends the launch, as neither is searched for.
    if (r.path && !text::is_blank(*r.path)) {
        program = std::string(text::trim(*r.path));
    } else if (r.kind == PlayerKind::custom || r.kind == PlayerKind::mpc) {
        return tl::unexpected(std::string(not_installed(r.kind)));
    } else {
        auto found = deps_.detect(r.kind);
        if (!found) return tl::unexpected(std::string(not_installed(r.kind)));
        program = *found;
    }
    if (!is_file(program)) return tl::unexpected(program.string() + " wasn't found");
    // Checked before a file is written or a process started, so a refusal here has nothing to
    // undo.
    if (!launchable(r.url) || !plain_headers(r.headers))
        return tl::unexpected(std::string(kCantOpenSource));

    // The control channel, in the private folder.
    Channel channel;
    // Only VLC and mpv are given a channel; for the other kinds it stays empty.
    if (r.kind == PlayerKind::vlc || r.kind == PlayerKind::mpv) {
        const auto folder = deps_.folder ? deps_.folder() : std::nullopt;
        if (!folder)
            return tl::unexpected("Couldn't start " + program.string() +
                                  ": no private folder for its control channel");
        // The process id keeps two running copies of the application apart and the token keeps
        // launches apart: process 4321 with token 7 gives "vantrel-mpv-4321-7".
        const std::string id = std::to_string(deps_.own_pid) + "-" + std::to_string(r.token);
        if (r.kind == PlayerKind::mpv) {
            channel.mpv_socket = (*folder / ("vantrel-mpv-" + id)).string();
            // The field must also hold the ending NUL, so a path of exactly its size is already
            // too long: with Linux's 108 bytes, 107 characters fit.
            if (channel.mpv_socket.size() >= sizeof(sockaddr_un::sun_path))
                return tl::unexpected("Couldn't start " + program.string() +
                                      ": the private folder's path is too long");
            std::error_code ec;
            fs::remove(channel.mpv_socket, ec); // a socket left by an earlier run
        } else {
            channel.vlc_port = deps_.free_port();
            channel.vlc_password = deps_.password();
            channel.vlc_config = (*folder / ("vantrel-vlc-" + id + ".conf")).string();
            if (!save::write_file(channel.vlc_config,
                                  "[lua]\nhttp-password=" + channel.vlc_password + "\n",
                                  save::Variant{save::TempName::Appended, false}))
                return tl::unexpected("Couldn't start " + program.string() +
                                      ": its configuration couldn't be written");
        }
    }
    // For the failures from here on: the file holds the password and must not stay behind when no
    // session takes it over. Without a VLC file this does nothing.
    auto forget_channel = [&] {
        std::error_code ec;
        if (!channel.vlc_config.empty()) fs::remove(channel.vlc_config, ec);
    };

    platform::StartRequest start{
        program.string(), player_arguments(r, channel),
        program.has_parent_path() ? std::optional<fs::path>(program.parent_path()) : std::nullopt};
    auto process = deps_.processes->start(start);
    if (!process) {
        forget_channel();
        return tl::unexpected("Couldn't start " + program.string() + ": " + process.error());
    }

    auto session = std::make_shared<Session>();
    session->process = std::move(*process);
    session->vlc_config = channel.vlc_config;
    session->hold = r.hold;
    // Recorded before the poller starts, so the session can already be found when the thread first
    // runs.
    sessions_->put(r.token, session);
    PollerArgs args{r.kind, r.token, r.start, session, sessions_, channel, deps_.post, deps_.sleep};
    if (!deps_.start_thread([args = std::move(args)]() mutable { poll_status(std::move(args)); })) {
        // Without its poller nobody would see the program end: it doesn't stay.
        sessions_->drop(r.token, session.get());
        // The poller never ran, so the process is ended here, under the session's lock as in
        // close.
        std::lock_guard guard(session->lock);
        session->process->end();
        forget_channel();
        return tl::unexpected("Couldn't start " + program.string() + ": no thread to follow it");
    }
    return {};
}

// An unknown token, such as one already closed, is ignored. The locks are taken table first, then
// session.
void Launcher::close(std::int64_t token) {
    std::lock_guard table(sessions_->lock);
    auto it = sessions_->table.find(token);
    if (it == sessions_->table.end()) return;
    // The local pointer keeps the session alive after its table entry is erased. It is declared
    // before the guard, so the session's lock is released before this reference goes.
    std::shared_ptr<Session> session = std::move(it->second);
    sessions_->table.erase(it);
    std::lock_guard guard(session->lock);
    session->process->end();
    // Set under the lock and before the wake-up, so a thread that wakes sees it.
    session->closing = true;
    session->wake.notify_all();
}

Launcher& process_launcher() {
    // Made on the first call and never deleted, so detached pollers can't meet a destroyed
    // launcher while the process exits.
    static Launcher* const launcher = new Launcher(LaunchDeps{
        .processes = &platform::system_processes(),
        .folder = [] { return remotes::private_runtime_folder(); },
        .detect = [](PlayerKind kind) -> std::optional<fs::path> {
            // The places are read again for each detection, so a player installed meanwhile is
            // found without a restart.
            const Places places = system_places();
            if (kind == PlayerKind::vlc) return detect_vlc(places);
            if (kind == PlayerKind::mpv) return detect_mpv(places);
            return std::nullopt;
        },
        .post = [](Json v) { bridge::emit(names::event::external, std::move(v)); },
        .start_thread = async::start_detached,
        .free_port = free_loopback_port,
        .password = ids::uuid4,
        .own_pid = static_cast<int>(::getpid()),
        .sleep = {},
    });
    return *launcher;
}

} // namespace vt::external
