// "player.set" end to end against its floor. The preferences hold 60 link_cache, 300 last_source
// and 300 subtitle_choice entries. A call runs the request task as vt_call starts it (the row
// looked up, the setting validated, stored and saved, "playerSettings" built and posted) and is
// timed until its reply reaches the posting function; each call changes the theme, so every
// one posts its event. The floor is the bare save of the same record: write_prefs and the save
// routine. Runs of the two alternate, so that both see the same disk.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "player/commands.h"
#include "runtime/async.h"
#include "store/prefs_store.h"
#include "store/save.h"
#include "support/scratch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vt;
using Clock = std::chrono::steady_clock;

namespace {

std::atomic<long> replied{-1};
Clock::time_point reply_time;

bool poster(std::int64_t, const vt_message* message) {
    if (std::strncmp(message->text, R"({"t":"r","id":)", 14) == 0) {
        reply_time = Clock::now();
        replied.store(std::strtol(message->text + 14, nullptr, 10), std::memory_order_release);
    }
    return true;
}

void fill(store::PrefsData& data) {
    const std::int64_t at = 1'700'000'000'000;
    data.link_cache = Json::object();
    for (int i = 0; i < 60; ++i)
        data.link_cache["tt" + std::to_string(1000000 + i) + ":1:1"] = {
            {"url", "https://cdn.example/files/" + std::to_string(i) + "/Film.2020.1080p.mkv"},
            {"title", "Film.2020.1080p.WEB-DL.x264"},
            {"headers", {{"User-Agent", "VantrelDesktop/0.2.6"}}},
            {"bingeGroup", "peer-1080p"},
            {"at", at + i}};
    data.last_source = Json::object();
    for (int i = 0; i < 300; ++i)
        data.last_source["default/tt" + std::to_string(2000000 + i)] = {
            {"addon", "Peer"},
            {"url", nullptr},
            {"infoHash", "0123456789abcdef0123456789abcdef0123" + std::to_string(1000 + i)},
            {"fileIdx", i % 7},
            {"bingeGroup", "peer-1080p"},
            {"name", "Peer 1080p"},
            {"videoId", "tt" + std::to_string(2000000 + i)},
            {"at", at + i}};
    data.subtitle_choice = Json::object();
    for (int i = 0; i < 300; ++i)
        data.subtitle_choice["tt" + std::to_string(3000000 + i)] = i % 2 ? "eng" : "fre";
}

double ms_since(Clock::time_point t, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - t).count();
}

struct Figures {
    double median, p90;
};

Figures figures(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[v.size() * 9 / 10]};
}

} // namespace

// An argument sets the number of runs of each (300), for profiling.
int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    test::ScratchDir dir;
    const auto path = dir / "prefs.json";
    {
        store::PrefsData data = store::default_prefs();
        fill(data);
        if (!save::write_file(path, store::write_prefs(data), save::prefs_variant)) return 1;
    }
    auto prefs = store::load_prefs(path);
    auto table = std::make_shared<dispatch::CommandTable>();
    player::register_commands(*table, {*prefs});
    const std::shared_ptr<const dispatch::CommandTable> commands = table;
    const dispatch::ProfileIdFn profile = [] { return std::string("default"); };
    bridge::set_poster(&poster);
    bridge::set_port(1);

    const char* themes[] = {"ocean", "forest"};
    std::vector<double> set_ms, floor_ms;
    for (int i = 0; i < runs + 10; ++i) {
        // The call: started as vt_call starts it, timed to its reply.
        Json args = {{"key", "theme"}, {"value", themes[i % 2]}};
        const auto t = Clock::now();
        async::block_on(dispatch::run_call_with(commands, profile, i, "player.set", args));
        if (replied.load(std::memory_order_acquire) != i) return 2;
        const double call = ms_since(t, reply_time);

        // The floor: the same record serialised and saved.
        const store::PrefsData record = store::prefs_snapshot(*prefs);
        const auto f = Clock::now();
        if (!save::write_file(path, store::write_prefs(record), save::prefs_variant)) return 3;
        const double bare = ms_since(f, Clock::now());
        if (i < 10) continue; // warm-up
        set_ms.push_back(call);
        floor_ms.push_back(bare);
    }
    const Figures set = figures(set_ms), floor = figures(floor_ms);
    std::printf("prefs.json: %zu bytes\n", test::slurp(path).size());
    std::printf("player.set, reply received: median %.3f ms, p90 %.3f ms\n", set.median, set.p90);
    std::printf("floor, bare prefs save:     median %.3f ms, p90 %.3f ms\n", floor.median,
                floor.p90);
    const double ratio = set.median / floor.median;
    std::printf("ratio of medians: %.2f (target <= 1.30): %s\n", ratio,
                ratio <= 1.30 ? "met" : "missed");
    bridge::set_poster(nullptr);
    return 0;
}
