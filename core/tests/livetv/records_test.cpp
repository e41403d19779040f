// Sources in their stored form: the reader's table, the writer's nine keys, the password sealed
// at rest, and the cache names made only from ids of our own form.
#include "livetv/records.h"
#include "platform/protect.h"
#include "runtime/digest.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vt::livetv {
namespace {

// Each test seals with a key of its own.
class Records : public ::testing::Test {
  protected:
    // Sets the variable for the whole process and nothing puts it back, so the fixture has to set
    // it again before a test's first seal. Members are built before SetUp runs, so dir_ already
    // exists here.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1); }
    test::ScratchDir dir_;
};

// The object form is read by member name, in whatever order and with unknown members passed over.
// The array form is read by position, and values left off its end count as absent.
TEST_F(Records, ReadSource) {
    struct Case {
        const char* text;
        const char* read; // id|kind|name|url|epgUrl|server|username|password|offset, or the failure
    };
    // An absent optional field reads as empty or 0, but a null one is refused. 9223372036854775808
    // is one more than the largest signed 64-bit number, so it must fail and not wrap to a
    // negative offset.
    const Case cases[] = {
        {R"({"id":"s1","kind":"m3u","name":"N"})", "s1|m3u|N||||||0"},
        {R"({"name":"N","kind":"xtream","id":"s1","serverOffsetMs":-900000,"other":[1]})",
         "s1|xtream|N||||||-900000"},
        {R"({"id":"s1","kind":"m3u","name":"N","url":null})", "invalid field url"},
        {R"({"id":"s1","kind":"m3u","name":"N","url":5})", "invalid field url"},
        {R"({"id":"s1","kind":"m3u","name":"N","serverOffsetMs":1.5})",
         "invalid field serverOffsetMs"},
        {R"({"id":"s1","kind":"m3u","name":"N","serverOffsetMs":9223372036854775808})",
         "invalid field serverOffsetMs"},
        {R"({"id":"s1","kind":"m3u"})", "missing field name"},
        {R"({"ID":"s1","kind":"m3u","name":"N"})", "missing field id"},
        {R"(["s1","m3u","N","u"])", "s1|m3u|N|u|||||0"},
        {R"(["s1","m3u","N","u","e","srv","user","pw",7])", "s1|m3u|N|u|e|srv|user|pw|7"},
        {R"(["s1","m3u"])", "missing field name"},
        {R"(["s1","m3u","N","u","e","srv","user","pw",7,"x"])",
         "invalid length: more than nine values"},
        {R"("s1")", "invalid type: not a source"},
        {"null", "invalid type: not a source"},
    };
    for (const auto& c : cases) {
        auto s = read_source(Json::parse(c.text));
        // Flattens a source or its failure to one string, so a row can expect either.
        const std::string got =
            s ? fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}", s->id, s->kind, s->name, s->url,
                            s->epgUrl, s->server, s->username, s->password, s->serverOffsetMs)
              : s.error();
        EXPECT_EQ(got, c.read) << c.text;
    }
}

TEST_F(Records, ListsFailWhole) {
    const char* good = R"({"id":"s1","kind":"m3u","name":"A"})";
    // The same id twice gives two entries: reading a list doesn't drop duplicates.
    EXPECT_EQ(read_sources_value(Json::parse(fmt::format("[{},{}]", good, good)))->size(), 2u);
    EXPECT_FALSE(read_sources_value(Json::parse(
        fmt::format(R"([{},{{"id":"s2","kind":"m3u","name":"B","url":null}}])", good))));
    EXPECT_FALSE(read_sources_value(Json::parse(good)));
    // A member given twice inside a source is refused; the text reader sees what a parse folds.
    EXPECT_TRUE(read_sources_text(fmt::format("[{}]", good)));
    auto twice = read_sources_text(R"([{"id":"s1","kind":"m3u","name":"A","url":"a","url":"b"}])");
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().find("duplicate field"), std::string::npos);
}

TEST_F(Records, WritesNineKeysAndSealsThePassword) {
    // Eleven values go in and nine keys come out: the last two members get no key of their own.
    Source s{"s0123456789ab", "xtream", "N", "", "", "http://h", "u", "p4ss", 900000, "", false};
    const Json w = write_source(s);
    std::vector<std::string> keys;
    for (auto it = w.begin(); it != w.end(); ++it)
        keys.push_back(it.key());
    // Comparing the vectors checks the order too, which is also the order in which the array form
    // is read.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "kind", "name", "url", "epgUrl", "server",
                                              "username", "password", "serverOffsetMs"}));
    EXPECT_NE(w["password"], "p4ss");
    // Searches the whole text, so a plain password under some other key would be caught as well.
    EXPECT_EQ(json::dump(w).find("p4ss"), std::string::npos);
    EXPECT_EQ(read_source(w)->password, "p4ss");
    // The empty password stays empty; a minimal source writes every key back.
    const Json minimal =
        write_source(*read_source(Json::parse(R"({"id":"s1","kind":"m3u","name":"N"})")));
    EXPECT_EQ(json::dump(minimal),
              R"({"id":"s1","kind":"m3u","name":"N","url":"","epgUrl":"",)"
              R"("server":"","username":"","password":"","serverOffsetMs":0})");
}

TEST_F(Records, PasswordsThatDontOpenReadAsTyped) {
    // Typed by hand into prefs.json: read as it stands, sealed at the next write.
    auto typed =
        read_source(Json::parse(R"({"id":"s1","kind":"xtream","name":"N","password":"hunter2"})"));
    EXPECT_EQ(typed->password, "hunter2");
    const Json rewritten = write_source(*typed);
    EXPECT_NE(rewritten["password"], "hunter2");
    EXPECT_EQ(platform::unprotect(rewritten["password"].get<std::string>()), "hunter2");
    // Sealed under another user's key: no password, and the text kept as it stands.
    const std::string foreign = rewritten["password"];
    ::setenv("XDG_CONFIG_HOME", (dir_ / "other").c_str(), 1);
    // Sealing once under the new folder creates a key there, so the read below fails because the
    // key differs and not because there is none.
    ASSERT_TRUE(platform::protect("make the other key"));
    auto read =
        read_source(Json{{"id", "s1"}, {"kind", "xtream"}, {"name", "N"}, {"password", foreign}});
    EXPECT_EQ(read->password, "");
    EXPECT_TRUE(read->password_unreadable);
    // The sealed text has to survive a read and a write, or saving the list here would destroy a
    // password that still opens under the first key.
    EXPECT_EQ(write_source(*read)["password"], foreign);
}

// A channel's guide key is its own: a copy keeps it when the first is changed or cleared.
TEST(ChannelRecord, ACopyKeepsItsOwnGuideKey) {
    Channel a;
    EXPECT_FALSE(a.guideKey.has_value());
    a.guideKey = "bbc1.uk";
    Channel b = a;
    a.guideKey = std::string("itv.uk");
    EXPECT_EQ(*b.guideKey, "bbc1.uk");
    // Assigns over a key that b already holds, where the line that made b built a new one;
    // clearing a afterwards would show if the two shared storage.
    b = a;
    a.guideKey.reset();
    EXPECT_EQ(b.guideKey.value_or("-"), "itv.uk");
    EXPECT_EQ(a.guideKey.value_or("-"), "-");
    const Channel c = std::move(b);
    EXPECT_EQ(*c.guideKey, "itv.uk");
}

// Prefaulting maps every page of a range that is partly mapped already, and leaves what the
// mapped pages hold.
TEST(ChannelRecord, PrefaultMapsTheRestOfAPartlyMappedRange) {
#ifdef MADV_POPULATE_WRITE
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t kPages = 16;
    void* area =
        ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    auto* bytes = static_cast<unsigned char*>(area);
    // The macro only tells what the headers knew at build time, so the running kernel is asked
    // too. A successful probe also maps the last page, which makes the range partly mapped at its
    // end.
    if (::madvise(bytes + (kPages - 1) * page, page, MADV_POPULATE_WRITE) != 0) {
        ::munmap(area, kPages * page);
        GTEST_SKIP() << "the kernel can't populate pages";
    }
    // Writes 1, 6 and 7 to pages 0, 5 and 6. With the probed page 15 that leaves two holes to
    // fill, pages 1 to 4 and 7 to 14.
    for (const std::size_t i : {0u, 5u, 6u})
        bytes[i * page] = static_cast<unsigned char>(i + 1);
    prefault(area, kPages * page);
    std::vector<unsigned char> mapped(kPages);
    // mincore gives one byte a page, with residency in the lowest bit.
    ASSERT_EQ(::mincore(area, kPages * page, mapped.data()), 0);
    for (std::size_t i = 0; i < kPages; ++i)
        EXPECT_TRUE(mapped[i] & 1) << i;
    // The contents are read only after mincore, since a read maps the page it touches and would
    // hide one that prefault had missed.
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[5 * page], 6);
    EXPECT_EQ(bytes[6 * page], 7);
    EXPECT_EQ(bytes[3 * page], 0);
    ::munmap(area, kPages * page);
#else
    GTEST_SKIP() << "no MADV_POPULATE_WRITE here";
#endif
}

TEST_F(Records, CacheNamesOnlyForOurIds) {
    EXPECT_EQ(playlist_file("s0123456789ab"), "s0123456789ab.m3u");
    EXPECT_EQ(streams_file("s0123456789ab"), "s0123456789ab-streams.json");
    // The address enters the name as the first 12 hex digits of its digest, so another guide
    // address gets another file.
    EXPECT_EQ(guide_file("s0123456789ab", "http://g/x.xml"),
              "s0123456789ab-guide-" + digest::sha256_hex("http://g/x.xml").substr(0, 12) + ".xml");
    // Near misses of the form: one character short, one too many, upper case, another first
    // letter, and path separators, which would lead out of the cache folder.
    for (const char* id : {"s", "s0123456789a", "s0123456789abc", "s0123456789AB", "x0123456789ab",
                           "s0123456789a/", "../../etc/pa"}) {
        EXPECT_FALSE(playlist_file(id)) << id;
        EXPECT_FALSE(guide_file(id, "u")) << id;
    }
    const std::string id = "s0123456789ab";
    for (const char* name : {"s0123456789ab.m3u", "s0123456789ab-streams.json",
                             "s0123456789ab-guide-00112233aabb.xml"})
        EXPECT_TRUE(is_file_of(name, id)) << name;
    // The whole name has to match, not just its start: the first of these begins with the id yet
    // belongs to a longer one.
    for (const char* name : {"s0123456789abc.m3u", "s0123456789ab.m3u.part", "s0123456789ab",
                             "s0123456789ab-guide-xyz.xml", "s0123456789ab-notes.txt"})
        EXPECT_FALSE(is_file_of(name, id)) << name;
    // By prefix alone "s" would claim the files of all the sources above.
    EXPECT_FALSE(is_file_of("s0123456789ab.m3u", "s"));
}

} // namespace
} // namespace vt::livetv
