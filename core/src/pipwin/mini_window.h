// The mini window: a small always-on-top video window of its own that the core runs on libmpv,
// so that the user keeps watching while the interface's window is covered or minimised. The
// interface hands a stream over ("pipwin.open"), pauses or closes it ("pipwin.pause",
// "pipwin.close") and follows its "pipWindow" reports: once a second while it plays, and once
// when it has ended, with the reason ("back", "closed", "ended" or "error").
//
// At most one window is current. Opens are serialised: an open closes the current window and
// registers its own before the next open begins, so no window is ever left running unreachable.
// Every window has one detached thread that waits for libmpv's events, reports, and alone
// destroys the player, after taking it out of the slot; commands reach the player only through
// the slot, under its lock, so they never touch a destroyed one.
//
// Locks: the slot's before a session's (close); the event thread takes each alone. The open
// lock is taken before the slot's and never inside it.
#pragma once

#include "pipwin/mpv_library.h"
#include "runtime/json.h"

#include <tl/expected.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vt::pipwin {

inline constexpr const char* kCouldntStart = "The mini window couldn't start.";
inline constexpr const char* kCouldntOpen = "The mini window couldn't open this video.";

// The two files, in the user's private run-time folder: the key bindings, written afresh at
// every open (mpv runs whatever a `run` binding says, so nobody else may write them), and
// libmpv's log, which names the links played.
inline constexpr const char* kInputConfName = "vantrel-mini-input.conf";
inline constexpr const char* kLogName = "vantrel-mini.log";

// The key bindings: a double click, Enter, keypad Enter, Escape or "f" ask for the full player;
// "q" and the window's close button quit; space and the right button pause; the arrows seek.
const std::string& input_configuration();

// The fixed options every window starts with, in the order they are set.
std::span<const std::pair<const char*, const char*>> window_options();

// One "pipwin.open".
struct MiniPlayerRequest {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string url;
    std::string title;
    double start = 0; // seconds
    std::optional<double> volume;
    std::optional<std::string> aid;
    std::optional<std::string> sid;
    std::optional<std::string> sub_file;
    std::optional<double> sub_delay;
    std::optional<double> audio_delay;
};

// The arguments in the order they are read; "missing url" when it is absent or blank.
tl::expected<MiniPlayerRequest, std::string> read_request(const Json& args);

// "back" for exactly "back", "closed" for anything else or nothing.
std::string close_reason(const Json& args);

// The texts libmpv is given for numbers: "1.500" (three decimals), "88" (a whole number),
// "0.25" / "-1.5" / "2" (shortest, no exponent). Never a locale's decimal comma.
std::string three_decimals(double value);
std::string whole_number(double value);
std::string shortest(double value);

// A property read as whole milliseconds: the seconds times 1000 cut toward zero, NaN as 0,
// clamped to the signed 64-bit range; nothing when the text is no number.
std::optional<std::int64_t> millis_of(const char* seconds_text);

// What a window needs from the process.
struct WindowDeps {
    // libmpv, or the sentence why not.
    std::function<const LoadedLibrary&()> library = process_library;
    // Where the two files go; nothing: the window can't start.
    std::function<std::optional<std::filesystem::path>()> folder;
    // Posts one "pipWindow" value; called from the windows' threads.
    std::function<void(Json)> post;
    // Runs a window's event loop on a thread of its own; false when no thread could start.
    std::function<bool(std::function<void()>)> start_thread;
};

class MiniWindows {
  public:
    explicit MiniWindows(WindowDeps deps);
    ~MiniWindows();
    MiniWindows(const MiniWindows&) = delete;
    MiniWindows& operator=(const MiniWindows&) = delete;

    // Opens a window for the request (closing the current one first, reason "closed"):
    // {"token": n}, tokens counting up from 1 for windows that opened, or the failure sentence.
    // Blocks while libmpv starts: call it off the runtime's threads.
    tl::expected<Json, std::string> open(const MiniPlayerRequest& request);
    // Toggles pause of the current window; nothing when there is none.
    void pause();
    // Asks the current window to end with reason ("back" or "closed"; the first one given
    // stays); it reports its end from its thread.
    void close(const std::string& reason);

    // The current window's token, none when no window is current.
    std::optional<std::uint64_t> current_token() const;

    struct Shared; // the slot and what the windows' threads need

  private:
    WindowDeps deps_;
    std::shared_ptr<Shared> shared_;
    std::mutex open_lock_;         // serialises open; taken before the slot's lock
    std::uint64_t next_token_ = 1; // under open_lock_
};

// The process's mini window: libmpv from process_library, the files in the private run-time
// folder, reports through the bridge, a detached thread per window.
MiniWindows& process_windows();

} // namespace vt::pipwin
