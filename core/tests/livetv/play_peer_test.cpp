// Playing what "livetv.play" and "livetv.catchup" answer with libmpv, as the live player will:
// a live HLS stream and an MPEG-TS stream that ffmpeg makes, served by the fake provider, which
// sees the Referer and User-Agent the playlist's #EXTVLCOPT and "|" options gave. The first
// catch-up candidate is refused, so the second plays.
#include "livetv_rig.h"

#include <mpv/client.h>

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this. It is handed on below so that the child gets the
// same environment as the test.
extern char** environ;

namespace vt::livetv {
namespace {

using namespace test;

// A program running until this goes (then ended with SIGTERM).
struct Running {
    // 0 means that nothing runs, and the destructor then leaves it alone.
    pid_t pid = 0;
    // The arguments are taken by value because the spawn call wants writable char pointers. They
    // point into these strings, which need to last only until the call returns.
    explicit Running(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        // The argument list has no length of its own; the null pointer marks its end.
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 2 is the child's stderr, kept out of the test's output.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // The p variant looks the program up in PATH. After a failure the value of pid can't be
        // relied on, so it is set back to 0.
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Running() {
        // kill() with 0 or a negative number would signal a whole process group, the test's own in
        // the case of 0. The wait after the signal collects the child, so no zombie stays behind
        // and the program has really ended when this returns.
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

// libmpv without video or audio output, opening one address at a time with its headers.
struct Player {
    mpv_handle* mpv = nullptr;
    Player() {
        // libmpv needs the C locale for numbers, and mpv_create() fails under one that writes
        // decimals differently, so this comes first.
        std::setlocale(LC_NUMERIC, "C");
        mpv = mpv_create();
        // Set between create and initialize, where "config" can still take effect: no user's mpv
        // settings should sway the test. The network timeout is in seconds and well under the
        // limit in plays().
        for (auto [name, value] :
             {std::pair{"vo", "null"}, {"ao", "null"}, {"config", "no"}, {"network-timeout", "10"}})
            mpv_set_option_string(mpv, name, value);
        mpv_initialize(mpv);
    }
    ~Player() { mpv_terminate_destroy(mpv); }

    // Whether url opened (the file loaded) with these headers within the time limit.
    bool plays(const std::string& url, const Json& headers) {
        // These strings own the text that the nodes below point into, so they must stay unchanged
        // until the property is set.
        std::vector<std::string> lines;
        for (const auto& [name, value] : headers.items())
            lines.push_back(name + ": " + value.get<std::string>());
        std::vector<mpv_node> items(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            items[i].format = MPV_FORMAT_STRING;
            items[i].u.string = lines[i].data();
        }
        // The headers go over as a list of nodes, not as one string, in which mpv would take a
        // comma inside a value as the start of the next header. Setting the property replaces the
        // whole list, so nothing stays from the address opened before.
        mpv_node_list list{static_cast<int>(items.size()), items.data(), nullptr};
        mpv_node node;
        node.format = MPV_FORMAT_NODE_ARRAY;
        node.u.list = &list;
        if (mpv_set_property(mpv, "http-header-fields", MPV_FORMAT_NODE, &node) < 0) return false;
        const char* command[] = {"loadfile", url.c_str(), "replace", nullptr};
        // Success here only means that the command was accepted. Whether the address opens shows
        // in the events that follow.
        if (mpv_command(mpv, command) < 0) return false;
        // The file that was playing ends first: only the end of the entry this started counts.
        std::int64_t entry = -1;
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < end) {
            // Returns after at most a second, with an empty event if nothing happened, so the time
            // limit is checked even when mpv is silent. The event is valid only until the next
            // call.
            mpv_event* e = mpv_wait_event(mpv, 1.0);
            if (e->event_id == MPV_EVENT_START_FILE)
                entry = static_cast<mpv_event_start_file*>(e->data)->playlist_entry_id;
            if (e->event_id == MPV_EVENT_FILE_LOADED && entry >= 0) return true;
            // An end before loading means that this address failed to open; the end of the
            // previous file carries another entry id and is passed over.
            if (e->event_id == MPV_EVENT_END_FILE && entry >= 0 &&
                static_cast<mpv_event_end_file*>(e->data)->playlist_entry_id == entry)
                return false;
        }
        return false;
    }
};

// Asks first and sleeps after, so something already there costs no time, and the condition is
// asked once more after the last sleep before giving up.
bool wait_for(const std::function<bool()>& ready, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// Whether the provider saw a request for a path that starts with `path` and ends with `end`,
// with these headers.
bool saw(const FakeIptv& iptv, std::string_view path, std::string_view referer,
         std::string_view agent, std::string_view end = "") {
    // All the conditions must hold for one and the same request; a right Referer on one and a
    // right agent on another don't add up.
    for (const auto& s : iptv.seen())
        if (s.path.starts_with(path) && s.path.ends_with(end) && s.referer == referer &&
            s.user_agent == agent)
            return true;
    return false;
}

std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(LiveTvPlay, LibmpvPlaysTheChannelsAndTheSecondCatchUpCandidate) {
    Rows rows;
    const auto media = rows.dir / "media";
    fs::create_directories(media);
    // A finished clip of six seconds, made before anything asks for it; without ffmpeg the test
    // stops here.
    ASSERT_EQ(run_program({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                           "testsrc=size=160x120:rate=25", "-t", "6", "-c:v", "mpeg2video", "-f",
                           "mpegts", (media / "clip.ts").string()}),
              0);
    // "-re" makes ffmpeg write at playing speed, and with no length given it goes on until this
    // object ends it. A key frame every 25 frames at 25 a second allows cuts of one second, and
    // old segments are deleted, so the playlist moves on as a live one does. Declared after rows,
    // it ends first, while the folder it writes to is still in use.
    Running live({"ffmpeg",
                  "-v",
                  "error",
                  "-re",
                  "-f",
                  "lavfi",
                  "-i",
                  "testsrc=size=160x120:rate=25",
                  "-c:v",
                  "mpeg2video",
                  "-g",
                  "25",
                  "-f",
                  "hls",
                  "-hls_time",
                  "1",
                  "-hls_list_size",
                  "4",
                  "-hls_flags",
                  "delete_segments",
                  (media / "live.m3u8").string()});
    rows.iptv.files("/live/", media);
    const auto base = rows.iptv.base();
    // The two entries give their headers crosswise: the first has its agent in #EXTVLCOPT and its
    // Referer after the bar, the second the other way round. Each channel must end up with both.
    rows.iptv.serve(
        "/list.m3u",
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-chno=\"1\",Live HLS\n#EXTVLCOPT:http-user-agent=VantrelTest/1\n" +
            base +
            "/live/live.m3u8|Referer=http://ref.example/\n"
            "#EXTINF:-1 catchup=\"append\" catchup-days=\"1\" "
            "catchup-source=\"/archive/{utc}.ts\",Live TS\n"
            "#EXTVLCOPT:http-referrer=http://ts.example/\n" +
            base + "/live/clip.ts|User-Agent=TsAgent/2\n");
    rows.store_sources(Json::array({m3u_source("s00000000000a", "P", rows.iptv.url("/list.m3u"))}));
    ASSERT_EQ(rows.call("livetv.refresh"), "ok: null");
    // The channels are asked for only after a refresh pass has ended, as the list is filled by it.
    ASSERT_TRUE(passes_ended(1));
    const Json channels = rows.reply("livetv.channels")["channels"];
    ASSERT_EQ(channels.size(), 2u);

    const Json hls = rows.reply("livetv.play", {{"id", channels[0]["id"]}});
    EXPECT_EQ(hls["headers"],
              Json::parse(R"({"User-Agent":"VantrelTest/1","Referer":"http://ref.example/"})"));
    // ffmpeg needs some seconds for its first segments. The file is read only once it exists, and
    // two segments must be listed so that the player has something to go on with.
    ASSERT_TRUE(wait_for(
        [&] {
            return fs::exists(media / "live.m3u8") &&
                   count_of(slurp(media / "live.m3u8"), "#EXTINF") >= 2;
        },
        30s));
    Player player;
    ASSERT_TRUE(player.plays(hls["url"], hls["headers"]));
    EXPECT_TRUE(saw(rows.iptv, "/live/live.m3u8", "http://ref.example/", "VantrelTest/1"));
    // The prefix "/live/live" with the ending ".ts" fits the stream's segments but neither its
    // playlist nor clip.ts.
    EXPECT_TRUE(saw(rows.iptv, "/live/live", "http://ref.example/", "VantrelTest/1", ".ts"))
        << "the segments with the channel's headers too";

    const Json ts = rows.reply("livetv.play", {{"id", channels[1]["id"]}});
    // The same player goes on to the second channel, so this also shows that the first one's
    // headers are gone.
    ASSERT_TRUE(player.plays(ts["url"], ts["headers"]));
    EXPECT_TRUE(saw(rows.iptv, "/live/clip.ts", "http://ts.example/", "TsAgent/2"));

    // The player tries the candidates in order: the archive path is refused, the kind's plays.
    const std::int64_t start = rows.state->now_ms() - 3'600'000;
    const Json catchup =
        rows.reply("livetv.catchup",
                   {{"id", channels[1]["id"]}, {"start", start}, {"end", start + 1'800'000}});
    ASSERT_EQ(catchup["urls"].size(), 2u);
    // {utc} becomes the start in whole seconds, and the path from the playlist is completed with
    // the channel's own host.
    EXPECT_EQ(catchup["urls"][0], fmt::format("{}/archive/{}.ts", base, start / 1000));
    // Starts as the number of candidates, which no index can equal, so it still says "none" if
    // nothing plays.
    std::size_t played = catchup["urls"].size();
    for (std::size_t i = 0; i < catchup["urls"].size(); ++i)
        if (player.plays(catchup["urls"][i], catchup["headers"])) {
            played = i;
            break;
        }
    EXPECT_EQ(played, 1u);
    // The refused address was asked for exactly once: the player went on to the next candidate
    // without trying it again.
    EXPECT_EQ(rows.iptv.count("/archive/" + std::to_string(start / 1000) + ".ts"), 1u);
    EXPECT_TRUE(saw(rows.iptv, "/archive/", "http://ts.example/", "TsAgent/2"));
}

} // namespace
} // namespace vt::livetv
