// The pad mapping, the keyboard and the hot keys on fake readings, then SDL's virtual joysticks
// through the back-end (the same SDL the player links).
#include "../support/logged_folder.h"
#include "input/input.h"
#include "log/log.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace input = vt::retro_player::input;
namespace fs = std::filesystem;
using Clock = input::Clock;
using std::chrono::milliseconds;

// These index PadReading::buttons in the order of SDL's game controller buttons, from A at 0 to
// the right of the D-pad at 14, which is why the virtual pads below declare 15 buttons. They name
// places on the pad, not what the game receives.
enum : std::size_t {
    kA,
    kB,
    kX,
    kY,
    kBack,
    kGuide,
    kStart,
    kLeftStick,
    kRightStick,
    kLeftShoulder,
    kRightShoulder,
    kUp,
    kDown,
    kLeft,
    kRight
};
// One bit per button id from the enum below. Its sixteen ids, 0 to 15, just fill the 16-bit mask:
// bit(B) is 1 and bit(R3) is 0x8000.
constexpr std::uint16_t bit(int id) {
    return static_cast<std::uint16_t>(1u << id);
}
// Libretro's joypad ids, in its order, so the values must not be rearranged. They are also the
// numbers a remap setting uses. With the default layout the pad's kA gives B and its kB gives A,
// so the two enums must not be mixed.
enum : int { B, Y, Select, Start, Up, Down, Left, Right, A, X, L, R, L2, R2, L3, R3 };

// Slots that aren't listed stay empty, which the mapping takes as no pad there. An empty list
// therefore means that nothing is plugged in.
input::PadReadings pads(std::initializer_list<std::pair<std::size_t, input::PadReading>> players) {
    input::PadReadings r;
    for (const auto& [slot, reading] : players)
        r.players[slot] = reading;
    return r;
}
// The axes stay at rest, so a test that needs a stick or a trigger sets it afterwards.
input::PadReading pressing(std::initializer_list<std::size_t> buttons) {
    input::PadReading p;
    for (const std::size_t b : buttons)
        p.buttons[b] = true;
    return p;
}

// The back-end is never opened: readings, keys and times go straight into map(), so these tests
// need neither SDL nor a device. The returned state remembers earlier frames, which makes the
// order of map() calls part of each test.
input::InputState state(const vt::retro_common::TextMap& settings = {}) {
    return input::InputState(input::read_settings(settings), input::PadBackend());
}

// A fixed instant, from which holds of several seconds are reckoned by adding to it and not by
// sleeping.
const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);

// The expected values fit a magnitude divided by 32768, rescaled from the deadzone's edge to 1,
// then multiplied by 32767 and cut to a whole number. For 16384 at 0.2: 0.5 less 0.2 is 0.3, over
// 0.8 is 0.375, which gives 12287. -32768 comes out as -32767, so negating a result can't
// overflow, and 6553 is just under 0.2 and gives 0.
TEST(PadMapping, DeadzoneTable) {
    struct Case {
        float deadzone;
        std::int16_t in, out;
    };
    for (const Case& c : {Case{0, 32767, 32766}, Case{0, -32768, -32767}, Case{0, 16384, 16383},
                          Case{0, 0, 0}, Case{0.2f, 6553, 0}, Case{0.2f, 16384, 12287},
                          Case{0.2f, 32767, 32765}, Case{0.2f, -32768, -32767}})
        EXPECT_EQ(input::apply_deadzone(c.in, c.deadzone), c.out) << c.deadzone << " " << c.in;
}

// A finite number out of range is clamped: a deadzone of 1.5 becomes 0.9 and a threshold of -1
// becomes 0. Text that isn't a finite number, including the overflowing 1e999, gives the default
// instead, which is 0 for the deadzone and 0.5 for the threshold.
TEST(PadMapping, SettingsMendedAndClamped) {
    struct Case {
        const char* deadzone;
        const char* threshold;
        float want_deadzone, want_threshold;
    };
    for (const Case& c :
         {Case{"1.5", "-1", 0.9f, 0}, Case{"0.25", "0.7", 0.25f, 0.7f}, Case{"nan", "inf", 0, 0.5f},
          Case{"-inf", "NaN", 0, 0.5f}, Case{"1e999", "x", 0, 0.5f}, Case{"", " ", 0, 0.5f}}) {
        const auto s = input::read_settings(
            {{"input_analog_deadzone", c.deadzone}, {"input_axis_threshold", c.threshold}});
        EXPECT_EQ(s.deadzone, c.want_deadzone) << c.deadzone;
        EXPECT_EQ(s.axis_threshold, c.want_threshold) << c.threshold;
    }
    // Modes run from 0 to 4. A fraction is cut off, so 2.9 is 2, but a number out of range turns
    // the mode off: 5 becomes 0 and is not clamped to 4.
    const auto modes = input::read_settings({{"input_player1_analog_dpad_mode", "2.9"},
                                             {"input_player2_analog_dpad_mode", "-1"},
                                             {"input_player3_analog_dpad_mode", "5"},
                                             {"input_player4_analog_dpad_mode", "4"}});
    EXPECT_EQ(modes.dpad_modes, (std::array<std::uint8_t, 4>{2, 0, 0, 4}));
}

// The result has three outcomes: no value when neither setting is there, Unbound when a setting is
// there but names nothing usable, and otherwise a binding. The axis counts only when the button is
// absent or "nul".
TEST(PadMapping, ManualBindings) {
    using input::AxisBinding;
    using input::ButtonBinding;
    using input::Unbound;
    using O = std::optional<std::string>;
    struct Case {
        O btn, axis;
        std::optional<input::PadBinding> want;
    };
    // Button numbers in the settings are not indexes into the enum above: "7" is Back, which is 4
    // there. An axis binding's flag is true for the positive side of the reading. Sticks' vertical
    // axes are turned round, so "+3" gives false, and "-5" gives true because a trigger reads
    // positive when pulled. "+10" must not be taken for axis 1 by its first digit.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {"nul", "+1", AxisBinding{1, false}}, // left stick up: the reading's negative y
        {"nul", "-1", AxisBinding{1, true}},
        {"10", std::nullopt, Unbound{}},
        {"3", "+0", ButtonBinding{kY}}, // the button decides
        {"7", std::nullopt, ButtonBinding{kBack}},
        {"h0left", std::nullopt, ButtonBinding{kLeft}},
        {std::nullopt, "-5", AxisBinding{5, true}},
        {std::nullopt, "+0", AxisBinding{0, true}},
        {std::nullopt, "+3", AxisBinding{3, false}},
        {std::nullopt, "+6", Unbound{}},
        {std::nullopt, "+10", Unbound{}},
        {"nul", std::nullopt, Unbound{}},
        {std::nullopt, "1", Unbound{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(input::manual_binding(c.btn, c.axis), c.want)
            << c.btn.value_or("-") << " " << c.axis.value_or("-");

    // Under "auto" the button setting is ignored. It would show if it were used, since "0" is kA
    // and the default for A is kB.
    EXPECT_EQ(input::read_bindings({{"vt_controller", "auto"}, {"input_player1_a_btn", "0"}}),
              input::default_bindings());
    // Manual settings are laid over the defaults one button at a time, so B, which isn't
    // mentioned, keeps its own. Here A and B both end up on kA, which is allowed.
    const auto manual = input::read_bindings({{"vt_controller", "manual"},
                                              {"input_player1_a_btn", "0"},
                                              {"input_player1_up_btn", "nul"},
                                              {"input_player1_up_axis", "+1"}});
    EXPECT_EQ(manual[A], input::PadBinding(ButtonBinding{kA}));
    EXPECT_EQ(manual[Up], input::PadBinding(AxisBinding{1, false}));
    EXPECT_EQ(manual[B], input::default_bindings()[B]);
}

TEST(PadMapping, LayoutKeyboardAndAxes) {
    // The layout is set with player 1's keys, yet the pad below sits in slot 1, that is player 2:
    // one manual layout serves that pad too.
    auto in = state({{"vt_controller", "manual"},
                     {"input_player1_up_btn", "nul"},
                     {"input_player1_up_axis", "+1"}});
    input::KeyTable keys{};
    keys[0x5A] = keys[0x57] = 1; // Z is B, W is R: player 1 even without a pad
    auto reading = pressing({kB, kRightShoulder});
    reading.axes[1] = -20000; // the stick up, past 16384
    reading.axes[4] = 16385;  // the left trigger, just past
    // The keyboard feeds port 0 and the pad port 1, and neither leaks into the other. With the
    // default threshold of 0.5, an axis counts as pressed beyond 16384.
    auto frame = in.map(pads({{1, reading}}), keys, t0);
    EXPECT_EQ(frame.buttons[0], bit(B) | bit(R));
    EXPECT_EQ(frame.buttons[1], bit(A) | bit(R) | bit(Up) | bit(L2));
    // The frame carries both forms of a stick: analog after the deadzone's scaling, -19999 here,
    // and raw_sticks as read.
    EXPECT_EQ(frame.analog[1][1], input::apply_deadzone(-20000, 0));
    EXPECT_EQ(frame.raw_sticks[1][1], -20000);
}

// Back with the right trigger is fast forward. The two are withheld from port 0, while another
// player's buttons pass as usual in the same frame.
TEST(PadMapping, HotKeysAndTheirMasks) {
    auto in = state();
    auto back_rt = pressing({kBack});
    back_rt.axes[5] = 30000;
    auto frame = in.map(pads({{0, back_rt}, {2, pressing({kA})}}), {}, t0);
    EXPECT_TRUE(frame.fast_forward_held);
    EXPECT_FALSE(frame.rewind_held);
    EXPECT_EQ(frame.buttons[0] & (bit(Select) | bit(R2)), 0); // the combination stays ours
    EXPECT_EQ(frame.buttons[2], bit(B));
    // Back has now been down for five seconds, well past the three that would quit.
    frame = in.map(pads({{0, back_rt}}), {}, t0 + std::chrono::seconds(5));
    EXPECT_FALSE(frame.quit_held); // no quit hold while a trigger is pulled

    input::KeyTable keys{};
    keys[0x52] = keys[0x45] = keys[0x20] = keys[0x72] = 1; // R, E, Space, F3
    // The held flags follow the key for as long as it is down, whereas the toggled ones are true
    // just in the frame where it goes down. The same table is mapped twice to tell them apart.
    frame = in.map({}, keys, t0);
    EXPECT_TRUE(frame.rewind_held && frame.slow_motion_held);
    EXPECT_TRUE(frame.fast_forward_toggled && frame.stats_toggled);
    frame = in.map({}, keys, t0);
    EXPECT_FALSE(frame.fast_forward_toggled || frame.stats_toggled); // edges only
    EXPECT_TRUE(frame.rewind_held);
}

// Back alone for 3000 ms reports a quit in one frame and then no more until the hold is broken.
// The times decide it, not the number of frames.
TEST(PadMapping, QuitHoldOncePerHold) {
    auto in = state();
    const auto back = pads({{0, pressing({kBack})}});
    // Each call maps a frame into the same state, so the times must rise from call to call.
    const auto held_for = [&](int ms) { return in.map(back, {}, t0 + milliseconds(ms)); };
    EXPECT_FALSE(held_for(0).quit_held);
    const auto frame = held_for(2999);
    EXPECT_FALSE(frame.quit_held);
    EXPECT_EQ(frame.buttons[0], bit(Select)); // Select still reaches the game
    EXPECT_TRUE(held_for(3000).quit_held);
    EXPECT_FALSE(held_for(3016).quit_held);
    EXPECT_FALSE(held_for(9000).quit_held);
    in.map({}, {}, t0 + milliseconds(9016)); // released
    // The second hold is counted from this frame, the first one with Back down again, so it is due
    // at 13000 and not earlier.
    EXPECT_FALSE(held_for(10000).quit_held);
    EXPECT_TRUE(held_for(13000).quit_held);
    in.map(pads({{0, pressing({kBack, kStart})}}), {}, t0 + milliseconds(13016)); // Start ends it
    // Back alone starts a new count at 14000 at the earliest, which makes 16999 one millisecond
    // short.
    EXPECT_FALSE(held_for(14000).quit_held);
    EXPECT_FALSE(held_for(16999).quit_held);
}

// The menu opens on a press, never on a button that was already down: the state must first have
// seen a frame with nothing held.
TEST(PadMapping, MenuEdgeAndLatch) {
    auto in = state();
    const auto guide = pads({{0, pressing({kGuide})}});
    EXPECT_FALSE(in.map(guide, {}, t0).menu_pressed); // held from the start: not yet
    EXPECT_FALSE(in.map({}, {}, t0).menu_pressed);
    EXPECT_TRUE(in.map(guide, {}, t0).menu_pressed);
    // Back and Start make the combination even when they are on two different pads.
    const auto split = pads({{0, pressing({kBack})}, {1, pressing({kStart})}});
    EXPECT_FALSE(in.map(split, {}, t0).menu_pressed); // the combination never went up
    in.map({}, {}, t0);
    EXPECT_TRUE(in.map(split, {}, t0).menu_pressed);
    EXPECT_FALSE(in.map(split, {}, t0).menu_pressed);
    input::KeyTable browser_back{};
    browser_back[0xA6] = 1;
    in.map({}, {}, t0);
    EXPECT_TRUE(in.map({}, browser_back, t0).menu_pressed);

    // A held at a resume stays silent until it is released once.
    const auto a = pads({{0, pressing({kB})}});
    // latch() notes what is down at this moment. The pad's kB is A in the default layout, hence
    // bit(A) once it has been released and pressed again.
    in.latch(a, {});
    EXPECT_EQ(in.map(a, {}, t0).buttons[0], 0);
    EXPECT_EQ(in.map({}, {}, t0).buttons[0], 0);
    EXPECT_EQ(in.map(a, {}, t0).buttons[0], bit(A));
}

// Two steps are checked together: turning the left stick into D-pad presses, then remapping
// buttons. The remap values are libretro ids, so "0" sends A to B, and "-1" drops a button.
TEST(PadMapping, AnalogDpadAndRemap) {
    const auto settings = input::read_settings({{"input_player1_analog_dpad_mode", "1"},
                                                {"input_player2_analog_dpad_mode", "3"},
                                                {"input_player2_btn_a", "0"},
                                                {"input_player2_btn_b", "-1"}});
    input::PadFrame frame;
    frame.raw_sticks[0] = {-32768, 0, 0, 0};
    frame.analog[0] = {-32767, 0, 1000, 0};
    frame.raw_sticks[1] = {0, 20000, 0, 0};
    frame.analog[1] = {0, 19999, 0, 0};
    frame.buttons[1] = bit(A) | bit(B);

    // The last argument tells, port by port, whether the core reads the sticks. The remap works
    // from the buttons as they were: the B made from A survives although B itself is dropped.
    auto got = input::apply_analog_dpad(settings, frame, {false, true, false, false});
    EXPECT_EQ(got.buttons[0], bit(Left));
    EXPECT_EQ(got.axes[0], (std::array<std::int16_t, 4>{0, 0, 1000, 0})); // the left stick centred
    EXPECT_EQ(got.buttons[1], bit(Down) | bit(B)); // A presses B, B does nothing
    EXPECT_EQ(got.axes[1][1], 0); // mode 3 applies though the core reads the sticks

    // The same frame is used again, so the call must leave its argument as it was.
    got = input::apply_analog_dpad(settings, frame, {true, true, false, false});
    EXPECT_EQ(got.buttons[0], 0); // mode 1 stops once the core reads port 0's sticks
    EXPECT_EQ(got.axes[0][0], -32767);
}

// SDL's virtual game controllers, attached in this process.
class VirtualPads : public vt::player_test::LoggedFolder {
  protected:
    VirtualPads() : LoggedFolder("vt-pads") {}
    void SetUp() override {
        LoggedFolder::SetUp();
        // A fatal assertion in the base's SetUp() leaves that function alone, so without this
        // check the pads would be opened after a failed start.
        if (HasFatalFailure()) return;
        backend_ = input::PadBackend::open();
        ASSERT_TRUE(backend_.usable()) << log_text();
    }
    // Order matters. Handles are closed before their devices go, and index 0 is detached
    // repeatedly because the rest move down. The back-end is a member that would outlive
    // SDL_Quit(), so it is replaced by an empty one while SDL is still running.
    void TearDown() override {
        for (SDL_Joystick* j : handles_)
            SDL_JoystickClose(j);
        while (SDL_NumJoysticks() > 0)
            SDL_JoystickDetachVirtual(0);
        backend_ = input::PadBackend();
        SDL_Quit();
        LoggedFolder::TearDown();
    }
    // SDL hands back desc.userdata as `user`, which is this fixture's rumbles_. Returning 0 tells
    // SDL that the pad took the rumble.
    static int on_rumble(void* user, Uint16 low, Uint16 high) {
        static_cast<std::vector<std::pair<int, int>>*>(user)->emplace_back(low, high);
        return 0;
    }
    // Returns the instance id, which stays with the device. The index from
    // SDL_JoystickAttachVirtualEx() shifts when an earlier joystick goes.
    SDL_JoystickID attach(const char* name) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = 15;
        desc.name = name;
        desc.userdata = &rumbles_;
        desc.Rumble = on_rumble;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        // The handle stays open until TearDown(): handle() finds joysticks by instance id among
        // the open ones, and the virtual buttons and axes are set through it.
        SDL_Joystick* handle = SDL_JoystickOpen(index);
        handles_.push_back(handle);
        return SDL_JoystickInstanceID(handle);
    }
    void detach(SDL_JoystickID id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) {
                SDL_JoystickDetachVirtual(i);
                return;
            }
        ADD_FAILURE() << "no joystick " << id;
    }
    SDL_Joystick* handle(SDL_JoystickID id) { return SDL_JoystickFromInstanceID(id); }

    input::PadBackend backend_;
    std::vector<SDL_Joystick*> handles_;
    std::vector<std::pair<int, int>> rumbles_;
};

// All five are attached before the first read, so one scan fills the slots in order and leaves the
// fifth waiting, unlogged.
TEST_F(VirtualPads, FiveFillFourSlotsAndUnpluggedOnesFreeTheirs) {
    std::vector<SDL_JoystickID> ids;
    for (const char* name : {"Pad One", "Pad Two", "Pad Three", "Pad Four", "Pad Five"})
        ids.push_back(attach(name));
    SDL_JoystickSetVirtualButton(handle(ids[1]), SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualAxis(handle(ids[1]), SDL_CONTROLLER_AXIS_LEFTY, -32768);
    auto r = backend_.read(t0);
    for (std::size_t i = 0; i < 4; ++i)
        ASSERT_TRUE(r.players[i]) << i << "\n" << log_text();
    EXPECT_TRUE(r.players[1]->buttons[kStart]);
    EXPECT_EQ(r.players[1]->axes[1], -32768);
    for (const char* line : {"input: player 1 is Pad One", "input: player 4 is Pad Four"})
        EXPECT_NE(log_text().find(line), std::string::npos) << line;
    EXPECT_EQ(log_text().find("Pad Five"), std::string::npos);

    detach(ids[1]);
    // Slots are looked over about once a second by the time passed in, so a pad can be gone for a
    // while before its slot shows it.
    r = backend_.read(t0 + milliseconds(500)); // no scan yet: the slot is still filled
    EXPECT_TRUE(r.players[1]);
    EXPECT_EQ(log_text().find("unplugged"), std::string::npos);
    r = backend_.read(t0 + milliseconds(1000));
    EXPECT_NE(log_text().find("input: player 2 controller unplugged"), std::string::npos);
    EXPECT_FALSE(r.player1_unplugged);
    // The waiting fifth pad takes the lowest free slot in the same scan.
    EXPECT_TRUE(r.players[1]);
    EXPECT_NE(log_text().find("input: player 2 is Pad Five"), std::string::npos) << log_text();

    detach(ids[0]);
    // No pad is waiting this time, so slot 0 stays empty. The flag is for player 1 alone: losing
    // player 2 above didn't set it.
    r = backend_.read(t0 + milliseconds(2000));
    EXPECT_TRUE(r.player1_unplugged);
    EXPECT_FALSE(r.players[0]);
    attach("Pad Six");
    r = backend_.read(t0 + milliseconds(3000));
    EXPECT_TRUE(r.players[0]);
    EXPECT_NE(log_text().find("input: player 1 is Pad Six"), std::string::npos);
}

// SDL passes a rumble to the pad only when the strengths change and ends it itself when its
// 200 ms run out, so what the pad sees shows whether the player renews it every frame.
TEST_F(VirtualPads, RumbleRenewedEachFrameThenOneStop) {
    attach("Rumbler");
    // The pad needs a slot before it can rumble, and strengths are given by slot.
    backend_.read(t0);
    std::array<std::array<std::uint16_t, 2>, 4> strengths{};
    // `send` false stands for a player that still reads its pads but no longer sends strengths.
    // The sleeps are real because SDL times the rumble by its own clock, not by t0.
    const auto frames = [&](int count, bool send) {
        for (int frame = 0; frame < count; ++frame) {
            if (send) backend_.rumble(strengths);
            backend_.read(t0);
            std::this_thread::sleep_for(milliseconds(16));
        }
    };
    strengths[0] = {65535, 0};
    // 25 frames of 16 ms are twice SDL's 200 ms, so a rumble sent once would already show its stop
    // here.
    frames(25, true); // 400 ms: renewed, never run out
    EXPECT_EQ(rumbles_, (std::vector<std::pair<int, int>>{{65535, 0}}));
    strengths[0] = {0, 0};
    frames(3, true); // one stop, then nothing to send
    EXPECT_EQ(rumbles_, (std::vector<std::pair<int, int>>{{65535, 0}, {0, 0}}));

    strengths[0] = {65535, 0};
    frames(1, true);
    // 20 frames of 16 ms make 320 ms, long enough for the 200 ms to run out, and the last {0, 0}
    // is SDL's own stop.
    frames(20, false); // frames stop (a pause): it dies out by itself after 200 ms
    EXPECT_EQ(rumbles_, (std::vector<std::pair<int, int>>{{65535, 0}, {0, 0}, {65535, 0}, {0, 0}}));
}

} // namespace
