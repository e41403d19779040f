/*
 * Turns player state, settings and mpv's property strings into the texts, rows and option values
 * the player screen shows. The functions keep no state between calls, so the same input gives the
 * same answer. controlRow decides the bottom row, navigationRows stacks it under the other rows,
 * and navigate walks the result. infoProperties names what infoRows then looks up in a map of
 * strings, where an empty value or "no" counts as missing.
 */
#include "features/player/player_view.h"

#include <QJsonValue>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace vt::player {

namespace {

const QString kDot = QStringLiteral("  ·  ");

QString two(qint64 n) {
    return QString::number(n).rightJustified(2, '0');
}

// A key that isn't in the map gives an empty string, so absent, "no" and unreadable values all end
// as nullopt. Callers can thus tell an unknown figure from a real 0.
std::optional<double> number(const QMap<QString, QString>& values, const QString& key) {
    const QString text = values.value(key).trimmed();
    if (text.isEmpty() || text == QLatin1String("no")) return std::nullopt;
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

std::optional<QString> text(const QMap<QString, QString>& values, const QString& key) {
    const QString t = values.value(key).trimmed();
    if (t.isEmpty() || t == QLatin1String("no")) return std::nullopt;
    return t;
}

// Fixed decimals from which trailing zeros, then a trailing point, are dropped.
QString trimmed(double v, int decimals) {
    // With three decimals 25 becomes "25.000" and ends as "25", while 23.976 stays whole. The test
    // for a point keeps the zeros of a whole number such as "100" when no decimals are asked for.
    QString s = QString::number(v, 'f', decimals);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.')) s.chop(1);
    }
    return s;
}

} // namespace

QString fmt(qint64 ms) {
    // Part seconds are cut, not rounded, and a negative time shows as zero: 247999 ms gives 247 s,
    // which reads "4:07".
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    const qint64 hours = seconds / 3600, minutes = seconds % 3600 / 60, secs = seconds % 60;
    if (hours == 0) return QString::number(minutes) + ':' + two(secs);
    return QString::number(hours) + ':' + two(minutes) + ':' + two(secs);
}

QString speedLabel(double speed) {
    if (speed == std::floor(speed)) return QString::number(static_cast<qint64>(speed));
    // Fifteen significant digits print 1.25 as it is and hide binary rounding noise in the last
    // places.
    return QString::number(speed, 'g', 15);
}

QString speedEntry(double speed) {
    return speed == 1.0 ? QStringLiteral("Normal") : speedLabel(speed) + QString::fromUtf8("×");
}

std::optional<double> speedStep(double current, int step) {
    const auto* begin = std::begin(kSpeeds);
    const auto* end = std::end(kSpeeds);
    // The exact comparison works because the listed speeds are multiples of a quarter, which a
    // double holds exactly. A speed between the entries, such as 1.1, isn't found and has no next
    // step.
    const auto* at = std::find(begin, end, current);
    if (at == end) return std::nullopt;
    const auto index = (at - begin) + step;
    // From 2.0, at index 6, a step of 1 gives 7, which is past the seven entries, so nothing is
    // returned and the list doesn't wrap.
    if (index < 0 || index >= end - begin) return std::nullopt;
    return kSpeeds[index];
}

QString trackLabel(const Track& track) {
    if (track.id == QLatin1String("no")) return QStringLiteral("Off");
    QStringList parts;
    if (!track.title.isEmpty()) parts << track.title;
    if (!track.lang.isEmpty()) parts << languageName(track.lang);
    // The number is the last resort, for a track with neither title nor language; a title
    // "Commentary" with "eng" reads "Commentary · English".
    if (parts.isEmpty()) return "Track " + track.id;
    return parts.join(QString::fromUtf8(" · "));
}

QString languageName(const QString& code) {
    // mpv gives the file's code: two or three letters (ISO 639), or a name already.
    const QLocale::Language language = QLocale::codeToLanguage(code.trimmed().toLower());
    // A code Qt doesn't know comes back as AnyLanguage, so the code itself is shown rather than a
    // wrong name.
    if (language == QLocale::AnyLanguage || language == QLocale::C) return code.toUpper();
    return QLocale::languageToString(language);
}

// The order here is also the order left and right follow, since navigationRows copies the slots as
// they stand. The "play" slot must stay in the row: navigate lands on it when it enters the row
// and when it has lost the selection.
QList<Control> controlRow(const ControlState& s) {
    QList<Control> row{
        {"play", s.playing ? "Pause (Space)" : "Play (Space)"},
        {"rewind", QString::fromUtf8("Back 10 s (←)")},
        {"forward", QString::fromUtf8("Forward 10 s (→)")},
        {"mute", "Mute (M)"},
    };
    // A single audio track leaves nothing to choose, so the button needs at least two.
    if (s.audioChoices >= 2) row.push_back({"audio", "Audio"});
    if (s.hasSubtitles) row.push_back({"subtitles", "Subtitles"});
    row.push_back({"speed", QString::fromUtf8("Speed ([ and ], or hold Space for 2×)")});
    if (s.hasChapters) row.push_back({"chapters", "Chapters"});
    // The third field lights the control's dot, here while a delay is set.
    row.push_back({"sync", "Subtitle and audio timing (G / H)", s.delayed});
    row.push_back({"night",
                   s.nightMode ? "Night mode is on: loud scenes quieter, dialogue clearer (B)"
                               : "Night mode: loud scenes quieter, dialogue clearer (B)",
                   s.nightMode});
    row.push_back({"info", "Stream info: resolution, codecs, speed (I)", s.info});
    if (s.canDownload) row.push_back({"download", "Download to watch offline (D)"});
    row.push_back({"pip", "Mini player: keep watching while you browse (P)"});
    row.push_back({"party",
                   s.inParty ? "Watch party chat (T)" : "Watch party: watch with friends (T)",
                   s.inParty});
    row.push_back({"cast", "Cast to a TV (Chromecast, Google TV)"});
    row.push_back({"external", "Open in VLC, mpv or another player (O)"});
    row.push_back({"fullscreen", "Fullscreen (F)"});
    return row;
}

// The skip row exists only while the skip button shows, so up from the seek bar reaches "skip"
// then and "back" otherwise. No row may be empty, because navigate takes a row's first slot.
QList<QStringList> navigationRows(const ControlState& state) {
    QList<QStringList> rows{{"back"}};
    if (state.skipShowing) rows.push_back({"skip"});
    rows.push_back({"seek"});
    QStringList controls;
    for (const Control& c : controlRow(state))
        controls << c.slot;
    rows.push_back(controls);
    return rows;
}

Move navigate(const QList<QStringList>& rows, const QString& current, const QString& direction) {
    const auto at = std::find_if(rows.begin(), rows.end(),
                                 [&](const QStringList& row) { return row.contains(current); });
    // The selected slot may have gone since the last key press, as "skip" does when its button
    // hides; the selection then restarts at play, whatever the direction.
    if (at == rows.end()) return {QStringLiteral("play")};
    const auto index = at - rows.begin();
    if (direction == QLatin1String("up") || direction == QLatin1String("down")) {
        const auto target = index + (direction == QLatin1String("up") ? -1 : 1);
        // An empty Move leaves the selection where it is at the top and bottom rows.
        if (target < 0 || target >= rows.size()) return {};
        const QStringList& row = rows[target];
        // Changing rows doesn't keep the column: the control row is entered at play, the others at
        // their first slot.
        return {row.contains("play") ? QStringLiteral("play") : row.first()};
    }
    // Whatever isn't "up", "down" or "left" counts as right.
    const int step = direction == QLatin1String("left") ? -1 : 1;
    // On the seek bar the selection stays and the Move carries -10 or 10 seconds instead of a
    // slot.
    if (current == QLatin1String("seek")) return {std::nullopt, step * 10};
    const auto position = at->indexOf(current) + step;
    if (position < 0 || position >= at->size()) return {};
    return {at->at(position)};
}

QString timingValue(double seconds) {
    if (seconds == 0) return QStringLiteral("In sync");
    const QString sign = seconds > 0 ? QStringLiteral("+") : QString::fromUtf8("\u2212");
    // The sign is already in front, so the number is printed without its own: -0.1 gives "−0.1 s".
    return sign + QString::number(std::abs(seconds), 'f', 1) + " s";
}

QString errorLine(const QString& error, bool othersTried) {
    // The error may be a whole sentence already (the core's messages end with a stop).
    QString sentence = error.trimmed();
    // A stop is added only where the sentence has no end mark of its own; 0x2026 is the
    // single-character ellipsis. "Timed out" becomes "Timed out." before the advice follows.
    if (!sentence.endsWith('.') && !sentence.endsWith('!') && !sentence.endsWith('?') &&
        !sentence.endsWith(QChar(0x2026)))
        sentence += '.';
    return sentence + (othersTried ? " Other sources were tried too; go back to pick one yourself."
                                   : " Go back and try another source.");
}

QString skipLabel(const QString& type) {
    if (type == QLatin1String("recap")) return QStringLiteral("Skip recap");
    if (type == QLatin1String("credits")) return QStringLiteral("Skip credits");
    // Every type other than recap and credits gets the intro wording.
    return QStringLiteral("Skip intro");
}

QString playNowText(int secondsLeft, bool starting) {
    if (starting) return QString::fromUtf8("Starting…");
    // The clamp keeps the countdown to two digits and stops a late tick from showing a negative
    // number.
    return QString::fromUtf8("Play now · ") + QString::number(std::clamp(secondsLeft, 0, 99)) +
           " s";
}

QString boostLabel(double volume) {
    return ' ' + QString::number(std::lround(volume)) + '%';
}

QString resolutionText(std::optional<double> w, std::optional<double> h) {
    if (!w || !h) return QString::fromUtf8("—");
    QString grade;
    // Grades are tried from the highest down, and either side is enough, so that wide films
    // cropped in height keep their grade: 1920×800 misses 900 lines but passes 1700 columns and
    // reads 1080p. Below the last grade the height itself is the name, as in "576p".
    if (*w >= 3200 || *h >= 1800)
        grade = "4K";
    else if (*h >= 1300 || *w >= 2400)
        grade = "1440p";
    else if (*h >= 900 || *w >= 1700)
        grade = "1080p";
    else if (*h >= 650 || *w >= 1100)
        grade = "720p";
    else
        grade = QString::number(std::lround(*h)) + "p";
    return grade + kDot + QString::number(std::lround(*w)) + QString::fromUtf8("×") +
           QString::number(std::lround(*h));
}

QString hdrText(const QString& gamma) {
    if (gamma == QLatin1String("pq")) return QStringLiteral("HDR10 (PQ)");
    if (gamma == QLatin1String("hlg")) return QStringLiteral("HLG");
    // An unknown or empty gamma also reads as SDR.
    return QStringLiteral("SDR");
}

QString channelsText(std::optional<double> count) {
    // An empty text, not a dash, lets infoRows leave the part out of the audio row.
    if (!count) return {};
    switch (const long n = std::lround(*count)) {
    case 1:
        return "mono";
    case 2:
        return "stereo";
    case 6:
        return "5.1";
    case 8:
        return "7.1";
    default:
        return QString::number(n) + " ch";
    }
}

QString rateText(std::optional<double> v) {
    if (!v || *v <= 0) return QString::fromUtf8("—");
    // Rates are in bits per second with decimal steps: 4500000 reads "4.5 Mb/s" and 640000 "640
    // kb/s".
    if (*v >= 1e6) return QString::number(*v / 1e6, 'f', 1) + " Mb/s";
    return QString::number(std::lround(*v / 1000)) + " kb/s";
}

QString sizeText(std::optional<double> v) {
    if (!v || *v <= 0) return QString::fromUtf8("—");
    // Sizes use binary steps, 2^30 bytes to the GB and 2^20 to the MB, so 1610612736 reads "1.50
    // GB".
    if (*v >= 1073741824.0) return QString::number(*v / 1073741824.0, 'f', 2) + " GB";
    return QString::number(std::lround(*v / 1048576.0)) + " MB";
}

QString fpsText(double fps) {
    return trimmed(fps, 3) + " fps";
}

// infoRows looks these names up letter for letter, so a name changed here must change there too,
// or its figure counts as missing.
QStringList infoProperties() {
    return {"video-params/w",
            "video-params/h",
            "video-format",
            "video-params/pixelformat",
            "video-params/gamma",
            "container-fps",
            "estimated-vf-fps",
            "display-fps",
            "hwdec-current",
            "audio-codec-name",
            "audio-params/channel-count",
            "audio-params/samplerate",
            "current-tracks/audio/lang",
            "video-bitrate",
            "audio-bitrate",
            "cache-speed",
            "demuxer-cache-duration",
            "frame-drop-count",
            "decoder-frame-drop-count",
            "file-format",
            "file-size"};
}

// The same ten rows come out in the same order whatever is missing; an unknown figure becomes a
// dash or drops out of its row.
QList<InfoRow> infoRows(const QMap<QString, QString>& v) {
    const auto dash = [](const QString& s) { return s.isEmpty() ? QString::fromUtf8("—") : s; };
    QList<InfoRow> rows;
    rows.push_back(
        {"Picture", resolutionText(number(v, "video-params/w"), number(v, "video-params/h"))});

    QStringList video;
    if (auto f = text(v, "video-format")) video << f->toUpper();
    video << hdrText(text(v, "video-params/gamma").value_or(QString()));
    if (auto p = text(v, "video-params/pixelformat")) video << *p;
    rows.push_back({"Video", dash(video.join(kDot))});

    QStringList rate;
    auto fps = number(v, "container-fps");
    // The container's rate comes first; the measured one stands in only when the file states none.
    if (!fps) fps = number(v, "estimated-vf-fps");
    if (fps) rate << fpsText(*fps);
    if (auto screen = number(v, "display-fps"))
        rate << "screen " + QString::number(std::lround(*screen)) + " Hz";
    rows.push_back({"Frame rate", dash(rate.join(kDot))});

    // mpv reports "no" when it decodes in software, and text() turns that into nullopt, which
    // leads to the accented row.
    if (auto hw = text(v, "hwdec-current"))
        rows.push_back({"Decoding", "Graphics card (" + *hw + ")"});
    else
        rows.push_back({"Decoding", "Software (the processor)", false, true});

    QStringList audio;
    if (auto c = text(v, "audio-codec-name")) audio << c->toUpper();
    if (auto ch = channelsText(number(v, "audio-params/channel-count")); !ch.isEmpty()) audio << ch;
    if (auto sr = number(v, "audio-params/samplerate"))
        audio << QString::number(*sr / 1000, 'f', 1) + " kHz";
    if (auto lang = text(v, "current-tracks/audio/lang")) audio << lang->toUpper();
    rows.push_back({"Audio", dash(audio.join(kDot))});

    rows.push_back({"Bitrate", "video " + rateText(number(v, "video-bitrate")) + kDot + "audio " +
                                   rateText(number(v, "audio-bitrate"))});

    const auto speed = number(v, "cache-speed");
    const double videoRate = number(v, "video-bitrate").value_or(0);
    // cache-speed is in bytes per second and the bitrate in bits, hence the 8: 500000 becomes 4.0
    // Mb/s, which warns against a 6 Mb/s video. With no video bitrate the limit is 0 and nothing
    // warns.
    rows.push_back({"Download speed", speed ? rateText(*speed * 8) : QString::fromUtf8("—"),
                    speed && *speed * 8 < videoRate});

    const auto ahead = number(v, "demuxer-cache-duration");
    // Less than 3 s in the buffer warns; an unknown amount shows a dash without warning.
    rows.push_back({"Buffered ahead",
                    ahead ? QString::number(*ahead, 'f', 0) + " s" : QString::fromUtf8("—"),
                    ahead && *ahead < 3});

    // Both drop counters are added, a missing one as 0, and the warning starts at 51 frames.
    const double dropped = number(v, "frame-drop-count").value_or(0) +
                           number(v, "decoder-frame-drop-count").value_or(0);
    rows.push_back({"Dropped frames", QString::number(std::lround(dropped)), dropped > 50});

    QStringList container;
    if (auto f = text(v, "file-format")) container << *f;
    container << sizeText(number(v, "file-size"));
    rows.push_back({"Container", container.join(kDot)});
    return rows;
}

quint32 subtitleColor(const QString& text) {
    QString hex = text;
    if (hex.startsWith('#')) hex.remove(0, 1);
    bool ok = false;
    // The prefix makes the colour opaque: "FFCC00" is read as FFFFCC00. More than six digits after
    // it can overflow 32 bits, which clears ok and gives white.
    const quint32 argb = ("FF" + hex).toUInt(&ok, 16);
    // An empty text needs its own test, because "FF" alone reads as a valid number.
    return ok && !hex.isEmpty() ? argb : 0xFFFFFFFFu;
}

double subtitleLift(double barPixels, double viewHeight) {
    if (barPixels <= 0 || viewHeight <= 0) return 0;
    // Scales screen pixels to the 720-line frame: a 108-pixel bar in a 1080-pixel view lifts the
    // lines by 72.
    return std::round(barPixels * 720.0 / viewHeight);
}

// A setting that is absent or of another type falls back to its default. The two looks, box and
// outline, both set back colour, border size, shadow offset and blur, so switching from one to the
// other leaves none of those behind.
QList<std::pair<QString, QString>>
subtitleOptions(const std::function<QJsonValue(const QString&)>& setting, double lift) {
    const auto real = [&](const char* key, double fallback) {
        const QJsonValue v = setting(key);
        return v.isDouble() ? v.toDouble() : fallback;
    };
    const QJsonValue colorSetting = setting("subtitleColor");
    const QJsonValue boldSetting = setting("subtitleBold");
    const quint32 color =
        subtitleColor(colorSetting.isString() ? colorSetting.toString() : QString("#FFFFFF"));
    const bool bold = boldSetting.isBool() ? boldSetting.toBool() : true;
    const double background = real("subtitleBackground", 0);
    const auto argb = [](quint32 c) {
        // Eight digits, alpha first; without the padding a low alpha would lose its leading zero
        // and shift the others.
        return '#' + QString::number(c, 16).rightJustified(8, '0').toUpper();
    };
    QList<std::pair<QString, QString>> options{
        {"sub-font", "Manrope"},
        {"sub-font-size", QString::number(real("subtitleSize", 44))},
        {"sub-color", argb(color)},
        {"sub-bold", bold ? "yes" : "no"},
        {"sub-margin-y", QString::number(std::lround(real("subtitlePosition", 48) + lift))},
    };
    if (background > 0) {
        // The box is black with the setting as its opacity: 0.5 gives 128, or "#80000000".
        const auto alpha =
            static_cast<quint32>(std::lround(std::clamp(background, 0.0, 1.0) * 255));
        options.push_back({"sub-back-color", argb(alpha << 24)});
        options.push_back({"sub-border-size", "0"});
        options.push_back({"sub-shadow-offset", "0"});
        options.push_back({"sub-blur", "0"});
    } else {
        options.push_back({"sub-back-color", "#00000000"});
        options.push_back({"sub-border-color", "#FF000000"});
        options.push_back({"sub-border-size", "1.5"});
        options.push_back({"sub-shadow-color", "#FF000000"});
        options.push_back({"sub-shadow-offset", "2"});
        options.push_back({"sub-blur", "1.5"});
    }
    return options;
}

tl::expected<QList<double>, QString> syncStarts(double durationS, double positionS) {
    if (durationS < 480)
        return tl::unexpected(QStringLiteral("This video is too short to sync automatically."));
    // The last start leaves 210 s before the end. The length check above keeps it at 270 or more,
    // so it can't fall below the 30 s floor.
    const double latest = durationS - 210;
    // Starts 20 s past the current position, within 30 s and the last start.
    const double first = std::min(std::max(positionS + 20, 30.0), latest);
    // Up to two more, from the start, the middle and the end of where stretches may lie, each
    // clear of the others' 150 s: lines at a steady rhythm match nearly as well one line off in
    // one stretch, and stretches that agree on the lag tell the right one.
    QList<double> starts{first};
    // At 3600 s long and 600 s in, first is 620; 30 and 1710 are both clear of it, which makes
    // three. At 480 s from the beginning, first is 30, so 30 and 150 are too near and only 270
    // joins it.
    for (int i = 0; i < 3 && starts.size() < 3; ++i) {
        const double at = std::round((30 + i * (latest - 30) / 2) * 1000) / 1000;
        if (std::all_of(starts.begin(), starts.end(),
                        [at](double s) { return std::abs(s - at) >= 150; }))
            starts.push_back(at);
    }
    return starts;
}

QString syncNote(double delay, double speed) {
    QString note = QStringLiteral("Subtitles synced: ");
    if (speed != 1) note += "speed fixed, ";
    // A smaller delay would round to "0.0 s", so it counts as in time. A delay of -0.3 with a
    // changed speed reads "Subtitles synced: speed fixed, earlier by 0.3 s."
    if (std::abs(delay) >= 0.05)
        note += QString(delay > 0 ? "later" : "earlier") + " by " +
                QString::number(std::abs(delay), 'f', 1) + " s";
    else
        note += "they were already in time";
    return note + '.';
}

} // namespace vt::player
