// The player screen's wording and layout rules, as tables.

#include "features/player/player_view.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace vt::player {
namespace {

// Checks the pure functions behind the player screen: they take plain values or a small state
// struct and return text, button lists, focus moves, mpv options or start times. No window or
// player is made, so each test stands alone and compares results directly. Small helpers reduce
// lists to slot names or to maps by label, which lets a check name the entry it means. The true
// minus sign U+2212 is kept here because displayed negative values use it, not the ASCII hyphen.
const QString kMinus = QString::fromUtf8("\u2212");

TEST(PlayerView, TimeFormat) {
    // Input is in milliseconds. Hours show only from 3600 s on, and minutes are padded only after
    // an hour. A part of a second is cut, not rounded: 3723999 ms gives 1:02:03.
    const std::pair<qint64, const char*> cases[] = {
        {(59 * 60 + 59) * 1000, "59:59"},
        {3600 * 1000, "1:00:00"},
        {65 * 1000, "1:05"},
        {0, "0:00"},
        {(3600 + 2 * 60 + 3) * 1000 + 999, "1:02:03"},
        {247 * 1000, "4:07"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(fmt(ms), text) << ms;
}

TEST(PlayerView, SpeedsLabelsAndSteps) {
    QStringList entries;
    for (double s : kSpeeds)
        entries << speedEntry(s);
    EXPECT_EQ(entries, QString::fromUtf8("0.5×,0.75×,Normal,1.25×,1.5×,1.75×,2×").split(','));
    // A step moves to the neighbour in kSpeeds. There is no result past either end, nor from a
    // speed that is not in the table, such as 1.1.
    EXPECT_EQ(speedStep(2.0, 1), std::nullopt);
    EXPECT_EQ(speedStep(0.5, -1), std::nullopt);
    EXPECT_EQ(speedStep(1.0, 1), 1.25);
    EXPECT_EQ(speedStep(0.75, -1), 0.5);
    EXPECT_EQ(speedStep(1.1, 1), std::nullopt);
}

TEST(PlayerView, TrackLabels) {
    // The fields are id, type, language and title. A title comes before the language name, and the
    // number is used only when both are empty.
    EXPECT_EQ(trackLabel({"2", "audio", "eng", "Commentary"}),
              QString::fromUtf8("Commentary · English"));
    EXPECT_EQ(trackLabel({"3", "audio", "", ""}), "Track 3");
    EXPECT_EQ(trackLabel({"4", "audio", "spa", ""}), "Spanish");
    // Two and three letters, both ISO 639-2 forms; an unknown code stays as it is.
    EXPECT_EQ(trackLabel({"5", "sub", "fre", ""}), "French");
    EXPECT_EQ(trackLabel({"6", "sub", "fr", ""}), "French");
    EXPECT_EQ(trackLabel({"7", "sub", "ger", ""}), "German");
    EXPECT_EQ(trackLabel({"8", "sub", "xx", ""}), "XX");
    EXPECT_EQ(trackLabel({"no", "sub", "", ""}), "Off");
}

// Keeps the row's order, so comparing the result checks the order of the buttons as well as their
// presence.
QStringList slotsOf(const QList<Control>& row) {
    QStringList out;
    for (const Control& c : row)
        out << c.slot;
    return out;
}

TEST(PlayerView, ControlRowPresenceTooltipsAndDots) {
    ControlState plain;
    // A default state still gives thirteen buttons; audio, subtitles, chapters and download are
    // the four that depend on the state.
    EXPECT_EQ(slotsOf(controlRow(plain)), QString("play,rewind,forward,mute,speed,sync,night,info,"
                                                  "pip,party,cast,external,fullscreen")
                                              .split(','));
    ControlState full;
    full.playing = true;
    full.audioChoices = 2;
    full.hasSubtitles = true;
    full.hasChapters = true;
    full.delayed = true;
    full.nightMode = true;
    full.canDownload = true;
    const QList<Control> row = controlRow(full);
    EXPECT_EQ(slotsOf(row), QString("play,rewind,forward,mute,audio,subtitles,speed,chapters,sync,"
                                    "night,info,download,pip,party,cast,external,fullscreen")
                                .split(','));
    EXPECT_EQ(row[0].tooltip, "Pause (Space)");
    EXPECT_EQ(controlRow(plain)[0].tooltip, "Play (Space)");
    EXPECT_EQ(row[1].tooltip, QString::fromUtf8("Back 10 s (←)"));
    EXPECT_EQ(row[6].tooltip, QString::fromUtf8("Speed ([ and ], or hold Space for 2×)"));
    EXPECT_EQ(row[8].tooltip, "Subtitle and audio timing (G / H)");
    EXPECT_TRUE(row[8].dot);
    EXPECT_EQ(row[9].tooltip, "Night mode is on: loud scenes quieter, dialogue clearer (B)");
    EXPECT_TRUE(row[9].dot);
    // Night mode is at index 6 here and 9 in the full row, because audio, subtitles and chapters
    // come before it there.
    EXPECT_EQ(controlRow(plain)[6].tooltip,
              "Night mode: loud scenes quieter, dialogue clearer (B)");
    EXPECT_EQ(row[11].tooltip, "Download to watch offline (D)");
    EXPECT_EQ(row[15].tooltip, "Open in VLC, mpv or another player (O)");
    // One audio track: no audio button.
    full.audioChoices = 1;
    EXPECT_FALSE(slotsOf(controlRow(full)).contains("audio"));
}

TEST(PlayerView, NavigationRowsAndMoves) {
    ControlState state;
    state.skipShowing = true;
    const QList<QStringList> rows = navigationRows(state);
    // The fourth row is the control row; it is tested through the moves below.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], QStringList{"back"});
    EXPECT_EQ(rows[1], QStringList{"skip"});
    EXPECT_EQ(rows[2], QStringList{"seek"});
    struct Case {
        const char* from;
        const char* direction;
        std::optional<QString> to;
        int seek;
    };
    // An empty target means the focus stays where it is. Left and right on the seek bar keep the
    // focus and ask for a jump of 10 s instead. The state has no audio button, so a move from that
    // slot lands on play, which covers a button that vanished while focused.
    const Case cases[] = {
        {"seek", "down", "play", 0},         {"play", "up", "seek", 0},
        {"seek", "up", "skip", 0},           {"skip", "up", "back", 0},
        {"back", "up", std::nullopt, 0},     {"seek", "left", std::nullopt, -10},
        {"seek", "right", std::nullopt, 10}, {"fullscreen", "right", std::nullopt, 0},
        {"play", "left", std::nullopt, 0},   {"play", "right", "rewind", 0},
        {"mute", "down", std::nullopt, 0},   {"audio", "left", "play", 0},
    };
    for (const Case& c : cases) {
        const Move m = navigate(rows, c.from, c.direction);
        EXPECT_EQ(m.slot, c.to) << c.from << " " << c.direction;
        EXPECT_EQ(m.seekSeconds, c.seek) << c.from << " " << c.direction;
    }
    // Without the skip row, up from seek reaches back.
    EXPECT_EQ(navigate(navigationRows({}), "seek", "up").slot, "back");
}

TEST(PlayerView, ViewTexts) {
    EXPECT_EQ(timingValue(0), "In sync");
    EXPECT_EQ(timingValue(0.3), "+0.3 s");
    EXPECT_EQ(timingValue(-0.1), kMinus + "0.1 s");
    EXPECT_EQ(errorLine("Playback failed", true),
              "Playback failed. Other sources were tried too; go back to pick one yourself.");
    EXPECT_EQ(errorLine("Playback failed", false),
              "Playback failed. Go back and try another source.");
    // A sentence of the core's keeps its one stop.
    EXPECT_EQ(errorLine("No playable source found. Try Play manually.", true),
              "No playable source found. Try Play manually. Other sources were tried too; go "
              "back to pick one yourself.");
    // The ellipsis already ends the sentence, so no full stop is added after it.
    EXPECT_EQ(errorLine("Connecting to the torrent…", false),
              "Connecting to the torrent… Go back and try another source.");
    EXPECT_EQ(skipLabel("recap"), "Skip recap");
    EXPECT_EQ(skipLabel("credits"), "Skip credits");
    EXPECT_EQ(skipLabel("outro"), "Skip intro");
    EXPECT_EQ(playNowText(7, false), QString::fromUtf8("Play now · 7 s"));
    // The countdown is held between 0 and 99 s, so 140 shows as 99 and -2 as 0.
    EXPECT_EQ(playNowText(140, false), QString::fromUtf8("Play now · 99 s"));
    EXPECT_EQ(playNowText(-2, false), QString::fromUtf8("Play now · 0 s"));
    EXPECT_EQ(playNowText(7, true), QString::fromUtf8("Starting…"));
    EXPECT_EQ(boostLabel(130.4), " 130%");
}

TEST(PlayerView, InfoFormatters) {
    // Films are often cropped in height, so the width counts too: 3840 by 1600 is still 4K and
    // 1920 by 800 still 1080p.
    const std::tuple<double, double, const char*> pictures[] = {{3840, 1600, "4K"},
                                                                {1920, 800, "1080p"},
                                                                {1280, 536, "720p"},
                                                                {720, 576, "576p"},
                                                                {2560, 1440, "1440p"}};
    for (const auto& [w, h, grade] : pictures)
        EXPECT_TRUE(resolutionText(w, h).startsWith(QString(grade) + "  ·  ")) << w;
    EXPECT_EQ(resolutionText(3840, 1600), QString::fromUtf8("4K  ·  3840×1600"));
    EXPECT_EQ(resolutionText(std::nullopt, 1080), QString::fromUtf8("—"));
    // Up to three decimals are kept and trailing zeros dropped, so 25.000 reads 25 and 29.970
    // reads 29.97.
    EXPECT_EQ(fpsText(23.976), "23.976 fps");
    EXPECT_EQ(fpsText(25.000), "25 fps");
    EXPECT_EQ(fpsText(29.970), "29.97 fps");
    EXPECT_EQ(rateText(12e6), "12.0 Mb/s");
    EXPECT_EQ(rateText(640e3), "640 kb/s");
    EXPECT_EQ(rateText(0), QString::fromUtf8("—"));
    // Sizes use binary units, 1073741824 bytes to the GB, while the rates above use powers of ten.
    EXPECT_EQ(sizeText(1.5 * 1073741824.0), "1.50 GB");
    EXPECT_EQ(sizeText(700 * 1048576.0), "700 MB");
    EXPECT_EQ(sizeText(std::nullopt), QString::fromUtf8("—"));
    EXPECT_EQ(channelsText(6), "5.1");
    EXPECT_EQ(channelsText(3), "3 ch");
    EXPECT_EQ(hdrText("pq"), "HDR10 (PQ)");
    EXPECT_EQ(hdrText("bt.1886"), "SDR");
}

// A repeated label would replace the earlier row, so the number of rows has to be checked on the
// list itself.
QMap<QString, InfoRow> byLabel(const QList<InfoRow>& rows) {
    QMap<QString, InfoRow> out;
    for (const InfoRow& r : rows)
        out.insert(r.label, r);
    return out;
}

TEST(PlayerView, InfoRowsAndWarnings) {
    // Values arrive as text under mpv's property names. The cache speed is in bytes: 1200000 a
    // second is 9.6 Mb/s, less than the video's 12 Mb/s, so it warns. Dropped frames are the sum
    // of both counters, 40 + 11 = 51.
    QMap<QString, QString> v{{"audio-codec-name", "eac3"},
                             {"audio-params/channel-count", "6"},
                             {"audio-params/samplerate", "48000"},
                             {"current-tracks/audio/lang", "eng"},
                             {"hwdec-current", "no"},
                             {"video-bitrate", "12000000"},
                             {"cache-speed", "1200000"},
                             {"demuxer-cache-duration", "2.5"},
                             {"frame-drop-count", "40"},
                             {"decoder-frame-drop-count", "11"}};
    auto rows = infoRows(v);
    ASSERT_EQ(rows.size(), 10);
    auto r = byLabel(rows);
    EXPECT_EQ(r["Audio"].value, QString::fromUtf8("EAC3  ·  5.1  ·  48.0 kHz  ·  ENG"));
    EXPECT_EQ(r["Decoding"].value, "Software (the processor)");
    EXPECT_TRUE(r["Decoding"].accent);
    EXPECT_TRUE(r["Download speed"].warn);
    EXPECT_TRUE(r["Buffered ahead"].warn);
    EXPECT_TRUE(r["Dropped frames"].warn);
    EXPECT_EQ(r["Dropped frames"].value, "51");
    // A property that is absent leaves its row in place with a dash, so the list keeps its ten
    // rows.
    EXPECT_EQ(r["Picture"].value, QString::fromUtf8("—"));
    EXPECT_EQ(r["Container"].value, QString::fromUtf8("—"));

    // These values sit on the quiet side of each limit: 2000000 bytes a second is 16 Mb/s, 3 s of
    // buffer is enough, and 39 + 11 = 50 dropped frames do not warn yet.
    v["cache-speed"] = "2000000";
    v["demuxer-cache-duration"] = "3";
    v["frame-drop-count"] = "39";
    v["hwdec-current"] = "vaapi";
    r = byLabel(infoRows(v));
    EXPECT_FALSE(r["Download speed"].warn);
    EXPECT_FALSE(r["Buffered ahead"].warn);
    EXPECT_FALSE(r["Dropped frames"].warn);
    EXPECT_EQ(r["Decoding"].value, "Graphics card (vaapi)");
    EXPECT_FALSE(r["Decoding"].accent);
    EXPECT_EQ(r["Buffered ahead"].value, "3 s");
    EXPECT_EQ(r["Download speed"].value, "16.0 Mb/s");
}

TEST(PlayerView, SubtitleAppearance) {
    // The result is ARGB with full opacity. The leading # is optional, and text that is not a hex
    // colour falls back to white.
    EXPECT_EQ(subtitleColor("#FFFF00"), 0xFFFFFF00u);
    EXPECT_EQ(subtitleColor("00FF00"), 0xFF00FF00u);
    EXPECT_EQ(subtitleColor("yellow"), 0xFFFFFFFFu);
    EXPECT_EQ(subtitleColor(""), 0xFFFFFFFFu);
    auto options = [](QJsonObject s) {
        QMap<QString, QString> out;
        // The function reads settings through a callback; a key missing from the object gives an
        // undefined value, which selects the default.
        for (const auto& [k, v] : subtitleOptions([&](const QString& key) { return s.value(key); }))
            out.insert(k, v);
        return out;
    };
    auto plain = options({});
    EXPECT_EQ(plain["sub-font"], "Manrope");
    EXPECT_EQ(plain["sub-font-size"], "44");
    EXPECT_EQ(plain["sub-color"], "#FFFFFFFF");
    EXPECT_EQ(plain["sub-bold"], "yes");
    EXPECT_EQ(plain["sub-margin-y"], "48");
    // Over a bar of 120 px on a 1080-line picture: 80 of mpv's 720-line pixels more.
    EXPECT_EQ(subtitleLift(120, 1080), 80);
    EXPECT_EQ(subtitleLift(0, 1080), 0);
    EXPECT_EQ(subtitleLift(120, 0), 0);
    QMap<QString, QString> lifted;
    for (const auto& [k, v] : subtitleOptions([](const QString&) { return QJsonValue(); }, 80))
        lifted.insert(k, v);
    // The lift is added to the default margin: 48 + 80 = 128.
    EXPECT_EQ(lifted["sub-margin-y"], "128");
    EXPECT_EQ(plain["sub-border-size"], "1.5");
    EXPECT_EQ(plain["sub-back-color"], "#00000000");
    auto boxed = options({{"subtitleBackground", 0.5},
                          {"subtitleColor", "#FFFF00"},
                          {"subtitleBold", false},
                          {"subtitlePosition", 90}});
    // Half opacity becomes the alpha byte 80 in hex, 128 of 255. With a box behind the text the
    // outline is turned off.
    EXPECT_EQ(boxed["sub-back-color"], "#80000000");
    EXPECT_EQ(boxed["sub-border-size"], "0");
    EXPECT_EQ(boxed["sub-color"], "#FFFFFF00");
    EXPECT_EQ(boxed["sub-bold"], "no");
    EXPECT_EQ(boxed["sub-margin-y"], "90");
}

TEST(PlayerView, SyncStretches) {
    EXPECT_EQ(syncStarts(7 * 60, 0).error(), "This video is too short to sync automatically.");
    // Three apart where the film has room: from where it is, and from the start, the middle and
    // the end of the room, each at least a stretch (150 s) from the others.
    EXPECT_EQ(syncStarts(60 * 60, 0).value(), (QList<double>{30, 1710, 3390}));
    // The current position comes first, moved on by 20 s to 3020. Start and middle fill the other
    // two places, so the end at 3390 is not used.
    EXPECT_EQ(syncStarts(60 * 60, 50 * 60).value(), (QList<double>{50 * 60 + 20, 30, 1710}));
    // 1700 is only 10 s from the middle at 1710, so the middle is dropped and the end takes its
    // place.
    EXPECT_EQ(syncStarts(60 * 60, 28 * 60).value(), (QList<double>{28 * 60 + 20, 30, 3390}));
    // The room ends at 330 and its middle is 180. Gaps of exactly 150 s are enough, so all three
    // stay.
    EXPECT_EQ(syncStarts(9 * 60, 0).value(), (QList<double>{30, 180, 330}));
    // The room ends at 270 and its middle, 150, is only 120 s from the start, so two stretches
    // remain.
    EXPECT_EQ(syncStarts(8 * 60, 0).value(), (QList<double>{30, 270}));
}

TEST(PlayerView, SyncNotes) {
    // A shift that small counts as none. Larger ones are rounded to a tenth, and the sign turns
    // into later or earlier.
    EXPECT_EQ(syncNote(0.04, 1), "Subtitles synced: they were already in time.");
    EXPECT_EQ(syncNote(1.26, 1), "Subtitles synced: later by 1.3 s.");
    // The second argument is the speed factor; 1.001 is far enough from 1 to be reported as a
    // speed fix.
    EXPECT_EQ(syncNote(-0.5, 1.001), "Subtitles synced: speed fixed, earlier by 0.5 s.");
}

} // namespace
} // namespace vt::player
