#include "platform/pads.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace vt::platform {
namespace {

struct ButtonBit {
    SDL_GameControllerButton button;
    std::uint16_t bit;
};

constexpr ButtonBit kButtons[] = {
    {SDL_CONTROLLER_BUTTON_DPAD_UP, pad_button::dpad_up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, pad_button::dpad_down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, pad_button::dpad_left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, pad_button::dpad_right},
    {SDL_CONTROLLER_BUTTON_START, pad_button::start},
    {SDL_CONTROLLER_BUTTON_BACK, pad_button::back},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, pad_button::left_thumb},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, pad_button::right_thumb},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, pad_button::left_shoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, pad_button::right_shoulder},
    {SDL_CONTROLLER_BUTTON_GUIDE, pad_button::guide},
    {SDL_CONTROLLER_BUTTON_A, pad_button::a},
    {SDL_CONTROLLER_BUTTON_B, pad_button::b},
    {SDL_CONTROLLER_BUTTON_X, pad_button::x},
    {SDL_CONTROLLER_BUTTON_Y, pad_button::y},
};

// SDL's Y axes grow downwards, XInput's upwards; -32768 has no positive twin.
std::int16_t upwards(Sint16 v) {
    return static_cast<std::int16_t>(std::clamp(-static_cast<int>(v), -32768, 32767));
}

std::uint8_t trigger(Sint16 v) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(v), 0, 32767) * 255 / 32767);
}

class SdlPads final : public Pads {
  public:
    ~SdlPads() override {
        for (auto& open : open_)
            SDL_GameControllerClose(open.controller);
        if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    void update() override {
        if (!started_ && !start()) return;
        SDL_GameControllerUpdate();
        // Controllers that went away, then the ones that came. SDL's device list is read every
        // turn, but only a device not seen before is asked whether it is a game controller (a
        // look-up through SDL's mappings, most of a turn's cost when done each time).
        const auto gone = std::erase_if(open_, [](const Open& o) {
            if (SDL_GameControllerGetAttached(o.controller)) return false;
            SDL_GameControllerClose(o.controller);
            return true;
        });
        bool came = false;
        const int n = SDL_NumJoysticks();
        present_.clear();
        for (int i = 0; i < n; ++i) {
            const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
            present_.push_back(id);
            if (std::find(seen_.begin(), seen_.end(), id) != seen_.end()) continue;
            seen_.push_back(id);
            if (!SDL_IsGameController(i)) continue;
            if (SDL_GameController* c = SDL_GameControllerOpen(i)) {
                open_.push_back({id, c});
                came = true;
            }
        }
        // Instance ids are never reused: forget the ones no longer listed.
        std::erase_if(seen_, [this](SDL_JoystickID id) {
            return std::find(present_.begin(), present_.end(), id) == present_.end();
        });
        if (gone == 0 && !came) return;
        // The lowest instance ids first: the controllers connected earliest.
        std::sort(open_.begin(), open_.end(),
                  [](const Open& a, const Open& b) { return a.id < b.id; });
        connected_ = static_cast<int>(std::min<std::size_t>(open_.size(), 4));
    }

    std::optional<PadState> state(int index) override {
        if (index < 0 || index >= connected_.load() ||
            static_cast<std::size_t>(index) >= open_.size())
            return std::nullopt;
        SDL_GameController* c = open_[static_cast<std::size_t>(index)].controller;
        PadState s;
        for (const auto& b : kButtons)
            if (SDL_GameControllerGetButton(c, b.button)) s.buttons |= b.bit;
        s.thumb_lx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
        s.thumb_ly = upwards(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        s.thumb_rx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
        s.thumb_ry = upwards(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
        s.left_trigger = trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
        s.right_trigger = trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
        return s;
    }

    int connected() const override { return connected_.load(); }

  private:
    bool start() {
        // Read while another program is in front too (the pad thread decides what counts), and
        // leave the program's signals to the program.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
        // Nothing drains SDL's event queue here: the state is read after each update, so the
        // events are never made (a queue nobody reads would fill up and stay full).
        if (started_) {
            SDL_JoystickEventState(SDL_IGNORE);
            SDL_GameControllerEventState(SDL_IGNORE);
        }
        return started_;
    }

    struct Open {
        SDL_JoystickID id;
        SDL_GameController* controller;
    };
    bool started_ = false; // pad thread only, like open_
    std::vector<Open> open_;
    std::vector<SDL_JoystickID> seen_;    // the devices already asked, pad thread only
    std::vector<SDL_JoystickID> present_; // this turn's device list, kept for its storage
    std::atomic<int> connected_{0};
};

} // namespace

std::unique_ptr<Pads> make_pads() {
    return std::make_unique<SdlPads>();
}

Pads& Pads::shared() {
    static Pads* pads = make_pads().release(); // read until the process ends
    return *pads;
}

} // namespace vt::platform
