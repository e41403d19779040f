// A 2,000-channel guide across a restart: a whole core (a child process) reads a playlist and its
// guide from the fake provider into its cache folder and ends; a second core on the same folder,
// the provider gone, reads them back from the cache. The first screenful's guide rows, asked
// from the moment the second core answers as the guide grid asks them, say the guide is still
// loading until it is read and then hold programmes: no answer without them, which the
// interface would keep as the row's final empty guide.
#include "guide_fixtures.h"
#include "livetv/guide.h"
#include "livetv_rig.h"
#include "names/livetv.h"
#include "support/child_core.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <optional>

namespace vt::livetv {
namespace {

using namespace test;

constexpr const char* kChild = "LiveTvRestartChild.Serve";
constexpr int kChannels = 2000;
constexpr int kScreenful = 12;
constexpr std::int64_t kHour = 3'600'000;

TEST(LiveTvRestartChild, Serve) {
    if (!in_child_core()) GTEST_SKIP() << "only as a child core";
    serve_child_core();
}

std::int64_t wall_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A playlist of kChannels channels naming the guide, and the guide: each channel's hours from
// two hours before now to ten after.
std::pair<std::string, std::string> provider_files(const std::string& guide_url, std::int64_t now) {
    std::string playlist = "#EXTM3U x-tvg-url=\"" + guide_url + "\"\n";
    std::string channels, programmes;
    const std::int64_t hour0 = now / kHour * kHour - 2 * kHour;
    for (int i = 0; i < kChannels; ++i) {
        const std::string id = fmt::format("c{}.uk", i), name = fmt::format("Channel {}", i);
        playlist += fmt::format("#EXTINF:-1 tvg-id=\"{}\" group-title=\"UK | {}\",{}\n"
                                "http://127.0.0.1:1/live/{}.ts\n",
                                id, i % 20, name, i);
        channels += channel_element(id, name);
        for (int h = 0; h < 12; ++h)
            programmes += programme_at(id, hour0 + h * kHour, hour0 + (h + 1) * kHour,
                                       fmt::format("{} at {}", name, h));
    }
    return {playlist, guide_document(channels + programmes)};
}

const std::map<std::string, std::string> kEnvironment{{"VANTREL_MDNS", "off"}};

// The reply once live TV is ready: a core starts its areas after it answers.
Json once_ready(ChildCore& core, const std::string& name, const Json& args) {
    Json reply;
    eventually([&] {
        reply = core.call(name, args);
        return reply.value("e", "") != "Live TV isn't ready";
    });
    return reply;
}

bool idle_with_guide(const Json& state) {
    return state["loading"] == false && state["channels"] == kChannels &&
           state["guide"] == kChannels;
}

TEST(LiveTvRestart, TheFirstScreenfulWaitsForTheCachedGuideAndNeverAnswersEmpty) {
    ScratchDir dir;
    const fs::path data = dir / "data";
    const std::int64_t now = wall_ms();
    std::vector<std::string> first_ids;
    {
        FakeIptv iptv;
        auto [playlist, guide] = provider_files(iptv.url("/guide.xml"), now);
        iptv.serve("/list.m3u", std::move(playlist));
        // Not a type the fake compresses: brotli over a guide this size takes seconds.
        iptv.serve("/guide.xml", std::move(guide), "application/octet-stream");
        ChildCore first(kChild, data, kEnvironment);
        const Json added = once_ready(first, names::cmd::livetv_addSource,
                                      {{"name", "Provider"}, {"url", iptv.url("/list.m3u")}});
        ASSERT_EQ(added["ok"], true) << added.dump();
        ASSERT_TRUE(first.event(names::event::livetv, idle_with_guide, std::chrono::seconds(60)));
        const Json listed = first.call(names::cmd::livetv_channels);
        ASSERT_EQ(listed["ok"], true) << listed.dump();
        const Json& channels = listed["v"]["channels"];
        ASSERT_EQ(channels.size(), static_cast<std::size_t>(kChannels));
        for (int i = 0; i < kScreenful; ++i)
            first_ids.push_back(channels[i]["id"]);
        ASSERT_EQ(first.finish(), 0);
        EXPECT_EQ(iptv.count("/guide.xml"), 1u);
    }
    // The cached copies are old enough to be fetched again, from a provider that has gone.
    for (const auto& file : fs::directory_iterator(dir / "data-cache" / "livetv"))
        age(file.path(), std::chrono::hours(13));

    // The grid's window: from half an hour before the last half hour, three hours long.
    const std::int64_t from = (now / (kHour / 2)) * (kHour / 2) - kHour / 2;
    const Json query = {{"ids", first_ids}, {"from", from}, {"to", from + 3 * kHour}};
    ChildCore second(kChild, data, kEnvironment);
    int not_ready = 0, loading = 0;
    std::optional<Json> answered;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!answered && std::chrono::steady_clock::now() < until) {
        const Json reply = second.call(names::cmd::livetv_guide, query);
        ASSERT_TRUE(reply.is_object()) << "no reply";
        if (reply["ok"] == true) {
            answered = reply["v"];
        } else if (reply["e"] == "Live TV isn't ready") {
            ++not_ready;
        } else {
            ASSERT_EQ(reply["e"], std::string(kGuideLoading)) << reply.dump();
            ++loading;
        }
    }
    ASSERT_TRUE(answered) << not_ready << " not ready, " << loading << " loading";
    EXPECT_GT(loading, 0) << "the guide was read before the first row was asked";
    for (const auto& id : first_ids) {
        ASSERT_TRUE(answered->contains(id)) << id << " answered without a guide: " << *answered;
        // Three hours of the window meet three or four of the hourly programmes.
        EXPECT_GE((*answered)[id].size(), 3u) << id;
    }
    const auto state =
        second.event(names::event::livetv, [](const Json& s) { return s["loading"] == false; });
    ASSERT_TRUE(state);
    EXPECT_EQ((*state)["channels"], kChannels);
    EXPECT_EQ((*state)["guide"], kChannels);
    EXPECT_EQ(second.finish(), 0);
}

} // namespace
} // namespace vt::livetv
