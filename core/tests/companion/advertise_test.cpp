// The companion's advertisement as python3-zeroconf sees it from a second network namespace:
// the instance, host, port, address and TXT of the Part, withdrawn when the companion is
// switched off, once however often it is switched on, and nothing without a LAN address or on
// a port it couldn't bind.
#include "companion/network.h"
#include "mdns/responder.h"
#include "phone_rig.h"
#include "support/netns.h"
#include "support/zeroconf_peer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vt::test {
namespace {

constexpr char kType[] = "_vantrel._tcp.local.";
// An instance name followed by the service type. The part before the type carries the COMPUTERNAME
// that the rig sets, in its original case and with its blank.
constexpr char kFullName[] = "Vantrel on LIVING-ROOM PC._vantrel._tcp.local.";

// A companion that advertises, as the program's own does, on a free port (or the one given).
struct AdvertisedRig {
    explicit AdvertisedRig(std::uint16_t listen_port = 0) {
        ::setenv("COMPUTERNAME", "LIVING-ROOM PC", 1);
        keep_web_local(UpdateFeed::closed);
        // The recorded events are reached through a function and not held by the rig, so what an
        // earlier test left there is dropped first.
        events().clear();
        companion::Config c;
        c.file = dir.path() / "companion.json";
        c.version = "0.3.12";
        // With 0 the system picks a free port, which is why the tests ask port() for the real one.
        c.port = listen_port;
        c.advertise = true;
        hub = companion::make_hub(std::move(c));
    }
    // Stops the server and its advertisement while the hub and the folder of its file still exist.
    ~AdvertisedRig() { companion::handle_set_enabled(hub, false); }
    int port() const {
        // The server slot is read under the hub's lock, as it is filled and emptied when the
        // companion is switched. An empty slot is given as port 0.
        std::lock_guard lock(hub->server_lock);
        return hub->server ? hub->server->port : 0;
    }
    std::shared_ptr<mdns::Responder> responder() const {
        std::lock_guard lock(hub->server_lock);
        // Hands out shared ownership, so a test can go on holding the responder after the lock is
        // released and the server is gone.
        return hub->server ? hub->server->responder : nullptr;
    }

    ScratchDir dir;
    companion::HubPtr hub;
};

TEST(CompanionAdvertise, ZeroconfResolvesItAndSeesItWithdrawn) {
    VT_IN_NETNS(ns);
    ZeroconfPeer phone({"ip", "netns", "exec", ns.peer});
    // The phone is already browsing when the companion starts, so it sees the name appear and
    // later disappear.
    ASSERT_TRUE(phone.browse(kType));
    AdvertisedRig rig;
    companion::start(rig.hub);
    ASSERT_GT(rig.port(), 0);
    ASSERT_TRUE(phone.wait("Added", kFullName));

    const Json found = phone.resolve(kType, kFullName);
    EXPECT_EQ(found.value("server", ""), "vantrel-living-room-pc.local.");
    // The advertised port must be the one really bound, not the 0 from the configuration.
    EXPECT_EQ(found.value("port", 0), rig.port());
    EXPECT_EQ(found["addresses"], Json::array({kNetnsCoreAddress}));
    EXPECT_EQ(found["txt"], Json::array({"app=desktop", "version=1"}));

    companion::handle_set_enabled(rig.hub, false);
    EXPECT_TRUE(phone.wait("Removed", kFullName, 5));
    EXPECT_FALSE(rig.responder());
}

TEST(CompanionAdvertise, SwitchedOnTwiceItIsAdvertisedOnce) {
    VT_IN_NETNS(ns);
    ZeroconfPeer phone({"ip", "netns", "exec", ns.peer});
    ASSERT_TRUE(phone.browse(kType));
    AdvertisedRig rig;
    companion::handle_set_enabled(rig.hub, true);
    const auto first = rig.responder();
    companion::handle_set_enabled(rig.hub, true);
    // Without this check two empty pointers would compare as equal below. Holding the first
    // responder also keeps its address from being reused by a second one.
    ASSERT_TRUE(first);
    EXPECT_EQ(rig.responder(), first);
    ASSERT_TRUE(phone.wait("Added", kFullName));
    // Off and on again: the same names, the old responder's goodbyes already sent.
    companion::handle_set_enabled(rig.hub, false);
    companion::handle_set_enabled(rig.hub, true);
    // Switching on returns before the announcement is out, so the test waits for it.
    ASSERT_TRUE(eventually([&] { return rig.responder() && rig.responder()->announced(); }));
    EXPECT_EQ(rig.responder()->instance(), "Vantrel on LIVING-ROOM PC");
    EXPECT_EQ(rig.responder()->host(), "vantrel-living-room-pc.local.");
    // The second element of an event is the name it is about.
    for (const Json& event : phone.events())
        EXPECT_EQ(event[1], kFullName) << "only the one name is ever seen";
}

TEST(CompanionAdvertise, WithoutALanAddressItRunsUnadvertised) {
    VT_IN_NETNS(ns);
    // Takes the addresses off the core's end of the link; the next line makes sure that none is
    // found before the companion starts.
    ASSERT_EQ(run_program({"ip", "addr", "flush", "dev", ns.core_link()}), 0);
    ASSERT_FALSE(companion::lan_address());
    AdvertisedRig rig;
    companion::start(rig.hub);
    EXPECT_GT(rig.port(), 0);
    // The lack of an advertisement must not count as a failure: the server is bound and reported
    // as running.
    EXPECT_TRUE(last_state().value("running", false));
    EXPECT_FALSE(rig.responder());
}

TEST(CompanionAdvertise, APortItCouldntBindIsNeverAdvertised) {
    VT_IN_NETNS(ns);
    ZeroconfPeer phone({"ip", "netns", "exec", ns.peer});
    ASSERT_TRUE(phone.browse(kType));
    // Another program listens on the port first.
    const int other = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    // The port is left at 0 by the initializer, so bind takes a free one.
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(other, 4), 0);
    socklen_t size = sizeof any;
    // Reads back which port the system chose. It is in network byte order, hence the ntohs below.
    ASSERT_EQ(::getsockname(other, reinterpret_cast<sockaddr*>(&any), &size), 0);

    AdvertisedRig rig(ntohs(any.sin_port));
    companion::start(rig.hub);
    EXPECT_EQ(rig.port(), 0) << "the slot stays empty";
    EXPECT_FALSE(rig.responder());
    // Since nothing may arrive, a passing test waits out the whole time given here.
    EXPECT_FALSE(phone.wait("Added", kFullName, 3)) << "a port nobody of ours listens on";
    ::close(other);
}

TEST(CompanionAdvertise, HostLabelOfTheComputerName) {
    // Letters become lower case and other characters a hyphen each. "Küche" gets one hyphen
    // although its ü takes two bytes in UTF-8, and two blanks give two hyphens because runs aren't
    // merged.
    const std::pair<const char*, const char*> cases[] = {
        {"LIVING-ROOM PC", "living-room-pc"},
        {"den.box_2", "den-box-2"},
        {"Küche", "k-che"},
        {"a  b", "a--b"},
        {"PC", "pc"},
    };
    for (const auto& [name, label] : cases)
        EXPECT_EQ(companion::host_label(name), label) << name;
}

} // namespace
} // namespace vt::test
