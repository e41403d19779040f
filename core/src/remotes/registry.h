// The remote layer's one record: the devices connected now, each device's stored profile (its
// remote choice, the buttons the user assigned and the buttons seen), learn mode and the
// bookkeeping of removals; the four built-in remote kinds, how a button's action is resolved,
// and the "remotes" state the settings page is drawn from.
//
// Locking: `Remotes::lock` (a plain, non-recursive mutex) guards `Remotes::registry` and
// nothing else. Every function below that takes a `RemoteRegistry&` expects the caller to hold
// it. The raw-input lock is always taken before it and never while it is held; the remote log
// and the event bridge may be used under it. The "remotes" state is posted only after it is
// released (post_state takes it itself).
#pragma once

#include "runtime/async.h"
#include "runtime/cells.h"
#include "runtime/json.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vt::remotes {

// Ordered maps and sets of texts compare bytes (std::string's order), so every list comes out in
// byte order of its ids and codes.
using CodeSet = std::set<std::string>;

// A device's stored profile: what "remotes.json" keeps for one device id.
struct Profile {
    std::string name{};
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string bus{};                             // "usb", "bluetooth", or empty: never seen
    std::optional<bool> remote{};                  // the user's choice; none: detect
    std::map<std::string, std::string> mappings{}; // code to action name ("system": no assignment)
    CodeSet seen{};                                // every code received from it or assigned on it
    bool operator==(const Profile&) const = default;
};

// One connected device, merged over its collections.
struct LiveDevice {
    std::string id{};
    std::string name{};
    CodeSet buttons{}; // the codes its HID description declares
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    bool usb = false;
    bool remote_hint = false; // declares consumer menu-navigation buttons
    bool readable = true;     // its HID description could be read
};

// A built-in remote kind: its name and the codes whose default action it replaces.
struct Override {
    std::string_view code;
    std::string_view action;
};
struct KnownRemote {
    std::string_view name;
    std::span<const Override> overrides;
};

// The button engine's answer for one button event: let the system's own message for it through,
// or have the host drop that message.
enum class Verdict { Pass, Swallow };

// Hash and equality that also take string views, so the engine's look-ups copy no text.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};
template <class T> using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

// One transition of one code on one device: what the engine's recent answers are kept under.
struct PressKey {
    std::string_view device;
    std::string_view code;
    bool down = false;
};
struct StoredPressKey {
    std::string device;
    std::string code;
    bool down = false;
};
struct PressKeyHash {
    using is_transparent = void;
    std::size_t operator()(const PressKey& k) const;
    std::size_t operator()(const StoredPressKey& k) const {
        return (*this)(PressKey{k.device, k.code, k.down});
    }
};
struct PressKeyEqual {
    using is_transparent = void;
    template <class A, class B> bool operator()(const A& a, const B& b) const {
        return a.down == b.down && std::string_view(a.device) == std::string_view(b.device) &&
               std::string_view(a.code) == std::string_view(b.code);
    }
};
struct RecentAnswer {
    async::TimePoint at;
    Verdict verdict = Verdict::Pass;
};
using RecentPresses = std::unordered_map<StoredPressKey, RecentAnswer, PressKeyHash, PressKeyEqual>;

// The action vocabulary, in the order the state lists it.
extern const std::array<std::string_view, 27> kActions;

struct RemoteRegistry {
    std::optional<std::filesystem::path> path; // "remotes.json"; none until init: nothing saved
    std::optional<std::string> learning;       // the device being learned, "*" for any
    async::TimePoint learn_started{};
    std::map<std::string, std::uint64_t> pending_disconnects; // id to its removal's generation
    std::map<std::string, Profile> saved;
    std::map<std::string, LiveDevice> live;
    CodeSet announced; // remotes that arrived in this run
    std::uint64_t disconnect_generation = 0;

    // The button engine's memory of this run (engine.h); none of it is stored.
    std::optional<async::TimePoint> last_activity; // the last "remoteActivity"
    RecentPresses recent_presses;                  // answers of the last 2 seconds
    TextMap<async::TimePoint> last_code_press;     // code to its last press the user mapped
    TextMap<async::TimePoint> last_navigation;     // device to its last navigation press
    TextMap<async::TimePoint> last_pointer_move;   // device to its last pointer movement
    std::set<std::pair<std::string, std::string>> held_clicks; // (device, code)
    // The interface's last focus report ("remotes.focus"): whether the program is in front where
    // the desktop can't say. In front until the first report.
    bool focused = true;
};

// What the remote layer reads of a running retro game, each without blocking.
struct GameState {
    bool session = false; // from the start of a player until its session ends
    bool playing = false; // while the player reports the game running unpaused
    bool capture = false; // while the controller set-up collects raw pad input ("padRaw")
};
struct GameLink {
    std::function<GameState()> state;
    std::function<void()>
        pause; // pauses the running game, if there is one; called without the lock
};
// The registry and its lock, with the few outside services the remote layer calls. The
// process's one instance is shared(); tests make their own. The services are set before the
// instance is shared and never change.
struct Remotes {
    std::mutex lock;         // guards registry
    RemoteRegistry registry; // under lock

    // The remote log (remotes::log_line_soon unless a test listens: lines of a button press are
    // written by the log's own thread).
    std::function<void(std::string_view)> log;
    // Starts fn on a detached thread of its own; false when no thread could be started.
    std::function<bool(std::function<void()>)> start_thread;
    // How long a removed device may take to come back, waited on the core's clock.
    async::Duration disconnect_wait = std::chrono::seconds(4);
    // Whether this program's window is the desktop's active one; none where the desktop can't
    // say. Called under the lock.
    std::function<std::optional<bool>()> foreground;
    // Presses and releases the key of an X keysym in the desktop (the volume keys).
    std::function<bool(std::uint32_t)> tap_keysym;
    // The running retro game, handed in once by the start-up (tests hand in their own); until
    // then there is no game.
    cells::Cell<GameLink> game;

    Remotes();
};

// The process's registry, made empty on first use and never destroyed.
Remotes& shared();

// The game's state through the link; no game without one.
GameState game_state(const Remotes& remotes);

// The action of code on a device: the user's mapping (other than "system"), else the kind's
// override, else the code's default; none when there is none of them.
std::optional<std::string> action_for(const RemoteRegistry& reg, std::string_view id,
                                      std::string_view code, const KnownRemote* kind);

// Adds code to the seen set of the device's profile (made empty when missing); true when it was
// new.
bool record_seen(RemoteRegistry& reg, const std::string& id, const std::string& code);

// Whether a saved profile goes into "remotes.json": a choice, a mapping, or a device that is
// connected now and counts as a remote.
bool keep_profile(const RemoteRegistry& reg, const std::string& id, const Profile& profile);

// The "remotes" state: {"devices", "learning", "actions"}, as compact JSON text.
std::string state_text(const RemoteRegistry& reg);
// The same as a value, for a reader that needs one ("remotes.list").
Json build_state(const RemoteRegistry& reg);

// Writes "remotes.json" from the kept profiles; nothing without a path. The reason a write
// failed (the system's), or none when it was written or there was nothing to do.
std::optional<std::string> save_profiles(const RemoteRegistry& reg);

// save_profiles, logging a failure once: "remotes: couldn't save remotes.json: <reason>".
void save_and_log(Remotes& remotes);

// Builds the state under the lock and posts it as "remotes" (only when it changed) after
// releasing it. Never call it with the lock held.
void post_state(Remotes& remotes);
void post_state();

// The start-up of the remote layer: reads "remotes.json" in data_dir once (a readable file
// replaces the saved profiles), sets the path and posts the state. A file that is there but
// rejected is first kept as "remotes.json.bad", so the first save cannot destroy it.
void init(Remotes& remotes, const std::filesystem::path& data_dir);
void init(const std::filesystem::path& data_dir);

} // namespace vt::remotes
