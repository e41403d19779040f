// A python phone (python3-websockets) against the real companion service on a free port: the
// pairing flows, the refusals and the lock-out on a virtual clock, the session's rules, the
// library feed over the real record store, the screen broadcast and the listener's limits.
#include "companion/network.h"
#include "companion/pairing.h"
#include "companion/secrets.h"
#include "companion/server.h"
#include "library/library.h"
#include "phone_rig.h"
#include "remotes/log.h"
#include "runtime/clock.h"
#include "startup/log_routes.h"
#include "store/record_store.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vt::companion {
namespace {

using test::CompanionRig;
using test::eventually;
using test::Phone;

Json msg(const char* text) {
    return Json::parse(text);
}

std::string denied(std::string_view why) {
    return json::dump(Json{{"t", "denied"}, {"message", why}});
}

TEST(CompanionPhone, PairsWithTheShownCodeAndReconnectsWithItsToken) {
    CompanionRig rig;
    Phone phone;
    ASSERT_TRUE(phone.open("a", rig.port()));
    phone.send("a", R"({"t":"hello"})");
    EXPECT_EQ(phone.recv("a"), R"({"t":"pin"})");
    auto state = test::last_state();
    ASSERT_TRUE(state["pin"].is_string());
    EXPECT_EQ(state["pinFor"], "Phone");
    EXPECT_EQ(state["running"], true);
    const std::string code = state["pin"].get<std::string>();

    phone.send("a", Json{{"t", "pair"}, {"pin", "  " + code + " \t"}, {"id", "pixel-7"}});
    auto paired = phone.recv_json("a");
    ASSERT_EQ(paired["t"], "paired");
    const std::string token = paired["token"].get<std::string>();
    EXPECT_EQ(token.size(), 48u);
    auto welcome = phone.recv_json("a");
    EXPECT_EQ(json::dump(welcome), json::dump(Json{{"t", "welcome"},
                                                   {"name", service_name()},
                                                   {"app", "desktop"},
                                                   {"version", "0.3.12"}}));
    EXPECT_EQ(phone.recv("a"), R"({"fields":[],"pages":[],"page":null,"t":"screen"})");
    EXPECT_TRUE(eventually([&] { return test::last_state()["connected"] == 1; }));
    EXPECT_EQ(test::last_state()["pin"], nullptr);

    // The file keeps the digest only, and the state never shows it.
    const std::string file = test::slurp(rig.dir / "companion.json");
    EXPECT_EQ(file.find(token), std::string::npos);
    EXPECT_NE(file.find(token_digest(token)), std::string::npos);
    EXPECT_EQ(json::dump(build_state(*rig.hub)).find(token_digest(token)), std::string::npos);

    ASSERT_TRUE(phone.open("b", rig.port()));
    phone.send("b", Json{{"t", "hello"}, {"token", token}, {"name", "Pixel 7"}});
    EXPECT_EQ(phone.recv_json("b")["t"], "welcome");
    EXPECT_EQ(phone.recv_json("b")["t"], "screen");
    EXPECT_TRUE(eventually([&] { return test::last_state()["connected"] == 2; }));
    EXPECT_EQ(test::last_state()["devices"][0]["name"], "Pixel 7");
    // A paired phone's library answer; an unknown type is ignored.
    phone.send("b", R"({"t":"library"})");
    EXPECT_EQ(phone.recv("b"), R"({"t":"library","items":[]})");
}

TEST(CompanionPhone, ACodeOnlyPairsItsOwnConnectionWithinItsLife) {
    async::ManualClock clock;
    async::ScopedClock use(clock);
    CompanionRig rig;
    Phone phone;
    const std::string a_code = rig.hello(phone, "a", "Phone A");
    // Another connection's pair, within the 120 s: expired, and its connection stays.
    ASSERT_TRUE(phone.open("x", rig.port()));
    phone.send("x", Json{{"t", "pair"}, {"pin", a_code}});
    EXPECT_EQ(phone.recv("x"), denied(kExpired));
    // B's hello replaces A's code.
    const std::string b_code = rig.hello(phone, "b", "Phone B");
    EXPECT_EQ(test::last_state()["pinFor"], "Phone B");
    phone.send("a", Json{{"t", "pair"}, {"pin", a_code}});
    EXPECT_EQ(phone.recv("a"), denied(kExpired));
    // A refused connection stays: a new hello gets a new code.
    phone.send("a", R"({"t":"hello"})");
    EXPECT_EQ(phone.recv("a"), R"({"t":"pin"})");
    phone.send("b", Json{{"t", "pair"}, {"pin", b_code}});
    EXPECT_EQ(phone.recv("b"), denied(kExpired)) << "A's hello replaced B's code";
    // The code's life from each connection's first hello: x never said one and went at 10 s, A
    // and B go at 120 s with the code shown.
    ASSERT_TRUE(clock.await_sleepers(3));
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(phone.recv("x"), "closed");
    clock.advance(std::chrono::seconds(109));
    phone.send("b", R"({"t":"hello"})");
    EXPECT_EQ(phone.recv("b"), R"({"t":"pin"})") << "still open at 119 s";
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(phone.recv("a"), "closed");
    EXPECT_EQ(phone.recv("b"), "closed");
    // B's code goes with its connection, once the server has seen the close it made.
    EXPECT_TRUE(test::eventually([&] { return build_state(*rig.hub)["pin"] == nullptr; }));
}

TEST(CompanionPhone, FiveWrongTriesWithdrawTheCodeAndCloseAfterTheRefusal) {
    CompanionRig rig;
    Phone phone;
    const std::string code = rig.hello(phone, "a");
    const std::string wrong = code == "0000" ? "0001" : "0000";
    for (int i = 1; i <= 4; ++i) {
        phone.send("a", Json{{"t", "pair"}, {"pin", wrong}});
        EXPECT_EQ(phone.recv("a"), denied(kWrongCode)) << i;
    }
    phone.send("a", Json{{"t", "pair"}, {"pin", wrong}});
    EXPECT_EQ(phone.recv("a"), denied(kTooManyWrong));
    EXPECT_EQ(phone.recv("a"), "closed");
    EXPECT_EQ(build_state(*rig.hub)["pin"], nullptr);
    EXPECT_FALSE(rig.hello(phone, "b").empty());
}

TEST(CompanionPhone, TheTenthWrongTryLocksOutButAPairedPhoneStillConnects) {
    async::ManualClock clock;
    async::ScopedClock use(clock);
    CompanionRig rig;
    Phone phone;
    const std::string token = rig.pair(phone, "paired");
    phone.close("paired");
    const auto wrong_for = [&] { return rig.pin() == "0000" ? "0001" : "0000"; };
    // 4 + 4 + 2 wrong tries on three fresh codes: no code reaches 5, the total reaches 10.
    rig.hello(phone, "a");
    for (int i = 0; i < 4; ++i) {
        phone.send("a", Json{{"t", "pair"}, {"pin", wrong_for()}});
        EXPECT_EQ(phone.recv("a"), denied(kWrongCode));
    }
    rig.hello(phone, "b");
    for (int i = 0; i < 4; ++i) {
        phone.send("b", Json{{"t", "pair"}, {"pin", wrong_for()}});
        EXPECT_EQ(phone.recv("b"), denied(kWrongCode));
    }
    phone.send("a", R"({"t":"hello"})");
    EXPECT_EQ(phone.recv("a"), R"({"t":"pin"})");
    phone.send("a", Json{{"t", "pair"}, {"pin", wrong_for()}});
    EXPECT_EQ(phone.recv("a"), denied(kWrongCode));
    phone.send("a", Json{{"t", "pair"}, {"pin", wrong_for()}});
    EXPECT_EQ(phone.recv("a"), denied(kTooManyWrong));
    EXPECT_EQ(phone.recv("a"), "closed");

    // Locked out: a hello makes no code and its connection stays; a pair closes.
    ASSERT_TRUE(phone.open("c", rig.port()));
    phone.send("c", R"({"t":"hello"})");
    EXPECT_EQ(phone.recv("c"), denied(kLockedOut));
    EXPECT_EQ(build_state(*rig.hub)["pinFor"], nullptr);
    phone.send("c", R"({"t":"hello","name":"again"})");
    EXPECT_EQ(phone.recv("c"), denied(kLockedOut));
    ASSERT_TRUE(phone.open("p", rig.port()));
    phone.send("p", Json{{"t", "hello"}, {"token", token}});
    EXPECT_EQ(phone.recv_json("p")["t"], "welcome");

    // The waiting connections went with their codes' life; new ones are locked out till 300 s.
    clock.advance(std::chrono::seconds(299));
    EXPECT_EQ(phone.recv("c"), "closed");
    ASSERT_TRUE(phone.open("d", rig.port()));
    phone.send("d", R"({"t":"hello"})");
    EXPECT_EQ(phone.recv("d"), denied(kLockedOut));
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(phone.open("e", rig.port()));
    phone.send("e", R"({"t":"hello"})");
    EXPECT_EQ(phone.recv("e"), R"({"t":"pin"})");
}

TEST(CompanionPhone, NamesAreCutAtSixtyCharactersNotBytes) {
    CompanionRig rig;
    Phone phone;
    std::string seventy;
    for (int i = 0; i < 70; ++i)
        seventy += "é";
    const std::string code = rig.hello(phone, "a", seventy);
    const std::string sixty = seventy.substr(0, 120);
    EXPECT_EQ(test::last_state()["pinFor"], sixty);
    const std::string eighty = std::string(80, 'x');
    phone.send("a", Json{{"t", "pair"}, {"pin", code}, {"name", eighty}});
    EXPECT_EQ(phone.recv_json("a")["t"], "paired");
    EXPECT_EQ(phone.recv_json("a")["name"], service_name());
    EXPECT_EQ(build_state(*rig.hub)["devices"][0]["name"], std::string(60, 'x'));
}

TEST(CompanionPhone, SessionRulesBeforeAndAfterPairing) {
    CompanionRig rig;
    Phone phone;
    ASSERT_TRUE(phone.open("a", rig.port()));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(rig.hub->connections_lock);
        return rig.hub->connections.count(1) == 1;
    }));
    phone.close("a");
    ASSERT_TRUE(phone.open("b", rig.port()));
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(rig.hub->connections_lock);
        return rig.hub->connections.size() == 1 && rig.hub->connections.count(2) == 1;
    }));
    // Unpaired: anything but hello and pair is answered with pin; bare text is ignored.
    for (const char* m :
         {R"({"t":"library"})", R"({"x":1})", R"({"t":5})", R"({"t":"Hello"})", R"([1,2])"}) {
        phone.send("b", m);
        EXPECT_EQ(phone.recv("b"), R"({"t":"pin"})") << m;
    }
    phone.send("b", "hello");
    EXPECT_EQ(phone.recv("b", 0.3), "timeout");
    EXPECT_EQ(build_state(*rig.hub)["pin"], nullptr);

    // Paired: a missing or odd "t" is ignored.
    rig.pair(phone, "c");
    for (const char* m : {R"({"x":1})", R"({"t":5})", R"({"t":"nope"})"})
        phone.send("c", m);
    EXPECT_EQ(phone.recv("c", 0.3), "timeout");
    // Forgetting the device: its next message closes it.
    handle_forget(*rig.hub, "phone-1");
    EXPECT_EQ(build_state(*rig.hub)["connected"], 0);
    EXPECT_TRUE(build_state(*rig.hub)["devices"].empty());
    phone.send("c", R"({"t":"library"})");
    EXPECT_EQ(phone.recv("c"), "closed");
    // Switching off: the next message of every phone closes it, and nothing listens.
    handle_set_enabled(rig.hub, false);
    phone.send("b", R"({"t":"hello"})");
    EXPECT_EQ(phone.recv("b"), "closed");
    EXPECT_FALSE(phone.open("d", rig.port() ? rig.port() : 1));
    EXPECT_EQ(build_state(*rig.hub)["running"], false);
}

TEST(CompanionPhone, TheScreenIsSentToPairedPhonesOnlyWhenItChanges) {
    CompanionRig rig;
    Phone phone;
    rig.pair(phone, "p");
    ASSERT_TRUE(phone.open("u", rig.port()));
    handle_screen(*rig.hub, msg(R"({"fields":[{"n":1}],"t":"x","page":"a"})"));
    EXPECT_EQ(phone.recv("p"), R"({"fields":[{"n":1}],"t":"screen","page":"a"})");
    handle_screen(*rig.hub, msg(R"({"page":"a","t":"x","fields":[{"n":1}]})"));
    handle_screen(*rig.hub, msg(R"({"fields":[{"n":1.0}],"t":"x","page":"a"})"));
    EXPECT_EQ(phone.recv("p"), R"({"fields":[{"n":1.0}],"t":"screen","page":"a"})");
    EXPECT_EQ(phone.recv("p", 0.3), "timeout");
    EXPECT_EQ(phone.recv("u", 0.3), "timeout");
}

TEST(CompanionPhone, LibrarySyncAppliesOpsToTheRecordStore) {
    test::ScratchDir dir;
    auto records = store::open(dir / "records.json");
    std::mutex m;
    std::vector<std::string> pushes;
    Library lib;
    lib.titles = [records] { return library::library(*records, "default"); };
    lib.add = [records](const media::MetaPreview& t) {
        library::add_to_library(*records, "default", t);
    };
    lib.remove = [records](const std::string& id) {
        library::remove_from_library(*records, "default", id);
    };
    lib.push_watchlist = [&](std::string type, std::string id, bool add) {
        std::lock_guard lock(m);
        pushes.push_back(type + " " + id + (add ? " add" : " remove"));
    };
    CompanionRig rig({}, lib);
    Phone phone;
    rig.pair(phone, "p");
    phone.send(
        "p",
        R"({"t":"librarySync","ops":[{"op":"add","id":7,"meta":{"id":"tt1","name":"Heat"}},{"op":"add","id":8,"meta":{"name":"x"}}]})");
    EXPECT_EQ(phone.recv("p"), R"({"t":"librarySynced","ids":[7]})");
    EXPECT_EQ(
        phone.recv("p"),
        R"({"t":"library","items":[{"id":"tt1","type":"movie","name":"Heat","poster":null,"releaseInfo":null}]})");
    phone.send("p", R"({"t":"librarySync","ops":{"op":"remove"}})");
    EXPECT_EQ(phone.recv("p"), R"({"t":"librarySynced","ids":[]})");
    EXPECT_EQ(Json::parse(phone.recv("p"))["items"].size(), 1u);
    std::lock_guard lock(m);
    EXPECT_EQ(pushes, std::vector<std::string>{"movie tt1 add"});
}

// One host's idle and waiting connections can't keep a paired phone out: two at most from one
// address wait for their hello (a third closes the oldest), and two at most wait for a code,
// each closed once its life is over.
TEST(CompanionPhone, IdleAndWaitingConnectionsCantLockAPairedPhoneOut) {
    using namespace std::chrono_literals;
    async::ManualClock clock;
    async::ScopedClock use(clock);
    CompanionRig rig;
    Phone phone;
    const std::string token = rig.pair(phone, "p");
    phone.close("p");
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(phone.open("idle" + std::to_string(i), rig.port())) << i;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(phone.recv("idle" + std::to_string(i)), "closed") << i;
    EXPECT_EQ(phone.recv("idle7", 0.3), "timeout") << "the newest two wait for their hello";
    rig.hello(phone, "w0");
    rig.hello(phone, "w1");
    EXPECT_EQ(phone.recv("idle6"), "closed") << "w0 took its place";
    ASSERT_TRUE(phone.open("w2", rig.port()));
    phone.send("w2", R"({"t":"hello"})");
    EXPECT_EQ(phone.recv("w2"), "closed") << "a third from one address doesn't wait";
    EXPECT_EQ(test::last_state()["pinFor"], "Pixel") << "and shows no code";

    ASSERT_TRUE(phone.open("back", rig.port()));
    phone.send("back", Json{{"t", "hello"}, {"token", token}});
    EXPECT_EQ(phone.recv_json("back")["t"], "welcome");
    EXPECT_EQ(phone.recv_json("back")["t"], "screen");

    // The last idle one's 10 s and the two codes' lives.
    ASSERT_TRUE(clock.await_sleepers(3));
    clock.advance(10s);
    EXPECT_EQ(phone.recv("idle7"), "closed");
    EXPECT_EQ(phone.recv("w1", 0.3), "timeout") << "a code is typed within its life";
    clock.advance(110s);
    EXPECT_EQ(phone.recv("w0"), "closed");
    EXPECT_EQ(phone.recv("w1"), "closed");
    phone.send("back", R"({"t":"library"})");
    EXPECT_EQ(phone.recv("back"), R"({"t":"library","items":[]})") << "the paired phone stays";

    // Many connections at once from one address still to say hello: its oldest make room, and
    // the paired phone's hello is still let in.
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(phone.open("many" + std::to_string(i), rig.port())) << i;
    EXPECT_EQ(phone.recv("many0"), "closed");
    ASSERT_TRUE(phone.open("again", rig.port()));
    phone.send("again", Json{{"t", "hello"}, {"token", token}});
    EXPECT_EQ(phone.recv_json("again")["t"], "welcome");
    // A frame past 1 MiB closes its connection.
    phone.send("many39", std::string(2 << 20, 'x'));
    EXPECT_EQ(phone.recv("many39"), "closed");
}

// n bare TCP connections to port from address, that never say anything; closed with the
// object.
struct BareConnections {
    BareConnections(int port, const char* address, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in from{}, to{};
            from.sin_family = to.sin_family = AF_INET;
            ::inet_pton(AF_INET, address, &from.sin_addr);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(static_cast<std::uint16_t>(port));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
                ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
                ADD_FAILURE() << "no connection from " << address;
            fds.push_back(fd);
        }
    }
    ~BareConnections() {
        for (int fd : fds)
            ::close(fd);
    }
    std::vector<int> fds;
};

// A churn of bare connections from one address (127.0.0.2) between a paired phone's handshake
// and its hello, which a phone on Wi-Fi says some 50 ms later, from another address (127.0.0.1):
// each time twice as many as may wait for their hello in all. They push out only their own, and
// the phone is let in every time.
TEST(CompanionPhone, AChurnFromOneAddressNeverPushesOutAnothersPhone) {
    CompanionRig rig;
    Phone phone;
    const std::string token = rig.pair(phone, "p");
    phone.close("p");
    for (int i = 0; i < 15; ++i) {
        const std::string c = "back" + std::to_string(i);
        ASSERT_TRUE(phone.open(c, rig.port())) << i;
        const std::uint64_t seen = rig.hub->next_connection;
        BareConnections churn(rig.port(), "127.0.0.2", 2 * kMaxGreeting);
        // Every one of them taken in, and so counted among those still to say hello.
        ASSERT_TRUE(
            eventually([&] { return rig.hub->next_connection >= seen + 2 * kMaxGreeting; }));
        phone.send(c, Json{{"t", "hello"}, {"token", token}});
        const Json said = phone.recv_json(c);
        EXPECT_TRUE(said.is_object() && said.value("t", "") == "welcome") << i << ": " << said;
        phone.close(c);
    }
}

// Every change's state goes out with a version: one built while a phone was connected, posted
// after its session's end (as a publish from another phone's strand that lost the race would
// be), is dropped.
TEST(CompanionPhone, AnOlderStateNeverFollowsAChangesOwn) {
    CompanionRig rig;
    Phone phone;
    rig.pair(phone, "p");
    ASSERT_TRUE(eventually([&] { return test::last_state()["connected"] == 1; }));
    const auto early = rig.hub->published.snapshot();
    phone.close("p");
    ASSERT_TRUE(eventually([&] { return test::last_state()["connected"] == 0; }));
    rig.hub->published.post(early);
    EXPECT_EQ(json::dump(test::last_state()), json::dump(build_state(*rig.hub)));
}

TEST(CompanionPhone, APhoneThatNeverReadsIsDroppedPastTheQueueCap) {
    CompanionRig rig;
    Phone phone;
    rig.pair(phone, "p");
    ASSERT_TRUE(phone.open("lazy", rig.port(), true));
    phone.send("lazy", R"({"t":"hello"})");
    ASSERT_EQ(phone.recv("lazy"), R"({"t":"pin"})");
    phone.send("lazy", Json{{"t", "pair"}, {"pin", rig.pin()}, {"id", "lazy"}});
    EXPECT_TRUE(eventually([&] { return rig.connected() == 2; }));
    // 20 KB screens, each different: far more than the socket buffers and the 4 MiB cap.
    const std::string filler(20000, 'f');
    for (int i = 0; i < 1500 && rig.connected() == 2; ++i)
        handle_screen(*rig.hub, Json{{"fields", Json::array({i})}, {"blob", filler}});
    EXPECT_TRUE(eventually([&] { return rig.connected() == 1; }));
    // The phone that reads is still there.
    phone.send("p", R"({"t":"library"})");
    std::string got;
    while ((got = phone.recv("p")).find(R"("t":"library")") == std::string::npos &&
           got != "closed" && got != "timeout") {
    }
    EXPECT_EQ(got, R"({"t":"library","items":[]})");
}

TEST(CompanionPhone, ASilentPeerIsClosedAfterTenSeconds) {
    async::ManualClock clock;
    async::ScopedClock use(clock);
    CompanionRig rig;
    Phone phone;
    ASSERT_TRUE(phone.cmd({{"op", "raw"}, {"c", "r"}, {"port", rig.port()}}).value("ok", false));
    ASSERT_TRUE(clock.await_sleepers(1));
    clock.advance(std::chrono::seconds(9));
    EXPECT_EQ(phone.cmd({{"op", "rawwait"}, {"c", "r"}, {"timeout", 0.3}}).value("timeout", false),
              true);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(phone.cmd({{"op", "rawwait"}, {"c", "r"}, {"timeout", 5}}).value("closed", false),
              true);
}

TEST(CompanionPhone, APortInUseIsSaidAndLoggedAndSwitchingOnAgainRetries) {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::tcp::v4(), 0});
    const auto port = taken.local_endpoint().port();
    test::ScratchDir dir;
    Config c;
    c.file = dir / "companion.json";
    c.port = port;
    startup::install_log_routes(); // the port's line goes to the remote log, as in the program
    auto hub = make_hub(std::move(c));
    start(hub);
    const Json state = build_state(*hub);
    EXPECT_EQ(state["running"], false);
    EXPECT_EQ(state["failure"], "The phone app couldn't start: port " + std::to_string(port) +
                                    " is in use by another program. Switch the phone app off "
                                    "and on again to try again.");
    EXPECT_TRUE(state["address"].is_null()) << "no address of a port another program holds";
    auto log = remotes::log_path();
    ASSERT_TRUE(log);
    EXPECT_TRUE(eventually([&] {
        return test::slurp(*log).find("Phone app: couldn't open port " + std::to_string(port) +
                                      ": Address already in use") != std::string::npos;
    }));
    taken.close();
    handle_set_enabled(hub, true);
    EXPECT_EQ(build_state(*hub)["running"], true);
    EXPECT_TRUE(build_state(*hub)["failure"].is_null());
    Phone phone;
    EXPECT_TRUE(phone.open("a", port));
    handle_set_enabled(hub, false);
}

} // namespace
} // namespace vt::companion
