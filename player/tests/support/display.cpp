/*
 * Runs a private X server and window manager for the tests, and looks at what they show. The
 * Display constructor comes first: it puts the server's number in DISPLAY, which the tools started
 * here and XOpenDisplay(nullptr) read. Window lookups go through run_tool, which starts a command
 * and collects its text for the callers to parse, while screenshots go straight to Xlib. Waits for
 * a window are polling loops against a steady-clock deadline.
 */
#include "display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vt::player_test {

namespace {

// Standard output into out_fd (or /dev/null with -1); other open descriptors are inherited.
pid_t spawn(const std::vector<std::string>& arguments, int out_fd) {
    // posix_spawnp takes mutable char pointers, so argv points into this copy, which has to stay
    // alive and unchanged until the call returns.
    std::vector<std::string> copy = arguments;
    std::vector<char*> argv;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate made as descriptor 1 doesn't carry close-on-exec, so a pipe end opened with
    // O_CLOEXEC still reaches the child as its standard output.
    if (out_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawnp returns its error number, so a failure is turned into the -1 that callers test
    // for.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

Display& Display::shared() {
    // Built on the first call and destroyed at normal process exit, which is when both children
    // are stopped. If the constructor throws, the next call tries again.
    static Display display;
    return display;
}

Display::Display() {
    // -displayfd writes the number Xvfb took once it accepts clients.
    int ready[2];
    // A plain pipe without close-on-exec: Xvfb has to inherit the write end under the same number
    // it is given as an argument.
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    xvfb_ = spawn({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "1920x1080x24",
                   "-nolisten", "tcp", "+extension", "GLX", "-noreset"},
                  -1);
    ::close(ready[1]);
    // This process's write end is closed by now, so an Xvfb that exits early ends the read instead
    // of blocking it, and number stays empty. Otherwise "99" and a newline become the name ":99".
    std::string number;
    char c;
    while (::read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(ready[0]);
    if (xvfb_ < 0 || number.empty()) throw std::runtime_error("Xvfb didn't start");
    name_ = ":" + number;
    ::setenv("DISPLAY", name_.c_str(), 1);
    // The first key the tests type (through XTEST) moves the server's core keyboard onto the
    // XTEST device, a change of keyboard that tells every client to read the key map again;
    // openbox then drops and takes back its key bindings, and a key arriving meanwhile reaches
    // the window instead (an Alt+F4 that closes nothing). One key typed before openbox runs makes
    // that change while nobody listens.
    run_tool({"xdotool", "key", "shift"});
    openbox_ = spawn({"openbox", "--sm-disable"}, -1);
    // At most 100 tries with 50 ms pauses, so about 5 seconds plus the time xprop takes. Running
    // out of tries isn't an error.
    for (int i = 0; i < 100; ++i) { // openbox marks the root once it manages windows
        if (auto out = run_tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
            out && out->find("window id") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

Display::~Display() {
    // openbox goes first because it is a client of Xvfb. The check matters: kill with -1 would
    // signal every process this user may signal.
    for (const pid_t pid : {openbox_, xvfb_})
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
}

std::optional<std::string> run_tool(const std::vector<std::string>& arguments) {
    int out[2];
    // Close-on-exec leaves the child only its copy at descriptor 1, so the read below ends once
    // that copy is closed.
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = spawn(arguments, out[1]);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    // The output is drained before waitpid: a child with more text than the pipe holds would
    // otherwise block on writing while this process waits for it to exit.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    if (pid < 0) return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A non-zero exit or a death by signal gives nothing, even if some text was printed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

Screenshot screenshot() {
    Screenshot shot;
    ::Display* x = XOpenDisplay(nullptr);
    // Without a display or an image the result keeps width and height 0 and no pixels, so check
    // the size before calling at().
    if (!x) return shot;
    const Window root = DefaultRootWindow(x);
    XWindowAttributes attributes{};
    XGetWindowAttributes(x, root, &attributes);
    XImage* image =
        XGetImage(x, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image) {
        shot.width = attributes.width;
        shot.height = attributes.height;
        shot.pixels.resize(std::size_t(shot.width) * shot.height);
        // XGetPixel deals with the image's byte order and row padding, and the mask clears the top
        // byte. At width 1920, pixel (3, 2) lands at index 2 * 1920 + 3 = 3843.
        for (int y = 0; y < shot.height; ++y)
            for (int px = 0; px < shot.width; ++px)
                shot.pixels[std::size_t(y) * shot.width + px] =
                    static_cast<std::uint32_t>(XGetPixel(image, px, y)) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return shot;
}

std::optional<std::string> find_window(const std::string& title, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The search runs at least once, even with seconds at 0.
    do {
        // xdotool matches a regular expression, and the anchors stop a longer title that merely
        // contains this one from matching.
        if (auto out = run_tool({"xdotool", "search", "--name", "^" + title + "$"})) {
            std::istringstream lines(*out);
            std::string id;
            if (std::getline(lines, id) && !id.empty()) return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return std::nullopt;
}

std::optional<WindowGeometry> window_geometry(const std::string& id) {
    const auto out = run_tool({"xwininfo", "-id", id});
    if (!out) return std::nullopt;
    WindowGeometry g;
    // Reads the integer after the first occurrence of the label; atoi skips the spaces between. A
    // missing label gives 0.
    const auto value = [&](const char* label) {
        const auto at = out->find(label);
        return at == std::string::npos ? 0 : std::atoi(out->c_str() + at + std::strlen(label));
    };
    g.x = value("Absolute upper-left X:");
    g.y = value("Absolute upper-left Y:");
    g.width = value("Width:");
    g.height = value("Height:");
    g.viewable = out->find("Map State: IsViewable") != std::string::npos;
    return g;
}

bool activate(const std::string& id, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        // Without --sync: that waits for ever on a request that was ignored.
        run_tool({"xdotool", "windowactivate", id});
        // Looks ten times, 20 ms apart, before the request is sent again.
        for (int i = 0; i < 10; ++i) {
            // Comparing as numbers ignores the newline after the tool's output. Both are read in
            // base 10, so id must be decimal, as find_window returns it.
            if (const auto out = run_tool({"xdotool", "getactivewindow"});
                out &&
                std::strtoul(out->c_str(), nullptr, 10) == std::strtoul(id.c_str(), nullptr, 10))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

} // namespace vt::player_test
