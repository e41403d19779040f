/*
 * Decides for each button event whether the system may keep it or it is swallowed, and runs the
 * action assigned to it. An event passes the live and remote tests, the front test and the repeat
 * test, then ends in learn mode, the click rules or the mapping rules. The registry behind
 * Remotes::lock carries what one event leaves for the next: recent answers, held clicks, and the
 * times of navigation and pointer moves. The helpers that take a Turn run with the lock held.
 * post_state and the game's pause are called only after it is released.
 */
#include "remotes/engine.h"

#include "dispatch/bridge.h"
#include "names/remotes.h"
#include "remotes/codes.h"
#include "remotes/devices.h"
#include "runtime/clock.h"
#include "runtime/json.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>

namespace vt::remotes {
namespace {

using namespace std::chrono_literals;
using async::TimePoint;
using Kind = OsEcho::Kind;

// The same device, code and direction within this time gets the earlier verdict again and triggers
// nothing more.
constexpr auto kRepeatWindow = 150ms;
// Must stay longer than kRepeatWindow, or the clean-up in handle_button would drop answers that
// the repeat test still needs.
constexpr auto kAnswerMemory = 2s;
constexpr auto kActivityEvery = 700ms;
constexpr auto kLearnLimit = 180s;
constexpr auto kNavigationRecent = 90s;
constexpr auto kPointerStill = 1500ms;
// How long code_handled_recently recognises a code after its press was handled.
constexpr auto kEchoMemory = 1s;

// X keysyms of the volume keys (XF86AudioRaiseVolume, XF86AudioLowerVolume, XF86AudioMute).
constexpr std::uint32_t kVolumeUp = 0x1008FF13;
constexpr std::uint32_t kVolumeDown = 0x1008FF11;
constexpr std::uint32_t kMute = 0x1008FF12;

// A press of one of these keeps the device's air-mouse click in navigation use.
constexpr std::array<std::string_view, 12> kNavigationCodes = {
    "key:up",   "key:down",  "key:left",      "key:right",     "hat:up",        "hat:down",
    "hat:left", "hat:right", "consumer:0042", "consumer:0043", "consumer:0044", "consumer:0045"};

bool is_navigation(std::string_view code) {
    return std::find(kNavigationCodes.begin(), kNavigationCodes.end(), code) !=
           kNavigationCodes.end();
}

// The pointer leads into the map, so it is valid only while the lock is held and the entry exists.
// Null means the event never happened, which callers treat differently from long ago.
template <class Map> const TimePoint* find_time(const Map& map, std::string_view key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

template <class Map> void set_time(Map& map, std::string_view key, TimePoint now) {
    // Looks up by view first, so a string is built only for a key not yet in the map.
    if (auto it = map.find(key); it != map.end())
        it->second = now;
    else
        map.emplace(std::string(key), now);
}

const char* verdict_text(Verdict v) {
    return v == Verdict::Swallow ? "Swallow" : "Pass";
}

// Performs one action: the volume keys are pressed in the desktop, on a press only; every other
// action goes to the interface, on press and on release.
void run_action(Remotes& remotes, const std::string& device, const std::string& action, bool down) {
    // Zero means that the action is no volume key. A volume action never reaches the interface,
    // even when there is no tap_keysym to press it.
    std::uint32_t keysym = 0;
    if (action == "volumeUp") keysym = kVolumeUp;
    if (action == "volumeDown") keysym = kVolumeDown;
    if (action == "mute") keysym = kMute;
    if (keysym) {
        if (down && remotes.tap_keysym) remotes.tap_keysym(keysym);
        return;
    }
    // Builds text such as {"id":"x","action":"select","down":true}; append_string supplies the
    // quotes around both values.
    std::string text = "{\"id\":";
    json::append_string(text, device);
    text += ",\"action\":";
    json::append_string(text, action);
    text += down ? ",\"down\":true}" : ",\"down\":false}";
    bridge::emit_text(names::event::remoteButton, text);
}

// Everything one event needs while the lock is held.
struct Turn {
    // The references and pointers lead into the registry, so a Turn must not be used after the
    // lock is released. profile is null for a device without saved settings, and kind is null for
    // one that is no built-in remote.
    Remotes& remotes;
    RemoteRegistry& reg;
    const ButtonEvent& event;
    const LiveDevice& live;
    const Profile* profile;
    const KnownRemote* kind;
    TimePoint now;
};

// Press and release are separate keys, so a release shortly after its press is not taken for a
// repeat. The owning StoredPressKey is built only when there is no entry to update.
void remember(Turn& t, Verdict verdict) {
    const PressKey key{t.event.device, t.event.code, t.event.down};
    if (auto it = t.reg.recent_presses.find(key); it != t.reg.recent_presses.end())
        it->second = {t.now, verdict};
    else
        t.reg.recent_presses.emplace(StoredPressKey{t.event.device, t.event.code, t.event.down},
                                     RecentAnswer{t.now, verdict});
}

// Records the code among the device's seen ones (true when new); a keyboard's typing never is,
// since remotes.json and the "remotes" event would keep what was typed.
bool note_seen(RemoteRegistry& reg, const ButtonEvent& e) {
    return !hides_typing(e) && record_seen(reg, e.device, e.code);
}

// An air mouse sends its OK key as a left click: it counts as a remote button only while the
// remote is in use for navigation and its pointer is still.
Verdict click_rules(Turn& t) {
    const ButtonEvent& e = t.event;
    auto& reg = t.reg;
    if (e.down) {
        const TimePoint* nav = find_time(reg.last_navigation, e.device);
        const TimePoint* moved = find_time(reg.last_pointer_move, e.device);
        // With navigation 10 s ago, a pointer that moved 0.5 s ago makes this an ordinary click,
        // while one that moved 2 s ago lets it count as a button. A pointer that never moved is
        // still; a device that never navigated doesn't qualify.
        const bool qualifies =
            nav && t.now - *nav < kNavigationRecent && (!moved || t.now - *moved > kPointerStill);
        const auto action = action_for(reg, e.device, e.code, t.kind);
        if (!action || !qualifies) return Verdict::Pass;
        // Marks the click as taken so that its release is swallowed too. This also holds for
        // "none", which blocks the click without running anything.
        reg.held_clicks.emplace(e.device, e.code);
        note_seen(reg, e);
        t.remotes.log(fmt::format("click {} {} -> {}", e.device, e.code, *action));
        if (*action != "none") run_action(t.remotes, e.device, *action, true);
        return Verdict::Swallow;
    }
    // The release follows what happened to its press instead of testing navigation and pointer
    // again. Otherwise a pointer move in between could let the system see a release whose press it
    // never got.
    auto held = reg.held_clicks.find(std::pair(e.device, e.code));
    if (held == reg.held_clicks.end()) return Verdict::Pass;
    reg.held_clicks.erase(held);
    const auto action = action_for(reg, e.device, e.code, t.kind);
    if (action && *action != "none") run_action(t.remotes, e.device, *action, false);
    return Verdict::Swallow;
}

// The mapping rules: the user's mapping, else (for buttons the system doesn't echo) the kind's
// override or the code's default. Returns the verdict and whether a new code was saved.
std::pair<Verdict, bool> mapping_rules(Turn& t, Verdict default_verdict) {
    const ButtonEvent& e = t.event;
    auto& reg = t.reg;
    Verdict verdict = Verdict::Pass;
    const std::string* user = nullptr;
    if (t.profile)
        if (auto m = t.profile->mappings.find(e.code); m != t.profile->mappings.end())
            user = &m->second;
    if (user && *user != "system") {
        // Lets code_handled_recently recognise the system's echo of this press. It is set even for
        // "none", since that echo must be suppressed as well.
        set_time(reg.last_code_press, e.code, t.now);
        if (*user != "none") run_action(t.remotes, e.device, *user, e.down);
        // Swallow when the system would echo the button, so it doesn't act a second time beside
        // the user's mapping.
        verdict = default_verdict;
    } else if (e.os.kind != Kind::Key && e.os.kind != Kind::AppCommand) {
        // An echoed key or command reaches the interface by itself, through the host.
        const auto action = action_for(reg, e.device, e.code, t.kind);
        if (action && *action != "none") run_action(t.remotes, e.device, *action, e.down);
        // Reported on the press only, so one button push gives one event. "none" counts as an
        // action and is not reported as unmapped.
        if (!action && e.down)
            bridge::emit(names::event::remoteUnmapped, Json{{"id", e.device},
                                                            {"name", t.live.name},
                                                            {"code", e.code},
                                                            {"label", button_label(e.code)}});
    }
    remember(t, verdict);
    bool saved = false;
    // note_seen is true only for a code new to the device, so ordinary presses don't write to
    // disk. The flag tells handle_button to post the state, which has to wait until the lock is
    // free.
    if (e.down && note_seen(reg, e)) {
        save_and_log(t.remotes);
        saved = true;
    }
    return {verdict, saved};
}

} // namespace

std::string echo_text(const OsEcho& os) {
    switch (os.kind) {
    case Kind::Key:
        return fmt::format("Key({})", os.number);
    case Kind::AppCommand:
        return "AppCommand";
    case Kind::Mouse:
        return fmt::format("Mouse({})", os.number);
    default:
        return "Nothing";
    }
}

// On a typed event "key:a" is hidden, being five characters with a letter or digit last, while
// "key:f5" and "key:enter" are not. The "ev:", "vk:" and "usage:07:" forms are hidden whole,
// because an unnamed key may still be a character.
bool hides_typing(const ButtonEvent& event) {
    if (!event.typed) return false;
    const std::string_view code = event.code;
    const bool character = code.size() == 5 && code.starts_with("key:") &&
                           std::isalnum(static_cast<unsigned char>(code[4]));
    return character || code.starts_with("ev:") || code.starts_with("vk:") ||
           code.starts_with("usage:07:");
}

std::string code_for_log(const ButtonEvent& event) {
    return hides_typing(event) ? "key:?" : event.code;
}

std::string echo_for_log(const ButtonEvent& event) {
    // The system's virtual key of a letter is the letter itself.
    if (event.os.kind == Kind::Key && hides_typing(event)) return "Key(?)";
    return echo_text(event.os);
}

// The caller holds the lock, so the foreground callback runs inside it. When there is no callback,
// or it has no answer, the flag last set by the focus command decides.
bool in_front_locked(Remotes& remotes) {
    if (remotes.foreground)
        if (auto answer = remotes.foreground()) return *answer;
    return remotes.registry.focused;
}

// For callers without the lock; handle_button already holds it and uses in_front_locked.
bool app_in_front(Remotes& remotes) {
    std::lock_guard guard(remotes.lock);
    return in_front_locked(remotes);
}

void note_pointer_move(Remotes& remotes, std::string_view device) {
    std::lock_guard guard(remotes.lock);
    // click_rules reads this time to tell whether the pointer is still.
    set_time(remotes.registry.last_pointer_move, device, async::now());
}

// Asks by code alone, so a handled press on one device also answers for the same code from
// another. Only user mappings and learn mode set the time.
bool code_handled_recently(Remotes& remotes, std::string_view code) {
    std::lock_guard guard(remotes.lock);
    const TimePoint* at = find_time(remotes.registry.last_code_press, code);
    return at && async::now() - *at < kEchoMemory;
}

Verdict handle_button(Remotes& remotes, const ButtonEvent& e) {
    std::unique_lock lock(remotes.lock);
    auto& reg = remotes.registry;
    const TimePoint now = async::now();
    auto live = reg.live.find(e.device);
    if (live == reg.live.end()) return Verdict::Pass;
    auto saved = reg.saved.find(e.device);
    const Profile* profile = saved == reg.saved.end() ? nullptr : &saved->second;
    if (!is_remote(live->second, profile)) return Verdict::Pass;
    Turn t{remotes,      reg,     e,
           live->second, profile, known_remote_for_device(live->second.vendor, live->second.name),
           now};

    const GameState game = game_state(remotes);
    // During a game session the game's own state decides: playing means not in front, not playing
    // means in front. The desktop is asked only when there is no session.
    const bool foreground = game.session ? !game.playing : in_front_locked(remotes);
    if (!foreground) {
        if (!e.down) return Verdict::Pass;
        const auto action = action_for(reg, e.device, e.code, t.kind);
        if (action && (*action == "back" || *action == "home" || *action == "menu")) {
            // Released first so that pause runs without the lock. The press itself still passes to
            // the system.
            lock.unlock();
            if (const GameLink* link = remotes.game.get(); link && link->pause) link->pause();
            return Verdict::Pass;
        }
        // Other presses during a game pass without the log line below.
        if (game.session) return Verdict::Pass;
        remotes.log(
            fmt::format("ignored {} {} (Vantrel isn't in front)", e.device, code_for_log(e)));
        return Verdict::Pass;
    }

    // A repeat doesn't renew the stored time. A press answered at 0 ms and reported every 33 ms is
    // therefore handled again at 165 ms, the first report past the 150 ms window, rather than
    // being silenced for as long as the key is held.
    const PressKey key{e.device, e.code, e.down};
    if (auto it = reg.recent_presses.find(key);
        it != reg.recent_presses.end() && now - it->second.at < kRepeatWindow)
        return it->second.verdict;
    std::erase_if(reg.recent_presses,
                  [now](const auto& entry) { return now - entry.second.at >= kAnswerMemory; });
    // One time is shared by all devices. Presses at 0, 300, 600 and 800 ms send the event at 0 and
    // 800.
    if (e.down && (!reg.last_activity || now - *reg.last_activity > kActivityEvery)) {
        reg.last_activity = now;
        std::string text = "{\"id\":";
        json::append_string(text, e.device);
        text += '}';
        bridge::emit_text(names::event::remoteActivity, text);
    }
    const Verdict default_verdict = e.os.kind == Kind::Nothing ? Verdict::Pass : Verdict::Swallow;
    if (e.down && is_navigation(e.code)) set_time(reg.last_navigation, e.device, now);
    // While learning, a click skips these rules and goes on to the learn branch, so the air
    // mouse's OK key can be learned without prior navigation.
    if (e.os.kind == Kind::Mouse && !reg.learning) return click_rules(t);

    if (reg.learning) {
        // Learn mode has run out, so the event is handled from the start as a normal one. The lock
        // must be free because the inner call takes it again. No answer has been remembered for
        // this event yet, so the second pass doesn't mistake it for a repeat.
        if (now - reg.learn_started > kLearnLimit) {
            reg.learning.reset();
            lock.unlock();
            post_state(remotes);
            return handle_button(remotes, e);
        }
        // Other remotes keep working through the mapping rules while one device is being learned.
        if (*reg.learning == e.device || *reg.learning == "*") {
            if (e.down) {
                note_seen(reg, e);
                const auto action = action_for(reg, e.device, e.code, t.kind);
                bridge::emit(names::event::remoteLearn, Json{{"id", e.device},
                                                             {"code", e.code},
                                                             {"label", button_label(e.code)},
                                                             {"action", json::or_null(action)}});
                remotes.log(fmt::format("learn {} {}", e.device, code_for_log(e)));
            }
            // Done for releases too, so that neither half of the button's echo is taken for fresh
            // input. The mapped action is only reported, never run.
            set_time(reg.last_code_press, e.code, now);
            remember(t, default_verdict);
            return default_verdict;
        }
    }

    const auto [verdict, saved_new] = mapping_rules(t, default_verdict);
    // From here on only the event and the local results are used, not the Turn or the registry.
    lock.unlock();
    if (saved_new) post_state(remotes);
    // Made in a buffer on the stack: the line is every press's, and the log only reads it.
    fmt::memory_buffer line;
    fmt::format_to(std::back_inserter(line), FMT_COMPILE("press {} {} down={} os={} -> {}"),
                   e.device, code_for_log(e), e.down, echo_for_log(e), verdict_text(verdict));
    remotes.log(std::string_view(line.data(), line.size()));
    return verdict;
}

} // namespace vt::remotes
