// The viewing order of episodes under a stable sort.
#include "episodes/compare_episodes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vt;

namespace {

media::Video video(std::string id, int season, std::optional<int> episode,
                   std::optional<int> number = std::nullopt) {
    media::Video v;
    v.id = std::move(id);
    v.season = season;
    v.episode = episode;
    v.number = number;
    return v;
}

// Takes the videos by value, so the sort reorders a copy. Because it is stable, videos that
// compare equal come out in the order they were passed, which the tie checks rely on.
std::vector<std::string> sorted_ids(std::vector<media::Video> videos) {
    std::stable_sort(videos.begin(), videos.end(), [](const auto& a, const auto& b) {
        // Strictly below zero: with <= equal videos would each precede the other, which
        // std::stable_sort does not allow.
        return episodes::compare_episodes(a, b) < 0;
    });
    std::vector<std::string> ids;
    for (const auto& v : videos)
        ids.push_back(v.id);
    return ids;
}

using Ids = std::vector<std::string>;

} // namespace

TEST(EpisodeOrder, SeasonThenPlace) {
    // Places compare as numbers; as text "1x10" would come before "1x9".
    EXPECT_EQ(sorted_ids({video("2x1", 2, 1), video("1x10", 1, 10), video("1x9", 1, 9)}),
              (Ids{"1x9", "1x10", "2x1"}));
    // Without an episode, number 3 gives the place, between 2 and 4.
    EXPECT_EQ(sorted_ids({video("e4", 1, 4), video("n3", 1, std::nullopt, 3), video("e2", 1, 2)}),
              (Ids{"e2", "n3", "e4"}));
    // Episode 5 outranks number 40, which would sort after 6.
    EXPECT_EQ(sorted_ids({video("e6", 1, 6), video("e5n40", 1, 5, 40)}), (Ids{"e5n40", "e6"}));
}

TEST(EpisodeOrder, MissingPlacesAndTies) {
    // With neither value a video falls between -1 and 1, as place 0 would.
    EXPECT_EQ(sorted_ids({video("e1", 1, 1), video("none-a", 1, std::nullopt), video("neg", 1, -1),
                          video("none-b", 1, std::nullopt)}),
              (Ids{"neg", "none-a", "none-b", "e1"}));
    // "b" is passed first, so a tie-break on id would show.
    EXPECT_EQ(sorted_ids({video("b", 1, 3), video("a", 1, 3)}), (Ids{"b", "a"}));
    EXPECT_EQ(episodes::compare_episodes(video("a", 1, 3), video("b", 1, 3)),
              std::strong_ordering::equal);
    EXPECT_EQ(sorted_ids({}), Ids{});
    EXPECT_EQ(sorted_ids({video("only", 3, 1)}), Ids{"only"});
}
