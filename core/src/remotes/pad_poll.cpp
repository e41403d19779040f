/*
 * A background thread repeats one turn: refresh the pads, then scan, read or idle, and sleep for
 * as long as the turn says. With no active pad a turn looks for one at most once a second; with
 * one, it picks capture, navigation or neither from the game state and from whether the program is
 * in front. Navigation compares the names pressed now with held_, the presses already posted, and
 * posts the differences, so each posted press is later followed by its release. Capture keeps its
 * own last list in captured_. Both lists belong to the pad thread and are touched without a lock.
 */
#include "remotes/pad_poll.h"

#include "dispatch/bridge.h"
#include "names/remotes.h"
#include "remotes/engine.h"
#include "runtime/cells.h"
#include "runtime/clock.h"

#include <fmt/format.h>

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <thread>

namespace vt::remotes {
namespace {

using namespace std::chrono_literals;
using platform::PadState;

// While the pad is read, the sleep is the resolution of every interval below: a repeat or scroll
// falls due on the first turn at or after its time, up to about 8 ms late.
constexpr auto kReadingSleep = 8ms;
constexpr auto kIdleSleep = 50ms;
constexpr auto kScanEvery = 1s;
constexpr auto kFirstRepeat = 320ms;
constexpr auto kRepeatEvery = 105ms;
constexpr auto kScrollEvery = 16ms;
// Stick thresholds are fractions of full deflection. Press and hold differ so that a stick resting
// near one limit doesn't flicker: 0.4 keeps "left" down once it is pressed, but doesn't press it.
constexpr double kStickPress = 0.5;
constexpr double kStickHold = 0.32;
constexpr double kCaptureStick = 0.7;
constexpr double kTrigger = 0.55;
constexpr double kScrollDeadZone = 0.28;

// The two names differ only for the d-pad: navigation shares "up" between d-pad and left stick,
// while a binding has to tell "dpad_up" from "lstick_up".
struct Name {
    std::uint16_t bit;
    const char* navigation;
    const char* capture;
};

// In the order every poll lists them; the guide button and 0x0800 are never reported.
constexpr Name kNames[] = {
    {0x0001, "up", "dpad_up"},
    {0x0002, "down", "dpad_down"},
    {0x0004, "left", "dpad_left"},
    {0x0008, "right", "dpad_right"},
    {0x0010, "menu", "menu"},
    {0x0020, "view", "view"},
    {0x0040, "ls", "ls"},
    {0x0080, "rs", "rs"},
    {0x0100, "lb", "lb"},
    {0x0200, "rb", "rb"},
    {0x1000, "a", "a"},
    {0x2000, "b", "b"},
    {0x4000, "x", "x"},
    {0x8000, "y", "y"},
};

// The factor is 1/32768, so -32768 gives -1.0 and 32767 gives just under 1.0.
double axis(std::int16_t v) {
    return std::clamp(v * 0.000030517578125, -1.0, 1.0);
}

// 0.55 of 255 is 140.25, so 141 is the first value that counts as pulled.
bool pulled(std::uint8_t v) {
    return v / 255.0 >= kTrigger;
}

bool is_direction(std::string_view name) {
    return name == "up" || name == "down" || name == "left" || name == "right";
}

// The d-pad and the left stick can both give "up" in one turn; listing it once makes them a single
// press.
void add_once(std::vector<std::string>& names, const char* name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

constinit cells::Cell<platform::Pads*> pads_cell;

} // namespace

PadPoller::PadPoller(Remotes& remotes, platform::Pads& pads, async::TimePoint start)
    : remotes_(remotes), pads_(pads), next_scan_(start), next_scroll_(start) {}

bool PadPoller::held(std::string_view name) const {
    return std::any_of(held_.begin(), held_.end(), [&](const auto& h) { return h.first == name; });
}

void PadPoller::post(const std::string& name, bool down, bool repeat) {
    bridge::emit(names::event::pad, Json{{"button", name}, {"down", down}, {"repeat", repeat}});
}

// Ends the presses the interface still believes in when the pad goes away or stops navigating.
// With nothing held it posts nothing, so it can run on each idle turn.
void PadPoller::release_all() {
    for (const auto& [name, _] : held_)
        post(name, false, false);
    held_.clear();
}

async::Duration PadPoller::turn(async::TimePoint now) {
    pads_.update();
    if (!active_) {
        if (now >= next_scan_) {
            next_scan_ = now + kScanEvery;
            // The lowest connected index wins, and the other pads are ignored until this one
            // disconnects.
            for (int i = 0; i < 4 && !active_; ++i)
                if (pads_.state(i)) active_ = i;
            if (active_) {
                remotes_.log(fmt::format("xinput: controller {} connected", *active_));
                // A pad already there on the first scan is logged but not announced.
                if (!first_scan_)
                    bridge::emit(names::event::padConnected, Json{{"name", "Xbox controller"}});
            }
            first_scan_ = false;
        }
        // Nothing happens before the next scan: sleeping on to it, not in 50 ms steps, keeps
        // an idle desktop from waking the thread twenty times a second.
        if (!active_) return std::max<async::Duration>(kIdleSleep, next_scan_ - now);
        return kIdleSleep;
    }
    const auto state = pads_.state(*active_);
    if (!state) {
        remotes_.log(fmt::format("xinput: controller {} disconnected", *active_));
        release_all();
        active_.reset();
        // No sleep: the next turn can scan at once if a second has passed since the last scan, so
        // another connected pad takes over without a gap.
        return async::Duration::zero();
    }
    const GameState game = game_state(remotes_);
    // During a game session only its playing state decides; focus is asked about only without one.
    const bool reading = game.session ? !game.playing : app_in_front(remotes_);
    if (!reading) {
        release_all();
        return kIdleSleep;
    }
    if (game.capture) return capture(*state);
    return navigate(*state, now);
}

async::Duration PadPoller::capture(const PadState& s) {
    release_all();
    std::vector<std::string> names;
    for (const auto& n : kNames)
        if (s.buttons & n.bit) names.emplace_back(n.capture);
    const struct {
        std::int16_t value;
        const char *plus, *minus;
    } sticks[] = {{s.thumb_lx, "lstick_right", "lstick_left"},
                  {s.thumb_ly, "lstick_up", "lstick_down"},
                  {s.thumb_rx, "rstick_right", "rstick_left"},
                  {s.thumb_ry, "rstick_up", "rstick_down"}};
    for (const auto& stick : sticks) {
        const double v = axis(stick.value);
        if (v >= kCaptureStick) names.emplace_back(stick.plus);
        if (v <= -kCaptureStick) names.emplace_back(stick.minus);
    }
    if (pulled(s.left_trigger)) names.emplace_back("lt");
    if (pulled(s.right_trigger)) names.emplace_back("rt");
    // Only inputs missing from the previous turn's list are sent, so a button held across many
    // turns is reported once, and again after a turn without it.
    for (const auto& name : names)
        if (std::find(captured_.begin(), captured_.end(), name) == captured_.end())
            bridge::emit(names::event::padRaw, Json{{"input", name}});
    captured_ = std::move(names);
    return kReadingSleep;
}

async::Duration PadPoller::navigate(const PadState& s, async::TimePoint now) {
    std::vector<std::string> names;
    for (const auto& n : kNames)
        if (s.buttons & n.bit) names.emplace_back(n.navigation);
    // A held direction keeps its axis at the lower threshold, so a stick that sags a little
    // doesn't let go.
    const double across = held("left") || held("right") ? kStickHold : kStickPress;
    const double along = held("up") || held("down") ? kStickHold : kStickPress;
    const double x = axis(s.thumb_lx), y = axis(s.thumb_ly);
    if (y >= along) add_once(names, "up");
    if (y <= -along) add_once(names, "down");
    if (x <= -across) add_once(names, "left");
    if (x >= across) add_once(names, "right");
    if (pulled(s.left_trigger)) add_once(names, "lt");
    if (pulled(s.right_trigger)) add_once(names, "rt");

    // Releases go out before new presses, so rolling the stick from left to up posts "left"
    // released, then "up" pressed.
    std::erase_if(held_, [&](const auto& h) {
        if (std::find(names.begin(), names.end(), h.first) != names.end()) return false;
        post(h.first, false, false);
        return true;
    });
    for (const auto& name : names) {
        auto h = std::find_if(held_.begin(), held_.end(),
                              [&](const auto& entry) { return entry.first == name; });
        if (h == held_.end()) {
            // Only directions get a repeat time; the other buttons hold none and never repeat. A
            // direction pressed at 0 ms repeats at about 320, 425 and 530 ms.
            held_.emplace_back(name, is_direction(name)
                                         ? std::optional<async::TimePoint>(now + kFirstRepeat)
                                         : std::nullopt);
            post(name, true, false);
        } else if (h->second && now >= *h->second) {
            // Counted from now, not from the missed time, so a late turn gives one repeat instead
            // of a burst.
            h->second = now + kRepeatEvery;
            post(name, true, true);
        }
    }

    double dx = axis(s.thumb_rx), dy = -axis(s.thumb_ry); // pushed up scrolls up: dy < 0
    // Each axis has its own dead zone and isn't rescaled: 0.27 becomes 0, while 0.3 is sent as
    // 0.3.
    if (std::abs(dx) < kScrollDeadZone) dx = 0;
    if (std::abs(dy) < kScrollDeadZone) dy = 0;
    if ((dx != 0 || dy != 0) && now >= next_scroll_) {
        next_scroll_ = now + kScrollEvery;
        bridge::emit(names::event::padScroll, Json{{"dx", dx}, {"dy", dy}});
    }
    // The next capture starts with an empty list, so a button still down at that moment is
    // reported on its first turn.
    captured_.clear();
    return kReadingSleep;
}

void start_xinput_thread() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::Pads* pads = &platform::Pads::shared();
        try {
            std::thread([pads] {
                pthread_setname_np(pthread_self(), "xinput");
                PadPoller poller(shared(), *pads, async::now());
                // The thread's own sleep: a runtime timer would wake a runtime thread 20 times
                // a second on an idle desktop too.
                for (;;)
                    std::this_thread::sleep_for(poller.turn(async::now()));
            }).detach();
            // Set only after the thread has started: if that throws, the cell stays empty and the
            // pad count stays 0.
            pads_cell.set(pads);
        } catch (const std::system_error&) {
            // No pad input this run.
        }
    });
}

int count_xinput_pads() {
    const auto* pads = pads_cell.get();
    return pads ? (*pads)->connected() : 0;
}

} // namespace vt::remotes
