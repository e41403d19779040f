// "cast.discover" against Cast receivers that python3-zeroconf registers in a second network
// namespace.
#include "cast/commands.h"
#include "cast/discover.h"
#include "dispatch/command_table.h"
#include "support/netns.h"
#include "support/zeroconf_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace vt::test {
namespace {

using namespace std::chrono_literals;
constexpr char kType[] = "_googlecast._tcp.local.";

// The row as the dispatcher runs it, and how long it took.
struct Reply {
    // The row's array, or on failure a string starting with "failed: ", so that a test can print
    // the reason.
    Json list;
    std::chrono::milliseconds took;
};

// Goes through dispatch::dispatch rather than calling the handler directly. The clock starts after
// the table is built, so the time covers the command alone.
Reply call_discover() {
    auto table = std::make_shared<dispatch::CommandTable>();
    cast::register_commands(*table);
    const auto start = std::chrono::steady_clock::now();
    auto out = async::block_on(
        dispatch::dispatch(table, dispatch::Request{1, "cast.discover", Json::object(), ""}));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    return {out ? *out : Json("failed: " + out.error()), took};
}

// Fills in the service type and the port 8009 that all but one of the receivers here use.
ZeroconfPeer::Service receiver(std::string label, std::string host,
                               std::vector<std::string> addresses,
                               std::vector<ZeroconfPeer::Txt> txt, int port = 8009) {
    return {kType, std::move(label), std::move(host), port, std::move(addresses), std::move(txt)};
}

// Each receiver stands for one rule of the list. Kitchen has both address families and is shown
// with IPv4; Garden has IPv6 alone, which is put in brackets before the port, here 8010. The two
// bedrooms share an id and become one entry. Hall has no "fn" and is named "Chromecast", not by
// its label.
TEST(CastDiscover, ListsTheReceiversOnTheNetworkAsThePickerWantsThem) {
    VT_IN_NETNS(ns);
    ZeroconfPeer tvs(ns.peer_argv({}));
    const std::string v4 = kNetnsPeerAddress, v6 = kNetnsPeerAddress6;
    ASSERT_TRUE(
        tvs.add(receiver("Kitchen TV", "kitchen.local.", {v4, v6},
                         {{"id", "kitchen-1"}, {"fn", "Kitchen TV"}, {"md", "Chromecast Ultra"}})));
    ASSERT_TRUE(tvs.add(receiver("Chromecast-hall", "hall.local.", {v4}, {{"id", "hall-2"}})));
    ASSERT_TRUE(tvs.add(
        receiver("Bedroom A", "bedroom-a.local.", {v4}, {{"id", "shared-3"}, {"fn", "Bedroom"}})));
    ASSERT_TRUE(tvs.add(
        receiver("Bedroom B", "bedroom-b.local.", {v4}, {{"id", "shared-3"}, {"fn", "Bedroom"}})));
    ASSERT_TRUE(tvs.add(
        receiver("Garden", "garden.local.", {v6}, {{"id", "garden-4"}, {"fn", "Garden"}}, 8010)));
    ASSERT_TRUE(tvs.add(
        receiver("Odd", "odd.local.", {v4},
                 {{"id", "odd-5"}, {"fn", std::string("\xff\xfe", 2)}, {"md", std::nullopt}})));
    // Without an "id" record the full service name takes its place: the label followed by kType,
    // trailing dot included.
    ASSERT_TRUE(tvs.add(receiver("Office", "office.local.", {v4}, {{"fn", "Office"}})));
    // Registered once the browse has run for 4 s: not listed.
    auto late = receiver("Late", "late.local.", {v4}, {{"id", "late-6"}});
    late.delay = 4;
    ASSERT_TRUE(tvs.add(late));

    const Reply reply = call_discover();
    // The browse runs its 4 s even though receivers answer earlier; the upper bound leaves 2 s for
    // everything around it.
    EXPECT_GE(reply.took, 4000ms);
    EXPECT_LT(reply.took, 6000ms);
    ASSERT_TRUE(reply.list.is_array()) << reply.list;
    // Keyed by id because the order of the answers is not fixed.
    std::map<std::string, Json> by_id;
    for (const Json& d : reply.list)
        by_id[d.value("id", "")] = d;
    // The map would hide a repeated id by overwriting it, so its size is compared with that of the
    // list.
    EXPECT_EQ(by_id.size(), reply.list.size()) << "an id listed twice: " << reply.list;

    // Odd's name is not valid UTF-8 and its "md" has no value: both become empty strings, and the
    // receiver is still listed.
    const std::map<std::string, Json> expected = {
        {"kitchen-1",
         {{"id", "kitchen-1"},
          {"name", "Kitchen TV"},
          {"model", "Chromecast Ultra"},
          {"address", v4 + ":8009"}}},
        {"hall-2",
         {{"id", "hall-2"}, {"name", "Chromecast"}, {"model", ""}, {"address", v4 + ":8009"}}},
        {"shared-3",
         {{"id", "shared-3"}, {"name", "Bedroom"}, {"model", ""}, {"address", v4 + ":8009"}}},
        {"garden-4",
         {{"id", "garden-4"}, {"name", "Garden"}, {"model", ""}, {"address", "[" + v6 + "]:8010"}}},
        {"odd-5", {{"id", "odd-5"}, {"name", ""}, {"model", ""}, {"address", v4 + ":8009"}}},
        {"Office._googlecast._tcp.local.",
         {{"id", "Office._googlecast._tcp.local."},
          {"name", "Office"},
          {"model", ""},
          {"address", v4 + ":8009"}}},
    };
    EXPECT_EQ(by_id, expected) << reply.list.dump(1);
}

TEST(CastDiscover, NoReceiverOnTheNetworkIsAnEmptyListAfterTheBrowse) {
    VT_IN_NETNS(ns);
    const Reply reply = call_discover();
    // Finding nothing is a success with an empty array; a failure would be a string here.
    EXPECT_EQ(reply.list, Json::array());
    // An empty network does not end the browse early.
    EXPECT_GE(reply.took, 4000ms);
}

} // namespace
} // namespace vt::test
