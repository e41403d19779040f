// The session table: row keys, the opening a task belongs to, and views leaving in the order
// they were built.
#include "stream_rig.h"
#include "streams/session.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vt;
using streams::play::StreamGroup;
using streams::play::StreamSession;
using streams::play::StreamSessionTable;

namespace {

// The groups start loading, with no streams, no error and no facts, which is the state in which
// the table still takes an answer for them. The names come by value so that they can be moved into
// the groups.
StreamSession loading(std::vector<std::string> names) {
    StreamSession s;
    s.title.id = "tt1";
    s.title.type = "movie";
    s.videoId = "tt1";
    for (auto& n : names)
        s.groups.push_back({std::move(n), {}, true, false, {}});
    return s;
}

} // namespace

TEST(StreamKey, ReadsUnsignedDecimalsAtTheFirstHash) {
    using streams::play::read_stream_key;
    // One leading plus and leading zeros are fine on a number, but a minus, a space or a second
    // plus is not. 18446744073709551615 is the largest 64-bit value; one more must fail, not wrap
    // to 0. In "1#0#2" the split at the first hash leaves "0#2", which is no number.
    const std::pair<const char*, std::optional<std::pair<std::size_t, std::size_t>>> cases[] = {
        {"0#0", std::pair{0u, 0u}},
        {"+1#+0", std::pair{1u, 0u}},
        {"12#345", std::pair{12u, 345u}},
        {"007#1", std::pair{7u, 1u}},
        {"18446744073709551615#0", std::pair{18446744073709551615u, 0u}},
        {"1#-0", std::nullopt},
        {"1#", std::nullopt},
        {"#0", std::nullopt},
        {"1", std::nullopt},
        {"a#b", std::nullopt},
        {"+#0", std::nullopt},
        {"++1#0", std::nullopt},
        {" 1#0", std::nullopt},
        {"1#0#2", std::nullopt},
        {"0#99999999999999999999", std::nullopt},
        {"18446744073709551616#0", std::nullopt},
    };
    for (const auto& [key, want] : cases) {
        SCOPED_TRACE(key);
        auto got = read_stream_key(key);
        // This has to stop the case on a mismatch, because the checks below read want whenever got
        // holds a value.
        ASSERT_EQ(got.has_value(), want.has_value());
        if (got) {
            EXPECT_EQ(got->group, want->first);
            EXPECT_EQ(got->stream, want->second);
        }
    }
}

TEST(StreamSessionTable, AnAnswerForAnEarlierOpeningOfTheTokenIsDropped) {
    test::StreamEvents events;
    StreamSessionTable table([&](const std::string& e) { events.post(e); });
    std::optional<StreamSession> replaced;
    // Opening returns a generation that later calls must hand back. The session that held the
    // token before, if there was one, comes out through replaced.
    const auto first = table.open(7, loading({"Old"}), replaced);
    EXPECT_FALSE(replaced);
    const auto second = table.open(7, loading({"New", "Other"}), replaced);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->groups[0].name, "Old");

    const auto streams = test::streams_of(Json::parse(R"([{"name":"old","url":"http://old"}])"));
    const auto facts = streams::play::facts_of(streams, {});
    EXPECT_FALSE(table.answer(7, first, 0, streams, facts, false));
    EXPECT_FALSE(table.answer(7, second, 2, streams, facts, false)); // no such group
    // An empty list is still an answer: it ends the group's loading and posts a view, so the real
    // streams offered next are refused.
    EXPECT_TRUE(table.answer(7, second, 0, {}, {}, false));
    EXPECT_FALSE(table.answer(7, second, 0, streams, facts, false)); // a group is answered once
    // Group 0 took the empty answer, so it has no stream 0 to find.
    EXPECT_FALSE(table.find(7, "0#0"));

    const auto all = events.all();
    // Two openings and one accepted answer make three events; the refused answers posted nothing.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2]["view"]["groups"][0]["addonName"], "New");
    EXPECT_EQ(all[2]["view"]["groups"][0]["total"], 0);

    std::vector<async::TaskHandle<void>> tasks;
    // Tasks are tied to a generation too, so those of the replaced opening cannot be attached to
    // the new one.
    EXPECT_FALSE(table.set_tasks(7, first, tasks));
    EXPECT_TRUE(table.close(7));
    EXPECT_FALSE(table.close(7));
    EXPECT_FALSE(table.answer(7, second, 1, {}, {}, false));
    EXPECT_FALSE(table.publish(7));
    // Once the token is closed, neither an answer nor a publish adds an event.
    EXPECT_EQ(events.size(), 3u);
}

// Answers from many threads at once: every view is posted before the next can be built, so
// "searching" only ever goes down and ends at 0.
TEST(StreamSessionTable, ViewsLeaveInTheOrderTheyWereBuilt) {
    test::StreamEvents events;
    StreamSessionTable table([&](const std::string& e) { events.post(e); });
    constexpr std::size_t kGroups = 24;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kGroups; ++i)
        names.push_back("A" + std::to_string(i));
    std::optional<StreamSession> replaced;
    const auto generation = table.open(1, loading(names), replaced);
    const auto streams =
        test::streams_of(Json::parse(R"([{"name":"a","title":"Film 1080p","url":"http://a"},
                        {"name":"b","title":"Film 720p French","url":"http://b"}])"));
    const auto facts = streams::play::facts_of(streams, {});
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run. The other
    // captures are references, which hold since the threads are joined before the test ends.
    for (std::size_t i = 0; i < kGroups; ++i)
        threads.emplace_back([&, i] { table.answer(1, generation, i, streams, facts, false); });
    for (auto& t : threads)
        t.join();
    const auto all = events.all();
    ASSERT_EQ(all.size(), kGroups + 1);
    // Event 0 is the opening with 24 groups searching, and event k follows k answers, so it must
    // say 24 - k. Two views posted in the wrong order would break this at their places.
    for (std::size_t k = 0; k < all.size(); ++k)
        EXPECT_EQ(all[k]["view"]["searching"], kGroups - k);
}
