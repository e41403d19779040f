// The live TV queries on a large state, through the real exports (dlopen, a posting function,
// vt_call): 100,000 channels from one playlist (half of them guided, 2,000 favourites, 30
// recent, one in a hundred an event channel of a hockey game) and a 42-hour guide of hourly
// programmes, both served on loopback and loaded by the core's own refresh.
//  (a) "livetv.channels", call to reply received, against the floor: the same reply's value
//      (the groups counted in order of appearance, the favourites and recent ones found among
//      the channels, the 100,000 entries, every text escaped) written once into one string by
//      plain appends from the same records, its size checked against the reply's. Target:
//      median ≤ 1.3 ×.
//  (b) "livetv.hockey" on the same state, against HOCKEY_WORDS alone, one search of each
//      channel's "group name" text. No floor does the same work without being a second
//      recogniser of games (the matchup, the times in a name, the guide's games): this one is
//      the query's first step, which no way of answering it can skip, so the figure is what the
//      rest of the query costs on top of that search. Target: median ≤ 1.5 ×.
#include "runtime/json.h"
#include "runtime/regex.h"
#include "support/fake_iptv.h"
#include "support/scratch.h"
#include "tree_path.h"
#include "web_local.h"

#include <vantrel_core_loader.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace vt;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kChannels = 100'000;
constexpr int kRuns = 15;
constexpr std::int64_t kHourMs = 3'600'000;

// What the posting function saw: the last reply's id, text and arrival, and the live TV events.
struct Inbox {
    std::mutex m;
    std::int64_t id = -1;
    std::string text;
    Clock::time_point at;
    std::atomic<int> replies{0}, passes{0};
    bool keep = false;
} inbox;

bool poster(std::int64_t, const vt_message* message) {
    const char* t = message->text;
    if (std::strncmp(t, R"({"t":"r","id":)", 14) == 0) {
        const auto at = Clock::now();
        std::lock_guard lock(inbox.m);
        inbox.id = std::strtoll(t + 14, nullptr, 10);
        inbox.at = at;
        if (inbox.keep) inbox.text = t;
        inbox.replies.fetch_add(1, std::memory_order_release);
    } else if (std::strstr(t, R"("n":"livetvChannels")")) {
        inbox.passes.fetch_add(1, std::memory_order_release);
    }
    return true;
}

std::int64_t next_id = 1;

// One call and the time to its reply; the reply's text when keep.
double call(decltype(&vt_call) vt_call, const char* name, const std::string& args,
            std::string* keep = nullptr) {
    const std::int64_t id = next_id++;
    {
        std::lock_guard lock(inbox.m);
        inbox.keep = keep != nullptr;
    }
    const int before = inbox.replies.load(std::memory_order_acquire);
    const auto start = Clock::now();
    vt_call(id, name, args.c_str());
    while (true) {
        if (inbox.replies.load(std::memory_order_acquire) > before) {
            std::lock_guard lock(inbox.m);
            if (inbox.id == id) {
                if (keep) *keep = std::move(inbox.text);
                return std::chrono::duration<double, std::milli>(inbox.at - start).count();
            }
        }
        std::this_thread::yield();
    }
}

std::string stamp(std::int64_t ms) {
    const time_t s = static_cast<time_t>(ms / 1000);
    tm t{};
    gmtime_r(&s, &t);
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02} +0000", t.tm_year + 1900, t.tm_mon + 1,
                       t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string playlist(const std::string& guide_url) {
    const time_t now = std::time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string out = fmt::format("#EXTM3U x-tvg-url=\"{}\"\n", guide_url);
    for (int i = 0; i < kChannels; ++i) {
        const std::string id = i % 2 == 0 ? fmt::format(" tvg-id=\"c{}.tv\"", i) : "";
        const std::string name = i % 100 == 1
                                     ? fmt::format("NHL: Team {} vs Team {} @ {} {} 11:00 PM", i,
                                                   i + 1, kMonths[local.tm_mon], local.tm_mday)
                                     : fmt::format("Channel {} HD", i);
        out += fmt::format("#EXTINF:-1{} tvg-logo=\"http://logos.example/{}.png\" tvg-chno=\"{}\" "
                           "group-title=\"Group {} | Entertainment\" catchup-days=\"{}\",{}\n"
                           "http://streams.example:8080/live/{}.ts\n",
                           id, i, i, i % 200, i % 3, name, i);
    }
    return out;
}

// The guided channels' programmes from 6 hours back to 36 ahead, an hour each.
std::string guide() {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
    const std::int64_t first = (now - 6 * kHourMs) / kHourMs * kHourMs;
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
    for (int i = 0; i < kChannels; i += 2)
        out += fmt::format(
            "<channel id=\"c{}.tv\"><display-name>Channel {}</display-name></channel>\n", i, i);
    for (int i = 0; i < kChannels; i += 2)
        for (int h = 0; h < 42; ++h) {
            const std::int64_t start = first + h * kHourMs;
            const std::string title = i % 500 == 0 && h == 10
                                          ? fmt::format("NHL: Home {} vs Away {}", i, h)
                                          : fmt::format("Programme {} of {}", h, i);
            out += fmt::format(
                "<programme start=\"{}\" stop=\"{}\" channel=\"c{}.tv\"><title>{}</title>"
                "<desc>About programme {}.</desc></programme>\n",
                stamp(start), stamp(start + kHourMs), i, title, h);
        }
    return out + "</tv>\n";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string loadavg() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one;
}

struct Entry {
    std::string id, name, group;
    std::optional<std::string> logo, number;
    std::int64_t catchup_days = 0;
    bool guide = false;
};

// A JSON string: quotes, backslashes and control characters escaped.
void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
        } else {
            out += c;
        }
    }
    out += '"';
}

void append_list(std::string& out, const std::vector<std::string_view>& texts) {
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ',';
        append_quoted(out, texts[i]);
    }
    out += ']';
}

// The floor of (a): the reply's value from the channels and the stored lists.
std::string floor_value(const std::vector<Entry>& entries,
                        const std::vector<std::string>& favorites,
                        const std::vector<std::string>& recent, std::size_t reserve) {
    const std::unordered_set<std::string_view> favorite_set(favorites.begin(), favorites.end());
    const std::unordered_set<std::string_view> recent_set(recent.begin(), recent.end());
    std::vector<std::pair<std::string_view, std::int64_t>> groups;
    std::unordered_map<std::string_view, std::size_t> places;
    std::vector<std::string_view> shown_favorites;
    std::unordered_set<std::string_view> recent_found;
    for (const auto& e : entries) {
        const auto [it, made] = places.try_emplace(e.group, groups.size());
        if (made)
            groups.emplace_back(e.group, 1);
        else
            ++groups[it->second].second;
        if (favorite_set.contains(e.id)) shown_favorites.push_back(e.id);
        if (recent_set.contains(e.id)) recent_found.insert(e.id);
    }
    std::vector<std::string_view> shown_recent;
    for (const auto& r : recent)
        if (recent_found.contains(r)) shown_recent.push_back(r);
    std::string out;
    out.reserve(reserve);
    out += R"({"groups":[)";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        out += i ? R"(,{"name":)" : R"({"name":)";
        append_quoted(out, groups[i].first);
        fmt::format_to(std::back_inserter(out), R"(,"count":{}}})", groups[i].second);
    }
    out += R"(],"favorites":)";
    append_list(out, shown_favorites);
    out += R"(,"recent":)";
    append_list(out, shown_recent);
    out += R"(,"channels":[)";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        out += i ? R"(,{"id":)" : R"({"id":)";
        append_quoted(out, e.id);
        out += R"(,"name":)";
        append_quoted(out, e.name);
        out += R"(,"group":)";
        append_quoted(out, e.group);
        out += R"(,"logo":)";
        if (e.logo)
            append_quoted(out, *e.logo);
        else
            out += "null";
        out += R"(,"number":)";
        if (e.number)
            append_quoted(out, *e.number);
        else
            out += "null";
        fmt::format_to(std::back_inserter(out), R"(,"catchupDays":{},"guide":{}}})", e.catchup_days,
                       e.guide);
    }
    out += "]}";
    return out;
}

} // namespace

int main() {
    test::FakeIptv iptv;
    // Not an XML type: the fake server would brotli-compress it on the fly.
    iptv.serve("/guide.xml", guide(), "application/octet-stream");
    iptv.serve("/list.m3u", playlist(iptv.url("/guide.xml")));
    const test::ScratchDir dir;
    auto core = core_loader::load(vt::test::tree_path(VT_STAGE_DIR) + "/libvantrel_core.so");
    if (!core.missing.empty()) {
        fmt::print(stderr, "livetv_queries: {}\n", core.missing);
        return 1;
    }
    core.register_poster(&poster);
    bench::keep_endpoints_local();
    core.init(1, (dir / "data").c_str(), (dir / "cache").c_str(), "bench");

    const auto t0 = Clock::now();
    std::string added;
    // The live TV area starts with the core, a moment after init returns.
    for (int tries = 0; tries < 600; ++tries) {
        call(core.call, "livetv.addSource", Json{{"url", iptv.url("/list.m3u")}}.dump(), &added);
        if (added.find("isn't ready") == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (added.find(R"("channels")") == std::string::npos) {
        fmt::print(stderr, "livetv_queries: the source wasn't added: {}\n", added);
        return 1;
    }
    while (inbox.passes.load() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fmt::print("source added ({}) and refreshed in {:.1f} s\n", added.substr(added.find("\"v\"")),
               std::chrono::duration<double>(Clock::now() - t0).count());

    std::string text;
    call(core.call, "livetv.channels", "{}", &text);
    const Json all = Json::parse(text)["v"];
    std::vector<Entry> entries;
    for (const auto& e : all["channels"])
        entries.push_back(
            {e["id"], e["name"], e["group"],
             e["logo"].is_null() ? std::nullopt : std::optional<std::string>(e["logo"]),
             e["number"].is_null() ? std::nullopt : std::optional<std::string>(e["number"]),
             e["catchupDays"], e["guide"]});
    for (int i = 0; i < 2000; ++i)
        call(core.call, "livetv.favorite",
             Json{{"id", entries[i * 37 % entries.size()].id}}.dump());
    for (int i = 0; i < 30; ++i)
        call(core.call, "livetv.play", Json{{"id", entries[i * 101].id}}.dump());
    call(core.call, "livetv.channels", "{}", &text);
    const Json checked = Json::parse(text)["v"];
    std::string hockey_text;
    call(core.call, "livetv.hockey", "{}", &hockey_text);
    fmt::print(
        "state: {} channels ({} guided), {} groups, {} favourites, {} recent, {} hockey "
        "games; reply {:.1f} MiB\n",
        checked["channels"].size(),
        std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.guide; }),
        checked["groups"].size(), checked["favorites"].size(), checked["recent"].size(),
        Json::parse(hockey_text)["v"]["games"].size(), text.size() / (1024.0 * 1024.0));

    // (a) The stored lists, every entry of which is shown.
    const auto favorites = checked["favorites"].get<std::vector<std::string>>();
    const auto recent = checked["recent"].get<std::vector<std::string>>();
    const std::size_t value_size = json::dump(checked).size();
    std::vector<double> channels, channels_floor;
    std::size_t floor_size = 0;
    for (int run = 0; run < kRuns; ++run) {
        channels.push_back(call(core.call, "livetv.channels", "{}"));
        const auto t = Clock::now();
        const std::string out = floor_value(entries, favorites, recent, text.size());
        channels_floor.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - t).count());
        floor_size = out.size();
    }
    if (floor_size != value_size) {
        fmt::print(stderr, "livetv_queries: the floor wrote {} bytes, the reply's value is {}\n",
                   floor_size, value_size);
        return 1;
    }
    // (b)
    const auto words = *regex::Pattern::compile(
        R"((?i)hockey|\bNHL\b|\bAHL\b|\bECHL\b|\bOHL\b|\bWHL\b|\bQMJHL\b|\bLHJMQ\b|\bCHL\b|\bUSHL\b|\bNAHL\b|\bPWHL\b|\bSPHL\b|\bNCHC\b|\bBCHL\b|\bCCHL\b|\bOJHL\b|\bAJHL\b|\bSJHL\b|\bMJHL\b|\bMHL\b|\bFPHL\b|\bIIHF\b|\bAAA\b.*\bU\d{2}\b|\bU\d{2}\b.*\bAAA\b)");
    std::vector<std::string> texts;
    for (const auto& e : entries)
        texts.push_back(e.group + " " + e.name);
    std::vector<double> hockey, hockey_floor;
    std::size_t hits = 0;
    for (int run = 0; run < kRuns; ++run) {
        hockey.push_back(call(core.call, "livetv.hockey", "{}"));
        const auto t = Clock::now();
        hits = 0;
        for (const auto& s : texts)
            hits += words.found_in(*regex::Subject::checked(s));
        hockey_floor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
    }
    const double a = median(channels), af = median(channels_floor);
    const double b = median(hockey), bf = median(hockey_floor);
    fmt::print("load {}\n", loadavg());
    fmt::print(
        "(a) livetv.channels: median {:.1f} ms; floor (the same value, {:.1f} MiB) {:.1f} ms; "
        "ratio {:.2f} (target 1.3 or less)\n",
        a, floor_size / (1024.0 * 1024.0), af, a / af);
    fmt::print("    runs {:.1f}\n    floor {:.1f}\n", fmt::join(channels, " "),
               fmt::join(channels_floor, " "));
    fmt::print("(b) livetv.hockey: median {:.1f} ms; floor (HOCKEY_WORDS x {}, {} hits) {:.1f} ms; "
               "ratio {:.2f} (target 1.5 or less)\n",
               b, texts.size(), hits, bf, b / bf);
    fmt::print("    runs {:.1f}\n    floor {:.1f}\n", fmt::join(hockey, " "),
               fmt::join(hockey_floor, " "));
    std::fflush(stdout);
    std::_Exit(0); // the core's threads run for the life of the process
}
