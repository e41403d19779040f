// The Xtream Codes client against the fake provider's player interface: the account check, the
// server's clock offset, the categories, the stream list read element by element, the
// addresses with the credentials path-encoded, the caps, and the filters' commands re-filtering
// from the cache.
#include "dispatch/command_table.h"
#include "guide_fixtures.h"
#include "http/client.h"
#include "livetv/commands.h"
#include "livetv/refresh.h"
#include "livetv/sources.h"
#include "livetv/xtream.h"
#include "livetv_rig.h"
#include "platform/protect.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/stat.h>

#include <map>

namespace vt::livetv {
namespace {

using namespace test;

// The raw (still encoded) value of key in a query.
std::optional<std::string> query_value(const std::string& query, const std::string& key) {
    // Walks the pieces between the ampersands. In "username=bob&password=x" the first piece ends
    // at 12 and the next starts at 13. After the last piece at becomes size + 1, which ends the
    // loop; an empty query is looked at once and matches nothing.
    std::size_t at = 0;
    while (at <= query.size()) {
        // Without an ampersand left, find gives npos, and min turns that into the end of the
        // query.
        const auto end = std::min(query.find('&', at), query.size());
        const auto piece = query.substr(at, end - at);
        // The key must open the piece and be followed by "=", so a key that merely ends in the
        // same letters, or one without a value, isn't taken. The first match wins and nothing is
        // decoded, which lets the tests see how the client encoded it.
        if (piece.starts_with(key + "=")) return piece.substr(key.size() + 1);
        at = end + 1;
    }
    return std::nullopt;
}

// One account of the fake player interface; bodies as the provider would send them.
struct Account {
    std::string password; // encoded, as it must arrive
    // The default account is accepted and its clock reads 14:00 while its timestamp is 12:00 UTC,
    // an offset of two hours or 7,200,000 ms.
    Json account =
        Json{{"user_info", {{"auth", 1}}},
             {"server_info", {{"time_now", "2024-05-01 14:00:00"}, {"timestamp_now", 1714564800}}}};
    std::string account_body; // when set, sent in place of account
    // A status other than 200 comes before both bodies: the answer is then just "no".
    int account_status = 200;
    // The id is a string here, while stream() sends category_id as a number. A channel gets its
    // group only if the client matches the two forms.
    std::string categories = R"([{"category_id":"5","category_name":"UK | Sports"}])";
    int categories_status = 200;
    // Kept as text and not as Json, so a test can send a list that doesn't parse.
    std::string streams;
};

// Rows with a provider behind it. One handler answers the account check, the categories and the
// streams, told apart by the action in the query as in the real interface.
struct Xtream : Rows {
    std::map<std::string, Account> accounts; // by encoded user name
    std::mutex lock;

    explicit Xtream(Seams seams = {}) : Rows(std::move(seams)) {
        // The handler holds this, so the rig has to stay where it was built for as long as the
        // server may call it.
        iptv.respond("/player_api.php", [this](const std::string& query) {
            // Requests take turns on the map. The answers are copied into the returned pair, so
            // nothing refers to an Account after the lock is released.
            std::lock_guard hold(lock);
            const auto user = query_value(query, "username");
            auto it = user ? accounts.find(*user) : accounts.end();
            // An unknown user and a wrong password get the same answer, with status 200: the
            // refusal is in the body, and the client has to look there. A password encoded in
            // another way than the account's counts as wrong too.
            if (it == accounts.end() || query_value(query, "password") != it->second.password)
                return std::pair<int, std::string>(200, R"({"user_info":{"auth":0}})");
            const Account& a = it->second;
            const auto action = query_value(query, "action");
            // A query without an action is the account check.
            if (!action) {
                if (a.account_status != 200) return std::pair(a.account_status, std::string("no"));
                return std::pair(200, a.account_body.empty() ? a.account.dump() : a.account_body);
            }
            if (*action == "get_live_categories")
                return std::pair(a.categories_status, a.categories);
            if (*action == "get_live_streams") return std::pair(200, a.streams);
            // An action the client has no reason to send gets a 404 instead of a plausible body,
            // so a misspelt one shows up as a failure.
            return std::pair<int, std::string>(404, "");
        });
    }
    // Adds through the command, as a user would, and returns its reply as text. The two slashes
    // after the server have to be trimmed before paths are appended; fields in extra replace the
    // ones given here.
    std::string add(const std::string& user, const std::string& password, Json extra = {}) {
        Json args = {{"kind", "xtream"},
                     {"server", iptv.base() + "//"},
                     {"username", user},
                     {"password", password}};
        // Left out, extra is null, and update() throws on anything but an object.
        if (extra.is_object()) args.update(extra);
        return call("livetv.addSource", args);
    }
};

// One element of the stream list. The id also makes the icon and the guide id, so stream 1 belongs
// to c1.uk. The extra text goes in before the closing brace and must bring its own leading comma;
// the name is not escaped.
std::string stream(int id, const std::string& name, const std::string& extra = "") {
    return fmt::format(R"({{"num":{},"name":"{}","stream_id":{},"stream_icon":"http://l/{}.png",)"
                       R"("epg_channel_id":"c{}.uk","category_id":5{}}})",
                       id, name, id, id, id, extra);
}

// The offset is time_now read as UTC minus timestamp_now, rounded to a quarter of an hour so that
// a slightly wrong clock doesn't look like a time zone.
TEST(Xtream, OffsetsOfTheServersClock) {
    struct Case {
        Json info;
        std::optional<std::int64_t> offset;
    };
    // Both parameters are Json, so a case can give either field the wrong type.
    const auto info = [](Json time_now, Json stamp) {
        return Json{{"server_info", {{"time_now", time_now}, {"timestamp_now", stamp}}}};
    };
    const std::int64_t noon = 1714564800; // 2024-05-01 12:00:00 UTC
    // Seven minutes round down to 0 and eight up to 15 minutes, 900,000 ms. The form of time_now
    // is strict: without seconds, with text after it, or as a number it gives no offset. The
    // timestamp has to be an integer, neither a string nor 1714564800.0. The two extreme integers
    // are there because the subtraction or the conversion would overflow if they weren't refused
    // first.
    const Case cases[] = {
        {info("2024-05-01 14:00:00", noon), 7200000},
        {info("2024-05-01 12:07:00", noon), 0},
        {info("2024-05-01 12:08:00", noon), 900000},
        {info("2024-05-01 11:52:30", noon), -900000}, // half a quarter rounds away from zero
        {info("2024-05-01 14:00", noon), std::nullopt},
        {info("2024-05-01 14:00:00 extra", noon), std::nullopt},
        {info("2024-13-01 14:00:00", noon), std::nullopt},
        {info(1714572000, noon), std::nullopt},
        {info("2024-05-01 14:00:00", "1714564800"), std::nullopt},
        {info("2024-05-01 14:00:00", 1714564800.0), std::nullopt},
        {info("2024-05-01 14:00:00", std::numeric_limits<std::int64_t>::min()), std::nullopt},
        {info("2024-05-01 14:00:00", std::numeric_limits<std::uint64_t>::max()), std::nullopt},
        {info("2024-05-04 12:00:00", noon), std::nullopt}, // three days: no time zone
        {Json{{"server_info", "x"}}, std::nullopt},
        {Json::array(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xtream_offset_ms(c.info), c.offset) << c.info.dump();
}

// A refusal needs an explicit zero, as an integer or as a string that reads as one. Whatever else
// a provider sends, a missing user_info included, lets the account through, and its lists then
// decide whether it is usable.
TEST(Xtream, WhichAuthRefuses) {
    const auto with = [](Json auth) { return Json{{"user_info", {{"auth", auth}}}}; };
    for (const auto& refused : {with(0), with("0"), with("00"), with("-0")})
        EXPECT_TRUE(xtream_refuses(refused)) << refused.dump();
    // false and 0.0 equal zero in many languages but aren't the integer, and "0x" and "" aren't
    // numbers as a whole.
    for (const auto& accepted :
         {with(1), with(true), with(false), with(0.0), with("0x"), with(""),
          Json{{"user_info", Json::object()}}, Json::object(), Json::array({0}), Json("oops")})
        EXPECT_FALSE(xtream_refuses(accepted)) << accepted.dump();
}

TEST(Xtream, StreamElementsAsChannels) {
    Source source;
    source.id = "s0123456789ab";
    // The slashes at the end must not show in the addresses: the expected ones have a single slash
    // before live.
    source.server = "http://h:8080//";
    source.username = "u";
    source.password = "p w@/x";
    auto x = xtream_context(source);
    // Of the four elements one has no name and one no id, and both are skipped. The other two
    // share the id 5, which leaves one entry.
    x.categories = xtream_categories(
        Json::parse(R"([{"category_id":"5","category_name":"UK | Sports"},{"category_id":7},)"
                    R"({"category_id":"5","category_name":"Sport"},{"category_name":"x"}])"));
    ASSERT_EQ(x.categories.size(), 1u);
    EXPECT_EQ(x.categories["5"], "Sport"); // a later element replaces the name
    // The one text store that every channel built below is given; it is made for the source's id,
    // the part before the colon in the channels' ids.
    auto texts = std::make_shared<ChannelTexts>(source.id);

    // id|name|group|url|logo|tvgId|number|catchupType|days|country, or "-" for no channel.
    const auto describe = [&](const std::string& element) {
        // Going through Json::parse keeps the type of each field as a provider would write it,
        // which is what many of the rows are about.
        auto c = xtream_channel(x, texts, Json::parse(element));
        if (!c) return std::string("-");
        // An absent value shows as "-" and an empty one would show as nothing, so the two can't be
        // confused in the expected text.
        const auto opt = [](std::optional<std::string_view> v) {
            return v ? std::string(*v) : "-";
        };
        return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", c->id(), c->name(), c->group(),
                           c->url(), opt(c->logo()), opt(c->tvgId()), opt(c->number()),
                           opt(c->catchupType()), c->catchupDays(), opt(c->country()));
    };
    struct Case {
        std::string element, channel;
    };
    // The password "p w@/x" as one path segment. Its slash has to become %2F, or the address would
    // have a segment too many.
    const std::string url42 = "http://h:8080/live/u/p%20w%40%2Fx/42.ts";
    const Case cases[] = {
        {R"({"stream_id":"42","name":"One","category_id":5,"num":3,"epg_channel_id":"one.uk",)"
         R"("stream_icon":"https://l/1.png"})",
         "s0123456789ab:42|One|Sport|" + url42 + "|https://l/1.png|one.uk|3|-|0|UK"},
        {R"({"stream_id":42,"name":"One","category_id":"9","stream_icon":"HTTP://l"})",
         "s0123456789ab:42|One|Other|" + url42 + "|-|-|-|-|0|-"},
        {R"({"stream_id":"42a","name":"A"})", "-"},
        {R"({"stream_id":42.5,"name":"A"})", "-"},
        {R"({"stream_id":5.0,"name":"A"})", "-"},
        {R"({"stream_id":" 42","name":"A"})", "-"},
        {R"({"stream_id":18446744073709551615,"name":"A"})", "-"},
        {R"({"stream_id":42,"name":"  "})", "-"},
        {R"({"stream_id":42})", "-"},
        {R"([42,"A"])", "-"},
        {R"({"stream_id":"-7","name":"A","tv_archive":1})",
         "s0123456789ab:-7|A|Other|http://h:8080/live/u/p%20w%40%2Fx/-7.ts|-|-|-|xtream|1|-"},
        {R"({"stream_id":1,"name":"A","tv_archive":"1","tv_archive_duration":"14"})",
         "s0123456789ab:1|A|Other|http://h:8080/live/u/p%20w%40%2Fx/1.ts|-|-|-|xtream|7|-"},
        {R"({"stream_id":1,"name":"A","tv_archive":1,"tv_archive_duration":-3})",
         "s0123456789ab:1|A|Other|http://h:8080/live/u/p%20w%40%2Fx/1.ts|-|-|-|xtream|0|-"},
        {R"({"stream_id":1,"name":"A","tv_archive":1,)"
         R"("tv_archive_duration":"99999999999999999999"})",
         "s0123456789ab:1|A|Other|http://h:8080/live/u/p%20w%40%2Fx/1.ts|-|-|-|xtream|1|-"},
        {R"({"stream_id":1,"name":"A","tv_archive":0,"tv_archive_duration":5})",
         "s0123456789ab:1|A|Other|http://h:8080/live/u/p%20w%40%2Fx/1.ts|-|-|-|-|0|-"},
        {R"({"stream_id":1,"name":"A","tv_archive":true})",
         "s0123456789ab:1|A|Other|http://h:8080/live/u/p%20w%40%2Fx/1.ts|-|-|-|-|0|-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describe(c.element), c.channel) << c.element;
}

// The list goes through StreamListReader element by element instead of as one Json value, so it
// has to agree with the rules of the test above on odd elements.
TEST(Xtream, TheListIsReadLikeItsElements) {
    Source source;
    source.id = "s0123456789ab";
    source.server = "http://h";
    const auto x = xtream_context(source);
    // Stream 2 carries a nested object with a stream_id and a name of its own, which must neither
    // replace its fields nor become a channel. The elements after the third aren't objects and are
    // skipped without failing the list.
    const std::string list = "[" + stream(1, "One") + R"(,{"stream_id":2,"name":"Two",)" +
                             R"("direct_source":{"stream_id":9,"name":"Nine"},"tags":[3,"x"]},)" +
                             R"({"stream_id":3,"name":"Three","name":["dup"]},7,"x",[{}]])";
    StreamListReader reader(x);
    ASSERT_TRUE(reader.read_text(list));
    const auto channels = reader.take();
    ASSERT_EQ(channels.size(), 2u); // a name given again as a list reads as none
    EXPECT_EQ(channels[0].id(), "s0123456789ab:1");
    EXPECT_EQ(channels[1].id(), "s0123456789ab:2"); // the nested object is passed over
    EXPECT_EQ(channels[1].name(), "Two");

    // Valid JSON that isn't a list reads without error and yields nothing, even with a good stream
    // inside. An added account can so be told that it has no channels rather than that its list
    // can't be read.
    StreamListReader object(x);
    EXPECT_TRUE(object.read_text(R"({"streams":[)" + stream(1, "One") + "]}"));
    EXPECT_TRUE(object.take().empty());
    // Text that isn't JSON, a list cut short, an empty answer and a comma with nothing after it:
    // each fails the read. Every one gets a new reader, so no state carries over from the one
    // before.
    for (std::string bad : {"oops", "[", "", "[{\"stream_id\":1,}]"}) {
        StreamListReader r(x);
        EXPECT_FALSE(r.read_text(bad)) << bad;
    }
}

TEST(Xtream, AddAnAccount) {
    Xtream rig;
    const std::string encoded = "p%20w%40%2Fx";
    Account a;
    // The fake provider compares the raw query value, so an account whose password arrives
    // unencoded would be refused.
    a.password = encoded;
    a.streams = "[" + stream(1, "One") + "," + stream(2, "Two", R"(,"tv_archive":1)") + "]";
    rig.accounts["bob"] = a;
    // The account's guide, for its own credentials only.
    rig.iptv.respond(
        "/xmltv.php",
        [&](const std::string& query) {
            // The guide has its own address, and a request with other credentials gets a 404,
            // which would leave the guide count below at 0.
            if (query_value(query, "password") != encoded) return std::pair(404, std::string());
            // The programme starts at the rig's own time, so it lies in the window that the
            // refresh asks for whatever the clock says.
            const auto now = rig.state->now_ms();
            return std::pair(200,
                             guide_document(channel_element("c1.uk", "One") +
                                            programme_at("c1.uk", now, now + 3'600'000, "Guided")));
        },
        "application/xml");
    const std::string server = " " + rig.iptv.base().substr(7) + "/player_api.php?x=1 ";
    // The blanks around the password are trimmed, since the provider accepts only the form without
    // them. The reply counts the channels of the trial, before the refresh has run.
    EXPECT_EQ(rig.add("bob", " p w@/x ", {{"server", server}, {"url", "http://ignored"}}),
              R"(ok: {"channels":2})");
    // Adding starts a refresh in the background. It has to end before the log and the state are
    // examined, or the counts would depend on timing.
    ASSERT_TRUE(passes_ended(1));

    // Every request carries the user name and the password path-encoded; only the trial's.
    const auto seen = rig.iptv.seen();
    // account, categories, streams; the refresh: account, categories, the guide
    ASSERT_EQ(seen.size(), 3u + 3u);
    for (const auto& s : seen) {
        EXPECT_EQ(query_value(s.query, "username"), "bob");
        EXPECT_EQ(query_value(s.query, "password"), encoded) << s.query;
    }
    // Three requests of the trial and two of the refresh. The refresh doesn't ask for the streams
    // again, as the trial has just fetched them.
    EXPECT_EQ(rig.iptv.count("/player_api.php"), 5u);
    EXPECT_EQ(rig.iptv.count("/xmltv.php"), 1u);

    const Json state = rig.state_object();
    ASSERT_EQ(state["sources"].size(), 1u);
    // The request gave no name, so the source is called after its host, without the port. The
    // detail has the full address and the user name.
    EXPECT_EQ(state["sources"][0]["name"], "127.0.0.1");
    EXPECT_EQ(state["sources"][0]["detail"], rig.iptv.base() + " \u00B7 bob");
    EXPECT_EQ(state["channels"], 2);
    // Two channels but a guide for one: the fake guide knows c1.uk and has nothing for c2.uk.
    EXPECT_EQ(state["guide"], 1);
    EXPECT_EQ(state["error"], nullptr);
    EXPECT_EQ(state["countries"], Json::parse(R"([{"code":"UK","count":2}])"));
    {
        // The refresh thread may replace the channels, so they are read under the shared lock, and
        // the block gives it back before the test goes on.
        std::shared_lock lock(rig.state->channels_lock);
        EXPECT_EQ(rig.state->channels[0].url(), rig.iptv.base() + "/live/bob/" + encoded + "/1.ts");
        EXPECT_EQ(rig.state->channels[0].group(), "UK | Sports");
        // The second stream has an archive but no duration, which counts as one day.
        EXPECT_EQ(rig.state->channels[1].catchupDays(), 1);
    }

    const Json stored = rig.stored_iptv()["sources"][0];
    EXPECT_EQ(stored["kind"], "xtream");
    EXPECT_EQ(stored["server"], rig.iptv.base());
    EXPECT_EQ(stored["url"], ""); // a kind keeps only its own fields
    // 14:00 against 12:00 UTC, from the default account.
    EXPECT_EQ(stored["serverOffsetMs"], 7200000);
    // The list is kept on disk under the source's id, where later passes can find it.
    EXPECT_TRUE(fs::exists(rig.file(std::string(stored["id"]) + "-streams.json")));
    // The password neither in clear nor as Base64 anywhere in prefs.json.
    EXPECT_EQ(run_program({"python3", "-c",
                           "import base64, sys\n"
                           "t = open(sys.argv[1], 'rb').read()\n"
                           "p = b'p w@/x'\n"
                           "sys.exit(1 if p in t or base64.b64encode(p) in t else 0)\n",
                           (rig.dir / "prefs.json").string()}),
              0);
    // Events carry the user name only in the source's detail, never the password.
    for (const auto& text : Capture::instance().texts())
        for (const char* secret : {"p w@/x", "p%20w%40%2Fx", "/live/"})
            EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

TEST(Xtream, FailuresOfAnAccount) {
    Xtream rig;
    // Registers a working account with one change made to it, so each failure below has a single
    // cause.
    const auto account = [&](const std::string& user, auto change) {
        Account a;
        a.password = "pw";
        a.streams = "[" + stream(1, "One") + "]";
        change(a);
        rig.accounts[user] = a;
    };
    account("html", [](Account& a) { a.account_body = "<html>login</html>"; });
    account("oops", [](Account& a) { a.account_body = "oops"; });
    account("down", [](Account& a) { a.account_status = 500; });
    account("zero", [](Account& a) { a.account["user_info"]["auth"] = "0"; });
    // An object where the list should be: readable, but without channels. The next account sends
    // text that isn't JSON and gets a different reply.
    account("empty", [](Account& a) { a.streams = "{}"; });
    account("badlist", [](Account& a) { a.streams = "oops"; });
    // Two things missing at once, the categories and everything in the account answer. Neither is
    // needed to play a stream, so this account is added all the same.
    account("nocats", [](Account& a) {
        a.categories_status = 500;
        a.account = Json::object();
    });
    struct Case {
        std::string user, reply;
    };
    // The replies name the host without port, user or password. "nobody" has no entry in accounts
    // and is answered with auth 0 like a wrong password.
    const Case cases[] = {
        {"html", std::string(kNotXtream)},         {"oops", std::string(kNotXtream)},
        {"down", "127.0.0.1 answered 500"},        {"zero", std::string(kRefused)},
        {"nobody", std::string(kRefused)},         {"empty", std::string(kNoChannels)},
        {"badlist", std::string(kListUnreadable)}, {"nocats", R"(ok: {"channels":1})"},
    };
    for (const auto& c : cases) {
        const auto reply = rig.add(c.user, "pw");
        EXPECT_EQ(reply, c.reply) << c.user;
        EXPECT_EQ(reply.find("pw"), std::string::npos);
    }
    // One pass for eight attempts: an account that fails its trial is not saved and starts no
    // refresh.
    ASSERT_TRUE(passes_ended(1));
    {
        std::shared_lock lock(rig.state->channels_lock);
        ASSERT_EQ(rig.state->channels.size(), 1u);
        EXPECT_EQ(rig.state->channels[0].group(), "Other"); // the categories failed
    }
    EXPECT_EQ(rig.stored_iptv()["sources"][0]["serverOffsetMs"], 0); // no server_info
    // Unreachable: the host alone.
    const auto down = rig.call("livetv.addSource", {{"kind", "xtream"},
                                                    {"server", "127.0.0.1:1"},
                                                    {"username", "bob"},
                                                    {"password", "secret"}});
    // The reason after the colon comes from the system and may differ, so only the start is
    // compared. Neither the password nor the user name may appear in it.
    EXPECT_TRUE(down.starts_with("Couldn't reach 127.0.0.1: ")) << down;
    EXPECT_EQ(down.find("secret"), std::string::npos);
    EXPECT_EQ(down.find("bob"), std::string::npos);
}

// A password is never kept where the key can't protect it, and a stored one that can't be
// sealed again is written back as it is: a key opened to others (a restore, a chmod -R) loses
// nothing.
TEST(Xtream, PasswordsTheKeyCantProtect) {
    Xtream rig;
    for (const char* user : {"bob", "ann"}) {
        Account a;
        a.password = "pw";
        a.streams = "[" + stream(1, "One") + "]";
        rig.accounts[user] = a;
    }
    // The tests' config folder lies inside the rig's directory, so changing modes here touches no
    // real key.
    const fs::path key = rig.dir / "config" / "vantrel" / "protect.key";
    const fs::path folder = key.parent_path();
    // Creates config alone. The folder for the key is left to mkdir, which sets its mode in the
    // same step.
    fs::create_directories(rig.dir / "config");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0); // open to others, and no key yet
    const std::string refused =
        "Couldn't protect the password: the key that protects passwords can't be read.";
    // Protecting the password is tried before the provider is asked. The refusal therefore costs
    // no request, and no key is written into a folder that others can enter.
    EXPECT_EQ(rig.add("bob", "pw"), refused);
    EXPECT_EQ(rig.iptv.count("/player_api.php"), 0u);
    EXPECT_FALSE(fs::exists(key));
    ::chmod(folder.c_str(), 0700);

    // With the folder private the same call succeeds, which also creates the key that the next
    // steps open to others.
    ASSERT_EQ(rig.add("bob", "pw"), R"(ok: {"channels":1})");
    ASSERT_TRUE(passes_ended(1));
    // A second account, so that one can be removed later while the other has to be written back.
    ASSERT_EQ(rig.add("ann", "pw"), R"(ok: {"channels":1})");
    ASSERT_TRUE(passes_ended(2));
    const Json before = rig.stored_iptv()["sources"];
    ASSERT_EQ(before.size(), 2u);
    ::chmod(key.c_str(), 0644);
    // No account eve exists at the provider, yet the reply is about the key: the check comes first
    // here as well.
    EXPECT_EQ(rig.add("eve", "pw"), refused);
    // Removing ann saves the list again while the key is unusable. Bob's password can't be sealed
    // anew at that moment, so the sealed text he already had must go back into the file.
    EXPECT_EQ(rig.call("livetv.removeSource", {{"id", before[1]["id"]}}), "ok: null");
    ASSERT_TRUE(passes_ended(3));
    const Json after = rig.stored_iptv()["sources"];
    ASSERT_EQ(after.size(), 1u);
    // Compared as sealed text, because an emptied or newly made value would differ even if the
    // account still looked complete.
    EXPECT_EQ(after[0]["password"], before[0]["password"]);

    // With the key put back the remaining account still signs in.
    ::chmod(key.c_str(), 0600);
    EXPECT_EQ(platform::unprotect(after[0]["password"].get<std::string>()), "pw");
    // The count before the refresh, so that the check below sees new requests and not those of the
    // earlier sign-ins.
    const auto asked = rig.iptv.count("/player_api.php");
    EXPECT_EQ(rig.call("livetv.refresh"), "ok: null");
    ASSERT_TRUE(passes_ended(4));
    EXPECT_GT(rig.iptv.count("/player_api.php"), asked);
    const auto seen = rig.iptv.seen();
    ASSERT_FALSE(seen.empty());
    // The password in the last request shows that the kept text still opens to the real one and is
    // what gets sent.
    EXPECT_EQ(query_value(seen.back().query, "password"), "pw") << seen.back().query;
    EXPECT_EQ(rig.state_object()["channels"], 1);
}

// A saved password that can't be opened: a data folder kept beside a new protection key
// (restored from a backup, say), a key that is no longer private, or a stored text that was
// damaged. Start after start, the provider is never asked, the source says why (the key, or the
// saved text when the key reads fine), and the stored form stays byte for byte.
TEST(Xtream, APasswordTheKeyCantOpenIsNeverSent) {
    enum class Fault { OtherKey, OpenKey, DamagedText };
    // The message follows what can be read. With another key, or with a changed text, the key
    // itself is fine and the saved password is named as the problem; with a key open to others the
    // key is.
    const std::pair<Fault, std::string_view> cases[] = {{Fault::OtherKey, kPasswordDamaged},
                                                        {Fault::OpenKey, kPasswordUnreadable},
                                                        {Fault::DamagedText, kPasswordDamaged}};
    for (const auto& [fault, said] : cases) {
        Xtream rig;
        Account a;
        a.password = "pw";
        a.streams = "[" + stream(1, "One") + "]";
        rig.accounts["bob"] = a;
        // Added while the key is good, so each case starts from a text that was properly sealed
        // and did open.
        ASSERT_EQ(rig.add("bob", "pw"), R"(ok: {"channels":1})");
        ASSERT_TRUE(passes_ended(1));
        std::string stored = rig.stored_iptv()["sources"][0]["password"];
        const fs::path key = rig.dir / "config" / "vantrel" / "protect.key";
        if (fault == Fault::OtherKey) { // another key of the same size, as private as the first
            std::string other = slurp(key);
            ASSERT_FALSE(other.empty());
            // Inverting every byte gives a key of the same length that differs everywhere, so the
            // refusal can't come from its size.
            for (char& c : other)
                c = static_cast<char>(~c);
            spit(key, other);
            ::chmod(key.c_str(), 0600);
        } else if (fault == Fault::OpenKey) {
            ::chmod(key.c_str(), 0644);
        } else { // one letter of the sealed text changed: it keeps its shape
            // Swapping in A, or B where an A already stands, guarantees a change. The check after
            // it makes sure the text still passes for a sealed one, so the failure has to come
            // from opening it and not from its shape.
            stored[stored.size() / 2] = stored[stored.size() / 2] == 'A' ? 'B' : 'A';
            ASSERT_TRUE(platform::looks_sealed(stored));
            Json sources = rig.stored_iptv()["sources"];
            sources[0]["password"] = stored;
            rig.store_sources(sources);
        }
        // The sign-in above was logged; from here on a single request would be an error.
        rig.iptv.clear_log();
        // The second start reads what the first one left on disk. A start that saved an emptied
        // password would go unnoticed with one round.
        for (int start = 0; start < 2; ++start) {
            // A new state loaded from the files, as after a restart, so nothing the rig still
            // holds in memory can supply the password.
            auto state = std::make_shared<LiveTvState>(rig.dir / "livetv",
                                                       store::load_prefs(rig.dir / "prefs.json"));
            // Runs the refresh to its end on this thread, so the checks need no waiting.
            async::block_on(refresh_sources(state, true));
            EXPECT_EQ(rig.iptv.requests(), 0u) << start;
            EXPECT_EQ(build_state(*state)["error"], "127.0.0.1: " + std::string(said));
            // For the damaged text this is the changed form: it too is left as found and not
            // cleared, so a key or file put back later can still be used.
            EXPECT_EQ(rig.stored_iptv()["sources"][0]["password"], stored) << start;
        }
    }
}

TEST(Xtream, AnswersAreCapped) {
    const std::string too_big = "Download from 127.0.0.1 stopped: the file is too big";
    Xtream rig; // the account answer: 16 MiB in memory
    Account big;
    big.password = "pw";
    // Valid JSON with auth 1 and 17 MiB of padding, so its size is the one reason to turn it down.
    big.account_body = R"({"user_info":{"auth":1},"pad":")" + std::string(17 << 20, 'x') + "\"}";
    rig.accounts["big"] = big;
    EXPECT_EQ(rig.add("big", "pw"), too_big);

    Seams seams; // the stream list: the files' cap, here made small
    // 64 KiB here, so a list of a single stream with a name of 70 KiB is enough to pass the cap.
    seams.max_file_bytes = 64 << 10;
    Xtream small(std::move(seams));
    Account list;
    list.password = "pw";
    list.streams = "[" + stream(1, std::string(70 << 10, 'n')) + "]";
    small.accounts["list"] = list;
    EXPECT_EQ(small.add("list", "pw"), too_big);
    // The stream list is the last step of the trial, and failing there must leave nothing stored,
    // not even an account whose sign-in worked.
    EXPECT_EQ(small.stored_iptv(), Json());
}

TEST(Xtream, AddressesAreRedacted) {
    // The three shapes in which an address carries credentials: two path segments after live, two
    // after timeshift, and query values.
    const std::string text = "http://h/live/bob/pw/1.ts http://h/timeshift/bob/pw/60/x/1.ts "
                             "http://h/player_api.php?username=bob&password=pw&action=a";
    const auto hidden = http::redact(text);
    EXPECT_EQ(hidden.find("bob"), std::string::npos) << hidden;
    EXPECT_EQ(hidden.find("pw"), std::string::npos) << hidden;
    // Redaction takes the credentials and not the whole query, so a logged address still says
    // which request it was.
    EXPECT_NE(hidden.find("action=a"), std::string::npos) << hidden;
}

TEST(Xtream, FilterCommandsRefilterFromTheCache) {
    Xtream rig;
    // Countries come from different places: the group titles give UK and, from "usa:", US; the
    // third channel has a French guide id and "(FR)" in its name. The fourth has no country at
    // all, and its name is in Greek.
    const std::string playlist = "#EXTM3U\n"
                                 "#EXTINF:-1 group-title=\"UK | News\",BBC One\nhttp://s/1\n"
                                 "#EXTINF:-1 group-title=\"usa: News\",CNN\nhttp://s/2\n"
                                 "#EXTINF:-1 tvg-id=\"tf1.fr\",TF1 (FR)\nhttp://s/3\n"
                                 "#EXTINF:-1,Ελληνικά\nhttp://s/4\n";
    rig.iptv.serve("/list.m3u", playlist);
    ASSERT_EQ(rig.call("livetv.addSource", {{"url", rig.iptv.url("/list.m3u")}}),
              R"(ok: {"channels":4})");
    ASSERT_TRUE(passes_ended(1));
    // Cleared after the first pass, so the count at the end covers the filter commands alone.
    rig.iptv.clear_log();

    // Codes are trimmed and put in capitals, and the empty string and the number are dropped. A
    // repeated code stays: the result is US, UK, US.
    EXPECT_EQ(rig.call("livetv.setCountries", {{"countries", {" us ", "", 5, "uk", "us"}}}),
              "ok: null");
    ASSERT_TRUE(passes_ended(2));
    Json state = rig.state_object();
    EXPECT_EQ(state["shownCountries"], Json::parse(R"(["US","UK","US"])"));
    // BBC One and CNN. The country counts below still list FR, because they are taken over the
    // whole playlist and not over what the filter leaves.
    EXPECT_EQ(state["channels"], 2);
    EXPECT_EQ(state["countries"], Json::parse(R"([{"code":"FR","count":1},{"code":"UK","count":1},)"
                                              R"({"code":"US","count":1}])"));
    EXPECT_EQ(rig.stored_iptv()["countries"], Json::parse(R"(["US","UK","US"])"));

    // Without a list the filter is cleared, so the language filter that follows starts from all
    // four channels again.
    EXPECT_EQ(rig.call("livetv.setCountries"), "ok: null");
    ASSERT_TRUE(passes_ended(3));
    // The string "TRUE" counts as on, whatever its case, while the number 1 further down turns the
    // filter off.
    EXPECT_EQ(rig.call("livetv.setEnglishOnly", {{"on", "TRUE"}}), "ok: null");
    ASSERT_TRUE(passes_ended(4));
    state = rig.state_object();
    EXPECT_EQ(state["englishOnly"], true);
    EXPECT_EQ(state["channels"], 2);
    // TF1 and the Greek channel, the two hidden by the filter. With it off the count goes back to
    // 0, as nothing is hidden for its language.
    EXPECT_EQ(state["otherLanguage"], 2);
    EXPECT_EQ(rig.stored_iptv()["englishOnly"], true);

    EXPECT_EQ(rig.call("livetv.setEnglishOnly", {{"on", 1}}), "ok: null");
    ASSERT_TRUE(passes_ended(5));
    state = rig.state_object();
    EXPECT_EQ(state["englishOnly"], false);
    EXPECT_EQ(state["channels"], 4);
    EXPECT_EQ(state["otherLanguage"], 0);
    EXPECT_EQ(rig.iptv.requests(), 0u); // every pass read the cached playlist
}

} // namespace
} // namespace vt::livetv
