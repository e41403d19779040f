// The episode after a given one and the reading of release texts, as "episodes.next" answers.
#include "episodes/order.h"
#include "runtime/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace vt {
namespace {

media::Video video(std::string id, std::optional<int> season, std::optional<int> episode,
                   std::optional<std::string> released = std::nullopt,
                   std::optional<int> number = std::nullopt) {
    media::Video v;
    v.id = std::move(id);
    v.season = season;
    v.episode = episode;
    v.number = number;
    v.released = std::move(released);
    return v;
}

constexpr std::int64_t kNow = 1'767'225'600'000; // 2026-01-01T00:00:00Z

// Seasons 1 and 3 (2 missing), a gap in numbers, "number" in place of "episode", a tie, specials,
// a video without a season, and releases to come, past and unreadable.
media::Meta fixture() {
    media::Meta m;
    m.videos = {
        video("s3e1", 3, 1, "2020-01-01"),
        video("s1e2", 1, 2),
        video("special", 0, 1),
        video("s1e1", 1, 1),
        video("s1n7", 1, std::nullopt, std::nullopt, 7),
        video("s1e5", 1, 5, "TBA"),
        video("tie-b", 1, 9),
        video("tie-a", 1, 9),
        video("loose", std::nullopt, 3),
        video("s3e2", 3, 2, "2031-01-01"),
        video("s3e3", 3, 3, "  "),
        video("s3e4", 3, 4, "2026-01-01T00:00:00Z"),
        video("s3e5", 3, 5, "2026-01-01T00:00:00.001Z"),
        video("s1e1", 1, 1, "duplicate id, listed later"),
    };
    return m;
}

TEST(NextEpisode, FollowsTheViewingOrder) {
    const auto meta = fixture();
    struct Case {
        const char* after;
        const char* next; // nullptr: null reply
    };
    const Case cases[] = {
        {"s1e1", "s1e1"}, // the duplicate is the first one's follower, not itself again
        {"s1e2", "s1e5"}, // the gap in numbers: the next entry, not number + 1
        {"s1e5", "s1n7"}, // "number" 7 sorts as episode 7
        {"s1n7", "tie-b"},    {"tie-b", "tie-a"}, // equal places keep the meta's order
        {"tie-a", "s3e1"},                        // season 2 is missing: on to season 3
        {"s3e1", nullptr},                        // 2031 is still to come
        {"special", nullptr}, {"loose", nullptr},
        {"unknown", nullptr}, {"s3e2", "s3e3"}, // a blank release does not hold it back
        {"s3e3", "s3e4"},                       // released exactly now counts as aired
        {"s3e4", nullptr},                      // a millisecond later does not
        {"s3e5", nullptr},                      // the last episode
    };
    for (const auto& c : cases) {
        const media::Video* next = episodes::next_episode(meta, c.after, kNow);
        EXPECT_EQ(next ? std::optional<std::string>(next->id) : std::nullopt,
                  c.next ? std::optional<std::string>(c.next) : std::nullopt)
            << c.after;
    }
    // The duplicate's first occurrence in order is the earlier listed one.
    auto list = episodes::episode_list(meta);
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[0]->released, std::nullopt);
    EXPECT_EQ(list[1]->id, "s1e1");
}

TEST(NextEpisode, ReadsReleaseTexts) {
    ::setenv("TZ", "Etc/GMT-2", 1);
    ::tzset();
    struct Case {
        std::optional<std::string> text;
        std::optional<std::int64_t> ms;
    };
    const Case cases[] = {
        {"2024-05-01T20:00:00Z", 1'714'593'600'000},
        {"2024-05-01T20:00:00.123456+02:00", 1'714'586'400'123},
        {"2024-05-01", 1'714'514'400'000}, // local midnight, two hours before UTC's
        {" 2024-05-01 premiere ", 1'714'514'400'000},
        {"2024-05-01T20:00:00", 1'714'514'400'000}, // no offset: its date only
        {"TBA", std::nullopt},
        {"", std::nullopt},
        {"\xC2\xA0", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(episodes::parse_release(c.text), c.ms) << c.text.value_or("<none>");
    ::unsetenv("TZ");
    ::tzset();
}

} // namespace
} // namespace vt
