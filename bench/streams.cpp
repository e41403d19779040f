// A stream list of 10 add-ons × 200 streams, each add-on answering after 10, 20, … 100 ms: the
// time from "streams.open" to its final view (nobody searching), against the floor, the slowest
// add-on's answer fetched alone through the same HTTP client. Then the longest view build: the
// views of the same list with 0 to 10 groups answered, each built alone as the table lock holds
// it (the rows of earlier answers written already), and built cold.
// Then 100,000 streams from one add-on: "streams.open" to its settled view, and that view's
// build against the floor, the view of a list holding only the rows it shows.
#include "addons/installed.h"
#include "debrid/cache_checks.h"
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "store/prefs_store.h"
#include "store/record_store.h"
#include "streams/commands.h"
#include "streams/view.h"
#include "support/fake_web.h"
#include "support/scratch.h"

#include "stream_answers.h"

#include <httplib.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

using namespace vt;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kAddons = 10;
constexpr int kStreams = 200;
constexpr int kRuns = 15;
constexpr int kHuge = 100'000;
constexpr int kHugeRuns = 3;

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

class Addon {
  public:
    Addon(std::string body, std::chrono::milliseconds delay) : body_(std::move(body)) {
        server_.routes().Get(R"(/stream/.*)",
                             [this, delay](const httplib::Request&, httplib::Response& res) {
                                 std::this_thread::sleep_for(delay);
                                 // As the add-on SDK labels it: cpp-httplib brotli-compresses
                                 // a bare "application/json", which would swamp the figures.
                                 res.set_content(body_, "application/json; charset=utf-8");
                             });
        server_.start();
    }
    std::string base() const { return server_.base(); }

  private:
    std::string body_;
    test::FakeServer server_;
};

Json entry_of(const std::string& base, int a) {
    Json manifest = {{"id", fmt::format("org.bench.{}", a)},
                     {"name", fmt::format("Bench {}", a)},
                     {"version", "1.0.0"},
                     {"types", {"movie", "series"}},
                     {"idPrefixes", {"tt"}},
                     {"resources", {"stream"}},
                     {"catalogs", Json::array()}};
    return {{"transportUrl", base + "/manifest.json"}, {"manifest", manifest}};
}

// When each token's view with nobody searching was posted. The view's counts come before its
// rows, so its head is all that is read.
class Finals {
  public:
    void seen(const std::string& event) {
        const auto head = event.substr(0, event.find(R"("anime")"));
        if (head.find(R"("searching":0,)") == std::string::npos) return;
        const auto token = std::stoll(head.substr(head.find(':') + 1));
        std::lock_guard lock(m_);
        done_[token] = Clock::now();
        cv_.notify_all();
    }
    Clock::time_point wait(std::int64_t token) {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return done_.contains(token); });
        return done_[token];
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    std::map<std::int64_t, Clock::time_point> done_;
};

// A stream list over the add-ons of `entries` on a table of its own, posting as the bridge
// does (each event's text copied into its message).
class ListRig {
  public:
    explicit ListRig(std::vector<Json> entries) {
        services.prefs = store::load_prefs(dir_ / "prefs.json");
        services.records = store::open(dir_ / "records.json");
        services.manifests = std::make_shared<addons::ManifestCache>();
        services.sessions =
            std::make_shared<streams::play::StreamSessionTable>([this](const std::string& event) {
                std::string message = bridge::event_head("streams") + event + "}";
                largest = std::max(largest, message.size());
                finals_.seen(event);
            });
        services.cache_checks = std::make_shared<debrid::NoCacheChecks>();
        services.cached_only = [] { return false; };
        addons::save_list(*services.records, "default", std::move(entries));
        auto table = std::make_shared<dispatch::CommandTable>();
        streams::register_commands(*table, services);
        commands_ = table;
    }

    // "streams.open" under token to its final view, then "streams.close"; then the answer at
    // `base` fetched alone: both times, or none when the open failed.
    std::optional<std::pair<double, double>> run(std::int64_t token, const std::string& base) {
        const Json meta = Json::parse(
            R"({"id":"tt0000001","type":"series","name":"The Long Way","releaseInfo":"2021"})");
        Json args = {{"token", token}, {"meta", meta}, {"videoId", "tt0000001:1:2"}};
        const auto start = Clock::now();
        auto opened = async::block_on(dispatch::dispatch(
            commands_, dispatch::Request{token, "streams.open", args, "default"}));
        if (!opened) return std::nullopt;
        const double list =
            std::chrono::duration<double, std::milli>(finals_.wait(token) - start).count();
        async::block_on(dispatch::dispatch(
            commands_, dispatch::Request{token, "streams.close", {{"token", token}}, "default"}));
        const auto alone = Clock::now();
        auto fetched = async::block_on(
            http::get_json(services.client, base + "/stream/series/tt0000001%3A1%3A2.json", {}));
        if (!fetched) return std::nullopt;
        return std::pair{list, ms_since(alone)};
    }

    streams::play::Services services;
    std::size_t largest = 0; // the longest message posted

  private:
    test::ScratchDir dir_;
    Finals finals_;
    std::shared_ptr<const dispatch::CommandTable> commands_;
};

// A session of the bench's title and episode, with no group yet.
streams::play::StreamSession empty_session() {
    streams::play::StreamSession session;
    session.title.id = "tt0000001";
    session.title.type = "series";
    session.title.name = "The Long Way";
    session.title.releaseInfo = Json("2021");
    session.videoId = "tt0000001:1:2";
    return session;
}

// The session with one group holding these streams, answered.
streams::play::StreamSession session_of(std::vector<addons::Stream> streams) {
    auto session = empty_session();
    streams::play::StreamGroup group{"Bench 0", {}, false, false, {}};
    group.facts = streams::play::facts_of(
        streams, streams::ranking::wanted_video(session.title, session.videoId));
    group.streams = std::move(streams);
    session.groups.push_back(std::move(group));
    return session;
}

// The stream indices of the rows a view of one group shows: the best, the English list and
// the group's rows, in index order.
std::vector<std::size_t> shown_rows(const std::string& event) {
    const Json view = Json::parse(event)["view"];
    std::vector<std::size_t> shown;
    const auto add = [&](const Json& row) {
        const auto key = row["key"].get<std::string>();
        std::size_t index = 0;
        std::from_chars(key.data() + key.find('#') + 1, key.data() + key.size(), index);
        shown.push_back(index);
    };
    if (!view["best"].is_null()) add(view["best"]);
    for (const auto& row : view["english"])
        add(row);
    for (const auto& row : view["groups"][0]["streams"])
        add(row);
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    return shown;
}

// One cold view build of each session in turn (as the first view that shows a group's rows),
// 15 times, so that both meet the same load: the medians, and each session's view text.
std::pair<double, double> view_ms(const streams::play::StreamSession& a,
                                  const streams::play::StreamSession& b, std::string& a_text,
                                  std::string& b_text) {
    std::vector<double> as, bs;
    for (int i = 0; i < 15; ++i)
        for (auto [session, times, text] : {std::tuple{&a, &as, &a_text}, {&b, &bs, &b_text}}) {
            streams::play::RowTexts rows;
            const auto t = Clock::now();
            *text = streams::play::stream_event_text(1, *session, rows);
            times->push_back(ms_since(t));
        }
    return {median(as), median(bs)};
}

// The settled view of 100,000 streams against the view of the rows it shows.
void huge_view(const Json& answer) {
    std::vector<addons::Stream> streams;
    for (const auto& v : answer["streams"])
        streams.push_back(*addons::read_stream(v));
    const auto session = session_of(streams);
    std::string settled, small;
    view_ms(session, session, settled, small);
    const auto shown = shown_rows(settled);
    std::vector<addons::Stream> kept;
    for (const auto i : shown)
        kept.push_back(streams[i]);
    const auto [settled_ms, floor_ms] =
        view_ms(session, session_of(std::move(kept)), settled, small);
    fmt::print("settled view of {} streams ({} KiB): {:.2f} ms\n", kHuge, settled.size() / 1024,
               settled_ms);
    fmt::print("floor, the view of the {} rows it shows ({} KiB): {:.2f} ms\n", shown.size(),
               small.size() / 1024, floor_ms);
    fmt::print("ratio: {:.3f} (target 1.5 or less)\n", settled_ms / floor_ms);
}

// 100,000 streams from one add-on: "streams.open" to the settled view, then the view alone;
// false on a wrong answer.
bool huge_answer(const Json& answer) {
    Addon addon(answer.dump(), std::chrono::milliseconds(10));
    ListRig rig(std::vector<Json>{entry_of(addon.base(), 0)});
    std::vector<double> lists, fetches;
    for (int run = 0; run < kHugeRuns; ++run) {
        auto times = rig.run(1000 + run, addon.base());
        if (!times) return false;
        lists.push_back(times->first);
        fetches.push_back(times->second);
    }

    fmt::print("streams.open to the settled view, one add-on x {} streams: {:.1f} ms (median of "
               "{}); its answer fetched alone {:.1f} ms; largest event {} KiB\n",
               kHuge, median(lists), kHugeRuns, median(fetches), rig.largest / 1024);
    huge_view(answer);
    return true;
}

} // namespace

// With "view", only the settled view of 100,000 streams against its floor (for a profiler).
int main(int argc, char** argv) {
    const auto corpus = test::corpus_texts(VT_STREAMS_NAMES);
    if (argc > 1 && std::string_view(argv[1]) == "view") {
        huge_view(bench::answer_of(0, kHuge, corpus));
        return 0;
    }
    std::vector<std::unique_ptr<Addon>> addons;
    std::vector<Json> entries;
    for (int a = 0; a < kAddons; ++a) {
        addons.push_back(std::make_unique<Addon>(bench::answer_of(a, kStreams, corpus).dump(),
                                                 std::chrono::milliseconds(10 * (a + 1))));
        entries.push_back(entry_of(addons.back()->base(), a));
    }

    ListRig rig(entries);
    std::vector<double> lists, floors;
    for (int run = 0; run < kRuns; ++run) {
        auto times = rig.run(run + 1, addons.back()->base());
        if (!times) return 1;
        lists.push_back(times->first);
        floors.push_back(times->second);
    }

    // The same list's views with 0 to 10 groups answered.
    auto session = empty_session();
    for (int a = 0; a < kAddons; ++a)
        session.groups.push_back({fmt::format("Bench {}", a), {}, true, false, {}});
    // As the table builds them, the rows of the earlier answers written already; and cold, every
    // row written anew.
    double longest = 0, cold = 0;
    std::size_t bytes = 0;
    streams::play::RowTexts written;
    for (int answered = 0; answered <= kAddons; ++answered) {
        if (answered > 0) {
            auto& g = session.groups[answered - 1];
            const Json answer = bench::answer_of(answered - 1, kStreams, corpus);
            for (const auto& v : answer["streams"])
                g.streams.push_back(*addons::read_stream(v));
            g.facts = streams::play::facts_of(
                g.streams, streams::ranking::wanted_video(session.title, session.videoId));
            g.loading = false;
        }
        std::vector<double> builds, colds;
        for (int i = 0; i < 5; ++i) {
            auto rows = written;
            auto t = Clock::now();
            bytes = streams::play::stream_event_text(1, session, rows).size();
            builds.push_back(ms_since(t));
            if (i == 4) written = std::move(rows);
            streams::play::RowTexts none;
            t = Clock::now();
            bytes = streams::play::stream_event_text(1, session, none).size();
            colds.push_back(ms_since(t));
        }
        longest = std::max(longest, median(builds));
        cold = std::max(cold, median(colds));
    }

    const double list_ms = median(lists), floor_ms = median(floors);
    fmt::print(
        "streams.open to the final view, {} add-ons x {} streams: {:.1f} ms (median of {})\n",
        kAddons, kStreams, list_ms, kRuns);
    fmt::print("floor, the slowest add-on's answer fetched alone: {:.1f} ms\n", floor_ms);
    fmt::print("ratio: {:.3f} (target 1.1 or less)\n", list_ms / floor_ms);
    fmt::print("longest view build ({} streams, {} KiB as text): {:.2f} ms, {:.2f} ms with no row "
               "written before\n",
               kAddons * kStreams, bytes / 1024, longest, cold);
    return huge_answer(bench::answer_of(0, kHuge, corpus)) ? 0 : 1;
}
