// The player's pure rules, as tables of cases.

#include "features/player/player_rules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace vt::player {
namespace {

// Pins down the player's text, number and time rules by calling each function on literal input and
// comparing the exact result. The tests share no state and need no player, window or network, so
// they can run in any order. Chapter starts go in as seconds, while segments and chapter lists
// come out in whole milliseconds.
TEST(PlayerRules, AudioLanguageTable) {
    EXPECT_EQ(alangFor("original"), "");
    EXPECT_EQ(alangFor("ita"), "it,ita,italian");
    // French has two three-letter codes, fre and fra, so the list must carry both to match a file
    // tagged with either.
    EXPECT_EQ(alangFor("fre"), "fr,fre,fra,french");
    // An unknown setting falls back to English; only "original" yields no preference at all.
    EXPECT_EQ(alangFor("klingon"), "en,eng,english");
}

TEST(PlayerRules, FriendlyErrorsInOrder) {
    // Some rows match two rules, so they fix the order: "Forbidden, not found" counts as a
    // refusal, and a 404 beats "loading failed". Port 40347 contains 403 and 14045 contains 404,
    // yet neither may count as a status.
    const std::pair<const char*, const char*> cases[] = {
        {"HTTP error 403 Forbidden", "The source refused the connection"},
        {"http: 404 Not Found (loading failed)", "The source couldn't be found"},
        {"Forbidden, not found", "The source refused the connection"},
        {"unrecognized file format", "This source's format can't be played"},
        {"Unrecognized address", "This source's format can't be played"},
        {"loading failed", "Playback failed"},
        // A port or other number that holds a status code's digits is no status.
        {"Failed to open http://127.0.0.1:40347/media/gone.mkv.", "Playback failed"},
        {"Failed to open http://127.0.0.1:14045/a.mkv", "Playback failed"},
        {"server said 403.", "The source refused the connection"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(friendlyError(error), text) << error;
}

TEST(PlayerRules, SameLanguage) {
    EXPECT_TRUE(sameLanguage("it", "ita"));
    // A full name isn't matched for Italian, though the next line accepts one for English, with
    // case and outer spaces ignored.
    EXPECT_FALSE(sameLanguage("it", "italian"));
    EXPECT_TRUE(sameLanguage("eng", " English "));
    EXPECT_TRUE(sameLanguage("eng", "en"));
    // Two empty codes are unknown languages, not equal ones.
    EXPECT_FALSE(sameLanguage("", ""));
    EXPECT_TRUE(sameLanguage("xyz", "XYZ"));
}

// Only the web and local files; none of mpv's own ways of reading input.
TEST(PlayerRules, PlayableAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:8080/movie.mkv", true},
        {"HTTPS://cdn.example/a?b=c,d", true},
        {"/home/user/Downloads/Film.mkv", true},
        {"edl://%5%/etc/passwd", false},
        {"av://lavfi:testsrc", false},
        {"mf:///tmp/*.jpg", false},
        {"memory://abc", false},
        {"fd://0", false},
        {"file:///etc/passwd", false},
        {"relative/path.mkv", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& [url, ok] : cases)
        EXPECT_EQ(playableAddress(url), ok) << url;
}

TEST(PlayerRules, TorrentLine) {
    // Zero peers wins over a reported speed, and a missing count reads as zero.
    EXPECT_EQ(torrentLine(QJsonObject{{"peers", 0}, {"mbps", 9}}),
              QString::fromUtf8("Looking for peers…"));
    EXPECT_EQ(torrentLine(QJsonObject{}), QString::fromUtf8("Looking for peers…"));
    EXPECT_EQ(torrentLine(QJsonObject{{"peers", 12}, {"mbps", 3.456}}),
              QString::fromUtf8("12 peers  ·  3.5 Mbit/s"));
    EXPECT_EQ(torrentLine(QJsonValue("busy")), std::nullopt);
    EXPECT_TRUE(isLocalTorrent("http://127.0.0.1:4555/torrents/abc/0"));
    EXPECT_FALSE(isLocalTorrent("https://debrid.example/torrents/abc"));
}

TEST(PlayerRules, DelaysAndBoost) {
    // Halves round away from zero: 0.25 is 2.5 tenths, giving 3, and -0.25 gives -3.
    EXPECT_DOUBLE_EQ(roundTenths(0.25), 0.3);
    EXPECT_DOUBLE_EQ(roundTenths(-0.25), -0.3);
    EXPECT_DOUBLE_EQ(roundTenths(0.04), 0.0);
    EXPECT_DOUBLE_EQ(boostFactor(true, "eac3"), 1.1659);
    EXPECT_DOUBLE_EQ(boostFactor(true, "ac3"), 1.1659);
    EXPECT_DOUBLE_EQ(boostFactor(true, "aac"), 1.0);
    EXPECT_DOUBLE_EQ(boostFactor(false, "ac3"), 1.0);
}

TEST(PlayerRules, SegmentEndsOneSecondEarly) {
    // The start is inclusive and the end exclusive: 90,000 less 1,000 makes 89,000 the first
    // position outside.
    const Segment s{"intro", 60'000, 90'000};
    EXPECT_FALSE(s.contains(59'999));
    EXPECT_TRUE(s.contains(60'000));
    EXPECT_TRUE(s.contains(88'999));
    EXPECT_FALSE(s.contains(89'000));
}

TEST(PlayerRules, CoreSegmentsNeedBothNumbers) {
    // A missing type becomes "intro". The string "100" is not converted, so that entry is dropped.
    const QJsonArray reply{QJsonObject{{"type", "recap"}, {"start", 1.2344}, {"end", 20}},
                           QJsonObject{{"start", 30}, {"end", 50.5}},
                           QJsonObject{{"type", "credits"}, {"start", "100"}, {"end", 120}}};
    EXPECT_EQ(coreSegments(reply),
              (QList<Segment>{{"recap", 1234, 20'000}, {"intro", 30'000, 50'500}}));
    EXPECT_TRUE(coreSegments(QJsonValue()).isEmpty());
}

TEST(PlayerRules, ChapterTypes) {
    // "Development" contains "op", so short marks must not match inside a word. "Opening Credits"
    // must be tried as an intro before "credits" can claim it.
    const std::pair<const char*, const char*> cases[] = {
        {"Opening Credits", "intro"}, {"OP", "intro"},
        {"Previously on", "recap"},   {"Recap", "recap"},
        {"End Credits", "credits"},   {"ED", "credits"},
        {"Development", nullptr},     {"Chapter 2", nullptr},
    };
    for (const auto& [title, type] : cases) {
        const auto found = chapterType(title);
        if (type)
            EXPECT_EQ(found, QString(type)) << title;
        else
            EXPECT_EQ(found, std::nullopt) << title;
    }
}

TEST(PlayerRules, ChapterSegmentLengths) {
    // 5 s and 600 s exactly give nothing; the last chapter lasts until the end.
    const QList<ChapterRead> read{{0, "Intro"}, {5, "Recap"}, {605, "Main"}, {700, "Credits"}};
    // Each length runs to the next start: 5 - 0 = 5 s, 605 - 5 = 600 s, and 760 - 700 = 60 s for
    // the credits.
    EXPECT_EQ(chapterSegments(read, 760'000), (QList<Segment>{{"credits", 700'000, 760'000}}));
    const QList<ChapterRead> one{{10, "Opening"}};
    EXPECT_EQ(chapterSegments(one, 40'000), (QList<Segment>{{"intro", 10'000, 40'000}}));
    // A lone chapter can still give a skip segment, but makes no list to choose from.
    EXPECT_TRUE(chapterList(one).isEmpty());
}

TEST(PlayerRules, ChapterNames) {
    const QList<ChapterRead> read{{0, " Opening "}, {60.0004, "Part"}, {90, "  "}};
    // Blank titles are numbered by position from one, so the third becomes "Chapter 3".
    EXPECT_EQ(chapterList(read),
              (QList<Chapter>{{0, "Opening"}, {60'000, "Part"}, {90'000, "Chapter 3"}}));
}

} // namespace
} // namespace vt::player
