// Starting an outside player ("external.launch") and ending it ("external.close"). The core
// gives each kind of player its own command line: VLC and mpv get the title, the start, the
// user agent and referrer (mpv every other header too) and a control channel of their own
// (VLC's http interface on a free loopback port with a fresh password, read from a private
// configuration file; mpv's JSON IPC on a Unix socket in the private folder); a custom program
// gets the address alone. Only addresses a player reads as media are handed over: an add-on's
// text that a player would take as an option or a command never is. A local torrent stream goes
// by a pass of its own, so its credential is in no command line.
//
// One session per token, in a table; each has a poller thread (status.h) that reports and, once
// the program has ended, takes the session out and posts the last report.
#pragma once

#include "platform/process.h"
#include "runtime/headers.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vt::external {

inline constexpr const char* kCantOpenSource = "This source can't be opened in another player.";

enum class PlayerKind { vlc, mpv, mpc, custom };

struct LaunchRequest {
    PlayerKind kind = PlayerKind::custom;
    Headers headers;
    std::optional<std::string> path;
    std::string url;
    std::string title;
    double start = 0; // seconds
    bool fullscreen = true;
    std::int64_t token = 0;
    // Keeps the address working (a local stream's pass) while the player's session lasts.
    std::shared_ptr<const void> hold;
};

// A local torrent stream's address for one launch: it needs no credential and works only while
// `hold` lives.
struct PassedAddress {
    std::string url;
    std::shared_ptr<const void> hold;
};

// Hands the request the passed address in place of its own, without the credential's header.
void use_passed_address(LaunchRequest& request, PassedAddress passed);

// The arguments in the dispatcher's order; the first bad one fails with its text.
tl::expected<LaunchRequest, std::string> read_launch(const Json& args);

// The whole seconds of a start, rounded half away from zero; written only above 1 s.
std::optional<std::string> start_text(double seconds);

// mpv's "--http-header-fields=" value: every header but user-agent and referer (in any case) as
// "name: value" with each comma of the value escaped, joined with ","; empty when none.
std::string mpv_header_lines(const Headers& headers);

// Whether a player may be handed the text: an http(s), rtmp(s) or rtsp address, or the absolute
// path of an existing file, without any control character.
bool launchable(const std::string& url);

// Whether every header name and value is free of CR, LF and NUL, which would let an add-on add
// request lines of its own (mpv) or options (VLC).
bool plain_headers(const Headers& headers);

// What one launch hands its player and its poller.
struct Channel {
    std::string mpv_socket;     // mpv: the Unix socket's path
    std::uint16_t vlc_port = 0; // VLC: the http interface's port
    std::string vlc_password;   // VLC only
    std::string vlc_config;     // VLC: the private configuration file holding the password
};

// The program's arguments for the kind (after the program's own name).
std::vector<std::string> player_arguments(const LaunchRequest& request, const Channel& channel);

class Sessions;

// What launches need from the process.
struct LaunchDeps {
    platform::Processes* processes = nullptr;
    // The private per-user folder; nothing: VLC and mpv can't be given a control channel.
    std::function<std::optional<std::filesystem::path>()> folder;
    std::function<std::optional<std::filesystem::path>(PlayerKind)> detect;
    std::function<void(Json)> post; // one "external" value; from the pollers' threads
    // Runs a poller on a thread of its own; false when none could start.
    std::function<bool(std::function<void()>)> start_thread;
    std::function<std::uint16_t()> free_port;
    std::function<std::string()> password;
    int own_pid = 0;
    std::function<void(std::chrono::milliseconds)> sleep; // between polls
};

class Launcher {
  public:
    explicit Launcher(LaunchDeps deps);
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    // Starts the player and its poller; nothing, or the failure text.
    tl::expected<void, std::string> launch(const LaunchRequest& request);
    // Ends the token's program, when it has a session; its poller posts the last report.
    void close(std::int64_t token);
    // The tokens with a session.
    std::vector<std::int64_t> tokens() const;

  private:
    LaunchDeps deps_;
    std::shared_ptr<Sessions> sessions_;
};

// The process's launcher: the system's processes and detections, the private run-time folder,
// reports through the bridge, a detached thread per poller.
Launcher& process_launcher();

// A free loopback TCP port (bound to 127.0.0.1:0 and closed again), 48765 when none is found.
std::uint16_t free_loopback_port();

} // namespace vt::external
