// A change made the moment a core answers, before its start-up has published anything or
// started any service, still reaches the interface: fresh cores (child processes, a core starts
// once per process) each connect a debrid account by key as their very first command, and the
// newest "debrid" event each posted by its reply carries the account. The default add-ons never
// answer, so every core's first home holds its start for the whole wait, as a slow network or
// a loaded machine does.
#include "support/child_core.h"
#include "support/fake_debrid.h"
#include "support/scratch.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vt {
namespace {

constexpr const char* kChild = "EarlyChangesChild.Serve";
constexpr int kCores = 20;
// Cores started side by side: enough that their start-ups share the machine.
constexpr int kAtOnce = 5;

TEST(EarlyChangesChild, Serve) {
    if (!test::in_child_core()) GTEST_SKIP() << "only as a child core";
    test::serve_child_core();
}

// A loopback port that takes connections and never answers; closed with the object.
class SilentPort {
  public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(fd_, 128) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            ADD_FAILURE() << "no silent port";
        base_ = fmt::format("http://127.0.0.1:{}", ntohs(a.sin_port));
    }
    ~SilentPort() { ::close(fd_); }
    const std::string& base() const { return base_; }

  private:
    int fd_ = -1;
    std::string base_;
};

// The newest "debrid" event's Premiumize entry in what the core posted so far; null when none.
Json premiumize_entry(const test::ChildCore& core) {
    const auto messages = core.messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        const Json m = Json::parse(*it, nullptr, false);
        if (!m.is_object() || m.value("t", "") != "e" || m.value("n", "") != "debrid") continue;
        for (const auto& p : m["v"])
            if (p.value("id", "") == "premiumize") return p;
        return Json();
    }
    return Json();
}

TEST(EarlyChanges, ASignInRightAfterTheStartIsPostedByEveryCore) {
    test::FakeDebrid premiumize;
    test::script_premiumize(premiumize);
    SilentPort silent;
    // The children take every loopback address the parent set.
    ::setenv("VANTREL_ENDPOINT_PREMIUMIZE", premiumize.base().c_str(), 1);
    for (const char* addon : {"VANTREL_ENDPOINT_CINEMETA", "VANTREL_ENDPOINT_OPENSUBTITLES_ADDON"})
        ::setenv(addon, silent.base().c_str(), 1);
    test::ScratchDir dir;
    const std::map<std::string, std::string> environment{{"VANTREL_MDNS", "off"}};
    int posted = 0;
    for (int first = 0; first < kCores; first += kAtOnce) {
        std::vector<std::unique_ptr<test::ChildCore>> cores;
        for (int i = first; i < first + kAtOnce; ++i)
            cores.push_back(std::make_unique<test::ChildCore>(
                kChild, dir / fmt::format("core{}", i), environment));
        // Each core's first command, written while its start-up is under way.
        for (auto& core : cores) {
            const Json reply =
                core->call("debrid.connectKey", {{"provider", "premiumize"}, {"key", "PMKEY"}});
            ASSERT_EQ(reply.value("ok", false), true) << reply.dump();
            // The event goes out before the reply, on the same line of messages.
            const Json entry = premiumize_entry(*core);
            if (entry.contains("account"))
                ++posted;
            else
                ADD_FAILURE() << "the newest \"debrid\" has no account: " << entry.dump();
        }
        for (auto& core : cores)
            EXPECT_EQ(core->finish(), 0);
    }
    EXPECT_EQ(posted, kCores);
}

} // namespace
} // namespace vt
