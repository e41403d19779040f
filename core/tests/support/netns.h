// Two network namespaces joined by a veth pair, so that multicast DNS tests never send a packet
// to the machine's own network: "core" (10.77.0.1, a default route and a multicast route
// towards the peer, so the companion's LAN address is found) and "peer" (10.77.0.2). Making
// them takes root, as the CI has. Both hold an IPv6 address too (fd77::1, fd77::2) where the
// kernel has IPv6.
//
// A test that needs them starts with VT_IN_NETNS(ns): in the test process that makes the two
// namespaces, runs this one test again inside "core" (ip netns exec) and reports its outcome,
// then removes them; inside, ns names the two, multicast DNS is switched on (VANTREL_MDNS, off
// for every other test) and the peer's programs run in "peer" through ns.peer_argv(). Without
// root the test skips with one line.
#pragma once

#include "support/scratch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace vt::test {

inline constexpr char kNetnsCoreAddress[] = "10.77.0.1";
inline constexpr char kNetnsPeerAddress[] = "10.77.0.2";
inline constexpr char kNetnsCoreAddress6[] = "fd77::1";
inline constexpr char kNetnsPeerAddress6[] = "fd77::2";

struct Netns {
    std::string core;
    std::string peer;

    // Inside the core namespace: its names; in the test process: nothing.
    static std::optional<Netns> here() {
        const char* core = std::getenv("VT_NETNS_CORE");
        const char* peer = std::getenv("VT_NETNS_PEER");
        if (!core || !peer) return std::nullopt;
        return Netns{core, peer};
    }

    // The veth ends: "vc<n>" in the core namespace, "vp<n>" in the peer one.
    std::string core_link() const { return "vc" + core.substr(3); }
    std::string peer_link() const { return "vp" + peer.substr(3); }

    // A program to run in the peer namespace.
    std::vector<std::string> peer_argv(std::vector<std::string> argv) const {
        argv.insert(argv.begin(), {"ip", "netns", "exec", peer});
        return argv;
    }

    // Makes a fresh pair named after this process; none when they can't be made (not root).
    static std::optional<Netns> make() {
        const std::string n = std::to_string(::getpid());
        Netns ns{"vtc" + n, "vtp" + n};
        const std::string vc = ns.core_link(), vp = ns.peer_link();
        const std::vector<std::vector<std::string>> setup = {
            {"ip", "netns", "add", ns.core},
            {"ip", "netns", "add", ns.peer},
            {"ip", "link", "add", vc, "netns", ns.core, "type", "veth", "peer", "name", vp, "netns",
             ns.peer},
            {"ip", "-n", ns.core, "addr", "add", std::string(kNetnsCoreAddress) + "/24", "dev", vc},
            {"ip", "-n", ns.peer, "addr", "add", std::string(kNetnsPeerAddress) + "/24", "dev", vp},
            {"ip", "-n", ns.core, "link", "set", "lo", "up"},
            {"ip", "-n", ns.peer, "link", "set", "lo", "up"},
            {"ip", "-n", ns.core, "link", "set", vc, "up"},
            {"ip", "-n", ns.peer, "link", "set", vp, "up"},
            {"ip", "-n", ns.core, "route", "add", "default", "via", kNetnsPeerAddress},
            {"ip", "-n", ns.core, "route", "add", "224.0.0.0/4", "dev", vc},
            {"ip", "-n", ns.peer, "route", "add", "224.0.0.0/4", "dev", vp},
        };
        for (const auto& step : setup)
            if (run_program(step, Output::quiet) != 0) {
                ns.remove();
                return std::nullopt;
            }
        // IPv6 where the kernel has it (nodad: usable at once).
        run_program({"ip", "-n", ns.core, "-6", "addr", "add",
                     std::string(kNetnsCoreAddress6) + "/64", "dev", vc, "nodad"},
                    Output::quiet);
        run_program({"ip", "-n", ns.peer, "-6", "addr", "add",
                     std::string(kNetnsPeerAddress6) + "/64", "dev", vp, "nodad"},
                    Output::quiet);
        return ns;
    }

    // Deletes both (the veth pair goes with them).
    void remove() const {
        run_program({"ip", "netns", "del", core}, Output::quiet);
        run_program({"ip", "netns", "del", peer}, Output::quiet);
    }

    // Runs this program again inside "core" with args, the two names in its environment; its
    // exit status.
    int run_self_in_core(const std::vector<std::string>& args) const {
        ::setenv("VT_NETNS_CORE", core.c_str(), 1);
        ::setenv("VT_NETNS_PEER", peer.c_str(), 1);
        // Multicast DNS is off for every test (CTest's environment) but inside the namespaces.
        const char* mdns = std::getenv("VANTREL_MDNS");
        const std::optional<std::string> was =
            mdns ? std::optional<std::string>(mdns) : std::nullopt;
        ::setenv("VANTREL_MDNS", "on", 1);
        char self[4096] = {};
        const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
        std::vector<std::string> argv{"ip", "netns", "exec", core,
                                      std::string(self, std::size_t(length > 0 ? length : 0))};
        argv.insert(argv.end(), args.begin(), args.end());
        const int status = length > 0 ? run_program(argv) : -1;
        ::unsetenv("VT_NETNS_CORE");
        ::unsetenv("VT_NETNS_PEER");
        if (was)
            ::setenv("VANTREL_MDNS", was->c_str(), 1);
        else
            ::unsetenv("VANTREL_MDNS");
        return status;
    }

    struct Outcome {
        bool skipped = false;
        std::string why;
        int status = 0;
    };

    // Makes the namespaces, runs the current test inside "core", removes them.
    static Outcome run_this_test() {
        Outcome out;
        const auto ns = make();
        if (!ns) {
            out.skipped = true;
            out.why = "network namespaces can't be made here (not root?): skipped";
            return out;
        }
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        out.status = ns->run_self_in_core(
            {std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()});
        ns->remove();
        return out;
    }
};

} // namespace vt::test

// The test body from here on runs inside the core namespace, `ns` naming the two.
#define VT_IN_NETNS(ns)                                                                            \
    const auto ns##_here = ::vt::test::Netns::here();                                              \
    if (!ns##_here) {                                                                              \
        const auto outcome = ::vt::test::Netns::run_this_test();                                   \
        if (outcome.skipped) GTEST_SKIP() << outcome.why;                                          \
        ASSERT_EQ(outcome.status, 0) << "the test inside the namespace failed (its output above)"; \
        return;                                                                                    \
    }                                                                                              \
    [[maybe_unused]] const ::vt::test::Netns& ns = *ns##_here
