// The responder and the browser on a veth pair between two network namespaces: the answer to a
// legacy unicast query as bytes, a name another host holds given up for the next one, as
// python3-zeroconf in the second namespace sees it, and what a hostile host on the link can make
// either of them do.
#include "mdns/browser.h"
#include "mdns/packet.h"
#include "mdns/responder.h"
#include "mdns/socket.h"
#include "platform/lan_address.h"
#include "support/netns.h"
#include "support/zeroconf_peer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <gtest/gtest.h>

#include <net/if.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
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

// A host on the link: the socket on the shared port 5353, joined on the core namespace's link,
// that hears every multicast packet there and can answer.
struct LinkHost {
    asio::io_context io;
    udp::socket socket{io};
    std::array<std::uint8_t, 9000> buffer{};
    udp::endpoint from;

    LinkHost() {
        EXPECT_TRUE(open_shared_v4(socket));
        EXPECT_TRUE(join_v4(socket, asio::ip::make_address_v4(kNetnsCoreAddress)));
    }
    // Hands every packet heard to `heard` (with its sender) until `limit` has passed.
    void listen(std::chrono::milliseconds limit,
                const std::function<void(const Message&, const udp::endpoint&)>& heard) {
        std::function<void()> next = [&] {
            socket.async_receive_from(asio::buffer(buffer), from,
                                      [&](boost::system::error_code ec, std::size_t n) {
                                          if (ec) return;
                                          if (auto m = read({buffer.data(), n})) heard(*m, from);
                                          next();
                                      });
        };
        next();
        io.restart();
        io.run_for(limit);
    }
    void send(const Message& m, const udp::endpoint& to) {
        const auto bytes = write(m);
        boost::system::error_code ec;
        socket.send_to(asio::buffer(bytes), to, 0, ec);
    }
};

// 300 queries from one host in 1.3 s, each with an authority record (another host's address, or
// our instance's SRV under a question for the shared service type): none is a probe, and each
// record is multicast at most once a second. A real probe for one of our names is still
// answered though the SRV went out within the second, and a burst of them once in 250 ms.
TEST(MdnsResponder, AStreamOfQueriesIsAnsweredAtMostOnceASecond) {
    VT_IN_NETNS(ns);
    auto responder = Responder::create();
    ASSERT_TRUE(responder);
    ASSERT_TRUE(responder->add(den()));
    ASSERT_TRUE(wait_announced(*responder));
    std::this_thread::sleep_for(1100ms); // the announcements' second is over

    LinkHost host;
    const Name instance = name_of("Vantrel on den._vantrel._tcp.local.");
    Message queries[2];
    for (auto& query : queries)
        query.questions.push_back({name_of(kType), type::ptr, false});
    queries[0].authorities.push_back(a_record(name_of("evil.local."), {10, 0, 0, 9}, 120));
    queries[1].authorities.push_back(srv_record(instance, name_of("other.local."), 1, 120));
    // A probe for our instance's name, as another host about to take it sends.
    Message probe;
    probe.questions.push_back({instance, type::any, false});
    probe.authorities.push_back(srv_record(instance, name_of("other.local."), 1, 120));
    constexpr int kProbes = 10;
    int answers = 0, probe_answers = 0, sent = 0;
    bool probed = false;
    const auto began = std::chrono::steady_clock::now();
    asio::steady_timer every(host.io);
    std::function<void()> ask_again = [&] {
        if (sent == 300) {
            // A while after the stream, within the second of its last answer.
            every.expires_after(600ms);
            every.async_wait([&](boost::system::error_code ec) {
                if (ec) return;
                probed = true;
                for (int i = 0; i < kProbes; ++i)
                    host.send(probe, multicast_v4());
            });
            return;
        }
        host.send(queries[sent++ % 2], multicast_v4());
        every.expires_after(1300ms / 300);
        every.async_wait([&](boost::system::error_code ec) {
            if (!ec) ask_again();
        });
    };
    ask_again();
    host.listen(2500ms, [&](const Message& m, const udp::endpoint&) {
        if (!m.response()) return;
        for (const Record& r : m.answers) {
            if (r.type == type::ptr && dotted(r.name) == kType) ++answers;
            if (r.type == type::srv && probed) ++probe_answers;
        }
    });
    EXPECT_GE(std::chrono::steady_clock::now() - began, 1300ms);
    EXPECT_EQ(sent, 300);
    EXPECT_GE(answers, 1);
    EXPECT_LE(answers, 2) << "one a second, not one a query";
    EXPECT_GE(probe_answers, 1) << "the probe is answered although the SRV went out lately";
    EXPECT_LE(probe_answers, 3) << "but not every probe of a burst";
}

// A host that answers the browse with 300 made-up instances in every packet: the browse keeps
// 32, asks each once outside its three rounds, and never sends more than one packet's worth.
TEST(MdnsBrowser, AHostNamingHundredsOfInstancesCantGrowTheBrowse) {
    VT_IN_NETNS(ns);
    auto browser = Browser::start(kType);
    ASSERT_TRUE(browser);
    LinkHost host;
    int queries = 0, replies = 0;
    std::size_t largest = 0;
    std::set<std::string> asked; // the instances asked about
    host.listen(4000ms, [&](const Message& m, const udp::endpoint& from) {
        if (m.response() || from.port() == kPort) return;
        ++queries;
        largest = std::max(largest, write(m).size());
        for (const Question& q : m.questions)
            if (q.type == type::srv || q.type == type::txt) asked.insert(dotted(q.name));
        Message flood;
        flood.flags = kResponseFlags;
        for (int i = 0; i < 300; ++i)
            flood.answers.push_back(ptr_record(
                name_of(kType),
                name_of("evil-" + std::to_string(replies) + "-" + std::to_string(i) + "." + kType),
                4500));
        ++replies;
        host.send(flood, from);
    });
    EXPECT_FALSE(browser->next(std::chrono::steady_clock::now())) << "nothing resolves";
    EXPECT_GE(queries, 3) << "the three rounds";
    EXPECT_LE(queries, 3 + 32);
    EXPECT_LE(largest, 1472u);
    EXPECT_LE(asked.size(), 32u);
}

// Two receivers: Den's answer comes in two packets, its host's address ahead of the SRV that
// names the host; Attic's answer is its PTR alone, its records only when asked. Den resolves from
// the two packets with no question about its host; Attic's records are asked for once the answer
// has settled, and it resolves from their reply.
TEST(MdnsBrowser, AnAnswerSplitOverPacketsResolvesWithoutAskingAgain) {
    VT_IN_NETNS(ns);
    LinkHost host; // listening before the browse's first question goes out
    auto browser = Browser::start(kType);
    ASSERT_TRUE(browser);
    const Name den = name_of(std::string("Den.") + kType);
    const Name attic = name_of(std::string("Attic.") + kType);
    const Name den_host = name_of("den.local."), attic_host = name_of("attic.local.");
    int den_host_questions = 0, attic_questions = 0;
    host.listen(500ms, [&](const Message& m, const udp::endpoint& from) {
        if (m.response() || from.port() == kPort) return;
        Message first, second, records;
        first.flags = second.flags = records.flags = kResponseFlags;
        for (const Question& q : m.questions) {
            if (q.type == type::ptr && same_name(q.name, name_of(kType))) {
                first.answers.push_back(ptr_record(name_of(kType), den, 4500));
                first.answers.push_back(ptr_record(name_of(kType), attic, 4500));
                first.additionals.push_back(a_record(den_host, {10, 77, 0, 2}, 120));
                second.additionals.push_back(srv_record(den, den_host, 8009, 120));
                second.additionals.push_back(txt_record(den, {"id=den"}, 4500));
            }
            if (same_name(q.name, den_host)) ++den_host_questions;
            if (same_name(q.name, attic) && q.type == type::srv) {
                ++attic_questions;
                records.answers.push_back(srv_record(attic, attic_host, 8010, 120));
                records.answers.push_back(txt_record(attic, {"id=attic"}, 4500));
                records.additionals.push_back(a_record(attic_host, {10, 77, 0, 3}, 120));
            }
        }
        for (const Message* reply : {&first, &second, &records})
            if (!reply->answers.empty() || !reply->additionals.empty()) host.send(*reply, from);
    });
    std::map<std::string, std::string> resolved; // name → first IPv4 address
    while (auto r = browser->next(std::chrono::steady_clock::now()))
        resolved[r->name] = r->ipv4.empty() ? "" : r->ipv4.front();
    EXPECT_EQ(resolved,
              (std::map<std::string, std::string>{{std::string("Den.") + kType, "10.77.0.2"},
                                                  {std::string("Attic.") + kType, "10.77.0.3"}}));
    EXPECT_EQ(den_host_questions, 0) << "the address that came first was kept";
    EXPECT_EQ(attic_questions, 1);
}

// The core namespace's link, found with its IPv4 addresses (a labelled one among them) and the
// loopback interface left out; its IPv6 addresses are marked apart.
TEST(MdnsInterfaces, TheLinkIsFoundWithItsAddresses) {
    VT_IN_NETNS(ns);
    auto list = platform::ipv4_multicast_interfaces();
    ASSERT_EQ(list.size(), 1u);
    const std::string link = list[0].name;
    EXPECT_EQ(list[0].index, ::if_nametoindex(link.c_str()));
    EXPECT_EQ(list[0].ipv4, std::vector<std::string>{kNetnsCoreAddress});
    EXPECT_FALSE(list[0].ipv6);
    ASSERT_EQ(
        test::run_program({"ip", "addr", "add", "10.77.0.9/24", "dev", link, "label", link + ":1"},
                          test::Output::quiet),
        0);
    list = platform::ipv4_multicast_interfaces();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, link);
    EXPECT_EQ(list[0].ipv4, (std::vector<std::string>{kNetnsCoreAddress, "10.77.0.9"}));
    platform::add_ipv6_multicast_interfaces(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ipv6, std::filesystem::exists("/proc/net/if_inet6"));
}

} // namespace
} // namespace vt::mdns
