// The pad thread as the core runs it (remotes::start_xinput_thread: SDL2's game controllers, the
// real clock) on SDL2's own virtual game controller, plugged in, held and unplugged by the test
// while the thread reads it: the "padConnected", "pad" and "padScroll" events it posts and its
// log lines. Each test starts the thread, so each runs in a process of its own.
#include "dispatch/bridge.h"
#include "remotes/pad_poll.h"
#include "remotes/registry.h"
#include "support/capture.h"

#include "virtual_pad.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace vt::remotes {
namespace {

using namespace std::chrono_literals;

struct Event {
    std::string name;
    Json value;
};

class SdlPadThread : public testing::Test {
  protected:
    void SetUp() override {
        unsetenv("DISPLAY"); // the interface's focus report decides: in front until told
        bridge::set_poster(&test::Capture::post);
        bridge::set_port(1);
        test::Capture::instance().accept(true);
        shared().log = [this](std::string_view line) {
            std::lock_guard lock(m);
            lines.emplace_back(line);
        };
        // The test's own hold on SDL's joysticks, for the virtual controller; the pad thread
        // starts the game-controller subsystem on its own.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        start_xinput_thread();
        std::this_thread::sleep_for(200ms); // its first scan, with no controller
    }

    int plug() {
        const int index = platform::attach_virtual_controller("Test controller");
        stick = SDL_JoystickOpen(index);
        return index;
    }
    void unplug() {
        platform::detach_virtual_controller(stick);
        stick = nullptr;
    }
    void press(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(stick, b, down ? SDL_PRESSED : SDL_RELEASED);
    }

    // The events posted so far, in order.
    std::vector<Event> events() {
        std::vector<Event> out;
        for (const auto& text : test::Capture::instance().texts()) {
            const Json m = Json::parse(text);
            out.push_back({m["n"].get<std::string>(), m["v"]});
        }
        return out;
    }
    // Waits until an event named `name` with `value` (when given) arrived.
    bool wait_event(std::string_view name, const Json& value = nullptr,
                    std::chrono::milliseconds limit = 3s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            for (const auto& e : events())
                if (e.name == name && (value.is_null() || e.value == value)) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    std::vector<std::string> logged() {
        std::lock_guard lock(m);
        return lines;
    }

    SDL_Joystick* stick = nullptr;
    std::mutex m;
    std::vector<std::string> lines;
};

TEST_F(SdlPadThread, APlugInIsAnnouncedAndAHeldDPadRepeatsThenReleases) {
    ASSERT_GE(plug(), 0) << SDL_GetError();
    // Found by the once-a-second rescan, after the first scan: announced.
    ASSERT_TRUE(wait_event("padConnected", Json{{"name", "Xbox controller"}}, 2500ms));
    EXPECT_EQ(logged(), std::vector<std::string>{"xinput: controller 0 connected"});

    test::Capture::instance().clear();
    press(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    std::this_thread::sleep_for(600ms);
    press(SDL_CONTROLLER_BUTTON_DPAD_UP, false);
    ASSERT_TRUE(wait_event("pad", Json{{"button", "up"}, {"down", false}, {"repeat", false}}));
    const auto seen = events();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front().value, (Json{{"button", "up"}, {"down", true}, {"repeat", false}}));
    // 600 ms held: the first repeat at 320 ms, then one every 105 ms: two or three of them.
    for (std::size_t i = 1; i + 1 < seen.size(); ++i)
        EXPECT_EQ(seen[i].value, (Json{{"button", "up"}, {"down", true}, {"repeat", true}}));
    EXPECT_GE(seen.size() - 2, 2u);
    EXPECT_LE(seen.size() - 2, 3u);
}

TEST_F(SdlPadThread, TheRightStickScrollsAtMostEvery16MsAndAnUnplugReleasesWhatIsHeld) {
    ASSERT_GE(plug(), 0) << SDL_GetError();
    ASSERT_TRUE(wait_event("padConnected", nullptr, 2500ms));
    test::Capture::instance().clear();

    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTY, -16384); // pushed half up
    std::this_thread::sleep_for(200ms);
    SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_RIGHTY, 0);
    std::this_thread::sleep_for(50ms);
    const auto scrolls = events();
    ASSERT_FALSE(scrolls.empty());
    for (const auto& e : scrolls) {
        EXPECT_EQ(e.name, "padScroll");
        EXPECT_EQ(e.value["dx"], 0.0);
        EXPECT_DOUBLE_EQ(e.value["dy"].get<double>(), -0.5) << "pushed up scrolls up";
    }
    // 200 ms of scrolling, one post per 16 ms at the most (turns are 8 ms apart).
    EXPECT_LE(scrolls.size(), 200u / 16 + 1);
    EXPECT_GE(scrolls.size(), 3u);

    test::Capture::instance().clear();
    press(SDL_CONTROLLER_BUTTON_B, true);
    ASSERT_TRUE(wait_event("pad", Json{{"button", "b"}, {"down", true}, {"repeat", false}}));
    unplug();
    ASSERT_TRUE(wait_event("pad", Json{{"button", "b"}, {"down", false}, {"repeat", false}}));
    const auto lines = logged();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "xinput: controller 0 disconnected");
    EXPECT_EQ(count_xinput_pads(), 0);
}

} // namespace
} // namespace vt::remotes
