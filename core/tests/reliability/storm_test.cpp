// The command storm: every command the started core's areas register, called from 8 threads with
// arguments drawn from a table of hostile shapes. Each call is answered exactly once, every
// failure is one plain sentence, and the stores still read afterwards.
#include "dispatch/bridge.h"
#include "dispatch/command_table.h"
#include "startup/areas.h"
#include "startup/core_app.h"
#include "store/prefs_data.h"
#include "store/record_store.h"
#include "store/save.h"
#include "support/core_rig.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace vt;
using test::ScratchDir;
namespace fs = std::filesystem;

namespace {

constexpr int kThreads = 8;
constexpr int kCalls = 20000;

// What the poster saw of each request: replies counted by id, failure texts kept.
struct Replies {
    std::array<std::atomic<int>, kCalls + 1> count{};
    std::atomic<int> answered{0};
    std::mutex lock;
    std::map<std::string, int> failures; // guarded by lock
    std::vector<std::string> malformed;  // guarded by lock
};
Replies* replies = nullptr;

bool post(std::int64_t, const vt_message* message) {
    const std::string_view text = message->text;
    if (!text.starts_with(R"({"t":"r")")) return true; // events
    auto parsed = Json::parse(text, nullptr, false);
    const std::int64_t id = parsed.value("id", std::int64_t(-1));
    if (id < 1 || id > kCalls) {
        std::lock_guard guard(replies->lock);
        replies->malformed.push_back(std::string(text.substr(0, 200)));
        return true;
    }
    replies->count[id].fetch_add(1);
    if (!parsed.value("ok", false)) {
        std::lock_guard guard(replies->lock);
        ++replies->failures[parsed.value("e", std::string("<no text>"))];
    }
    replies->answered.fetch_add(1);
    return true;
}

// The keys the commands read, so the shapes reach their readers.
const char* const kKeys[] = {
    "id",         "name",           "url",      "meta",        "videoId",      "metaId",  "type",
    "key",        "value",          "provider", "positionMs",  "durationMs",   "kids",    "pin",
    "enabled",    "timeoutMinutes", "language", "query",       "headers",      "token",   "code",
    "layout",     "path",           "pack",     "on",          "source",       "input",   "display",
    "genres",     "exclude",        "matchAll", "mustContain", "episodeLabel", "runtime", "playing",
    "bingeGroup", "season",         "episode",  "page",        "infoHash",     "fileIdx", "title",
    "ids"};

std::string deep(std::size_t levels, char open, char close) {
    return std::string(levels, open) + std::string(levels, close);
}

// Value shapes: missing types, wrong types, edges of numbers, hostile texts, deep nesting.
std::vector<std::string> value_shapes() {
    const std::string long_text(100000, 'a');
    return {"null",
            "true",
            "false",
            "0",
            "-1",
            "1.5",
            "1e308",
            "-1e308",
            "18446744073709551615",
            "-9223372036854775808",
            "99999999999999999999999999999999",
            R"("")",
            R"("   ")",
            R"("x")",
            R"("42")",
            R"("TRUE")",
            R"("a/b")",
            R"("..")",
            R"("../../../etc/passwd")",
            R"("/")",
            R"("a\u0000b")",
            R"("\u0000")",
            R"("\ud800")",
            "\"\xff\xfe\xc3\x28\"", // invalid UTF-8 inside a text
            "\"" + long_text + "\"",
            "\"" + std::string(5000, '/') + "\"",
            "\"tt1:1:1\"",
            R"("kitsu:1:2")",
            "[]",
            "{}",
            R"(["a",1,null,{}])",
            R"({"id":"..","name":"\u0000","type":7})",
            R"({"id":"a/b","name":"x","type":"series","genres":[1,{}]})",
            R"({"id":null})",
            deep(200, '[', ']'),
            deep(100, '[', ']'),
            R"({"a":)" + deep(150, '[', ']') + "}"};
}

// Whole argument texts that are no object.
std::vector<std::string> whole_shapes() {
    return {"",
            "null",
            "{",
            "[1,2]",
            "7",
            R"("text")",
            "\xff\xff",
            deep(100000, '[', ']'),
            "{\"id\":" + deep(100000, '{', '}') + "}",
            std::string(1 << 16, '{')};
}

std::string args_for(std::mt19937_64& rng, const std::vector<std::string>& values,
                     const std::vector<std::string>& wholes) {
    if (rng() % 8 == 0) return wholes[rng() % wholes.size()];
    std::string out = "{";
    const int members = static_cast<int>(rng() % 6);
    for (int i = 0; i < members; ++i) {
        if (i) out += ',';
        out += '"';
        out += kKeys[rng() % std::size(kKeys)];
        out += "\":";
        out += values[rng() % values.size()];
    }
    return out + "}";
}

// One plain sentence: some text, one line, no trace of an exception or a type name.
bool plain_sentence(const std::string& text) {
    if (text.empty() || text.find('\n') != std::string::npos) return false;
    for (const char* trace : {"exception", "what()", "std::", "nlohmann", "basic_string", "0x"})
        if (text.find(trace) != std::string::npos) return false;
    return true;
}

} // namespace

TEST(CommandStorm, EveryCallIsAnsweredOnceWithPlainFailures) {
    ScratchDir dir;
    // Nothing the commands start may leave the machine or this folder: every web address is a
    // closed port or a local fake, every other host goes to a dead proxy, and the desktop's
    // opener is a stand-in that does nothing.
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    test::spit(bin / "xdg-open", "#!/bin/sh\nexit 0\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    (void)test::test_certificates(); // made with openssl before PATH changes
    ::setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "home" / ".config").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    for (const char* proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        ::setenv(proxy, "http://127.0.0.1:1", 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    ::setenv("VANTREL_TORRENT_QUIET", "1", 1); // an engine, if one starts, stays on loopback

    static Replies seen;
    replies = &seen;
    bridge::set_poster(&post);
    bridge::set_port(1);
    test::start_core(dir / "data", dir / "cache", "0.3.12");
    ASSERT_TRUE(test::first_update_check_ended());

    // Every name the started core's areas register, from its own table.
    std::vector<std::string> names;
    for (const auto& name : startup::build_commands(*startup::current())->names())
        names.emplace_back(name);
    ASSERT_GT(names.size(), 50u);
    const auto values = value_shapes();
    const auto wholes = whole_shapes();

    const auto start = std::chrono::steady_clock::now();
    std::atomic<int> next{1};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            std::mt19937_64 rng(1000 + t);
            for (int id; (id = next.fetch_add(1)) <= kCalls;) {
                const std::string& name = names[static_cast<std::size_t>(id) % names.size()];
                const std::string args = args_for(rng, values, wholes);
                dispatch::submit(id, name.c_str(), args.c_str());
            }
        });
    for (auto& t : threads)
        t.join();
#if defined(__SANITIZE_ADDRESS__)
    // About a minute alone under the sanitizers, but beside the rest of a sanitizer run more
    // than twice that; the test's own time limit is doubled there too.
    const auto deadline = start + std::chrono::seconds(450);
#else
    const auto deadline = start + std::chrono::seconds(150);
#endif
    while (seen.answered.load() < kCalls && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // room for a second reply

    std::vector<int> unanswered, twice;
    for (int id = 1; id <= kCalls; ++id) {
        const int n = seen.count[id].load();
        if (n == 0) unanswered.push_back(id);
        if (n > 1) twice.push_back(id);
    }
    std::printf("%d calls over %zu commands answered in %.1f s\n", kCalls, names.size(),
                took.count());
    auto name_of = [&](int id) { return names[static_cast<std::size_t>(id) % names.size()]; };
    for (std::size_t i = 0; i < unanswered.size() && i < 10; ++i)
        ADD_FAILURE() << "no reply to call " << unanswered[i] << " (" << name_of(unanswered[i])
                      << ")";
    for (std::size_t i = 0; i < twice.size() && i < 10; ++i)
        ADD_FAILURE() << "more than one reply to call " << twice[i] << " (" << name_of(twice[i])
                      << ")";
    EXPECT_TRUE(unanswered.empty()) << unanswered.size() << " calls unanswered";
    EXPECT_TRUE(twice.empty());
    {
        std::lock_guard guard(seen.lock);
        EXPECT_TRUE(seen.malformed.empty()) << testing::PrintToString(seen.malformed);
        for (const auto& [text, n] : seen.failures)
            EXPECT_TRUE(plain_sentence(text)) << "failure text: " << text.substr(0, 300);
        for (const auto& name : names)
            EXPECT_EQ(seen.failures.count("unknown method " + name), 0u)
                << name << " is not registered";
        EXPECT_EQ(seen.failures.count("Something went wrong."), 0u)
            << seen.failures["Something went wrong."] << " calls faulted";
    }

    // The stores still read, and nothing was set aside.
    store::flush_all();
    auto records = save::read_file(dir / "data" / "records.json");
    ASSERT_TRUE(records);
    EXPECT_TRUE(store::read_store_file(*records)) << records->substr(0, 300);
    if (auto prefs = save::read_file(dir / "data" / "prefs.json")) {
        EXPECT_TRUE(store::read_prefs(*prefs)) << prefs->substr(0, 300);
    }
    for (const auto& entry : fs::directory_iterator(dir / "data"))
        EXPECT_EQ(entry.path().filename().string().find(".bad-"), std::string::npos)
            << entry.path();
}
