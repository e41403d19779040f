// The responder on a veth pair between two network namespaces: the answer to a legacy unicast
// query as bytes, and a name another host holds given up for the next one, as python3-zeroconf
// in the second namespace sees it.
#include "mdns/packet.h"
#include "mdns/responder.h"
#include "mdns/socket.h"
#include "support/netns.h"
#include "support/zeroconf_peer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vt::mdns {
namespace {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;
using test::kNetnsCoreAddress;
using test::kNetnsPeerAddress;

constexpr char kType[] = "_vantrel._tcp.local.";

Service den(std::uint16_t port = 47610) {
    return {kType,
            "Vantrel on den",
            "vantrel-den.local.",
            kNetnsCoreAddress,
            port,
            {{"app", "desktop"}, {"version", "1"}}};
}

bool wait_announced(const Responder& r) {
    for (int i = 0; i < 500 && !r.announced(); ++i)
        std::this_thread::sleep_for(10ms);
    return r.announced();
}

// One query from an ephemeral port and the first packet that comes back within 3 s.
std::optional<Message> ask(const Message& query) {
    asio::io_context io;
    udp::socket socket(io, udp::endpoint(asio::ip::address_v4::any(), 0));
    socket.set_option(
        asio::ip::multicast::outbound_interface(asio::ip::make_address_v4(kNetnsCoreAddress)));
    const auto bytes = write(query);
    socket.send_to(asio::buffer(bytes), multicast_v4());
    std::array<std::uint8_t, 9000> buffer{};
    udp::endpoint from;
    std::optional<Message> reply;
    socket.async_receive_from(asio::buffer(buffer), from,
                              [&](boost::system::error_code ec, std::size_t n) {
                                  if (!ec) reply = read({buffer.data(), n});
                              });
    io.run_for(3s);
    return reply;
}

TEST(MdnsResponder, LegacyUnicastQueryIsAnsweredWithItsIdAndShortTtls) {
    VT_IN_NETNS(ns);
    auto responder = Responder::create();
    ASSERT_TRUE(responder);
    ASSERT_TRUE(responder->add(den()));
    ASSERT_TRUE(wait_announced(*responder));

    Message query;
    query.id = 0x4242;
    query.questions.push_back({name_of(kType), type::ptr, false});
    const auto reply = ask(query);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->id, 0x4242);
    EXPECT_TRUE(reply->response());
    ASSERT_EQ(reply->questions.size(), 1u);
    EXPECT_EQ(dotted(reply->questions[0].name), kType);
    ASSERT_EQ(reply->answers.size(), 1u);
    EXPECT_EQ(dotted(reply->answers[0].target), "Vantrel on den._vantrel._tcp.local.");
    std::vector<std::uint16_t> additional;
    for (const auto* list : {&reply->answers, &reply->additionals})
        for (const Record& r : *list) {
            EXPECT_LE(r.ttl, 10u);
            EXPECT_FALSE(r.flush);
            if (list == &reply->additionals) additional.push_back(r.type);
        }
    EXPECT_EQ(additional, (std::vector<std::uint16_t>{type::srv, type::txt, type::a}));

    // A question for nothing of ours goes unanswered.
    Message other;
    other.questions.push_back({name_of("_other._tcp.local."), type::ptr, false});
    EXPECT_FALSE(ask(other));
}

TEST(MdnsResponder, NamesAnotherHostHoldsAreGivenUpForTheNextOnes) {
    VT_IN_NETNS(ns);
    test::ZeroconfPeer peer(ns.peer_argv({}));
    ASSERT_TRUE(peer.add({kType,
                          "Vantrel on den",
                          "vantrel-den.local.",
                          47610,
                          {kNetnsPeerAddress},
                          {{"app", "desktop"}}}));
    auto responder = Responder::create();
    ASSERT_TRUE(responder);
    ASSERT_TRUE(responder->add(den(47611)));
    ASSERT_TRUE(wait_announced(*responder));
    EXPECT_EQ(responder->instance(), "Vantrel on den (2)");
    EXPECT_EQ(responder->host(), "vantrel-den-2.local.");

    const Json found = peer.resolve(kType, "Vantrel on den (2)._vantrel._tcp.local.");
    EXPECT_EQ(found.value("server", ""), "vantrel-den-2.local.");
    EXPECT_EQ(found.value("port", 0), 47611);
    EXPECT_EQ(found["addresses"], Json::array({kNetnsCoreAddress}));
    // Shut down, the goodbyes withdraw it.
    ASSERT_TRUE(peer.browse(kType));
    ASSERT_TRUE(peer.wait("Added", "Vantrel on den (2)._vantrel._tcp.local."));
    responder->shutdown();
    EXPECT_TRUE(peer.wait("Removed", "Vantrel on den (2)._vantrel._tcp.local.", 5));
}

} // namespace
} // namespace vt::mdns
