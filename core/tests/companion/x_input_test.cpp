// A paired python phone's input reaching an X client: runs under xvfb-run, with xev as the
// client that sees keys, text and buttons, and xdotool reading where the pointer went.
#include "companion/input.h"
#include "phone_rig.h"
#include "support/program_output.h"

#include <fcntl.h>

#include <fstream>
#include <sstream>

namespace vt::companion {
namespace {

using test::output_of;
using test::Phone;

// Drives desktop_input() from a paired Phone and checks the far end of the path: messages sent by
// the phone pass through the CompanionRig, become X events, and come back as text that xev writes
// to a log file. The window has to exist and the pointer has to stand at a known place before the
// rig starts, because pointer motion is judged by position and keys by which window gets them. A
// library request sent last marks the point where the pointer can be read, while the log is polled
// because xev writes it from another process.
std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Owns the xev process: the constructor starts it and the destructor ends and reaps it. The pid
// starts at -1 and is checked before the kill, because kill with -1 signals every process the
// caller may reach.
struct Xev {
    explicit Xev(const std::filesystem::path& log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        // stdbuf makes xev flush after each line; output to a file is otherwise held in a block
        // buffer and the wait for the last event could run out. The window covers 0 to 400 in both
        // directions, so the pointer at 100,100 lies inside it.
        std::vector<const char*> argv{"stdbuf", "-oL",      "xev",    "-geometry", "400x400+0+0",
                                      "-event", "keyboard", "-event", "button",    nullptr};
        posix_spawnp(&pid, "stdbuf", &actions, nullptr, const_cast<char**>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Xev() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    pid_t pid = -1;
};

TEST(CompanionXInput, APhonesMovesKeysTextClicksAndWheelReachAnXClient) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    test::ScratchDir scratch;
    const auto log = scratch / "xev.log";
    Xev xev(log);
    ASSERT_NE(output_of("xdotool search --sync --name 'Event Tester'"), "");
    output_of("xdotool mousemove 100 100");

    test::CompanionRig rig({}, {}, desktop_input());
    Phone phone;
    rig.pair(phone, "p");
    // Fractions of a pixel add up across messages: dx is 3 * 0.4 = 1.2 and dy is 2 * -0.6 = -1.2,
    // which moves the pointer one whole pixel right and one up, from 100,100 to 101,99.
    for (const char* m :
         {R"({"t":"move","dx":0.4,"dy":-0.6})", R"({"t":"move","dx":0.4,"dy":-0.6})",
          R"({"t":"move","dx":0.4})", R"({"t":"key","key":"tab"})", R"({"t":"text","text":"a\nb"})",
          R"({"t":"text","text":"😀"})", R"({"t":"click","button":"LEFT"})",
          R"({"t":"click","button":"right"})", R"({"t":"scroll","dy":0.5})",
          R"({"t":"scroll","dy":0.5})", R"({"t":"button","action":"select"})"})
        phone.send("p", m);
    // A library answer after them: the session has handled every message before it.
    phone.send("p", R"({"t":"library"})");
    EXPECT_EQ(phone.recv("p"), R"({"t":"library","items":[]})");

    EXPECT_NE(output_of("xdotool getmouselocation").find("x:101 y:99 "), std::string::npos)
        << output_of("xdotool getmouselocation");
    // The newline in "a\nb" arrives as Return between the two letters. The emoji U+1F600 has no
    // keysym of its own, so it takes the Unicode form 0x1000000 + 0x1f600 = 0x101f600.
    const std::vector<std::string> in_order = {"(keysym 0xff09, Tab)",
                                               "(keysym 0x61, a)",
                                               "(keysym 0xff0d, Return)",
                                               "(keysym 0x62, b)",
                                               "(keysym 0x101f600",
                                               "button 1,",
                                               "button 3,",
                                               "button 5,"};
    std::string seen;
    // The wheel is the last input that xev sees, so once button 5 is in the log the earlier events
    // are there too.
    ASSERT_TRUE(test::eventually([&] {
        seen = read_all(log);
        return seen.find("button 5,") != std::string::npos;
    })) << seen;
    std::size_t at = 0;
    for (const auto& s : in_order) {
        auto found = seen.find(s, at);
        ASSERT_NE(found, std::string::npos) << s << " after " << at << "\n" << seen;
        at = found;
    }
    // One notch for the two half scrolls: a single press of button 5.
    EXPECT_EQ(seen.find("ButtonPress", seen.find("button 5,") + 1), std::string::npos);
    // The select button does not go to X: one message is posted as a press followed by a release.
    auto buttons = test::posted("remoteButton");
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(json::dump(buttons[0]), R"({"action":"select","down":true})");
    EXPECT_EQ(json::dump(buttons[1]), R"({"action":"select","down":false})");
}

} // namespace
} // namespace vt::companion
