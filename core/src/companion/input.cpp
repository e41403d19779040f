/*
 * Turns one phone message into calls on an input sink. handle_input picks a branch by the message
 * type, reads its fields through helpers that put defaults in place of missing or mistyped values,
 * and forwards the result. Fractions of movement and scrolling stay in the caller's Remainders, so
 * a session must pass the same object each time. Unknown types, keys and actions are dropped
 * silently.
 */
#include "companion/input.h"

#include "dispatch/bridge.h"
#include "names/companion.h"
#include "names/remotes.h"
#include "platform/input_inject.h"
#include "runtime/utf8.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace vt::companion {
namespace {

// The phone's key names and the X keysyms they press.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 10> kKeys{{
    {"up", 0xff52},
    {"down", 0xff54},
    {"left", 0xff51},
    {"right", 0xff53},
    {"tab", 0xff09},
    {"enter", 0xff0d},
    {"space", 0x0020},
    {"escape", 0xff1b},
    {"delete", 0xffff},
    {"backspace", 0xff08},
}};

// The remote-control actions a phone may send.
constexpr std::array<std::string_view, 27> kActions{
    "none",    "up",       "down",      "left",       "right",      "select",     "back",
    "home",    "menu",     "playPause", "play",       "pause",      "stop",       "fastForward",
    "rewind",  "next",     "previous",  "volumeUp",   "volumeDown", "mute",       "search",
    "library", "calendar", "settings",  "fullscreen", "channelUp",  "channelDown"};

// Message types forwarded whole as events; a type neither listed here nor given its own branch in
// handle_input has no effect.
constexpr std::array<std::string_view, 5> kScreenTypes{"page", "field", "focus", "submit",
                                                       "action"};

// Gives 0 for a missing, non-numeric or non-finite value. A NaN or infinity let through would stay
// in a running remainder and spoil the later messages too.
double number_of(const Json& message, const char* key) {
    auto it = message.find(key);
    if (it == message.end() || !it->is_number()) return 0;
    const double v = it->get<double>();
    return std::isfinite(v) ? v : 0;
}

// The empty string given for a missing or non-string field matches no key name or action, so such
// messages do nothing.
std::string text_of(const Json& message, const char* key) {
    auto it = message.find(key);
    return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Clamps before the cast, since converting a double outside the range of int is undefined: 3e9
// becomes 2147483647.
int clamp32(double v) {
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return static_cast<int>(v < lo ? lo : v > hi ? hi : v);
}

// Adds delta to remainder and takes the whole part toward zero out of it.
double take_whole(double& remainder, double delta) {
    // A remainder of 0.6 and a delta of 0.7 make 1.3: 1 is returned and 0.3 kept. With -0.5 and
    // -0.7 the result is -1, and -0.2 is kept.
    const double sum = remainder + delta;
    const double whole = std::trunc(sum);
    remainder = sum - whole;
    return whole;
}

// Calling an empty std::function throws, so members a sink leaves unset are skipped.
template <class F, class... A> void call(const F& f, A&&... a) {
    if (f) f(std::forward<A>(a)...);
}

} // namespace

std::optional<std::uint32_t> key_keysym(std::string_view name) {
    for (const auto& [key, sym] : kKeys)
        if (key == name) return sym;
    return std::nullopt;
}

std::u32string scalar_values(std::string_view utf8_text) {
    // The loop below checks nothing itself; it relies on this step having replaced malformed
    // sequences.
    const std::string text = utf8::lossy(utf8_text);
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length and the top bits, and each following byte adds six more.
        // For E2 82 AC, n is 3 and v goes 0x2, 0x82, 0x20AC.
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n && i + k < text.size(); ++k)
            v = (v << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(v);
        i += n;
    }
    return out;
}

void handle_input(const InputSink& sink, std::string_view type, const Json& message,
                  Remainders& r) {
    if (type == "key") {
        if (auto sym = key_keysym(text_of(message, "key"))) call(sink.key, *sym);
    } else if (type == "move") {
        // Both remainders are updated even when nothing is sent, so slow movement adds up: three
        // messages with dx 0.4 send nothing, nothing, then 1, leaving about 0.2.
        const double dx = take_whole(r.x, number_of(message, "dx"));
        const double dy = take_whole(r.y, number_of(message, "dy"));
        if (dx != 0 || dy != 0) call(sink.move, clamp32(dx), clamp32(dy));
    } else if (type == "text") {
        auto text = scalar_values(text_of(message, "text"));
        if (!text.empty()) call(sink.text, std::move(text));
    } else if (type == "click") {
        const std::string button = text_of(message, "button");
        // A missing or unknown button counts as left.
        call(sink.click, button == "right" ? 3 : button == "middle" ? 2 : 1);
    } else if (type == "scroll") {
        // X has no part of a notch: whole notches go, the rest waits for the next scroll.
        r.wheel += number_of(message, "dy") * 120;
        // A dy of 0.5 adds 60 units and sends nothing; a second one reaches 120, sends one notch
        // and leaves 0.
        const double notches = std::trunc(r.wheel / 120);
        r.wheel -= notches * 120;
        if (notches != 0) call(sink.wheel, clamp32(notches));
    } else if (type == "button") {
        const std::string action = text_of(message, "action");
        for (auto known : kActions)
            if (known == action) {
                // One message stands for a whole press, so the down event is followed at once by
                // its release.
                call(sink.event, names::event::remoteButton,
                     Json{{"action", action}, {"down", true}});
                call(sink.event, names::event::remoteButton,
                     Json{{"action", action}, {"down", false}});
                break;
            }
    } else {
        for (auto screen : kScreenTypes)
            if (screen == type) {
                // The message is const, so "t" is set on a copy, making the event carry the same
                // type that was matched here.
                Json copy = message;
                copy["t"] = std::string(type);
                call(sink.event, names::event::companionInput, std::move(copy));
                break;
            }
    }
}

InputSink desktop_input() {
    InputSink sink;
    sink.key = [](std::uint32_t sym) { platform::inject::tap_keysym(sym); };
    sink.text = [](std::u32string text) { platform::inject::type_text(text); };
    sink.move = [](int dx, int dy) { platform::inject::move_by(dx, dy); };
    sink.click = [](int button) { platform::inject::click(button); };
    sink.wheel = [](int notches) { platform::inject::wheel(notches); };
    sink.event = [](std::string_view name, Json value) { bridge::emit(name, std::move(value)); };
    return sink;
}

} // namespace vt::companion
