// Two computers on one Stremio account: two whole cores, each in a process and a data folder of
// its own, signed in to the one fake Stremio API, with two add-ons served by the add-on peer
// (stremio-addon-sdk under node). What one installs reaches the other; what one removes stays
// removed on both; nothing else is lost. The peer's addresses are written "127.1", which names
// the loopback without the text "127.0.0.1" that the sync keeps out of a profile.
#include "support/child_core.h"
#include "support/fake_stremio.h"
#include "support/node_peer.h"
#include "support/scratch.h"
#include "tree_path.h"

#include <gtest/gtest.h>

#include <set>

namespace vt {
namespace {

using namespace std::chrono_literals;
using test::FakeStremio;
using Urls = std::set<std::string>;

constexpr const char* kChild = "StremioChild.Serve";

TEST(StremioChild, Serve) {
    if (!test::in_child_core()) GTEST_SKIP() << "only as a child core";
    test::serve_child_core();
}

class AddonPeer : public test::NodePeer {
  public:
    AddonPeer() : NodePeer(vt::test::tree_path(VT_ADDON_PEER_DIR) + "/server.js") {}
    std::string manifest() const {
        return "http://127.1:" + std::to_string(port()) + "/manifest.json";
    }
};

// The newest "stremio" state's lastSync.
std::int64_t last_sync(test::ChildCore& core) {
    auto v = core.event(
        "stremio", [](const Json&) { return true; }, 1s);
    return v ? (*v)["lastSync"].get<std::int64_t>() : 0;
}

// Runs one sync and waits for its end.
void sync(test::ChildCore& core) {
    const std::int64_t before = last_sync(core);
    ASSERT_EQ(core.call("stremio.sync")["ok"], true);
    ASSERT_TRUE(core.event("stremio", [&](const Json& v) {
        return v["busy"] == false && v["lastSync"].get<std::int64_t>() > before;
    })) << "no sync ended";
}

void sign_in(test::ChildCore& core) {
    ASSERT_EQ(core.call("stremio.login", {{"email", FakeStremio::kEmail},
                                          {"password", FakeStremio::kPassword}})["ok"],
              true);
    ASSERT_TRUE(core.event("stremio", [](const Json& v) {
        return v["connected"] == true && v["busy"] == false && v["lastSync"] != 0;
    })) << "no sign-in";
}

Urls state_urls(test::ChildCore& core) {
    auto v = core.event(
        "addons", [](const Json&) { return true; }, 1s);
    Urls out;
    if (v)
        for (const auto& item : *v)
            out.insert(item.value("url", ""));
    return out;
}

// Waits until the core's "addons" state holds exactly urls.
bool holds(test::ChildCore& core, const Urls& urls) {
    return core
        .event("addons",
               [&](const Json& v) {
                   Urls seen;
                   for (const auto& item : v)
                       seen.insert(item.value("url", ""));
                   return seen == urls;
               })
        .has_value();
}

Urls collection(const FakeStremio& fake) {
    Urls out;
    for (const auto& d : Json::parse(fake.collection()))
        out.insert(d.value("transportUrl", ""));
    return out;
}

TEST(StremioTwoComputers, InstallsMeetAndARemovalStaysRemoved) {
    AddonPeer peer_x, peer_y;
    ASSERT_NE(peer_x.port(), 0);
    ASSERT_NE(peer_y.port(), 0);
    const std::string x = peer_x.manifest(), y = peer_y.manifest();
    FakeStremio fake;
    fake.use_in_environment();
    // An add-on this computer alone can reach: kept on the account, brought into no profile.
    const std::string own = "http://127.0.0.1:9/manifest.json";
    fake.set_collection("[" + FakeStremio::descriptor(own, "Own") + "]");
    test::ScratchDir dir;
    test::ChildCore a(kChild, dir / "a");
    test::ChildCore b(kChild, dir / "b");

    sign_in(a);
    sign_in(b);
    const Urls start = state_urls(a);
    ASSERT_EQ(start.size(), 1u); // the default list
    const std::string cinemeta = *start.begin();

    // A installs X while B installs Y.
    ASSERT_EQ(a.call("addons.install", {{"url", x}})["ok"], true);
    ASSERT_EQ(b.call("addons.install", {{"url", y}})["ok"], true);
    sync(a);
    sync(b);
    sync(a);
    const Urls both{cinemeta, x, y};
    EXPECT_TRUE(holds(a, both));
    EXPECT_TRUE(holds(b, both));
    EXPECT_EQ(collection(fake), (Urls{cinemeta, x, y, own}));
    // The entries that came from the account say so; the installed ones keep their manifest.
    auto b_list = b.event("addons", [](const Json&) { return true; });
    ASSERT_TRUE(b_list);
    for (const auto& item : *b_list) {
        if (item["url"] == x) {
            EXPECT_EQ(item["manifest"]["name"], "Vantrel Test Addon");
        }
    }

    // B removes X; after the next runs it is gone everywhere, and nothing else is.
    ASSERT_EQ(b.call("addons.remove", {{"url", x}})["ok"], true);
    sync(b);
    sync(a);
    const Urls left{cinemeta, y};
    EXPECT_TRUE(holds(a, left));
    EXPECT_TRUE(holds(b, left));
    EXPECT_EQ(collection(fake), (Urls{cinemeta, y, own}));
    // One more round changes nothing.
    sync(b);
    sync(a);
    EXPECT_TRUE(holds(a, left));
    EXPECT_TRUE(holds(b, left));
    EXPECT_EQ(collection(fake), (Urls{cinemeta, y, own}));
    EXPECT_EQ(a.finish(), 0);
    EXPECT_EQ(b.finish(), 0);
}

} // namespace
} // namespace vt
