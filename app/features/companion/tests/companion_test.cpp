// The companion state read from "companionState" events, and the model that follows them.

#include "features/companion/companion.h"
#include "testing/feature_fakes.h"
#include "testing/input_fakes.h"
#include "testing/signal_tally.h"
#include "vantrel_names.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace vt::companion {
namespace {

// An empty object gives the defaults, and a value of the wrong type counts as missing instead of
// rejecting the whole state.
TEST(CompanionStateTest, ReadsLeniently) {
    const CompanionState bare = readCompanionState({});
    EXPECT_TRUE(bare.enabled);
    EXPECT_EQ(bare.name, "Vantrel");
    EXPECT_FALSE(bare.address);
    EXPECT_TRUE(bare.devices.empty());

    // "connected" has two forms here: a count of phones at the top level and a boolean in each
    // device. The second device leaves out its id and name and gives text for "connected", so it
    // shows all three fallbacks at once.
    const CompanionState full = readCompanionState(
        {{"enabled", false},
         {"running", true},
         {"name", "Vantrel on den"},
         {"address", "192.168.1.20"},
         {"connected", 1},
         {"devices",
          QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Ada's phone"}, {"connected", true}},
                     QJsonObject{{"connected", "yes"}}}}});
    EXPECT_FALSE(full.enabled);
    EXPECT_TRUE(full.running);
    EXPECT_EQ(full.name, "Vantrel on den");
    EXPECT_EQ(full.address.value_or(""), "192.168.1.20");
    // ASSERT ends the test on a wrong size, since the lines below index both entries.
    ASSERT_EQ(full.devices.size(), 2u);
    EXPECT_TRUE(full.devices[0].connected);
    EXPECT_EQ(full.devices[1].id, "");
    EXPECT_EQ(full.devices[1].name, "Phone");
    EXPECT_FALSE(full.devices[1].connected) << "only true is connected";
    // Only false switches it off.
    EXPECT_TRUE(readCompanionState({{"enabled", "false"}}).enabled);
    // A JSON null reads as no address, the same as a missing key.
    EXPECT_FALSE(readCompanionState({{"address", QJsonValue()}}).address);
}

TEST(CompanionModelTest, FollowsTheEventFromItsLastValueOn) {
    input::test::FakeCore core;
    {
        // This model is gone before the event is sent, so nothing it learned can help the next
        // one.
        Companion before(core);
        EXPECT_FALSE(before.published());
        EXPECT_TRUE(before.enabled());
    }
    core.emitEvent("companionState", QJsonObject{{"enabled", false}}); // nobody listens: no crash
    // Built after the event, the model takes the value the core kept, so published() is true
    // without a new event.
    Companion companion(core);
    EXPECT_TRUE(companion.published()) << "the last value counts";
    EXPECT_FALSE(companion.enabled());
    // The spies are attached after construction, so they count only what the next event changes.
    QSignalSpy service(&companion, &Companion::serviceChanged);
    QSignalSpy phones(&companion, &Companion::phonesChanged);
    // A state replaces the one before it and isn't merged into it. "enabled" is left out here, so
    // it goes from false back to its default true, which is why serviceChanged fires along with
    // phonesChanged.
    core.emitEvent("companionState",
                   QJsonObject{{"devices", QJsonArray{QJsonObject{{"id", "p1"}}}}});
    EXPECT_EQ(service.size(), 1);
    EXPECT_EQ(phones.size(), 1);
    EXPECT_TRUE(companion.enabled());
    ASSERT_EQ(companion.devices().size(), 1);
    EXPECT_EQ(companion.devices()[0].toMap()["name"].toString(), "Phone");
}

TEST(CompanionModelTest, EachPartNotifiesOnlyWhenItChanged) {
    input::test::FakeCore core;
    Companion companion(core);
    const QStringList parts{"serviceChanged", "phonesChanged", "pinChanged"};
    // The state is kept between steps, so each post sends the whole object with only that step's
    // keys changed.
    QJsonObject state{{"name", "Den"}};
    const auto post = [&](const std::function<void(QJsonObject&)>& change) {
        change(state);
        core.emitEvent(names::event::companionState, state);
    };
    const QJsonArray ada{QJsonObject{{"id", "p1"}, {"name", "Ada's phone"}, {"connected", true}}};
    struct Step {
        const char* name;
        std::function<void()> run;
        QStringList fired;
    };
    // The steps build on each other and must run in this order. The first fires serviceChanged
    // alone: "Den" differs from the default name, while phones and code are still as empty as in a
    // new model.
    const Step steps[] = {
        {"the first state", [&] { post([](auto&) {}); }, {"serviceChanged"}},
        {"the same state", [&] { post([](auto&) {}); }, {}},
        {"a phone connects",
         [&] {
             post([&](auto& s) {
                 // The count and the list belong to the same part, so changing both gives one
                 // phonesChanged.
                 s["connected"] = 1;
                 s["devices"] = ada;
             });
         },
         {"phonesChanged"}},
        {"a code waits",
         [&] {
             post([](auto& s) {
                 s["pin"] = "4821";
                 s["pinFor"] = "Bo's phone";
             });
         },
         {"pinChanged"}},
        {"another phone asks",
         [&] { post([](auto& s) { s["pinFor"] = "Cy's phone"; }); },
         {"pinChanged"}},
        {"the service runs at an address",
         [&] {
             post([](auto& s) {
                 s["running"] = true;
                 s["address"] = "192.168.1.20";
             });
         },
         {"serviceChanged"}},
        {"the phone leaves", [&] { post([](auto& s) { s["connected"] = 0; }); }, {"phonesChanged"}},
        {"the code is typed",
         [&] {
             post([](auto& s) {
                 s.remove("pin");
                 s.remove("pinFor");
             });
         },
         {"pinChanged"}},
    };
    // A step fails when an expected signal is absent and also when another part notifies without
    // need.
    for (const Step& s : steps)
        EXPECT_EQ(test::fired(companion, parts, s.run), s.fired) << s.name;
}

// The env's companion draws on the env's feed, the one the settings' Remotes page reads: a state
// the companion takes (its answer to "companion.state") is the page's too.
TEST(CompanionModelTest, SharesTheEnvsFeedWithTheSettings) {
    vt::test::FeatureRig<> rig{QDateTime()};
    Companion& companion = Companion::of(rig.env);
    CompanionFeed& feed = CompanionFeed::of(rig.env);
    QSignalSpy changed(&companion, &Companion::serviceChanged);
    // Text isn't an object, so the feed ignores it and the companion stays unpublished.
    feed.take(QJsonValue("not a state"));
    EXPECT_FALSE(companion.published());
    feed.take(QJsonObject{{"name", "Den"}});
    EXPECT_EQ(changed.size(), 1);
    EXPECT_TRUE(companion.published());
    EXPECT_EQ(companion.name(), "Den");
    // Comparing addresses shows that the companion reads the feed's own state and keeps no copy
    // that could fall behind.
    EXPECT_EQ(&companion.state(), &feed.state());
}

} // namespace
} // namespace vt::companion
