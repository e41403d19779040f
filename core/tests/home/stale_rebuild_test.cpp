// Two quick rebuilds, the first of which must not write into the rows of the one that replaced
// it. The first rebuild's fetch can't be called back, so its late answer still reaches the core
// after the test lets it go: the test waits a moment of real time for what it would do.
#include "home_rig.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vt::home {
namespace {

// The first request of the catalogue waits until released; later ones answer at once.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    int asked = 0;
    bool open = false;
    bool answered = false;
};

TEST(HomeStaleRebuild, AnAbortedRebuildNeverWritesIntoTheNewerOnesRows) {
    auto gate = std::make_shared<Gate>();
    test::FakeServer addon;
    addon.routes().Get(R"(/\d+/catalog/movie/top\.json)",
                       [gate](const httplib::Request&, httplib::Response& res) {
                           std::unique_lock lock(gate->m);
                           bool first = ++gate->asked == 1;
                           gate->cv.notify_all();
                           if (first) gate->cv.wait_for(lock, 10s, [&] { return gate->open; });
                           // The first rebuild's answer differs from the later ones.
                           res.set_content(metas("top", first ? 5 : 2), "application/json");
                           if (first) gate->answered = true;
                           gate->cv.notify_all();
                       });
    addon.start();
    HomeRig home;
    home.install(addon.base(),
                 {manifest("org.one", Json::parse(R"([{"type":"movie","id":"top"}])"))});

    const auto from = Capture::instance().posted().size();
    home.call("home.reload");
    {
        std::unique_lock lock(gate->m);
        ASSERT_TRUE(gate->cv.wait_for(lock, 10s, [&] { return gate->asked == 1; }));
    }
    home.call("home.reload");
    auto second =
        wait_home(from, [](const Json& v) { return v.size() == 1 && v[0]["loading"] == false; });
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[0]["items"].size(), 2u);

    // Now the first rebuild's answer arrives: it must go nowhere.
    {
        std::unique_lock lock(gate->m);
        gate->open = true;
        gate->cv.notify_all();
        ASSERT_TRUE(gate->cv.wait_for(lock, 10s, [&] { return gate->answered; }));
    }
    std::this_thread::sleep_for(300ms);
    auto events = home_events(from);
    EXPECT_EQ(events.back()[0]["items"].size(), 2u);
    std::lock_guard lock(home.rows().lock);
    ASSERT_EQ(home.rows().list.size(), 1u);
    EXPECT_EQ(home.rows().list[0].items.size(), 2u);
    EXPECT_EQ(home.rows().generation, 2u);
}

} // namespace
} // namespace vt::home
