// Following an outside player while it plays: one poller thread per session asks every 2 s
// whether the program still runs and reads its position, duration and pause state — VLC over
// its http interface (status.json), mpv over its JSON IPC socket — and posts an "external"
// report each time; the last one, once the program has ended, says running false. MPC and
// custom programs report only that they run.
#pragma once

#include "external/launch.h"
#include "runtime/json.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt::external {

// What one reading found, in seconds.
struct Reading {
    double position = 0;
    double duration = 0;
    bool playing = false;
};

// VLC's answer to the status request (the whole HTTP answer, head included): "length" as the
// duration, the "position" fraction of it (else "time") as the position, "state" "playing".
// Nothing without a head's end or JSON after it.
std::optional<Reading> vlc_reading(std::string_view answer);

// One status request to VLC's http interface on 127.0.0.1:port: HTTP/1.0 with Basic
// ":password", 800 ms to connect, 1.5 s for each read, at most 3 s and 1 MiB an answer.
std::optional<Reading> read_vlc(std::uint16_t port, const std::string& password);

// A connection to mpv's IPC socket.
class MpvConnection {
  public:
    // Nothing when the socket can't be reached (yet).
    static std::optional<MpvConnection> open(const std::string& socket_path);
    MpvConnection(MpvConnection&& other) noexcept;
    MpvConnection& operator=(MpvConnection&& other) noexcept;
    ~MpvConnection();

    // Each property's "data" (null when the answer has none), or nothing for each that failed.
    // The requests go out together and their answers are matched by request_id; event lines
    // between them are skipped, at most 50 lines for each request. A failed write, a read error
    // or the end of the socket fails every request still unanswered.
    std::vector<std::optional<Json>> get_properties(const std::vector<std::string>& names);
    std::optional<Json> get_property(const std::string& name);

  private:
    explicit MpvConnection(int fd) : fd_(fd) {}
    bool read_line(std::string& line);
    int fd_ = -1;
    std::uint64_t next_id_ = 1;
    std::string buffer_;
};

// One reading of mpv's "time-pos", "duration" and "pause". Nothing when "time-pos" failed (the
// caller then drops the connection); a non-number position or duration reads as 0, a pause
// that isn't a bool as playing.
std::optional<Reading> read_mpv(MpvConnection& connection);

// Seconds as whole milliseconds: cut toward zero, NaN as 0, clamped to the signed 64-bit range.
std::int64_t millis(double seconds);

// One "external" report.
Json report(std::int64_t token, const Reading& values, bool tracks, bool running);

} // namespace vt::external
