// The pads on SDL2's own virtual game controllers, inside the test process: SDL's
// game-controller path end to end, each button and axis to its XInput bit and value.
#include "platform/pads.h"

#include "virtual_pad.h"

#include <SDL.h>

#include <gtest/gtest.h>

namespace vt::platform {
namespace {

// Feeds made-up input to SDL's virtual controllers and checks the PadState that comes out of Pads.
// A test sets buttons and axes through the joystick handle, and nothing is seen until the next
// update, which read does before it takes the state of index 0. SetUp therefore updates twice:
// once to start SDL, so that a controller can be attached, and once more to have the new one
// picked up.
class VirtualPads : public testing::Test {
  protected:
    void SetUp() override {
        pads = make_pads();
        pads->update(); // SDL starts on the pads' thread: this one
        const int index = attach_virtual_controller("Test controller");
        ASSERT_GE(index, 0) << SDL_GetError();
        stick = SDL_JoystickOpen(index);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
        pads->update();
    }
    void TearDown() override {
        // Null when SetUp stopped early or the test has already removed the controller itself.
        if (stick) detach_virtual_controller(stick);
        pads.reset();
    }
    PadState read() {
        pads->update();
        // A missing pad reads as all buttons down, which equals neither the idle state nor a
        // single bit, so a lost controller fails the test and can't pass for an idle one.
        return pads->state(0).value_or(PadState{.buttons = 0xFFFF});
    }

    std::unique_ptr<Pads> pads;
    SDL_Joystick* stick = nullptr;
};

TEST_F(VirtualPads, EachButtonIsItsBit) {
    ASSERT_EQ(pads->connected(), 1);
    const std::pair<SDL_GameControllerButton, std::uint16_t> buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, pad_button::a},
        {SDL_CONTROLLER_BUTTON_B, pad_button::b},
        {SDL_CONTROLLER_BUTTON_X, pad_button::x},
        {SDL_CONTROLLER_BUTTON_Y, pad_button::y},
        {SDL_CONTROLLER_BUTTON_BACK, pad_button::back},
        {SDL_CONTROLLER_BUTTON_GUIDE, pad_button::guide},
        {SDL_CONTROLLER_BUTTON_START, pad_button::start},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, pad_button::left_thumb},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, pad_button::right_thumb},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, pad_button::left_shoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, pad_button::right_shoulder},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, pad_button::dpad_up},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, pad_button::dpad_down},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, pad_button::dpad_left},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, pad_button::dpad_right},
    };
    EXPECT_EQ(read(), PadState{});
    for (const auto& [button, bit] : buttons) {
        SDL_JoystickSetVirtualButton(stick, button, SDL_PRESSED);
        // Compares the whole mask, so a button that also set a neighbour's bit would fail. Each is
        // released before the next for the same reason.
        EXPECT_EQ(read().buttons, bit) << SDL_GameControllerGetStringForButton(button);
        SDL_JoystickSetVirtualButton(stick, button, SDL_RELEASED);
    }
    EXPECT_EQ(read().buttons, 0);
}

TEST_F(VirtualPads, SticksGrowUpwardsAndTriggersAreBytes) {
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTX, 12345);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, 12345);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTY, -32768);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // A virtual controller's trigger spans the whole axis, resting at -32768: 0 is half way.
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    const PadState s = read();
    EXPECT_EQ(s.thumb_lx, 12345);
    EXPECT_EQ(s.thumb_ly, -12345) << "SDL's down is XInput's up";
    EXPECT_EQ(s.thumb_rx, -32768);
    // Turning -32768 round gives 32768, one more than 16 bits with a sign can hold, so the value
    // stops at 32767.
    EXPECT_EQ(s.thumb_ry, 32767) << "pushed fully up";
    EXPECT_EQ(s.left_trigger, 255);
    // Half way along the axis is half of 255, rounded down.
    EXPECT_EQ(s.right_trigger, 127);
}

TEST_F(VirtualPads, TheEarliestControllersAreTheLowestIndexesAndAGoneOneIsDropped) {
    const int second = attach_virtual_controller("Test controller");
    ASSERT_GE(second, 0);
    SDL_Joystick* other = SDL_JoystickOpen(second);
    SDL_JoystickSetVirtualButton(other, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
    pads->update();
    EXPECT_EQ(pads->connected(), 2);
    // The first controller stays idle and only the second holds B, so the buttons tell which
    // controller sits at which index.
    EXPECT_EQ(pads->state(0)->buttons, 0);
    EXPECT_EQ(pads->state(1)->buttons, pad_button::b);
    EXPECT_FALSE(pads->state(2));

    // Taken before the close, after which the handle can't be used. The instance id stays with its
    // controller, while device indexes shift as others come and go.
    const SDL_JoystickID first = SDL_JoystickInstanceID(stick);
    SDL_JoystickClose(stick);
    // Keeps TearDown from detaching a controller that is already gone.
    stick = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == first) SDL_JoystickDetachVirtual(i);
    pads->update();
    EXPECT_EQ(pads->connected(), 1);
    EXPECT_EQ(pads->state(0)->buttons, pad_button::b) << "the other one is index 0 now";
    SDL_JoystickClose(other);
    // With the first one detached, the remaining controller has moved to device index 0.
    SDL_JoystickDetachVirtual(0);
}

} // namespace
} // namespace vt::platform
