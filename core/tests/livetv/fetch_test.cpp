// Downloads against the fake provider: the cache file's content and mode, gzip members, the
// failure texts by where a download stopped, the size cap, the cache's age and its fallback.
#include "livetv/fetch.h"
#include "livetv_rig.h"

#include <gtest/gtest.h>

namespace vt::livetv {
namespace {

using namespace test;

struct Got {
    std::string file; // the cache file's bytes, or the failure
    bool ok = false;
};

// Runs the download to its end and folds both outcomes into one value. The default name is the
// cache file that the tests look at through rig.file, so calls in one test share a single copy.
Got cached(Rig& rig, const std::string& url, bool force = false,
           const std::string& name = "s0123456789ab.m3u") {
    auto got = async::block_on(cached_fetch(rig.state, name, url, force));
    if (!got) return {got.error(), false};
    return {slurp(*got), true};
}

// Looks for what an unfinished write would leave behind. The iterator throws if the folder doesn't
// exist.
bool temp_files_left(Rig& rig) {
    for (const auto& e : fs::directory_iterator(rig.dir / "livetv")) {
        const auto n = e.path().filename().string();
        if (n.ends_with(".part") || n.ends_with(".tmp")) return true;
    }
    return false;
}

TEST(LiveTvFetch, UrlHost) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://h:8080/p?q=1", "h"},
        {"https://a.b/x", "a.b"},
        {"h/p", "h"},
        {"h:1", "h"},
        {"h?x", "h"},
        {"http://", ""},
        {"", ""},
        {"x://y://z", "y"},
    };
    for (auto [url, host] : cases)
        EXPECT_EQ(url_host(url), host) << url;
}

TEST(LiveTvFetch, PlainGzipAndRedirectedPlaylistsReachTheCache) {
    Rig rig;
    const std::string a = "#EXTM3U\n#EXTINF:-1,A\nhttp://a\n", b = "#EXTINF:-1,B\nhttp://b\n";
    const std::string two = python_gzip({a, b});
    // Without this stop an empty result would make two.size() - 9 below wrap around to a huge
    // length.
    ASSERT_FALSE(two.empty());
    rig.iptv.serve("/plain.m3u", a);
    rig.iptv.serve("/one.m3u.gz", python_gzip({a}), "application/gzip");
    rig.iptv.serve("/two.m3u.gz", two, "application/gzip");
    // A gzip member ends with eight bytes of checksum and length. Cutting nine reaches into the
    // second member's data, so the file can't be unpacked to its end.
    rig.iptv.serve("/cut.m3u.gz", two.substr(0, two.size() - 9), "application/gzip");
    rig.iptv.serve("/magic", "\x1f\x8b", "application/octet-stream");
    rig.iptv.serve("/empty", "");
    rig.iptv.redirect("/moved", "/plain.m3u");
    struct Case {
        const char* path;
        std::string file;
    };
    const Case cases[] = {
        {"/plain.m3u", a},
        {"/one.m3u.gz", a},
        {"/two.m3u.gz", a + b},                         // every member
        {"/cut.m3u.gz", two.substr(0, two.size() - 9)}, // kept as received
        {"/magic", "\x1f\x8b"},
        {"/empty", ""},
        {"/moved", a},
    };
    for (const auto& c : cases) {
        // The cases share one cache file, so the download is forced; otherwise the second case
        // would be answered with the first one's copy.
        auto got = cached(rig, rig.iptv.url(c.path), true);
        EXPECT_TRUE(got.ok) << c.path << ": " << got.file;
        EXPECT_EQ(got.file, c.file) << c.path;
        EXPECT_EQ(mode_of(rig.file("s0123456789ab.m3u")), 0600u) << c.path;
        EXPECT_FALSE(temp_files_left(rig)) << c.path;
    }
}

TEST(LiveTvFetch, FailureTextsByWhereTheDownloadStopped) {
    Seams seams;
    seams.read_gap = 300ms;
    // The cap is 1 MiB. It applies to unpacked bytes: the 3 MiB of zeros below shrink to a few
    // kilobytes on the wire and still have to be refused.
    seams.max_file_bytes = 1u << 20;
    Rig rig(seams);
    rig.iptv.fail("/gone.m3u", 404);
    rig.iptv.stall("/slow.m3u", std::string(200000, 'x'), 1000, 3s);
    rig.iptv.endless("/endless.m3u");
    rig.iptv.serve("/bomb.gz", python_gzip({std::string(3u << 20, '\0')}), "application/gzip");
    const std::string host = "127.0.0.1";
    struct Case {
        std::string url;
        std::string starts;
    };
    const Case cases[] = {
        {rig.iptv.url("/gone.m3u?username=u&password=SECRET"), host + " answered 404"},
        {"http://127.0.0.1:1/x.m3u?password=SECRET", "Couldn't reach " + host + ": "},
        {rig.iptv.url("/slow.m3u?password=SECRET"), "Download from " + host + " stopped: "},
        {rig.iptv.url("/endless.m3u"), "Download from " + host + " stopped: the file is too big"},
        {rig.iptv.url("/bomb.gz"), "Download from " + host + " stopped: the file is too big"},
    };
    // Only the start of each text is compared, as the rest may be the system's own wording. The
    // address's query must not show up in it, since providers put the password there.
    for (const auto& c : cases) {
        auto got = cached(rig, c.url, true);
        EXPECT_FALSE(got.ok) << c.url;
        EXPECT_TRUE(got.file.starts_with(c.starts)) << c.url << ": " << got.file;
        EXPECT_EQ(got.file.find("SECRET"), std::string::npos) << got.file;
        EXPECT_EQ(got.file.find("/x.m3u"), std::string::npos) << got.file;
        // No download succeeds in this test, so there is never a copy to fall back on, and a
        // partial one must not be left as the cache file.
        EXPECT_FALSE(fs::exists(rig.file("s0123456789ab.m3u"))) << c.url;
        EXPECT_FALSE(temp_files_left(rig)) << c.url;
    }
    // A 404 says so without the body being read; the in-memory fetch gives the same texts.
    auto memory = async::block_on(fetch(rig.iptv.url("/gone.m3u"), limits_of(*rig.state)));
    ASSERT_FALSE(memory);
    EXPECT_EQ(memory.error(), host + " answered 404");
}

TEST(LiveTvFetch, TheCacheByAgeAndAsFallback) {
    Rig rig;
    rig.iptv.serve("/p.m3u", "fresh");
    const auto url = rig.iptv.url("/p.m3u");
    const auto copy = rig.file("s0123456789ab.m3u");
    struct Case {
        std::chrono::milliseconds age;
        bool force;
        bool downloads;
    };
    // A copy is used while it is younger than 12 hours; at exactly 12 hours it is fetched again.
    // One dated in the future is fetched too, or a wrong clock could keep it in use for long.
    const Case cases[] = {
        {11h + 59min, false, false}, {11h + 59min, true, true},
        {12h, false, true},          {-1h, false, true}, // from the future
        {1min, false, false},
    };
    for (const auto& c : cases) {
        spit(copy, "old");
        age(copy, c.age);
        // Clearing the log makes requests() count this case alone: 0 shows that the copy was used
        // without asking the server.
        rig.iptv.clear_log();
        auto got = cached(rig, url, c.force);
        EXPECT_TRUE(got.ok);
        EXPECT_EQ(got.file, c.downloads ? "fresh" : "old") << c.age.count() << " " << c.force;
        EXPECT_EQ(rig.iptv.requests(), c.downloads ? 1u : 0u) << c.age.count();
    }
    // A failed download falls back to a copy of any age, silently; without one, the failure.
    rig.iptv.fail("/p.m3u", 500);
    spit(copy, "old");
    age(copy, 72h);
    EXPECT_EQ(cached(rig, url).file, "old");
    // Removes the fallback for the next call, and frees the name for the link made further down,
    // since create_symlink fails on an existing path.
    fs::remove(copy);
    auto none = cached(rig, url);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.file, "127.0.0.1 answered 500");
    // A link in place of the copy is never read.
    fs::create_symlink(rig.dir / "prefs.json", copy);
    // The server still answers 500, so the fallback is the only way this call could succeed.
    EXPECT_FALSE(cached(rig, url).ok);
}

TEST(LiveTvFetch, UnpackGzipInMemory) {
    const std::string text = "#EXTM3U\n";
    const std::string gz = python_gzip({text, text});
    EXPECT_EQ(unpack_gzip(gz), text + text);
    // With one byte of the last checksum and length gone, the whole input comes back as it was,
    // not the text of the first member, which is complete.
    EXPECT_EQ(unpack_gzip(gz.substr(0, gz.size() - 1)), gz.substr(0, gz.size() - 1));
    EXPECT_EQ(unpack_gzip("\x1f\x8b"), "\x1f\x8b");
    EXPECT_EQ(unpack_gzip(text), text);
    // The text is 8 bytes and unpacks to 16 here, past the cap of 4. Unlike the download to the
    // cache, this gives the packed bytes back instead of a failure.
    EXPECT_EQ(unpack_gzip(gz, 4), gz); // beyond the cap: as received
}

} // namespace
} // namespace vt::livetv
