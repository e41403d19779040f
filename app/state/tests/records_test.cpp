// The lenient readers, the models and the shared texts, as tables of cases.
#include "bridge/json_read.h"
#include "state/records/addon.h"
#include "state/records/episodes.h"
#include "state/records/home_row.h"
#include "state/records/play_start.h"
#include "state/records/profile.h"
#include "state/records/progress.h"
#include "state/records/title.h"
#include "state/texts.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonObject obj(const char* json) {
    return QJsonDocument::fromJson(json).object();
}
// Wrapping in a list lets bare texts, numbers and null be parsed, which QJsonDocument refuses at
// the top level.
QJsonValue val(const char* json) {
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

TEST(Readers, TextAndIntegerTable) {
    struct Case {
        const char* json;
        QString text; // null: nothing
        // std::nullopt means that no integer can be read, which keeps that result apart from a
        // real 0.
        std::optional<qint64> integer;
    };
    // Text accepts strings, numbers and booleans but gives nothing for blanks, null, lists and
    // objects. Integers are cut toward zero, so -7.9 gives -7. In a string, outer spaces, a sign
    // and hex are accepted, as in "-0x1F" = -31, while a decimal point or a bare "0x" gives
    // nothing.
    const Case cases[] = {
        {"\"Drama\"", "Drama", std::nullopt},
        {"\"  pad \"", "  pad ", std::nullopt}, // kept untrimmed
        {"\"   \"", QString(), std::nullopt},
        {"2024", "2024", 2024},
        {"7.5", "7.5", 7},
        {"-7.9", "-7.9", -7},
        {"true", "true", std::nullopt},
        {"null", QString(), std::nullopt},
        {"[1]", QString(), std::nullopt},
        {"{}", QString(), std::nullopt},
        {"\" 42 \"", " 42 ", 42},
        {"\"-0x1F\"", "-0x1F", -31},
        {"\"0x\"", "0x", std::nullopt},
        {"\"1.5\"", "1.5", std::nullopt},
        {"\"+3\"", "+3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        QJsonValue v = val(c.json);
        EXPECT_EQ(vt::json::text(v), c.text);
        // Checked apart because Qt treats a null and an empty QString as equal, so the line above
        // can't tell them apart.
        EXPECT_EQ(vt::json::text(v).isNull(), c.text.isNull());
        EXPECT_EQ(vt::json::integer(v), c.integer);
    }
}

TEST(Models, MetaPreviewTable) {
    // Year and rating arrive as numbers here and must still come out as text.
    MetaPreview numbers(obj(R"({"id":"tt1","type":"series","releaseInfo":2011,"imdbRating":9})"));
    EXPECT_EQ(numbers.year(), "2011");
    EXPECT_EQ(numbers.rating(), "9");
    EXPECT_TRUE(numbers.isSeries());
    EXPECT_EQ(numbers.backdropUrl(), MetaPreview::artworkBase() + "/background/medium/tt1/img");

    // Braces avoid a declaration that would parse as a function. With no keys at all, id and name
    // are empty but not null, and the type falls back to "movie".
    MetaPreview empty{QJsonObject()};
    EXPECT_EQ(empty.id(), "");
    EXPECT_FALSE(empty.id().isNull());
    EXPECT_EQ(empty.type(), "movie");
    EXPECT_EQ(empty.name(), "");
    EXPECT_TRUE(empty.genres().isEmpty());
    EXPECT_TRUE(empty.backdropUrl().isNull());

    // The empty text and the null are dropped, and the number 5 becomes "5", so four elements give
    // two genres.
    MetaPreview genres(obj(R"({"genres":["Drama","",5,null]})"));
    EXPECT_EQ(genres.genres(), (QStringList{"Drama", "5"}));

    // Without the "tt" prefix no artwork address can be built, so both results are null.
    MetaPreview noTt(obj(R"({"id":"kitsu:1"})"));
    EXPECT_TRUE(noTt.backdropUrl().isNull());
    EXPECT_TRUE(noTt.logoUrl().isNull());

    // The record's own logo "L" is used as it is, while the missing background is built from
    // "tt9", the id up to its first colon.
    MetaPreview episode(obj(R"({"id":"tt9:1:2","logo":"L"})"));
    EXPECT_EQ(episode.imdb(), "tt9");
    EXPECT_EQ(episode.logoUrl(), "L");
    EXPECT_EQ(episode.backdropUrl(), MetaPreview::artworkBase() + "/background/medium/tt9/img");

    // The null logo argument means "leave it", so "L" survives between the two replaced values.
    MetaPreview copied = episode.copyWith("B", QString(), "P");
    EXPECT_EQ(copied.background(), "B");
    EXPECT_EQ(copied.logo(), "L");
    EXPECT_EQ(copied.poster(), "P");
    EXPECT_TRUE(episode.background().isNull()); // the first object is unchanged

    // Different names and an absent type still compare equal, since the type falls back to "movie"
    // and names don't count.
    EXPECT_EQ(MetaPreview(obj(R"({"id":"a","type":"movie","name":"x"})")),
              MetaPreview(obj(R"({"id":"a","name":"y"})")));
    EXPECT_NE(MetaPreview(obj(R"({"id":"a","type":"series"})")), MetaPreview(obj(R"({"id":"a"})")));
    // Equal titles must have equal hashes, also when one of them leaves its type to the fallback.
    EXPECT_EQ(qHash(MetaPreview(obj(R"({"id":"a"})"))),
              qHash(MetaPreview(obj(R"({"id":"a","type":"movie"})"))));
}

TEST(Models, VideoLabels) {
    struct Case {
        const char* json;
        const char* displayTitle;
        const char* label;
    };
    // "1" and 2.9 are read as 1 and 2. A number without a season can't form the short label, so
    // the display title is used. Season 0 counts as present, and in the last case "number" 7 fills
    // in for the missing "episode".
    const Case cases[] = {
        {R"({"season":"1","episode":2.9})", "Episode 2", "S1:E2"},
        {R"({"number":4})", "Episode 4", "Episode 4"},
        {R"({})", "Episode", "Episode"},
        {R"({"season":0,"episode":3,"title":" Pilot "})", "Pilot", "S0:E3"},
        {R"({"season":1,"number":7,"name":"Seven"})", "Seven", "S1:E7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Video v(obj(c.json));
        EXPECT_EQ(v.displayTitle(), c.displayTitle);
        EXPECT_EQ(v.label(), c.label);
    }
    // The description is used only when there is no overview; with both, the overview wins.
    EXPECT_EQ(Video(obj(R"({"description":"d"})")).overview(), "d");
    EXPECT_EQ(Video(obj(R"({"overview":"o","description":"d"})")).overview(), "o");
    // Season decides first: episode 9 of season 1 comes before season 2, whose episode is absent.
    EXPECT_LT(vt::texts::compareEpisodes(Video(obj(R"({"season":1,"episode":9})")),
                                         Video(obj(R"({"season":2})"))),
              0);
    // In ordering, an absent season and number count as 0, although the label treats absent and 0
    // differently.
    EXPECT_EQ(
        vt::texts::compareEpisodes(Video(obj(R"({})")), Video(obj(R"({"season":0,"number":0})"))),
        0);
}

TEST(Models, WatchProgressTable) {
    struct Case {
        qint64 position, duration;
        double fraction;
        bool finished, resumable;
        // A QString rather than a char pointer, so that a case can expect null, the result for an
        // unknown duration.
        QString remaining;
    };
    // At 920 of 1000 the fraction equals the limit and the title isn't finished; 921 passes it.
    // Without a duration, position 5 is resumable but has no label. For 3,599,999 ms, adding
    // 30,000 and dividing by 60,000 gives 60 minutes, shown as "1h 0m left". Position 5000 of 1000
    // is held at fraction 1 with 0 left, and -50 at fraction 0 with the full duration left.
    const Case cases[] = {
        {920, 1000, 0.92, false, true, "1m left"},
        {921, 1000, 0.921, true, false, "1m left"},
        {5, 0, 0, false, true, QString()},
        {0, 0, 0, false, false, QString()},
        {0, 3599999, 0, false, false, "1h 0m left"},
        {0, 3600000, 0, false, false, "1h 0m left"},
        {5000, 1000, 1, true, false, "0m left"},
        {-50, 1000, 0, false, false, "1m left"},
        // To the nearest minute, and "1m" for anything under 90 s.
        {0, 48'000, 0, false, false, "1m left"},
        {0, 83'000, 0, false, false, "1m left"}, // 1:23
        {0, 89'999, 0, false, false, "1m left"},
        {0, 90'000, 0, false, false, "2m left"},
        {7000, 180'000, 7000.0 / 180000, false, true, "3m left"}, // 2:53
        {0, 149'999, 0, false, false, "2m left"},
        {0, 3'569'999, 0, false, false, "59m left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        auto p = WatchProgress::read(QJsonObject{{"metaId", "m"},
                                                 {"videoId", "v"},
                                                 {"positionMs", c.position},
                                                 {"durationMs", c.duration}});
        ASSERT_TRUE(p);
        EXPECT_DOUBLE_EQ(p->fraction(), c.fraction);
        EXPECT_EQ(p->finished(), c.finished);
        EXPECT_EQ(p->resumable(), c.resumable);
        EXPECT_EQ(p->remainingLabel(), c.remaining);
        // Separates "no label" from an empty one, which the comparison above would accept.
        EXPECT_EQ(p->remainingLabel().isNull(), c.remaining.isNull());
    }
    // Explicit nulls act like missing keys: the type falls back and the media is absent. A
    // position sent as text is still read.
    auto typed = WatchProgress::read(
        obj(R"({"metaId":"m","videoId":"v","type":null,"media":null,"positionMs":"12"})"));
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->type(), "movie");
    EXPECT_FALSE(typed->media().has_value());
    EXPECT_EQ(typed->positionMs(), 12);
    // A required text must be a JSON string; the number 3 is refused, though text() would turn it
    // into "3".
    EXPECT_FALSE(WatchProgress::read(obj(R"({"metaId":"m","videoId":3})")));
}

TEST(Models, RequiredFieldsAndFlags) {
    // Fails for the missing id alone, as the name is there.
    EXPECT_FALSE(Profile::read(obj(R"({"name":"x"})")));
    auto p = Profile::read(obj(R"({"id":"a","name":"A","kids":"true","hasPin":true})"));
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->kids()); // only the JSON value true counts
    EXPECT_TRUE(p->hasPin());

    // A null "streamsEnabled" counts as enabled; the case after it shows that an explicit false
    // switches it off.
    auto addon =
        InstalledAddon::read(obj(R"({"url":"u","displayName":"d","streamsEnabled":null})"));
    ASSERT_TRUE(addon);
    EXPECT_TRUE(addon->streamsEnabled());
    EXPECT_FALSE(addon->hasManifest());
    EXPECT_FALSE(
        InstalledAddon::read(obj(R"({"url":"u","displayName":"d","streamsEnabled":false})"))
            ->streamsEnabled());
    // The display name is required too, so an address alone is refused.
    EXPECT_FALSE(InstalledAddon::read(obj(R"({"url":"u"})")));

    // A "loading" of 1 is not the JSON value true, so the row reads as loaded.
    auto row = HomeRow::read(
        obj(R"({"key":"k","title":"t","addonName":"a","loading":1,"items":[{"id":"x"}]})"));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->loading());
    EXPECT_EQ(row->items().size(), 1);
    // The element 3 is no object, so the whole row is refused instead of coming back with fewer
    // items.
    EXPECT_FALSE(HomeRow::read(obj(R"({"key":"k","title":"t","addonName":"a","items":[3]})")));
    // A row without "items" is valid and empty.
    EXPECT_TRUE(
        HomeRow::read(obj(R"({"key":"k","title":"t","addonName":"a"})"))->items().isEmpty());

    // The null in "cast" is skipped, and the absent "trailers" gives an empty list, not an error.
    auto meta = Meta::read(
        obj(R"({"id":"tt1","videos":[{"id":"v"}],"kidsBlocked":true,"cast":["A",null]})"));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->videos().size(), 1);
    EXPECT_TRUE(meta->kidsBlocked());
    EXPECT_EQ(meta->cast(), QStringList{"A"});
    EXPECT_TRUE(meta->trailers().isEmpty());
    // A text in place of a video object refuses the whole title.
    EXPECT_FALSE(Meta::read(obj(R"({"videos":["x"]})")));

    // Header values may be numbers and come out as text, so 1 becomes "1". The text "true" doesn't
    // count as true for "cached".
    PlayStart start(
        obj(R"({"ok":true,"url":"http://x","headers":{"A":1,"B":"b"},"cached":"true"})"));
    EXPECT_TRUE(start.ok());
    EXPECT_TRUE(start.title().isNull());
    EXPECT_EQ(start.headers().value("A"), "1");
    EXPECT_EQ(start.headers().value("B"), "b");
    EXPECT_FALSE(start.cached());
    // A missing "headers" reads as an empty map.
    EXPECT_TRUE(PlayStart(QJsonObject()).headers().isEmpty());
}

TEST(Models, EpisodesAgainstNow) {
    // Taken once and passed to each check, so that all offsets are measured from the same moment.
    QDateTime now = QDateTime::currentDateTime();
    // Builds the smallest record the reader accepts, airing the given number of milliseconds after
    // now, or before it when negative.
    auto at = [&](qint64 offsetMs) {
        return QJsonObject{{"media", QJsonObject{{"id", "tt1"}}},
                           {"video", QJsonObject()},
                           {"airsAt", double(now.toMSecsSinceEpoch() + offsetMs)}};
    };
    const qint64 day = 24LL * 3600 * 1000;
    // An episode aired one day ago is new, one aired eight days ago no longer is, and one due
    // tomorrow hasn't aired.
    EXPECT_TRUE(UpcomingEpisode::read(at(-day))->isNew(now));
    EXPECT_FALSE(UpcomingEpisode::read(at(-8 * day))->isNew(now));
    EXPECT_FALSE(UpcomingEpisode::read(at(day))->aired(now));
    // A null "video" is refused, while at() shows that an empty object is enough.
    EXPECT_FALSE(UpcomingEpisode::read(obj(R"({"media":{},"video":null})")));

    // A movie entry has no "video" and is still accepted; its label names the release country and
    // its detail the series name.
    QJsonObject movie{{"series", QJsonObject{{"name", "S"}}},
                      {"kind", "movie"},
                      {"country", "US"},
                      {"airsAt", double(now.toMSecsSinceEpoch() - day)}};
    auto m = CalendarEpisode::read(movie);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->timeLabel(now), "Out now");
    EXPECT_EQ(m->label(), "Release (US)");
    EXPECT_EQ(m->detail(), "S");
    // An airing time of 0 means unknown, hence "Time TBA", and the date then comes from "day".
    QJsonObject ep{{"series", QJsonObject()},
                   {"video", QJsonObject{{"season", 2}, {"episode", 5}}},
                   {"day", "2026-01-05"},
                   {"airsAt", 0}};
    auto e = CalendarEpisode::read(ep);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->timeLabel(now), "Time TBA");
    EXPECT_EQ(e->label(), "S2:E5");
    EXPECT_EQ(e->date(), QDate(2026, 1, 5));
    // Worked out in local time, as midnight UTC falls on December 31, 1969 in zones west of UTC; a
    // fixed date would fail there.
    const QDate atZero = QDateTime::fromMSecsSinceEpoch(0).date();
    // Outer spaces are ignored and only the leading ten characters count, so a time or extra
    // digits after them do no harm. A day that doesn't exist, a month without its zero, other text
    // or null falls back to the date of "airsAt".
    const std::pair<QJsonValue, QDate> days[] = {
        {"2026-01-05", QDate(2026, 1, 5)},
        {" 2026-01-05 ", QDate(2026, 1, 5)},
        {"2026-01-05T21:00:00Z", QDate(2026, 1, 5)},
        {"2026-01-0512", QDate(2026, 1, 5)},
        {"2026-02-30", atZero},
        {"2026-1-5", atZero},
        {"not a day", atZero},
        {QJsonValue(), atZero},
    };
    for (const auto& [text, date] : days) {
        ep["day"] = text;
        EXPECT_EQ(CalendarEpisode::read(ep)->date(), date) << text.toString().toStdString();
        // The static form works on the raw JSON and must agree with the date of the full record.
        EXPECT_EQ(CalendarEpisode::dateOf(ep), date) << text.toString().toStdString();
    }
    EXPECT_FALSE(CalendarEpisode::read(obj(R"({"video":{}})")));
}

TEST(Texts, ReleasedDatesClocksAndAges) {
    using namespace vt::texts;
    // A date alone means midnight local time, so no zone shift can move it to another day.
    EXPECT_EQ(parseReleased("2024-03-09"), QDateTime(QDate(2024, 3, 9), QTime(0, 0)));
    // A full UTC timestamp is converted to local time, so the expected value is converted as well.
    EXPECT_EQ(parseReleased("2024-03-09T10:00:00.000Z"),
              QDateTime(QDate(2024, 3, 9), QTime(10, 0), Qt::UTC).toLocalTime());
    EXPECT_EQ(parseReleased("2024-03-09 junk"), QDateTime(QDate(2024, 3, 9), QTime(0, 0)));
    // A bare year is too little for a date and gives nothing, as does a blank text.
    EXPECT_FALSE(parseReleased("2011"));
    EXPECT_FALSE(parseReleased("  "));

    // Part seconds are dropped: 59,999 ms shows 0:59. Hours appear only from 3,600,000 ms on, and
    // minutes are then padded: 3,725,000 ms is 1 h, 2 min and 5 s.
    EXPECT_EQ(formatClock(59999), "0:59");
    EXPECT_EQ(formatClock(3600000), "1:00:00");
    EXPECT_EQ(formatClock(3725000), "1:02:05");
    EXPECT_EQ(formatClock(754000), "12:34");

    QDate d(2026, 1, 5);
    // The hours 0 and 12 both show as 12, which a plain remainder by 12 would turn into 0.
    EXPECT_EQ(clockTime(QDateTime(d, QTime(0, 5))), "12:05 AM");
    EXPECT_EQ(clockTime(QDateTime(d, QTime(12, 30))), "12:30 PM");
    EXPECT_EQ(clockTime(QDateTime(d, QTime(23, 59))), "11:59 PM");
    EXPECT_EQ(clockTime(QDateTime(d, QTime(21, 5))), "9:05 PM");
    EXPECT_EQ(shortDate(d), "Jan 5, 2026");
    EXPECT_EQ(dayTitle(d), "Monday, January 5");

    EXPECT_EQ(airsInLabel(d, d), "Airs today");
    // A past date still says "Airs today", while daysUntil() below keeps the sign and gives -2.
    EXPECT_EQ(airsInLabel(d.addDays(-3), d), "Airs today");
    EXPECT_EQ(airsInLabel(d.addDays(1), d), "Airs tomorrow");
    EXPECT_EQ(airsInLabel(d.addDays(3), d), "Airs in 3 days");
    // With an empty verb the label starts at "In", with a capital letter.
    EXPECT_EQ(airsInLabel(d.addDays(3), d, ""), "In 3 days");
    EXPECT_EQ(daysUntil(d.addDays(-2), d), -2);

    const qint64 now = 1'800'000'000'000;
    struct Age {
        qint64 ago;
        const char* text;
    };
    // The switch to minutes comes at 45 s, where whole-minute division gives 0. Likewise 90
    // minutes are 1 h and 25 hours are 1 day, both cut down. A time one minute ahead reads as
    // "just now".
    const Age ages[] = {{44'000, "just now"},
                        {45'000, "0 min ago"},
                        {90 * 60'000, "1 h ago"},
                        {25 * 3'600'000LL, "1 days ago"},
                        {-60'000, "just now"}};
    for (const Age& a : ages)
        EXPECT_EQ(relativeTime(now - a.ago, now), a.text) << a.ago;
    // A timestamp of 0 stands for no time at all, not for 1970.
    EXPECT_EQ(relativeTime(0, now), "never");
}

TEST(Texts, AvatarInitialTakesOneWholeCharacter) {
    using vt::texts::avatarInitial;
    EXPECT_EQ(avatarInitial("maria"), "M");
    // Leading spaces are skipped and the accented letter is capitalised, not replaced by a plain
    // E.
    EXPECT_EQ(avatarInitial("  \u00e9lodie"), QString::fromUtf8("\u00c9"));
    // Blank and empty names have no first character, so the fallback "M" is used.
    EXPECT_EQ(avatarInitial(" \t "), "M");
    EXPECT_EQ(avatarInitial(""), "M");
    // U+1D4D0, two UTF-16 units: both are kept.
    const QString script = QString::fromUtf8("\xF0\x9D\x93\x90rin");
    EXPECT_EQ(avatarInitial(script), script.left(2));
    // Taking one unit would leave half of a surrogate pair, which isn't a valid character.
    EXPECT_EQ(avatarInitial(script).size(), 2);
}

} // namespace
