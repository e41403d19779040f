/*
 * Pure functions over their arguments: they keep no state, so the same input gives the same
 * result. The session passes a core reply through addressesOf, picks channels with zapTarget and
 * numberedChannel, and builds the typed number with withDigit. For AI subtitles, cuesOf turns a
 * clip's lines into timed cues and cueAt picks the one to show.
 */
#include "features/livetv/player/live_rules.h"

#include <QJsonObject>
#include <QUrl>
#include <algorithm>

namespace vt::livetv {

TuneAddresses addressesOf(const QJsonObject& reply, bool live) {
    TuneAddresses out;
    const auto add = [&out](const QJsonValue& u) {
        // Going through QVariant turns a non-text value into text; a missing one becomes an empty
        // string and is dropped below.
        const QString url = u.toVariant().toString().trimmed();
        if (!url.isEmpty()) out.urls << url;
    };
    if (live)
        add(reply.value("url"));
    else
        for (const QJsonValue& u : reply.value("urls").toArray())
            add(u);
    const QJsonObject headers = reply.value("headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        const QJsonValue v = it.value();
        out.headers.insert(it.key(), v.isString() ? v.toString() : v.toVariant().toString());
    }
    return out;
}

bool playableAddress(const QString& url) {
    const QString scheme = QUrl(url.trimmed()).scheme().toLower();
    return scheme == "http" || scheme == "https" || scheme == "udp" || scheme == "rtp";
}

std::optional<QString> zapTarget(const QStringList& list, const QString& current, int step) {
    if (list.isEmpty()) return std::nullopt;
    const qsizetype n = list.size();
    // indexOf gives -1 for a channel outside the list, which is raised to 0.
    const qsizetype at = std::max<qsizetype>(0, list.indexOf(current));
    // C++ keeps the sign in a remainder, hence the second n: with 5 entries, at 0 and step -1, -1
    // % 5 is -1, plus 5 is 4, the last entry.
    return list[((at + step) % n + n) % n];
}

QString withDigit(const QString& digits, QChar digit) {
    // "1234" and then 5 gives "2345".
    return (digits + digit).right(4);
}

std::optional<QString> numberedChannel(const ChannelList& channels, const QString& typed) {
    for (const LiveChannel& c : channels) {
        // Compared as text, so a typed "07" doesn't find channel "7".
        if (c.number().toString() == typed) return c.id();
    }
    return std::nullopt;
}

QStringList subtitleModes(bool ccTrack, bool aiKey) {
    QStringList modes{"off"};
    if (ccTrack) modes << "cc";
    if (aiKey) modes << "ai";
    return modes;
}

QString nextMode(const QString& current, const QStringList& offered) {
    const qsizetype at = offered.indexOf(current);
    // The fallback "off" also covers an empty offer, which would make the remainder below divide
    // by zero.
    if (at < 0) return offered.value(0, "off");
    return offered[(at + 1) % offered.size()];
}

QList<Cue> cuesOf(const QJsonArray& lines, double clipStart) {
    struct Line {
        QString text;
        std::optional<double> offsetMs;
    };
    QList<Line> read;
    qsizetype total = 0;
    for (const QJsonValue& value : lines) {
        const QJsonObject o = value.toObject();
        Line line{o.value("text").toVariant().toString(), std::nullopt};
        const QJsonValue offset = o.value("offsetMs");
        if (offset.isDouble())
            line.offsetMs = offset.toDouble();
        else if (offset.isString()) {
            bool ok = false;
            const double v = offset.toString().trimmed().toDouble(&ok);
            // Text that isn't a number leaves the offset unset, so the line is timed by its share
            // of the text.
            if (ok) line.offsetMs = v;
        }
        total += line.text.size();
        read.push_back(line);
    }
    // Keeps the division below valid when every line is empty.
    total = std::max<qsizetype>(total, 1);
    QList<Cue> cues;
    qsizetype before = 0;
    for (const Line& line : read) {
        // Without offsets, lines of 10 and 20 characters start at 0 s and 6 * 10 / 30 = 2 s into
        // the clip.
        const double at = line.offsetMs ? std::clamp(*line.offsetMs / 1000.0, 0.0, kClipSeconds)
                                        : kClipSeconds * double(before) / double(total);
        cues.push_back({clipStart + at, 0, line.text});
        before += line.text.size();
    }
    // Ends need the next cue's start, so they take a second pass. With clipStart 12 the last cue
    // ends at 12 + 6 + 0.8 = 18.8 s.
    for (qsizetype i = 0; i < cues.size(); ++i)
        cues[i].end = i + 1 < cues.size() ? cues[i + 1].start : clipStart + kClipSeconds + 0.8;
    return cues;
}

std::optional<QString> cueAt(const QList<Cue>& cues, double position) {
    for (const Cue& cue : cues)
        if (cue.start <= position && cue.end > position) return cue.text;
    return std::nullopt;
}

const LiveProgram* currentProgram(const ProgramList& programs, const QDateTime& now) {
    for (const LiveProgram& p : programs)
        if (p.live(now)) return &p;
    return nullptr;
}

const LiveProgram* nextProgram(const ProgramList& programs, const LiveProgram* current) {
    if (!current) return nullptr;
    // Takes the first match, so the list has to be in start order for this to be the nearest
    // programme; a gap after the current one is allowed.
    for (const LiveProgram& p : programs)
        if (p.start >= current->end) return &p;
    return nullptr;
}

int channelListOffset(int currentIndex) {
    // Row 10 gives 560 - 200 = 360; row 3 would give 168 - 200 = -32 and stays at 0.
    return currentIndex < 0 ? 0 : std::max(0, currentIndex * kChannelRow - 200);
}

QString keyHints(bool catchup) {
    return catchup ? QStringLiteral("←  → skip  ·  Space pause  ·  OK channels  ·  S favorite  ·  "
                                    "I info")
                   : QStringLiteral("↑ ↓ channel  ·  0–9 channel number  ·  OK channels  ·  C "
                                    "subtitles  ·  S favorite  ·  I info");
}

} // namespace vt::livetv
