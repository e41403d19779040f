// The one diagnostic log: standard error until the routes are installed, then each area to the
// sink its route names, with or without its "area: " prefix; a second install changes nothing.
#include "runtime/log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_written, g_queued;

// Standard error while `body` runs.
template <class F> std::string standard_error(F body) {
    int pipe_ends[2];
    EXPECT_EQ(::pipe2(pipe_ends, O_NONBLOCK), 0);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipe_ends[1], STDERR_FILENO);
    body();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(pipe_ends[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, n);
    ::close(pipe_ends[0]);
    return out;
}

constexpr std::array kRoutes{
    vt::log::Route{"retro", vt::log::Sink::file},
    vt::log::Route{"remote", vt::log::Sink::file_soon, false},
    vt::log::Route{"core", vt::log::Sink::standard_error},
};

TEST(Log, EachAreaGoesToItsRoutesSink) {
    // Before the start-up installs its routes every line is standard error's.
    EXPECT_EQ(standard_error([] { vt::log::line("retro", "early"); }), "retro: early\n");

    vt::log::install(kRoutes, {[](std::string_view l) { g_written.emplace_back(l); },
                               [](std::string_view l) { g_queued.emplace_back(l); }});
    const std::string err = standard_error([] {
        vt::log::line("retro", "pause menu for g1");
        vt::log::line("remote", "press A");
        vt::log::line("core", "named standard error");
        vt::log::line("livetv", "not in the table");
        vt::log::line("retro player", "an area is matched whole, never by its start");
    });
    EXPECT_EQ(g_written, std::vector<std::string>{"retro: pause menu for g1"});
    EXPECT_EQ(g_queued, std::vector<std::string>{"press A"});
    EXPECT_EQ(err, "core: named standard error\nlivetv: not in the table\n"
                   "retro player: an area is matched whole, never by its start\n");

    // A second install (a second core start in one process) keeps the first.
    vt::log::install({}, {});
    vt::log::line("retro", "still the file");
    EXPECT_EQ(g_written.back(), "retro: still the file");
}

} // namespace
